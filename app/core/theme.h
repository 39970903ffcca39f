#pragma once

// The design tokens every control paints from (VTokens: a light and a dark set, recoloured by a
// palette), the scope that hands them down a widget tree (VThemeScope), and the Qt palette and
// default font made from them for the window (buildToolkitTheme).

#include "core/palettes.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

// The only fields that copyWith can change, the ones a palette recolours. Unset keeps the
// current value.
struct VTokensChanges {
    std::optional<QColor> accent;
    std::optional<QColor> accentForeground;
    std::optional<QList<QColor>> aurora;
    std::optional<QList<QColor>> buttonGradient;
    std::optional<QColor> primary;
    std::optional<QColor> primaryForeground;
    std::optional<QColor> ring;
};

// One set of design tokens. Treated as immutable: a change of theme or palette makes a new set.
struct VTokens {
    bool isDark = false;  // chooses the dark or light variant of fixed colours everywhere
    QColor background;    // page colour under the aurora
    QColor foreground;    // main text and icons
    QColor card;          // default fill of glass surfaces
    QColor popover;       // stronger translucent fill
    QColor primary;       // brand colour
    QColor primaryForeground;
    QColor secondary;        // neutral fill
    QColor muted;            // muted fill, such as empty-image placeholders
    QColor mutedForeground;  // secondary text, labels, hints
    QColor accent;
    QColor accentForeground;
    QColor destructive;  // errors, delete
    QColor border;       // hairline of cards, rows and bands
    QColor input;        // border of input fields
    QColor ring;         // focus ring
    QColor bar;          // translucent bar background
    QColor surfaceStrong;
    QColor surfaceBorder;
    QColor glassEdge;              // 1.5 px edge of glass surfaces
    QColor scrim;                  // barrier behind dialogs
    QList<QColor> aurora;          // exactly four blob colours, in blob order
    QList<QColor> buttonGradient;  // primary button gradient, first to last
    QList<QColor> charts;          // five chart series colours

    // The shared base sets, built on first use.
    static const VTokens& light();
    static const VTokens& darkTokens();

    // Evenly spaced stops for buttonGradient: i / (n - 1); a single colour gives {0}.
    QList<qreal> buttonStops() const;
    // Header bands (table headers, group bands, section headers).
    QColor bandFill() const;
    // Outline of controls: outline buttons, selects, field boxes, text fields.
    QColor controlBorder() const;

    VTokens copyWith(const VTokensChanges& changes) const;
    // Applies one light or dark map of a palette; readable colours replace the base ones, and
    // the aurora changes only when all four of its colours are readable.
    VTokens withPalette(const PaletteMap& map) const;

    bool operator==(const VTokens&) const = default;
};

// `color` with its alpha set to `opacity`, clamped to [0, 1].
QColor withOpacity(QColor color, double opacity);

// Where a colour is read rather than only seen. Over the aurora the glass surfaces are a middle
// ground in both themes: in the light one as dark as a luminance of about 0.34, in the dark one
// as light as 0.12 (0.16 on a list's row). Most colours chosen for their meaning read poorly
// there, so where one is text, an icon beside text or the ring of a control, it keeps its OKLCH
// hue (and as much of its chroma as the gamut holds at the new lightness) and only its
// lightness moves: down to at most the light bound in the light theme, up to at least the dark
// bound in the dark one. A colour already past the bound stays as it is. The bounds are held to
// their contrasts by tests/widgets/tst_colour_contrast.cpp.
namespace tone_lightness {
// Text: 4.5:1 on the glass, with room for a badge's own tint under it.
inline constexpr double kInkLight = 0.32;
inline constexpr double kInkDark = 0.94;
// The ring or edge that shows a control: 3:1 on the glass.
inline constexpr double kEdgeLight = 0.42;
inline constexpr double kEdgeDark = 0.82;
// A faint fill behind text in its own colour (a tinted badge): kept away from the text's side,
// light in the light theme and deep in the dark one, so it never brings the glass nearer the
// text.
inline constexpr double kTintLight = 0.8;
inline constexpr double kTintDark = 0.3;
// A fill under white text, in either theme: 4.5:1 against the white.
inline constexpr double kUnderWhite = 0.54;
}  // namespace tone_lightness

// The tokens' text colours, for the options that take a colour from the tokens, and the
// readable forms of the colours given for their meaning.
namespace tone {
QColor foreground(const VTokens& tokens);
QColor muted(const VTokens& tokens);
// The danger colour as text: form errors, failed loads, destructive menu entries.
QColor destructive(const VTokens& tokens);
// The brand colour as text: links.
QColor link(const VTokens& tokens);
// `colour` as text, or as the icon beside it.
QColor ink(const VTokens& tokens, const QColor& colour);
// `colour` as the ring or edge of a control.
QColor edge(const VTokens& tokens, const QColor& colour);
// `colour` as the fill of a pill or button lettered white.
QColor underWhite(const QColor& colour);
// `colour` as the faint fill behind text drawn in ink(colour); the alpha is the caller's.
QColor tint(const VTokens& tokens, const QColor& colour);
}  // namespace tone

// Hands tokens to the widget below it and all its descendants. Overlay entries keep the tokens
// of the widget that opened them, so an open dialog keeps its theme when the page's changes.
class VThemeScope : public QWidget {
    Q_OBJECT
public:
    explicit VThemeScope(VTokens tokens, QWidget* parent = nullptr);

    const VTokens& tokens() const;
    // The widgets below that read the tokens repaint (or run their watch reaction). Equal
    // tokens paint the same, so they change nothing.
    void setTokens(VTokens tokens);

    // The one child, filling the scope; the previous child is deleted.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // The tokens of the nearest scope above `context` (or at it); `context` repaints when they
    // change. Read them where they are used, such as in paintEvent. Without a scope above, a
    // programming error: throws std::logic_error.
    static const VTokens& of(QWidget* context);
    // Instead of a repaint, `onChange` runs when the tokens `dependant` reads change (for
    // widgets that restyle children); it should end with an update of its own.
    static void watch(QWidget* dependant, std::function<void()> onChange);

private:
    QPointer<QWidget> child_;
};

// The usual short ways a widget reads its tokens.
namespace VThemeX {
inline const VTokens& v(QWidget* context) {
    return VThemeScope::of(context);
}
}  // namespace VThemeX

struct VScheme {
    VTokens tokens;
};

namespace VSchemeX {
inline VScheme scheme(QWidget* context) {
    return {VThemeScope::of(context)};
}
}  // namespace VSchemeX

// What plain Qt widgets inherit from the window: palette, default font and the text line height.
struct VToolkitTheme {
    bool dark = false;
    QPalette palette;
    QFont textFont;                      // "Inter", 14 px, letter spacing 0, in foreground
    qreal textLineHeight = 20.0 / 14.0;  // line height as a multiple of the font size
    QFont actionFont;                    // "Inter", 14 px, drawn in actionColor
    QColor actionColor;
    QFont navigationTitleFont;  // "Inter", 17 px, weight 600, in foreground
    QColor barBackground;
};

VToolkitTheme buildToolkitTheme(const VTokens& tokens);

// Gives `window` and the widgets under it the theme's palette and default font.
void applyToolkitTheme(QWidget* window, const VToolkitTheme& theme);

}  // namespace vellutara
