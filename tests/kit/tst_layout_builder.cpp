/*
 * Checks the declarative layout trees by the geometry they give real widgets. A test makes blocks
 * with known size hints, describes a tree of rows, columns, stacks and wrappers around them, and
 * lets TreeWindow apply it to a window of known size; the expected rectangles then follow from
 * plain sums of paddings, gaps and hints. Other tests call build() or applyTo() themselves, to
 * look at the widget or layout that comes back, its size hint and who owns the children.
 */
#include "kit/layout_builder.h"
#include "suite_main.h"

#include <QLabel>
#include <QLayout>
#include <QTest>

using namespace vellutara::kit;

namespace {

// A widget that asks for a given size and may grow or shrink like a label.
class Block : public QWidget {
public:
    // The hint is fixed for the block's life, so a differing size in a test comes from the layout
    // and not from the block.
    explicit Block(QSize hint) : hint_(hint) {}
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

// A top-level of known size holding the tree, laid out at once.
struct TreeWindow {
    QWidget root;
    // The default of 300 × 200 is what the expected rectangles assume where a test names no size.
    // The blocks end up below root, so they are freed with the frame and their pointers hold only
    // as long as it does.
    explicit TreeWindow(const Node& tree, QSize size = {300, 200}) {
        tree.applyTo(&root);
        root.resize(size);
        root.show();
        // Activating the layout places the children now; otherwise the geometry would wait for a
        // posted layout request and the tests would read stale rectangles.
        root.layout()->activate();
    }
};

}  // namespace

class TestLayoutBuilder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paddingAndSpacingPlaceAColumn() {
        auto* a = new Block({50, 30});
        auto* b = new Block({50, 40});
        auto* c = new Block({50, 10});
        // Two values pad left and right by the first, top and bottom by the second. The width is
        // 300 - 2 × 16 = 268, and each top is the previous bottom plus 12: 20, then 20 + 30 + 12 =
        // 62, then 62 + 40 + 12 = 114.
        TreeWindow frame(Column{padding(16, 20), spacing(12), a, b, c});
        QCOMPARE(a->geometry(), QRect(16, 20, 268, 30));
        QCOMPARE(b->geometry(), QRect(16, 62, 268, 40));
        QCOMPARE(c->geometry(), QRect(16, 114, 268, 10));
    }

    void paddingOnEachSide() {
        auto* a = new Block({50, 30});
        // Four values go left, top, right, bottom, as Qt's margins do: 100 - 1 - 3 = 96 wide and
        // 100 - 2 - 4 = 94 high. Flex is needed to fill the width, since a plain child keeps its
        // own.
        TreeWindow frame(Row{padding(1, 2, 3, 4), Flex(1, a)}, {100, 100});
        QCOMPARE(a->geometry(), QRect(1, 2, 96, 94));
    }

    void flexSharesTheRoomLeftOver_data() {
        QTest::addColumn<int>("firstFlex");
        QTest::addColumn<int>("secondFlex");
        QTest::addColumn<int>("firstWidth");
        QTest::addColumn<int>("secondWidth");
        // 400 wide, a fixed 50 and two gaps of 10 leave 330 to share.
        QTest::newRow("1:2") << 1 << 2 << 110 << 220;
        QTest::newRow("1:1") << 1 << 1 << 165 << 165;
        // A flex of 0 means no share: the second keeps its hint of 40 and the first takes 330 - 40
        // = 290.
        QTest::newRow("3:0 keeps the second at its width") << 3 << 0 << 290 << 40;
    }
    void flexSharesTheRoomLeftOver() {
        QFETCH(int, firstFlex);
        QFETCH(int, secondFlex);
        QFETCH(int, firstWidth);
        QFETCH(int, secondWidth);
        auto* first = new Block({40, 20});
        auto* second = new Block({40, 20});
        auto* fixed = new Block({40, 20});
        TreeWindow frame(Row{spacing(10), Flex(firstFlex, first), Flex(secondFlex, second),
                             Sized({.width = 50}, fixed)},
                         {400, 40});
        QCOMPARE(first->width(), firstWidth);
        QCOMPARE(second->width(), secondWidth);
        // The two gaps of 10 lie before the fixed block, hence the 20. Its width is 50 from Sized,
        // not the 40 it hints at.
        QCOMPARE(fixed->geometry(), QRect(firstWidth + secondWidth + 20, 0, 50, 40));
    }

    void childrenKeepTheirLengthAndTheRestStaysAtTheEnd() {
        auto* a = new Block({40, 30});
        auto* b = new Block({40, 50});
        // The blocks need 30 + 5 + 50 = 85 of the 200 pixels. The other 115 must stay below b
        // instead of stretching either block or the gap.
        TreeWindow frame(Column{spacing(5), a, b});
        QCOMPARE(a->geometry(), QRect(0, 0, 300, 30));
        QCOMPARE(b->geometry(), QRect(0, 35, 300, 50));
    }

    void gapAndSpacerInARow() {
        auto* a = new Block({40, 20});
        auto* b = new Block({40, 20});
        auto* c = new Block({40, 20});
        // The gap is exact and the spacer takes what is left: b starts at 40 + 8 = 48, and c is
        // pushed to the right edge at 300 - 40 = 260.
        TreeWindow frame(Row{a, Gap(8), b, Spacer(), c}, {300, 20});
        QCOMPARE(a->geometry().left(), 0);
        QCOMPARE(b->geometry().left(), 48);
        QCOMPARE(c->geometry(), QRect(260, 0, 40, 20));
    }

    void spacersShareLikeFlex() {
        auto* a = new Block({40, 20});
        // 440 - 40 leaves 400, shared 1 to 3, so 100 pixels come before the block.
        TreeWindow frame(Row{Spacer(1), a, Spacer(3)}, {440, 20});
        QCOMPARE(a->geometry().left(), 100);
    }

    void alignmentInAColumn_data() {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QRect>("expected");
        // An aligned block keeps its hinted width of 80 in the 300 available: right starts at 300
        // - 80 = 220, centre at 220 / 2 = 110. Without alignment it fills the width.
        QTest::newRow("right") << int(Qt::AlignRight) << QRect(220, 0, 80, 30);
        QTest::newRow("centre") << int(Qt::AlignHCenter) << QRect(110, 0, 80, 30);
        QTest::newRow("left") << int(Qt::AlignLeft) << QRect(0, 0, 80, 30);
        QTest::newRow("none fills") << 0 << QRect(0, 0, 300, 30);
    }
    void alignmentInAColumn() {
        QFETCH(int, alignment);
        QFETCH(QRect, expected);
        auto* block = new Block({80, 30});
        TreeWindow frame(Column{Align(Qt::Alignment(alignment), block)});
        QCOMPARE(block->geometry(), expected);
    }

    void alignmentInARowCentresAcross() {
        auto* tall = new Block({40, 60});
        auto* small = new Block({40, 20});
        // In a row the vertical alignment works across the direction of layout: (60 - 20) / 2 puts
        // the small block at 20, while the unaligned tall one uses the full height.
        TreeWindow frame(Row{tall, Align(Qt::AlignVCenter, small)}, {200, 60});
        QCOMPARE(small->geometry(), QRect(40, 20, 40, 20));
        QCOMPARE(tall->height(), 60);
    }

    void stackLaysChildrenOverOneAnother() {
        // Made before the body, so only the stack's order can put it on top.
        auto* badge = new Block({30, 20});
        auto* body = new Block({100, 100});
        auto* strip = new Block({10, 12});
        // The padding of 10 bounds each layer, so the badge's corner is at 290 × 190 and its top
        // left at 260, 170.
        TreeWindow frame(Stack{padding(10), body, Align(Qt::AlignRight | Qt::AlignBottom, badge),
                               Align(Qt::AlignTop, strip)});
        QCOMPARE(body->geometry(), QRect(10, 10, 280, 180));
        QCOMPARE(badge->geometry(), QRect(260, 170, 30, 20));
        // Aligned only vertically: full width, its own height.
        QCOMPARE(strip->geometry(), QRect(10, 10, 280, 12));
        // Later children are drawn above earlier ones.
        QCOMPARE(frame.root.childAt(badge->geometry().center()), badge);
        // This point lies below the strip and left of the badge, so the body has to be the one
        // found there.
        QCOMPARE(frame.root.childAt(QPoint(150, 100)), body);
    }

    void stackOfLayoutsKeepsTheirOrderAndAlignment() {
        auto* under = new Block({10, 10});
        auto* first = new Block({40, 20});
        auto* second = new Block({40, 20});
        TreeWindow frame(Stack{under, Align(Qt::AlignCenter, Row{spacing(4), first, second})});
        // The row takes its preferred size, centred: 84 × 20.
        QCOMPARE(first->mapTo(&frame.root, QPoint()), QPoint(108, 90));
        QCOMPARE(second->mapTo(&frame.root, QPoint()), QPoint(152, 90));
        // The block underneath fills the window, so finding the first one here shows that the
        // later layer is on top.
        QVERIFY(frame.root.childAt(QPoint(110, 95)) == first);
    }

    void stackInsideAColumnTakesItsShare() {
        auto* title = new Block({40, 30});
        auto* body = new Block({40, 40});
        auto* badge = new Block({30, 20});
        TreeWindow frame(
            Column{spacing(10), title,
                   Flex(1, Stack{body, Align(Qt::AlignRight | Qt::AlignBottom, badge)})});
        // The title and the gap take 40, which leaves the stack 160 of the 200. The badge sits in
        // the stack's corner, at 300 - 30 and 200 - 20.
        QCOMPARE(body->geometry(), QRect(0, 40, 300, 160));
        QCOMPARE(badge->geometry(), QRect(270, 180, 30, 20));
    }

    void sizedWidgetsAndContainers() {
        auto* fixed = new Block({40, 20});
        auto* capped = new Block({40, 20});
        auto* tall = new Block({40, 5});
        auto* inRow = new Block({40, 20});
        TreeWindow frame(
            Column{Row{Sized({.width = 96, .height = 24}, fixed), Flex(1, capped)},
                   Sized({.minHeight = 60}, tall), Sized({.maxWidth = 120}, Row{Flex(1, inRow)})},
            {300, 300});
        QCOMPARE(fixed->size(), QSize(96, 24));
        QCOMPARE(capped->width(), 204);
        QCOMPARE(tall->geometry(), QRect(0, 24, 300, 60));
        QCOMPARE(inRow->width(), 120);
        // Sizing a plain widget adds no wrapper: build() returns the same widget with the limit
        // set on it.
        QVERIFY(Sized({.maxWidth = 50}, capped).build() == capped);
        QCOMPARE(capped->maximumWidth(), 50);
    }

    void nestedColumnAlignedInARow() {
        auto* a = new Block({50, 20});
        auto* b = new Block({70, 30});
        auto* c = new Block({40, 100});
        TreeWindow frame(Row{spacing(6), Align(Qt::AlignTop, Column{spacing(2), a, b}), c},
                         {300, 100});
        // The column is as wide as its widest child, 70, so both blocks get that width. The next
        // child of the row starts after the gap, at 70 + 6 = 76.
        QCOMPARE(a->geometry(), QRect(0, 0, 70, 20));
        QCOMPARE(b->geometry(), QRect(0, 22, 70, 30));
        QCOMPARE(c->geometry(), QRect(76, 0, 40, 100));
    }

    void absentChildrenAreLeftOut() {
        auto* a = new Block({40, 20});
        auto* b = new Block({40, 20});
        QWidget* missing = nullptr;
        // Null widgets and empty nodes, also one inside a Flex, must take neither a place nor a
        // gap: b follows a directly at 20 + 10 = 30.
        TreeWindow frame(Column{spacing(10), a, missing, Node(), Flex(2, Node()), b});
        QCOMPARE(frame.root.layout()->count(), 3);  // a, b and the stretch at the end
        QCOMPARE(b->geometry().top(), 30);
    }

    void childrenFromAList() {
        std::vector<Node> cells;
        std::vector<QLabel*> labels;
        for (int i = 0; i < 3; ++i) {
            labels.push_back(new QLabel(QString::number(i)));
            cells.push_back(Flex(1, labels.back()));
        }
        // Three equal shares of 300 put the labels at 0, 100 and 200.
        TreeWindow frame(Row(cells), {300, 20});
        for (int i = 0; i < 3; ++i) QCOMPARE(labels[i]->geometry(), QRect(i * 100, 0, 100, 20));
    }

    void builtWidgetReportsTheTreesSize() {
        auto* a = new Block({100, 20});
        auto* b = new Block({60, 30});
        std::unique_ptr<QWidget> built(Column{padding(8), spacing(4), a, b}.build());
        // Padding and gap are part of the hint: 100 + 2 × 8 = 116 wide, 8 + 20 + 4 + 30 + 8 = 70
        // high.
        QCOMPARE(built->sizeHint(), QSize(116, 70));
        // The built widget is the blocks' parent, so holding it in the unique_ptr is enough to
        // free them too.
        QCOMPARE(a->parentWidget(), built.get());

        // A wrapping label gives its height for the width, through rows and stacks alike.
        auto* label = new QLabel(QString("parola ").repeated(40));
        label->setWordWrap(true);
        std::unique_ptr<QWidget> card(Stack{padding(10), Column{label}}.build());
        QVERIFY(card->hasHeightForWidth());
        // Padding takes 20 off the width before the label is asked and is added back to the
        // height: 220 asks the label for 200.
        QCOMPARE(card->heightForWidth(220), label->heightForWidth(200) + 20);
        QVERIFY(card->heightForWidth(120) > card->heightForWidth(220));
    }

    void namedWidgetsAndContainers() {
        auto* label = new QLabel(QStringLiteral("titolo"));
        auto* cell = new Block({40, 20});
        auto* other = new Block({40, 20});
        TreeWindow frame(
            Row{spacing(10), Named(QStringLiteral("titolo"), label),
                Flex(1, Named(QStringLiteral("celle"), Column{spacing(4), cell, other}))},
            {300, 60});
        // A named widget carries the name itself, while a named container needs a widget to carry
        // it.
        QCOMPARE(label->objectName(), QStringLiteral("titolo"));
        // The container got a widget of its own, which holds its children and keeps the flex.
        auto* cells = frame.root.findChild<QWidget*>(QStringLiteral("celle"));
        QVERIFY(cells);
        QCOMPARE(cell->parentWidget(), cells);
        // QRect::right() is the last pixel inside, so 299 means that the flexible container
        // reaches the edge of the 300.
        QCOMPARE(cells->geometry().right(), 299);
        QCOMPARE(other->mapTo(&frame.root, QPoint()).y(), 24);

        // An empty container still has to give a widget when it is named and built.
        std::unique_ptr<QWidget> built(Named(QStringLiteral("scheda"), Column{}).build());
        QCOMPARE(built->objectName(), QStringLiteral("scheda"));
    }

    void keptContainersTakeChildrenLater() {
        auto* title = new Block({40, 30});
        auto* first = new Block({40, 20});
        // Keep() writes the layout it makes into this pointer, so code can add to the list after
        // the tree is gone. The layout stays the window's: the pointer must not be used beyond the
        // frame.
        QVBoxLayout* list = nullptr;
        TreeWindow frame(Column{spacing(10), title, Keep(list, Column{spacing(6), first})});
        QVERIFY(list);
        QCOMPARE(list->count(), 1);  // no stretch at the end for appends to land after
        auto* second = new Block({40, 20});
        list->addWidget(second);
        second->show();  // a layout shows a late child only on the next turn
        frame.root.layout()->activate();
        // Title 30, gap 10, first 20 and inner gap 6 put the appended block at 66.
        QCOMPARE(second->mapTo(&frame.root, QPoint()), QPoint(0, 66));
        // The outer column still keeps the room left over at its end.
        QCOMPARE(second->height(), 20);

        // On the root and on a named host the kept layout is that widget's own.
        QWidget root;
        // The pointer may be of the base class QBoxLayout here, where the other two name the exact
        // layout type.
        QBoxLayout* rootLayout = nullptr;
        QLayout* applied = Keep(rootLayout, Row{}).applyTo(&root);
        QVERIFY(applied);
        QCOMPARE(applied, root.layout());
        QCOMPARE(rootLayout, root.layout());
        QHBoxLayout* row = nullptr;
        std::unique_ptr<QWidget> host(
            Column{Named(QStringLiteral("riga"), Keep(row, Row{spacing(3)}))}.build());
        auto* named = host->findChild<QWidget*>(QStringLiteral("riga"));
        QVERIFY(named);
        QCOMPARE(row, named->layout());
        QCOMPARE(row->spacing(), 3);
    }

    void applyToLeavesAnExistingLayoutAlone() {
        QWidget widget;
        auto* existing = new QVBoxLayout(&widget);
        Block block({1, 1});
        // The warning is part of what is tested: Qt Test fails the function if the announced
        // message does not come.
        QTest::ignoreMessage(QtWarningMsg, "Node::applyTo: the widget already has a layout");
        // A null result tells the caller that nothing was applied, and the widget keeps the layout
        // it had.
        QCOMPARE(Column{&block}.applyTo(&widget), nullptr);
        QCOMPARE(widget.layout(), existing);
    }
};

VELLUTARA_TEST_MAIN(TestLayoutBuilder)
#include "tst_layout_builder.moc"
