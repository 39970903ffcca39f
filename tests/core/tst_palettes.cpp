/*
 * Checks the built-in list of palettes: its order, its lookup by id, and the CSS texts in the
 * light and dark map of a palette. paletteText finds a text by key, and parseCssColor and
 * parseCssGradient turn it into values, so texts are compared as written in some cases and as
 * colours in others. Several cases address palettes by position, such as 3 for oceano and 9 for
 * slate, which holds only while listInChipOrder passes.
 */
#include "core/oklch.h"
#include "core/palettes.h"
#include "suite_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace vellutara;

namespace {

// The keys expected in a map, in this order. The comparison with keysOf is by position, so
// reordering a map or adding a key means changing this list too.
const QStringList kKeys = {"primary", "primaryForeground", "ring",           "buttonGradient",
                           "accent",  "accentForeground",  "sidebarPrimary", "sidebarAccent",
                           "aurora1", "aurora2",           "aurora3",        "aurora4"};

// Keeps the order and any repeated key, so a duplicate shows up as a longer list.
QStringList keysOf(const PaletteMap& map) {
    QStringList keys;
    for (const auto& [key, text] : map) keys << key;
    return keys;
}

// An absent key becomes a visible marker, so a comparison reports it as a mismatch instead of
// following a null pointer.
QString paletteValue(const PaletteMap& map, const char* key) {
    const QString* found = paletteText(map, QString::fromLatin1(key));
    return found ? *found : QStringLiteral("<missing>");
}

}  // namespace

class TestPalettes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listInChipOrder() {
        const QList<std::pair<QString, QString>> expected = {
            {"indaco", "Indaco"},       {"smeraldo", "Smeraldo"},
            {"corallo", "Corallo"},     {"oceano", "Blu oceano"},
            {"magenta", "Magenta"},     {"ambra", "Ambra"},
            {"ciano", "Ciano"},         {"violetto", "Violetto profondo"},
            {"rosso", "Rosso mattone"}, {"slate", "Grigio ardesia"},
        };
        QList<std::pair<QString, QString>> actual;
        // Built from id and label alone; two swatches are sampled below.
        for (const PaletteDef& palette : kPalettes) actual.append({palette.id, palette.label});
        QCOMPARE(actual, expected);
        QCOMPARE(kPalettes.size(), 10);
        QCOMPARE(kPalettes[9].swatch, QStringLiteral("oklch(0.46 0.03 260)"));
        QCOMPARE(kPalettes[3].swatch, QStringLiteral("oklch(0.55 0.16 230)"));
        // The list is built once: every read sees the same objects.
        QCOMPARE(&kPalettes[0], kPalettes.begin());
    }

    void lookupById() {
        // Compares addresses: find points at the list's own entry, not at a copy.
        QCOMPARE(kPalettes.find(u"oceano"), &kPalettes[3]);
        QCOMPARE(kPalettes.find(u"slate"), &kPalettes[9]);
        QVERIFY(!kPalettes.find(u"Indaco"));  // ids compare exactly
        QVERIFY(!kPalettes.find(u"arcobaleno"));
        QVERIFY(!kPalettes.find(u""));
    }

    void textsFollowTheWritingRules() {
        const PaletteDef& indaco = kPalettes[0];
        // In these texts an opaque colour has no alpha part; otherwise the alpha follows a slash
        // as a whole percentage.
        QCOMPARE(paletteValue(indaco.light, "primary"), "oklch(0.5 0.22 275)");
        QCOMPARE(paletteValue(indaco.light, "ring"), "oklch(0.5 0.22 275 / 55%)");
        QCOMPARE(paletteValue(indaco.light, "buttonGradient"),
                 "linear-gradient(135deg, oklch(0.56 0.22 270) 0%, oklch(0.52 0.23 280) 100%)");
        QCOMPARE(paletteValue(indaco.light, "aurora1"), "oklch(0.74 0.19 275 / 58%)");

        // One whole map, the one whose alphas differ from all the others.
        const PaletteMap expectedSlateDark = {
            {"primary", "oklch(0.68 0.03 260)"},
            {"primaryForeground", "oklch(0.13 0.01 260)"},
            {"ring", "oklch(0.68 0.03 260 / 50%)"},
            {"buttonGradient",
             "linear-gradient(135deg, oklch(0.58 0.04 258) 0%, oklch(0.52 0.04 268) 100%)"},
            {"accent", "oklch(0.68 0.03 260 / 14%)"},
            {"accentForeground", "oklch(0.88 0.02 260)"},
            {"sidebarPrimary", "oklch(0.68 0.03 260)"},
            {"sidebarAccent", "oklch(0.68 0.03 260 / 12%)"},
            {"aurora1", "oklch(0.38 0.04 260 / 55%)"},
            {"aurora2", "oklch(0.34 0.05 220 / 48%)"},
            {"aurora3", "oklch(0.4 0.03 300 / 44%)"},
            {"aurora4", "oklch(0.36 0.04 190 / 36%)"},
        };
        QCOMPARE(kPalettes[9].dark, expectedSlateDark);
        // Positions 5 and 2 are ambra and corallo.
        QCOMPARE(paletteValue(kPalettes[5].light, "primaryForeground"), "oklch(0.98 0.01 80)");
        QCOMPARE(paletteValue(kPalettes[2].dark, "aurora4"), "oklch(0.42 0.11 350 / 40%)");
    }

    void everyMapHasTheTwelveKeysInOrder() {
        for (const PaletteDef& palette : kPalettes) {
            QCOMPARE(keysOf(palette.light), kKeys);
            QCOMPARE(keysOf(palette.dark), kKeys);
        }
    }

    void everyTextIsReadable() {
        // Numbers are written without trailing zeros: "0.5", never "0.50" or "275.0".
        static const QRegularExpression trailingZero(QStringLiteral(R"(\d\.\d*0(?![\d.]))"));
        for (const PaletteDef& palette : kPalettes) {
            QVERIFY2(parseCssColor(palette.swatch), qPrintable(palette.id));
            for (const PaletteMap* map : {&palette.light, &palette.dark}) {
                // Names the map in a failure message, told by its address.
                const QString where = palette.id + (map == &palette.light ? " light" : " dark");
                const auto gradient = parseCssGradient(paletteValue(*map, "buttonGradient"));
                QVERIFY2(gradient && gradient->size() == 2, qPrintable(where));
                for (const QString& key : kKeys) {
                    const QString value = *paletteText(*map, key);
                    // Matches a decimal part that ends in 0: "0.50" is caught, "0.505" is not
                    // because a digit follows the 0, and "100%" has no point at all.
                    QVERIFY2(!trailingZero.match(value).hasMatch(), qPrintable(where + key));
                    // The gradient is not a single colour and was parsed above.
                    if (key != "buttonGradient")
                        QVERIFY2(parseCssColor(value), qPrintable(where + " " + key));
                }
            }
        }
    }

    void derivedKeysShareThePrimaryColour_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<int>>("alphaPercents");  // ring, accent, sidebarAccent
        for (const PaletteDef& palette : kPalettes) {
            // Slate is fainter than the others: its light ring is 50% instead of 55%, its light
            // accent 12% instead of 14%. Ten palettes in two modes give 20 rows.
            const bool slate = palette.id == "slate";
            QTest::addRow("%s light", qPrintable(palette.id))
                << palette.id << false << (slate ? QList{50, 12, 10} : QList{55, 14, 12});
            QTest::addRow("%s dark", qPrintable(palette.id))
                << palette.id << true << (slate ? QList{50, 14, 12} : QList{55, 16, 14});
        }
    }

    void derivedKeysShareThePrimaryColour() {
        QFETCH(QString, id);
        QFETCH(bool, dark);
        QFETCH(QList<int>, alphaPercents);
        const PaletteMap& map = dark ? kPalettes.find(id)->dark : kPalettes.find(id)->light;
        const QColor primary = *parseCssColor(paletteValue(map, "primary"));
        QCOMPARE(paletteValue(map, "sidebarPrimary"), paletteValue(map, "primary"));
        const QStringList keys = {"ring", "accent", "sidebarAccent"};
        for (int i = 0; i < keys.size(); ++i) {
            const QColor color = *parseCssColor(*paletteText(map, keys[i]));
            // QColor::rgb() reports full opacity whatever the alpha, so this compares the colour
            // alone.
            QCOMPARE(color.rgb(), primary.rgb());
            // The percentage becomes an 8-bit alpha, rounded: 55% is 140.25 and gives 140, 50% is
            // 127.5 and gives 128.
            QCOMPARE(color.alpha(), qRound(alphaPercents[i] * 255 / 100.0));
        }
    }

    void missingKeyHasNoText() {
        // "sidebar" only begins two real keys, so a prefix must not match.
        QVERIFY(!paletteText(kPalettes[0].light, u"sidebar"));
        QVERIFY(!paletteText({}, u"primary"));
        // With a key given twice, the first entry wins.
        const PaletteMap repeated = {{"primary", "#111111"}, {"primary", "#222222"}};
        QCOMPARE(*paletteText(repeated, u"primary"), QStringLiteral("#111111"));
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestPalettes)
#include "tst_palettes.moc"
