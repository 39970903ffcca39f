/*
 * Shows the palettes as chips and keeps the marked one in step with paletteProvider. A tap does
 * not mark its chip directly: choose() sets the provider, and the subscription's callback runs
 * showChosen(), which marks the chip whose id equals the provider's value. The subscription needs
 * a provider container above the widget, so attach() is tried in the constructor and again on a
 * parent change or show until it succeeds.
 */
#include "screens/settings/appearance_section.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/lucide_icon.h"
#include "controls/tone_text.h"
#include "controls/wrap_layout.h"
#include "core/oklch.h"
#include "core/palettes.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "screens/settings/settings_tile_colours.h"
#include "state/ui_state.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

const QString kDefaultLabel = QStringLiteral("Predefinita");

// Shared by sizeHint() and paintEvent(), so the label is measured in the font it is drawn in.
QFont labelFont() {
    return interFont(PaletteChip::kLabelSize);
}

}  // namespace

PaletteChip::PaletteChip(std::optional<QString> id, QString label, QString swatch, QWidget* parent)
    : Hoverable(parent),
      id_(std::move(id)),
      label_(std::move(label)),
      swatch_(std::move(swatch)),
      hover_(new HoverSpring(VSpring::snappy, this)) {
    // The checked state is read through a callback whenever it is asked for; setChosen() has to
    // announce a change itself.
    setControlAccess(this, {.role = QAccessible::RadioButton,
                            .checked = [this] { return chosen_; },
                            .press =
                                [this] {
                                    activate();
                                }});
    setAccessibleName(label_);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hovering only sets the spring's target. Each value the spring passes through asks for a
    // repaint, and paintEvent() reads that value for the fill.
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
}

PaletteChip::~PaletteChip() = default;

void PaletteChip::setChosen(bool chosen) {
    // showChosen() calls this on every chip, so the early return limits repaints and accessibility
    // notices to the chips that change.
    if (chosen_ == chosen)
        return;
    chosen_ = chosen;
    // Comes after the assignment, because the checked callback reads chosen_.
    notifyAccessState(this);
    update();
}

double PaletteChip::hoverValue() const {
    return hover_->value();
}

// As wide as the circle or the label, whichever is wider. A label of 50.3 gives 51 + 20 = 71 and
// one of 20 gives 36 + 20 = 56; a text height of 15 gives 10 + 36 + 6 + 15 + 10 = 77. Fractions
// are rounded up so the label is not cut.
QSize PaletteChip::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double inner = std::max<double>(kCircle, metrics.horizontalAdvance(label_));
    return QSize(int(std::ceil(inner)) + 2 * kPadding,
                 kPadding + kCircle + kLabelGap + int(std::ceil(metrics.height())) + kPadding);
}

void PaletteChip::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double border = chosen_ ? 2.0 : 1.0;
    // Half the pen's width, so the border falls wholly inside the widget: 1 pixel for the chosen
    // chip, 0.5 for the others.
    const double inset = border / 2.0;
    const QRectF tile = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(chosen_ ? tokens.primary : tokens.border, border));
    // Clamped so that a spring value past either end cannot reach the colour mix.
    painter.setBrush(fixed::paletteChipFill(tokens.isDark, std::clamp(hover_->value(), 0.0, 1.0)));
    painter.drawPath(squircle(tile, kRadius));

    const QRectF circle(width() / 2.0 - kCircle / 2.0, kPadding, kCircle, kCircle);
    // A swatch text that does not parse falls back to the primary colour. The chip without an id
    // has no swatch and gets a muted, outlined circle instead.
    if (id_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(parseCssColor(swatch_).value_or(tokens.primary));
    } else {
        painter.setPen(QPen(tokens.border, 1.0));
        painter.setBrush(tokens.muted);
    }
    // Only the outlined circle is inset, to make room for its 1-pixel pen.
    painter.drawEllipse(id_ ? circle : circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (chosen_) {
        paintLucide(painter, circle, kMarkIcon, kMarkSize,
                    id_ ? QColor::fromRgba(fixed::kPaletteMark) : tokens.foreground);
    }

    painter.setFont(labelFont());
    painter.setPen(tokens.foreground);
    // Takes what is left under the circle: at a height of 77 the circle ends at 46 and the text
    // gets 77 - 10 - 46 - 6 = 15, the height sizeHint() allowed for it.
    const QRectF text(0, circle.bottom() + kLabelGap, width(),
                      height() - kPadding - circle.bottom() - kLabelGap);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, label_);
}

QString Appearance::hint() {
    return QStringLiteral(
        "Scegli una palette: sfondo animato e pulsanti principali cambiano insieme, già "
        "abbinati. I pulsanti di conferma/annulla (rosso, chiaro) non cambiano, fanno parte del "
        "tema.");
}

Appearance::Appearance(QWidget* parent) : QWidget(parent) {
    auto* chipHost = new QWidget;
    auto* wrap = new WrapLayout(chipHost, kChipGap, kChipGap);
    for (const PaletteDef& palette : kPalettes)
        chips_.append(new PaletteChip(palette.id, palette.label, palette.swatch));
    chips_.append(new PaletteChip(std::nullopt, kDefaultLabel, QString()));
    for (PaletteChip* chip : chips_) {
        // Copied, so each callback keeps the id of its own chip; no id stands for "Predefinita".
        const std::optional<QString> id = chip->id();
        chip->setOnTap([this, id] { choose(id); });
        wrap->addWidget(chip);
    }

    QWidget* body = kit::Column{kit::spacing(12),
                                new ToneText(hint(), {.pixelSize = kTextSize,
                                                      .colour =
                                                          [](const VTokens& tokens) {
                                                              return tokens.mutedForeground;
                                                          }}),
                                chipHost}
                        .build();
    section_ = new VSection({.title = title(), .child = body, .padding = kSectionPadding});
    // Aligned, the section takes the height its width needs rather than its one-line hint.
    kit::Column{kit::Flex(1, section_)}.applyTo(this);
    attach();
}

Appearance::~Appearance() = default;

// A widget built without a parent has no container above it yet; being placed in a page or shown
// is the next chance to find one.
bool Appearance::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        attach();
    return QWidget::event(event);
}

// Does nothing once subscribed, so repeated events add no second subscription; a later move to
// another parent keeps the first container while the subscription is active.
void Appearance::attach() {
    if (palette_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    palette_ = container->watch(paletteProvider, [this] { showChosen(); });
    // Marks the value held now; the callback above serves later changes.
    showChosen();
}

void Appearance::choose(const std::optional<QString>& id) {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    try {
        // Only a platform error is swallowed; any other exception passes on to the caller.
        container->notifier(paletteProvider).set(id);
    } catch (const platform::PlatformError&) {
        // The palette has changed for this run; only remembering it failed, and the chooser
        // has nothing to tell about that.
    }
}

void Appearance::showChosen() {
    // Reads through the subscription, so it must run after attach() has made it. Two empty ids
    // compare equal, which marks "Predefinita"; an id that belongs to no chip leaves them all
    // unmarked.
    const std::optional<QString> chosen = palette_.read();
    for (PaletteChip* chip : chips_) chip->setChosen(chip->id() == chosen);
}

}  // namespace vellutara
