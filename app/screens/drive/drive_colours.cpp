/*
 * Maps each painted part of the drive pages to one theme token through stateless functions, so a
 * call with another theme's tokens gives that theme's colour.
 */
#include "screens/drive/drive_colours.h"

#include "core/theme.h"

namespace vellutara::drive_colour {

QColor primary(const VTokens& tokens) {
    return tokens.primary;
}

QColor muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor track(const VTokens& tokens) {
    return tokens.muted;
}

QColor text(const VTokens& tokens) {
    return tokens.foreground;
}

QColor danger(const VTokens& tokens) {
    return tokens.destructive;
}

QColor crumbFill(const VTokens& tokens) {
    return tokens.accent;
}

// DriveItemRow scales this alpha further by its hover progress.
QColor rowHover(const VTokens& tokens) {
    return withOpacity(tokens.accent, 0.5);
}

QColor frame(const VTokens& tokens) {
    return tokens.border;
}

QColor thumbPlaceholder(const VTokens& tokens) {
    return tokens.muted;
}

}  // namespace vellutara::drive_colour
