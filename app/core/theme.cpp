#include "core/theme.h"
#include "core/typography.h"
#include "kit/single_child.h"

#include "core/oklch.h"
#include "kit/scoped_value.h"

#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace vellutara {

namespace {

using ThemeValue = kit::ScopedValue<VTokens>;

// Tokens are 32-bit colours: an alpha share is stored as its nearest byte.
QColor withAlpha(QColor color, double alpha) {
    color.setAlpha(std::clamp(int(std::lround(alpha * 255.0)), 0, 255));
    return color;
}

QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

std::optional<QColor> colorAt(const PaletteMap& map, QStringView key) {
    const QString* text = paletteText(map, key);
    return text ? parseCssColor(*text) : std::nullopt;
}

// Widgets whose reaction to a change of tokens is already registered, so that reading the
// tokens again (every paint) does not replace a reaction set through VThemeScope::watch.
std::unordered_set<const QWidget*>& dependants() {
    static std::unordered_set<const QWidget*> set;
    return set;
}

bool markDependant(QWidget* widget) {
    if (!dependants().insert(widget).second)
        return false;
    QObject::connect(widget, &QObject::destroyed, [widget] { dependants().erase(widget); });
    return true;
}

}  // namespace

const VTokens& VTokens::light() {
    static const VTokens tokens{
        .isDark = false,
        .background = oklch(0.94, 0.02, 285),
        .foreground = oklch(0.2, 0.025, 275),
        .card = argb(0x33FFFFFF),
        .popover = argb(0x52FFFFFF),
        .primary = argb(0xFF2F6F5E),
        .primaryForeground = argb(0xFFFFFFFF),
        .secondary = oklch(0.94, 0.02, 285),
        .muted = oklch(0.94, 0.02, 285),
        // Lighter than this, secondary text fades into the glass where the aurora is deepest.
        .mutedForeground = oklch(0.32, 0.04, 275),
        .accent = oklch(0.88, 0.07, 300, 0.7),
        .accentForeground = oklch(0.3, 0.07, 280),
        .destructive = oklch(0.577, 0.245, 27.325),
        .border = oklch(0.21, 0.02, 275, 0.3),
        .input = oklch(0.21, 0.02, 275, 0.22),
        .ring = argb(0xFF2F6F5E),
        .bar = argb(0x61FFFFFF),
        .surfaceStrong = oklch(0.99, 0.004, 285, 0.97),
        .surfaceBorder = oklch(0.21, 0.02, 275, 0.18),
        .glassEdge = argb(0x99FFFFFF),
        .scrim = oklch(0.85, 0.01, 285, 0.55),
        .aurora = {oklch(0.6, 0.2, 300, 0.68), oklch(0.56, 0.21, 230, 0.62),
                   oklch(0.66, 0.19, 350, 0.56), oklch(0.62, 0.19, 190, 0.56)},
        .buttonGradient = {oklch(0.58, 0.23, 290), oklch(0.56, 0.22, 275), oklch(0.6, 0.2, 250)},
        .charts = {oklch(0.646, 0.222, 41.116), oklch(0.6, 0.17, 250), oklch(0.62, 0.22, 300),
                   oklch(0.72, 0.18, 190), oklch(0.769, 0.188, 70.08)},
    };
    return tokens;
}

const VTokens& VTokens::darkTokens() {
    static const VTokens tokens{
        .isDark = true,
        .background = argb(0xFF0F1512),
        .foreground = oklch(0.96, 0.01, 285),
        .card = argb(0x24FFFFFF),
        .popover = argb(0x2EFFFFFF),
        .primary = argb(0xFF1E4A3E),
        .primaryForeground = argb(0xFFFFFFFF),
        .secondary = oklch(0.32, 0.035, 275),
        .muted = oklch(0.3, 0.035, 275),
        // Darker than this, secondary text fades into the glass where the aurora is brightest.
        .mutedForeground = oklch(0.91, 0.03, 280),
        .accent = oklch(0.4, 0.08, 290, 0.7),
        .accentForeground = oklch(0.96, 0.01, 285),
        .destructive = oklch(0.704, 0.191, 22.216),
        .border = argb(0x47FFFFFF),
        .input = argb(0x3DFFFFFF),
        .ring = argb(0xFF1E4A3E),
        .bar = argb(0x47FFFFFF),
        .surfaceStrong = oklch(0.16, 0.03, 275, 0.97),
        .surfaceBorder = argb(0x33FFFFFF),
        .glassEdge = argb(0x38FFFFFF),
        .scrim = oklch(0.4, 0.02, 275, 0.55),
        .aurora = {oklch(0.45, 0.19, 300, 0.65), oklch(0.42, 0.2, 230, 0.6),
                   oklch(0.46, 0.18, 350, 0.55), oklch(0.44, 0.18, 190, 0.55)},
        .buttonGradient = {oklch(0.68, 0.2, 290), oklch(0.66, 0.19, 275), oklch(0.7, 0.17, 250)},
        .charts = {oklch(0.488, 0.243, 264.376), oklch(0.696, 0.17, 162.48),
                   oklch(0.769, 0.188, 70.08), oklch(0.627, 0.265, 303.9),
                   oklch(0.645, 0.246, 16.439)},
    };
    return tokens;
}

QList<qreal> VTokens::buttonStops() const {
    const qsizetype count = buttonGradient.size();
    QList<qreal> stops;
    stops.reserve(count);
    for (qsizetype i = 0; i < count; ++i) stops.append(count == 1 ? 0.0 : qreal(i) / (count - 1));
    return stops;
}

QColor VTokens::bandFill() const {
    return isDark ? argb(0x24FFFFFF) : withAlpha(foreground, 0.09);
}

QColor VTokens::controlBorder() const {
    return isDark ? argb(0x47FFFFFF) : withAlpha(foreground, 0.26);
}

VTokens VTokens::copyWith(const VTokensChanges& changes) const {
    VTokens copy = *this;
    copy.accent = changes.accent.value_or(accent);
    copy.accentForeground = changes.accentForeground.value_or(accentForeground);
    copy.aurora = changes.aurora.value_or(aurora);
    copy.buttonGradient = changes.buttonGradient.value_or(buttonGradient);
    copy.primary = changes.primary.value_or(primary);
    copy.primaryForeground = changes.primaryForeground.value_or(primaryForeground);
    copy.ring = changes.ring.value_or(ring);
    return copy;
}

VTokens VTokens::withPalette(const PaletteMap& map) const {
    VTokensChanges changes;
    if (const QString* gradient = paletteText(map, u"buttonGradient"))
        changes.buttonGradient = parseCssGradient(*gradient);

    // Half an aurora would mix two palettes' blobs: all four colours, or the base ones.
    QList<QColor> blobs;
    for (const QStringView key : {u"aurora1", u"aurora2", u"aurora3", u"aurora4"}) {
        if (const std::optional<QColor> color = colorAt(map, key))
            blobs.append(*color);
    }
    if (blobs.size() == 4)
        changes.aurora = blobs;

    changes.primary = colorAt(map, u"primary");
    changes.primaryForeground = colorAt(map, u"primaryForeground");
    changes.ring = colorAt(map, u"ring");
    changes.accent = colorAt(map, u"accent");
    changes.accentForeground = colorAt(map, u"accentForeground");
    return copyWith(changes);
}

VThemeScope::VThemeScope(VTokens tokens, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ThemeValue::provide(this, std::move(tokens));
}

const VTokens& VThemeScope::tokens() const {
    // A scope always provides its own tokens, so the lookup stops at itself.
    return ThemeValue::of(this);
}

void VThemeScope::setTokens(VTokens tokens) {
    ThemeValue::provide(this, std::move(tokens));
}

void VThemeScope::setChild(QWidget* child) {
    kit::replaceSingleChild(*this, child_, child);
}

const VTokens& VThemeScope::of(QWidget* context) {
    const VTokens& tokens = ThemeValue::of(context);
    if (markDependant(context))
        ThemeValue::watch(context);
    return tokens;
}

void VThemeScope::watch(QWidget* dependant, std::function<void()> onChange) {
    markDependant(dependant);
    ThemeValue::watch(dependant, std::move(onChange));
}

VToolkitTheme buildToolkitTheme(const VTokens& tokens) {
    VToolkitTheme theme;
    theme.dark = tokens.isDark;
    theme.textFont = interFont(text_size::kBody);
    theme.actionFont = interFont(text_size::kBody);
    theme.actionColor = tokens.primary;
    theme.navigationTitleFont = interFont(17, QFont::DemiBold);
    theme.barBackground = tokens.bar;

    QPalette& palette = theme.palette;
    // Pages are transparent so the aurora shows through them.
    palette.setColor(QPalette::Window, Qt::transparent);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                            QPalette::ToolTipText, QPalette::BrightText}) {
        palette.setColor(role, tokens.foreground);
    }
    palette.setColor(QPalette::Highlight, tokens.primary);
    palette.setColor(QPalette::HighlightedText, tokens.primaryForeground);
    palette.setColor(QPalette::Link, tone::link(tokens));
    palette.setColor(QPalette::LinkVisited, tone::link(tokens));
    palette.setColor(QPalette::PlaceholderText, tokens.mutedForeground);
    // Qt has no dark defaults of its own: the surfaces a plain widget fills follow the
    // brightness of the tokens, so its text stays readable in both themes.
    for (const auto role :
         {QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::ToolTipBase}) {
        palette.setColor(role, tokens.surfaceStrong);
    }
    return theme;
}

void applyToolkitTheme(QWidget* window, const VToolkitTheme& theme) {
    window->setPalette(theme.palette);
    window->setFont(theme.textFont);
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

namespace tone {

namespace {

// `colour` at a lightness of at most `bound`, its hue and alpha kept.
QColor darkestOf(const QColor& colour, double bound) {
    const OklchCoordinates given = toOklch(colour);
    if (given.lightness <= bound)
        return colour;
    return oklchInGamut(bound, given.chroma, given.hue, colour.alphaF());
}

// `colour` at a lightness of at least `bound`, its hue and alpha kept.
QColor lightestOf(const QColor& colour, double bound) {
    const OklchCoordinates given = toOklch(colour);
    if (given.lightness >= bound)
        return colour;
    return oklchInGamut(bound, given.chroma, given.hue, colour.alphaF());
}

}  // namespace

QColor foreground(const VTokens& tokens) {
    return tokens.foreground;
}

QColor muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor destructive(const VTokens& tokens) {
    return ink(tokens, tokens.destructive);
}

QColor link(const VTokens& tokens) {
    return ink(tokens, tokens.primary);
}

QColor ink(const VTokens& tokens, const QColor& colour) {
    return tokens.isDark ? lightestOf(colour, tone_lightness::kInkDark)
                         : darkestOf(colour, tone_lightness::kInkLight);
}

QColor edge(const VTokens& tokens, const QColor& colour) {
    return tokens.isDark ? lightestOf(colour, tone_lightness::kEdgeDark)
                         : darkestOf(colour, tone_lightness::kEdgeLight);
}

QColor underWhite(const QColor& colour) {
    return darkestOf(colour, tone_lightness::kUnderWhite);
}

QColor tint(const VTokens& tokens, const QColor& colour) {
    return tokens.isDark ? darkestOf(colour, tone_lightness::kTintDark)
                         : lightestOf(colour, tone_lightness::kTintLight);
}

}  // namespace tone

}  // namespace vellutara
