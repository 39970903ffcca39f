/*
 * Measures rendered pictures so a test can judge them without a reference image. The pixel checks
 * share one walk that scales an area to the picture's pixels and visits each of them; colour
 * counts, luminance and contrast are built on that walk. The fault functions turn those figures
 * into a message, where an empty string means the check passed. Alongside stand helpers for
 * palettes, saving pictures and widget geometry.
 */
#include "shots.h"

#include "core/palettes.h"

#include <QDir>
#include <QPainter>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vellutara::test {

void Backdrop::paintEvent(QPaintEvent*) {
    // The theme is looked up at each paint, so a changed background shows at the next repaint.
    QPainter(this).fillRect(rect(), color_ ? *color_ : VThemeScope::of(this).background);
}

VTokens paletteTokens(QStringView id, bool dark) {
    const PaletteDef* def = kPalettes.find(id);
    if (!def)
        throw std::invalid_argument("unknown palette " + id.toString().toStdString());
    return dark ? VTokens::darkTokens().withPalette(def->dark)
                : VTokens::light().withPalette(def->light);
}

bool saveShot(const QImage& image, const QString& fileName) {
    const QString folder = qEnvironmentVariable("VELLUTARA_SHOTS");
    if (folder.isEmpty())
        return true;
    return QDir().mkpath(folder) && image.save(QDir(folder).filePath(fileName));
}

namespace {

// The area in the picture's pixels, kept inside the picture.
QRect pixelArea(const QImage& image, QRect area) {
    if (area.isEmpty())
        return image.rect();
    const qreal ratio = image.devicePixelRatio();
    // Position and size are rounded separately: at a ratio of 2, an area of 20x10 at 10,5 becomes
    // 40x20 at 20,10.
    const QRect scaled(QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
                       QSize(qRound(area.width() * ratio), qRound(area.height() * ratio)));
    // An area wholly outside gives an empty rectangle, so the walk visits no pixel and callers
    // must cope with a count of zero.
    return scaled.intersected(image.rect());
}

template <class Visit>
void eachPixel(const QImage& image, QRect area, Visit visit) {
    // In this format each pixel is one 32-bit QRgb with colours not premultiplied by alpha, which
    // the cast of the scan line below relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRect box = pixelArea(rgb, area);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) visit(line[x]);
    }
}

double channel(int value) {
    const double c = value / 255.0;
    // Undoes the sRGB curve: values up to 10 (10 / 255 is about 0.0392) take the straight part, 11
    // and above the power.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminanceOf(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

}  // namespace

QColor groundColour(const QImage& image, QRect area) {
    QHash<QRgb, int> counts;
    // Alpha is forced to opaque, so pixels that differ only in alpha count as one colour.
    eachPixel(image, area, [&](QRgb rgb) { ++counts[rgb | 0xFF000000u]; });
    QRgb most = 0;
    // Starting below zero lets the first colour win; on a tie the hash's order decides, and with
    // no pixels the result is black.
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return QColor::fromRgb(most);
}

double paintedShare(const QImage& image, QRect area, int tolerance) {
    const QRgb ground = groundColour(image, area).rgb();
    qint64 all = 0;
    qint64 apart = 0;
    eachPixel(image, area, [&](QRgb rgb) {
        ++all;
        // The comparison is strict: with a tolerance of 12 and a ground of 255, a channel at 243
        // still belongs to the ground and 242 stands apart.
        apart += std::abs(qRed(rgb) - qRed(ground)) > tolerance ||
                 std::abs(qGreen(rgb) - qGreen(ground)) > tolerance ||
                 std::abs(qBlue(rgb) - qBlue(ground)) > tolerance;
    });
    return all == 0 ? 0.0 : double(apart) / double(all);
}

bool isBlank(const QImage& image, QRect area) {
    // In an area of 200x200 pixels, 79 that stand apart are still blank and 80 are not, since 80 /
    // 40000 is 0.002. An area without pixels has a share of 0 and is blank.
    return paintedShare(image, area) < 0.002;
}

int distinctColours(const QImage& image, QRect area) {
    QSet<QRgb> colours;
    eachPixel(image, area, [&](QRgb rgb) { colours.insert(rgb | 0xFF000000u); });
    return int(colours.size());
}

double luminance(const QColor& colour) {
    return luminanceOf(colour.rgb());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double one = luminance(a);
    const double two = luminance(b);
    return (std::max(one, two) + 0.05) / (std::min(one, two) + 0.05);
}

double inkContrast(const QImage& image, QRect area) {
    const double ground = luminance(groundColour(image, area));
    // Starting from the ground makes a flat area come out at a contrast of 1.
    double ink = ground;
    eachPixel(image, area, [&](QRgb rgb) {
        const double each = luminanceOf(rgb);
        // Distance is taken in luminance, not in ratio, so the ink may be lighter or darker than
        // the ground.
        if (std::abs(each - ground) > std::abs(ink - ground))
            ink = each;
    });
    return (std::max(ink, ground) + 0.05) / (std::min(ink, ground) + 0.05);
}

double meanLuminance(const QImage& image, QRect area) {
    double sum = 0;
    qint64 all = 0;
    eachPixel(image, area, [&](QRgb rgb) {
        sum += luminanceOf(rgb);
        ++all;
    });
    return all == 0 ? 0.0 : sum / double(all);
}

namespace {

QString describe(QRect area) {
    return area.isEmpty() ? QStringLiteral("the picture")
                          : QStringLiteral("%1x%2 at %3,%4")
                                .arg(area.width())
                                .arg(area.height())
                                .arg(area.x())
                                .arg(area.y());
}

}  // namespace

QString themeFault(const QImage& image, bool dark, QRect area) {
    const double mean = meanLuminance(image, area);
    // The two limits leave a gap: a mean of 0.25 fails as dark and as light alike.
    if (dark ? mean < 0.2 : mean > 0.3)
        return {};
    return QStringLiteral("%1 has a mean luminance of %2, not %3")
        .arg(describe(area))
        .arg(mean, 0, 'f', 3)
        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

QString contrastFault(const QImage& image, QRect area, double minimum) {
    const double contrast = inkContrast(image, area);
    if (contrast >= minimum)
        return {};
    return QStringLiteral("the text in %1 has a contrast of %2, under %3")
        .arg(describe(area))
        .arg(contrast, 0, 'f', 2)
        .arg(minimum);
}

QString blankFault(const QImage& image, QRect area) {
    if (!isBlank(image, area))
        return {};
    return QStringLiteral("nothing is drawn in %1").arg(describe(area));
}

QRect placeIn(const QWidget* widget, const QWidget* window) {
    // Qt's mapTo needs `window` to be an ancestor of `widget`, or the widget itself.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

bool insideParent(const QWidget* widget, const QWidget* ancestor) {
    if (!ancestor)
        ancestor = widget->parentWidget();
    if (!ancestor)
        return false;
    // Edges that touch count as inside; ancestors in between are not looked at.
    return ancestor->rect().contains(placeIn(widget, ancestor));
}

}  // namespace vellutara::test
