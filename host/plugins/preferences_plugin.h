#pragma once

// Preferences kept in one INI file, preferences.ini in the application's config folder.
// Every change is written through at once.

#include "kit/platform_channels.h"

#include <QSettings>

namespace vellutara::host {

class PreferencesPlugin final : public platform::Preferences {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);
    static QString defaultPath();

    explicit PreferencesPlugin(const QString& path = defaultPath());

    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void remove(const QString& key) override;

private:
    QVariant read(const QString& key) const;
    void writeThrough();

    QSettings settings_;
};

}  // namespace vellutara::host
