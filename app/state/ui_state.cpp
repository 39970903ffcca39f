/*
 * Keeps the window's settings in memory and mirrors three of them to the local Preferences store.
 * Each build() here returns a default straight away and leaves the stored value to _loadLater,
 * which applies it through setStateIfChanged. The setters of those three change the state first
 * and write the store second; the page title never touches the store.
 */
#include "state/ui_state.h"

#include "kit/platform_channels.h"

#include <QTimer>

namespace vellutara {

namespace {

using platform::PlatformError;
using platform::Preferences;

// These names are the stored format: after a rename, choices saved by earlier runs are no longer
// found.
const QString _themeKey = QStringLiteral("theme_mode");
const QString _paletteKey = QStringLiteral("palette_id");
const QString _sidebarKey = QStringLiteral("sidebar_open");

// Reads the store on the next turn of the event loop and hands the value over while the
// notifier still exists; a store that cannot be read leaves the default.
template <class Read, class Apply>
void _loadLater(const kit::Ref& ref, Read read, Apply apply) {
    // The mounted test guards more than the Ref: `apply` captures the notifier's `this`, which
    // must not be used once the notifier has gone.
    QTimer::singleShot(0, [ref, read, apply] {
        if (!ref.mounted())
            return;
        try {
            apply(read(platform::platformChannel<Preferences>()));
        } catch (const PlatformError&) {
        }
    });
}

QString _themeText(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::Dark:
            return QStringLiteral("dark");
        case ThemeMode::Light:
            return QStringLiteral("light");
        case ThemeMode::System:
            break;
    }
    return QStringLiteral("system");
}

}  // namespace

ThemeMode ThemeModeController::build() {
    _loadLater(
        ref(), [](Preferences& prefs) { return prefs.getString(_themeKey); },
        [this](const std::optional<QString>& stored) {
            // Any other text, "system" and an absent value included, leaves the state as it is.
            if (stored == QStringLiteral("dark")) {
                setStateIfChanged(ThemeMode::Dark);
            } else if (stored == QStringLiteral("light")) {
                setStateIfChanged(ThemeMode::Light);
            }
        });
    return ThemeMode::System;
}

void ThemeModeController::set(ThemeMode mode) {
    setState(mode);
    platform::platformChannel<Preferences>().setString(_themeKey, _themeText(mode));
}

std::optional<QString> PaletteController::build() {
    _loadLater(
        ref(), [](Preferences& prefs) { return prefs.getString(_paletteKey); },
        [this](const std::optional<QString>& stored) { setStateIfChanged(stored); });
    return std::nullopt;
}

void PaletteController::set(std::optional<QString> id) {
    setState(id);
    Preferences& prefs = platform::platformChannel<Preferences>();
    if (id) {
        prefs.setString(_paletteKey, *id);
    } else {
        // The key is removed, not set to an empty text, so the next run loads no id and keeps the
        // default palette.
        prefs.remove(_paletteKey);
    }
}

void PageTitle::set(const QString& title) {
    setStateIfChanged(title);
}

bool SidebarOpen::build() {
    _loadLater(
        ref(), [](Preferences& prefs) { return prefs.getBool(_sidebarKey); },
        [this](std::optional<bool> stored) {
            // An absent value must not count as false, or the sidebar would start closed on a
            // first run.
            if (stored)
                setStateIfChanged(*stored);
        });
    return true;
}

void SidebarOpen::set(bool open) {
    setState(open);
    platform::platformChannel<Preferences>().setBool(_sidebarKey, open);
}

}  // namespace vellutara
