/*
 * Keeps typed preferences in a QSettings INI store and turns its silent failures into exceptions.
 * Getters go through one shared lookup, which checks the store's status before they interpret the
 * variant. Setters and removal change the store in memory first, then sync it and check the status
 * again, so an exception from them comes after the in-memory change.
 */
#include "preferences_plugin.h"

#include <QStandardPaths>

namespace vellutara::host {

namespace {

// QSettings reports trouble only through status(), so this has to run after the operation it is
// meant to check.
void _throwOnFailure(const QSettings& settings) {
    switch (settings.status()) {
        case QSettings::NoError:
            return;
        case QSettings::AccessError:
            throw platform::PlatformError("Impossibile accedere alle preferenze: " +
                                          settings.fileName().toStdString());
        case QSettings::FormatError:
            throw platform::PlatformError("File delle preferenze illeggibile: " +
                                          settings.fileName().toStdString());
    }
}

}  // namespace

void PreferencesPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<PreferencesPlugin>());
}

QString PreferencesPlugin::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.ini");
}

PreferencesPlugin::PreferencesPlugin(const QString& ini) : settings_(ini, QSettings::IniFormat) {}

QVariant PreferencesPlugin::read(const QString& key) const {
    QVariant value = settings_.value(key);
    _throwOnFailure(settings_);
    return value;
}

std::optional<QString> PreferencesPlugin::getString(const QString& key) const {
    const QVariant value = read(key);
    // An invalid variant means the key is absent, which keeps a missing preference distinct from
    // an empty string.
    if (!value.isValid())
        return std::nullopt;
    // An unquoted comma in a hand-edited file makes the INI reader return a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ");
    return value.toString();
}

std::optional<bool> PreferencesPlugin::getBool(const QString& key) const {
    const QVariant value = read(key);
    // Written in this run the value is still a bool; read back from the file it is the text
    // the INI format stores for one.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Only the exact lower-case words count. QVariant::toBool would turn a text such as "no" into
    // true, whereas here it gives nothing, as a missing key does.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
    }
    return std::nullopt;
}

void PreferencesPlugin::setString(const QString& key, const QString& value) {
    settings_.setValue(key, value);
    writeThrough();
}

void PreferencesPlugin::setBool(const QString& key, bool value) {
    settings_.setValue(key, value);
    writeThrough();
}

void PreferencesPlugin::remove(const QString& key) {
    settings_.remove(key);
    writeThrough();
}

void PreferencesPlugin::writeThrough() {
    // setValue and remove may leave the change in memory for later; sync forces the write now, so
    // the status checked next covers it.
    settings_.sync();
    _throwOnFailure(settings_);
}

}  // namespace vellutara::host
