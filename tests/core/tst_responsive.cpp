/*
 * Checks how widgets adapt when the window around them gets narrower than 600 pixels, through
 * isPhone(), the PhoneObserver signal and the phoneStack() wrapper that breaks a row into lines.
 * The tests put real widgets into a shown Window, resize it and compare rectangles in window
 * coordinates. Layout changes arrive through the event loop, so geometry is read after add(),
 * resizeTo() or settle() has let the loop run. Expected gaps subtract 1 because QRect::right() and
 * bottom() name the last pixel inside a rectangle.
 */
#include "core/responsive.h"
#include "kit/layout_builder.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::Flex;
using vellutara::kit::Gap;
using vellutara::kit::Row;
using vellutara::kit::Spacer;
using vellutara::kit::spacing;
using vellutara::test::waitUntil;

namespace {

// A shown top-level window of the given width whose page holds what the test puts in it.
struct Window {
    explicit Window(int width) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new QWidget(&window);
        pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addStretch(1);
        layout->addWidget(page);
        window.resize(width, 400);
        window.show();
        settle();
    }
    void add(QWidget* widget) {
        // The stretch made in the constructor stays the last item and takes the spare height. With
        // that one item count() is 1, so the first widget goes to index 0 and the next to index 1.
        pageLayout->insertWidget(pageLayout->count() - 1, widget);
        settle();
    }
    bool resizeTo(int width) {
        window.resize(width, 400);
        // A shown window may get its new size later than the resize() call, so the width is waited
        // for. The result says whether it was reached, which is why callers wrap this in QVERIFY.
        const bool done = waitUntil([&] { return window.width() == width; });
        settle();
        return done;
    }
    // Layout requests travel up and down the tree a step per turn of the event loop; a few
    // turns let a size change that depends on another (a scroll bar appearing) arrive.
    void settle() { test::settle(); }
    // Widgets in different containers become comparable only in shared coordinates, so the top
    // left corner is mapped up to the window.
    QRect place(const QWidget* widget) const {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }

    // Lives on the stack and owns the page and what is added to it through Qt parentage, so tests
    // create widgets with new and don't delete them.
    QWidget window;
    QWidget* page;
    QVBoxLayout* pageLayout;
};

QPushButton* button(const QString& text, int width = 0) {
    auto* result = new QPushButton(text);
    if (width > 0)
        result->setFixedWidth(width);
    return result;
}

}  // namespace

class TestResponsive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isPhoneByWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone window") << 402 << true;
        // 599 and 600 pin both sides of the limit: 600 itself already counts as wide.
        QTest::newRow("last phone pixel") << 599 << true;
        QTest::newRow("breakpoint itself") << 600 << false;
        QTest::newRow("desktop window") << 1440 << false;
    }
    void isPhoneByWindowWidth() {
        QFETCH(int, width);
        QFETCH(bool, phone);
        Window window(width);
        auto* narrow = new QWidget;
        narrow->setFixedWidth(200);  // the window decides, not the widget
        window.add(narrow);
        QCOMPARE(isPhone(narrow), phone);
        QCOMPARE(isPhone(&window.window), phone);
        QVERIFY(!isPhone(nullptr));
    }

    void observerReportsCrossingsOnly() {
        Window window(700);
        auto* widget = new QWidget;
        window.add(widget);
        // Declared after the window, so it is destroyed before the widget it watches.
        PhoneObserver observer(widget);
        QSignalSpy changed(&observer, &PhoneObserver::phoneChanged);
        QVERIFY(window.resizeTo(650));
        QCOMPARE(changed.count(), 0);
        QVERIFY(window.resizeTo(599));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toBool(), true);
        QVERIFY(window.resizeTo(500));
        QCOMPARE(changed.count(), 1);
        // Going back to exactly 600 is a crossing. The widths 650, 599, 500 and 600 give signal
        // counts of 0, 1, 1 and 2.
        QVERIFY(window.resizeTo(600));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toBool(), false);
    }

    void observerFollowsItsWidgetIntoAnotherWindow() {
        Window wide(900);
        Window narrow(400);
        auto* widget = new QWidget;
        wide.add(widget);
        PhoneObserver observer(widget);
        QSignalSpy changed(&observer, &PhoneObserver::phoneChanged);
        // Adding the widget to the other layout reparents it. That moves it from a 900 pixel
        // window to a 400 pixel one, which counts as one crossing without any resize.
        narrow.add(widget);
        QVERIFY(observer.isPhone());
        QCOMPARE(changed.count(), 1);
        QVERIFY(narrow.resizeTo(800));
        QVERIFY(!observer.isPhone());
        QVERIFY(wide.resizeTo(300));  // the old window no longer counts
        // The count is 1 for the move and 2 after the narrow window grew to 800; shrinking the old
        // window to 300 adds nothing.
        QCOMPARE(changed.count(), 2);
    }

    // One expanded field, a spacer and two buttons: the field on a line of its own, the
    // buttons on a right-aligned line 8 pixels below; the row again at 600 and wider.
    void toolbarStacksBelowTheBreakpointAndBackLive() {
        Window window(700);
        auto* field = new QLineEdit;
        auto* cancel = button("Annulla", 90);
        auto* save = button("Salva", 90);
        QWidget* row = Row{spacing(6), Flex(1, field), Gap(12), cancel, save}.build();
        auto* stack = qobject_cast<PhoneStack*>(phoneStack(row));
        QVERIFY(stack);
        window.add(stack);
        QVERIFY(!stack->isStacked());
        QCOMPARE(window.place(field).top(), window.place(save).top());
        QVERIFY(window.place(field).right() < window.place(cancel).left());
        // Measured between the two buttons, where only the row's spacing of 6 applies; the Gap(12)
        // sits between the field and the first button.
        QCOMPARE(window.place(save).left() - window.place(cancel).right() - 1, 6);

        QVERIFY(window.resizeTo(599));
        QVERIFY(stack->isStacked());
        const QRect fieldAt = window.place(field);
        const QRect cancelAt = window.place(cancel);
        const QRect saveAt = window.place(save);
        QCOMPARE(fieldAt.left(), 0);
        QCOMPARE(fieldAt.width(), 599);
        QCOMPARE(cancelAt.top(), saveAt.top());
        QCOMPARE(cancelAt.top() - fieldAt.bottom() - 1, 8);
        // The window is 599 wide, so its last pixel is 598: the buttons end flush with the right
        // edge.
        QCOMPARE(saveAt.right(), 598);
        QCOMPARE(saveAt.left() - cancelAt.right() - 1, 6);
        QVERIFY(field->isVisible() && cancel->isVisible() && save->isVisible());
        // phoneStack() was called without labels, so it must not have made any.
        QVERIFY(stack->findChildren<QLabel*>().isEmpty());

        QVERIFY(window.resizeTo(600));
        QVERIFY(!stack->isStacked());
        QCOMPARE(window.place(field).top(), window.place(save).top());
        QVERIFY(window.place(field).right() < window.place(cancel).left());
        QCOMPARE(window.place(save).right(), 599);
        // The field keeps its stretch: it takes what the window gains.
        const int fieldWidth = field->width();
        QVERIFY(window.resizeTo(800));
        // The window goes from 600 to 800 and the buttons have fixed widths, so the whole 200
        // pixels belong to the field.
        QCOMPARE(field->width(), fieldWidth + 200);
    }

    void labelsPrecedeTheirWideChildren() {
        Window window(420);
        auto* from = new QLineEdit;
        auto* to = new QLineEdit;
        auto* search = new QLineEdit;
        QWidget* row = Row{Flex(1, from), Flex(1, to), Flex(2, search), button("Filtra")}.build();
        // Labels are matched to the wide children by position: the second is empty on purpose, and
        // the button has none.
        window.add(phoneStack(row, {"Dal", "", "Cerca nel registro"}));

        const QList<QLabel*> labels = window.page->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        for (QLabel* label : labels) {
            QCOMPARE(label->width(), 84);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        // Picks the label by its text, so the test doesn't depend on the order of findChildren().
        QLabel* fromLabel = labels[0]->text() == "Dal" ? labels[0] : labels[1];
        const QRect labelAt = window.place(fromLabel);
        const QRect fromAt = window.place(from);
        QCOMPARE(labelAt.left(), 0);
        QCOMPARE(labelAt.top(), fromAt.top());
        QCOMPARE(fromAt.left(), 84);
        // The label takes pixels 0 to 83, and the field the other 336 of 420, ending at 419.
        QCOMPARE(fromAt.right(), 419);
        // An empty label gives no box: the field starts at the left edge.
        QCOMPARE(window.place(to).left(), 0);
        QCOMPARE(window.place(to).width(), 420);
        // Label and field may differ in height, so the 5 pixel gap is counted from whichever
        // reaches lower.
        const int lineBelowFrom = std::max(fromAt.bottom(), labelAt.bottom());
        QCOMPARE(window.place(to).top() - lineBelowFrom - 1, 5);
        QCOMPARE(window.place(search).top() - window.place(to).bottom() - 1, 5);
    }

    void fixedLineTooWideScrollsAndOpensAtItsRightEnd() {
        Window window(320);
        QList<QPushButton*> buttons;
        std::vector<kit::Node> items;
        // Six buttons of 100 pixels need at least 600, far more than the window's 320, so the line
        // has to scroll.
        for (int i = 0; i < 6; ++i) {
            buttons.append(button(QString("Azione %1").arg(i + 1), 100));
            items.emplace_back(buttons.last());
        }
        window.add(phoneStack(Row(items).build()));
        auto* scroll = window.page->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QScrollBar* bar = scroll->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Mapped to the viewport, which moves with the scroll position, to prove that the last
        // button is wholly in view.
        const QRect last =
            QRect(buttons.last()->mapTo(scroll->viewport(), QPoint(0, 0)), buttons.last()->size());
        QVERIFY(scroll->viewport()->rect().contains(last));
        // The line is tall enough for the buttons and the bar under them.
        QVERIFY(scroll->height() >= buttons.first()->height() + bar->height());
    }

    void childrenHiddenByTheCallerStayHidden() {
        Window window(700);
        auto* field = new QLineEdit;
        auto* optional = button("Esporta");
        QWidget* row = Row{Flex(1, field), optional, button("Nuovo")}.build();
        // Hidden before the row is wrapped, so both the wrapping and the two later layout switches
        // could wrongly show it again.
        optional->hide();
        window.add(phoneStack(row));
        QVERIFY(window.resizeTo(500));
        QVERIFY(!optional->isVisible());
        QVERIFY(field->isVisible());
        QVERIFY(window.resizeTo(700));
        QVERIFY(!optional->isVisible());
        QVERIFY(field->isVisible());
    }

    void anythingButARowIsGivenBackUnchanged() {
        QWidget plain;
        QCOMPARE(phoneStack(&plain), &plain);

        QWidget column;
        new QVBoxLayout(&column);
        column.layout()->addWidget(new QLineEdit);
        QCOMPARE(phoneStack(&column), &column);

        // A row holding nothing but space has no widget to stack. It comes back without a parent,
        // so the test deletes it itself.
        QWidget* spaces = Row{Gap(8), Spacer()}.build();
        QCOMPARE(phoneStack(spaces), spaces);
        delete spaces;

        QCOMPARE(phoneStack(nullptr), nullptr);
    }

    void stackTakesTheRowsPlaceInItsLayout() {
        Window window(500);
        auto* above = new QLabel("Sopra");
        auto* below = new QLabel("Sotto");
        QWidget* row = Row{Flex(1, new QLineEdit), button("Vai")}.build();
        window.add(above);
        window.add(row);
        window.add(below);
        QWidget* stack = phoneStack(row);
        window.settle();
        // Index 1 is between the two labels, and -1 means the layout no longer holds the row
        // directly.
        QCOMPARE(window.pageLayout->indexOf(stack), 1);
        QCOMPARE(window.pageLayout->indexOf(row), -1);
        QVERIFY(window.place(stack).top() > window.place(above).top());
        QVERIFY(window.place(below).top() > window.place(stack).bottom());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below.
VELLUTARA_TEST_MAIN(TestResponsive)
#include "tst_responsive.moc"
