/*
 * Builds the icon font and draws a single glyph of it, placed by the font's metrics.
 */
#include "controls/lucide_icon.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vellutara {

QFont lucideFont(double pixelSize) {
    QFont font(QStringLiteral("lucide"));
    // QFont needs a pixel size above zero: 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    // Without merging, a code point the face lacks is not borrowed from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void paintLucide(QPainter& painter, const QRectF& box, char32_t codePoint, double pixelSize,
                 const QColor& color) {
    if (codePoint == 0)
        return;
    const QFont font = lucideFont(pixelSize);
    const QFontMetricsF metrics(font);
    const QString glyph = QString::fromUcs4(&codePoint, 1);
    // The em square: as wide as the advance, from the ascent to the descent of the face.
    const double width = metrics.horizontalAdvance(glyph);
    // Text is drawn from its baseline, not its middle. With an ascent of 14 and a descent of 2 the
    // baseline lies 6 below the centre, so the glyph spans 8 above to 8 below.
    const QPointF centre = box.center();
    const QPointF baseline(centre.x() - width / 2.0,
                           centre.y() + (metrics.ascent() - metrics.descent()) / 2.0);
    // The caller's font and pen are put back afterwards.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(baseline, glyph);
    painter.restore();
}

}  // namespace vellutara
