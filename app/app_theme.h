#pragma once

// How the window's tokens are chosen: the stored theme mode, the system's brightness and the
// chosen palette; and where the system's brightness is read from on this platform.

#include "core/theme.h"
#include "state/ui_state.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vellutara {

enum class Brightness { Light, Dark };

// Dark for the dark mode, or for the system mode while the system is dark; then the palette's
// map of that theme, when the id names a palette (an unknown id changes nothing).
VTokens chooseTokens(ThemeMode mode, Brightness system, const std::optional<QString>& paletteId);

// Qt 6.4 has no colour-scheme query: the application palette's window colour tells, as the
// platform theme sets it from the desktop's appearance.
Brightness systemBrightness();

// Tells when the system's brightness changes (the application palette changes with it).
class BrightnessWatcher : public QObject {
    Q_OBJECT
public:
    explicit BrightnessWatcher(QObject* parent = nullptr);
    Brightness current() const { return current_; }

Q_SIGNALS:
    void changed(Brightness brightness);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Brightness current_;
};

}  // namespace vellutara
