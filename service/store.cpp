#include "store.h"

#include "json_body.h"
#include "request_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    return std::move(*parsed);
}

std::string key(const QString& text) {
    return text.toStdString();
}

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
    Json areas = Json::object();
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        areas[key(file.completeBaseName())] = readJsonFile(file.filePath());
    }
    areas_ = std::move(areas);
    ids_ = Json::object();
}

void Store::useSaveFile(const QString& path) {
    saveFile_ = path;
    if (!QFileInfo::exists(path))
        return;
    const Json saved = readJsonFile(path);
    if (!saved.is_object() || !saved.contains("areas") || !saved["areas"].is_object()) {
        throw StoreError(
            QStringLiteral("%1 is not a save file of this service").arg(path).toStdString());
    }
    // Areas missing from an older save file keep their seed, so new demo areas show up.
    for (const auto& [name, document] : saved["areas"].items()) areas_[name] = document;
    if (saved.contains("ids") && saved["ids"].is_object())
        ids_ = saved["ids"];
}

void Store::reset() {
    loadSeed();
    changed();
}

QStringList Store::areas() const {
    QStringList names;
    for (const auto& [name, document] : areas_.items()) names << QString::fromStdString(name);
    return names;
}

bool Store::hasArea(const QString& name) const {
    return areas_.contains(key(name));
}

Json& Store::area(const QString& name) {
    Json& document = areas_[key(name)];
    if (document.is_null())
        document = Json::object();
    return document;
}

const Json& Store::area(const QString& name) const {
    static const Json empty = Json::object();
    const auto found = areas_.find(key(name));
    return found == areas_.end() ? empty : *found;
}

qint64 Store::nextId(const QString& areaName, const QString& collection) {
    const std::string counter = key(areaName) + "/" + key(collection);
    qint64 highest = ids_.value(counter, qint64{0});
    const Json& document = area(areaName);
    const auto records = document.find(key(collection));
    if (records != document.end() && records->is_array()) {
        for (const Json& record : *records) {
            if (!record.is_object())
                continue;
            const auto id = record.find("id");
            if (id != record.end() && id->is_number_integer()) {
                highest = std::max(highest, id->get<qint64>());
            }
        }
    }
    ids_[counter] = highest + 1;
    return highest + 1;
}

void Store::changed() {
    if (!saveFile_.isEmpty())
        save();
}

bool Store::save() const {
    if (saveFile_.isEmpty())
        return false;
    const Json saved = {{"areas", areas_}, {"ids", ids_}};
    const std::string text = saved.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    QSaveFile file(saveFile_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) < 0 || !file.commit()) {
        qCWarning(lcService, "cannot save %s: %s", qUtf8Printable(saveFile_),
                  qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

}  // namespace vellutara::service
