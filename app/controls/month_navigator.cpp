/*
 * Shows a month's title between two arrows and reports the neighbouring month through a callback
 * when an arrow is used. Stepping changes nothing here: the title moves on once the owner calls
 * setMonth. The widget has a phone form and a fixed-width form, chosen at construction and again
 * whenever the phone observer reports a change.
 */
#include "controls/month_navigator.h"

#include "controls/field_box_look.h"
#include "controls/v_date_picker.h"
#include "controls/v_icon_button.h"
#include "core/responsive.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"

#include <QLabel>
#include <QPainter>

namespace vellutara {

MonthNavigator::MonthNavigator(MonthNavigatorOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), phone_(new PhoneObserver(this)) {
    // The box is painted with rounded corners, and no background is filled behind them.
    setAttribute(Qt::WA_NoSystemBackground);
    previous_ = date_picker_detail::monthArrow(-1, kButtonSide, kGlyphSize, [this] { step(-1); });
    next_ = date_picker_detail::monthArrow(1, kButtonSide, kGlyphSize, [this] { step(1); });
    title_ = new QLabel(title());
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(interFont(16, QFont::Bold));
    followTokens(title_, [this](const VTokens& tokens) {
        // Starting from the label's own palette changes the text colour and leaves the other roles
        // as they are.
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText, tokens.foreground);
        title_->setPalette(palette);
    });

    kit::Row{kit::padding(kPadding), previous_, kit::Flex(1, title_), next_}.applyTo(this);
    connect(phone_, &PhoneObserver::phoneChanged, this, [this](bool phone) { applyPhone(phone); });
    // The signal tells of later changes, so the first form is set by hand, once title_ exists for
    // applyPhone to size.
    applyPhone(phone_->isPhone());
}

MonthNavigator::~MonthNavigator() = default;

// Does not call onChanged, so the owner can call this from inside its callback without starting a
// loop.
void MonthNavigator::setMonth(QDate month) {
    options_.month = month;
    title_->setText(title());
}

void MonthNavigator::setOnChanged(std::function<void(QDate)> onChanged) {
    options_.onChanged = std::move(onChanged);
}

QString MonthNavigator::title() const {
    return options_.month.isValid() ? monthTitle(options_.month) : QString();
}

bool MonthNavigator::isPhoneForm() const {
    return phone_->isPhone();
}

void MonthNavigator::step(int months) {
    // Counting from day one keeps the result on a first day: for 31 March, a step of -1 starts at
    // 1 March and reports 1 February. An unset month makes an invalid date here, and then nothing
    // is reported.
    const QDate first(options_.month.year(), options_.month.month(), 1);
    // A copy: the owner may replace the callback while it runs.
    const std::function<void(QDate)> onChanged = options_.onChanged;
    if (onChanged && first.isValid())
        onChanged(first.addMonths(months));
}

void MonthNavigator::applyPhone(bool phone) {
    if (phone) {
        // setFixedWidth sets both the minimum and the maximum, so both are lifted here; otherwise
        // the title would stay at kTitleWidth after a change to the phone form.
        title_->setMinimumWidth(0);
        title_->setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        title_->setFixedWidth(kTitleWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    updateGeometry();
}

void MonthNavigator::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is one pixel wide and centred on the path, so the half-pixel inset keeps it
    // within the widget.
    const QPainterPath box = squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius);
    painter.fillPath(box, tokens.card);
    painter.strokePath(box, QPen(tokens.border, 1.0));
}

}  // namespace vellutara
