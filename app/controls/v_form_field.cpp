#include "controls/v_form_field.h"

#include "controls/field_box_look.h"
#include "controls/v_text_field.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/scoped_value.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vellutara {

VFormField::VFormField(VFormFieldOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), error_(new QLabel(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The label is drawn here with a line as high as its size (line height 1.0), so its
    // descenders may reach into the gap below, as the design draws it.
    if (options_.field)
        options_.field->setAccessibleLabel(options_.label);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setFont(interFont(kErrorSize));
    // setError sizes the gap above the error line with it.
    kit::Column{kit::padding(0, kLabelSize + kLabelGap, 0, 0), options_.field, kit::Gap(kErrorGap),
                error_}
        .applyTo(this);
    followTokens(this, [this](const VTokens&) { restyle(); });
    setError(options_.error);
}

VFormField::~VFormField() = default;

void VFormField::setLabel(const QString& label) {
    options_.label = label;
    if (options_.field)
        options_.field->setAccessibleLabel(label);
    update();
}

void VFormField::setError(std::optional<QString> error) {
    options_.error = std::move(error);
    error_->setText(options_.error.value_or(QString()));
    error_->setVisible(options_.error.has_value());
    // The gap goes with the error line.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        if (QSpacerItem* gap = column->itemAt(column->indexOf(error_) - 1)->spacerItem()) {
            gap->changeSize(0, options_.error ? kErrorGap : 0, QSizePolicy::Minimum,
                            QSizePolicy::Fixed);
            column->invalidate();
        }
    }
    restyle();
    updateGeometry();
    update();
}

void VFormField::restyle() {
    const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
    if (!tokens)
        return;
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, tone::destructive(*tokens));
    error_->setPalette(palette);
}

void VFormField::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    const QFont font = interFont(kLabelSize, QFont::Medium);
    painter.setFont(font);
    painter.setPen(options_.error ? tone::destructive(tokens) : tokens.foreground);
    // A line of 13: the glyphs' box centred on it, as a line height of 1.0 lays them out.
    const QFontMetricsF metrics(font);
    const double baseline =
        (kLabelSize - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
    painter.drawText(QPointF(0.0, baseline),
                     kit::elidedLine(metrics, options_.label, Qt::ElideRight, width()));
}

}  // namespace vellutara
