#pragma once

// What the suites that draw screens share: a plain page under the drawing, the tokens of a
// palette, and saving a picture when VELLUTARA_SHOTS names a folder (see scripts/shots).

#include "core/theme.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <QRect>
#include <QTest>

#include <optional>

// Fails the test with the reason a picture check gives, if it gives one.
#define VERIFY_SHOT(check)                                      \
    do {                                                        \
        const QString shotFault_ = (check);                     \
        QVERIFY2(shotFault_.isEmpty(), qPrintable(shotFault_)); \
    } while (false)

namespace vellutara::test {

// Fills itself with a fixed colour, or with the background of the theme above it.
class Backdrop : public QWidget {
public:
    explicit Backdrop(std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr)
        : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> color_;
};

// The light or dark tokens recoloured by the palette `id`; throws std::invalid_argument for
// an unknown id.
VTokens paletteTokens(QStringView id, bool dark);

// Saves the picture under `fileName` in the VELLUTARA_SHOTS folder when one is named; false
// only when saving was asked for and failed.
bool saveShot(const QImage& image, const QString& fileName);
inline bool saveShot(const QPixmap& pixmap, const QString& fileName) {
    return saveShot(pixmap.toImage(), fileName);
}

// Checks on a picture that a fault in the drawing fails. An empty `area` is the whole
// picture; areas are in the widget's coordinates, scaled to the picture's pixels.

// The colour most of the area's pixels have: the ground under what is drawn.
QColor groundColour(const QImage& image, QRect area = {});
// The share (0 to 1) of the area's pixels that stand apart from its ground colour by more
// than `tolerance` in some channel.
double paintedShare(const QImage& image, QRect area = {}, int tolerance = 12);
// Nothing to see: under one pixel in five hundred stands apart from the ground.
bool isBlank(const QImage& image, QRect area = {});
// How many different colours the area holds; a flat fill has one.
int distinctColours(const QImage& image, QRect area = {});

// Relative luminance, 0 (black) to 1 (white), as accessibility guidelines define it.
double luminance(const QColor& colour);
// The guidelines' contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// The contrast of the text in `area`: between its ground colour and the pixel whose luminance
// stands furthest from it (the ink at the heart of a stroke).
double inkContrast(const QImage& image, QRect area = {});
// The mean relative luminance of the area: a dark page stays well under a light one.
double meanLuminance(const QImage& image, QRect area = {});

// Why the picture is not what a check asks, for the failure message; empty when it is.
// The area reads as its theme: a mean luminance under 0.2 when dark, over 0.3 when light
// (a light page under the aurora's colours stays near 0.4, a dark one near 0.05).
QString themeFault(const QImage& image, bool dark, QRect area = {});
// The text in the area stands out from its ground by at least `minimum` (4.5 for body text,
// 3 for large or secondary text).
QString contrastFault(const QImage& image, QRect area, double minimum = 4.5);
// Something is drawn in the area.
QString blankFault(const QImage& image, QRect area = {});

// The place of `widget` in `window`'s coordinates.
QRect placeIn(const QWidget* widget, const QWidget* window);
// `widget`'s box lies wholly inside `ancestor`'s (its parent when null).
bool insideParent(const QWidget* widget, const QWidget* ancestor = nullptr);

// The four rows of a pictures suite: desktop and phone, each light and dark.
inline void addThemeRows() {
    QTest::addColumn<bool>("phone");
    QTest::addColumn<bool>("dark");
    for (const bool phone : {false, true}) {
        for (const bool dark : {false, true}) {
            QTest::addRow("%s %s", phone ? "phone" : "desktop", dark ? "dark" : "light")
                << phone << dark;
        }
    }
}

// The same four rows for a suite that draws at sizes of its own: the columns "dark" and "size",
// each row named as its pictures are ("desktop-light", "phone-dark").
inline void addSizedThemeRows(QSize desktop, QSize phone) {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QSize>("size");
    for (const bool onPhone : {false, true}) {
        for (const bool dark : {false, true}) {
            QTest::addRow("%s-%s", onPhone ? "phone" : "desktop", dark ? "dark" : "light")
                << dark << (onPhone ? phone : desktop);
        }
    }
}

}  // namespace vellutara::test
