// The expense receipts, kept with the invoices (area "fatture", collection "scontrini") so that
// a purchase invoice and the receipt it came from or is linked to stay one record. The demo
// receipts of demo/scontrini.json are written relative to the month of the first request
// ("mese" months away, on day "giorno") and join the collection then, so the page always
// opens on a full month; their files are put on the demo OneDrive where the receipt says. The
// months listed in "mesiInErrore" answer 503, to show the page's failure.
//
// A new receipt's file travels base64 inside the JSON body; it is stored on the caller's first
// Microsoft 365 account under "Clienti/<client>/Commesse/<site>/Scontrini". A deleted
// receipt's OneDrive file goes to that account's bin, where the OneDrive routes can restore it.

#include "routes/receipt_folders.h"

#include "account_scope.h"
#include "route_module.h"
#include "routes/drive_samples.h"

#include <QDate>
#include <QStringList>

#include <algorithm>

namespace vellutara::service {

namespace {

// Lists the expense receipts by period, client and site, records a new one with its file, links
// one to a file already on the OneDrive, and deletes one. The handlers call materialiseScontrini
// before they touch receiptList, which is a live reference into the store. Files live in one tree
// of JSON entries per account: folderAt walks it and makes missing folders, while fileAt and
// binFile walk it without making any. A row points to its file by account, path and item id, so
// these have to stay in step with the tree. ensureSiteFolder and companyReceipts open the same
// folders and the same list to other code.
const QString kReceiptsArea = QStringLiteral("fatture");
const QString kDemo = QStringLiteral("scontrini");
const QString kOneDrive = QStringLiteral("onedrive");
const QString kReceiptClientsArea = QStringLiteral("anagrafiche");

// A receipt's photo or PDF, once decoded. Anything bigger is refused before it is decoded;
// the body may be a third larger, as base64, plus the other fields.
constexpr qsizetype kMaxFileBytes = 20 * 1024 * 1024;
// The division comes first to round up to whole groups of 3 bytes, each 4 characters in base64:
// 20971520 bytes make 6990507 groups, so 27962028 characters, and 65536 more for the other fields
// give 28027564.
constexpr qsizetype kMaxBodyBytes = (kMaxFileBytes + 2) / 3 * 4 + 64 * 1024;

// The keys of a receipt as the service sends it, in this order; a key the record lacks goes
// out as null.
constexpr const char* kRecordKeys[] = {
    "id",           "data",        "importo",        "categoria",    "descrizione",
    "rimborsabile", "clienteId",   "cantiereId",     "origine",      "fatturaId",
    "provider",     "connectorId", "onedriveItemId", "onedrivePath", "fileName",
    "mimeType",
};

QDate dateOfIso(const QString& date) {
    return date.size() == 10 ? QDate::fromString(date, Qt::ISODate) : QDate();
}

// Anything that is not an array is replaced by an empty one, so callers can iterate and append
// without a test. What they append is in the store at once.
Json& receiptList(ServiceContext& context) {
    Json& list = context.store.area(kReceiptsArea)["scontrini"];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// The type is tested before get, which throws on a text or a null; rows with such an id are passed
// over. The pointer leads into the list and holds until rows are added or erased.
Json* findRow(Json& list, qint64 id) {
    for (Json& row : list) {
        if (row.is_object() && row.value("id", Json()).is_number_integer() &&
            row["id"].get<qint64>() == id)
            return &row;
    }
    return nullptr;
}

// A registry that is missing from the area becomes null through operator[], and a null iterates as
// empty, so the answer is simply "no such row".
const Json* registryRow(ServiceContext& context, const char* name, qint64 id) {
    return findRow(context.store.area(kReceiptClientsArea)[name], id);
}

// ---- The OneDrive store -------------------------------------------------------------------
// The same tree the OneDrive routes serve: entries with "children" are folders.

// Client and site names become folder names: OneDrive refuses these characters in a name.
QString folderName(QString name) {
    // The slash matters most here: paths are joined with "/" and split on it again, so one left
    // inside a name would turn into an extra folder. "Rossi/Bianchi" becomes "Rossi-Bianchi".
    static const QString forbidden = QStringLiteral("/\\\"*:<>?|");
    for (QChar& character : name) {
        if (forbidden.contains(character))
            character = QLatin1Char('-');
    }
    name = name.trimmed();
    // An empty name would vanish when the path is split, and "." and ".." have a special meaning
    // in paths, so the three share one substitute.
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
               ? QStringLiteral("Senza nome")
               : name;
}

// Returns the top level of the account's tree. JSON object keys are text, hence the number is
// turned into a string; an account seen for the first time gets an empty drive.
Json& accountDrive(ServiceContext& context, qint64 account) {
    Json& drives = context.store.area(kOneDrive)["drives"];
    if (!drives.is_object())
        drives = Json::object();
    Json& entries = drives[std::to_string(account)];
    if (!entries.is_array())
        entries = Json::array();
    return entries;
}

// The index of the entry named `name`: the exact name first, else in another case, as OneDrive
// compares names.
std::optional<size_t> entryIndexByName(const Json& children, const QString& name) {
    // The first match in another case is remembered while the search for the exact name goes on.
    // Among "FOTO.jpg" and "foto.jpg", the name "foto.jpg" gives 1 and "Foto.jpg" gives 0.
    std::optional<size_t> loose;
    for (size_t index = 0; index < children.size(); ++index) {
        const QString entryName = stringOrEmpty(children[index].value("name", Json()));
        if (entryName == name)
            return index;
        if (!loose && entryName.compare(name, Qt::CaseInsensitive) == 0)
            loose = index;
    }
    return loose;
}

// The children of the folder at `segments`, made on the way when missing; null when a file
// stands where a folder should.
Json* folderAt(Json& drive, const QStringList& segments) {
    // A folder made here is empty, so the segments after it are made as well. A file can therefore
    // block the way only while the folders walked so far already existed, and a null result means
    // that no folder was added.
    Json* children = &drive;
    for (const QString& segment : segments) {
        std::optional<size_t> index = entryIndexByName(*children, segment);
        if (!index) {
            children->push_back(Json{{"id", newDriveId("01SCD")},
                                     {"name", segment.toStdString()},
                                     {"children", Json::array()}});
            index = children->size() - 1;
        }
        // The reference is taken by index after the push_back, because growing the array may move
        // its entries.
        Json& entry = (*children)[*index];
        if (!entry.contains("children"))
            return nullptr;
        children = &entry["children"];
    }
    return children;
}

// Both the receipts and ensureSiteFolder build their path here, so they meet in the same folder.
// Client "Rossi" with site "Via Roma 3/A" gives Clienti, Rossi, Commesse, "Via Roma 3-A".
QStringList siteFolder(const QString& client, const QString& site) {
    return {QStringLiteral("Clienti"), folderName(client), QStringLiteral("Commesse"),
            folderName(site)};
}

// `name`, or "name (2).ext", "name (3).ext" ... the first that no entry of the folder holds,
// so a second receipt with the same file name never overwrites the first one's file.
QString freeName(const Json& children, const QString& name) {
    if (!entryIndexByName(children, name))
        return name;
    // The number goes before the last dot: "foto.jpg" becomes "foto (2).jpg" and "a.tar.gz"
    // becomes "a.tar (2).gz". A dot in first place is no extension, so ".jpg" becomes ".jpg (2)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int copy = 2;; ++copy) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(copy).arg(extension);
        if (!entryIndexByName(children, candidate))
            return candidate;
    }
}

// Where a file ended up. The name may differ from the one asked for, after cleaning and numbering,
// so the receipt has to record this one; the path runs from the top of the drive and includes it.
struct Stored {
    QString path;
    QString name;
    std::string itemId;
};

// Puts `file` (an entry without its "id" and "name") into the site's receipts folder.
std::optional<Stored> storeReceiptFile(ServiceContext& context, qint64 account,
                                       const QString& client, const QString& site,
                                       const QString& fileName, Json file) {
    const QStringList folder = siteFolder(client, site) << QStringLiteral("Scontrini");
    Json* children = folderAt(accountDrive(context, account), folder);
    if (!children)
        return std::nullopt;
    Stored stored;
    // Cleaning comes before the search for a free name, since two different names can become equal
    // once cleaned. The caller marks the store changed after filing the row.
    stored.name = freeName(*children, folderName(fileName));
    stored.path = folder.join(QLatin1Char('/')) + QLatin1Char('/') + stored.name;
    stored.itemId = newDriveId("01SCF");
    file["id"] = stored.itemId;
    file["name"] = stored.name.toStdString();
    children->push_back(std::move(file));
    return stored;
}

// Moves the file at `path` of the account's OneDrive to its bin; nothing when it is gone.
void binFile(ServiceContext& context, qint64 account, const QString& path) {
    // Unlike folderAt this walk makes nothing: a missing folder, a file in the place of a folder,
    // or a last name that is not a file ends it with the tree unchanged.
    QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return;
    const QString name = segments.takeLast();
    Json* children = &accountDrive(context, account);
    for (const QString& segment : segments) {
        const std::optional<size_t> index = entryIndexByName(*children, segment);
        if (!index || !(*children)[*index].contains("children"))
            return;
        children = &(*children)[*index]["children"];
    }
    const std::optional<size_t> index = entryIndexByName(*children, name);
    if (!index || !(*children)[*index].contains("file"))
        return;
    // The entry is copied out first, because erasing destroys it in the tree.
    Json entry = (*children)[*index];
    children->erase(children->begin() + qsizetype(*index));
    Json& bin = context.store.area(kOneDrive)["bins"][std::to_string(account)];
    if (!bin.is_array())
        bin = Json::array();
    // The newest deletion goes to the front. Braced lists are evaluated from left to right, so id
    // and name are read before entry is moved into "item"; putting "item" earlier would leave them
    // empty. parentPath is the folder without the file name.
    bin.insert(bin.begin(), Json{{"id", entry.value("id", std::string())},
                                 {"name", entry.value("name", std::string())},
                                 {"deletedAt", isoNow()},
                                 {"parentPath", segments.join(QLatin1Char('/')).toStdString()},
                                 {"item", std::move(entry)}});
}

// The file at `path` of the account's OneDrive, or null.
const Json* fileAt(ServiceContext& context, qint64 account, const QString& path) {
    // The last segment has to be a file and those before it folders. For "Clienti/Rossi/a.pdf" the
    // first two are entered and the third is returned; a path that ends on a folder, or an empty
    // one, gives null.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const Json* children = &accountDrive(context, account);
    for (qsizetype at = 0; at < segments.size(); ++at) {
        const std::optional<size_t> index = entryIndexByName(*children, segments[at]);
        if (!index)
            return nullptr;
        const Json& entry = (*children)[*index];
        if (at + 1 == segments.size())
            return entry.contains("file") ? &entry : nullptr;
        if (!entry.contains("children"))
            return nullptr;
        children = &entry["children"];
    }
    return nullptr;
}

bool ownsAccount(ServiceContext& context, const Caller& caller, qint64 account) {
    for (const Json& linked : accountsOf(context, "microsoft365", caller)) {
        if (linked.value("id", qint64(0)) == account)
            return true;
    }
    return false;
}

// ---- The demo receipts ----------------------------------------------------------------------

// The demo receipts join the collection once, dated from this month; their "file" (a sample
// and a name) is put on the OneDrive of their "connectorId".
void materialiseScontrini(ServiceContext& context) {
    Json& demo = context.store.area(kDemo);
    if (demo.value("inCollezione", false))
        return;
    // The flag is kept in the store with the demo data, so later calls return at once and do not
    // file the receipts and their files a second time.
    demo["inCollezione"] = true;
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    Json& list = receiptList(context);
    for (const Json& modello : demo.value("modelli", Json::array())) {
        if (!modello.is_object())
            continue;
        // Counting from the first of the month avoids days the target month lacks, and the clamp
        // then fits the day. In March 2025, "mese" -1 with "giorno" 31 gives 2025-02-28.
        const QDate month = first.addMonths(modello.value("mese", 0));
        const int day = std::clamp(modello.value("giorno", 1), 1, month.daysInMonth());
        Json row = Json::object();
        row["id"] = modello.value("id", qint64(0));
        row["data"] = QDate(month.year(), month.month(), day).toString(Qt::ISODate).toStdString();
        for (auto it = modello.begin(); it != modello.end(); ++it) {
            if (it.key() != "mese" && it.key() != "giorno" && it.key() != "id" &&
                it.key() != "file")
                row[it.key()] = it.value();
        }
        const Json file = modello.value("file", Json());
        const Json* cliente = registryRow(context, "clienti", row.value("clienteId", qint64(0)));
        const Json* cantiere = registryRow(context, "cantieri", row.value("cantiereId", qint64(0)));
        // A receipt that lacks one of these still joins the collection, just without a file being
        // put on the drive. The same holds when storing fails below.
        if (file.is_object() && cliente && cantiere && row.contains("connectorId")) {
            const QString name = stringOrEmpty(file.value("name", Json()));
            Json entry{{"file", {{"mimeType", file.value("mimeType", Json("image/jpeg"))}}},
                       {"sample", file.value("sample", Json("jpeg"))}};
            const std::optional<Stored> stored = storeReceiptFile(
                context, row["connectorId"].get<qint64>(),
                stringOrEmpty(cliente->value("nome_ragione_sociale", Json())),
                stringOrEmpty(cantiere->value("nome", Json())), name, std::move(entry));
            if (stored) {
                row["onedriveItemId"] = stored->itemId;
                row["onedrivePath"] = stored->path.toStdString();
                row["fileName"] = stored->name.toStdString();
                row["mimeType"] = file.value("mimeType", Json("image/jpeg"));
            }
        }
        list.push_back(std::move(row));
    }
    context.store.changed();
}

// Whether the month starting on `inizio` is one the demo data fails on.
bool scontriniInErrore(const ServiceContext& context, const QDate& inizio) {
    // Both dates are brought to the first of their month, so the day does not matter. In March
    // 2025 the offset -2 means 2025-01-01, and a period starting on 2025-01-15 matches it.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    const QDate asked(inizio.year(), inizio.month(), 1);
    for (const Json& offset : context.store.area(kDemo).value("mesiInErrore", Json::array())) {
        if (offset.is_number_integer() && first.addMonths(offset.get<int>()) == asked)
            return true;
    }
    return false;
}

// The known keys go first to fix the order and fill the gaps with null. The second loop adds what
// else the row holds, such as the onedriveWebUrl that collegaFile writes.
Json sent(const Json& row) {
    Json record = Json::object();
    for (const char* key : kRecordKeys) record[key] = row.value(key, Json());
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!record.contains(it.key()))
            record[it.key()] = it.value();
    }
    return record;
}

Json receiptRefused(const QString& error) {
    return Json{{"ok", false}, {"error", error.toStdString()}};
}

// ---- Routes -------------------------------------------------------------------------------

void listReceipts(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    materialiseScontrini(context);
    QDate inizio;
    QDate fine;
    // One loop serves both ends of the period by writing through the pointers. A parameter that is
    // not given leaves its date invalid, which further down means that this end is open.
    for (auto [key, date] : {std::pair{"dataInizio", &inizio}, std::pair{"dataFine", &fine}}) {
        const std::optional<QString> given = request.query(QString::fromLatin1(key));
        if (!given)
            continue;
        *date = dateOfIso(*given);
        if (!date->isValid()) {
            r.error(400, QStringLiteral("Periodo non valido."));
            return;
        }
    }
    std::optional<qint64> clienteId;
    std::optional<qint64> cantiereId;
    for (auto [key, id] :
         {std::pair{"clienteId", &clienteId}, std::pair{"cantiereId", &cantiereId}}) {
        const std::optional<QString> given = request.query(QString::fromLatin1(key));
        if (!given)
            continue;
        *id = wholeNumber(*given);
        if (!*id) {
            r.error(400, QStringLiteral("Filtro non valido."));
            return;
        }
    }
    if (inizio.isValid() && scontriniInErrore(context, inizio)) {
        r.error(503, QStringLiteral("Gli scontrini di questo mese non sono disponibili in questo "
                                    "momento: riprova tra poco."));
        return;
    }
    // Pointers into the stored list spare a copy of the rows. They hold because nothing adds or
    // erases receipts before the answer is built.
    std::vector<const Json*> found;
    for (const Json& row : receiptList(context)) {
        if (!row.is_object())
            continue;
        const QDate data = dateOfIso(stringOrEmpty(row.value("data", Json())).left(10));
        // A receipt without a readable date cannot be placed in a period, so it drops out once
        // either end is given; with neither it is listed, ahead of the dated ones. Both ends are
        // inclusive.
        if ((inizio.isValid() || fine.isValid()) && !data.isValid())
            continue;
        if ((inizio.isValid() && data < inizio) || (fine.isValid() && data > fine))
            continue;
        const Json& cliente = row.value("clienteId", Json());
        const Json& cantiere = row.value("cantiereId", Json());
        if (clienteId && !(cliente.is_number_integer() && cliente.get<qint64>() == *clienteId))
            continue;
        if (cantiereId && !(cantiere.is_number_integer() && cantiere.get<qint64>() == *cantiereId))
            continue;
        found.push_back(&row);
    }
    // By day, and in the order they were recorded within a day.
    std::stable_sort(found.begin(), found.end(), [](const Json* a, const Json* b) {
        return stringOrEmpty(a->value("data", Json())).left(10) <
               stringOrEmpty(b->value("data", Json())).left(10);
    });
    Json scontrini = Json::array();
    for (const Json* row : found) scontrini.push_back(sent(*row));
    r.json(200, Json{{"scontrini", std::move(scontrini)}});
}

// The checks run from the size of the body to the decoded file, and nothing of the new receipt is
// written until they pass. The file is stored before the row, because the row records the name and
// path the file really got.
void registra(ServiceContext& context, const HttpRequest& request, Responder r) {
    const std::optional<Caller> caller = callerOf(context, request, r);
    if (!caller)
        return;
    if (request.body.size() > kMaxBodyBytes) {
        r.json(200, receiptRefused(QStringLiteral("Il file supera il limite di 20 MB.")));
        return;
    }
    const std::optional<Json> body = readJsonBody(request, r);
    if (!body)
        return;
    if (!body->is_object()) {
        r.error(400, QStringLiteral("Corpo della richiesta non valido."));
        return;
    }
    // The demo receipts join first, so the new one is filed behind them and freeName sees their
    // files.
    materialiseScontrini(context);
    const Json& clienteId = body->value("clienteId", Json());
    const Json* cliente = clienteId.is_number_integer()
                              ? registryRow(context, "clienti", clienteId.get<qint64>())
                              : nullptr;
    if (!cliente) {
        r.json(200, receiptRefused(QStringLiteral("Seleziona un cliente.")));
        return;
    }
    const Json& cantiereId = body->value("cantiereId", Json());
    const Json* cantiere = cantiereId.is_number_integer()
                               ? registryRow(context, "cantieri", cantiereId.get<qint64>())
                               : nullptr;
    // The two ids are compared as JSON values, so a site belongs to the client when its cliente_id
    // is the same number; a text "7" would not equal 7.
    if (!cantiere || cantiere->value("cliente_id", Json()) != clienteId) {
        r.json(200, receiptRefused(QStringLiteral("Seleziona una commessa del cliente.")));
        return;
    }
    const Json& importo = body->value("importo", Json());
    if (!importo.is_number() || importo.get<double>() < 0) {
        r.json(200, receiptRefused(QStringLiteral("Indica l'importo dello scontrino.")));
        return;
    }
    const QString data = stringOrEmpty(body->value("data", Json()));
    if (!dateOfIso(data).isValid()) {
        r.json(200, receiptRefused(QStringLiteral("Data non valida.")));
        return;
    }
    const QString fileName = stringOrEmpty(body->value("fileName", Json())).trimmed();
    const auto field = body->find("fileBase64");
    const QByteArray base64 = field != body->end() && field->is_string()
                                  ? QByteArray::fromStdString(field->get_ref<const std::string&>())
                                  : QByteArray();
    // With this option a foreign character makes the decoding fail instead of being skipped, so a
    // text with a "data:...;base64," prefix is refused.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (fileName.isEmpty() || base64.isEmpty() || !decoded || decoded.decoded.isEmpty()) {
        r.json(200, receiptRefused(QStringLiteral("Allega la foto o il PDF dello scontrino.")));
        return;
    }
    // The body limit leaves 64 KiB of slack for the other fields, so a file slightly over 20 MB
    // can still pass it. The exact limit is enforced here, on the decoded bytes.
    if (decoded.decoded.size() > kMaxFileBytes) {
        r.json(200, receiptRefused(QStringLiteral("Il file supera il limite di 20 MB.")));
        return;
    }
    const Json accounts = accountsOf(context, "microsoft365", *caller);
    if (!accounts.is_array() || accounts.empty()) {
        r.json(200, receiptRefused(QStringLiteral("Nessun account Microsoft 365 collegato.")));
        return;
    }
    const qint64 account = accounts.front().value("id", qint64(0));
    const QString mimeType = stringOrEmpty(body->value("mimeType", Json()));
    const QString type = mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : mimeType;
    const std::optional<Stored> stored = storeReceiptFile(
        context, account, stringOrEmpty(cliente->value("nome_ragione_sociale", Json())),
        stringOrEmpty(cantiere->value("nome", Json())), fileName,
        Json{{"file", {{"mimeType", type.toStdString()}}},
             {"contentBase64", decoded.decoded.toBase64().toStdString()}});
    if (!stored) {
        r.json(200,
               receiptRefused(QStringLiteral("Nella cartella della commessa c'è un file che si "
                                             "chiama come una cartella: impossibile salvare.")));
        return;
    }
    const Json& categoria = body->value("categoria", Json());
    const Json& rimborsabile = body->value("rimborsabile", Json());
    // The id is drawn once the file is in place, so a refused request uses none. An empty or
    // non-text category becomes null, and rimborsabile is true just for the JSON value true, not
    // for the text "true".
    Json row{{"id", context.store.nextId(kReceiptsArea, QStringLiteral("scontrini"))},
             {"data", data.toStdString()},
             {"importo", importo},
             {"categoria",
              categoria.is_string() && !categoria.get<std::string>().empty() ? categoria : Json()},
             {"descrizione", stringOrEmpty(body->value("descrizione", Json())).toStdString()},
             {"rimborsabile", rimborsabile.is_boolean() && rimborsabile.get<bool>()},
             {"clienteId", clienteId},
             {"cantiereId", cantiereId},
             {"origine", "scontrino"},
             {"fatturaId", nullptr},
             {"provider", "onedrive"},
             {"connectorId", account},
             {"onedriveItemId", stored->itemId},
             {"onedrivePath", stored->path.toStdString()},
             {"fileName", stored->name.toStdString()},
             {"mimeType", type.toStdString()}};
    receiptList(context).push_back(std::move(row));
    context.store.changed();
    r.json(200, Json{{"ok", true}});
}

// Points an existing receipt to a file already on the drive; no file is moved or copied. Linking
// again overwrites the file fields, and the file linked before stays where it is.
void collegaFile(ServiceContext& context, const HttpRequest& request, Responder r) {
    const std::optional<Caller> caller = callerOf(context, request, r);
    if (!caller)
        return;
    const std::optional<Json> body = readJsonBody(request, r);
    if (!body)
        return;
    if (!body->is_object()) {
        r.error(400, QStringLiteral("Corpo della richiesta non valido."));
        return;
    }
    materialiseScontrini(context);
    const std::optional<qint64> id = wholeNumber(request.param("id"));
    Json* row = id ? findRow(receiptList(context), *id) : nullptr;
    if (!row) {
        r.json(404, receiptRefused(QStringLiteral("Scontrino non trovato.")));
        return;
    }
    const Json& connectorId = body->value("connectorId", Json());
    if (!connectorId.is_number_integer() ||
        !ownsAccount(context, *caller, connectorId.get<qint64>())) {
        r.json(200, receiptRefused(QStringLiteral("Account Microsoft 365 non trovato.")));
        return;
    }
    const QString itemId = stringOrEmpty(body->value("onedriveItemId", Json()));
    const QString path = stringOrEmpty(body->value("onedrivePath", Json()));
    const QString fileName = stringOrEmpty(body->value("fileName", Json()));
    if (itemId.isEmpty() || path.isEmpty() || fileName.isEmpty()) {
        r.json(200, receiptRefused(QStringLiteral("Scegli un file da collegare.")));
        return;
    }
    const Json* file = fileAt(context, connectorId.get<qint64>(), path);
    // The path finds the entry and the id confirms it is the one that was chosen: another file
    // that has since taken the same name would have a different id.
    if (!file || stringOrEmpty(file->value("id", Json())) != itemId) {
        r.json(200, receiptRefused(QStringLiteral("File non trovato su OneDrive.")));
        return;
    }
    const auto textOrNull = [&](const char* key) {
        const QString value = stringOrEmpty(body->value(key, Json()));
        return value.isEmpty() ? Json() : Json(value.toStdString());
    };
    (*row)["provider"] = "onedrive";
    (*row)["connectorId"] = connectorId;
    (*row)["onedriveItemId"] = itemId.toStdString();
    (*row)["onedrivePath"] = path.toStdString();
    (*row)["onedriveWebUrl"] = textOrNull("onedriveWebUrl");
    (*row)["fileName"] = fileName.toStdString();
    (*row)["mimeType"] = textOrNull("mimeType");
    context.store.changed();
    r.json(200, Json{{"ok", true}});
}

void elimina(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    materialiseScontrini(context);
    Json& list = receiptList(context);
    const std::optional<qint64> id = wholeNumber(request.param("id"));
    Json* row = id ? findRow(list, *id) : nullptr;
    if (!row) {
        r.error(404, QStringLiteral("Scontrino non trovato."));
        return;
    }
    const Json& connectorId = row->value("connectorId", Json());
    const QString path = stringOrEmpty(row->value("onedrivePath", Json()));
    // A receipt without a provider counts as a OneDrive one. binFile returns quietly when the file
    // is gone, so the receipt is deleted either way.
    if (stringOrEmpty(row->value("provider", Json())) != u"google-drive" &&
        connectorId.is_number_integer() && !path.isEmpty())
        binFile(context, connectorId.get<qint64>(), path);
    // The array keeps its rows side by side, so the distance from the first one is the index: for
    // the third row it is 2. binFile works on the drive and the bin, not on this list, so row is
    // still valid here.
    list.erase(list.begin() + (row - &list[0]));
    context.store.changed();
    r.json(200, Json{{"ok", true}});
}

const RouteModule kScontriniRoutes("scontrini", [](ServiceContext& context) {
    context.router.get("/api/webchat/scontrini",
                       [&context](const HttpRequest& request, Responder r) {
                           listReceipts(context, request, std::move(r));
                       });
    context.router.post("/api/webchat/scontrini",
                        [&context](const HttpRequest& request, Responder r) {
                            registra(context, request, std::move(r));
                        });
    context.router.post("/api/webchat/scontrini/:id/file",
                        [&context](const HttpRequest& request, Responder r) {
                            collegaFile(context, request, std::move(r));
                        });
    context.router.del("/api/webchat/scontrini/:id",
                       [&context](const HttpRequest& request, Responder r) {
                           elimina(context, request, std::move(r));
                       });
});

}  // namespace

// Makes the site's folder where it is missing and returns its path without the "Scontrini" part,
// for example "Clienti/Rossi/Commesse/Via Roma". Calling store.changed() is left to the caller.
QString ensureSiteFolder(ServiceContext& context, qint64 account, const QString& client,
                         const QString& site) {
    const QStringList folder = siteFolder(client, site);
    folderAt(accountDrive(context, account), folder);
    return folder.join(QLatin1Char('/'));
}

// Filing the demo receipts first lets other code see the same list whether or not the receipts
// were requested before. The reference is the stored list itself, so changes through it are
// permanent for the run.
Json& companyReceipts(ServiceContext& context) {
    materialiseScontrini(context);
    return receiptList(context);
}

}  // namespace vellutara::service
