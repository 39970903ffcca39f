// The OneDrive files of the caller's Microsoft 365 accounts, from demo/onedrive.json: one tree
// per account under "drives", folders holding "children", files holding their bytes as
// drive_samples.h says. Items are found by path, with or without a leading "/", names compared
// as OneDrive does (exact first, else without case). Deleted items go to the account's bin
// under "bins", newest first, with their time of deletion; an entry marked "goneForGood" has
// left OneDrive's own bin and can no longer be restored. Images are listed with a small
// thumbnail served over the same origin from a signed address, as OneDrive gives them.

#include "account_scope.h"
#include "route_module.h"
#include "routes/drive_samples.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace vellutara::service {

namespace {

const QByteArray kOneDriveBase = "/api/webchat/connectors/microsoft365/:account/onedrive";
const QByteArray kThumbnails = "/thumbnails/onedrive/:account/:item";

// The Office kinds OneDrive converts to PDF on download with "format=pdf".
const QStringList kConvertible{"doc",  "docx", "odt",  "rtf", "xls", "xlsx", "xlsm",
                               "ods",  "ppt",  "pptx", "odp", "pps", "ppsx", "htm",
                               "html", "eml",  "msg",  "md",  "tif", "tiff", "epub"};
const QStringList kThumbnailed{"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"};

Json& oneDriveArea(ServiceContext& context) {
    return context.store.area(QStringLiteral("onedrive"));
}

// Fills the folders marked "generate" below `children` with their generated files.
bool fillGeneratedFolders(Json& children) {
    bool changed = false;
    for (Json& entry : children) {
        if (!entry.is_object())
            continue;
        if (const auto marker = entry.find("generate"); marker != entry.end()) {
            Json generated = Json::array();
            const auto files =
                generateDriveFiles(marker->value("count", 0), marker->value("seed", quint32(2026)));
            for (const GeneratedFile& file : files) {
                generated.push_back({{"id", newDriveId("01GEN")},
                                     {"name", file.name.toStdString()},
                                     {"file", {{"mimeType", file.mimeType.toStdString()}}},
                                     {"sample", file.sample.toStdString()},
                                     {"padTo", file.size}});
            }
            entry.erase("generate");
            entry["children"] = std::move(generated);
            changed = true;
        } else if (entry.contains("children")) {
            changed = fillGeneratedFolders(entry["children"]) || changed;
        }
    }
    return changed;
}

// The tree of the caller's account named by ":account", or null after answering 401 or 404.
Json* requestedDrive(ServiceContext& context, const HttpRequest& request, Responder& responder,
                     std::string* accountKey = nullptr) {
    return ownedDrive(context, oneDriveArea(context), "microsoft365", fillGeneratedFolders, request,
                      responder, accountKey);
}

QStringList segmentsOf(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The index of the entry named `name` among `children`: the exact name first, else the same
// name in another case.
std::optional<size_t> indexByName(const Json& children, const QString& name) {
    std::optional<size_t> loose;
    for (size_t index = 0; index < children.size(); ++index) {
        const QString entryName =
            QString::fromStdString(children[index].value("name", std::string()));
        if (entryName == name)
            return index;
        if (!loose && entryName.compare(name, Qt::CaseInsensitive) == 0)
            loose = index;
    }
    return loose;
}

// The children of the folder at `segments` (the drive's top for none), or null.
Json* childrenAt(Json& drive, const QStringList& segments) {
    Json* children = &drive;
    for (const QString& segment : segments) {
        const std::optional<size_t> index = indexByName(*children, segment);
        if (!index || !(*children)[*index].contains("children"))
            return nullptr;
        children = &(*children)[*index]["children"];
    }
    return children;
}

// An item named by its path: the folder that holds it and its place there.
struct EntryLocation {
    Json* siblings = nullptr;
    size_t index = 0;
    QString parentPath;
    Json& entry() const { return (*siblings)[index]; }
};

std::optional<EntryLocation> locateEntry(Json& drive, const QString& path) {
    QStringList segments = segmentsOf(path);
    if (segments.isEmpty())
        return std::nullopt;
    const QString name = segments.takeLast();
    Json* siblings = childrenAt(drive, segments);
    if (!siblings)
        return std::nullopt;
    const std::optional<size_t> index = indexByName(*siblings, name);
    if (!index)
        return std::nullopt;
    return EntryLocation{siblings, *index, segments.join(QLatin1Char('/'))};
}

// The secret of this service's thumbnail addresses, made once per process.
const QByteArray& thumbnailSecret() {
    static const QByteArray secret = [] {
        QByteArray bytes(32, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                              bytes.size() / int(sizeof(quint32)));
        return bytes;
    }();
    return secret;
}

QByteArray thumbnailSignature(const std::string& account, const std::string& item) {
    return QCryptographicHash::hash(thumbnailSecret() + QByteArray::fromStdString(account) + '/' +
                                        QByteArray::fromStdString(item),
                                    QCryptographicHash::Sha256)
        .toHex()
        .left(32);
}

// An entry as the service lists it: no children and no bytes, its size and, for images, its
// thumbnail instead.
Json listedEntry(const Json& entry, const Json& samples, const QByteArray& origin,
                 const std::string& account) {
    Json shown = Json::object();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key() != "children" && it.key() != "content" && it.key() != "contentBase64" &&
            it.key() != "padTo" && it.key() != "sample")
            shown[it.key()] = it.value();
    }
    if (entry.contains("children"))
        shown["folder"] = {{"childCount", entry["children"].size()}};
    if (entry.contains("file")) {
        shown["size"] = fileSize(entry, samples);
        const std::string type = entry["file"].value("mimeType", std::string());
        const std::string id = entry.value("id", std::string());
        if (kThumbnailed.contains(QString::fromStdString(type)) && !id.empty()) {
            const QByteArray url = origin + "/thumbnails/onedrive/" +
                                   QByteArray::fromStdString(account) + '/' +
                                   QByteArray::fromStdString(id).toPercentEncoding() +
                                   "?sig=" + thumbnailSignature(account, id);
            shown["thumbnails"] = Json::array(
                {{{"small", {{"url", url.toStdString()}, {"width", 96}, {"height", 96}}}}});
        }
    }
    return shown;
}

QByteArray originOf(const HttpRequest& request) {
    return "http://" + request.header("host").value_or(QByteArrayLiteral("127.0.0.1"));
}

const Json* entryWithId(const Json& children, const std::string& id) {
    for (const Json& entry : children) {
        if (entry.value("id", std::string()) == id)
            return &entry;
        if (entry.contains("children")) {
            if (const Json* found = entryWithId(entry["children"], id))
                return found;
        }
    }
    return nullptr;
}

// A text member of the body, or nothing after answering 400.
std::optional<QString> bodyText(const Json& body, const char* key, Responder& responder,
                                bool allowEmpty = false) {
    const auto found = body.is_object() ? body.find(key) : body.end();
    if (found == body.end() || !found->is_string() ||
        (!allowEmpty && found->get<std::string>().empty())) {
        responder.error(400, QStringLiteral("Parametro \"%1\" mancante.").arg(key));
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QString> givenQuery(const HttpRequest& request, const char* key,
                                  Responder& responder) {
    std::optional<QString> value = request.query(QString::fromLatin1(key));
    if (!value)
        responder.error(400, QStringLiteral("Parametro \"%1\" mancante.").arg(key));
    return value;
}

bool validName(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\\"*:<>?|");
    for (const QChar character : name) {
        if (forbidden.contains(character))
            return false;
    }
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool refuseName(const QString& name, Responder& responder) {
    if (validName(name))
        return false;
    responder.error(400, QStringLiteral("Nome non valido."));
    return true;
}

bool refuseTaken(const Json& siblings, const QString& name, Responder& responder,
                 std::optional<size_t> except = std::nullopt) {
    const std::optional<size_t> taken = indexByName(siblings, name);
    if (!taken || taken == except)
        return false;
    responder.error(409, QStringLiteral("Esiste già un elemento con questo nome."));
    return true;
}

// A request that names an item of the caller's drive by its "path" in a JSON body: the
// account, the body and where the item stands; nothing once an error was answered.
struct Addressed {
    std::string account;
    Json body;
    EntryLocation found;
};

std::optional<Addressed> addressedItem(ServiceContext& context, const HttpRequest& request,
                                       Responder& responder) {
    Addressed addressed;
    Json* drive = requestedDrive(context, request, responder, &addressed.account);
    if (!drive)
        return std::nullopt;
    std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return std::nullopt;
    const std::optional<QString> path = bodyText(*body, "path", responder);
    if (!path)
        return std::nullopt;
    const std::optional<EntryLocation> found = locateEntry(*drive, *path);
    if (!found) {
        responder.error(404, QStringLiteral("Elemento non trovato."));
        return std::nullopt;
    }
    addressed.body = std::move(*body);
    addressed.found = *found;
    return addressed;
}

const RouteModule kOneDriveRoutes("onedrive", [](ServiceContext& context) {
    context.router.get(kOneDriveBase, [&context](const HttpRequest& request, Responder responder) {
        std::string account;
        Json* drive = requestedDrive(context, request, responder, &account);
        if (!drive)
            return;
        const std::optional<QString> path = givenQuery(request, "path", responder);
        if (!path)
            return;
        const Json* children = childrenAt(*drive, segmentsOf(*path));
        if (!children) {
            responder.error(404, QStringLiteral("Cartella non trovata."));
            return;
        }
        const Json& samples = oneDriveArea(context)["samples"];
        const QByteArray origin = originOf(request);
        Json value = Json::array();
        for (const Json& entry : *children)
            value.push_back(listedEntry(entry, samples, origin, account));
        responder.json(200, Json{{"value", value}});
    });

    context.router.get(
        kOneDriveBase + "/download", [&context](const HttpRequest& request, Responder responder) {
            Json* drive = requestedDrive(context, request, responder);
            if (!drive)
                return;
            const std::optional<QString> path = givenQuery(request, "path", responder);
            if (!path)
                return;
            const std::optional<EntryLocation> found = locateEntry(*drive, *path);
            if (!found || !found->entry().contains("file")) {
                responder.error(404, QStringLiteral("File non trovato."));
                return;
            }
            const Json& file = found->entry();
            const QString name = QString::fromStdString(file.value("name", std::string()));
            const std::optional<QString> format = request.query(QStringLiteral("format"));
            if (format) {
                const QString extension = name.section(QLatin1Char('.'), -1).toLower();
                if (*format != QLatin1String("pdf") || !name.contains(QLatin1Char('.')) ||
                    !kConvertible.contains(extension)) {
                    responder.error(400, QStringLiteral("Conversione non supportata per questo "
                                                        "file."));
                    return;
                }
                responder.send(200, simplePdf({QStringLiteral("Anteprima PDF"), name}),
                               "application/pdf");
                return;
            }
            const std::string type =
                file["file"].value("mimeType", std::string("application/octet-stream"));
            responder.send(200, fileBytes(file, oneDriveArea(context)["samples"]),
                           QByteArray::fromStdString(type));
        });

    context.router.post(
        kOneDriveBase + "/rename", [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Addressed> addressed = addressedItem(context, request, responder);
            if (!addressed)
                return;
            const std::string& account = addressed->account;
            const EntryLocation* found = &addressed->found;
            const std::optional<QString> name = bodyText(addressed->body, "name", responder);
            if (!name || refuseName(*name, responder))
                return;
            if (refuseTaken(*found->siblings, *name, responder, found->index))
                return;
            found->entry()["name"] = name->toStdString();
            context.store.changed();
            responder.json(200, listedEntry(found->entry(), oneDriveArea(context)["samples"],
                                            originOf(request), account));
        });

    context.router.post(
        kOneDriveBase + "/delete", [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Addressed> addressed = addressedItem(context, request, responder);
            if (!addressed)
                return;
            const std::string& account = addressed->account;
            const EntryLocation* found = &addressed->found;
            Json entry = found->entry();
            found->siblings->erase(found->siblings->begin() + qsizetype(found->index));
            Json& bin = oneDriveArea(context)["bins"][account];
            if (!bin.is_array())
                bin = Json::array();
            bin.insert(bin.begin(), Json{{"id", entry.value("id", std::string())},
                                         {"name", entry.value("name", std::string())},
                                         {"deletedAt", isoNow()},
                                         {"parentPath", found->parentPath.toStdString()},
                                         {"item", std::move(entry)}});
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
        });

    context.router.get(kOneDriveBase + "/trash", [&context](const HttpRequest& request,
                                                            Responder responder) {
        std::string account;
        if (!requestedDrive(context, request, responder, &account))
            return;
        Json value = Json::array();
        for (const Json& entry : memberOr(oneDriveArea(context)["bins"], account, Json::array())) {
            value.push_back({{"id", entry.value("id", Json())},
                             {"name", entry.value("name", Json())},
                             {"deletedAt", entry.value("deletedAt", Json())}});
        }
        responder.json(200, Json{{"value", value}});
    });

    context.router.post(
        kOneDriveBase + "/restore", [&context](const HttpRequest& request, Responder responder) {
            std::string account;
            Json* drive = requestedDrive(context, request, responder, &account);
            if (!drive)
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            const std::optional<QString> id = bodyText(*body, "itemId", responder);
            if (!id)
                return;
            Json& bin = oneDriveArea(context)["bins"][account];
            auto entry = bin.is_array() ? bin.begin() : bin.end();
            while (entry != bin.end() &&
                   QString::fromStdString(entry->value("id", std::string())) != *id)
                ++entry;
            if (entry == bin.end()) {
                responder.error(404, QStringLiteral("Elemento non trovato nel cestino."));
                return;
            }
            if (entry->value("goneForGood", false)) {
                responder.error(404, QStringLiteral("Il file non è più nel cestino di OneDrive: è "
                                                    "stato eliminato definitivamente."));
                return;
            }
            // Back where it was, or at the top when that folder has gone meanwhile.
            Json* target = childrenAt(
                *drive, segmentsOf(QString::fromStdString(entry->value("parentPath", ""))));
            if (!target)
                target = drive;
            const Json item = entry->value("item", Json::object());
            if (refuseTaken(*target, QString::fromStdString(item.value("name", std::string())),
                            responder))
                return;
            target->push_back(item);
            bin.erase(entry);
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
        });

    context.router.post(kOneDriveBase + "/upload", [&context](const HttpRequest& request,
                                                              Responder responder) {
        std::string account;
        Json* drive = requestedDrive(context, request, responder, &account);
        if (!drive)
            return;
        const std::optional<QString> path = givenQuery(request, "path", responder);
        if (!path)
            return;
        QStringList segments = segmentsOf(*path);
        const QString name = segments.isEmpty() ? QString() : segments.takeLast();
        if (refuseName(name, responder))
            return;
        Json* siblings = childrenAt(*drive, segments);
        if (!siblings) {
            responder.error(404, QStringLiteral("Cartella non trovata."));
            return;
        }
        const QByteArray type = request.header("content-type")
                                    .value_or(QByteArrayLiteral("application/octet-stream"))
                                    .split(';')
                                    .first()
                                    .trimmed();
        Json file = {{"id", newDriveId("01UPL")},
                     {"name", name.toStdString()},
                     {"file", {{"mimeType", type.toStdString()}}},
                     {"contentBase64", request.body.toBase64().toStdString()}};
        int status = 201;
        if (const std::optional<size_t> index = indexByName(*siblings, name)) {
            Json& existing = (*siblings)[*index];
            if (!existing.contains("file")) {
                responder.error(409, QStringLiteral("Esiste già una cartella con questo nome."));
                return;
            }
            // An upload over a file replaces its content and keeps the item.
            file["id"] = existing.value("id", file["id"].get<std::string>());
            file["name"] = existing.value("name", file["name"].get<std::string>());
            existing = file;
            status = 200;
        } else {
            siblings->push_back(file);
        }
        context.store.changed();
        responder.json(status, listedEntry(file, oneDriveArea(context)["samples"],
                                           originOf(request), account));
    });

    context.router.post(
        kOneDriveBase + "/folder", [&context](const HttpRequest& request, Responder responder) {
            std::string account;
            Json* drive = requestedDrive(context, request, responder, &account);
            if (!drive)
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            const std::optional<QString> path = bodyText(*body, "path", responder, true);
            if (!path)
                return;
            const std::optional<QString> name = bodyText(*body, "name", responder);
            if (!name || refuseName(*name, responder))
                return;
            Json* siblings = childrenAt(*drive, segmentsOf(*path));
            if (!siblings) {
                responder.error(404, QStringLiteral("Cartella non trovata."));
                return;
            }
            if (refuseTaken(*siblings, *name, responder))
                return;
            Json folder = {{"id", newDriveId("01DIR")},
                           {"name", name->toStdString()},
                           {"folder", {{"childCount", 0}}},
                           {"children", Json::array()}};
            siblings->push_back(folder);
            context.store.changed();
            responder.json(201, listedEntry(folder, Json(), originOf(request), account));
        });

    // Thumbnail addresses work without the session, as the provider's do; their signature
    // keeps them to the items that were listed.
    context.router.get(kThumbnails, [&context](const HttpRequest& request, Responder responder) {
        const std::string account = request.param("account").toStdString();
        const std::string item = request.param("item").toStdString();
        const QByteArray signature =
            request.query(QStringLiteral("sig")).value_or(QString()).toLatin1();
        const Json& drives = oneDriveArea(context)["drives"];
        const Json* file = signature == thumbnailSignature(account, item) && drives.is_object() &&
                                   drives.contains(account)
                               ? entryWithId(drives[account], item)
                               : nullptr;
        if (!file || !file->contains("file")) {
            responder.error(404, QStringLiteral("Miniatura non trovata."));
            return;
        }
        // The image itself without its padding: small enough for a thumbnail.
        Json unpadded = *file;
        unpadded.erase("padTo");
        responder.send(200, fileBytes(unpadded, oneDriveArea(context)["samples"]),
                       QByteArray::fromStdString((*file)["file"].value("mimeType", std::string())));
    });
});

}  // namespace

}  // namespace vellutara::service
