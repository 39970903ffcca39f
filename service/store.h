#pragma once

// The stand-in service's data: one nlohmann::ordered_json document per area ("auth",
// "clienti", ...), seeded from the JSON files of a folder (the demo data compiled in by
// default) and, when given a save file, kept in it across runs.
//
// The areas of a company's records (registry, invoices, quotes, price list, notifications,
// receipts, the proposals made from its mail and files) are kept once per company, as the real
// service keeps each company's data apart: the folder's own file is the first company's (the first
// of "auth"'s "companies"), and "companies/<slug>/<area>.json" another company's. A company's file
// names its record lists; what it leaves out (settings, presets, layouts) starts as the first
// company's seed. A route reads the document of the company its request speaks for (CompanyScope).

#include "responder.h"
#include "service_export.h"

#include <QString>
#include <QStringList>

#include <map>
#include <stdexcept>
#include <string>

namespace vellutara::service {

class VELLUTARA_SERVICE_EXPORT StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VELLUTARA_SERVICE_EXPORT Store {
public:
    // Where the demo data lives among the library's resources.
    static QString demoFolder();

    // Seeds from `seedFolder` (the demo data when empty). Throws StoreError when a file of it
    // cannot be read or parsed.
    explicit Store(QString seedFolder = {});

    // Loads the save file over the seed when the file exists, and saves there from now on.
    // Throws StoreError when the file exists but cannot be read or parsed.
    void useSaveFile(const QString& path);
    QString saveFile() const { return saveFile_; }

    // Back to the seed data, as at start without a save file.
    void reset();

    QStringList areas() const;
    bool hasArea(const QString& name) const;
    // The document of an area, created as an empty object when missing; for an area kept per
    // company, the document of the company in scope. After changing it, call changed(). The
    // reference stays good while other areas and companies are added; what a route holds
    // inside the document is its own to keep good.
    Json& area(const QString& name);
    const Json& area(const QString& name) const;
    // The document of an area as `company` (a slug) holds it; the first company's for an empty
    // slug, and the one document of an area not kept per company.
    Json& area(const QString& name, const std::string& company);

    // Whether each company has its own document of the area.
    static bool isCompanyArea(const QString& name);
    // The slug of the first company, whose documents are the folder's own files.
    std::string firstCompany() const;

    // While alive, area(name) reads the documents of `company` (empty: the first company's).
    class VELLUTARA_SERVICE_EXPORT CompanyScope {
    public:
        CompanyScope(Store& store, std::string company);
        ~CompanyScope();
        CompanyScope(const CompanyScope&) = delete;
        CompanyScope& operator=(const CompanyScope&) = delete;

    private:
        Store& store_;
        std::string previous_;
    };

    // The next free "id" of the records of `collection` in an area: the array of that name,
    // or, in an area keeping one list per company under that name, each of its arrays. Above
    // every id in them (in every company's document), every id given before and the area's
    // own count of older save files ("ultimoId", "nextId"), so a deleted record's id is not handed
    // out again and no two companies' records share one. The count is kept apart from the
    // documents: taking an id writes nothing a route may hold a reference into.
    qint64 nextId(const QString& areaName, const QString& collection);

    // Saves, when there is a save file. Call after every change.
    void changed();
    // Writes the save file atomically; false (with a warning in the log) when it fails.
    bool save() const;

private:
    // Area → document. A node map, so adding an area or a company moves no document a route
    // holds.
    using Documents = std::map<std::string, Json, std::less<>>;

    void loadSeed();
    // Where the documents of `company` live: areas_ for the first company, else its member of
    // companies_.
    Documents& documentsOf(const std::string& company);

    QString seedFolder_;
    QString saveFile_;
    Documents areas_;
    // Slug → area → document, for every company but the first.
    std::map<std::string, Documents, std::less<>> companies_;
    // The documents a company without files of its own starts with.
    Documents newCompany_;
    Json ids_ = Json::object();
    std::string company_;
};

}  // namespace vellutara::service
