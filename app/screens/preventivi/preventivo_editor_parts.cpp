/*
 * Builds the small widgets the quote editor's cards share and moves text from the form into their
 * controllers. The box lays out a single child and paints its own background with the theme read
 * at paint time; the banner is that same box around a row of text and buttons. The two text
 * helpers go together: one creates a controller, the other later updates it, and both leave the
 * cursor at the start of any text they set.
 */
#include "screens/preventivi/preventivo_editor_parts.h"

#include "controls/control_access.h"
#include "controls/tone_text.h"
#include "controls/v_text_field.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"

#include <QPainter>

namespace vellutara {

using namespace kit::tree;

EditorBox::EditorBox(QWidget* child, QMargins inner, std::optional<Tone> tone, QWidget* parent)
    : QWidget(parent), tone_(std::move(tone)) {
    Column{padding(inner.left(), inner.top(), inner.right(), inner.bottom()), child}.applyTo(this);
}

void EditorBox::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so without the half pixel inset half of the border would
    // fall outside the widget and be clipped. A box 100 wide is drawn from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill;
    QColor edge;
    // A tone whose colour function is empty counts as no tone: calling an empty std::function
    // would throw.
    if (tone_ && tone_->colour) {
        const QColor colour = tone_->colour(tokens);
        fill = withOpacity(colour, tone_->fill);
        edge = withOpacity(colour, tone_->border);
    } else {
        fill = withOpacity(tokens.foreground, tokens.isDark ? 0.03 : 0.02);
        edge = tokens.border;
    }
    const QPainterPath path = squircle(box, kRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(edge, 1.0));
    painter.drawPath(path);
}

QWidget* editorField(const QString& label, QWidget* control, std::optional<int> width, bool phone) {
    auto* caption =
        new ToneText(label, {.pixelSize = 12, .maxLines = 1, .colour = [](const VTokens& t) {
                                 return t.mutedForeground;
                             }});
    auto* block = Column{spacing(4), caption, control}.build();
    // Only a text field receives the label itself; for another kind of control the label sits on
    // the block, and the caller names the inner control.
    if (auto* field = qobject_cast<VTextField*>(control)) {
        field->setAccessibleLabel(label);
        field->setAccessibleName(label);
    }
    UiFieldLabel::set(block, label);
    setAccessCaption(block, label);
    block->setAccessibleName(label);
    if (width && !phone)
        block->setFixedWidth(*width);
    return block;
}

QWidget* editorBanner(const QString& text, const QList<QWidget*>& buttons,
                      std::function<QColor(const VTokens&)> tone) {
    auto* label = new ToneText(text, {.pixelSize = 13.5});
    std::vector<kit::Node> row{spacing(8), Flex(1, Align(Qt::AlignVCenter, label))};
    for (QWidget* button : buttons) row.push_back(Align(Qt::AlignVCenter, button));
    // The default has to be filled in before the box is made: an empty function would reach
    // EditorBox as a tone without colour and give the neutral look instead of the primary one.
    if (!tone)
        tone = [](const VTokens& t) {
            return t.primary;
        };
    auto* banner = new EditorBox(Row(row).build(), QMargins(14, 10, 12, 10),
                                 EditorBox::Tone{.colour = std::move(tone)});
    banner->setAccessibleName(text);
    return banner;
}

VTextField* editorNumero(VTextController* controller, std::function<void(const QString&)> onChanged,
                         const QString& placeholder) {
    return new VTextField({.controller = controller,
                           .placeholder = placeholder,
                           .onChanged = std::move(onChanged),
                           .keyboardType = Qt::ImhFormattedNumbersOnly,
                           .textAlign = Qt::AlignRight});
}

VTextController* editorText(const QString& text, QObject* parent) {
    auto* controller = new VTextController(text, parent);
    controller->setSelection(0, 0);
    return controller;
}

void syncText(VTextController* controller, const QString& text) {
    if (!controller || controller->text() == text)
        return;
    controller->setText(text);
    controller->setSelection(0, 0);
}

}  // namespace vellutara
