/*
 * Drives a list that makes widgets just for the rows near its view, and checks what it built,
 * reused and placed. Rows holds the data and the counters and hands the list a RowBuilder; the
 * Items made by it report back to Rows when they are made, bound, clicked and destroyed. After a
 * change, settleRows() lets posted work through and checkBuiltRows() compares the widgets with the
 * list's own account of its rows. Data must change before the list is told, since the list may
 * bind rows during that very call. Glides run on the animation driver's manual clock.
 */
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "resident_memory.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <set>

using vellutara::kit::AnimationDriver;
using vellutara::kit::LazyList;
using vellutara::kit::RowBuilder;
using Hint = LazyList::ScrollHint;

namespace {

// Items point to their Rows and Rows makes Items, so one of the two has to be declared ahead.
struct Rows;

// A row as a screen would make it: a label and a button, as tall as its data says.
class Item : public QWidget {
public:
    Item(Rows* rows, int kind);
    ~Item() override;
    void bind(int row);
    // The list learns a row's height from here, so the value has to be right by the time bind()
    // returns.
    QSize sizeHint() const override { return {100, height_}; }

    // Not owned. The destructor still writes to it, so a test declares its Rows before the list,
    // which is then destroyed first.
    Rows* rows;
    // Fixed when the widget is made: a recycled item may change its row but not its kind.
    const int kind;
    // The row shown now, -1 until the first bind().
    int row = -1;
    QLabel* label;
    QPushButton* button;

private:
    int height_ = 0;
};

// The data behind a list and the bookkeeping of what the list did with it.
struct Rows {
    // Indexed by row, and the size is the row count. Tests edit it by hand and then tell the list
    // the same change.
    std::vector<int> heights;
    std::vector<int> kinds;  // empty: one kind
    int alive = 0;
    // Widgets made, as against rebound, which counts the times one was reused; together they show
    // whether recycling works.
    int built = 0;
    int rebound = 0;
    // Times a widget was handed a row of another kind. It must stay 0.
    int wrongKind = 0;
    // A set, so a row bound again on the way counts once and its size is the number of different
    // rows reached.
    std::set<int> bound;
    std::vector<int> clicked;

    explicit Rows(
        int count, std::function<int(int)> heightOf = [](int) { return 30; }) {
        for (int row = 0; row < count; ++row) heights.push_back(heightOf(row));
    }
    int kindOf(int row) const { return kinds.empty() ? 0 : kinds[row]; }

    // The callbacks keep a pointer to this object, so it must neither move nor go away while a
    // list uses them. Without recycling the rebind callback stays empty, and the list has to build
    // a new widget for each row it brings in.
    RowBuilder builder(bool recycle = true) {
        RowBuilder result;
        result.build = [this](int row) {
            ++built;
            auto* item = new Item(this, kindOf(row));
            item->bind(row);
            return item;
        };
        if (recycle) {
            result.rebind = [this](QWidget* widget, int row) {
                ++rebound;
                // The cast holds because the widgets the list passes back are the ones build made
                // above.
                auto* item = static_cast<Item*>(widget);
                if (item->kind != kindOf(row))
                    ++wrongKind;
                item->bind(row);
            };
        }
        // Decided when the builder is made: a test with several kinds has to fill kinds before it
        // sets up its list.
        if (!kinds.empty())
            result.kindOf = [this](int row) {
                return kindOf(row);
            };
        return result;
    }
};

Item::Item(Rows* owner, int itemKind) : rows(owner), kind(itemKind) {
    ++rows->alive;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    label = new QLabel(this);
    button = new QPushButton(QStringLiteral("Apri"), this);
    layout->addWidget(label, 1);
    layout->addWidget(button);
    // The row is read at the time of the click and not captured, so a recycled button reports the
    // row it shows now.
    QObject::connect(button, &QPushButton::clicked, [this] { rows->clicked.push_back(row); });
}

Item::~Item() {
    --rows->alive;
}

void Item::bind(int newRow) {
    // Used for new and for recycled widgets alike, so everything that depends on the row is set
    // again here.
    row = newRow;
    rows->bound.insert(newRow);
    height_ = rows->heights[newRow];
    label->setText(QStringLiteral("Riga %1").arg(newRow));
    // Announces the new size hint to whoever lays the widget out. A row that grows by itself is
    // noticed through this alone.
    updateGeometry();
}

Item* itemOf(const LazyList& list, int row) {
    // Null when the row has no widget at the moment, so callers that are not sure must check.
    return static_cast<Item*>(list.rowWidget(row));
}

// Only what is posted, without the rest of the event loop: the tests look at the list before
// the window system has had its turn.
void settleRows() {
    QCoreApplication::sendPostedEvents();
    // Deferred deletions may be held back for the event loop, so they get a step of their own;
    // otherwise widgets already given up would still count as alive.
    vellutara::test::flushDeletes();
}

// Every row in view has a widget showing that row, in the row's place, and no widget is
// placed further than one view height from the view.
QString checkBuiltRows(const LazyList& list) {
    // The result is the first fault found, or an empty string when there is none. It needs at
    // least one row in view, so an empty list cannot be checked with it.
    const int view = list.viewport()->height();
    const int first = list.firstVisibleRow();
    const int last = list.lastVisibleRow();
    if (first < 0 || last < first)
        return QStringLiteral("no row in view");
    // QRect::bottom() is the last pixel inside, so 0 already means that one line of the row shows.
    if (first > 0 && list.rowRect(first - 1).bottom() >= 0) {
        return QStringLiteral("row %1 is in view too").arg(first - 1);
    }
    // Likewise below: in a view 400 high, a row whose top is at 399 still shows one line.
    if (last + 1 < list.rowCount() && list.rowRect(last + 1).top() < view) {
        return QStringLiteral("row %1 is in view too").arg(last + 1);
    }
    for (int row = first; row <= last; ++row) {
        Item* item = itemOf(list, row);
        if (!item)
            return QStringLiteral("row %1 in view has no widget").arg(row);
        // The widget says which row it was last bound to; a difference means it was moved without
        // being bound again.
        if (item->row != row)
            return QStringLiteral("row %1 shows %2").arg(row).arg(item->row);
        if (!item->isVisible())
            return QStringLiteral("row %1 is hidden").arg(row);
        if (item->geometry() != list.rowRect(row)) {
            return QStringLiteral("row %1 is misplaced").arg(row);
        }
        if (!item->geometry().intersects(list.viewport()->rect())) {
            return QStringLiteral("row %1 is not in view").arg(row);
        }
    }
    // Three view heights, starting one above the view: for a view of 400 that is from -400 up to
    // 800.
    const QRect reach(0, -view, list.viewport()->width(), 3 * view);
    // This pass starts from the widgets instead of the rows, so it also finds those the list no
    // longer counts for any row.
    for (auto* child : list.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Headers, footers and other children are not Items and drop out here. Hidden Items may be
        // anywhere.
        auto* item = dynamic_cast<Item*>(child);
        if (item && item->isVisible() && !item->geometry().intersects(reach)) {
            return QStringLiteral("row %1 is built far from the view").arg(item->row);
        }
        // A widget waiting to be recycled would show a stale row over the live ones.
        if (item && item->isVisible() && list.rowWidget(item->row) != item) {
            return QStringLiteral("a spare widget still shows row %1").arg(item->row);
        }
    }
    return {};
}

struct ListFixture {
    LazyList list;
    // The size is set before the rows and before showing, so the first layout already has the
    // final view. By default that view is 400 high, about 14 rows of 30.
    explicit ListFixture(Rows& rows, QSize size = {320, 400}, bool recycle = true) {
        list.resize(size);
        list.setRows(rows.builder(recycle), int(rows.heights.size()));
        list.show();
        settleRows();
    }
};

void wheel(LazyList& list, QPoint angle, QPoint pixels = {}) {
    const QPointF at(list.viewport()->rect().center());
    // The angle is in eighths of a degree, 120 to a usual notch. Pixels stay null for a plain
    // wheel and are set for a touchpad.
    QWheelEvent event(at, list.viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list.viewport(), &event);
}

}  // namespace

class TestLazyList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With a manual clock a wheel glide stands still until a test calls advance(), so its middle
    // can be looked at.
    void init() { AnimationDriver::instance().setManualClock(true); }

    void tenThousandRowsScrollWithFewWidgets() {
        // Heights run from 30 to 70 and differ from row to row, so a wrong offset cannot hide
        // behind equal rows.
        Rows rows(10000, [](int row) { return 30 + (row * 7) % 41; });
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        QCOMPARE(list.firstVisibleRow(), 0);

        std::set<int> seen;
        int previousFirst = 0;
        int steps = 0;
        while (true) {
            const QString fault = checkBuiltRows(list);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            // The number of widgets has to depend on the view, not on the ten thousand rows.
            QVERIFY2(rows.alive < 100, qPrintable(QString::number(rows.alive)));
            // Measured heights replace estimates on the way; that must not throw the view back to
            // an earlier row.
            QVERIFY(list.firstVisibleRow() >= previousFirst);
            previousFirst = list.firstVisibleRow();
            for (int row = list.firstVisibleRow(); row <= list.lastVisibleRow(); ++row) {
                seen.insert(row);
            }
            // Both sides are read anew each time, because the maximum changes as rows are
            // measured.
            if (list.scrollPosition() == list.maximumScrollPosition())
                break;
            // A step of 40 is far below the view height, so each row has to come into view at some
            // step.
            list.setScrollPosition(list.scrollPosition() + 40);
            settleRows();
            ++steps;
        }
        // The heights average about 50, which makes some 500,000 pixels or about 12,500 steps of
        // 40.
        QVERIFY(steps > 10000);
        QCOMPARE(int(seen.size()), 10000);
        QCOMPARE(int(rows.bound.size()), 10000);
        QCOMPARE(list.lastVisibleRow(), 9999);
        // The last row ends exactly at the lower edge, with no room left below it.
        QCOMPARE(list.rowRect(9999).bottom() + 1, list.viewport()->height());
        // Every row measured: the content is exactly the rows.
        QCOMPARE(list.contentHeight(),
                 std::accumulate(rows.heights.begin(), rows.heights.end(), 0));
        QVERIFY(rows.built < 100);
    }

    void varyingHeightsAddUpOnceMeasured() {
        // The heights average 42 and add up to 12,600, away from the estimate of 50, so the first
        // total has to differ from the exact one.
        Rows rows(300, [](int row) { return row % 5 == 0 ? 90 : 20 + row % 3 * 10; });
        LazyList list;
        list.resize(320, 400);
        list.setEstimatedRowHeight(50);
        list.setSpacing(4);
        list.setPadding(QMargins(6, 8, 6, 10));
        auto* header = new QWidget;
        header->setFixedHeight(50);
        auto* footer = new QWidget;
        footer->setFixedHeight(30);
        list.setHeader(header);
        list.setFooter(footer);
        list.setRows(rows.builder(), 300);
        list.show();
        settleRows();

        const int rowsHeight = std::accumulate(rows.heights.begin(), rows.heights.end(), 0);
        // From the top: padding, header, gap, the rows with 299 gaps between them, gap, footer,
        // padding.
        const int exact = 8 + 50 + 4 + rowsHeight + 299 * 4 + 4 + 30 + 10;
        QVERIFY(list.contentHeight() != exact);  // the estimate stands in for most rows
        // Steps of 300 are shorter than the view of 400, so no row is passed over unmeasured. The
        // maximum is read again each time since it moves.
        while (list.scrollPosition() < list.maximumScrollPosition()) {
            list.setScrollPosition(list.scrollPosition() + 300);
        }
        QCOMPARE(list.contentHeight(), exact);
        // At the end the footer's top is 30 + 10 above the lower edge, and the side paddings leave
        // 320 - 12 = 308 of the width.
        QCOMPARE(footer->geometry(), QRect(6, list.viewport()->height() - 40, 308, 30));
        QCOMPARE(itemOf(list, 299)->geometry().bottom() + 1 + 4, footer->geometry().top());
        list.setScrollPosition(0);
        QCOMPARE(header->geometry(), QRect(6, 8, 308, 50));
        QCOMPARE(list.rowRect(0).top(), 8 + 50 + 4);
        QCOMPARE(list.rowRect(1).top(), list.rowRect(0).bottom() + 1 + 4);
        header->hide();
        // A hidden header gives up its gap too: the first row moves from 62 to 8, the padding
        // alone. The widget has to follow without a pass through the posted events.
        QCOMPARE(list.rowRect(0).top(), 8);
        QCOMPARE(itemOf(list, 0)->geometry().top(), 8);
    }

    void scrollToRowLandsWhereAsked_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("row");
        QTest::addColumn<Hint>("hint");
        QTest::addColumn<QString>("place");
        QTest::newRow("top, far below") << 0 << 1500 << Hint::Top << "top";
        QTest::newRow("centre, far below") << 0 << 1502 << Hint::Centre << "centre";
        // Visible scrolls as little as it can: a row below comes in at the lower edge, a row above
        // at the upper one.
        QTest::newRow("visible, from above") << 0 << 1505 << Hint::Visible << "bottom";
        QTest::newRow("visible, from below") << 40000 << 700 << Hint::Visible << "top";
        QTest::newRow("top, far above") << 40000 << 10 << Hint::Top << "top";
        // The ends of the list win over the hint: nothing lies above the first row to centre it
        // with, and nothing below the last to bring it to the top.
        QTest::newRow("centre, the first row") << 40000 << 0 << Hint::Centre << "top";
        QTest::newRow("top, the last row") << 0 << 1999 << Hint::Top << "bottom";
    }
    void scrollToRowLandsWhereAsked() {
        QFETCH(int, start);
        QFETCH(int, row);
        QFETCH(Hint, hint);
        QFETCH(QString, place);
        // The estimate (30, the first row) is far from most rows: only measuring places them.
        Rows rows(2000, [](int index) { return index == 0 ? 30 : 24 + (index * 13) % 57; });
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        // A start of 40,000 is beyond row 700 even at the mean true height of about 52 (40,000 /
        // 52 is row 769), so the rows meant to be above the view are.
        list.setScrollPosition(start);
        list.scrollToRow(row, hint);
        settleRows();

        const QRect rect = list.rowRect(row);
        const int view = list.viewport()->height();
        // The true height and not the estimate of 30: the target was measured before it was
        // placed.
        QCOMPARE(rect.height(), rows.heights[row]);
        QCOMPARE(itemOf(list, row)->geometry(), rect);
        if (place == "top")
            QCOMPARE(rect.top(), 0);
        if (place == "bottom")
            QCOMPARE(rect.bottom() + 1, view);
        // With a row 60 high in a view of 400 the top would be at 170.
        if (place == "centre")
            QCOMPARE(rect.top(), (view - rect.height()) / 2);
    }

    void visibleRowDoesNotMove() {
        Rows rows(500);
        ListFixture fixture(rows);
        fixture.list.setScrollPosition(3000);
        // Row 100 is at the top at 3,000, so row 103 lies wholly in view and asking for it must
        // not scroll.
        const int row = fixture.list.firstVisibleRow() + 3;
        fixture.list.scrollToRow(row, Hint::Visible);
        QCOMPARE(fixture.list.scrollPosition(), 3000);
    }

    void firstVisibleRowStaysPut_data() {
        QTest::addColumn<QString>("change");
        // How far the index of the row at the top moves. Its place on the screen must not move in
        // any of the cases.
        QTest::addColumn<int>("shift");
        QTest::newRow("100 inserted above") << "insert above" << 100;
        QTest::newRow("50 removed above") << "remove above" << -50;
        QTest::newRow("inserted below") << "insert below" << 0;
        QTest::newRow("count grown at the end") << "grow" << 0;
        QTest::newRow("everything reset") << "reset" << 0;
    }
    void firstVisibleRowStaysPut() {
        QFETCH(QString, change);
        QFETCH(int, shift);
        Rows rows(1000, [](int row) { return 28 + row % 4 * 6; });
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        list.scrollToRow(500, Hint::Top);
        // Thirteen pixels into row 500, which is 28 high: the offset inside the row has to survive
        // too, not just the row itself.
        list.setScrollPosition(list.scrollPosition() + 13);
        const int first = list.firstVisibleRow();
        const int top = list.rowRect(first).top();
        QCOMPARE(first, 500);
        QCOMPARE(top, -13);

        if (change == "insert above") {
            // The data comes first, as the list may bind rows during the call that follows.
            rows.heights.insert(rows.heights.begin() + 100, 100, 44);
            list.insertRows(100, 100);
        } else if (change == "remove above") {
            // Rows 10 to 59, the same fifty that the list is told about.
            rows.heights.erase(rows.heights.begin() + 10, rows.heights.begin() + 60);
            list.removeRows(10, 50);
        } else if (change == "insert below") {
            // Row 505 is below the top row but inside the view, so the rows after it are pushed
            // down while the top one stays.
            rows.heights.insert(rows.heights.begin() + 505, 3, 60);
            list.insertRows(505, 3);
        } else if (change == "grow") {
            rows.heights.resize(1500, 30);
            list.setRowCount(1500);
        } else {
            // The count is unchanged, yet the rows may hold anything now; the list keeps its place
            // and binds again.
            list.reset(1000);
        }
        settleRows();
        QCOMPARE(list.firstVisibleRow(), first + shift);
        QCOMPARE(list.rowRect(first + shift).top(), top);
        // Widgets that changed index were rebound: nothing shows a stale row.
        const QString fault = checkBuiltRows(list);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const int anchor = first + shift;
        // The label shows the new number: after 100 rows inserted above, the row once called 500
        // must read 600.
        QCOMPARE(itemOf(list, anchor)->label->text(), QString("Riga %1").arg(anchor));
    }

    void atTheTopNewRowsShow() {
        Rows rows(100);
        ListFixture fixture(rows);
        rows.heights.insert(rows.heights.begin(), 5, 30);
        // At the very top the rule turns round: keeping the old first row in place would leave the
        // new rows out of sight above it, so the position stays 0.
        fixture.list.insertRows(0, 5);
        QCOMPARE(fixture.list.scrollPosition(), 0);
        QCOMPARE(fixture.list.firstVisibleRow(), 0);
        QCOMPARE(itemOf(fixture.list, 0)->row, 0);
    }

    void removingTheRowsInViewShowsWhatFollows() {
        Rows rows(400);
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        list.scrollToRow(200, Hint::Top);
        // Rows 190 to 229 go, and with them the row at the top of the view. What was row 230 is
        // now 190 and takes the top.
        rows.heights.erase(rows.heights.begin() + 190, rows.heights.begin() + 230);
        list.removeRows(190, 40);
        QCOMPARE(list.firstVisibleRow(), 190);
        QCOMPARE(list.rowRect(190).top(), 0);
        QCOMPARE(itemOf(list, 190)->label->text(), QString("Riga 190"));
    }

    void removingAtTheEndWhileAtTheBottomClamps() {
        Rows rows(300);
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        // Far beyond the end on purpose: the list has to clamp it to its maximum.
        list.setScrollPosition(1 << 30);
        QCOMPARE(list.lastVisibleRow(), 299);

        rows.heights.resize(250);
        list.removeRows(250, 50);
        // 250 rows of 30 less the view of 400 give 7,100.
        QCOMPARE(list.maximumScrollPosition(), 250 * 30 - 400);
        QCOMPARE(list.scrollPosition(), list.maximumScrollPosition());
        QCOMPARE(list.lastVisibleRow(), 249);
        QCOMPARE(list.rowRect(249).bottom() + 1, 400);
        // The scroll bar keeps a value of its own, which has to be clamped along with the list's
        // position.
        QCOMPARE(list.verticalScrollBar()->value(), list.scrollPosition());

        rows.heights.resize(5);
        list.setRowCount(5);
        // Five rows need 150 of the 400 pixels, so there is nothing left to scroll.
        QCOMPARE(list.scrollPosition(), 0);
        QCOMPARE(list.lastVisibleRow(), 4);
        QVERIFY(!list.rowWidget(5));
        int shown = 0;
        for (auto* child : list.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Spare widgets may stay as children, but just the five in use may be visible.
            shown += child->isVisible();
        }
        QCOMPARE(shown, 5);
    }

    void rowsAreRecycledByKind() {
        Rows rows(3000);
        // Filled in before the fixture is made, because the builder passes on kindOf only if there
        // are kinds by then.
        rows.kinds.resize(3000);
        for (int row = 0; row < 3000; ++row) {
            rows.kinds[row] = row % 7 == 0 ? 1 : 0;
            if (rows.kinds[row] == 1)
                rows.heights[row] = 18;
        }
        ListFixture fixture(rows);
        // The maximum is read again in each round, as it changes with the rows measured.
        for (int y = 0; y < fixture.list.maximumScrollPosition(); y += 97) {
            fixture.list.setScrollPosition(y);
        }
        // Most of the 3,000 rows reached a widget that had shown another row before, while fewer
        // than 80 were made.
        QVERIFY(rows.rebound > 2000);
        QVERIFY(rows.built < 80);
        QCOMPARE(rows.wrongKind, 0);
        for (int row = fixture.list.firstVisibleRow(); row <= fixture.list.lastVisibleRow();
             ++row) {
            QCOMPARE(itemOf(fixture.list, row)->kind, rows.kindOf(row));
        }

        // A row whose data turns it into the other kind gets a widget of that kind.
        const int row = fixture.list.firstVisibleRow() + 1;
        // An item's kind cannot change, so the list must ask for the kind again and swap the
        // widget instead of binding the old one.
        rows.kinds[row] = 1 - rows.kinds[row];
        fixture.list.updateRows(row, 1);
        QCOMPARE(itemOf(fixture.list, row)->kind, rows.kinds[row]);
        QCOMPARE(rows.wrongKind, 0);
    }

    // Scrolling moves the recycled widgets to the rows coming into reach: hiding and showing
    // them (their layouts activated again, every child shown) would cost more than binding.
    void recycledRowsAreMovedNotHiddenAndShown() {
        Rows rows(3000);
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        // Installed on the application, so it sees the events of each widget; those of Items are
        // counted and then passed on.
        struct Visibility : QObject {
            int shown = 0;
            int hidden = 0;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (dynamic_cast<Item*>(watched)) {
                    shown += event->type() == QEvent::Show ? 1 : 0;
                    hidden += event->type() == QEvent::Hide ? 1 : 0;
                }
                return false;
            }
        } visibility;
        // Past the first view, the rows above it are built too: from here on all are reused.
        list.setScrollPosition(900);
        settleRows();
        // Installed after the first views are built, since making those rows shows widgets and
        // would be counted.
        qApp->installEventFilter(&visibility);
        const int reboundBefore = rows.rebound;
        for (int step = 0; step < 200; ++step) {
            // One and a half rows a step: 200 steps are 9,000 pixels or 300 rows, hence the bound
            // of 250 rebinds below.
            list.setScrollPosition(list.scrollPosition() + 45);
            settleRows();
            const QString fault = checkBuiltRows(list);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        qApp->removeEventFilter(&visibility);
        QVERIFY(rows.rebound - reboundBefore > 250);
        QCOMPARE(visibility.shown, 0);
        QCOMPARE(visibility.hidden, 0);
    }

    // A search narrowing the list and widening it again finds its widgets kept, not built anew,
    // and never leaves a spare one showing.
    void narrowingAndWideningKeepsTheWidgets() {
        Rows rows(3000);
        rows.kinds.resize(3000);
        // Two kinds, so spare widgets have to be kept for each and not mixed up while the count
        // changes.
        for (int row = 0; row < 3000; ++row) rows.kinds[row] = row % 5 == 0 ? 1 : 0;
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        settleRows();
        // The first view has made what it needs; from here on the number must not rise at all.
        const int built = rows.built;
        for (int round = 0; round < 3; ++round) {
            // The data keeps its 3,000 rows while the list is told of fewer, so each smaller count
            // is a prefix of the same rows.
            for (int count : {3000, 2, 40, 0, 1, 3000}) {
                list.reset(count);
                settleRows();
                // An empty list has no row in view to check, so there it is enough that nothing is
                // visible.
                if (count > 0) {
                    const QString fault = checkBuiltRows(list);
                    QVERIFY2(fault.isEmpty(), qPrintable(fault));
                } else {
                    for (auto* child : list.viewport()->findChildren<Item*>())
                        QVERIFY(!child->isVisible());
                }
            }
        }
        QCOMPARE(rows.built, built);
        QCOMPARE(rows.wrongKind, 0);
    }

    // A search narrowing a long list lets go of what its rows and their data held; the C library
    // keeps that room resident unless it is handed back, which the list asks for once at rest.
    void narrowingHandsTheFreedRoomBack() {
#if !defined(__GLIBC__)
        QSKIP("only the GNU C library keeps freed heap room resident");
#endif
        Rows rows(3000);
        ListFixture fixture(rows);
        // 25 MB let go in blocks under the size the library maps on its own, every other one of
        // a run kept, so the freed ones cannot merge into the heap's end and shrink it.
        constexpr std::size_t kBlock = 64 * 1024;
        std::vector<char*> blocks;
        std::vector<char*> pins;
        for (int i = 0; i < 400; ++i) {
            // A freed block and a kept one in turn, which puts a kept block between the freed
            // ones.
            for (std::vector<char*>* into : {&blocks, &pins}) {
                into->push_back(static_cast<char*>(std::malloc(kBlock)));
                // Written to, because memory that was never touched is not resident and would not
                // be measured.
                std::memset(into->back(), 1, kBlock);
            }
        }
        for (char* block : blocks) std::free(block);
        // Taken after the blocks were freed, so a drop from here means the library handed room
        // back and not merely that free() was called.
        const qint64 held = vellutara::test::anonymousResidentKb();

        // Nothing but this narrowing of the list is done to set off the release.
        fixture.list.reset(40);
        // Waits for 15 of the 25 MB, which leaves a margin for what the process takes in the
        // meantime.
        QVERIFY2(vellutara::test::waitUntil(
                     [&] { return vellutara::test::anonymousResidentKb() < held - 15 * 1024; }),
                 qPrintable(QStringLiteral("%1 kB resident, %2 before")
                                .arg(vellutara::test::anonymousResidentKb())
                                .arg(held)));
        for (char* pin : pins) std::free(pin);
    }

    void withoutRebindRowsAreBuiltAnewAndFreed() {
        Rows rows(2000);
        ListFixture fixture(rows, {320, 400}, /*recycle=*/false);
        for (int y = 0; y < 20000; y += 200) {
            fixture.list.setScrollPosition(y);
            settleRows();
            // The view holds about 14 rows and the reach one view more on either side, some 42 in
            // all; more than 60 would mean that old rows are not freed.
            QVERIFY(rows.alive < 60);
        }
        // 20,000 pixels pass about 660 rows of 30, each of which needed a widget of its own.
        QVERIFY(rows.built > 600);
        const QString fault = checkBuiltRows(fixture.list);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void aClickReachesTheButtonOfTheRowUnderIt() {
        Rows rows(1000);
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        list.setScrollPosition(12345);
        // 12,345 is row 411 and 15 pixels. Two rows further down the row is wholly in view, and
        // its widget has been recycled.
        const int row = list.firstVisibleRow() + 2;
        const QRect rect = list.rowRect(row);
        // The row's right margin is 8, so 20 pixels from the edge falls on the button.
        const QPoint at(rect.right() - 20, rect.center().y());
        QWidget* target = list.viewport()->childAt(at);
        QCOMPARE(target, itemOf(list, row)->button);
        // The click goes to the widget found, so the point has to be turned into that widget's own
        // coordinates.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(list.viewport(), at));
        QCOMPARE(rows.clicked, std::vector<int>{row});
    }

    void rowsGrowingMoveTheRowsBelow() {
        Rows rows(100);
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        rows.heights[2] = 75;
        // The list is not told: it has to notice through the updateGeometry() in bind(), which is
        // why posted events are let through next.
        itemOf(list, 2)->bind(2);  // the row's own content grew
        settleRows();
        QCOMPARE(list.rowRect(2).height(), 75);
        // Two rows of 30 above, then the grown one: 135.
        QCOMPARE(itemOf(list, 3)->geometry().top(), 60 + 75);
        QCOMPARE(list.contentHeight(), 99 * 30 + 75);

        rows.heights[4] = 10;
        // Here the list is told, and the rows below have moved by the time the call returns, with
        // no events in between.
        list.updateRows(4, 1);
        QCOMPARE(itemOf(list, 5)->geometry().top(), 60 + 75 + 30 + 10);
    }

    void rowsFollowTheWidth() {
        const QString text = QString("parola ").repeated(30);
        LazyList list;
        list.resize(600, 400);
        RowBuilder builder;
        // The labels wrap, so their height depends on the width they get and cannot be known from
        // a fixed hint.
        builder.build = [&](int) {
            auto* label = new QLabel(text);
            label->setWordWrap(true);
            return label;
        };
        // Empty because each row shows the same text, but it has to be set: that is what lets the
        // list recycle.
        builder.rebind = [](QWidget*, int) {
        };
        list.setRows(builder, 50);
        list.show();
        settleRows();
        auto* label = static_cast<QLabel*>(list.rowWidget(0));
        QCOMPARE(list.rowRect(0).height(), label->heightForWidth(600));
        // Narrower means taller rows, so heights measured at 600 are out of date and must be taken
        // again at 200.
        list.resize(200, 400);
        settleRows();
        QVERIFY(list.rowRect(0).height() > label->heightForWidth(600));
        QCOMPARE(list.rowRect(0).height(), label->heightForWidth(200));
        QCOMPARE(list.rowRect(1).top(), list.rowRect(0).height());
    }

    void tabIntoARowOutOfViewScrollsItIn() {
        Rows rows(500);
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        // Scrolling far first shuffles the recycled widgets out of creation order.
        list.setScrollPosition(5000);
        list.setScrollPosition(900);
        QApplication::setActiveWindow(&list);
        // Keyboard focus needs an active window, and the window system may take a moment to grant
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&list));

        const int last = list.lastVisibleRow();
        // One row before the last, so the first Tab enters the row at the lower edge: at 900 that
        // is row 43, of which 10 of 30 pixels show.
        itemOf(list, last - 1)->button->setFocus(Qt::TabFocusReason);
        for (int row = last; row < last + 20; ++row) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Tab follows the order of the rows, not the order in which their widgets were made.
            QCOMPARE(QApplication::focusWidget(), itemOf(list, row)->button);
            const QRect rect = list.rowRect(row);
            // The row must be in view as a whole, not just by a part.
            QVERIFY(rect.top() >= 0 && rect.bottom() < list.viewport()->height());
        }
        const int first = list.firstVisibleRow();
        itemOf(list, first)->button->setFocus(Qt::TabFocusReason);
        // The same upwards: the row above the view takes the focus and comes in at the upper edge.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), itemOf(list, first - 1)->button);
        QCOMPARE(list.rowRect(first - 1).top(), 0);

        // A focused row scrolled far away hands the focus to the list, not to another row.
        list.setScrollPosition(0);
        QCOMPARE(QApplication::focusWidget(), &list);
        // Taking the focus must not make the list scroll back to the row that had it.
        QCOMPARE(list.scrollPosition(), 0);
    }

    void wheelScrolls_data() {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<int>("notches");
        QTest::addColumn<int>("expected");
        // Each line the system scrolls by counts 32 pixels: at the usual three lines a notch is
        // 96.
        const int notch = QApplication::wheelScrollLines() * 32;
        QTest::newRow("a notch down") << QPoint(0, -120) << QPoint() << 1 << 1000 + notch;
        QTest::newRow("a notch up") << QPoint(0, 120) << QPoint() << 1 << 1000 - notch;
        QTest::newRow("two notches add up") << QPoint(0, -120) << QPoint() << 2 << 1000 + 2 * notch;
        QTest::newRow("a fine wheel's half notch")
            << QPoint(0, -60) << QPoint() << 1 << 1000 + notch / 2;
        // When both are given the pixels win: 37 are scrolled and the angle is ignored.
        QTest::newRow("touchpad pixels") << QPoint(0, -120) << QPoint(0, -37) << 1 << 1037;
        QTest::newRow("sideways is not ours") << QPoint(-120, 0) << QPoint() << 1 << 1000;
    }
    void wheelScrolls() {
        QFETCH(QPoint, angle);
        QFETCH(QPoint, pixels);
        QFETCH(int, notches);
        QFETCH(int, expected);
        Rows rows(1000);
        ListFixture fixture(rows);
        fixture.list.setScrollPosition(1000);
        // The notches come with no time between them, so the second must add to where the first is
        // going and not to the position, which is still 1,000.
        for (int i = 0; i < notches; ++i) wheel(fixture.list, angle, pixels);
        if (pixels.isNull() && expected != 1000) {
            // Angle steps glide there on the animation clock.
            QCOMPARE(fixture.list.scrollPosition(), 1000);
            // Three frames of 16 ms: the glide has begun but must not have arrived.
            AnimationDriver::instance().advance(48);
            const int midway = fixture.list.scrollPosition();
            QVERIFY(midway != 1000 && midway != expected);
        }
        // Long enough for a glide to end; cases without one are not changed by it.
        AnimationDriver::instance().advance(400);
        QCOMPARE(fixture.list.scrollPosition(), expected);
    }

    void wheelOnAListThatFitsIsLeftToItsParent() {
        // Three rows of 30 fit into the 400 of the view.
        Rows rows(3);
        ListFixture fixture(rows);
        const QPointF at(10, 10);
        QWheelEvent event(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A new event counts as accepted, so the flag is cleared to keep the check below from
        // reading that starting value.
        event.setAccepted(false);
        QApplication::sendEvent(fixture.list.viewport(), &event);
        QVERIFY(!event.isAccepted());
    }

    void aTouchDragScrollsAndFlings() {
        Rows rows(1000);
        ListFixture fixture(rows);
        LazyList& list = fixture.list;
        QApplication::setActiveWindow(&list);
        QVERIFY(QTest::qWaitForWindowActive(&list));
        // Static, so that one touch device is registered once and kept for the life of the
        // process.
        static QPointingDevice* const screen =
            QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        QWidget* viewport = list.viewport();
        QTest::touchEvent(viewport, screen).press(0, QPoint(100, 380));
        // From 380 up to 100 the finger travels 280 pixels, which is the position waited for
        // below.
        for (int y = 370; y >= 100; y -= 10) QTest::touchEvent(viewport, screen).move(0, {100, y});
        // The scroller moves the content on its own frame timer: the rows follow the finger.
        QVERIFY(vellutara::test::waitUntil([&] { return list.scrollPosition() == 280; }));
        // 280 is 9 rows and 10 pixels, so row 10 has its top at 300 - 280 = 20.
        QCOMPARE(list.firstVisibleRow(), 9);
        QCOMPARE(itemOf(list, 10)->geometry().top(), 20);
        // Lifting the finger while it moves flings the list on.
        QTest::touchEvent(viewport, screen).release(0, QPoint(100, 100));
        // Beyond the 280 of the drag, so the rest can only come from the fling.
        QVERIFY(vellutara::test::waitUntil([&] { return list.scrollPosition() > 400; }));
        // Stopped first, as the fling would go on moving the rows while they are checked.
        QScroller::scroller(viewport)->stop();
        const QString fault = checkBuiltRows(list);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void scrollToRowBeforeShownAppliesOnShow() {
        Rows rows(800);
        LazyList list;
        list.resize(320, 400);
        list.setRows(rows.builder(), 800);
        // Asked for before the list was ever shown, so the wish has to be kept until showing
        // settles the layout.
        list.scrollToRow(600, Hint::Centre);
        list.show();
        settleRows();
        const QRect rect = list.rowRect(600);
        // Centred, a row of 30 in a view of 400 starts at 185.
        QCOMPARE(rect.top(), (400 - 30) / 2);
        QVERIFY(itemOf(list, 600));
    }
};

VELLUTARA_TEST_MAIN(TestLazyList)
#include "tst_lazy_list.moc"
