#pragma once

// The stand-in service's data: one nlohmann::ordered_json document per area ("auth",
// "clienti", ...), seeded from the JSON files of a folder (the demo data compiled in by
// default) and, when given a save file, kept in it across runs.

#include "responder.h"
#include "service_export.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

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
    // The document of an area, created as an empty object when missing. After changing it,
    // call changed().
    Json& area(const QString& name);
    const Json& area(const QString& name) const;

    // The next free "id" of the array `collection` of an area: above every id in it and every
    // id given before, so a deleted record's id is not handed out again.
    qint64 nextId(const QString& areaName, const QString& collection);

    // Saves, when there is a save file. Call after every change.
    void changed();
    // Writes the save file atomically; false (with a warning in the log) when it fails.
    bool save() const;

private:
    void loadSeed();

    QString seedFolder_;
    QString saveFile_;
    Json areas_ = Json::object();
    Json ids_ = Json::object();
};

}  // namespace vellutara::service
