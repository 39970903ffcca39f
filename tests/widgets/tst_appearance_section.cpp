// The palette chooser: its chips in list order with "Predefinita" last, the chosen one drawn
// with the 2 px primary border and the tick (also with nothing stored), taps that store the
// choice or remove it, a store that cannot be written, and the hover on the manual clock.

#include "controls/form_blocks.h"
#include "core/app_fonts.h"
#include "core/palettes.h"
#include "core/theme.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "pointer_window.h"
#include "screens/settings/appearance_section.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

using namespace vellutara;
using kit::AnimationDriver;
using test::waitUntil;

namespace {

// Tests seed and inspect the fake preferences map directly under this key, so it has to match the
// key the palette provider uses.
const QString kPaletteKey = QStringLiteral("palette_id");

// A window holding one palette section under its own provider scope. Tests that need a stored
// palette put it in the fake preferences before building a Chooser.
struct Chooser {
    test::PointerWindow window;
    Appearance* section;

    // The root provider scope is installed before the section is constructed, so the section never
    // exists without a container to find.
    explicit Chooser(const VTokens& tokens = VTokens::light()) : window(900, tokens) {
        kit::ProviderScope::installRoot(&window.scope);
        window.scope.resize(900, 420);
        section = window.add(new Appearance, {});
    }

    kit::ProviderContainer& container() { return kit::ProviderScope::of(&window.scope); }

    // Returns null when no chip carries exactly this label.
    PaletteChip* chip(const QString& label) const {
        for (PaletteChip* each : section->chips()) {
            if (each->label() == label)
                return each;
        }
        return nullptr;
    }

    // Collects every chosen chip rather than stopping at the first, so comparing with a
    // one-element list also fails when two chips are lit at once. An empty list means that no chip
    // is chosen.
    QStringList chosen() const {
        QStringList labels;
        for (PaletteChip* each : section->chips()) {
            if (each->isChosen())
                labels << each->label();
        }
        return labels;
    }
};

// Runs the animations out before pixels or hover values are read; otherwise a grab could catch a
// chip halfway through a transition.
void settleAppearance() {
    test::settle(1000, 1);
}

// How many pixels of the picture are within a small distance of `colour`.
int pixelsLike(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    // QRect::bottom() and right() are the last coordinates inside the rectangle, hence <= in both
    // loops. The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by at most 23, so for white a channel counts from 232 to
            // 255. This accepts antialiased pixels close to the colour; alpha is not compared.
            if (std::abs(pixel.red() - colour.red()) < 24 &&
                std::abs(pixel.green() - colour.green()) < 24 &&
                std::abs(pixel.blue() - colour.blue()) < 24) {
                ++count;
            }
        }
    }
    return count;
}

// Qt Test runs init() and cleanup() around every test function and every data row, so each one
// starts with a new fake platform and empty-handed of earlier choices.
class TestAppearanceSection : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;

    // Gives an invalid QVariant when the key is absent, which is how the "after" column of
    // tapping_data() describes a removed choice.
    QVariant stored() const { return platform_->preferences->values.value(kPaletteKey); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // The driver is a shared instance, so switching it once here covers all the tests below.
        AnimationDriver::instance().setManualClock(true);
    }
    void init() { platform_ = std::make_unique<test::FakePlatform>(); }
    // The Chooser is a local of each test function, so it is already destroyed when the platform
    // goes away here, even after a failed check.
    void cleanup() { platform_.reset(); }

    void chipsFollowThePaletteList() {
        Chooser chooser;
        QVERIFY(chooser.window.ready());
        // Label and id are listed separately because one cannot be derived from the other: "Blu
        // oceano" has the id "oceano". The default has no id at all.
        const QList<std::pair<QString, std::optional<QString>>> expected{
            {QStringLiteral("Indaco"), QStringLiteral("indaco")},
            {QStringLiteral("Smeraldo"), QStringLiteral("smeraldo")},
            {QStringLiteral("Corallo"), QStringLiteral("corallo")},
            {QStringLiteral("Blu oceano"), QStringLiteral("oceano")},
            {QStringLiteral("Magenta"), QStringLiteral("magenta")},
            {QStringLiteral("Ambra"), QStringLiteral("ambra")},
            {QStringLiteral("Ciano"), QStringLiteral("ciano")},
            {QStringLiteral("Violetto profondo"), QStringLiteral("violetto")},
            {QStringLiteral("Rosso mattone"), QStringLiteral("rosso")},
            {QStringLiteral("Grigio ardesia"), QStringLiteral("slate")},
            {QStringLiteral("Predefinita"), std::nullopt},
        };
        const QList<PaletteChip*>& chips = chooser.section->chips();
        // A different count ends the test here, so indexing the expected list in the loop stays in
        // range.
        QCOMPARE(chips.size(), expected.size());
        for (qsizetype index = 0; index < chips.size(); ++index) {
            QCOMPARE(chips[index]->label(), expected[index].first);
            QCOMPARE(chips[index]->id(), expected[index].second);
            // Screen readers hear each chip as a choice with its label.
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(chips[index]);
            QVERIFY(access);
            QCOMPARE(access->role(), QAccessible::RadioButton);
            QCOMPARE(access->text(QAccessible::Name), expected[index].first);
        }
        QCOMPARE(chooser.section->section()->titleLabel()->text(), QStringLiteral("Aspetto"));

        // The chips wrap 12 px apart in reading order.
        for (qsizetype index = 1; index < chips.size(); ++index) {
            const QRect before = chips[index - 1]->geometry();
            const QRect after = chips[index]->geometry();
            // An equal top means the same row. Otherwise the chip starts a new row, and the gap is
            // measured down from the last chip of the row above.
            if (after.top() == before.top()) {
                // QRect::right() is left + width - 1, hence the extra 1: a chip at 0 with width
                // 100 ends at 99, and a neighbour at 112 gives 112 - 99 - 1 = 12.
                QCOMPARE(after.left() - before.right() - 1, Appearance::kChipGap);
            } else {
                QCOMPARE(after.top() - before.bottom() - 1, Appearance::kChipGap);
            }
        }
    }

    void theChosenChip_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("chosen");
        const QStringList none{QStringLiteral("Predefinita")};
        QTest::newRow("nothing stored") << QVariant() << none;
        QTest::newRow("first palette")
            << QVariant(QStringLiteral("indaco")) << QStringList{QStringLiteral("Indaco")};
        QTest::newRow("id unlike its label")
            << QVariant(QStringLiteral("slate")) << QStringList{QStringLiteral("Grigio ardesia")};
        // An unknown id does not fall back to "Predefinita": that chip stands for no stored id, so
        // here nothing is chosen.
        QTest::newRow("unknown palette") << QVariant(QStringLiteral("bosco")) << QStringList();
    }

    void theChosenChip() {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, chosen);
        // For the invalid variant the key is left out entirely, instead of being stored with an
        // empty value.
        if (stored.isValid())
            platform_->preferences->values[kPaletteKey] = stored;
        const VTokens tokens = VTokens::light();
        Chooser chooser(tokens);
        QVERIFY(chooser.window.ready());
        // The stored id may reach the chips after the window is ready, so the test polls for it.
        QVERIFY(waitUntil([&] { return chooser.chosen() == chosen; }));
        settleAppearance();

        for (PaletteChip* chip : chooser.section->chips()) {
            // The coordinates below are widget pixels, which match image pixels at a device pixel
            // ratio of 1.
            const QImage image = chip->grab().toImage();
            const bool isChosen = chosen.contains(chip->label());
            QCOMPARE(chip->isChosen(), isChosen);
            // The border: 2 px of primary on the chosen chip only, so its second pixel from
            // the edge is primary too.
            const QColor inner = image.pixelColor(1, image.height() / 2);
            QCOMPARE(inner == tokens.primary, isChosen);
            // The tick in the swatch circle: white on a palette, the foreground on
            // "Predefinita", and nothing on a chip that is not chosen.
            const QRect mark(chip->width() / 2 - 8, PaletteChip::kPadding + 10, 16, 16);
            const QColor markColour = chip->id() ? QColor(Qt::white) : tokens.foreground;
            const int marked = pixelsLike(image, mark, markColour);
            // A chosen chip needs more than 8 matching pixels, while a single one is too many on
            // any other chip.
            QVERIFY2(isChosen ? marked > 8 : marked == 0,
                     qPrintable(chip->label() + QStringLiteral(": ") + QString::number(marked)));
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(chip);
            QCOMPARE(access->state().checked, isChosen);
        }
    }

    void tapping_data() {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("tapped");
        QTest::addColumn<QVariant>("after");
        QTest::newRow("a palette")
            << QVariant() << QStringLiteral("Rosso mattone") << QVariant(QStringLiteral("rosso"));
        QTest::newRow("another palette")
            << QVariant(QStringLiteral("indaco")) << QStringLiteral("Blu oceano")
            << QVariant(QStringLiteral("oceano"));
        QTest::newRow("the default removes the key")
            << QVariant(QStringLiteral("oceano")) << QStringLiteral("Predefinita") << QVariant();
        QTest::newRow("the chosen one again")
            << QVariant(QStringLiteral("smeraldo")) << QStringLiteral("Smeraldo")
            << QVariant(QStringLiteral("smeraldo"));
    }

    void tapping() {
        QFETCH(QVariant, before);
        QFETCH(QString, tapped);
        QFETCH(QVariant, after);
        if (before.isValid())
            platform_->preferences->values[kPaletteKey] = before;
        Chooser chooser;
        QVERIFY(chooser.window.ready());
        const std::optional<QString> loaded =
            before.isValid() ? std::optional<QString>(before.toString()) : std::nullopt;
        // The load must be over before the store is emptied below, or the provider could read the
        // emptied map instead of the seeded id.
        QVERIFY(waitUntil([&] { return chooser.container().read(paletteProvider) == loaded; }));
        // Whatever the tap stores is written now: an untouched store would still hold it.
        platform_->preferences->values.clear();

        PaletteChip* chip = chooser.chip(tapped);
        QVERIFY(chip);
        test::clickThroughWindow(chip);
        QCOMPARE(stored(), after);
        // Comparing values alone would not tell an absent key from one holding an invalid variant.
        QCOMPARE(platform_->preferences->values.contains(kPaletteKey), after.isValid());
        const std::optional<QString> now =
            after.isValid() ? std::optional<QString>(after.toString()) : std::nullopt;
        // No waiting here: provider and chips must already show the choice when the click helper
        // returns.
        QCOMPARE(chooser.container().read(paletteProvider), now);
        QCOMPARE(chooser.chosen(), QStringList{tapped});
    }

    void aStoreThatCannotBeWrittenStillChangesThePalette() {
        Chooser chooser;
        QVERIFY(chooser.window.ready());
        QVERIFY(waitUntil(
            [&] { return chooser.chosen() == QStringList{QStringLiteral("Predefinita")}; }));
        // Writes start failing only after the initial state is in place, so just the tap meets the
        // failure.
        platform_->preferences->failWrites = true;
        test::clickThroughWindow(chooser.chip(QStringLiteral("Ciano")));
        QCOMPARE(chooser.container().read(paletteProvider),
                 std::optional<QString>(QStringLiteral("ciano")));
        QCOMPARE(chooser.chosen(), QStringList{QStringLiteral("Ciano")});
        // The new choice lives in the provider alone; the failed write leaves no entry behind.
        QVERIFY(!platform_->preferences->values.contains(kPaletteKey));
    }

    void hoverLightsTheTile() {
        Chooser chooser(VTokens::darkTokens());
        QVERIFY(chooser.window.ready());
        PaletteChip* chip = chooser.chip(QStringLiteral("Magenta"));
        // Horizontally centred and 4 px above the lower end, this point is clear of the edge,
        // where a border would be drawn.
        const QPoint inside(chip->width() / 2, chip->height() - 4);
        settleAppearance();
        const QColor resting = chip->grab().toImage().pixelColor(inside);

        test::pointerOnto(chip);
        // The hover flag changes with the pointer event, while hoverValue() follows through the
        // animation, so the flag is awaited first and the animation settled afterwards.
        QVERIFY(waitUntil([&] { return chip->isHovered(); }));
        settleAppearance();
        QCOMPARE(chip->hoverValue(), 1.0);
        const QColor lit = chip->grab().toImage().pixelColor(inside);
        // A grabbed widget keeps transparency where it paints nothing opaque, so the highlight
        // shows up as a higher alpha at the same point.
        QVERIFY2(lit.alpha() > resting.alpha(),
                 qPrintable(QStringLiteral("%1 -> %2").arg(resting.alpha()).arg(lit.alpha())));

        // Leaving must run the animation all the way back to exactly 0.
        test::pointerAway(&chooser.window.scope);
        QVERIFY(waitUntil([&] { return !chip->isHovered(); }));
        settleAppearance();
        QCOMPARE(chip->hoverValue(), 0.0);
    }
};

}  // namespace

// The Q_OBJECT class is defined in this source file, so its moc output is included right after the
// main macro.
VELLUTARA_TEST_MAIN(TestAppearanceSection)
#include "tst_appearance_section.moc"
