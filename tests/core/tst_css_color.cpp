/*
 * Checks the conversions between OKLCH coordinates, sRGB colours and CSS text, in both directions.
 * Slots ending in _data fill a table, and Qt Test runs the slot of the same name once per row,
 * which fetches its columns by name. Most results are turned into text before they are compared,
 * so a colour, its alpha and a missing result fit one column. The round trips compare numbers
 * instead, with tolerances for the rounding to 8 bits per channel.
 */
#include "core/oklch.h"
#include "suite_main.h"

#include <QTest>

#include <cmath>

using namespace vellutara;

namespace {

// Colours compare as "#AARRGGBB" texts, so a failure shows every channel.
QString argbText(const QColor& color) {
    // QColor::name() writes lower case digits; upper case makes them match the way the expected
    // values are written.
    return color.name(QColor::HexArgb).toUpper();
}

// fromRgba() keeps the alpha byte. Constructing a QColor straight from a QRgb would drop it and
// make the expected value opaque.
QString argbText(QRgb value) {
    return argbText(QColor::fromRgba(value));
}

// The word "nothing" can't equal a colour text, which starts with a hash, so a refused colour and
// a read one share a column.
QString argbText(const std::optional<QColor>& color) {
    return color ? argbText(*color) : QStringLiteral("nothing");
}

}  // namespace

class TestCssColor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oklchToSrgb_data() {
        QTest::addColumn<double>("l");
        QTest::addColumn<double>("c");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<QString>("expected");
        // The double parameters matter: a streamed value must have exactly the column's type, and
        // a plain 1 or 285 would be an int.
        auto row = [](const char* name, double l, double c, double h, double alpha, QRgb argb) {
            QTest::newRow(name) << l << c << h << alpha << argbText(argb);
        };
        row("destructive red", 0.577, 0.245, 27.325, 1.0, 0xFFE7000B);
        row("light background", 0.94, 0.02, 285, 1.0, 0xFFE9EAF9);
        row("white", 1, 0, 0, 1.0, 0xFFFFFFFF);
        row("black", 0, 0, 0, 1.0, 0xFF000000);
        // Alpha is scaled to a byte and rounded: 0.55 * 255 = 140.25 gives 140, which is 8C.
        row("indaco primary at 55 %", 0.5, 0.22, 275, 0.55, 0x8C4747DD);
        // Out of gamut: red and blue fall below 0 and are clipped, green is kept.
        row("clipped per channel", 0.7, 0.4, 145, 1.0, 0xFF00D200);
        row("alpha above 1 is opaque", 0.5, 0.22, 275, 2.0, 0xFF4747DD);
        // Alpha is clamped to 0 while the colour channels keep their values, so this is not plain
        // transparent black.
        row("negative alpha is transparent", 0.5, 0.22, 275, -1.0, 0x004747DD);
        // 0.5 * 255 = 127.5 goes up to 128, which is 80; cutting the fraction off would give 7F.
        row("alpha half rounds away from zero", 1, 0, 0, 0.5, 0x80FFFFFF);
        row("lightness above 1 is clipped to white", 1.5, 0, 0, 1.0, 0xFFFFFFFF);
        row("hue wraps round", 0.5, 0.22, 275 + 360, 1.0, 0xFF4747DD);
    }

    void oklchToSrgb() {
        QFETCH(double, l);
        QFETCH(double, c);
        QFETCH(double, h);
        QFETCH(double, alpha);
        QFETCH(QString, expected);
        const QColor color = oklch(l, c, h, alpha);
        QCOMPARE(argbText(color), expected);
        // The text comes out in RGB whatever the colour's spec is, so the spec needs a check of
        // its own.
        QCOMPARE(color.spec(), QColor::Rgb);
    }

    void oklchDefaultsToOpaque() { QCOMPARE(oklch(0.5, 0.22, 275).alpha(), 255); }

    // Back from sRGB: the coordinates a colour was made from, to the precision 8 bits keep.
    void srgbToOklch_data() {
        QTest::addColumn<double>("l");
        QTest::addColumn<double>("c");
        QTest::addColumn<double>("h");
        QTest::newRow("red") << 0.55 << 0.18 << 27.0;
        QTest::newRow("amber") << 0.769 << 0.165 << 70.0;
        QTest::newRow("slate") << 0.554 << 0.041 << 257.0;
        QTest::newRow("brand green") << 0.47 << 0.07 << 170.0;
        // An angle returned as -85 would mean the same hue but miss 275 by 360, so the result has
        // to lie between 0 and 360.
        QTest::newRow("blue past 180 degrees") << 0.5 << 0.22 << 275.0;
        QTest::newRow("grey has no hue") << 0.6 << 0.0 << 0.0;
    }
    void srgbToOklch() {
        QFETCH(double, l);
        QFETCH(double, c);
        QFETCH(double, h);
        const OklchCoordinates back = toOklch(oklch(l, c, h));
        QVERIFY2(std::abs(back.lightness - l) < 0.004, qPrintable(QString::number(back.lightness)));
        QVERIFY2(std::abs(back.chroma - c) < 0.004, qPrintable(QString::number(back.chroma)));
        // A grey has no angle to recover, so the hue must be exactly 0 there instead of noise from
        // rounding.
        if (c > 0.0)
            QVERIFY2(std::abs(back.hue - h) < 1.5, qPrintable(QString::number(back.hue)));
        else
            QCOMPARE(back.hue, 0.0);
    }

    // Asked for more chroma than sRGB holds at a lightness, the colour keeps that lightness
    // and its hue and gives up chroma; one that fits is the plain conversion.
    void inGamutKeepsLightnessAndHue_data() {
        QTest::addColumn<double>("l");
        QTest::addColumn<double>("c");
        QTest::addColumn<double>("h");
        QTest::newRow("pale amber") << 0.94 << 0.165 << 70.0;
        QTest::newRow("deep red") << 0.3 << 0.245 << 27.325;
        QTest::newRow("pale green") << 0.94 << 0.17 << 145.0;
        QTest::newRow("fits already") << 0.6 << 0.05 << 200.0;
    }
    void inGamutKeepsLightnessAndHue() {
        QFETCH(double, l);
        QFETCH(double, c);
        QFETCH(double, h);
        const QColor colour = oklchInGamut(l, c, h);
        const OklchCoordinates back = toOklch(colour);
        QVERIFY2(std::abs(back.lightness - l) < 0.004, qPrintable(colour.name()));
        QVERIFY2(std::abs(back.hue - h) < 2.0, qPrintable(colour.name()));
        // Fitting into the gamut may lower the chroma but not raise it; the margin covers the
        // rounding to 8 bits.
        QVERIFY(back.chroma <= c + 0.004);
        // The exact comparison of doubles works because c is the very literal of the "fits
        // already" row. The other rows must differ from oklch(), which clips each channel.
        if (c == 0.05)
            QCOMPARE(argbText(colour), argbText(oklch(l, c, h)));
        else
            QVERIFY2(argbText(colour) != argbText(oklch(l, c, h)), "clipped, not reduced");
    }

    void parseColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        auto row = [](const char* name, const char* text, QRgb argb) {
            QTest::newRow(name) << QString::fromUtf8(text) << argbText(argb);
        };
        auto none = [](const char* name, const char* text) {
            QTest::newRow(name) << QString::fromUtf8(text) << QStringLiteral("nothing");
        };
        row("six hex digits are opaque", "#2F6F5E", 0xFF2F6F5E);
        row("lower case, white space around", "  #2f6f5e\n", 0xFF2F6F5E);
        row("eight digits carry alpha", "#802F6F5E", 0x802F6F5E);
        // The digits are read as one number, not as the CSS short form: 0xABC gives alpha 00, red
        // 00, green 0A and blue BC.
        row("three digits spell a transparent number", "#abc", 0x00000ABC);
        // The leading 1 is lost, and the FF after it becomes the alpha.
        row("nine digits keep the low 32 bits", "#1FF2F6F5E", 0xFF2F6F5E);
        none("not hexadecimal", "#zz0000");
        none("hash alone", "#");
        none("hex without hash", "2F6F5E");
        row("oklch", "oklch(0.5 0.22 275)", 0xFF4747DD);
        row("oklch with percent alpha", "oklch(0.5 0.22 275 / 55%)", 0x8C4747DD);
        row("oklch with fractional alpha", "oklch(0.5 0.22 275 / 0.55)", 0x8C4747DD);
        row("alpha above 1", "oklch(0.5 0.22 275 / 2)", 0xFF4747DD);
        row("spaces inside", "oklch(  0.5   0.22\t275  /  55%  )", 0x8C4747DD);
        row("text around", "color: oklch(0.5 0.22 275) !important;", 0xFF4747DD);
        row("first form wins", "oklch(1 0 0) oklch(0 0 0)", 0xFFFFFFFF);
        row("leading dot", "oklch(.5 .22 275)", 0xFF4747DD);
        none("rgb form", "rgb(47, 111, 94)");
        none("name in capitals", "OKLCH(0.5 0.22 275)");
        none("commas", "oklch(0.5, 0.22, 275)");
        none("signed number", "oklch(0.5 0.22 -275)");
        none("percentage lightness", "oklch(50% 0.22 275)");
        none("two numbers", "oklch(0.5 0.22)");
        none("two decimal points", "oklch(0.5.1 0.22 275)");
        // An alpha that can't be read refuses the whole colour; it does not fall back to opaque.
        none("alpha with two decimal points", "oklch(0.5 0.22 275 / 1.2.3%)");
        none("a dot alone", "oklch(. 0.22 275)");
        none("empty", "");
        none("colour name", "red");
    }

    void parseColor() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(argbText(parseCssColor(text)), expected);
    }

    void parseGradient_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The expected stops come from oklch() itself, so these rows test how colours are found in
        // the text, not the conversion.
        const QString indaco = argbText(oklch(0.56, 0.22, 270));
        const QString indacoEnd = argbText(oklch(0.52, 0.23, 280));
        QTest::newRow("two stops")
            << "linear-gradient(135deg, oklch(0.56 0.22 270) 0%, oklch(0.52 0.23 280) 100%)"
            << QStringList{indaco, indacoEnd};
        QTest::newRow("three stops, alpha kept")
            << "linear-gradient(90deg, oklch(1 0 0), oklch(0 0 0 / 50%), oklch(0.56 0.22 270))"
            << QStringList{argbText(0xFFFFFFFF), argbText(0x80000000), indaco};
        QTest::newRow("unreadable colour skipped")
            << "oklch(0.56 0.22 270), oklch(a b c), oklch(0.52 0.23 280)"
            << QStringList{indaco, indacoEnd};
        // Fewer than two readable colours make no gradient, whether one was given or the other was
        // skipped.
        QTest::newRow("one colour")
            << "linear-gradient(135deg, oklch(0.56 0.22 270) 0%)" << QStringList{};
        QTest::newRow("one readable of two")
            << "oklch(0.56 0.22 270), oklch(0.5, 0.2, 3)" << QStringList{};
        // Hex stops are not collected here, although parseCssColor() reads six hex digits.
        QTest::newRow("hex stops") << "linear-gradient(#fff 0%, #000 100%)" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void parseGradient() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const std::optional<QList<QColor>> colors = parseCssGradient(text);
        // An empty expected list stands for no result at all, not for a gradient with no colours.
        if (expected.isEmpty()) {
            QVERIFY(!colors);
            return;
        }
        QVERIFY(colors);
        QStringList actual;
        for (const QColor& color : *colors) actual << argbText(color);
        QCOMPARE(actual, expected);
    }
};

// The Q_OBJECT class is declared in a .cpp file, so its moc output has to be included below it.
VELLUTARA_TEST_GUILESS_MAIN(TestCssColor)
#include "tst_css_color.moc"
