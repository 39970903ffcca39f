#include "controls/html_lengths.h"

#include "controls/html_names.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellutara::html {
namespace {

// How a property's numbers are read and bounded.
enum class LengthKind {
    None,
    // Widths: they add nothing to a height.
    Size,
    Height,
    Spacing,
    Font,
    // "font": a size, and a line height after a slash; its numbers without a unit are weights.
    FontShorthand,
    LineHeight,
    // Qt's own indent levels, each forty pixels.
    Level,
};

LengthKind kindOfProperty(const QString& property) {
    if (property == u"line-height")
        return LengthKind::LineHeight;
    if (property == u"font-size")
        return LengthKind::Font;
    if (property == u"font")
        return LengthKind::FontShorthand;
    if (property == u"-qt-block-indent" || property == u"-qt-list-indent")
        return LengthKind::Level;
    if (property.startsWith(u"border") || property.startsWith(u"margin") ||
        property.startsWith(u"padding") || property.startsWith(u"outline"))
        return LengthKind::Spacing;
    if (property.contains(u"height"))
        return LengthKind::Height;
    if (property.contains(u"width"))
        return LengthKind::Size;
    static constexpr std::array<QStringView, 8> spacings{
        u"text-indent", u"letter-spacing", u"word-spacing", u"vertical-align",
        u"left",        u"right",          u"top",          u"bottom"};
    return isOneOf(QStringView(property), spacings) ? LengthKind::Spacing : LengthKind::None;
}

// Pixels in one of `unit`, taking the font at 16 pixels and the window at 800; 0 for a unit
// Qt could read otherwise.
double pixelsPerUnit(const QString& unit) {
    if (unit.isEmpty() || unit == u"px")
        return 1;
    if (unit == u"pt")
        return 4.0 / 3.0;
    if (unit == u"pc")
        return 16;
    if (unit == u"in")
        return 96;
    if (unit == u"cm")
        return 96 / 2.54;
    if (unit == u"mm")
        return 96 / 25.4;
    if (unit == u"q")
        return 96 / 101.6;
    if (unit == u"em" || unit == u"rem")
        return 16;
    if (unit == u"ex" || unit == u"ch")
        return 8;
    if (unit == u"vw" || unit == u"vh" || unit == u"vmin" || unit == u"vmax")
        return 8;
    return 0;
}

// What a property's number stands for: the kind of length, with a font's size and line height
// told apart in the "font" shorthand (its numbers without a unit are weights, None here).
LengthKind kindOfNumber(LengthKind kind, const QString& unit, bool afterSlash) {
    if (kind != LengthKind::FontShorthand)
        return kind;
    if (afterSlash)
        return LengthKind::LineHeight;
    return unit.isEmpty() ? LengthKind::None : LengthKind::Font;
}

// The bounds on what adds to a height, within `share` of their full value.
struct HeightBounds {
    double size;
    double spacing;
    double font;
    double lineHeight;
    double lineFactor;
};
HeightBounds heightBounds(double share) {
    // A line as tall as its text, and no length of a height below a line of it, whatever the
    // share: text stays readable, and what it adds the share of the rest makes room for.
    constexpr double kLeastLineFactor = 1.5;
    const auto within = [share](double most, double least) {
        return std::max(least, most * share);
    };
    return {.size = within(kMaxSizePx, kMinBoundFontPx),
            .spacing = within(kMaxSpacingPx, kMinBoundFontPx),
            .font = within(kMaxFontPx, kMinBoundFontPx),
            .lineHeight = within(kMaxLineHeightPx, kMinBoundFontPx * kLeastLineFactor),
            .lineFactor = within(kMaxLineHeightFactor, kLeastLineFactor)};
}

// The largest magnitude a number in `unit` may have in a property of `kind` (a kind of number,
// kindOfNumber), and the least value (lengths that cannot be negative start at 0); nothing when
// the number goes with its declaration.
struct Bound {
    double least;
    double most;
};
std::optional<Bound> boundFor(LengthKind kind, const QString& unit, const HeightBounds& bounds) {
    if (kind == LengthKind::None)
        return Bound{-1e300, 1e300};  // a weight
    if (kind == LengthKind::Level)
        return unit.isEmpty() ? std::optional<Bound>(Bound{0, 20}) : std::nullopt;
    if (unit == u"%") {
        switch (kind) {
            case LengthKind::LineHeight:
                return Bound{0, bounds.lineFactor * 100};
            case LengthKind::Font:
                return Bound{0, 100 * bounds.font / 16};
            default:
                return Bound{-100, 100};
        }
    }
    if (kind == LengthKind::LineHeight && unit.isEmpty())
        return Bound{0, bounds.lineFactor};
    const double perUnit = pixelsPerUnit(unit);
    if (perUnit == 0)
        return std::nullopt;
    switch (kind) {
        case LengthKind::LineHeight:
            return Bound{0, bounds.lineHeight / perUnit};
        case LengthKind::Font:
            return Bound{0, bounds.font / perUnit};
        case LengthKind::Size:
            return Bound{-kMaxSizePx / perUnit, kMaxSizePx / perUnit};
        case LengthKind::Height:
            return Bound{-bounds.size / perUnit, bounds.size / perUnit};
        default:
            return Bound{-bounds.spacing / perUnit, bounds.spacing / perUnit};
    }
}

// Counts a number kept, as a kind of number, in `tally`.
void countKept(LengthTally& tally, LengthKind kind, const QString& unit, double number) {
    const double magnitude = std::abs(number);
    const auto raise = [](double& most, double value) {
        most = std::max(most, value);
    };
    if (unit == u"%") {
        if (kind == LengthKind::LineHeight)
            raise(tally.lineFactor, magnitude / 100);
        else if (kind == LengthKind::Font)
            raise(tally.font, magnitude / 100 * 16);
        return;
    }
    if (kind == LengthKind::LineHeight && unit.isEmpty()) {
        raise(tally.lineFactor, magnitude);
        return;
    }
    const double pixels = magnitude * pixelsPerUnit(unit);
    switch (kind) {
        case LengthKind::LineHeight:
            raise(tally.lineHeight, pixels);
            break;
        case LengthKind::Font:
            raise(tally.font, pixels);
            break;
        case LengthKind::Height:
            raise(tally.height, pixels);
            break;
        case LengthKind::Spacing:
            raise(tally.spacing, pixels);
            break;
        default:
            break;
    }
}

// Characters of the longest entity name or number a harmless entity has.
constexpr qsizetype kLongestEntity = 8;

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isNameChar(QChar c) {
    return isAsciiLetter(c) || isDigit(c) || c == u'-' || c == u'_' || c.unicode() > 127;
}

// Where the number that QString::toDouble would read from `at` ends (sign, digits, point,
// exponent), or `at` when none begins there.
qsizetype numberEnd(QStringView text, qsizetype at) {
    const qsizetype length = text.size();
    qsizetype end = at;
    if (end < length && (text[end] == u'+' || text[end] == u'-'))
        ++end;
    const qsizetype digits = end;
    while (end < length && isDigit(text[end])) ++end;
    bool any = end > digits;
    if (end < length && text[end] == u'.' && end + 1 < length && isDigit(text[end + 1])) {
        ++end;
        while (end < length && isDigit(text[end])) ++end;
        any = true;
    }
    if (!any)
        return at;
    if (end < length && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < length && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        if (exponent < length && isDigit(text[exponent])) {
            while (exponent < length && isDigit(text[exponent])) ++exponent;
            end = exponent;
        }
    }
    return end;
}

// The value with each of its numbers held within the bounds of `kind`, or nothing when a
// number there cannot be read for certain.
std::optional<QString> boundedValue(QStringView value, LengthKind kind, const LengthScope& scope) {
    const HeightBounds bounds = heightBounds(scope.heightShare);
    QString out;
    out.reserve(value.size());
    const qsizetype length = value.size();
    bool afterSlash = false;
    qsizetype at = 0;
    while (at < length) {
        const QChar c = value[at];
        if (c == u'#') {
            // A colour: its digits are no length.
            qsizetype end = at + 1;
            while (end < length && isNameChar(value[end])) ++end;
            out += value.sliced(at, end - at);
            at = end;
            afterSlash = false;
            continue;
        }
        const qsizetype end = numberEnd(value, at);
        if (end > at) {
            qsizetype unitEnd = end;
            if (unitEnd < length && value[unitEnd] == u'%')
                ++unitEnd;
            else
                while (unitEnd < length && isAsciiLetter(value[unitEnd])) ++unitEnd;
            const QString unit = value.sliced(end, unitEnd - end).toString().toLower();
            // A digit straight after the unit ("1e7e3px") is no number Qt and the filter would
            // read alike.
            if (unitEnd < length && (isDigit(value[unitEnd]) || value[unitEnd] == u'.'))
                return std::nullopt;
            bool ok = false;
            const double number = value.sliced(at, end - at).toDouble(&ok);
            const LengthKind numberKind = kindOfNumber(kind, unit, afterSlash);
            const std::optional<Bound> bound = boundFor(numberKind, unit, bounds);
            if (!ok || !std::isfinite(number) || !bound)
                return std::nullopt;
            double kept = number;
            if (number > bound->most || number < bound->least) {
                kept = std::clamp(number, bound->least, bound->most);
                out += QString::number(kept, 'g', 6);
                out += value.sliced(end, unitEnd - end);
            } else {
                out += value.sliced(at, unitEnd - at);
            }
            if (scope.tally)
                countKept(*scope.tally, numberKind, unit, kept);
            at = unitEnd;
            afterSlash = false;
            continue;
        }
        if (isNameChar(c)) {
            qsizetype wordEnd = at;
            while (wordEnd < length && isNameChar(value[wordEnd])) ++wordEnd;
            // Qt reads "inf" and "nan" as numbers where it takes one without a unit.
            const QString word = value.sliced(at, wordEnd - at).toString().toLower();
            QStringView bare(word);
            while (bare.startsWith(u'-')) bare = bare.sliced(1);
            if (bare.startsWith(u"inf") || bare.startsWith(u"nan"))
                return std::nullopt;
            out += value.sliced(at, wordEnd - at);
            at = wordEnd;
            afterSlash = false;
            continue;
        }
        if (c == u'/')
            afterSlash = true;
        else if (!isHtmlSpace(c))
            afterSlash = false;
        out += c;
        ++at;
    }
    return out;
}

// Whether each '&' in `text` is an entity Qt decodes to a character that cannot take part in a
// number, a unit or a separator (a quote, an ampersand, a space).
bool hasOnlyHarmlessEntities(QStringView text) {
    static constexpr std::array<QStringView, 6> harmless{u"&quot;", u"&apos;", u"&amp;",
                                                         u"&#39;",  u"&#34;",  u"&nbsp;"};
    for (qsizetype at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&', at + 1)) {
        const QStringView rest = text.sliced(at);
        if (std::none_of(harmless.begin(), harmless.end(), [rest](QStringView entity) {
                return rest.startsWith(entity, Qt::CaseInsensitive);
            })) {
            return false;
        }
    }
    return true;
}

// One declaration (or a selector, or an at-rule's head), bounded; nothing when it goes.
std::optional<QString> boundedDeclaration(QStringView piece, const LengthScope& scope) {
    if (piece.contains(u'\\') || !hasOnlyHarmlessEntities(piece))
        return std::nullopt;
    const qsizetype colon = piece.indexOf(u':');
    if (colon < 0)
        return piece.toString();
    const QString property = piece.first(colon).trimmed().toString().toLower();
    const LengthKind kind = kindOfProperty(property);
    if (kind == LengthKind::None)
        return piece.toString();
    const std::optional<QString> value = boundedValue(piece.sliced(colon + 1), kind, scope);
    if (!value)
        return std::nullopt;
    return piece.first(colon + 1).toString().append(*value);
}

}  // namespace

QString boundedCss(QStringView css, const LengthScope& scope) {
    // Qt reads a comment as a blank, even inside a name ("line-/**/height" is no property to
    // it but becomes one once the comment goes): they go first, and what remains is read.
    QString plain;
    plain.reserve(css.size());
    for (qsizetype at = 0; at < css.size();) {
        const qsizetype open = css.indexOf(u"/*", at);
        if (open < 0) {
            plain += css.sliced(at);
            break;
        }
        plain += css.sliced(at, open - at);
        const qsizetype close = css.indexOf(u"*/", open + 2);
        at = close < 0 ? css.size() : close + 2;
    }
    // Every declaration Qt reads begins at the start or after one of these, whatever quotes
    // stand around them: each piece between them is read on its own. The semicolon that ends
    // an entity ("&quot;" around a font's name) is none: the entity stays in its piece, and
    // goes with it unless harmless.
    QString out;
    out.reserve(plain.size());
    qsizetype start = 0;
    for (qsizetype at = 0; at <= plain.size(); ++at) {
        if (at < plain.size() && plain[at] == u'&') {
            qsizetype end = at + 1;
            while (end < plain.size() && end - at <= kLongestEntity &&
                   (isAsciiLetter(plain[end]) || isDigit(plain[end]) || plain[end] == u'#'))
                ++end;
            if (end < plain.size() && plain[end] == u';')
                at = end;
            continue;
        }
        if (at < plain.size() && plain[at] != u';' && plain[at] != u'{' && plain[at] != u'}')
            continue;
        if (const std::optional<QString> piece =
                boundedDeclaration(QStringView(plain).sliced(start, at - start), scope))
            out += *piece;
        if (at < plain.size())
            out += plain[at];
        start = at + 1;
    }
    return out;
}

bool isLengthAttribute(QStringView name) {
    static constexpr std::array<QStringView, 7> names{
        u"width", u"height", u"cellpadding", u"cellspacing", u"border", u"hspace", u"vspace"};
    return isOneOf(name, names);
}

std::optional<QString> boundedLengthAttribute(QStringView name, QStringView value,
                                              const LengthScope& scope) {
    const QStringView trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return value.toString();
    // Qt decodes entities in the value, where they could spell any digit.
    if (value.contains(u'&'))
        return std::nullopt;
    QString unit;
    QStringView number = trimmed;
    if (number.endsWith(u'%')) {
        unit = QStringLiteral("%");
        number.chop(1);
    } else if (number.endsWith(u"px", Qt::CaseInsensitive)) {
        unit = number.last(2).toString();
        number.chop(2);
    }
    bool ok = false;
    const double read = number.toDouble(&ok);
    if (!ok || !std::isfinite(read))
        return std::nullopt;
    const LengthKind kind = name == u"width"    ? LengthKind::Size
                            : name == u"height" ? LengthKind::Height
                            : name == u"hspace" ? LengthKind::None
                                                : LengthKind::Spacing;
    const HeightBounds bounds = heightBounds(scope.heightShare);
    const double most = unit == u"%"                 ? 100
                        : kind == LengthKind::Size   ? kMaxSizePx
                        : kind == LengthKind::Height ? bounds.size
                        : kind == LengthKind::None   ? kMaxSpacingPx
                                                     : bounds.spacing;
    const double kept = std::clamp(read, -most, most);
    if (scope.tally)
        countKept(*scope.tally, kind, unit.toLower(), kept);
    if (std::abs(read) <= most)
        return value.toString();
    return QString::number(kept, 'g', 6) + unit;
}

}  // namespace vellutara::html
