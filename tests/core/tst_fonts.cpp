#include "core/app_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

using namespace vellutara;

namespace {

// Every Lucide glyph the screens draw, by code point: given in hexadecimal where the screens
// name it so, the others in decimal.
// clang-format off
constexpr char32_t kLucideCodePoints[] = {
    0xE06F, 0xE088, 0xE0B2, 0xE0B9, 0xE0C0, 0xE0D7, 0xE11C, 0xE13D, 0xE163, 0xE19E, 0xE290,
    57409, 57410, 57416, 57417, 57418, 57433, 57434, 57443, 57452, 57453, 57454, 57455, 57456,
    57462, 57463, 57480, 57489, 57495, 57502, 57513, 57522, 57526, 57529, 57530, 57531, 57536,
    57548, 57559, 57580, 57581, 57582, 57591, 57599, 57602, 57603, 57611, 57612, 57613, 57614,
    57615, 57617, 57619, 57622, 57623, 57627, 57628, 57629, 57630, 57642, 57645, 57651, 57660,
    57661, 57664, 57665, 57669, 57672, 57677, 57681, 57682, 57684, 57688, 57692, 57699, 57703,
    57714, 57720, 57742, 57744, 57745, 57747, 57748, 57758, 57759, 57762, 57764, 57778, 57788,
    57793, 57808, 57845, 57849, 57854, 57855, 57860, 57882, 57894, 57898, 57899, 57914, 57919,
    57925, 57927, 57930, 57990, 58000, 58010, 58017, 58041, 58116, 58143, 58181, 58199, 58323,
    58386, 58453, 58459, 58465, 58531, 58595, 58653, 58665, 58796, 58808, 59114,
};
// clang-format on

QString resolvedFamily(const QFont& font) {
    return QFontInfo(font).family();
}

}  // namespace

class TestFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void lucideHoldsEveryGlyphTheScreensUse() {
        const QRawFont icons = QRawFont::fromFont(QFont(QStringLiteral("lucide"), 16));
        QVERIFY(icons.isValid());
        QCOMPARE(icons.familyName(), QStringLiteral("lucide"));  // not a fallback face
        QStringList missing;
        for (const char32_t codePoint : kLucideCodePoints) {
            if (!icons.supportsCharacter(uint(codePoint)))
                missing << QString::number(uint(codePoint));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
        // The check itself can fail: a code point outside the set is reported missing.
        QVERIFY(!icons.supportsCharacter(uint(0xF8FF)));
    }

    void interLoadsWithItsWeights() {
        for (const QFont::Weight weight :
             {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
            QFont font(QStringLiteral("Inter"));
            font.setPixelSize(14);
            font.setWeight(weight);
            const QRawFont raw = QRawFont::fromFont(font);
            QCOMPARE(raw.familyName(), QStringLiteral("Inter"));
            QCOMPARE(raw.weight(), int(weight));
        }
    }

    void arimoHasFourStyles() {
        const QStringList styles = QFontDatabase::styles(QStringLiteral("Arimo"));
        for (const char* style : {"Regular", "Bold", "Italic", "Bold Italic"})
            QVERIFY2(styles.contains(QLatin1StringView(style)), style);
        for (const bool bold : {false, true}) {
            for (const bool italic : {false, true}) {
                QFont font(QStringLiteral("Arimo"));
                font.setBold(bold);
                font.setItalic(italic);
                const QFontInfo info(font);
                QCOMPARE(info.family(), QStringLiteral("Arimo"));
                QCOMPARE(info.bold(), bold);
                QCOMPARE(info.italic(), italic);
            }
        }
    }

    void consolasIsTheBundledMonospaceFace() {
        QFont font(QStringLiteral("Consolas"));
        font.setPixelSize(12);
        QCOMPARE(resolvedFamily(font), QStringLiteral("Cousine"));
        QVERIFY(QFontInfo(font).fixedPitch());
    }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
