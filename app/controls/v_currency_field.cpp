#include "controls/v_currency_field.h"

#include "controls/v_text_field.h"
#include "core/formatting.h"
#include "kit/layout_builder.h"

namespace vellutara {

VCurrencyField::VCurrencyField(VCurrencyFieldOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      controller_(new VTextController(options_.value ? num2(*options_.value) : QString(), this)),
      focusNode_(new VFocusNode(this)) {
    field_ = new VTextField({.controller = controller_,
                             .placeholder = options_.placeholder,
                             .onChanged = [this](const QString& text) { report(text); },
                             .keyboardType = Qt::ImhFormattedNumbersOnly,
                             .enabled = options_.enabled,
                             .focusNode = focusNode_,
                             .height = kHeight});
    kit::Column{kit::Flex(1, field_)}.applyTo(this);
    setFocusProxy(field_);
    connect(focusNode_, &VFocusNode::focusChanged, this, [this](bool focused) {
        if (!focused)
            focusLeft();
    });
}

// The field reads the controller and the focus node to its end: it goes first.
VCurrencyField::~VCurrencyField() {
    delete field_;
}

QString VCurrencyField::text() const {
    return controller_->text();
}

void VCurrencyField::setOptions(VCurrencyFieldOptions options) {
    options_ = std::move(options);
    field_->setPlaceholder(options_.placeholder);
    field_->setEnabled(options_.enabled);
}

void VCurrencyField::report(const QString& text) {
    // A copy: the callback may rebuild the screen that holds this field.
    const auto changed = options_.onChanged;
    if (changed)
        changed(parseDecimal(text));
}

void VCurrencyField::focusLeft() {
    const QString before = controller_->text();
    const std::optional<double> amount = parseDecimal(before);
    const QString written = amount ? num2(*amount) : QString();
    if (written == before)
        return;
    controller_->setText(written);
    // Two decimals may round what was typed (1,235 is written 1,24): the screen keeps the
    // amount it shows.
    if (parseDecimal(written) != amount)
        report(written);
}

}  // namespace vellutara
