/*
 * Checks a month control from outside: what it reports when an arrow is used, what its title says,
 * how wide its parts are and what a screen reader is told. The control reports a wished month
 * through `onChanged` and waits for its owner to call `setMonth`, so the tests collect the reports
 * in a local list and play the owner themselves. Three tests put the navigator in a shown window,
 * because clicks and widths need a real layout; the title test builds it bare.
 */
#include "controls/month_navigator.h"
#include "controls/v_date_picker.h"
#include "controls/v_icon_button.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

using namespace vellutara;
using vellutara::test::PointerWindow;

class TestMonthNavigator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The start day matters as much as the month. Adding a month to 31 January with QDate gives 28
    // February 2025, but the row expects 1 February, so the day must be set to 1.
    void arrowsReportTheFirstDayOfTheNextMonth_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("step");
        QTest::addColumn<QDate>("reported");
        QTest::newRow("back from January") << QDate(2025, 1, 1) << -1 << QDate(2024, 12, 1);
        QTest::newRow("forward from December") << QDate(2024, 12, 1) << 1 << QDate(2025, 1, 1);
        QTest::newRow("forward from 31 January") << QDate(2025, 1, 31) << 1 << QDate(2025, 2, 1);
        QTest::newRow("back from 31 March") << QDate(2025, 3, 31) << -1 << QDate(2025, 2, 1);
        QTest::newRow("mid-month forward") << QDate(2025, 3, 17) << 1 << QDate(2025, 4, 1);
    }
    void arrowsReportTheFirstDayOfTheNextMonth() {
        QFETCH(QDate, month);
        QFETCH(int, step);
        QFETCH(QDate, reported);
        PointerWindow window;
        QList<QDate> calls;
        auto* navigator =
            window.add(new MonthNavigator({.month = month, .onChanged = [&calls](QDate first) {
                                               calls << first;
                                           }}));
        QVERIFY(window.ready());
        // Read before the click, so that a title which changed by itself would show up as a
        // difference.
        const QString before = navigator->titleLabel()->text();
        test::clickThroughWindow(step < 0 ? navigator->previousButton() : navigator->nextButton());
        // Comparing the whole list also fails on a second report from the same click.
        QCOMPARE(calls, QList<QDate>{reported});
        // It keeps no month of its own: the owner sets the one it stores.
        QCOMPARE(navigator->titleLabel()->text(), before);
        navigator->setMonth(reported);
        QCOMPARE(navigator->titleLabel()->text(), monthTitle(reported));
    }

    // The day given, the 18th, leaves no trace in the title.
    void showsTheMonthNameAndYear() {
        MonthNavigator navigator({.month = QDate(2025, 3, 18)});
        QCOMPARE(navigator.title(), QStringLiteral("Marzo 2025"));
        QCOMPARE(navigator.titleLabel()->text(), QStringLiteral("Marzo 2025"));
    }

    // Narrow on a desktop (the month in 150 pixels between two 34-pixel arrows); the whole
    // width on a phone, the month taking what the arrows leave.
    void widthOnDesktopAndPhone() {
        PointerWindow window(800);
        auto* navigator = window.add(new MonthNavigator({.month = QDate(2025, 9, 1),
                                                         .onChanged =
                                                             [](QDate) {
                                                             }}),
                                     Qt::Alignment());
        QVERIFY(window.ready());
        QVERIFY(!navigator->isPhoneForm());
        QCOMPARE(navigator->titleLabel()->width(), MonthNavigator::kTitleWidth);
        // With 34-pixel arrows this is 68, so the desktop control is 150 + 68 plus the padding on
        // both sides.
        const int arrows = int(2 * MonthNavigator::kButtonSide);
        QCOMPARE(navigator->width(),
                 MonthNavigator::kTitleWidth + arrows + 2 * MonthNavigator::kPadding);
        QCOMPARE(navigator->previousButton()->width(), int(MonthNavigator::kButtonSide));

        // The same navigator is resized in place, so it has to change form without being built
        // again.
        QVERIFY(window.resizeTo(420));
        QVERIFY(navigator->isPhoneForm());
        // The page margins take 24 pixels on each side: 420 - 48 leaves 372.
        const int column = 420 - 2 * 24;
        QCOMPARE(navigator->width(), column);
        // Phone arrows are at least 40 pixels wide.
        const int phoneArrows = navigator->previousButton()->width() * 2;
        QCOMPARE(navigator->titleLabel()->width(),
                 column - phoneArrows - 2 * MonthNavigator::kPadding);
        // One pixel of slack, since QRect::center and the halved width both round to whole pixels.
        QVERIFY(qAbs(navigator->titleLabel()->geometry().center().x() - navigator->width() / 2) <=
                1);

        // Back on desktop the title must return to its fixed width and not keep the stretched one.
        QVERIFY(window.resizeTo(800));
        QCOMPARE(navigator->titleLabel()->width(), MonthNavigator::kTitleWidth);
    }

    void screenReadersHearTheArrowsAndTheMonth() {
        PointerWindow window;
        QList<QDate> calls;
        auto* navigator = window.add(
            new MonthNavigator({.month = QDate(2025, 1, 1), .onChanged = [&calls](QDate first) {
                                    calls << first;
                                }}));
        QVERIFY(window.ready());
        QAccessibleInterface* previous =
            QAccessible::queryAccessibleInterface(navigator->previousButton());
        QCOMPARE(previous->role(), QAccessible::Button);
        QCOMPARE(previous->text(QAccessible::Name), QStringLiteral("Mese precedente"));
        const auto nameOf = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(nameOf(navigator->nextButton()), QStringLiteral("Mese successivo"));
        QCOMPARE(nameOf(navigator->titleLabel()), QStringLiteral("Gennaio 2025"));
        // Pressing through the accessibility action uses no pointer, yet must report as a click
        // does: January 2025 gives 1 December 2024.
        previous->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(calls, QList<QDate>{QDate(2024, 12, 1)});
    }
};

VELLUTARA_TEST_MAIN(TestMonthNavigator)
#include "tst_month_navigator.moc"
