#pragma once

// Colours read back from pictures, compared and composed the way the suites that check drawing
// need them.

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace vellutara::test {

// The sum of the red, green and blue differences; alpha is not counted.
inline int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// `top` laid over the opaque `bottom` by its alpha, without rounding.
inline QColor blendOver(const QColor& top, const QColor& bottom) {
    const double alpha = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

// `fill` painted over `under` in one premultiplied pixel, rounded as the screen rounds a
// translucent card.
inline QColor paintOver(const QColor& under, const QColor& fill) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(under);
    QPainter painter(&pixel);
    painter.fillRect(0, 0, 1, 1, fill);
    painter.end();
    return pixel.pixelColor(0, 0);
}

}  // namespace vellutara::test
