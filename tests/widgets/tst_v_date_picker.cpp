/*
 * Tests the calendar dialog from its month arithmetic up to its pixels: the grid of a month, the
 * answer its buttons give, the limits on days and the slide between months. OpenPicker starts the
 * picker's coroutine, runs the entry animation to its end and keeps the dialog together with a
 * shared slot for the answer. That slot tells a picker that has not answered yet from one that
 * answered with no date. Time moves only when a test advances the manual clock, so a slide can be
 * stopped half way, and has to be settled before just one month is left.
 */
#include "controls/hoverable.h"
#include "controls/v_button.h"
#include "controls/v_date_picker.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "core/app_fonts.h"
#include "core/springs.h"
#include "core/theme.h"
#include "dialogs.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceAndSettle;
using vellutara::test::kDialogInPlaceMs;
using vellutara::test::kFrameMs;
using vellutara::test::PointerWindow;

namespace {

// Taken from the spring itself, so the waits below follow if its duration changes.
const int kMonthChange = VSpring::smooth.duration();

// Local time, at midnight unless an hour is given; midnight is also the form in which the picker
// answers.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// What the picker answered; shared with the coroutine, which may outlive the test.
struct PickedDate {
    // The outer optional is empty until the picker answers; the inner one is empty when the answer
    // is no date. A cancelled picker therefore leaves the outer one set and the inner one empty.
    std::shared_ptr<std::optional<std::optional<QDateTime>>> kept =
        std::make_shared<std::optional<std::optional<QDateTime>>>();
    bool arrived() const { return kept->has_value(); }
    // Dereferences the outer optional unchecked, so arrived() has to be true first.
    const std::optional<QDateTime>& value() const { return **kept; }
};

// Both parameters are taken by value, so they live in the coroutine's frame; a reference could
// dangle once the coroutine is suspended and the caller has gone on.
QCoro::Task<> keepPicked(QCoro::Task<std::optional<QDateTime>> task, PickedDate answer) {
    auto kept = answer.kept;
    *kept = co_await std::move(task);
}

// An open picker in a window, past its entry.
struct OpenPicker {
    PointerWindow window;
    PickedDate answer;
    QCoro::Task<> task;
    // Guarded pointers, which turn null instead of dangling if the route or the dialog is
    // destroyed after closing.
    QPointer<VDialogRoute> route;
    QPointer<DatePickerDialog> dialog;

    // Opens the picker and reports whether it is on show; a test must not touch dialog after a
    // false. Limits left out keep their defaults, from 1 January 2000 to 1 January 2100.
    bool open(QDateTime initial, VDatePickerLimits limits = {}) {
        // Tall enough for the whole picker.
        window.scope.resize(800, 600);
        if (!window.ready())
            return false;
        // The coroutine starts running at once and suspends while the dialog is open. It writes to
        // the same slot as answer, because copies of PickedDate share one pointer.
        task =
            keepPicked(showVDatePicker(window.page, std::move(initial), std::move(limits)), answer);
        advanceAndSettle(window, kDialogInPlaceMs);
        // Looked up only after the entry has run, and through the open route, so the dialog found
        // is the one belonging to that route.
        route = test::openDialog(&window.scope);
        dialog = route ? route->page()->findChild<DatePickerDialog*>() : nullptr;
        return dialog && dialog->isVisible();
    }

    void click(QWidget* widget) {
        test::clickThroughWindow(widget);
        window.settle();
    }

    // Lets the slide finish, so the month on show is the only one drawn.
    void settleMonth() { advanceAndSettle(window, kMonthChange + kFrameMs); }
};

// An empty string stands for a widget without an accessible interface, so a comparison with a name
// fails instead of crashing.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    return access ? access->text(QAccessible::Name) : QString();
}

class TestVDatePicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    // A failed check returns from its test at once, so the reduced motion one test switches on is
    // undone here, where it cannot leak into the next.
    void cleanup() {
        AnimationDriver::instance().setReduceMotion(false);
        AnimationDriver::instance().setManualClock(false);
    }

    void monthNamesAndInitials() {
        QCOMPARE(monthNames().size(), 12);
        QCOMPARE(monthNames().first(), QStringLiteral("Gennaio"));
        QCOMPARE(monthNames().last(), QStringLiteral("Dicembre"));
        // Joined into one string, the initials also prove their order: the week starts on Monday.
        QCOMPARE(weekdayInitials().join(QString()), QStringLiteral("LMMGVSD"));
        QCOMPARE(monthTitle(QDate(2025, 3, 18)), QStringLiteral("Marzo 2025"));
    }

    // Each month against the calendar itself: every day appears once, in order, in the
    // column of its weekday (Monday first), after `lead` blanks.
    void monthGridFollowsTheCalendar_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("lead");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("rowsWithDays");
        // Five blanks and 31 days fill 36 cells, one more than five rows of seven hold, hence the
        // sixth row.
        QTest::newRow("March 2025, from Saturday") << QDate(2025, 3, 1) << 5 << 31 << 6;
        QTest::newRow("September 2025, from Monday") << QDate(2025, 9, 1) << 0 << 30 << 5;
        QTest::newRow("June 2025, from Sunday") << QDate(2025, 6, 1) << 6 << 30 << 6;
        QTest::newRow("February 2024, leap") << QDate(2024, 2, 1) << 3 << 29 << 5;
        QTest::newRow("February 2025") << QDate(2025, 2, 1) << 5 << 28 << 5;
        // No blanks and 28 days fill exactly four rows, the fewest a month can take.
        QTest::newRow("February 2021, four rows") << QDate(2021, 2, 1) << 0 << 28 << 4;
        // Passes the last day of December instead of the first; the blanks must still be counted
        // from 1 December, a Sunday.
        QTest::newRow("any day picks its month") << QDate(2024, 12, 31) << 6 << 31 << 6;
    }
    void monthGridFollowsTheCalendar() {
        QFETCH(QDate, month);
        QFETCH(int, lead);
        QFETCH(int, days);
        QFETCH(int, rowsWithDays);
        const MonthGrid grid = monthGrid(month);
        QCOMPARE(grid.lead, lead);
        QCOMPARE(grid.days, days);
        // The next day due. While it is still 1 no day has been met, which is how leading blanks
        // are told from trailing ones.
        int expected = 1;
        int blanksBefore = 0;
        int rows = 0;
        for (int row = 0; row < MonthGrid::kRows; ++row) {
            bool any = false;
            for (int column = 0; column < MonthGrid::kColumns; ++column) {
                const int day = grid.dayAt(row, column);
                if (day == 0) {
                    // Blanks after the last day are skipped without counting, so blanksBefore can
                    // be compared with lead.
                    if (expected == 1)
                        ++blanksBefore;
                    continue;
                }
                any = true;
                QCOMPARE(day, expected++);
                // Qt numbers weekdays from 1 for Monday to 7 for Sunday, and columns start at 0.
                QCOMPARE(column + 1, QDate(month.year(), month.month(), day).dayOfWeek());
            }
            QCOMPARE(grid.rowHasDays(row), any);
            rows += any ? 1 : 0;
        }
        // After the last match expected stands one past the final day, so 31 days leave it at 32.
        // This catches a grid that stops early, which the checks inside the loop would not notice.
        QCOMPARE(expected - 1, days);
        QCOMPARE(blanksBefore, lead);
        QCOMPARE(rows, rowsWithDays);
    }

    void marchTwentyTwentyFiveEndsAloneInTheSixthRow() {
        const MonthGrid grid = monthGrid(QDate(2025, 3, 1));
        QCOMPARE(grid.dayAt(0, 4), 0);
        QCOMPARE(grid.dayAt(0, 5), 1);
        // Cell 35 counted from 0, less five blanks, plus one, gives day 31.
        QCOMPARE(grid.dayAt(5, 0), 31);
        for (int column = 1; column < MonthGrid::kColumns; ++column)
            QCOMPARE(grid.dayAt(5, column), 0);
    }

    void monthChangesRollOverTheYear_data() {
        QTest::addColumn<QDateTime>("initial");
        QTest::addColumn<int>("step");
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("title");
        QTest::newRow("back from January")
            << at(2025, 1, 20) << -1 << QDate(2024, 12, 1) << "Dicembre 2024";
        QTest::newRow("forward from December")
            << at(2024, 12, 31) << 1 << QDate(2025, 1, 1) << "Gennaio 2025";
        // February has no 31st, so stepping the full date could spill or be clamped; the month on
        // show has to be plain 1 February.
        QTest::newRow("forward from 31 January")
            << at(2025, 1, 31) << 1 << QDate(2025, 2, 1) << "Febbraio 2025";
    }
    void monthChangesRollOverTheYear() {
        QFETCH(QDateTime, initial);
        QFETCH(int, step);
        QFETCH(QDate, shown);
        QFETCH(QString, title);
        OpenPicker picker;
        QVERIFY(picker.open(initial));
        picker.click(step < 0 ? picker.dialog->previousButton() : picker.dialog->nextButton());
        QCOMPARE(picker.dialog->month(), shown);
        QCOMPARE(picker.dialog->title(), title);
        // The step doubles as the sign of the direction: -1 for back, 1 for forward.
        QCOMPARE(picker.dialog->direction(), step);
        // The selection stays where it was.
        QCOMPARE(picker.dialog->selected(), initial.date());
        picker.settleMonth();
        // dayCell() counts within the month on show, so its first cell must carry the new month's
        // name.
        QCOMPARE(picker.dialog->dayCell(1)->accessibleName(), "1 " + title);
        QVERIFY(picker.route->isOpen());
    }

    void chooseAtOnceGivesTheInitialDayAtMidnight() {
        OpenPicker picker;
        // Opened with a time of day, to show that only the date of the initial value reaches the
        // answer.
        QVERIFY(picker.open(at(2025, 5, 15, 17, 30)));
        QCOMPARE(picker.dialog->month(), QDate(2025, 5, 1));
        picker.click(picker.dialog->chooseButton());
        QVERIFY(picker.answer.arrived());
        QCOMPARE(picker.answer.value(), std::optional<QDateTime>(at(2025, 5, 15)));
        QCOMPARE(picker.answer.value()->time(), QTime(0, 0));
    }

    void aTappedDayIsSelectedAndChosen() {
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 5, 15, 17, 30)));
        picker.click(picker.dialog->dayCell(22));
        QCOMPARE(picker.dialog->selected(), QDate(2025, 5, 22));
        // A tap only moves the selection; the answer waits for the button.
        QVERIFY(!picker.answer.arrived());
        QVERIFY(picker.route->isOpen());
        // Another month, then a day there.
        picker.click(picker.dialog->nextButton());
        picker.settleMonth();
        // The same call now reaches June's cell, so the answer must combine the new month with the
        // day tapped there.
        picker.click(picker.dialog->dayCell(3));
        picker.click(picker.dialog->chooseButton());
        QCOMPARE(picker.answer.value(), std::optional<QDateTime>(at(2025, 6, 3)));
    }

    void cancelAndDismissalGiveNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Annulla") << "cancel";
        QTest::newRow("barrier") << "barrier";
        QTest::newRow("Escape") << "escape";
    }
    void cancelAndDismissalGiveNothing() {
        QFETCH(QString, how);
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 5, 15)));
        // Moves the selection away from the initial day first, so an answer given by mistake could
        // not pass for an untouched picker.
        picker.click(picker.dialog->dayCell(20));
        if (how == "cancel") {
            picker.click(picker.dialog->cancelButton());
        } else if (how == "barrier") {
            QWindow* window = picker.window.scope.windowHandle();
            // Near the window's corner, well away from the card, so the click lands on the
            // barrier.
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            // Sent to whatever holds the focus, so this also relies on the dialog having taken it
            // when it opened.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        picker.window.settle();
        // Dismissal has to finish the coroutine with no date; leaving it waiting would be a
        // different result.
        QVERIFY(picker.answer.arrived());
        QCOMPARE(picker.answer.value(), std::nullopt);
        // The click on the barrier must not fall through to the page beneath.
        QCOMPARE(picker.window.page->presses, 0);
        // The answer comes before the exit animation ends; the overlay entry is gone only once
        // that has run.
        advanceAndSettle(picker.window, VDialogRoute::kExitMs + kFrameMs);
        QCOMPARE(kit::OverlayLayer::of(&picker.window.scope)->entries().size(), size_t(0));
    }

    // With the first date 1 January 2020, December 2019 is still reachable but inert.
    void daysOutsideTheLimitsAreInertWhileNavigationWorks() {
        OpenPicker picker;
        // Only the first date is given, so the last keeps its default.
        QVERIFY(picker.open(at(2020, 1, 5), {.firstDate = at(2020, 1, 1)}));
        QVERIFY(picker.dialog->dayCell(1)->isInteractive());
        picker.click(picker.dialog->previousButton());
        picker.settleMonth();
        QCOMPARE(picker.dialog->month(), QDate(2019, 12, 1));
        for (int day = 1; day <= 31; ++day)
            QVERIFY2(!picker.dialog->dayCell(day)->isInteractive(),
                     qPrintable(QString::number(day)));

        Hoverable* cell = picker.dialog->dayCell(24);
        test::pointerOnto(cell);
        // The pointer is known to be over the cell, yet an inert cell does not count as hovered
        // and so gets no tint.
        QVERIFY(cell->isPointerInside());
        QVERIFY(!cell->isHovered());
        picker.click(cell);
        QCOMPARE(picker.dialog->selected(), QDate(2020, 1, 5));
        QVERIFY(picker.route->isOpen());
        // Calls select() directly, past the cells, so the dialog itself must refuse the day.
        picker.dialog->select(QDate(2019, 12, 24));
        QCOMPARE(picker.dialog->selected(), QDate(2020, 1, 5));

        picker.click(picker.dialog->previousButton());
        QCOMPARE(picker.dialog->month(), QDate(2019, 11, 1));
        // Two steps forward from November lead through December back to January; settling once
        // after both is enough.
        picker.click(picker.dialog->nextButton());
        picker.click(picker.dialog->nextButton());
        picker.settleMonth();
        Hoverable* open = picker.dialog->dayCell(9);
        test::pointerOnto(open);
        QVERIFY(open->isHovered());
        picker.click(open);
        QCOMPARE(picker.dialog->selected(), QDate(2020, 1, 9));
    }

    // A day stands for its midnight, which must lie between the two limits, both included. With
    // noon on 10 March as the first date, that day's midnight comes too early and the day is
    // refused; with the same noon as the last date, it is accepted.
    void limitsCompareAsInstants_data() {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("selectable");
        const QDateTime noon = at(2025, 3, 10, 12);
        QTest::newRow("first date's own day, after midnight")
            << noon << at(2100, 1, 1) << QDate(2025, 3, 10) << false;
        QTest::newRow("the day after it") << noon << at(2100, 1, 1) << QDate(2025, 3, 11) << true;
        QTest::newRow("last date's own day, after midnight")
            << at(2000, 1, 1) << noon << QDate(2025, 3, 10) << true;
        QTest::newRow("the day after the last")
            << at(2000, 1, 1) << noon << QDate(2025, 3, 11) << false;
        QTest::newRow("first date at midnight")
            << at(2025, 3, 10) << at(2100, 1, 1) << QDate(2025, 3, 10) << true;
        QTest::newRow("default limits, last")
            << at(2000, 1, 1) << at(2100, 1, 1) << QDate(2100, 1, 1) << true;
        QTest::newRow("default limits, after")
            << at(2000, 1, 1) << at(2100, 1, 1) << QDate(2100, 1, 2) << false;
    }
    void limitsCompareAsInstants() {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(QDate, day);
        QFETCH(bool, selectable);
        OpenPicker picker;
        // Opens on the day under test even when it is not selectable, so its month is on show and
        // its cell can be asked for.
        QVERIFY(picker.open(QDateTime(day, QTime(9, 0)), {.firstDate = first, .lastDate = last}));
        QCOMPARE(picker.dialog->isSelectable(day), selectable);
        // The rule and the cell drawn from it have to agree.
        QCOMPARE(picker.dialog->dayCell(day.day())->isInteractive(), selectable);
    }

    // "Oggi" and "Scegli" never answer a day outside the limits: the nearest selectable day
    // stands in, and limits without any day give nothing.
    void todayAndChooseStayWithinTheLimits_data() {
        const QDate today = QDate::currentDate();
        QTest::addColumn<QString>("button");
        QTest::addColumn<QDateTime>("initial");
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("Scegli before the first date")
            << "choose" << at(2019, 6, 1) << at(2020, 1, 1) << at(2021, 1, 1) << QDate(2020, 1, 1);
        // The last limit is 18:00 on 1 January 2021; that day's midnight is earlier, so the day
        // itself is still the nearest one allowed.
        QTest::newRow("Scegli after the last date") << "choose" << at(2022, 6, 1) << at(2020, 1, 1)
                                                    << at(2021, 1, 1, 18) << QDate(2021, 1, 1);
        // Midnight of 1 January comes before 08:00, so the first day allowed is the 2nd.
        QTest::newRow("Scegli before a first date past midnight")
            << "choose" << at(2019, 6, 1) << at(2020, 1, 1, 8) << at(2021, 1, 1)
            << QDate(2020, 1, 2);
        QTest::newRow("Scegli within") << "choose" << at(2020, 6, 1, 23, 59) << at(2020, 1, 1)
                                       << at(2021, 1, 1) << QDate(2020, 6, 1);
        const QDateTime juneEnd = at(2020, 6, 30);
        QTest::newRow("Oggi after the last date")
            << "today" << at(2020, 6, 1) << at(2020, 1, 1) << juneEnd << juneEnd.date();
        // Counted from the current day, so the first date lies ahead of today whenever the test
        // runs.
        const QDateTime future = QDateTime(today.addDays(400), QTime(0, 0));
        QTest::newRow("Oggi before the first date")
            << "today" << future << future << at(2100, 1, 1) << today.addDays(400);
        // Both limits fall on 1 June, at 12:00 and 18:00, with no midnight between them, so no day
        // qualifies. An invalid QDate marks such rows.
        QTest::newRow("Scegli with no day between the limits")
            << "choose" << at(2020, 6, 1, 12) << at(2020, 6, 1, 12) << at(2020, 6, 1, 18)
            << QDate();
        QTest::newRow("Oggi with the limits reversed")
            << "today" << at(2020, 6, 1) << at(2021, 1, 1) << at(2020, 1, 1) << QDate();
    }
    void todayAndChooseStayWithinTheLimits() {
        QFETCH(QString, button);
        QFETCH(QDateTime, initial);
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(QDate, expected);
        OpenPicker picker;
        QVERIFY(picker.open(initial, {.firstDate = first, .lastDate = last}));
        picker.click(button == "today" ? picker.dialog->todayButton()
                                       : picker.dialog->chooseButton());
        QVERIFY(picker.answer.arrived());
        // Turns the row's invalid date into the empty answer, and a valid one into its midnight.
        const std::optional<QDateTime> expectedAnswer =
            expected.isValid() ? std::optional<QDateTime>(QDateTime(expected, QTime(0, 0)))
                               : std::nullopt;
        QCOMPARE(picker.answer.value(), expectedAnswer);
    }

    void todayWithinTheLimitsIsToday() {
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 5, 15, 17, 30)));
        // Read before and after the click, so the test holds even if midnight passes in between.
        const QDate before = QDate::currentDate();
        picker.click(picker.dialog->todayButton());
        const QDate after = QDate::currentDate();
        // Checks both levels of the optional, because the next statement dereferences them.
        QVERIFY(picker.answer.arrived() && picker.answer.value());
        const QDateTime answer = *picker.answer.value();
        QCOMPARE(answer.time(), QTime(0, 0));
        QVERIFY(answer.date() == before || answer.date() == after);
    }

    // The new month fades in on the smooth spring from the side it comes from; the old one
    // fades out, drifting the same way; then only the new month is left, in place.
    void monthChangeSlidesInTheDirectionOfTravel_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("forward, from the right") << 1;
        QTest::newRow("back, from the left") << -1;
    }
    void monthChangeSlidesInTheDirectionOfTravel() {
        QFETCH(int, step);
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 5, 15)));
        QCOMPARE(picker.dialog->gridLayers().size(), 1);
        // The pages are children of the grid, whose width sets the length of the slide.
        QWidget* grid = picker.dialog->gridLayers().first().page->parentWidget();
        picker.click(step > 0 ? picker.dialog->nextButton() : picker.dialog->previousButton());

        // Layers are listed oldest first, so the last one is the month arriving. The clock has not
        // moved since the click, so it still stands at its starting point.
        auto layers = picker.dialog->gridLayers();
        QCOMPARE(layers.size(), 2);
        QCOMPARE(layers.last().month, QDate(2025, 5 + step, 1));
        QCOMPARE(layers.last().value, 0.0);
        const int slide = int(std::lround(DatePickerDialog::kSlide * grid->width()));
        // Forward starts to the right at a positive x, back to the left at a negative one;
        // multiplying by step lets one check serve both rows.
        QCOMPARE(layers.last().page->x(), step * slide);
        QCOMPARE(layers.first().page->x(), 0);

        advanceAndSettle(picker.window, kMonthChange / 2);
        layers = picker.dialog->gridLayers();
        QCOMPARE(layers.size(), 2);
        const auto arriving = layers.last();
        const auto leaving = layers.first();
        // The spring has covered far more than half the way; the way out is linear.
        QVERIFY2(arriving.value > 0.8 && arriving.value < 1.05,
                 qPrintable(QString::number(arriving.value)));
        QVERIFY2(qAbs(leaving.value - 0.5) < 0.05, qPrintable(QString::number(leaving.value)));
        // Still on the side it came from, or already in place, with less than a quarter of the
        // slide to go.
        QVERIFY(step * arriving.page->x() >= 0 && std::abs(arriving.page->x()) < slide / 4);
        // Half of the way out is over, so the old page should be about half a slide from its
        // place; a third and two thirds leave room for rounding.
        QVERIFY(step * leaving.page->x() > slide / 3);
        QVERIFY(std::abs(leaving.page->x()) < 2 * slide / 3);

        // The extra frame carries the clock past the end, where the old layer is dropped.
        advanceAndSettle(picker.window, kMonthChange / 2 + kFrameMs);
        layers = picker.dialog->gridLayers();
        QCOMPARE(layers.size(), 1);
        QCOMPARE(layers.first().month, QDate(2025, 5 + step, 1));
        QCOMPARE(layers.first().value, 1.0);
        QCOMPARE(layers.first().page->x(), 0);
    }

    // Clicks faster than the slide: every month but the last leaves, and the last one
    // answers taps while it is still sliding in.
    void quickChangesLeaveOnlyTheLastMonth() {
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 5, 15)));
        picker.click(picker.dialog->nextButton());
        // June has been arriving for 100 ms when the next click turns it round, so it takes about
        // 100 ms to leave again.
        advanceAndSettle(picker.window, 100);
        picker.click(picker.dialog->nextButton());
        // June leaves the way it came, in the time it had come in for.
        advanceAndSettle(picker.window, 50);
        // Another 50 ms on, June is half way out, May is still leaving and July is arriving, which
        // makes three layers.
        QCOMPARE(picker.dialog->gridLayers().size(), 3);
        QCOMPARE(picker.dialog->month(), QDate(2025, 7, 1));
        // Three pages are drawn at this moment, but dayCell() must give July's cell, and that cell
        // must already take the click.
        picker.click(picker.dialog->dayCell(14));
        QCOMPARE(picker.dialog->selected(), QDate(2025, 7, 14));
        picker.settleMonth();
        QCOMPARE(picker.dialog->gridLayers().size(), 1);
        QCOMPARE(picker.dialog->gridLayers().first().month, QDate(2025, 7, 1));
    }

    // With reduced motion the new month is simply there, the old one gone at once.
    void reducedMotionChangesMonthAtOnce() {
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 5, 15)));
        // Switched on after opening, so the entry animation runs as usual and only the month
        // changes are affected.
        AnimationDriver::instance().setReduceMotion(true);
        picker.click(picker.dialog->nextButton());
        picker.click(picker.dialog->nextButton());
        // The clock is not advanced after the clicks, so nothing may depend on a later frame to
        // put the page in place.
        const auto layers = picker.dialog->gridLayers();
        QCOMPARE(layers.size(), 1);
        QCOMPARE(layers.first().month, QDate(2025, 7, 1));
        QCOMPARE(layers.first().value, 1.0);
        QCOMPARE(layers.first().page->x(), 0);
        picker.click(picker.dialog->dayCell(4));
        QCOMPARE(picker.dialog->selected(), QDate(2025, 7, 4));
    }

    // A blank sixth row is lower than a row of days, so the grid is as tall as its month.
    void gridHeightFollowsTheMonth() {
        OpenPicker picker;
        // January 2021 starts on a Friday: four blanks and 31 days fill exactly five rows and
        // leave one blank. February starts on a Monday with 28 days, so it fills four and leaves
        // two.
        QVERIFY(picker.open(at(2021, 1, 10)));
        QWidget* grid = picker.dialog->gridLayers().first().page->parentWidget();
        const int january = grid->height();
        QCOMPARE(january, 5 * DatePickerDialog::kDayRowHeight + DatePickerDialog::kBlankRowHeight);
        picker.click(picker.dialog->nextButton());
        picker.settleMonth();
        QCOMPARE(grid->height(),
                 4 * DatePickerDialog::kDayRowHeight + 2 * DatePickerDialog::kBlankRowHeight);
    }

    void selectedDayAndTodayAreDrawn() {
        OpenPicker picker;
        const QDate today = QDate::currentDate();
        // Stays in the current month, so both cells are on one page: from the 14th it goes to the
        // 21st, from the 15th back to the 8th.
        const QDate other = today.day() < 15 ? today.addDays(7) : today.addDays(-7);
        QVERIFY(picker.open(QDateTime(other, QTime(0, 0))));
        const QColor primary = picker.window.scope.tokens().primary;
        const auto pixelAt = [](QWidget* cell, QPointF at) {
            return cell->grab().toImage().pixelColor(at.toPoint());
        };
        // Allows a difference below 24 in each channel, because smoothed edges blend with the
        // background.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
                   qAbs(a.blue() - b.blue()) < 24;
        };
        // The selected day is filled; today has a ring in the same colour and a clear middle.
        Hoverable* selected = picker.dialog->dayCell(other.day());
        QVERIFY(near(pixelAt(selected, QPointF(selected->width() / 2.0, 6)), primary));
        Hoverable* ring = picker.dialog->dayCell(today.day());
        // The circle is centred in the cell's height, so its upper edge, where the ring is drawn,
        // lies at half of what is left over.
        const double top = (ring->height() - DatePickerDialog::kCircle) / 2.0;
        QVERIFY(near(pixelAt(ring, QPointF(ring->width() / 2.0, top)), primary));
        // A few pixels further in, the ring is left behind and the cell must not show the primary
        // colour.
        QVERIFY(!near(pixelAt(ring, QPointF(ring->width() / 2.0, 8)), primary));
        picker.click(ring);
        // Once today is selected the same point is filled, while the day selected before has lost
        // its fill.
        QVERIFY(near(pixelAt(ring, QPointF(ring->width() / 2.0, 8)), primary));
        QVERIFY(!near(pixelAt(selected, QPointF(selected->width() / 2.0, 8)), primary));
    }

    void hoverTintsAnEnabledDayOnTheSnappySpring() {
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 5, 15)));
        Hoverable* cell = picker.dialog->dayCell(20);
        // The picture before any hover, used twice: the tint must change it, and leaving must
        // bring it back exactly, with no trace of colour.
        const QImage resting = cell->grab().toImage();
        test::pointerOnto(cell);
        QVERIFY(cell->isHovered());
        // One frame beyond the spring, so the tint has reached its final strength.
        advanceAndSettle(picker.window, VSpring::snappy.duration() + kFrameMs);
        QVERIFY(cell->grab().toImage() != resting);
        test::pointerAway(&picker.window.scope);
        advanceAndSettle(picker.window, VSpring::snappy.duration() + kFrameMs);
        QCOMPARE(cell->grab().toImage(), resting);
    }

    void screenReadersHearNamesAndKinds() {
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 3, 7)));
        QCOMPARE(spokenName(picker.dialog->previousButton()), "Mese precedente");
        QCOMPARE(spokenName(picker.dialog->nextButton()), "Mese successivo");
        QCOMPARE(QAccessible::queryAccessibleInterface(picker.dialog->nextButton())->role(),
                 QAccessible::Button);
        // The name carries month and year, as a bare number would not tell which month is meant.
        QCOMPARE(spokenName(picker.dialog->dayCell(7)), "7 Marzo 2025");
        QCOMPARE(QAccessible::queryAccessibleInterface(picker.dialog->dayCell(7))->role(),
                 QAccessible::Button);
        QCOMPARE(spokenName(picker.dialog->chooseButton()), "Scegli");
        QAccessibleInterface* next =
            QAccessible::queryAccessibleInterface(picker.dialog->nextButton());
        // Presses through the accessibility interface instead of the pointer, and must change the
        // month just as a click does.
        next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(picker.dialog->month(), QDate(2025, 4, 1));
    }

    void theCardIsThreeHundredThirtyWideWithItsMargin() {
        OpenPicker picker;
        QVERIFY(picker.open(at(2025, 3, 7)));
        QCOMPARE(picker.dialog->card()->width(), DatePickerDialog::kCardWidth);
        QCOMPARE(picker.dialog->sizeHint().width(),
                 DatePickerDialog::kCardWidth + 2 * DatePickerDialog::kMargin);
        // What is left between the two paddings; the seven day columns have to fill it without a
        // remainder.
        const int inner = DatePickerDialog::kCardWidth - 2 * DatePickerDialog::kPadding;
        QCOMPARE(picker.dialog->dayCell(1)->width() * 7, inner);
        QCOMPARE(picker.dialog->dayCell(1)->height(), DatePickerDialog::kDayRowHeight);
        // Three equal thirds of what the two gaps of 8 leave, give or take the rounding.
        const int gaps = picker.dialog->chooseButton()->x() -
                         picker.dialog->cancelButton()->geometry().right() - 1 -
                         picker.dialog->todayButton()->width();
        // QRect::right() is the last column inside the rectangle, hence the extra one taken off.
        // What remains between the outer buttons, less the middle one's width, is both gaps
        // together.
        QCOMPARE(gaps, 16);
        for (VButton* button : {picker.dialog->cancelButton(), picker.dialog->todayButton(),
                                picker.dialog->chooseButton()}) {
            // Widths are whole pixels, so a third that does not come out even may be off by less
            // than one.
            QVERIFY(qAbs(button->width() - (inner - 16) / 3.0) < 1.0);
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestVDatePicker)
#include "tst_v_date_picker.moc"
