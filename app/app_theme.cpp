/*
 * Turns the theme mode, the system's brightness and a palette id into one set of tokens, and
 * watches the application for palette changes. The watcher keeps the last brightness it read and
 * signals only when a new reading differs from it.
 */
#include "app_theme.h"

#include "core/palettes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace vellutara {

VTokens chooseTokens(ThemeMode mode, Brightness system, const std::optional<QString>& paletteId) {
    const bool dark =
        mode == ThemeMode::Dark || (mode == ThemeMode::System && system == Brightness::Dark);
    const VTokens& base = dark ? VTokens::darkTokens() : VTokens::light();
    if (!paletteId)
        return base;
    const PaletteDef* palette = kPalettes.find(*paletteId);
    if (!palette)
        return base;
    // The same `dark` flag picks the base and the palette's map, so the two cannot come from
    // different themes.
    return base.withPalette(dark ? palette->dark : palette->light);
}

Brightness systemBrightness() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Brightness::Dark : Brightness::Light;
}

BrightnessWatcher::BrightnessWatcher(QObject* parent)
    : QObject(parent), current_(systemBrightness()) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool BrightnessWatcher::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object also sees events bound for other objects, hence the check
    // on `watched`.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        const Brightness now = systemBrightness();
        if (now != current_) {
            current_ = now;
            Q_EMIT changed(now);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vellutara
