/*
 * Shows one icon glyph as a fixed square that lets mouse events through to the widget beneath, so
 * a button holding it still gets its clicks. The colour is worked out from the tokens at each
 * paint and is not stored.
 */
#include "controls/lucide_glyph.h"

#include "controls/accessible_role.h"
#include "controls/lucide_icon.h"
#include "core/theme.h"

#include <QPainter>

#include <cmath>

namespace vellutara {

LucideGlyph::LucideGlyph(char32_t codePoint, double size,
                         std::function<QColor(const VTokens&)> colour, QWidget* parent)
    : QWidget(parent), codePoint_(codePoint), size_(size), colour_(std::move(colour)) {
    setAccessibleRole(this, QAccessible::Graphic);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor LucideGlyph::colour() const {
    const VTokens& tokens = VThemeScope::of(const_cast<LucideGlyph*>(this));
    // An empty function is allowed and falls back to the foreground colour.
    return colour_ ? colour_(tokens) : tokens.foreground;
}

QSize LucideGlyph::sizeHint() const {
    // A fractional size is rounded up, so 16.5 asks for a side of 17.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void LucideGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLucide(painter, QRectF(rect()), codePoint_, size_, colour());
}

}  // namespace vellutara
