#pragma once

// The colour functions every colour of the design system goes through: the OKLCH converter
// that builds the token sets, and the readers of the CSS colour texts that palettes carry.

#include <QColor>
#include <QList>
#include <QStringView>

#include <optional>

namespace vellutara {

// OKLCH (lightness 0 to 1, chroma, hue in degrees, alpha 0 to 1) to an 8-bit sRGB colour.
// Colours outside the sRGB gamut are clipped channel by channel, with no gamut mapping.
QColor oklch(double lightness, double chroma, double hueDegrees, double alpha = 1.0);

// A colour's OKLCH coordinates: lightness 0 to 1, chroma, hue in degrees (0 for a grey).
struct OklchCoordinates {
    double lightness = 0.0;
    double chroma = 0.0;
    double hue = 0.0;
};

// The inverse of oklch for an sRGB colour; alpha is not read.
OklchCoordinates toOklch(const QColor& colour);

// The colour of this hue at `lightness`, with as much of `chroma` as the sRGB gamut holds:
// the chroma is reduced rather than the channels clipped, so the hue stays the one given.
QColor oklchInGamut(double lightness, double chroma, double hueDegrees, double alpha = 1.0);

// "#RRGGBB", "#AARRGGBB" (other lengths are read as the number they spell) or the first
// "oklch(L C H)" / "oklch(L C H / A[%])" found in the text; nothing for any other text.
std::optional<QColor> parseCssColor(QStringView text);

// The oklch colours of a CSS gradient text, in order; nothing when fewer than two are found.
// The angle and the stop positions are not read.
std::optional<QList<QColor>> parseCssGradient(QStringView text);

}  // namespace vellutara
