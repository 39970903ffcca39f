/*
 * Converts between OKLCH coordinates and QColor, and reads colours and gradients from CSS text. On
 * the way out, linearOf gives linear red, green and blue, which may lie outside 0 to 1, and
 * encoded clips and rounds them to bytes. toOklch walks the same steps backwards. oklchInGamut
 * lowers the chroma until the colour fits, while oklch leaves the fitting to the clipping.
 * parseCssGradient finds the oklch calls in a text and passes each one to parseCssColor.
 */
#include "core/oklch.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vellutara {

namespace {

// Linear light to an sRGB byte: clipped to the gamut, encoded, rounded half away from zero.
int encodeChannel(double linear) {
    if (std::isnan(linear))
        linear = 0.0;  // only reachable from absurd inputs; a colour must still come out
    const double v = std::clamp(linear, 0.0, 1.0);
    // The sRGB curve is a straight line near black and a power above it. A linear 0.5 becomes
    // about 0.7354, times 255 is 187.5, and rounds to 188.
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::round(encoded * 255.0)), 0, 255);
}

int alphaByte(double alpha) {
    // An alpha that is not a number counts as opaque. The others are clamped while still a double,
    // so the cast never meets a value too large for int: 0.5 gives 127.5, rounded to 128.
    if (std::isnan(alpha))
        return 255;
    return static_cast<int>(std::clamp(std::round(alpha * 255.0), 0.0, 255.0));
}

std::optional<double> decimal(QStringView text) {
    bool ok = false;
    // The C locale keeps the point as decimal separator whatever the user's language. The patterns
    // accept any run of digits and points, so a text like "1.2.3" is turned down only here.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int hexDigit(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<QColor> hexColor(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    // Only the six-digit form gets its opaque alpha; every other length is the number it spells.
    quint32 value = digits.size() == 6 ? 0xFFu : 0u;
    // Each digit pushes the earlier ones four bits to the left, so after six digits the initial
    // 0xFF sits in the top byte, where fromRgba expects the alpha: "336699" gives 0xFF336699.
    for (const QChar ch : digits) {
        const int digit = hexDigit(ch);
        if (digit < 0)
            return std::nullopt;
        value = value * 16u + quint32(digit);  // wraps: the low 32 bits are the colour
    }
    return QColor::fromRgba(value);
}

double decodeChannel(double encoded) {
    // The inverse of the curve in encodeChannel; the two thresholds are the same point, as
    // 0.0031308 times 12.92 is about 0.04045.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

struct LinearRgb {
    double red;
    double green;
    double blue;
};

LinearRgb linearOf(double lightness, double chroma, double hueDegrees) {
    // Hue and chroma are an angle and a radius; the cosine and sine below turn them into the two
    // colour axes, and those functions take radians.
    const double h = hueDegrees * std::numbers::pi / 180.0;
    const double a = chroma * std::cos(h);
    const double b = chroma * std::sin(h);

    const double lp = lightness + 0.3963377774 * a + 0.2158037573 * b;
    const double mp = lightness - 0.1055613458 * a - 0.0638541728 * b;
    const double sp = lightness - 0.0894841775 * a - 1.291485548 * b;
    const double l = lp * lp * lp;
    const double m = mp * mp * mp;
    const double s = sp * sp * sp;

    // The results are left unclipped because inGamut needs to see how far they stray. With chroma
    // 0 all three come to about the cube of the lightness: 0.5 gives 0.125, a grey.
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s};
}

bool inGamut(const LinearRgb& rgb) {
    // A hair of tolerance: the round trip through the matrices is not exact.
    constexpr double kSlack = 1e-6;
    return rgb.red >= -kSlack && rgb.red <= 1.0 + kSlack && rgb.green >= -kSlack &&
           rgb.green <= 1.0 + kSlack && rgb.blue >= -kSlack && rgb.blue <= 1.0 + kSlack;
}

QColor encoded(const LinearRgb& rgb, double alpha) {
    return QColor::fromRgb(encodeChannel(rgb.red), encodeChannel(rgb.green),
                           encodeChannel(rgb.blue), alphaByte(alpha));
}

// The pattern is built once, at the first call. parseCssColor reads its groups by number, 1 to 3
// for the coordinates, 4 for the alpha and 5 for the percent sign, so a new group has to be
// matched there.
const QRegularExpression& oklchPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(oklch\(\s*([\d.]+)\s+([\d.]+)\s+([\d.]+))"  // lightness, chroma, hue
                       R"((?:\s*/\s*([\d.]+)(%?))?\s*\))"));  // alpha, as a share or a percentage
    return pattern;
}

const QRegularExpression& oklchCallPattern() {
    // Stopping at the first closing parenthesis keeps neighbouring calls in one gradient apart.
    static const QRegularExpression pattern(QStringLiteral(R"(oklch\([^)]*\))"));
    return pattern;
}

}  // namespace

QColor oklch(double lightness, double chroma, double hueDegrees, double alpha) {
    // Channels outside the gamut are clipped one by one here, which can shift the hue;
    // oklchInGamut keeps the hue and gives up chroma instead.
    return encoded(linearOf(lightness, chroma, hueDegrees), alpha);
}

OklchCoordinates toOklch(const QColor& colour) {
    const double red = decodeChannel(colour.redF());
    const double green = decodeChannel(colour.greenF());
    const double blue = decodeChannel(colour.blueF());

    // The cube roots undo the cubes taken in linearOf. The colour's alpha has no part in the
    // result.
    const double l = std::cbrt(0.4122214708 * red + 0.5363325363 * green + 0.0514459929 * blue);
    const double m = std::cbrt(0.2119034982 * red + 0.6806995451 * green + 0.1073969566 * blue);
    const double s = std::cbrt(0.0883024619 * red + 0.2817188376 * green + 0.6299787005 * blue);

    const double lightness = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double b = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    const double chroma = std::hypot(a, b);
    // Below this the hue of an 8-bit grey is only rounding noise.
    constexpr double kGreyChroma = 1e-4;
    double hue = chroma < kGreyChroma ? 0.0 : std::atan2(b, a) * 180.0 / std::numbers::pi;
    // atan2 gives angles from -180 to 180, so -90 becomes 270.
    if (hue < 0.0)
        hue += 360.0;
    return {lightness, chroma, hue};
}

QColor oklchInGamut(double lightness, double chroma, double hueDegrees, double alpha) {
    // With the lightness held to 0 to 1, the grey at chroma 0 lies in the gamut, and the search
    // below can rely on that as its starting point.
    lightness = std::clamp(lightness, 0.0, 1.0);
    if (inGamut(linearOf(lightness, chroma, hueDegrees)))
        return oklch(lightness, chroma, hueDegrees, alpha);
    // Halving the interval 24 times leaves the chroma within a millionth of the edge.
    double inside = 0.0;
    double outside = chroma;
    for (int step = 0; step < 24; ++step) {
        // With a chroma of 0.4 the first middle is 0.2: if it fits, the search goes on between 0.2
        // and 0.4, otherwise between 0 and 0.2.
        const double middle = (inside + outside) / 2.0;
        (inGamut(linearOf(lightness, middle, hueDegrees)) ? inside : outside) = middle;
    }
    // The lower bound is used, not the last middle, which may have fallen outside.
    return oklch(lightness, inside, hueDegrees, alpha);
}

std::optional<QColor> parseCssColor(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.startsWith(u'#'))
        return hexColor(trimmed.mid(1));

    const QRegularExpressionMatch match = oklchPattern().match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;

    double alpha = 1.0;
    // Without a slash part group 4 captures nothing and the colour stays opaque.
    if (match.hasCaptured(4)) {
        const std::optional<double> given = decimal(match.capturedView(4));
        if (!given)
            return std::nullopt;
        // Both "50%" and "0.5" give 0.5; a value above 1 is clamped later, in alphaByte.
        alpha = match.capturedView(5) == u"%" ? *given / 100.0 : *given;
    }
    const std::optional<double> l = decimal(match.capturedView(1));
    const std::optional<double> c = decimal(match.capturedView(2));
    const std::optional<double> h = decimal(match.capturedView(3));
    if (!l || !c || !h)
        return std::nullopt;
    return oklch(*l, *c, *h, alpha);
}

std::optional<QList<QColor>> parseCssGradient(QStringView text) {
    QList<QColor> colors;
    auto matches = oklchCallPattern().globalMatch(text);
    while (matches.hasNext()) {
        // A call that does not parse is skipped without failing the gradient.
        if (const std::optional<QColor> color = parseCssColor(matches.next().capturedView()))
            colors.append(*color);
    }
    // A gradient needs two colours at least, so one readable call alone gives nothing.
    if (colors.size() < 2)
        return std::nullopt;
    return colors;
}

}  // namespace vellutara
