#pragma once

// The fixed colours the display elements (badges, avatar) name, the same in both themes: the
// one place of the widgets area that holds colours which are not design tokens.

#include <QColor>

namespace vellutara {

struct DisplayColors {
    // Text on the primary or destructive pill of a badge.
    static QColor badgeText() { return QColor::fromRgba(0xFFFFFFFF); }
    // The round initials badge of the user button: a white disc with dark grey initials.
    static QColor avatarBackground() { return QColor::fromRgba(0xFFFFFFFF); }
    static QColor avatarText() { return QColor::fromRgba(0xFF404040); }
    static QColor avatarShadow() { return QColor::fromRgba(0x1A000000); }
};

}  // namespace vellutara
