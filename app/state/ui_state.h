#pragma once

// State that belongs to the window rather than to the service: the theme mode, the chosen
// palette, the title of the open page and whether the desktop sidebar is expanded. All are
// kept for the whole process; three are remembered between runs in the local preferences.

#include "kit/providers.h"

#include <QString>

#include <optional>

namespace vellutara {

enum class ThemeMode { System, Light, Dark };

// The first read answers the default at once and loads the stored choice on the next turn,
// so the first frame shows the default and the stored value replaces it as soon as it is read.
class ThemeModeController : public kit::Notifier<ThemeMode> {
public:
    // Sets the mode at once, then stores it; a failure of the store reaches the caller after
    // the mode has changed.
    void set(ThemeMode mode);

protected:
    ThemeMode build() override;
};

// The chosen palette's id; nothing means the default palette.
class PaletteController : public kit::Notifier<std::optional<QString>> {
public:
    void set(std::optional<QString> id);

protected:
    std::optional<QString> build() override;
};

class PageTitle : public kit::Notifier<QString> {
public:
    // Watchers are woken only for a different title.
    void set(const QString& title);

protected:
    QString build() override { return QString(); }
};

class SidebarOpen : public kit::Notifier<bool> {
public:
    void set(bool open);
    void toggle() { set(!state()); }

protected:
    bool build() override;
};

inline const kit::NotifierProvider<ThemeModeController> themeModeProvider({.keepAlive = true});
inline const kit::NotifierProvider<PaletteController> paletteProvider({.keepAlive = true});
inline const kit::NotifierProvider<PageTitle> pageTitleProvider({.keepAlive = true});
inline const kit::NotifierProvider<SidebarOpen> sidebarOpenProvider({.keepAlive = true});

}  // namespace vellutara
