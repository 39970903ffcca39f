/*
 * Builds the small widgets and amount texts that table cells and dialogs need from plain values: a
 * badge chosen by tone, labels in theme or fixed colours, and conversions between `Money` and what
 * is shown or typed. The functions keep no state between calls. The widgets are made without a
 * parent, so the caller has to place them in a layout or a cell that takes them over.
 */
#include "screens/scadenze/scadenze_parts.h"

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "core/formatting.h"
#include "core/theme.h"
#include "kit/layout_builder.h"

namespace vellutara {

using namespace kit::tree;

QWidget* badgeScadenza(const BadgeScadenza& badge) {
    QWidget* pill = nullptr;
    // Two tones go to `VBadgeUi` and follow its own styling; `rosso` and `ambra` pass a fixed
    // colour and `solid`, and `neutro` passes a label with no colour.
    switch (badge.tono) {
        case BadgeTono::primario:
            pill = new VBadgeUi(badge.testo);
            break;
        case BadgeTono::distruttivo:
            pill = new VBadgeUi(badge.testo, true);
            break;
        case BadgeTono::rosso:
            pill = new VBadge({.label = badge.testo,
                               .color = QColor::fromRgba(scadenze_colours::kRosso),
                               .solid = true});
            break;
        case BadgeTono::ambra:
            pill = new VBadge({.label = badge.testo,
                               .color = QColor::fromRgba(scadenze_colours::kAmbra),
                               .solid = true});
            break;
        case BadgeTono::neutro:
            pill = new VBadge({.label = badge.testo});
            break;
    }
    pill->setAccessibleName(badge.testo);
    return Row{pill, Spacer()}.build();
}

QWidget* cellText(const QString& text, double size, QFont::Weight weight, bool muted,
                  int maxLines) {
    // Stays empty for unmuted text, so the label is given no colour function of its own.
    std::function<QColor(const VTokens&)> colour;
    if (muted)
        colour = [](const VTokens& tokens) {
            return tokens.mutedForeground;
        };
    auto* label = new ToneText(
        text, {.pixelSize = size, .weight = weight, .maxLines = maxLines, .colour = colour});
    label->setAccessibleName(text);
    return label;
}

QWidget* colouredText(const QString& text, QRgb colour, double size, QFont::Weight weight) {
    // The lambda is kept by the label after this call returns, so it holds `colour` by value.
    auto* label = new ToneText(text, {.pixelSize = size,
                                      .weight = weight,
                                      .maxLines = 1,
                                      .colour = [colour](const VTokens& tokens) {
                                          // The shade of the colour that reads on the glass of the
                                          // theme.
                                          return tone::ink(tokens, QColor::fromRgba(colour));
                                      }});
    label->setAccessibleName(text);
    return label;
}

QString euro(const Money& amount) {
    return eur(amount.toDouble());
}

std::optional<Money> moneyOf(std::optional<double> typed) {
    // An empty field stays distinct from a typed zero: 0 gives a `Money` of zero, no number gives
    // nothing.
    if (!typed)
        return std::nullopt;
    return Money::fromDouble(*typed);
}

}  // namespace vellutara
