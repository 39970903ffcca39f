/*
 * Checks shared interface blocks by measured geometry, drawn pixels and recorded callbacks: an
 * equal-width grid, badges, a panel bar, a tappable row card and dialog buttons. The grid tests
 * work out the expected rows and cells from the input heights and compare them with what the grid
 * reports. The badge, card and button tests place their widget in a PointerWindow that must be
 * ready first, while the panel test builds its own host with a scaffold in it. The animation
 * driver is one shared instance, put on a manual clock before each test and taken off it
 * afterwards.
 */
#include "controls/common_blocks.h"
#include "controls/v_button.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::PointerWindow;

namespace {

// A cell that asks for a given height.
class HeightCell : public QWidget {
public:
    explicit HeightCell(int height) : height_(height) {}
    // The width of 40 plays no part in the expected values: the tests compare heights, and
    // expected cell widths come from the width of the grid.
    QSize sizeHint() const override { return {40, height_}; }

private:
    int height_;
};

// The cells keep the order of the heights, so an index in a test means the same cell in both
// lists. They have no parent yet; each caller hands them straight to an EqualGrid.
QList<QWidget*> boxes(const QList<int>& heights) {
    QList<QWidget*> cells;
    for (int height : heights) cells << new HeightCell(height);
    return cells;
}

class TestCommonBlocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this pair around each test function and each data row, so the manual clock of
    // one test does not leak into the next.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void equalGridRowsTakeTheirTallestCell_data() {
        QTest::addColumn<QList<int>>("heights");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowHeights");
        // The rows are (10, 30), (20, 5) and (50) alone, so their tallest cells give 30, 20 and
        // 50.
        QTest::newRow("5 in 2 columns")
            << QList<int>{10, 30, 20, 5, 50} << 2 << 3 << QList<int>{30, 20, 50};
        QTest::newRow("0 columns as 1") << QList<int>{10, 30} << 0 << 2 << QList<int>{10, 30};
        QTest::newRow("fewer than a row") << QList<int>{12} << 3 << 1 << QList<int>{12};
        QTest::newRow("none") << QList<int>{} << 3 << 0 << QList<int>{};
    }

    void equalGridRowsTakeTheirTallestCell() {
        QFETCH(QList<int>, heights);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QList<int>, rowHeights);
        const QList<QWidget*> cells = boxes(heights);
        EqualGrid grid(cells, columns);
        grid.resize(600, grid.heightForWidth(600));
        grid.show();
        QCOMPARE(grid.rowCount(), rows);
        // Follows the "0 columns as 1" row: with 0 the index range below would be empty and
        // nothing would be compared.
        const int perRow = std::max(1, columns);
        double top = 0;
        for (int row = 0; row < rows; ++row) {
            // The minimum stops at a short last row: with 5 cells in 2 columns, row 2 would run to
            // index 6 but ends after index 4.
            for (int index = row * perRow; index < std::min<int>(cells.size(), (row + 1) * perRow);
                 ++index) {
                QCOMPARE(grid.cellRect(index).top(), top);
                QCOMPARE(grid.cellRect(index).height(), double(rowHeights.at(row)));
                // The widget itself must have been laid out to the row's height, not just the
                // rectangle the grid reports.
                QCOMPARE(cells.at(index)->height(), rowHeights.at(row));
            }
            // For the first data row the tops are 0, 46 and 82, and the sum ends at 30 + 16 + 20 +
            // 16 + 50 = 132.
            top += rowHeights.at(row) + (row + 1 < rows ? 16 : 0);
        }
        // Gaps between rows only, none after the last.
        QCOMPARE(grid.heightForWidth(600), int(top));
    }

    void equalGridSharesTheWidthBetweenGaps() {
        EqualGrid grid(boxes({10, 10, 10}), 3, 16);
        grid.resize(1000, 10);
        // Three columns have two gaps of 16, so 968 is left to share, about 322.67 for each cell.
        const double cell = (1000.0 - 32.0) / 3.0;
        for (int index = 0; index < 3; ++index) {
            QVERIFY(qFuzzyCompare(grid.cellRect(index).width(), cell));
            // qFuzzyCompare is relative and does not work against 0, which is where the first cell
            // starts; adding 1.0 to both sides avoids that.
            QVERIFY(qFuzzyCompare(1.0 + grid.cellRect(index).left(), 1.0 + index * (cell + 16)));
        }
        // 322.67 + 16 = 338.67, and twice that is 677.33: cell edges stay fractional and are not
        // rounded to whole pixels.
        QCOMPARE(qRound(grid.cellRect(1).left() * 100), 33867);
        QCOMPARE(qRound(grid.cellRect(2).left() * 100), 67733);
    }

    void badgeUsesMutedForegroundAndCutsLongLabels() {
        PointerWindow window;
        QVERIFY(window.ready());
        auto* plain = window.add(new VBadge({.label = "Bozza"}));
        QCOMPARE(plain->color(), VTokens::light().mutedForeground);
        auto* solid = window.add(new VBadge({.label = "Pagata", .color = QColor(Qt::red)}));
        QCOMPARE(solid->color(), QColor(Qt::red));

        const QString longLabel(200, QChar('x'));
        auto* cut = window.add(new VBadge({.label = longLabel}));
        cut->setFixedWidth(120);
        QVERIFY(cut->shownLabel().endsWith(QChar(0x2026)));
        QVERIFY(cut->shownLabel().size() < longLabel.size());
        // Cutting the label must not wrap it: the badge keeps the height it asks for.
        QCOMPARE(cut->height(), cut->sizeHint().height());
    }

    // Badges are drawn once per look and copied; a new theme or a narrower badge shows what
    // drawing it afresh shows.
    void badgePictureFollowsTheThemeAndWidth() {
        PointerWindow window;
        QVERIFY(window.ready());
        auto* badge = window.add(new VBadge({.label = "Inviata allo SdI"}));
        const QImage light = badge->grab().toImage();
        // The changes add up: the badge is narrowed while the dark theme is still on.
        for (const auto& change : std::vector<std::function<void()>>{
                 [&] { window.scope.setTokens(VTokens::darkTokens()); },
                 [&] {
                     badge->setFixedWidth(badge->width() - 30);
                 }}) {
            change();
            window.settle();
            const QImage shown = badge->grab().toImage();
            // The first grab may come from the cache. Emptying it between the two grabs makes the
            // second one a new drawing, so a stale picture would show as a difference.
            QPixmapCache::clear();
            const QImage fresh = badge->grab().toImage();
            // Without this, a badge that ignored the change would pass, since both grabs would
            // equal the old picture.
            QVERIFY(fresh != light);
            QCOMPARE(shown, fresh);
        }
        QVERIFY(badge->shownLabel().endsWith(QChar(0x2026)));
    }

    void panelBarWithoutBackActionClosesItsPanel() {
        QWidget host;
        kit::ProviderScope::installRoot(&host);
        auto* layout = new QVBoxLayout(&host);
        auto* scope = new VThemeScope(VTokens::light());
        layout->addWidget(scope);
        auto* frame = new ModuleScaffold({.title = "Fatture", .child = new QWidget});
        scope->setChild(frame);
        host.resize(900, 600);
        host.show();
        QPointer<PanelBar> bar;
        // The builder ignores the close callback it is given, so the bar has to find its panel by
        // itself when its back button is used.
        frame->openPanel([&](QWidget*, const std::function<void()>&) {
            bar = new PanelBar({.title = "Dettaglio", .backLabel = "Chiudi"});
            return bar.data();
        });
        AnimationDriver::instance().advance(400);
        QVERIFY(bar);
        QCOMPARE(bar->backButton()->options().label, QStringLiteral("Chiudi"));
        QCOMPARE(bar->titleLabel()->accessibleName(), QStringLiteral("Dettaglio"));
        bar->backButton()->activate();
        // The manual clock is not advanced after the click, so the panel is caught while it is
        // still closing.
        QVERIFY(frame->isPanelClosing());

        bool backed = false;
        // This bar stands in no panel and has its own back action, which must run; with no label
        // given, the default one is expected.
        PanelBar own({.title = "Altro", .onBack = [&] {
                          backed = true;
                      }});
        QCOMPARE(own.backButton()->options().label, QStringLiteral("Indietro"));
        own.backButton()->activate();
        QVERIFY(backed);
    }

    void rowCardTakesTapsAnywhereAndStacksOnPhones() {
        PointerWindow window(520);
        QVERIFY(window.ready());
        int taps = 0;
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->addWidget(new QLabel("Mario Rossi"), 1);
        rowLayout->addWidget(new QLabel("Milano"));
        auto* card = window.add(
            new RowCard({.row = row, .onTap = [&] { ++taps; }, .padding = {12, 12, 12, 12}}), {});
        auto* stack = qobject_cast<PhoneStack*>(card->content());
        QVERIFY(stack);
        QVERIFY(stack->isStacked());
        // Three pixels in from the corner lies inside the 12 pixel padding, so the click lands on
        // the card and not on a label of the row.
        test::clickThroughWindow(card, QPoint(card->width() - 3, card->height() - 3));
        QCOMPARE(taps, 1);
    }

    void dialogActionsAlignAndWrap() {
        PointerWindow window;
        QVERIFY(window.ready());
        auto* annulla = new VButton({.onPressed = [] {}, .label = "Annulla"});
        auto* salva = new VButton({.onPressed = [] {}, .label = "Salva"});
        auto* actions = window.add(new DialogActions({annulla, salva}, true), {});
        // QRect::right() is x + width - 1, so a button flush with the right edge ends at width -
        // 1; the gap below is corrected by 1 for the same reason.
        QCOMPARE(salva->geometry().right(), actions->width() - 1);
        QCOMPARE(salva->x() - annulla->geometry().right() - 1, 8);
        QCOMPARE(annulla->y(), salva->y());

        const int oneLine = actions->height();
        // Four pixels more than one button leaves no room for the second, which forces the wrap.
        actions->setFixedWidth(salva->width() + 4);
        window.settle();
        QVERIFY(salva->y() >= annulla->geometry().bottom() + 8);
        QVERIFY(actions->heightForWidth(actions->width()) > oneLine);
    }
};

}  // namespace

// The test class has Q_OBJECT inside a .cpp, so its moc output has to be included at the end of
// this same file.
VELLUTARA_TEST_MAIN(TestCommonBlocks)
#include "tst_common_blocks.moc"
