#pragma once

// Icons of the system: Lucide glyphs drawn from the bundled "lucide" font by code point.

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace vellutara {

// The icon face at a pixel size (the glyph's em square is `pixelSize` wide).
QFont lucideFont(double pixelSize);

// Draws the glyph `codePoint` with its em square centred in `box`.
void paintLucide(QPainter& painter, const QRectF& box, char32_t codePoint, double pixelSize,
                 const QColor& color);

}  // namespace vellutara
