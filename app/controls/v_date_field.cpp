/*
 * Shows an ISO date as dd/mm/yyyy in a tappable box and turns a tap, or a text from the assistant,
 * into a call of onChanged. Neither path stores the new date: the owner answers with setValue,
 * which changes the stored value, the label and what screen readers hear together. The value, the
 * callback and the enabled flag live in dateOptions_, and the lambdas given to the base box, the
 * registry and the accessibility layer read them at the moment they are asked. The picker is
 * awaited in a coroutine that can outlast the field.
 */
#include "controls/v_date_field.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "controls/v_date_picker.h"
#include "core/theme.h"
#include "core/typography.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>

namespace vellutara {

namespace {

class CalendarGlyph : public QWidget {
public:
    CalendarGlyph() {
        setFixedSize(VDateField::kIconSize, VDateField::kIconSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintLucide(painter, QRectF(rect()), VDateField::kCalendarGlyph, VDateField::kIconSize,
                    VThemeScope::of(this).mutedForeground);
    }
};

// A free function because it runs while the base class is still being constructed, before any
// member of the field exists.
QLabel* valueLabel(const QString& value) {
    auto* label = new QLabel(VDateField::shownText(value));
    label->setTextFormat(Qt::PlainText);
    label->setFont(interFont(VDateField::kTextSize));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    followTokens(label, [label](const VTokens& tokens) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tokens.foreground);
        label->setPalette(palette);
    });
    return label;
}

// Only ASCII digits, and nothing after the last one (not even a line break).
bool isIsoDateText(const QString& text) {
    // Anchored at both ends by anchoredPattern: a plain $ would also match just before a final
    // line break.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    return pattern.match(text).hasMatch();
}

// Tries a date with a time, then a bare date, then falls back to now, so the picker gets a valid
// moment even for an empty value.
QDateTime initialFor(const QString& value) {
    QDateTime moment = QDateTime::fromString(value, Qt::ISODate);
    if (moment.isValid())
        return moment;
    const QDate day = QDate::fromString(value, Qt::ISODate);
    return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime::currentDateTime();
}

}  // namespace

// The base and its label are built from options before the same object is moved into dateOptions_:
// bases are initialised before members, so the value is still there to read.
VDateField::VDateField(VDateFieldOptions options, QWidget* parent)
    : VFieldBox({.text = valueLabel(options.value),
                 .icon = new CalendarGlyph,
                 .height = kFieldHeight,
                 .onTap =
                     [this] {
                         // A QCoro task starts at once and runs on after its handle is destroyed,
                         // so letting this local go does not cancel the pick.
                         QCoro::Task<> picking = pick();
                     }},
                parent),
      dateOptions_(std::move(options)),
      label_(static_cast<QLabel*>(VFieldBox::options().text)),
      field_(this, QStringLiteral("date"),
             {.value = [this] { return dateOptions_.value; },
              .action =
                  [this](const QString& text) {
                      setFromAssistant(text);
                  }}) {
    // Screen readers hear the field's caption as its name and the date as its value, as
    // they do for a select: the field box alone would be named by the date it shows.
    setControlAccess(this, {.role = QAccessible::ComboBox,
                            .name = [this] { return accessCaption(this); },
                            .value =
                                [this] {
                                    // Without a date a screen reader gets an empty value instead
                                    // of the dash that is drawn.
                                    return dateOptions_.value.size() < 10
                                               ? QString()
                                               : shownText(dateOptions_.value);
                                },
                            .active = [this] { return isActive(); },
                            .press =
                                [this] {
                                    activate();
                                }});
    // Replaces the field box's own chrome: the same hairline, dimmed while disabled.
    setGraphicsEffect(new FieldBoxChrome(this, [this] {
        FieldBoxLook look;
        look.shadows.append(fieldHairline());
        look.opacity = drawOpacity();
        return look;
    }));
    setFieldEnabled(dateOptions_.enabled);
}

VDateField::~VDateField() = default;

// Picks characters by position and ignores those after the tenth: "2024-05-01T10:00" gives "01",
// "05" and "2024", shown as 01/05/2024.
QString VDateField::shownText(const QString& value) {
    if (value.size() < 10)
        return QStringLiteral("—");
    return value.mid(8, 2) + QLatin1Char('/') + value.mid(5, 2) + QLatin1Char('/') + value.left(4);
}

// Does not call onChanged, so an owner can call it from inside that callback without a loop.
void VDateField::setValue(const QString& value) {
    if (value == dateOptions_.value)
        return;
    dateOptions_.value = value;
    label_->setText(shownText(value));
    notifyAccessValue(this);
}

void VDateField::setOnChanged(std::function<void(const QString&)> onChanged) {
    dateOptions_.onChanged = std::move(onChanged);
}

void VDateField::setFieldEnabled(bool enabled) {
    dateOptions_.enabled = enabled;
    // A disabled widget is also one the assistant's registry leaves out.
    QWidget::setEnabled(enabled);
    setInteractive(enabled);
    // The chrome takes its opacity from drawOpacity, so the new state has to be painted again.
    update();
}

QString VDateField::text() const {
    return label_->text();
}

double VDateField::drawOpacity() const {
    return dateOptions_.enabled ? 1.0 : kDimmedOpacity;
}

QCoro::Task<> VDateField::pick() {
    if (!dateOptions_.enabled)
        co_return;
    // The field may be destroyed while the picker is open. The pointer then turns null, and it has
    // to be tested after the wait before any member is touched.
    const QPointer<VDateField> alive(this);
    QCoro::Task<std::optional<QDateTime>> picking =
        showVDatePicker(this, initialFor(dateOptions_.value));
    const std::optional<QDateTime> chosen = co_await std::move(picking);
    if (!alive || !chosen)
        co_return;
    // Called through a copy, because the callback may replace the handler with setOnChanged or
    // destroy the field while it runs.
    const std::function<void(const QString&)> onChanged = dateOptions_.onChanged;
    // The picker answers with a moment at midnight: "2024-05-01T00:00:00" is cut to "2024-05-01".
    if (onChanged)
        onChanged(chosen->toString(Qt::ISODate).left(10));
}

void VDateField::setFromAssistant(const QString& text) {
    if (!dateOptions_.enabled || !isIsoDateText(text))
        return;
    const std::function<void(const QString&)> onChanged = dateOptions_.onChanged;
    if (onChanged)
        onChanged(text);
}

}  // namespace vellutara
