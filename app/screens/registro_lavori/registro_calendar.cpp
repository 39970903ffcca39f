/*
 * Shows a month as a grid of painted day cells under a row of weekday names, and reports an
 * activated day by its ISO text. setMonth() replaces the cells and leaves them with nothing but
 * their date; showMese() then fills in the work, so it has to be called again after a change of
 * month. A cell paints itself from its DayCellView, and a new view, a hover or a press just asks
 * for a repaint. The phone and wide forms use the same cells, with relayout() changing heights,
 * gaps and header texts.
 */
#include "screens/registro_lavori/registro_calendar.h"

#include "controls/accessible_role.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/elided_line.h"
#include "models/registro_mese.h"
#include "screens/registro_lavori/registro_colours.h"
#include "screens/registro_lavori/registro_format.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vellutara {

namespace {

// The position is the grid column, so the order matters. relayout() shortens these on a phone,
// where "Mar" and "Mer" both become "M".
const QStringList kGiorni{QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mer"),
                          QStringLiteral("Gio"), QStringLiteral("Ven"), QStringLiteral("Sab"),
                          QStringLiteral("Dom")};

// Blends each channel, alpha included, in a straight line: t = 0 gives from, t = 1 gives to, and
// red going from 0.2 to 0.8 is 0.5 at t = 0.5.
QColor _mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

}  // namespace

// A day counts as worked when it has clients, whatever its hours: hours without a client give a
// plain cell with no footer. selected keeps its default here and is set by showMese().
DayCellView DayCellView::of(const QString& iso, const GiornoInBreve& giorno,
                            const QHash<qint64, QString>& clienti) {
    DayCellView view{.iso = iso,
                     .lavorato = !giorno.clienti.isEmpty(),
                     .ore = giorno.giornata.ore,
                     .importo = giorno.giornata.importo};
    for (const qint64 id : giorno.clienti) view.clienti << nomeOppureId(clienti, id);
    return view;
}

DayCell::DayCell(std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent),
      onTap_(std::move(onTap)),
      hover_(new kit::AnimationController(kAnimationMs, this)),
      press_(new kit::AnimationController(kAnimationMs, this)) {
    setAccessibleRole(this, QAccessible::Button);
    // The cell is reached with Tab but does not take the focus when clicked.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The controllers hold the progress of the hover and the press; each step only repaints, and
    // paintEvent() reads the current value.
    for (kit::AnimationController* animation : {hover_, press_})
        connect(animation, &kit::AnimationController::valueChanged, this, [this] { update(); });
    // Equal minimum and maximum fix the height while the width stays free for the column to
    // stretch.
    setMinimumHeight(kWideHeight);
    setMaximumHeight(kWideHeight);
}

// showMese() hands a view to each cell on every call, so the comparison keeps unchanged days from
// being repainted. changes_ counts the views that really differed.
void DayCell::setView(DayCellView view) {
    if (view == view_)
        return;
    view_ = std::move(view);
    ++changes_;
    refreshAccessible();
    update();
}

void DayCell::setPhone(bool phone) {
    if (phone == phone_)
        return;
    phone_ = phone;
    const int height = phone ? kPhoneHeight : kWideHeight;
    setMinimumHeight(height);
    setMaximumHeight(height);
    update();
}

// The painted text is invisible to assistive tools, so the name repeats it: the date and, on a
// worked day, hours and amount. An invalid date gives an empty name.
void DayCell::refreshAccessible() {
    const QDate day = _parse(view_.iso);
    QString name = _dataLunga(view_.iso);
    if (view_.lavorato)
        name +=
            QStringLiteral(", ") + oreFmt(view_.ore) + QStringLiteral(" · ") + euro0(view_.importo);
    setAccessibleName(day.isValid() ? name : QString());
}

// The first match wins: worked, holiday, weekend, plain. 25 December on a Saturday takes the
// holiday colour, or the worked one if there was work.
QColor DayCell::fill() const {
    const QDate day = _parse(view_.iso);
    if (view_.lavorato)
        return QColor::fromRgba(registro_colours::kWorked);
    if (isItalianHoliday(view_.iso))
        return QColor::fromRgba(registro_colours::kHoliday);
    // Qt numbers the days from Monday = 1, so 6 and 7 are Saturday and Sunday.
    if (day.isValid() && day.dayOfWeek() >= 6)
        return QColor::fromRgba(registro_colours::kWeekend);
    return withOpacity(VThemeX::v(const_cast<DayCell*>(this)).mutedForeground,
                       registro_colours::kPlainOpacity);
}

// The size is signed, so fewer names than kMaxNames give a negative count and an empty text; two
// names beyond the limit give "+2".
QString DayCell::more() const {
    const qsizetype extra = view_.clienti.size() - kMaxNames;
    return extra > 0 ? QLatin1Char('+') + QString::number(extra) : QString();
}

QString DayCell::footer() const {
    if (!view_.lavorato)
        return {};
    return oreFmt(view_.ore) + QStringLiteral(" · ") + euro0(view_.importo);
}

QSize DayCell::sizeHint() const {
    return {60, phone_ ? kPhoneHeight : kWideHeight};
}

// Seven columns of 24 need 168 pixels plus the gaps, so the grid can shrink well below the
// preferred 60 a day.
QSize DayCell::minimumSizeHint() const {
    return {24, phone_ ? kPhoneHeight : kWideHeight};
}

// Paints back to front: box, border, then texts. The phone branch returns early, so everything
// after it belongs to the wide form.
void DayCell::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs from 1 at rest to kPressedScale when fully pressed; halfway along the curve it is the
    // mean of the two.
    const double shrink = 1.0 - (1.0 - kPressedScale) * press_->curvedValue();
    const QPointF centre = QRectF(rect()).center();
    // The origin is moved to the centre for the scaling and back again; otherwise the cell would
    // shrink towards its top left corner.
    painter.translate(centre);
    painter.scale(shrink, shrink);
    painter.translate(-centre);

    // The half-pixel inset puts a one-pixel border on whole pixels and inside the widget, where it
    // is not cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(path, fill());
    double borderWidth = 1.0;
    QColor border = tokens.border;
    // On a phone the border switches at once and can mark the selected day; in the wide form it
    // fades with the hover and selection is not drawn.
    if (phone_) {
        const bool marked = view_.selected || hovered_ || pressed_;
        if (marked)
            border = tokens.primary;
        if (view_.selected)
            borderWidth = 2.0;
    } else {
        border = _mix(tokens.border, tokens.primary, hover_->curvedValue());
    }
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(path);

    const QDate day = _parse(view_.iso);
    const QString number = day.isValid() ? QString::number(day.day()) : QString();
    if (phone_) {
        painter.setFont(interFont(text_size::kBody, QFont::DemiBold));
        painter.setPen(tokens.foreground);
        const QRectF inner = box.adjusted(2, 6, -2, -6);
        // A day without work has just its number, in the middle. A worked one moves the number up
        // to make room for the hours below, and leaves out names and amount.
        if (!view_.lavorato) {
            painter.drawText(inner, Qt::AlignCenter, number);
            return;
        }
        painter.drawText(inner, Qt::AlignHCenter | Qt::AlignTop, number);
        painter.setFont(interFont(10, QFont::DemiBold));
        painter.setPen(tone::ink(tokens, QColor::fromRgba(registro_colours::kHoursGreen)));
        painter.drawText(inner, Qt::AlignHCenter | Qt::AlignBottom, oreFmt(view_.ore));
        return;
    }

    const QRectF inner = box.adjusted(8, 6, -8, -6);
    painter.setFont(interFont(text_size::kSmall, QFont::DemiBold));
    painter.setPen(tokens.foreground);
    const QFontMetricsF numberMetrics(painter.font());
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, number);
    // The names share the first line with the number, so they start 6 pixels after its measured
    // width: a two-digit day leaves them less room than a one-digit one.
    const double namesLeft = inner.left() + numberMetrics.horizontalAdvance(number) + 6;

    const QFont small = interFont(10);
    const QFontMetricsF metrics(small);
    painter.setFont(small);
    painter.setPen(tokens.mutedForeground);
    // At most kMaxNames names, then one more line with the count of the rest.
    QStringList lines = view_.clienti.mid(0, kMaxNames);
    if (!more().isEmpty())
        lines << more();
    // In a very narrow cell the number may pass the right edge; the width is then 0, not negative.
    const double width = std::max(0.0, inner.right() - namesLeft);
    double y = inner.top();
    for (const QString& line : lines) {
        painter.drawText(QRectF(namesLeft, y, width, metrics.height()),
                         Qt::AlignRight | Qt::AlignTop,
                         kit::elidedLine(metrics, line, Qt::ElideRight, width));
        y += metrics.height();
    }
    if (view_.lavorato) {
        painter.setFont(interFont(11, QFont::DemiBold));
        painter.setPen(tokens.foreground);
        const QFontMetricsF footerMetrics(painter.font());
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignBottom,
                         kit::elidedLine(footerMetrics, footer(), Qt::ElideRight, inner.width()));
    }
}

// Two records of the same thing: hovered_ changes at once for the phone border, hover_ moves
// gradually for the wide one.
void DayCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    hover_->forward();
    update();
}

void DayCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    hover_->reverse();
    update();
}

// Other buttons go to the base class, which leaves the event to the parent.
void DayCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    press_->forward();
    update();
}

// A release counts only after a left press on this cell. Letting go outside it undoes the pressed
// look without reporting the day, so a press can be cancelled by dragging away.
void DayCell::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    press_->reverse();
    update();
    if (rect().contains(event->position().toPoint()) && onTap_)
        onTap_(view_.iso);
}

// Gives the keyboard the same result as a click. Returning without the base call keeps the key
// from travelling on to the parent.
void DayCell::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onTap_) {
        onTap_(view_.iso);
        return;
    }
    QWidget::keyPressEvent(event);
}

RegistroCalendar::RegistroCalendar(std::function<void(const QString&)> onDay, QWidget* parent)
    : QWidget(parent), onDay_(std::move(onDay)), grid_(new QGridLayout(this)) {
    setObjectName(QStringLiteral("registro-calendario"));
    grid_->setContentsMargins(0, 0, 0, 0);
    for (int column = 0; column < 7; ++column) {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(interFont(text_size::kCaption, QFont::DemiBold));
        label->setForegroundRole(QPalette::PlaceholderText);
        header_.push_back(label);
        grid_->addWidget(label, 0, column);
        // Equal stretch gives all seven days the same share of the width, whatever their content.
        grid_->setColumnStretch(column, 1);
    }
    relayout();
}

QStringList RegistroCalendar::header() const {
    QStringList texts;
    for (const QLabel* label : header_) texts << label->text();
    return texts;
}

// The header row is not counted: 30 days and 5 blanks make 35 places, so 5 rows.
int RegistroCalendar::rows() const {
    return int(cells_.size() + blanks_.size()) / 7;
}

// Null for a day outside the month shown, since blanks carry no date.
DayCell* RegistroCalendar::cell(const QString& iso) const {
    for (DayCell* cell : cells_) {
        if (cell->view().iso == iso)
            return cell;
    }
    return nullptr;
}

// The date is reduced to the first of its month, so 17 May after 3 May changes nothing and the
// filled cells stay.
void RegistroCalendar::setMonth(QDate month) {
    const QDate first(month.year(), month.month(), 1);
    if (first == month_)
        return;
    month_ = first;
    // Deleting a widget also takes it out of the grid. The lists are cleared right after, before
    // anything can follow their old pointers.
    for (DayCell* cell : cells_) delete cell;
    for (QWidget* blank : blanks_) delete blank;
    cells_.clear();
    blanks_.clear();
    const std::vector<std::optional<QString>> celle = celleCalendario(first);
    for (std::size_t index = 0; index < celle.size(); ++index) {
        // Row 0 holds the weekday names, hence the + 1: index 9 lands in row 2, column 2.
        const int row = int(index / 7) + 1;
        const int column = int(index % 7);
        if (!celle[index]) {
            // An empty widget of cell height holds the place, so a row keeps its height beside the
            // real days.
            auto* blank = new QWidget(this);
            blank->setFixedHeight(phone_ ? DayCell::kPhoneHeight : DayCell::kWideHeight);
            blanks_.push_back(blank);
            grid_->addWidget(blank, row, column);
            continue;
        }
        auto* cell = new DayCell(onDay_, this);
        cell->setPhone(phone_);
        // Only the date is set, so the cell looks unworked until showMese() runs.
        cell->setView({.iso = *celle[index]});
        cells_.push_back(cell);
        grid_->addWidget(cell, row, column);
    }
}

// Goes by the cells, not by the month's data: each date on show is looked up, and days without a
// cell are ignored.
void RegistroCalendar::showMese(const MeseLavori& mese, const QHash<qint64, QString>& clienti,
                                const std::optional<QString>& selected) {
    for (DayCell* cell : cells_) {
        const QString iso = cell->view().iso;
        DayCellView view = DayCellView::of(iso, mese.giornoInBreve(iso), clienti);
        // The selection is recorded only in the phone form, so after a change from wide to phone
        // it appears with the next call of this method.
        view.selected = phone_ && selected == iso;
        cell->setView(std::move(view));
    }
}

void RegistroCalendar::setPhone(bool phone) {
    if (phone == phone_ && !header_.front()->text().isEmpty())
        return;
    phone_ = phone;
    relayout();
}

// Reads phone_, so that must be set first. Cells are adjusted in place and keep their views, and
// blanks get the same height as the days beside them.
void RegistroCalendar::relayout() {
    for (std::size_t index = 0; index < header_.size(); ++index)
        header_[index]->setText(phone_ ? kGiorni[int(index)].left(1).toUpper()
                                       : kGiorni[int(index)].toUpper());
    const int gap = phone_ ? kPhoneGap : kGap;
    grid_->setHorizontalSpacing(gap);
    grid_->setVerticalSpacing(gap);
    for (DayCell* cell : cells_) cell->setPhone(phone_);
    for (QWidget* blank : blanks_)
        blank->setFixedHeight(phone_ ? DayCell::kPhoneHeight : DayCell::kWideHeight);
}

}  // namespace vellutara
