// The Google Drive files of the caller's Google accounts, from demo/google_drive.json: one flat
// list of items per account under "drives", each naming its folders in "parents" ("root" for
// the top). Files hold their bytes as "contentBase64" or as text in "content"; Google's own
// documents hold the bytes of their export in "exportBase64" (PDF, XLSX, PPTX) and have no
// size, as Google lists them. Sizes are texts of digits, as Google sends them. A file with
// "padTo" is sent as its bytes followed by zero bytes up to that length.

#include "account_scope.h"
#include "route_module.h"

namespace vellutara::service {

namespace {

const QByteArray kBase = "/api/webchat/connectors/google-drive/:account/drive";
const std::string kFolderType = "application/vnd.google-apps.folder";
const std::string kGoogleTypes = "application/vnd.google-apps.";

// The items of the caller's account named by ":account", or null after answering 404.
const Json* itemsOf(ServiceContext& context, const Caller& caller, const HttpRequest& request,
                    Responder& responder) {
    const std::optional<std::string> key =
        ownAccount(context, "googleDrive", caller, request, responder);
    if (!key)
        return nullptr;
    const Json& drives = context.store.area(QStringLiteral("google_drive"))["drives"];
    static const Json kEmpty = Json::array();
    return drives.is_object() && drives.contains(*key) ? &drives[*key] : &kEmpty;
}

bool inFolder(const Json& item, const std::string& folderId) {
    const Json parents = item.value("parents", Json::array());
    for (const Json& parent : parents) {
        if (parent.is_string() && parent.get<std::string>() == folderId)
            return true;
    }
    return false;
}

QByteArray decoded(const Json& item, const char* key) {
    return QByteArray::fromBase64(QByteArray::fromStdString(item[key].get<std::string>()));
}

// The bytes a download sends: the export of a Google document, else the file itself.
std::optional<QByteArray> bytesOf(const Json& item) {
    QByteArray bytes;
    if (item.contains("exportBase64"))
        bytes = decoded(item, "exportBase64");
    else if (item.contains("contentBase64"))
        bytes = decoded(item, "contentBase64");
    else if (item.contains("content"))
        bytes = QByteArray::fromStdString(item["content"].get<std::string>());
    else
        return std::nullopt;
    const qsizetype padTo = item.value("padTo", qsizetype(0));
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), '\0'));
    return bytes;
}

// The type of what a download sends.
std::string typeOf(const Json& item) {
    const std::string mime = item.value("mimeType", std::string("application/octet-stream"));
    if (mime == "application/vnd.google-apps.document")
        return "application/pdf";
    if (mime == "application/vnd.google-apps.spreadsheet")
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (mime == "application/vnd.google-apps.presentation")
        return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    return mime;
}

// An item as Google lists it: no bytes and no parents; files that are not Google's own
// documents with their size as a text.
Json listed(const Json& item) {
    Json shown = Json::object();
    shown["id"] = item.value("id", std::string());
    shown["name"] = item.value("name", std::string());
    const std::string mime = item.value("mimeType", std::string());
    shown["mimeType"] = mime;
    if (mime.rfind(kGoogleTypes, 0) != 0) {
        if (const std::optional<QByteArray> bytes = bytesOf(item))
            shown["size"] = std::to_string(bytes->size());
    }
    return shown;
}

const RouteModule kGoogleDriveRoutes("google_drive", [](ServiceContext& context) {
    context.router.get(kBase, [&context](const HttpRequest& request, Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const Json* items = itemsOf(context, *caller, request, responder);
        if (!items)
            return;
        const std::string folderId = request.query(QStringLiteral("folderId"))
                                         .value_or(QStringLiteral("root"))
                                         .toStdString();
        bool known = folderId == "root";
        for (const Json& item : *items) {
            known = known || (item.value("id", std::string()) == folderId &&
                              item.value("mimeType", std::string()) == kFolderType);
        }
        if (!known) {
            responder.error(404, QStringLiteral("Cartella non trovata."));
            return;
        }
        Json value = Json::array();
        for (const Json& item : *items) {
            if (inFolder(item, folderId))
                value.push_back(listed(item));
        }
        responder.json(200, Json{{"value", value}});
    });

    context.router.get(
        kBase + "/download", [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const Json* items = itemsOf(context, *caller, request, responder);
            if (!items)
                return;
            const std::string fileId =
                request.query(QStringLiteral("fileId")).value_or(QString()).toStdString();
            for (const Json& item : *items) {
                if (item.value("id", std::string()) != fileId ||
                    item.value("mimeType", std::string()) == kFolderType)
                    continue;
                const std::optional<QByteArray> bytes = bytesOf(item);
                if (!bytes) {
                    // Google exports only documents, spreadsheets and presentations.
                    responder.error(400, QStringLiteral("Formato non esportabile."));
                    return;
                }
                responder.send(200, *bytes, QByteArray::fromStdString(typeOf(item)));
                return;
            }
            responder.error(404, QStringLiteral("File non trovato."));
        });
});

}  // namespace

}  // namespace vellutara::service
