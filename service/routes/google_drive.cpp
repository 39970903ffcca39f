// The Google Drive files of the caller's Google accounts, from demo/google_drive.json: one flat
// list of items per account under "drives", each naming its folders in "parents" ("root" for
// the top). Files hold their bytes as drive_samples.h says; Google's own documents hold the
// bytes of their export in "exportBase64" (PDF, XLSX, PPTX) and have no size, as Google lists
// them. Sizes are texts of digits, as Google sends them. Names may repeat within a folder, as
// on Google Drive. An item in the bin is marked "trashed" with its "trashedTime"; what lies in
// a trashed folder is hidden with it.

#include "account_scope.h"
#include "route_module.h"
#include "routes/drive_samples.h"

namespace vellutara::service {

namespace {

const QByteArray kGoogleDriveBase = "/api/webchat/connectors/google-drive/:account/drive";
// Folders share the prefix below, so the prefix tests in this file treat them as Google's own
// kind: they are listed without a size and have no bytes to download.
const std::string kFolderType = "application/vnd.google-apps.folder";
const std::string kGoogleTypes = "application/vnd.google-apps.";

// Hands out a reference, so handlers edit the stored data in place and then call store.changed().
Json& googleDriveArea(ServiceContext& context) {
    return context.store.area(QStringLiteral("google_drive"));
}

// Adds the generated files of the folders marked "generate".
bool addGeneratedItems(Json& items) {
    // New files are gathered apart because appending to the list while looping over it could move
    // its elements and break the loop.
    Json generated = Json::array();
    for (Json& item : items) {
        // Entries that are not objects get the end iterator and are skipped, as find is meant for
        // objects here.
        const auto marker = item.is_object() ? item.find("generate") : item.end();
        if (marker == item.end())
            continue;
        const auto files =
            generateDriveFiles(marker->value("count", 0), marker->value("seed", quint32(2026)));
        const std::string parent = item.value("id", std::string());
        for (const GeneratedFile& file : files) {
            generated.push_back({{"id", newDriveId("1gGEN")},
                                 {"name", file.name.toStdString()},
                                 {"mimeType", file.mimeType.toStdString()},
                                 {"parents", {parent}},
                                 {"sample", file.sample.toStdString()},
                                 {"padTo", file.size}});
        }
        // Removing the marker makes the expansion happen once; a later pass over the same list
        // finds nothing to generate. It must come after the marker's count and seed are read,
        // since erasing invalidates the iterator.
        item.erase("generate");
    }
    for (Json& item : generated) items.push_back(std::move(item));
    return !generated.empty();
}

// The items of the caller's account named by ":account", or null after answering 401 or 404.
Json* itemsOf(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    // The generator goes along as a callback, so the handlers get their list through this one call
    // and never expand markers themselves.
    return ownedDrive(context, googleDriveArea(context), "googleDrive", addGeneratedItems, request,
                      responder);
}

// An item may name several parents and belongs to each of them. Without "parents" it is in no
// folder, not even "root".
bool inFolder(const Json& item, const std::string& folderId) {
    const Json parents = item.value("parents", Json::array());
    for (const Json& parent : parents) {
        if (parent.is_string() && parent.get<std::string>() == folderId)
            return true;
    }
    return false;
}

// A linear search in which the first match wins. The pointer leads into the list itself, so edits
// through it reach the store, but it goes stale once the list grows.
Json* findItem(Json& items, const std::string& id) {
    for (Json& item : items) {
        if (item.value("id", std::string()) == id)
            return &item;
    }
    return nullptr;
}

// Whether the item can be seen: neither it nor a folder above it is in the bin.
bool visible(Json& items, const Json& item, int depth = 0) {
    if (item.value("trashed", false))
        return false;
    // Stops the climb when folders name each other as parents, such as A in B and B in A, which
    // would otherwise recurse without end. At the limit the item counts as visible.
    if (depth > 64)
        return true;
    // One hidden parent is enough to hide the item, even if another parent is visible. "root" has
    // no item of its own, and a parent id that matches nothing is ignored.
    for (const Json& parent : item.value("parents", Json::array())) {
        if (!parent.is_string() || parent.get<std::string>() == "root")
            continue;
        if (const Json* folder = findItem(items, parent.get<std::string>());
            folder && !visible(items, *folder, depth + 1))
            return false;
    }
    return true;
}

// Guards listing, upload and folder creation: the target must be "root" or a real folder that is
// neither in the bin nor below a trashed one. The id of a plain file fails on the type.
bool knownFolder(Json& items, const std::string& folderId) {
    if (folderId == "root")
        return true;
    const Json* folder = findItem(items, folderId);
    return folder && folder->value("mimeType", std::string()) == kFolderType &&
           visible(items, *folder);
}

// The bytes a download sends: the export of a Google document, else the file itself; nothing
// for Google's kinds that have no export.
std::optional<QByteArray> bytesOf(const Json& item, const Json& samples) {
    // The export has to be tested before the type prefix. A Google document matches both, and the
    // other order would report it as having no bytes.
    if (item.contains("exportBase64")) {
        QByteArray bytes = QByteArray::fromBase64(
            QByteArray::fromStdString(item["exportBase64"].get<std::string>()));
        const qsizetype padTo = item.value("padTo", qsizetype(0));
        // Padding fills up with zero bytes and never shortens: an export of 300 bytes with a padTo
        // of 1,000 gains 700, while one of 1,200 stays as it is.
        if (padTo > bytes.size())
            bytes.append(QByteArray(padTo - bytes.size(), '\0'));
        return bytes;
    }
    // rfind with position 0 can match only at the start, so this is a prefix test. Folders and
    // Google kinds without an export end here.
    if (item.value("mimeType", std::string()).rfind(kGoogleTypes, 0) == 0)
        return std::nullopt;
    return fileBytes(item, samples);
}

// The type of what a download sends.
std::string typeOf(const Json& item) {
    // Decides by the item's type alone and must agree with the format stored in "exportBase64".
    // Other types pass through unchanged, and an item without one is sent as plain bytes.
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
Json listedItem(const Json& item, const Json& samples) {
    Json shown = Json::object();
    shown["id"] = item.value("id", std::string());
    shown["name"] = item.value("name", std::string());
    const std::string mime = item.value("mimeType", std::string());
    shown["mimeType"] = mime;
    // Google's own kinds get no "size" key at all, rather than a zero. For other files 2048 bytes
    // become the text "2048".
    if (mime.rfind(kGoogleTypes, 0) != 0)
        shown["size"] = std::to_string(fileSize(item, samples));
    return shown;
}

// Answers 400 itself when the body is not an object or the value is missing, not a string or
// empty. A caller that gets nothing back must return without answering again.
std::optional<std::string> bodyString(const Json& body, const char* key, Responder& responder) {
    const auto found = body.is_object() ? body.find(key) : body.end();
    if (found == body.end() || !found->is_string() || found->get<std::string>().empty()) {
        responder.error(400, QStringLiteral("Parametro \"%1\" mancante.").arg(key));
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The query counterpart of bodyString, with the same message and the same duty for the caller. A
// parameter that is present but empty counts as missing.
std::optional<std::string> nonEmptyQuery(const HttpRequest& request, const char* key,
                                         Responder& responder) {
    const std::optional<QString> value = request.query(QString::fromLatin1(key));
    if (!value || value->isEmpty()) {
        responder.error(400, QStringLiteral("Parametro \"%1\" mancante.").arg(key));
        return std::nullopt;
    }
    return value->toStdString();
}

// A POST with a JSON body naming one item by "fileId": the items and that item, or null after
// answering.
struct FileTarget {
    // Both pointers lead into the stored list and stay good only while nothing is added to it or
    // removed from it. The body is owned here, so handlers can read further fields from it.
    Json* items = nullptr;
    Json* item = nullptr;
    Json body;
};
std::optional<FileTarget> fileTargetOf(ServiceContext& context, const HttpRequest& request,
                                       Responder& responder) {
    // The steps run from account to body to id to item, and the first that fails has the request
    // answered. The account check comes first, so an outsider learns nothing about the items.
    Json* items = itemsOf(context, request, responder);
    if (!items)
        return std::nullopt;
    std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return std::nullopt;
    const std::optional<std::string> id = bodyString(*body, "fileId", responder);
    if (!id)
        return std::nullopt;
    // The search takes in trashed items on purpose of use: restore needs to find them, and delete
    // tells them apart by their mark.
    Json* item = findItem(*items, *id);
    if (!item) {
        responder.error(404, QStringLiteral("File non trovato."));
        return std::nullopt;
    }
    return FileTarget{items, item, std::move(*body)};
}

const RouteModule kGoogleDriveRoutes("google_drive", [](ServiceContext& context) {
    context.router.get(kGoogleDriveBase, [&context](const HttpRequest& request,
                                                    Responder responder) {
        Json* items = itemsOf(context, request, responder);
        if (!items)
            return;
        const std::optional<std::string> folderId = nonEmptyQuery(request, "folderId", responder);
        if (!folderId)
            return;
        // The check is needed because an unknown id would otherwise look like an empty folder with
        // a 200.
        if (!knownFolder(*items, *folderId)) {
            responder.error(404, QStringLiteral("Cartella non trovata."));
            return;
        }
        const Json& samples = googleDriveArea(context)["samples"];
        Json value = Json::array();
        for (const Json& item : *items) {
            // The folder has already passed knownFolder, so just the item's own mark is tested
            // here. Subfolders appear as entries; their contents are not descended into.
            if (inFolder(item, *folderId) && !item.value("trashed", false))
                value.push_back(listedItem(item, samples));
        }
        responder.json(200, Json{{"value", value}});
    });

    context.router.get(kGoogleDriveBase + "/download", [&context](const HttpRequest& request,
                                                                  Responder responder) {
        Json* items = itemsOf(context, request, responder);
        if (!items)
            return;
        const std::optional<std::string> fileId = nonEmptyQuery(request, "fileId", responder);
        if (!fileId)
            return;
        const Json* item = findItem(*items, *fileId);
        if (!item || item->value("mimeType", std::string()) == kFolderType) {
            responder.error(404, QStringLiteral("File non trovato."));
            return;
        }
        const std::optional<QByteArray> bytes = bytesOf(*item, googleDriveArea(context)["samples"]);
        // The optional separates "no export exists" from a file of zero bytes, which is a valid
        // download and goes out with 200.
        if (!bytes) {
            // Google exports only documents, spreadsheets and presentations.
            responder.error(400, QStringLiteral("Formato non esportabile."));
            return;
        }
        responder.send(200, *bytes, QByteArray::fromStdString(typeOf(*item)));
    });

    context.router.post(
        kGoogleDriveBase + "/rename", [&context](const HttpRequest& request, Responder responder) {
            std::optional<FileTarget> target = fileTargetOf(context, request, responder);
            if (!target)
                return;
            // The new name is checked before anything is written, so a bad request leaves the item
            // untouched. Siblings with the same name are not looked for, as duplicates are
            // allowed.
            const std::optional<std::string> name = bodyString(target->body, "name", responder);
            if (!name)
                return;
            (*target->item)["name"] = *name;
            context.store.changed();
            responder.json(200, listedItem(*target->item, googleDriveArea(context)["samples"]));
        });

    context.router.post(
        kGoogleDriveBase + "/delete", [&context](const HttpRequest& request, Responder responder) {
            std::optional<FileTarget> target = fileTargetOf(context, request, responder);
            if (!target)
                return;
            // Deleting twice gives 404 and keeps the first "trashedTime", which the bin's order
            // depends on.
            if (target->item->value("trashed", false)) {
                responder.error(404, QStringLiteral("File non trovato."));
                return;
            }
            (*target->item)["trashed"] = true;
            (*target->item)["trashedTime"] = isoNow();
            // Just the item itself is marked. The contents of a trashed folder are left unmarked
            // and disappear through visible(), so restoring the folder brings them back without
            // touching each one.
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
        });

    context.router.get(kGoogleDriveBase + "/trash", [&context](const HttpRequest& request,
                                                               Responder responder) {
        Json* items = itemsOf(context, request, responder);
        if (!items)
            return;
        // Pointers avoid copying items that may carry their whole content in base64. They stay
        // valid because this handler does not change the list.
        std::vector<const Json*> trashed;
        for (const Json& item : *items) {
            // Tests the item's own mark, so a file that is hidden merely because its folder was
            // trashed does not appear in the bin by itself.
            if (item.value("trashed", false))
                trashed.push_back(&item);
        }
        // Newest first, as Google's bin lists them.
        std::stable_sort(trashed.begin(), trashed.end(), [](const Json* a, const Json* b) {
            // Times are compared as text, which follows time order for ISO stamps of one format.
            // An item without a time compares as empty and sinks to the end; equal times keep
            // their list order because the sort is stable.
            return a->value("trashedTime", std::string()) > b->value("trashedTime", std::string());
        });
        Json value = Json::array();
        for (const Json* item : trashed) {
            value.push_back({{"id", item->value("id", std::string())},
                             {"name", item->value("name", std::string())},
                             {"mimeType", item->value("mimeType", std::string())},
                             {"trashedTime", item->value("trashedTime", std::string())}});
        }
        responder.json(200, Json{{"value", value}});
    });

    context.router.post(
        kGoogleDriveBase + "/restore", [&context](const HttpRequest& request, Responder responder) {
            std::optional<FileTarget> target = fileTargetOf(context, request, responder);
            if (!target)
                return;
            // A file hidden by a trashed folder has no mark of its own and is refused here; the
            // folder is what must be restored.
            if (!target->item->value("trashed", false)) {
                responder.error(404, QStringLiteral("Il file non è nel cestino."));
                return;
            }
            // Delete left "parents" alone, so clearing the two marks is enough for the item to
            // return to its old place. It stays hidden if a folder above it is still in the bin.
            target->item->erase("trashed");
            target->item->erase("trashedTime");
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
        });

    context.router.post(kGoogleDriveBase + "/upload", [&context](const HttpRequest& request,
                                                                 Responder responder) {
        Json* items = itemsOf(context, request, responder);
        if (!items)
            return;
        // Folder and name come from the query because the request body is the file's raw content.
        const std::optional<std::string> folderId = nonEmptyQuery(request, "folderId", responder);
        if (!folderId)
            return;
        const std::optional<std::string> name = nonEmptyQuery(request, "name", responder);
        if (!name)
            return;
        if (!knownFolder(*items, *folderId)) {
            responder.error(404, QStringLiteral("Cartella non trovata."));
            return;
        }
        // Parameters after the semicolon are cut off, so "text/plain; charset=utf-8" is stored as
        // "text/plain".
        const QByteArray type = request.header("content-type")
                                    .value_or(QByteArrayLiteral("application/octet-stream"))
                                    .split(';')
                                    .first()
                                    .trimmed();
        // Google keeps a second file of the same name rather than replacing the first.
        const Json item = {{"id", newDriveId("1gUPL")},
                           {"name", *name},
                           {"mimeType", type.toStdString()},
                           {"parents", {*folderId}},
                           {"contentBase64", request.body.toBase64().toStdString()}};
        // Growing the list may move its elements, so the answer is built from the local item
        // rather than from a pointer taken earlier.
        items->push_back(item);
        context.store.changed();
        // The new item carries its own content and names no sample, so an empty sample set is
        // passed for working out its size.
        responder.json(200, listedItem(item, Json()));
    });

    context.router.post(
        kGoogleDriveBase + "/folder", [&context](const HttpRequest& request, Responder responder) {
            Json* items = itemsOf(context, request, responder);
            if (!items)
                return;
            // Unlike upload, this request has no file content, so both values come from a JSON
            // body.
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            const std::optional<std::string> folderId = bodyString(*body, "folderId", responder);
            if (!folderId)
                return;
            const std::optional<std::string> name = bodyString(*body, "name", responder);
            if (!name)
                return;
            // Checked before the folder is built, so a new folder cannot hang below an unknown or
            // trashed one, where no listing would reach it.
            if (!knownFolder(*items, *folderId)) {
                responder.error(404, QStringLiteral("Cartella non trovata."));
                return;
            }
            const Json folder = {{"id", newDriveId("1gDIR")},
                                 {"name", *name},
                                 {"mimeType", kFolderType},
                                 {"parents", {*folderId}}};
            items->push_back(folder);
            context.store.changed();
            // A folder's type makes listedItem skip the size, so the samples passed here are never
            // consulted.
            responder.json(200, listedItem(folder, Json()));
        });
});

}  // namespace

}  // namespace vellutara::service
