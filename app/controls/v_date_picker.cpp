/*
 * Shows a month calendar in a dialog and gives the chosen day back as local midnight through a
 * coroutine. The dialog holds the selected day and the limits: the cells read both when they paint
 * and send taps back to select, which only marks a day. The month arrows go through go, which has
 * the switcher stack a new page over the leaving ones and animate them all; the last layer is the
 * month on show. The buttons end the dialog through close, and the day they pass is first clamped
 * to the limits, while a cancel passes none.
 */
#include "controls/v_date_picker.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/fixed_colours.h"
#include "controls/hoverable.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/overlay_layer.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vellutara {

const QStringList& monthNames() {
    static const QStringList names{
        QStringLiteral("Gennaio"), QStringLiteral("Febbraio"), QStringLiteral("Marzo"),
        QStringLiteral("Aprile"),  QStringLiteral("Maggio"),   QStringLiteral("Giugno"),
        QStringLiteral("Luglio"),  QStringLiteral("Agosto"),   QStringLiteral("Settembre"),
        QStringLiteral("Ottobre"), QStringLiteral("Novembre"), QStringLiteral("Dicembre")};
    return names;
}

// Starts on Monday, the same order in which monthGrid counts the blank cells.
const QStringList& weekdayInitials() {
    static const QStringList initials = {
        QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("M"), QStringLiteral("G"),
        QStringLiteral("V"), QStringLiteral("S"), QStringLiteral("D")};
    return initials;
}

// Needs a valid date, since the month is used as an index. The year is padded to four digits: 987
// is written 0987.
QString monthTitle(QDate anyDayOfMonth) {
    return monthNames().at(anyDayOfMonth.month() - 1) + QLatin1Char(' ') +
           QStringLiteral("%1").arg(anyDayOfMonth.year(), 4, 10, QLatin1Char('0'));
}

// Returns 0 for a blank cell. May 2024 starts on a Wednesday, so lead is 2: row 0, column 2 gives
// 0 + 2 - 2 + 1 = 1, column 0 gives -1 and so 0, and row 4, column 5 gives 32, past the 31 days
// and so 0.
int MonthGrid::dayAt(int row, int column) const {
    const int day = 7 * row + column - lead + 1;
    return day < 1 || day > days ? 0 : day;
}

// Looking at the two ends is enough. The first row always has a day in its last column, because
// lead is at most 6, and a later row with days always starts with one.
bool MonthGrid::rowHasDays(int row) const {
    return dayAt(row, 0) != 0 || dayAt(row, kColumns - 1) != 0;
}

// Counts the blanks before the 1st: September 2024 starts on a Sunday, so lead is 6 and its 30
// days reach cell 36, in the sixth row.
MonthGrid monthGrid(QDate anyDayOfMonth) {
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    // Monday is 1 and Sunday 7, so a month starting on Monday has no blank cells before it.
    return {.lead = first.dayOfWeek() - 1, .days = first.daysInMonth()};
}

namespace {

constexpr int kGridWidth = DatePickerDialog::kCardWidth - 2 * DatePickerDialog::kPadding;
constexpr double kHoverAlpha = 0.07;
constexpr double kDisabledAlpha = 0.4;
constexpr double kTodayRing = 1.5;

// Midnight in local time, the form in which days are compared with the limits and handed back to
// the caller.
QDateTime midnight(QDate day) {
    return QDateTime(day, QTime(0, 0));
}

// Inter at a pixel size that may hold a half pixel, which only the point size can carry.
QFont pickerFont(double pixelSize, QFont::Weight weight, const QWidget* forDpi) {
    QFont font = interFont(pixelSize, weight);
    // At 96 dots per inch 11.5 pixels become 11.5 * 72 / 96 = 8.625 points. Whole sizes keep the
    // font as interFont made it, and the lower bound of 1 rules out a division by zero.
    if (pixelSize != std::floor(pixelSize))
        font.setPointSizeF(pixelSize * 72.0 / std::max(1, forDpi->logicalDpiY()));
    return font;
}

QLabel* toneLabel(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    followTokens(label, [label](const VTokens& tokens) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tokens.foreground);
        label->setPalette(palette);
    });
    return label;
}

// One day of the grid: a circle that tints under the pointer, filled when selected, ringed
// when it is today, faded and inert outside the limits.
class DayCell : public Hoverable {
public:
    DayCell(DatePickerDialog* dialog, QDate date, QWidget* parent)
        : Hoverable(parent),
          dialog_(dialog),
          date_(date),
          hover_(new HoverSpring(VSpring::snappy, this)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QString::number(date.day()) + QLatin1Char(' ') + monthTitle(date));
        // Settled once, when the cell is built, so the dialog must have its limits before it
        // creates a month page.
        setInteractive(dialog->isSelectable(date));
        setOnTap([this] { dialog_->select(date_); });
        connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
        connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    }

    // Has no way back and needs none: a month shown again gets a new page with new cells.
    void retire() {
        setInteractive(false);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        const bool selected = dialog_->isSelected(date_);
        const bool enabled = dialog_->isSelectable(date_);
        // Read at every paint, so a dialog left open over midnight moves its ring.
        const bool today = date_ == QDate::currentDate();

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box =
            QRectF(rect()).adjusted(DatePickerDialog::kCellMargin, DatePickerDialog::kCellMargin,
                                    -DatePickerDialog::kCellMargin, -DatePickerDialog::kCellMargin);
        // The shorter side sets the diameter, so the mark stays a centred circle when the column
        // is wider or narrower than the row.
        const double side = std::min(box.width(), box.height());
        const QRectF circle(box.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side));
        painter.setPen(Qt::NoPen);
        if (selected) {
            painter.setBrush(tokens.primary);
        } else {
            QColor tint = fixed::tint(tokens.isDark);
            // A spring can swing below 0 or past 1, while an alpha has to stay between 0 and 1. At
            // rest the tint is fully transparent, so the circle drawn with it does not show.
            tint.setAlphaF(float(std::clamp(kHoverAlpha * hover_->value(), 0.0, 1.0)));
            painter.setBrush(tint);
        }
        painter.drawEllipse(circle);
        if (today && !selected) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(tokens.primary, kTodayRing));
            // A pen is centred on its path, so the ring moves in by half its width, 0.75 pixels,
            // to stay inside the circle.
            const double inset = kTodayRing / 2.0;
            painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
        }

        QColor ink = tokens.foreground;
        // Selected is tested before disabled: the day the dialog opens with may lie outside the
        // limits and still has to be readable on the filled circle.
        if (selected) {
            ink = QColor::fromRgba(fixed::kOnSolid);
        } else if (!enabled) {
            ink = tokens.mutedForeground;
            ink.setAlphaF(float(kDisabledAlpha));
        }
        painter.setPen(ink);
        painter.setFont(
            interFont(text_size::kBody, today || selected ? QFont::DemiBold : QFont::Normal));
        painter.drawText(circle, Qt::AlignCenter, QString::number(date_.day()));
    }

private:
    DatePickerDialog* dialog_;
    QDate date_;
    HoverSpring* hover_;
};

// One month's six rows of cells; only days have a widget, blanks are space.
class MonthPage : public QWidget {
public:
    MonthPage(DatePickerDialog* dialog, QDate month, QWidget* parent)
        : QWidget(parent), month_(month), grid_(monthGrid(month)) {
        // Created in day order, so that day n is at index n - 1, which cell relies on. The page is
        // their parent and deletes them.
        for (int day = 1; day <= grid_.days; ++day)
            cells_.push_back(new DayCell(dialog, QDate(month.year(), month.month(), day), this));
    }

    QDate month() const { return month_; }
    // Null for a day the month does not have, such as 31 in April.
    DayCell* cell(int day) const {
        return day >= 1 && day <= int(cells_.size()) ? cells_[size_t(day - 1)] : nullptr;
    }

    // Rows with and without days have their own heights, so the total can change from one month to
    // the next and the switcher has to adapt its size.
    int naturalHeight() const {
        int height = 0;
        for (int row = 0; row < MonthGrid::kRows; ++row) height += rowHeight(row);
        return height;
    }

    // A leaving month takes no pointer: the arriving one is the only one to answer.
    void retire() {
        for (DayCell* cell : cells_) cell->retire();
    }

    QSize sizeHint() const override { return {kGridWidth, naturalHeight()}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const double columnWidth = width() / double(MonthGrid::kColumns);
        int top = 0;
        for (int row = 0; row < MonthGrid::kRows; ++row) {
            for (int column = 0; column < MonthGrid::kColumns; ++column) {
                const int day = grid_.dayAt(row, column);
                if (day == 0)
                    continue;
                // Both edges are rounded from the same formula, so the right edge of one column is
                // the left edge of the next. With a width of 300 the first edges fall at 0, 43, 86
                // and 129, without gaps or overlaps.
                const int left = int(std::lround(column * columnWidth));
                const int right = int(std::lround((column + 1) * columnWidth));
                cell(day)->setGeometry(left, top, right - left, rowHeight(row));
            }
            top += rowHeight(row);
        }
    }

private:
    int rowHeight(int row) const {
        return grid_.rowHasDays(row) ? DatePickerDialog::kDayRowHeight
                                     : DatePickerDialog::kBlankRowHeight;
    }

    QDate month_;
    MonthGrid grid_;
    std::vector<DayCell*> cells_;
};

// The seven initials, each centred in a seventh of the width.
class WeekdayRow : public QWidget {
public:
    // The base widget is already constructed when font_ is initialised, so it can be asked for its
    // resolution here.
    WeekdayRow() : font_(pickerFont(11.5, QFont::DemiBold, this)) {
        setFixedHeight(QFontMetrics(font_).height());
        setAccessibleName(weekdayInitials().join(QLatin1Char(' ')));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font_);
        painter.setPen(VThemeScope::of(this).mutedForeground);
        const double columnWidth = width() / double(MonthGrid::kColumns);
        for (int column = 0; column < MonthGrid::kColumns; ++column) {
            painter.drawText(QRectF(column * columnWidth, 0, columnWidth, height()),
                             Qt::AlignCenter, weekdayInitials().at(column));
        }
    }

private:
    QFont font_;
};

}  // namespace

namespace date_picker_detail {

// Only the sign of step counts, and only for the glyph and the spoken name: the change of month
// itself is left to onPressed.
VIconButton* monthArrow(int step, double side, double glyphSize, std::function<void()> onPressed) {
    constexpr char32_t kPreviousGlyph = lucide::kChevronLeft;
    constexpr char32_t kNextGlyph = lucide::kChevronRight;
    auto* button = new VIconButton({.icon = step < 0 ? kPreviousGlyph : kNextGlyph,
                                    .onPressed = std::move(onPressed),
                                    .size = side,
                                    .iconSize = glyphSize});
    // Named for screen readers without a tooltip, which neither the picker nor the switcher
    // shows. The button described itself while it was built (its tap changed its state):
    // that description is dropped so the next question gets this one.
    const QString name =
        step < 0 ? QStringLiteral("Mese precedente") : QStringLiteral("Mese successivo");
    setControlAccess(button, {.role = QAccessible::Button,
                              .name = [name] { return name; },
                              .press =
                                  [button] {
                                      button->activate();
                                  }});
    if (QAccessibleInterface* described = QAccessible::queryAccessibleInterface(button))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(described));
    return button;
}

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that members have types local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
// The grid's place: the month on show over the months still leaving. A new month fades in
// on the smooth spring while sliding from the side it comes from; the old ones fade out
// linearly, sliding on in the same direction.
class MonthSwitcher : public QWidget {
public:
    MonthSwitcher(DatePickerDialog* dialog, QDate month) : dialog_(dialog) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        Layer& first = addLayer(month);
        // The opening month starts at its end value, so it appears in place and fully opaque
        // instead of fading in.
        first.controller->setValue(1.0);
        place();
    }

    void showMonth(QDate month, int direction) {
        direction_ = direction;
        // Collected first and started later: a layer that is dropped is erased from layers_, which
        // must not happen during a loop over it. The guarded pointers turn null if a controller is
        // deleted in between.
        std::vector<QPointer<kit::AnimationController>> leaving;
        for (Layer& layer : layers_) {
            layer.page->retire();
            using Status = kit::AnimationController::Status;
            const Status status = layer.controller->status();
            // Already on its way out from an earlier change, so it simply carries on.
            if (status == Status::Reverse || status == Status::Dismissed)
                continue;
            // Leaving from rest takes the linear way out; one still arriving keeps its spring
            // until it comes to rest.
            if (status == Status::Completed)
                layer.spring = false;
            leaving.push_back(layer.controller);
        }
        Layer& arriving = addLayer(month);
        arriving.spring = true;
        // Copied out of the layer because arriving refers into the vector, and an erase caused by
        // the calls below could leave that reference pointing at something else.
        QPointer<kit::AnimationController> entering = arriving.controller;
        updateGeometry();
        place();
        for (const auto& controller : leaving) {
            if (controller)
                controller->reverse();
        }
        if (entering)
            entering->forward();
    }

    MonthPage* current() const { return layers_.empty() ? nullptr : layers_.back().page; }

    // Listed from the oldest to the month on show, each with its eased value, the same one place
    // uses.
    QList<DatePickerDialog::GridLayer> layers() const {
        QList<DatePickerDialog::GridLayer> shown;
        for (const Layer& layer : layers_) {
            shown.append({layer.page, layer.page->month(), valueOf(layer)});
        }
        return shown;
    }

    // The cells ask the dialog for the selection while painting, so a repaint is all they need to
    // show a new one. Leaving months are included, as they are still visible.
    void refreshCells() {
        for (const Layer& layer : layers_) {
            const auto cells = layer.page->findChildren<QWidget*>();
            for (QWidget* cell : cells) cell->update();
        }
    }

    // As tall as the tallest layer, so no page is cut off during a change. The height can shrink
    // only once a leaving page has been dropped.
    QSize sizeHint() const override {
        int height = 0;
        for (const Layer& layer : layers_) height = std::max(height, layer.page->naturalHeight());
        return {kGridWidth, height};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // The switcher is the parent of page and controller, and the page owns its effect. With spring
    // set the progress goes through the spring curve, otherwise it is used as it is.
    struct Layer {
        MonthPage* page = nullptr;
        kit::AnimationController* controller = nullptr;
        QGraphicsOpacityEffect* effect = nullptr;
        bool spring = true;
    };

    // The returned reference holds only until layers_ next grows or shrinks.
    Layer& addLayer(QDate month) {
        auto* page = new MonthPage(dialog_, month, this);
        auto* effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
        auto* controller = new kit::AnimationController(VSpring::smooth.duration(), this);
        connect(controller, &kit::AnimationController::valueChanged, this, [this] { place(); });
        connect(controller, &kit::AnimationController::dismissed, this,
                [this, controller] { drop(controller); });
        layers_.push_back({page, controller, effect, true});
        // A child added to a parent that is already visible stays hidden until it is shown.
        // Raising it puts the new month above the leaving ones.
        page->show();
        page->raise();
        return layers_.back();
    }

    // Runs when a controller has gone back to its start, which means its month has faded out
    // completely.
    void drop(kit::AnimationController* controller) {
        const auto found = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& layer) {
            return layer.controller == controller;
        });
        // The month on show never leaves.
        if (found == layers_.end() || std::next(found) == layers_.end())
            return;
        // Takes the cells and the opacity effect with it. This can happen at once because the
        // signal being handled comes from the controller, not from the page.
        delete found->page;
        // Still inside its own signal.
        controller->deleteLater();
        layers_.erase(found);
        updateGeometry();
        place();
    }

    // The controller runs linearly from 0 to 1. The spring curve may pass 1 on the way, which
    // moves the page a little beyond its place and is why place clamps the opacity.
    double valueOf(const Layer& layer) const {
        const double t = layer.controller->value();
        return layer.spring ? VSpring::smooth.transform(t) : t;
    }

    void place() {
        const int width = this->width();
        for (const Layer& layer : layers_) {
            MonthPage* page = layer.page;
            const double value = valueOf(layer);
            // Zero when the page is fully in, and kSlide of the width when it is fully out, with
            // the sign given by direction_. At a value of 0.5 the page stands half that distance
            // away.
            const double shift = (1.0 - value) * DatePickerDialog::kSlide * direction_ * width;
            const int height = page->naturalHeight();
            // Centred vertically, since pages of different heights share the space: a page of 210
            // in a height of 240 starts at 15.
            page->setGeometry(int(std::lround(shift)), (this->height() - height) / 2, width,
                              height);
            const double opacity = std::clamp(value, 0.0, 1.0);
            layer.effect->setOpacity(opacity);
            // Switched off at full opacity, so a month at rest is painted directly instead of
            // through an offscreen image.
            layer.effect->setEnabled(opacity < 1.0);
        }
    }

    DatePickerDialog* dialog_;
    // Oldest first, with the month on show last. Not empty once constructed, because drop refuses
    // the last layer.
    std::vector<Layer> layers_;
    int direction_ = 1;
};
#pragma GCC diagnostic pop

}  // namespace date_picker_detail

// An invalid initial moment opens the picker on today. The limits are set in the initialiser list
// because the cells built in the body already ask for them, and the card goes in last, when all
// its parts exist.
DatePickerDialog::DatePickerDialog(QDateTime initial, VDatePickerLimits limits, QWidget* parent)
    : DialogCardPage(nullptr, kCardWidth + 2 * kMargin, parent),
      firstDate_(std::move(limits.firstDate)),
      lastDate_(std::move(limits.lastDate)) {
    const QDate day = initial.isValid() ? initial.date() : QDate::currentDate();
    // Kept on the first of the month, so that addMonths never has to shorten the day: a month
    // after 31 January would otherwise land on the last day of February.
    month_ = QDate(day.year(), day.month(), 1);
    // Not checked against the limits here; the choose button clamps it when the dialog closes.
    sel_ = day;

    previous_ = date_picker_detail::monthArrow(-1, 30, 16, [this] { go(-1); });
    next_ = date_picker_detail::monthArrow(1, 30, 16, [this] { go(1); });
    title_ = toneLabel(monthTitle(month_), interFont(15, QFont::DemiBold));
    switcher_ = new date_picker_detail::MonthSwitcher(this, month_);
    cancel_ = new VButton({.keepLabel = true,
                           .onPressed = [this] { close(std::nullopt); },
                           .label = QStringLiteral("Annulla"),
                           .variant = VVariant::secondary,
                           .expand = true});
    // Closes at once with today, or with the nearest day allowed, instead of only moving the grid
    // there. If the limits allow no day at all, it closes without one, like a cancel.
    today_ = new VButton({.keepLabel = true,
                          .onPressed = [this] { close(withinLimits(QDate::currentDate())); },
                          .label = QStringLiteral("Oggi"),
                          .variant = VVariant::secondary,
                          .expand = true});
    choose_ = new VButton({.keepLabel = true,
                           .onPressed = [this] { close(withinLimits(sel_)); },
                           .label = QStringLiteral("Scegli"),
                           .variant = VVariant::primary,
                           .expand = true});
    QWidget* column = kit::Column{kit::Row{previous_, kit::Flex(1, title_), next_},
                                  kit::Gap(10),
                                  new WeekdayRow,
                                  kit::Gap(6),
                                  switcher_,
                                  kit::Gap(14),
                                  kit::Row{kit::spacing(8), kit::Flex(1, cancel_),
                                           kit::Flex(1, today_), kit::Flex(1, choose_)}}
                          .build();

    setCard(dialogGlass(column, QMargins(kPadding, kPadding, kPadding, kPadding), false));
}

DatePickerDialog::~DatePickerDialog() = default;

bool DatePickerDialog::isSelectable(QDate day) const {
    // As instants: a first date later than midnight leaves its own day out.
    const QDateTime start = midnight(day);
    return start >= firstDate_ && start <= lastDate_;
}

// Follows the same rule as isSelectable. With a first date of 10 May at 09:00, midnight of the
// 10th is too early, so the first day becomes 11 May and an earlier day is moved up to it.
std::optional<QDate> DatePickerDialog::withinLimits(QDate day) const {
    QDate first = firstDate_.toLocalTime().date();
    if (midnight(first) < firstDate_)
        first = first.addDays(1);
    // Needs no correction like the first date: midnight of a day is not later than a moment within
    // that day.
    const QDate last = lastDate_.toLocalTime().date();
    // Also covers limits that are not valid dates. std::clamp requires the lower bound not to
    // exceed the upper one, so a reversed pair has to be caught before it.
    if (!first.isValid() || !last.isValid() || first > last)
        return std::nullopt;
    return std::clamp(day, first, last);
}

QString DatePickerDialog::title() const {
    return title_->text();
}

// Moves the month on show only. The selection stays, even when its day is no longer visible, and
// the limits do not stop the browsing.
void DatePickerDialog::go(int step) {
    direction_ = step < 0 ? -1 : 1;
    month_ = month_.addMonths(step);
    title_->setText(monthTitle(month_));
    switcher_->showMonth(month_, direction_);
}

// Marks the day and leaves the dialog open. The cells keep no copy of the selection, so they are
// repainted to move the filled circle.
void DatePickerDialog::select(QDate day) {
    if (!isSelectable(day))
        return;
    sel_ = day;
    switcher_->refreshCells();
}

// Looks only in the month on show, not in those still fading out.
Hoverable* DatePickerDialog::dayCell(int day) const {
    MonthPage* page = switcher_->current();
    return page ? page->cell(day) : nullptr;
}

QList<DatePickerDialog::GridLayer> DatePickerDialog::gridLayers() const {
    return switcher_->layers();
}

// Does nothing when the widget is not inside a dialog route. Popping without a value is how a
// cancel, or limits that allow no day, reaches the caller as an empty answer.
void DatePickerDialog::close(std::optional<QDate> day) {
    VDialogRoute* route = VDialogRoute::of(this);
    if (!route)
        return;
    if (day)
        route->pop(midnight(*day));
    else
        route->pop();
}

// The builder holds its own copies of the moment and the limits, so it does not depend on this
// frame's parameters. Closing the dialog by a click on the scrim is allowed and gives no date.
QCoro::Task<std::optional<QDateTime>> showVDatePicker(QWidget* context, QDateTime initial,
                                                      VDatePickerLimits limits) {
    // Named locals: GCC 12 destroys class temporaries of a co_await expression twice.
    VDialogBuilder builder = [initial, limits](VDialogRoute&) -> QWidget* {
        return new DatePickerDialog(initial, limits);
    };
    QCoro::Task<std::optional<QDateTime>> answer =
        showVDialog<QDateTime>(context, std::move(builder), true);
    const std::optional<QDateTime> chosen = co_await std::move(answer);
    co_return chosen;
}

}  // namespace vellutara
