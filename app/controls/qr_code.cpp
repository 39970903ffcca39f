/*
 * Encodes a text once, on construction, into a square grid of dark and light cells, and paints
 * that grid whenever the widget needs it. Painting depends only on the grid, the theme and the
 * current size, so a repaint or a resize never encodes again. A text that fails to encode leaves
 * the grid width at 0, which moduleSize and the painting take as nothing to draw.
 */
#include "controls/qr_code.h"

#include "controls/accessible_role.h"
#include "core/theme.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>

namespace vellutara {

QrCode::QrCode(const QString& text, int side, QWidget* parent)
    : QWidget(parent), text_(text), side_(side) {
    setFixedSize(side, side);
    setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(QStringLiteral("Codice QR"));
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest code that holds the text; it returns null when
    // it can't encode it.
    if (QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M)) {
        width_ = code->width;
        cells_.resize(std::size_t(width_) * std::size_t(width_));
        // The library gives one byte per module, row by row, and only the lowest bit says dark.
        for (int i = 0; i < width_ * width_; ++i) cells_[std::size_t(i)] = (code->data[i] & 1) != 0;
        QRcode_free(code);
    }
}

bool QrCode::dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= width_)
        return false;
    return cells_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

int QrCode::moduleSize() const {
    if (width_ == 0)
        return 0;
    // With 168 pixels and 25 modules this is 168 / 33 = 5, so 165 pixels are painted, starting 1
    // pixel in.
    return std::max(1, std::min(width(), height()) / (width_ + 2 * kQuietModules));
}

QSize QrCode::sizeHint() const {
    return {side_, side_};
}

void QrCode::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    // Of the two ends of the theme, the darker inks the modules and the lighter is the zone.
    const QColor ink = tokens.isDark ? tokens.background : tokens.foreground;
    const QColor paper = tokens.isDark ? tokens.foreground : tokens.background;
    const int module = moduleSize();
    if (module == 0)
        return;
    const int full = module * (width_ + 2 * kQuietModules);
    const QPoint origin((width() - full) / 2, (height() - full) / 2);
    QPainter painter(this);
    // Modules on whole pixels, no smoothing: scanners want hard edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(origin, QSize(full, full)), paper);
    const QPoint first = origin + QPoint(kQuietModules * module, kQuietModules * module);
    for (int y = 0; y < width_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (dark(x, y))
                painter.fillRect(first.x() + x * module, first.y() + y * module, module, module,
                                 ink);
        }
    }
}

}  // namespace vellutara
