/*
 * Follows the theme colours from the two base token sets through derivation, lookup and use, down
 * to painted pixels. The first tests pin the base values and the copies made by copyWith and
 * withPalette. The next group puts scopes around widgets and checks which tokens a lookup finds,
 * who is told of a change, and what an overlay keeps. The last tests turn tokens into a toolkit
 * theme and into one image of swatches whose strip pixels are read back. The light and dark base
 * sets are shared by the whole run, so a test must work on copies and leave them as they were.
 */
#include "core/app_fonts.h"
#include "core/oklch.h"
#include "core/theme.h"
#include "kit/overlay_layer.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;

namespace {

// Text such as "#FF1E4A3E", alpha first, with 8 bits per channel. Comparing this instead of the
// QColor objects lets a colour computed by oklch() match one built from integers, although QColor
// itself stores finer components and the colour model used. Upper case is needed because name()
// returns lower case and some tests compare with upper-case literals.
QString tokenArgb(const QColor& color) {
    return color.name(QColor::HexArgb).toUpper();
}

// Keeps order and length, so comparing two results also fails when a colour is missing or two are
// swapped.
QStringList tokenArgbs(const QList<QColor>& colors) {
    QStringList texts;
    for (const QColor& color : colors) texts << tokenArgb(color);
    return texts;
}

// Both results are dereferenced unchecked: the key must be in the map and its text must parse.
// Callers therefore ask only for keys that the row or palette is expected to supply.
QColor paletteColour(const PaletteMap& map, const char* key) {
    return *parseCssColor(*paletteText(map, QString::fromLatin1(key)));
}

// Counts its paints; reads the tokens where a control would, in paintEvent.
class TokenReader : public QWidget {
public:
    using QWidget::QWidget;
    // Only ever grows, so a test notes the value before a change and waits for a larger one.
    int paints = 0;
    // An invalid colour until the first paint; wait for paints to leave zero before comparing it.
    QColor lastPrimary;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        lastPrimary = VThemeScope::of(this).primary;
    }
};

// One labelled swatch of a token set: background and aurora, a glass card with text, a primary
// button with the gradient, chips, chart bars and a strip of the opaque colours.
constexpr QSize kSwatchSize(360, 200);
// The strip lies below the card, which ends at y 160, and fits in the cell: 170 + 24 = 194 of 200.
// stripPixel relies on nothing being painted over it later.
constexpr int kStripY = 170;
constexpr int kStripCell = 24;

// Draws in coordinates local to the cell, from back to front, because the aurora, card and accent
// can be translucent and blend with what is already there. The aurora may hold at most four
// colours, one for each centre below, and the Inter font has to be registered beforehand for the
// text to use it.
void paintSwatch(QPainter& p, const QRect& cell, const VTokens& v, const QString& title) {
    p.save();
    p.translate(cell.topLeft());
    // Keeps a long title, for instance, from running into the neighbouring cell.
    p.setClipRect(QRect(QPoint(0, 0), cell.size()));
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(QPoint(0, 0), cell.size()), v.background);

    const QPointF centres[] = {{40, 20}, {320, 50}, {110, 170}, {280, 160}};
    for (int i = 0; i < v.aurora.size(); ++i) {
        QRadialGradient blob(centres[i], 130);
        // The outer stop is the blob's own colour at zero alpha, so it fades out completely 130
        // pixels from its centre.
        QColor clear = v.aurora[i];
        clear.setAlpha(0);
        blob.setColorAt(0, v.aurora[i]);
        blob.setColorAt(1, clear);
        p.fillRect(QRect(QPoint(0, 0), cell.size()), blob);
    }

    const QRectF card(12, 12, 336, 148);
    p.setPen(QPen(v.glassEdge, 1.5));
    p.setBrush(v.card);
    p.drawRoundedRect(card, 18, 18);
    p.setPen(v.foreground);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.drawText(QPointF(28, 40), title);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    p.setFont(font);
    p.setPen(v.mutedForeground);
    p.drawText(QPointF(28, 58), QStringLiteral("Testo secondario e suggerimenti"));

    QLinearGradient gradient(QPointF(28, 72), QPointF(148, 104));
    // buttonStops() gives one position per gradient colour, so the same index serves both lists.
    const QList<qreal> stops = v.buttonStops();
    for (int i = 0; i < stops.size(); ++i) gradient.setColorAt(stops[i], v.buttonGradient[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(28, 72, 120, 32), 10, 10);
    p.setPen(v.primaryForeground);
    p.setFont(font);
    p.drawText(QRectF(28, 72, 120, 32), Qt::AlignCenter, QStringLiteral("Salva"));

    p.setPen(QPen(v.ring, 2));
    p.setBrush(v.primary);
    p.drawRoundedRect(QRectF(160, 72, 80, 32), 10, 10);
    p.setPen(v.primaryForeground);
    p.drawText(QRectF(160, 72, 80, 32), Qt::AlignCenter, QStringLiteral("Primario"));
    p.setPen(QPen(v.controlBorder(), 1));
    p.setBrush(v.accent);
    p.drawRoundedRect(QRectF(250, 72, 84, 32), 10, 10);
    p.setPen(v.accentForeground);
    p.drawText(QRectF(250, 72, 84, 32), Qt::AlignCenter, QStringLiteral("Accento"));

    p.fillRect(QRectF(28, 114, 306, 16), v.bandFill());
    p.setPen(v.destructive);
    p.drawText(QPointF(32, 126), QStringLiteral("Elimina"));
    // The bars stand on a common base at y 150 and grow by 12 pixels: bar 0 spans 138 to 150, bar
    // 4 spans 90 to 150.
    for (int i = 0; i < v.charts.size(); ++i)
        p.fillRect(QRectF(200 + i * 26, 150 - 12 * (i + 1), 18, 12 * (i + 1)), v.charts[i]);

    // Without smoothing the strip cells have hard edges and hold exactly one colour each, which
    // the pixel comparison depends on.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The order is the index that stripPixel takes: 0 is background, 2 is primary. These colours
    // have to be opaque, since a translucent one would mix with the background and aurora beneath
    // and no longer equal its token.
    const QColor strip[] = {v.background,        v.foreground,  v.primary,
                            v.primaryForeground, v.destructive, v.mutedForeground};
    for (int i = 0; i < int(std::size(strip)); ++i)
        p.fillRect(QRect(12 + i * kStripCell, kStripY, kStripCell, kStripCell), strip[i]);
    // Drops the translation and clip, so the next cell starts again from image coordinates.
    p.restore();
}

// Samples the middle of a strip cell, away from its borders. Index 2 reads the point 12 + 48 + 12
// = 72 across and 170 + 12 = 182 down from the cell's corner. Any change to the strip's layout in
// paintSwatch has to be made here too.
QColor stripPixel(const QImage& image, const QRect& cell, int index) {
    return image.pixelColor(cell.topLeft() +
                            QPoint(12 + index * kStripCell + kStripCell / 2, kStripY + 12));
}

// Qt Test runs the private slots in the order they are declared and feeds a slot from the one with
// the same name plus _data. Widgets and changed tokens are local to a test, so no test depends on
// an earlier one apart from the fonts.
class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the other slots, and its failure stops them from running. Without the bundled
    // fonts, Inter could resolve to a substitute and the font check in toolkitTheme would fail.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void baseSetsHoldTheGivenValues_data() {
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QColor>("expected");
        const VTokens& l = VTokens::light();
        const VTokens& d = VTokens::darkTokens();
        auto row = [](const char* name, const QColor& actual, const QColor& expected) {
            QTest::newRow(name) << actual << expected;
        };
        // fromRgba keeps the alpha byte, while the QColor constructor taking a QRgb would make the
        // colour opaque. 0x33FFFFFF must stay white at alpha 51.
        auto argb = [](QRgb value) {
            return QColor::fromRgba(value);
        };
        row("light background", l.background, QColor(233, 234, 249));
        row("light destructive", l.destructive, argb(0xFFE7000B));
        row("light card", l.card, argb(0x33FFFFFF));
        row("light popover", l.popover, argb(0x52FFFFFF));
        row("light primary", l.primary, argb(0xFF2F6F5E));
        row("light primaryForeground", l.primaryForeground, argb(0xFFFFFFFF));
        row("light bar", l.bar, argb(0x61FFFFFF));
        row("light glassEdge", l.glassEdge, argb(0x99FFFFFF));
        row("light foreground", l.foreground, oklch(0.2, 0.025, 275));
        row("light accent", l.accent, oklch(0.88, 0.07, 300, 0.7));
        row("light border", l.border, oklch(0.21, 0.02, 275, 0.3));
        row("light input", l.input, oklch(0.21, 0.02, 275, 0.22));
        row("light surfaceStrong", l.surfaceStrong, oklch(0.99, 0.004, 285, 0.97));
        row("light scrim", l.scrim, oklch(0.85, 0.01, 285, 0.55));
        row("dark background", d.background, argb(0xFF0F1512));
        row("dark card", d.card, argb(0x24FFFFFF));
        row("dark popover", d.popover, argb(0x2EFFFFFF));
        row("dark primary", d.primary, argb(0xFF1E4A3E));
        row("dark border", d.border, argb(0x47FFFFFF));
        row("dark input", d.input, argb(0x3DFFFFFF));
        row("dark bar", d.bar, argb(0x47FFFFFF));
        row("dark surfaceBorder", d.surfaceBorder, argb(0x33FFFFFF));
        row("dark glassEdge", d.glassEdge, argb(0x38FFFFFF));
        row("dark secondary", d.secondary, oklch(0.32, 0.035, 275));
        row("dark muted", d.muted, oklch(0.3, 0.035, 275));
        // Lighter than the first set's 0.84, so secondary text reads on the glass over the
        // aurora (the light set's is darker than its first 0.38 for the same reason).
        row("dark mutedForeground", d.mutedForeground, oklch(0.91, 0.03, 280));
        row("light mutedForeground", l.mutedForeground, oklch(0.32, 0.04, 275));
        row("dark destructive", d.destructive, oklch(0.704, 0.191, 22.216));
        row("dark surfaceStrong", d.surfaceStrong, oklch(0.16, 0.03, 275, 0.97));
        row("dark scrim", d.scrim, oklch(0.4, 0.02, 275, 0.55));
        // Names count from one and indexes from zero. value() returns an invalid colour past the
        // end of the list, so a list that is too short fails its row instead of aborting the run
        // while the table is built.
        row("light aurora 2", l.aurora.value(1), oklch(0.56, 0.21, 230, 0.62));
        row("dark aurora 4", d.aurora.value(3), oklch(0.44, 0.18, 190, 0.55));
        row("light gradient end", l.buttonGradient.value(2), oklch(0.6, 0.2, 250));
        row("dark chart 1", d.charts.value(0), oklch(0.488, 0.243, 264.376));
        row("light chart 5", l.charts.value(4), oklch(0.769, 0.188, 70.08));
    }

    void baseSetsHoldTheGivenValues() {
        QFETCH(QColor, actual);
        QFETCH(QColor, expected);
        QCOMPARE(tokenArgb(actual), tokenArgb(expected));
    }

    // Covers what the value table can't show: list lengths, and colours that must stay equal to
    // one another within a set.
    void baseSetsShapeAndSharedColours() {
        const VTokens& l = VTokens::light();
        const VTokens& d = VTokens::darkTokens();
        QVERIFY(!l.isDark);
        QVERIFY(d.isDark);
        QCOMPARE(&VTokens::light(), &l);  // built once and shared
        for (const VTokens* set : {&l, &d}) {
            // paintSwatch has four blob centres, so a longer aurora would index past them.
            QCOMPARE(set->aurora.size(), 4);
            QCOMPARE(set->buttonGradient.size(), 3);
            QCOMPARE(set->charts.size(), 5);
            QCOMPARE(set->ring, set->primary);
        }
        QCOMPARE(l.secondary, l.background);
        QCOMPARE(l.muted, l.background);
        QCOMPARE(d.accentForeground, d.foreground);
    }

    // Stops are spread evenly: with n colours, colour i sits at i / (n - 1), so five colours step
    // by 0.25. One colour is a case of its own, as that division would be by zero; it sits at 0.
    void buttonStops_data() {
        QTest::addColumn<int>("colours");
        QTest::addColumn<QList<qreal>>("expected");
        QTest::newRow("none") << 0 << QList<qreal>{};
        QTest::newRow("one") << 1 << QList<qreal>{0};
        QTest::newRow("two") << 2 << QList<qreal>{0, 1};
        QTest::newRow("three") << 3 << QList<qreal>{0, 0.5, 1};
        QTest::newRow("five") << 5 << QList<qreal>{0, 0.25, 0.5, 0.75, 1};
    }

    void buttonStops() {
        QFETCH(int, colours);
        QFETCH(QList<qreal>, expected);
        // Only the number of colours matters here, so the list repeats a single one.
        const VTokens tokens =
            VTokens::light().copyWith({.buttonGradient = QList<QColor>(colours, Qt::red)});
        QCOMPARE(tokens.buttonStops(), expected);
    }

    // In the light set both colours are the foreground at a reduced alpha. In the dark set they
    // are white, at alpha 36 (0x24) and 71 (0x47).
    void bandFillAndControlBorder() {
        const VTokens& l = VTokens::light();
        QColor band = l.foreground;
        band.setAlpha(23);  // 0.09 of 255, rounded
        QCOMPARE(tokenArgb(l.bandFill()), tokenArgb(band));
        QColor outline = l.foreground;
        outline.setAlpha(66);  // 0.26 of 255, rounded
        QCOMPARE(tokenArgb(l.controlBorder()), tokenArgb(outline));

        QCOMPARE(tokenArgb(VTokens::darkTokens().bandFill()), "#24FFFFFF");
        QCOMPARE(tokenArgb(VTokens::darkTokens().controlBorder()), "#47FFFFFF");

        // foreground is no palette key, so a palette leaves the band as it was.
        const VTokens recoloured = l.withPalette(kPalettes[4].light);
        QCOMPARE(recoloured.bandFill(), l.bandFill());
        QCOMPARE(recoloured.controlBorder(), l.controlBorder());
    }

    void copyWithChangesOnlyWhatItIsGiven() {
        const VTokens& dark = VTokens::darkTokens();
        QCOMPARE(dark.copyWith({}), dark);

        // An explicit nullopt means the same as leaving the field out. The ring keeps the old
        // primary: copyWith doesn't carry over the base sets' rule that ring equals primary.
        const VTokens changed = dark.copyWith({.primary = QColor(Qt::red), .ring = std::nullopt});
        VTokens expected = dark;
        expected.primary = Qt::red;
        QCOMPARE(changed, expected);
        QVERIFY(changed.isDark);
        QCOMPARE(VTokens::darkTokens().primary, QColor::fromRgba(0xFF1E4A3E));  // base intact
    }

    // Each row names the base set, the palette map and the fields that should take the map's
    // colour; fields not named must keep the base value. The names are token fields, so "aurora"
    // stands for the four map keys aurora1 to aurora4.
    void withPalette_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<PaletteMap>("map");
        QTest::addColumn<QStringList>("changed");  // fields that differ from the base
        const QString violet = QStringLiteral("oklch(0.5 0.22 275)");
        QTest::newRow("empty map") << false << PaletteMap{} << QStringList{};
        QTest::newRow("sidebar keys are not read")
            << false << PaletteMap{{"sidebarPrimary", violet}, {"sidebarAccent", violet}}
            << QStringList{};
        QTest::newRow("unreadable texts keep the base")
            << false << PaletteMap{{"primary", "rgb(1, 2, 3)"}, {"ring", "#zz"}, {"accent", ""}}
            << QStringList{};
        // The aurora is taken whole or not at all. The decimal comma makes the third colour
        // unreadable, so the three good ones are dropped too, while primary is judged on its own
        // and still applied.
        QTest::newRow("aurora3 unreadable, primary applied")
            << false
            << PaletteMap{{"primary", violet},
                          {"aurora1", violet},
                          {"aurora2", violet},
                          {"aurora3", "oklch(0,5 0.2 10)"},
                          {"aurora4", violet}}
            << QStringList{"primary"};
        // A missing key counts like an unreadable one: three blobs don't replace the base set's
        // four.
        QTest::newRow("aurora4 missing")
            << true << PaletteMap{{"aurora1", violet}, {"aurora2", violet}, {"aurora3", violet}}
            << QStringList{};
        // A gradient needs at least two colours to replace the base one. Its rejection doesn't
        // hold back the other keys of the same map.
        QTest::newRow("gradient of one colour keeps the base gradient")
            << false
            << PaletteMap{{"buttonGradient", "linear-gradient(135deg, " + violet + " 0%)"},
                          {"accentForeground", "#102030"}}
            << QStringList{"accentForeground"};
        QTest::newRow("hex colours are read too")
            << true << PaletteMap{{"primaryForeground", "#000000"}, {"ring", "#80FF0000"}}
            << QStringList{"primaryForeground", "ring"};
        // A palette in kPalettes has to supply all ten keys, in both its light and dark map: the
        // five single colours, four aurora colours and the gradient. A new palette gets its two
        // rows here without further work.
        for (const PaletteDef& palette : kPalettes) {
            const QStringList all = {"primary",       "primaryForeground", "ring",
                                     "accent",        "accentForeground",  "aurora",
                                     "buttonGradient"};
            QTest::addRow("%s light", qPrintable(palette.id)) << false << palette.light << all;
            QTest::addRow("%s dark", qPrintable(palette.id)) << true << palette.dark << all;
        }
    }

    void withPalette() {
        QFETCH(bool, dark);
        QFETCH(PaletteMap, map);
        QFETCH(QStringList, changed);
        const VTokens& base = dark ? VTokens::darkTokens() : VTokens::light();
        // A copy taken first, to show that withPalette returns a new set and leaves the shared
        // base alone.
        const VTokens before = base;
        const VTokens result = base.withPalette(map);
        QCOMPARE(base, before);

        // Every field a palette may touch takes the map's colour when it changed.
        auto expectColour = [&](const char* key, const QColor& actual, const QColor& original) {
            // A failed QCOMPARE returns from the lambda only, so the fields after it are still
            // compared and one run can report several wrong colours.
            if (changed.contains(QLatin1StringView(key)))
                QCOMPARE(tokenArgb(actual), tokenArgb(paletteColour(map, key)));
            else
                QCOMPARE(tokenArgb(actual), tokenArgb(original));
        };
        expectColour("primary", result.primary, base.primary);
        expectColour("primaryForeground", result.primaryForeground, base.primaryForeground);
        expectColour("ring", result.ring, base.ring);
        expectColour("accent", result.accent, base.accent);
        expectColour("accentForeground", result.accentForeground, base.accentForeground);
        if (changed.contains("aurora")) {
            QList<QColor> blobs;
            for (const char* key : {"aurora1", "aurora2", "aurora3", "aurora4"})
                blobs << paletteColour(map, key);
            QCOMPARE(tokenArgbs(result.aurora), tokenArgbs(blobs));
        } else {
            QCOMPARE(result.aurora, base.aurora);
        }
        if (changed.contains("buttonGradient")) {
            const auto gradient = parseCssGradient(*paletteText(map, u"buttonGradient"));
            QCOMPARE(tokenArgbs(result.buttonGradient), tokenArgbs(*gradient));
            // The palettes carry two gradient colours where the base sets have three, so the stops
            // must follow the new list: 0 and 1, without the 0.5 in the middle.
            QCOMPARE(result.buttonStops(), (QList<qreal>{0, 1}));
        } else {
            QCOMPARE(result.buttonGradient, base.buttonGradient);
        }

        // Nothing else moves with a palette.
        VTokens rest = result.copyWith({.accent = base.accent,
                                        .accentForeground = base.accentForeground,
                                        .aurora = base.aurora,
                                        .buttonGradient = base.buttonGradient,
                                        .primary = base.primary,
                                        .primaryForeground = base.primaryForeground,
                                        .ring = base.ring});
        // With the seven palette fields put back, the set must equal the base. Comparing whole
        // sets catches a change in another field without naming it.
        QCOMPARE(rest, base);
    }

    // The tree is root, page, then two branches: a plain widget holding leaf, and darkScope with a
    // plain widget holding darkLeaf. The unnamed widgets in between show that the lookup climbs
    // past parents that are no scope and stops at the nearest one that is.
    void lookupFromNestedWidgets() {
        VThemeScope root(VTokens::light());
        auto* page = new QWidget;
        root.setChild(page);
        auto* leaf = new QWidget(new QWidget(page));
        auto* darkScope = new VThemeScope(VTokens::darkTokens(), page);
        auto* darkLeaf = new QWidget(new QWidget(darkScope));

        QCOMPARE(VThemeScope::of(leaf), VTokens::light());
        QCOMPARE(VThemeScope::of(darkLeaf), VTokens::darkTokens());
        QCOMPARE(VThemeScope::of(darkScope), VTokens::darkTokens());  // a scope reads its own
        QCOMPARE(VThemeX::v(darkLeaf), VTokens::darkTokens());
        QCOMPARE(VSchemeX::scheme(leaf).tokens, VTokens::light());
        QCOMPARE(root.child(), page);
        QCOMPARE(root.tokens(), VTokens::light());

        // It has no parent and so no scope above it. The lookup throws instead of falling back to
        // a default set.
        QWidget stranger;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, VThemeScope::of(&stranger));

        // A child deleted from outside is forgotten, not deleted again.
        delete page;
        // The delete also took darkScope and both leaves with it, so none of those pointers may be
        // used from here on.
        QVERIFY(!root.child());
        auto* next = new QWidget;
        root.setChild(next);
        QCOMPARE(next->parentWidget(), &root);
        QCOMPARE(VThemeScope::of(next), VTokens::light());
    }

    // The test never calls update() on the reader: the repaint has to come from setTokens alone.
    void aChangeRepaintsTheReaders() {
        QWidget window;
        window.resize(200, 200);
        auto* scope = new VThemeScope(VTokens::light(), &window);
        scope->setGeometry(0, 0, 200, 200);
        auto* reader = new TokenReader;
        scope->setChild(reader);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first paint must be over before the count is noted below, or it could pass for the
        // repaint caused by the change.
        QVERIFY(test::waitUntil([&] { return reader->paints > 0; }));
        QCOMPARE(reader->lastPrimary, VTokens::light().primary);

        const int before = reader->paints;
        scope->setTokens(VTokens::darkTokens());
        // Paint events arrive through the event loop, so the count has to be waited for rather
        // than read straight after setTokens.
        QVERIFY(test::waitUntil([&] { return reader->paints > before; }));
        QCOMPARE(reader->lastPrimary, VTokens::darkTokens().primary);
    }

    // A watcher belongs to the nearest scope above its widget: page follows outer, shielded
    // follows inner. Outer goes from light to dark (1 call), dark again (still 1), then a palette
    // on dark (2). Inner changes once, which gives shielded its single call.
    void watchersRunOnRealChangesOnly() {
        VThemeScope outer(VTokens::light());
        auto* page = new QWidget;
        outer.setChild(page);
        auto* inner = new VThemeScope(VTokens::darkTokens(), page);
        auto* shielded = new QWidget(inner);
        int pageCalls = 0;
        int shieldedCalls = 0;
        VThemeScope::watch(page, [&] { ++pageCalls; });
        VThemeScope::watch(shielded, [&] { ++shieldedCalls; });
        // Reading the tokens again, as every paint does, keeps the reaction.
        VThemeScope::of(page);

        outer.setTokens(VTokens::darkTokens());
        QCOMPARE(pageCalls, 1);
        QCOMPARE(shieldedCalls, 0);  // it reads the inner scope
        outer.setTokens(VTokens::darkTokens());
        QCOMPARE(pageCalls, 1);  // equal tokens paint the same
        // Still a dark set, but with other colours: what counts is whether the tokens differ, not
        // whether the theme flips between light and dark.
        outer.setTokens(VTokens::darkTokens().withPalette(kPalettes[1].dark));
        QCOMPARE(pageCalls, 2);
        inner->setTokens(VTokens::light());
        QCOMPARE(shieldedCalls, 1);
    }

    // An overlay takes its tokens from the opener at the moment it is inserted and holds on to
    // them, even when the opener's own scope changes while it is open.
    void anOverlayKeepsTheTokensOfItsOpener() {
        QWidget window;
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        auto* root = new VThemeScope(VTokens::light());
        layout->addWidget(root);
        auto* page = new QWidget;
        root->setChild(page);
        auto* pageLayout = new QVBoxLayout(page);
        auto* lightOpener = new QLabel(QStringLiteral("Apri"));
        auto* darkScope = new VThemeScope(VTokens::darkTokens());
        auto* darkOpener = new QLabel(QStringLiteral("Apri"));
        darkScope->setChild(darkOpener);
        pageLayout->addWidget(lightOpener);
        pageLayout->addWidget(darkScope);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        kit::OverlayLayer* layer = kit::OverlayLayer::of(&window);
        auto* dialog = new QWidget;
        // A child inside the overlay, so the checks show that the captured tokens also reach what
        // the overlay contains.
        auto* dialogText = new QWidget(dialog);
        layer->insert(kit::OverlayKind::Dialog, dialog, {.opener = lightOpener});
        auto* popover = new QWidget;
        auto* popoverText = new QWidget(popover);
        layer->insert(kit::OverlayKind::Popover, popover, {.opener = darkOpener});

        // The layer lies outside every page scope: only the captured tokens reach it.
        QCOMPARE(VThemeScope::of(dialogText), VTokens::light());
        QCOMPARE(VThemeScope::of(popoverText), VTokens::darkTokens());

        int dialogChanges = 0;
        VThemeScope::watch(dialogText, [&] { ++dialogChanges; });
        // The opener below now reads dark while the open dialog stays light and its watcher stays
        // silent, so the dialog follows neither the scope nor its opener.
        root->setTokens(VTokens::darkTokens());
        QCOMPARE(VThemeScope::of(lightOpener), VTokens::darkTokens());
        QCOMPARE(VThemeScope::of(dialogText), VTokens::light());
        QCOMPARE(dialogChanges, 0);

        // An overlay opened after the switch takes the new tokens.
        auto* later = new QWidget;
        layer->insert(kit::OverlayKind::Popover, later, {.opener = lightOpener});
        QCOMPARE(VThemeScope::of(later), VTokens::darkTokens());
    }

    void toolkitTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void toolkitTheme() {
        QFETCH(bool, dark);
        // A palette is applied first, so primary differs from the base set's and a theme built
        // from the plain base would fail.
        const VTokens tokens = (dark ? VTokens::darkTokens() : VTokens::light())
                                   .withPalette(dark ? kPalettes[2].dark : kPalettes[2].light);
        const VToolkitTheme theme = buildToolkitTheme(tokens);
        QCOMPARE(theme.dark, dark);
        QCOMPARE(theme.palette.color(QPalette::WindowText), tokens.foreground);
        QCOMPARE(theme.palette.color(QPalette::Text), tokens.foreground);
        // Full transparency lets the background behind a widget show through wherever the Window
        // role is used as a fill.
        QCOMPARE(theme.palette.color(QPalette::Window).alpha(), 0);
        QCOMPARE(theme.palette.color(QPalette::Highlight), tokens.primary);
        QCOMPARE(theme.palette.color(QPalette::HighlightedText), tokens.primaryForeground);
        // Links are read: the brand colour in its shade that reads on the glass.
        QCOMPARE(theme.palette.color(QPalette::Link), tone::link(tokens));
        QCOMPARE(theme.palette.color(QPalette::Base), tokens.surfaceStrong);
        QCOMPARE(theme.barBackground, tokens.bar);
        QCOMPARE(theme.actionColor, tokens.primary);
        QCOMPARE(theme.textFont.family(), QStringLiteral("Inter"));
        QCOMPARE(theme.textFont.pixelSize(), 14);
        QCOMPARE(theme.textFont.letterSpacing(), 0.0);
        // The line height is a factor of the font size: 20 / 14, about 1.43, which times 14 pixels
        // gives lines of 20.
        QCOMPARE(theme.textLineHeight * 14, 20.0);
        QCOMPARE(theme.actionFont.pixelSize(), 14);
        QCOMPARE(theme.navigationTitleFont.pixelSize(), 17);
        QCOMPARE(theme.navigationTitleFont.weight(), QFont::DemiBold);

        QWidget window;
        // The label sits two levels down, so the palette and font have to reach nested widgets and
        // not just direct children.
        auto* label = new QLabel(QStringLiteral("Clienti"), new QWidget(&window));
        applyToolkitTheme(&window, theme);
        QCOMPARE(label->palette().color(QPalette::WindowText), tokens.foreground);
        QCOMPARE(label->font().pixelSize(), 14);
        // QFontInfo reports the font really in use, while the label's font() would only repeat the
        // family that was asked for.
        QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("Inter"));
    }

    // Every palette in both themes, painted from its tokens; saved for a look when
    // VELLUTARA_SHOTS names a folder.
    void swatchesPaintFromTheTokens() {
        struct Entry {
            QString title;
            VTokens tokens;
            // Null for the two base sets, whose expected colours come from the base itself.
            // Otherwise it points into kPalettes, which is why the loop below takes its palettes
            // by reference: a pointer into a loop copy would dangle.
            const PaletteMap* map;
        };
        QList<Entry> entries;
        entries.append({QStringLiteral("Predefinita · chiaro"), VTokens::light(), nullptr});
        entries.append({QStringLiteral("Predefinita · scuro"), VTokens::darkTokens(), nullptr});
        for (const PaletteDef& palette : kPalettes) {
            entries.append({palette.label + QStringLiteral(" · chiaro"),
                            VTokens::light().withPalette(palette.light), &palette.light});
            entries.append({palette.label + QStringLiteral(" · scuro"),
                            VTokens::darkTokens().withPalette(palette.dark), &palette.dark});
        }

        // Entries are added in light and dark pairs, so the count is even and each pair fills one
        // row.
        const int rows = int(entries.size()) / 2;
        QImage image(kSwatchSize.width() * 2, kSwatchSize.height() * rows,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        QList<QRect> cells;
        for (int i = 0; i < entries.size(); ++i) {
            // Light goes in the left column and dark in the right. Entry 3, the first palette's
            // dark version, has column 1 and row 1 and starts at (360, 200).
            const QRect cell(QPoint((i % 2) * kSwatchSize.width(), (i / 2) * kSwatchSize.height()),
                             kSwatchSize);
            cells.append(cell);
            paintSwatch(painter, cell, entries[i].tokens, entries[i].title);
        }
        painter.end();

        for (int i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries[i];
            // Relies on the same pairing: odd entries are dark. Adding a single entry without its
            // partner would shift the ones after it to the wrong base.
            const VTokens& base = i % 2 ? VTokens::darkTokens() : VTokens::light();
            const QColor primary = entry.map ? paletteColour(*entry.map, "primary") : base.primary;
            const QColor onPrimary =
                entry.map ? paletteColour(*entry.map, "primaryForeground") : base.primaryForeground;
            // Background and foreground are compared with the base even for palettes, because no
            // palette changes them; only primary and its text colour come from the map.
            QCOMPARE(tokenArgb(stripPixel(image, cells[i], 0)), tokenArgb(base.background));
            QCOMPARE(tokenArgb(stripPixel(image, cells[i], 1)), tokenArgb(base.foreground));
            QCOMPARE(tokenArgb(stripPixel(image, cells[i], 2)), tokenArgb(primary));
            QCOMPARE(tokenArgb(stripPixel(image, cells[i], 3)), tokenArgb(onPrimary));
            QCOMPARE(tokenArgb(stripPixel(image, cells[i], 4)), tokenArgb(base.destructive));
        }

        // Comes last, so a swatch with a wrong colour ends the test before the image is saved.
        QVERIFY(test::saveShot(image, QStringLiteral("palettes.png")));
    }
};

}  // namespace

// The class is declared in a .cpp file and uses Q_OBJECT, so the moc code has to be included here,
// after the class is complete.
VELLUTARA_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
