// The OneDrive files of the caller's Microsoft 365 accounts, from demo/onedrive.json: one tree
// per account under "drives", folders holding "children", files holding their bytes as
// "contentBase64" or as text in "content". A file with "padTo" is sent as its bytes followed
// by zero bytes up to that length (image decoders stop at the image's end): a large image
// without a large demo file.

#include "account_scope.h"
#include "route_module.h"

#include <QStringList>

namespace vellutara::service {

namespace {

const QByteArray kBase = "/api/webchat/connectors/microsoft365/:account/onedrive";

// The tree of the caller's account named by ":account", or null after answering 404.
const Json* driveOf(ServiceContext& context, const Caller& caller, const HttpRequest& request,
                    Responder& responder) {
    const std::optional<std::string> key =
        ownAccount(context, "microsoft365", caller, request, responder);
    if (!key)
        return nullptr;
    const Json& drives = context.store.area(QStringLiteral("onedrive"))["drives"];
    static const Json kEmpty = Json::array();
    return drives.is_object() && drives.contains(*key) ? &drives[*key] : &kEmpty;
}

// The entry at `path` (segments joined by "/", empty ones skipped), or null. The root is the
// list of the drive's top entries.
const Json* entryAt(const Json& root, const QString& path) {
    const Json* children = &root;
    const Json* found = nullptr;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        if (found && !found->contains("children"))
            return nullptr;
        if (found)
            children = &(*found)["children"];
        const Json* next = nullptr;
        for (const Json& entry : *children) {
            if (QString::fromStdString(entry.value("name", std::string())) == segment)
                next = &entry;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found ? found : &root;
}

QByteArray bytesOf(const Json& file) {
    QByteArray bytes;
    if (file.contains("contentBase64")) {
        bytes = QByteArray::fromBase64(
            QByteArray::fromStdString(file["contentBase64"].get<std::string>()));
    } else {
        bytes = QByteArray::fromStdString(file.value("content", std::string()));
    }
    const qsizetype padTo = file.value("padTo", qsizetype(0));
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), '\0'));
    return bytes;
}

// An entry as the service lists it: no children and no bytes, its size instead.
Json listed(const Json& entry) {
    Json shown = Json::object();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key() != "children" && it.key() != "content" && it.key() != "contentBase64" &&
            it.key() != "padTo")
            shown[it.key()] = it.value();
    }
    if (entry.contains("file"))
        shown["size"] = bytesOf(entry).size();
    return shown;
}

const RouteModule kOneDriveRoutes("onedrive", [](ServiceContext& context) {
    context.router.get(kBase, [&context](const HttpRequest& request, Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const Json* drive = driveOf(context, *caller, request, responder);
        if (!drive)
            return;
        const Json* folder = entryAt(*drive, request.query(QStringLiteral("path")).value_or(""));
        const Json* children = folder == drive                          ? drive
                               : folder && folder->contains("children") ? &(*folder)["children"]
                                                                        : nullptr;
        if (!children) {
            responder.error(404, QStringLiteral("Cartella non trovata."));
            return;
        }
        Json value = Json::array();
        for (const Json& entry : *children) value.push_back(listed(entry));
        responder.json(200, Json{{"value", value}});
    });

    context.router.get(
        kBase + "/download", [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const Json* drive = driveOf(context, *caller, request, responder);
            if (!drive)
                return;
            const Json* file = entryAt(*drive, request.query(QStringLiteral("path")).value_or(""));
            if (!file || file == drive || !file->contains("file")) {
                responder.error(404, QStringLiteral("File non trovato."));
                return;
            }
            const std::string type =
                (*file)["file"].value("mimeType", std::string("application/octet-stream"));
            responder.send(200, bytesOf(*file), QByteArray::fromStdString(type));
        });
});

}  // namespace

}  // namespace vellutara::service
