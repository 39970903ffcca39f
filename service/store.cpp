/*
 * Holds JSON documents in memory, filled from a folder, overlaid by a save file and written back
 * whole. loadSeed() builds the first company's documents, the other companies' and the set a new
 * company begins with; useSaveFile() then replaces what the save file names. area() picks the set
 * to read or write by the slug CompanyScope put in company_. Whoever changes a document through
 * the reference must call changed(), since nothing here notices the write. nextId() keeps its
 * counters in ids_, saved beside the documents.
 */
#include "store.h"

#include "json_body.h"
#include "request_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace vellutara::service {

namespace {

Json readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StoreError(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    }
    std::optional<Json> parsed = parseJson(file.readAll());
    if (!parsed) {
        throw StoreError(QStringLiteral("%1 is not valid JSON").arg(path).toStdString());
    }
    // The move takes the value out of the optional; returning *parsed by itself would copy the
    // whole document.
    return std::move(*parsed);
}

std::string key(const QString& text) {
    return text.toStdString();
}

// The areas of a company's own records.
const QStringList& companyAreaNames() {
    static const QStringList names{
        QStringLiteral("anagrafiche"),   QStringLiteral("fatture"),
        QStringLiteral("preventivi"),    QStringLiteral("tariffario"),
        QStringLiteral("notifications"), QStringLiteral("scontrini"),
        QStringLiteral("proposals"),
    };
    return names;
}

const char kCompaniesFolder[] = "companies";

}  // namespace

QString Store::demoFolder() {
    return QStringLiteral(":/vellutara/service/demo");
}

Store::Store(QString seedFolder)
    : seedFolder_(seedFolder.isEmpty() ? demoFolder() : std::move(seedFolder)) {
    loadSeed();
}

void Store::loadSeed() {
    const QDir folder(seedFolder_);
    if (!folder.exists()) {
        throw StoreError(QStringLiteral("no data folder %1").arg(seedFolder_).toStdString());
    }
    // Everything is built in locals and moved into the members at the end, so a file that throws
    // halfway leaves the documents already held as they were, also during reset().
    Documents areas;
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        areas[key(file.completeBaseName())] = readJsonFile(file.filePath());
    }

    // The other companies' documents: their own files over the first company's seed.
    std::map<std::string, Documents, std::less<>> companies;
    // Starts as a copy of the first company's seed; the loop over the other companies' files then
    // empties the record lists in it.
    Documents newCompany;
    for (const QString& name : companyAreaNames()) {
        if (const auto seed = areas.find(key(name)); seed != areas.end())
            newCompany[key(name)] = seed->second;
    }
    const QDir companiesFolder(folder.filePath(QString::fromLatin1(kCompaniesFolder)));
    const QFileInfoList slugs =
        companiesFolder.exists()
            ? companiesFolder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
            : QFileInfoList();
    for (const QFileInfo& slug : slugs) {
        Documents documents;
        for (const QString& name : companyAreaNames()) {
            const auto seed = areas.find(key(name));
            // An area with no seed file still gives the company a document, an empty object.
            Json document = seed != areas.end() ? seed->second : Json::object();
            const QString path = QDir(slug.filePath()).filePath(name + QStringLiteral(".json"));
            if (QFileInfo::exists(path)) {
                const Json own = readJsonFile(path);
                if (!own.is_object())
                    throw StoreError(
                        QStringLiteral("%1 is not a JSON object").arg(path).toStdString());
                // Members are replaced whole, not merged deeper: a seed of {"a": [1, 2], "b":
                // {"c": 3}} under a file of {"a": [7]} gives {"a": [7], "b": {"c": 3}}.
                for (const auto& [member, value] : own.items()) {
                    document[member] = value;
                    // A company added later has none of the demo companies' records.
                    Json& blank = newCompany[key(name)];
                    // A member counts as a record list when some company's file holds an array
                    // under it, so only those become [] for a new company. Where the area has no
                    // seed, the lookup above leaves a null entry, which this test passes over.
                    if (value.is_array() && blank.is_object())
                        blank[member] = Json::array();
                }
            }
            documents[key(name)] = std::move(document);
        }
        companies[key(slug.fileName())] = std::move(documents);
    }
    areas_ = std::move(areas);
    companies_ = std::move(companies);
    newCompany_ = std::move(newCompany);
    // Must be an object, not null, because nextId() calls value() on it. With no counters, ids are
    // worked out again from the records.
    ids_ = Json::object();
}

void Store::useSaveFile(const QString& path) {
    // Set before the check for the file, so a first run without one still creates it at the next
    // changed().
    saveFile_ = path;
    if (!QFileInfo::exists(path))
        return;
    const Json saved = readJsonFile(path);
    // `saved` is const, and operator[] on a const document needs the key to be there, hence
    // contains() first each time.
    if (!saved.is_object() || !saved.contains("areas") || !saved["areas"].is_object()) {
        throw StoreError(
            QStringLiteral("%1 is not a save file of this service").arg(path).toStdString());
    }
    // Areas missing from an older save file keep their seed, so new demo areas show up.
    for (const auto& [name, document] : saved["areas"].items()) areas_[name] = document;
    if (saved.contains("companies") && saved["companies"].is_object()) {
        for (const auto& [slug, documents] : saved["companies"].items()) {
            if (!documents.is_object())
                continue;
            // A company known only from the save file begins with newCompany_, so areas its saved
            // entry lacks are still filled; a seeded company keeps its own documents for them.
            Documents& own = companies_.try_emplace(slug, newCompany_).first->second;
            for (const auto& [name, document] : documents.items()) own[name] = document;
        }
    }
    if (saved.contains("ids") && saved["ids"].is_object())
        ids_ = saved["ids"];
}

// Also writes the seed over the save file, when there is one, so the saved records and id counters
// are gone after this.
void Store::reset() {
    loadSeed();
    changed();
}

QStringList Store::areas() const {
    QStringList names;
    for (const auto& [name, document] : areas_) names << QString::fromStdString(name);
    return names;
}

bool Store::hasArea(const QString& name) const {
    return areas_.contains(key(name));
}

Json& Store::area(const QString& name) {
    return area(name, isCompanyArea(name) ? company_ : std::string());
}

// Adds nothing, unlike the other overloads: a company not yet in companies_ is read from
// newCompany_, and a missing area gives one shared empty object.
const Json& Store::area(const QString& name) const {
    static const Json empty = Json::object();
    const Documents* documents = &areas_;
    if (isCompanyArea(name) && !company_.empty() && company_ != firstCompany()) {
        const auto found = companies_.find(company_);
        documents = found != companies_.end() ? &found->second : &newCompany_;
    }
    const auto found = documents->find(key(name));
    return found == documents->end() ? empty : found->second;
}

// Looking up can add: an unknown slug gets its own copy of newCompany_, which the next save writes
// out. The null turned into an object may come from a key just created or from a null entry in the
// documents.
Json& Store::area(const QString& name, const std::string& company) {
    Json& document = (isCompanyArea(name) ? documentsOf(company) : areas_)[key(name)];
    if (document.is_null())
        document = Json::object();
    return document;
}

bool Store::isCompanyArea(const QString& name) {
    return companyAreaNames().contains(name);
}

// Looked up in "auth" on each call, so whichever company heads the list at that moment is the one
// whose documents are areas_. Without a usable list the slug is empty, and then only an empty slug
// leads to areas_.
std::string Store::firstCompany() const {
    const auto auth = areas_.find("auth");
    if (auth == areas_.end() || !auth->second.is_object())
        return {};
    const auto companies = auth->second.find("companies");
    if (companies == auth->second.end() || !companies->is_array() || companies->empty() ||
        !companies->front().is_object())
        return {};
    return companies->front().value("slug", std::string());
}

Store::Documents& Store::documentsOf(const std::string& company) {
    if (company.empty() || company == firstCompany())
        return areas_;
    return companies_.try_emplace(company, newCompany_).first->second;
}

// Scopes nest, each remembering the slug it replaced, so they must end in the reverse order of
// their start, as local variables do.
Store::CompanyScope::CompanyScope(Store& store, std::string company)
    : store_(store), previous_(std::exchange(store.company_, std::move(company))) {}

Store::CompanyScope::~CompanyScope() {
    store_.company_ = std::move(previous_);
}

// Takes the highest of the counter, the old counts and the ids found, plus one. With ids 3 and 8,
// "ultimoId" 10 and "nextId" 12, the highest is 11 and the result 12; the call after that gives 13
// even if no record was added.
qint64 Store::nextId(const QString& areaName, const QString& collection) {
    const std::string counter = key(areaName) + "/" + key(collection);
    const auto integerOr0 = [](const Json& value) {
        // A missing, null or textual id counts as 0 and so never raises the highest.
        return value.is_number_integer() ? value.get<qint64>() : qint64{0};
    };
    qint64 highest = integerOr0(ids_.value(counter, Json()));
    const auto above = [&](const Json& records) {
        if (!records.is_array())
            return;
        for (const Json& record : records) {
            if (record.is_object())
                highest = std::max(highest, integerOr0(record.value("id", Json())));
        }
    };
    const auto scan = [&](const Json& document) {
        if (!document.is_object())
            return;
        // Older save files kept the count in the area: the last id given, or the next one.
        if (const auto last = document.find("ultimoId"); last != document.end())
            highest = std::max(highest, integerOr0(*last));
        // "nextId" names the id still to be given, so the last one used is one lower.
        if (const auto next = document.find("nextId"); next != document.end())
            highest = std::max(highest, integerOr0(*next) - 1);
        const auto records = document.find(key(collection));
        if (records == document.end())
            return;
        if (records->is_object()) {
            for (const Json& list : *records) above(list);
        } else {
            above(*records);
        }
    };
    scan(area(areaName, std::string()));
    if (isCompanyArea(areaName)) {
        for (const auto& [slug, own] : companies_) {
            if (const auto document = own.find(key(areaName)); document != own.end())
                scan(document->second);
        }
    }
    // Only in memory until the caller's changed() writes it out.
    ids_[counter] = highest + 1;
    return highest + 1;
}

// The result of save() is not passed on: after a failed write the change stays in memory and the
// next call tries again.
void Store::changed() {
    if (!saveFile_.isEmpty())
        save();
}

bool Store::save() const {
    if (saveFile_.isEmpty())
        return false;
    Json companies = Json::object();
    for (const auto& [slug, documents] : companies_) companies[slug] = Json(documents);
    const Json saved = {{"areas", Json(areas_)}, {"companies", companies}, {"ids", ids_}};
    // With the replace handler, text that is not valid UTF-8 is written with replacement
    // characters; the default handler would throw here.
    const std::string text = saved.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    QSaveFile file(saveFile_);
    // The chain stops at the first failure, so commit() is not reached after a bad write, and
    // QSaveFile then leaves the earlier file untouched.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) < 0 || !file.commit()) {
        qCWarning(lcService, "cannot save %s: %s", qUtf8Printable(saveFile_),
                  qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

}  // namespace vellutara::service
