/*
 * Registers the application's fonts once and then checks what Qt really resolves for the families
 * the screens ask for. Qt silently substitutes another face when a family is missing, so the tests
 * compare the resolved family, weight and style and not the values they requested.
 */
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "suite_main.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

using namespace vellutara;

namespace {

// QFont::family would merely repeat the requested name; QFontInfo tells which face was matched.
QString resolvedFamily(const QFont& font) {
    return QFontInfo(font).family();
}

}  // namespace

class TestFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Registration has to come before any lookup. If it fails here, Qt Test skips the remaining
    // tests.
    void initTestCase() {
        QVERIFY(registerInterfaceFonts());
        QVERIFY(registerBundledFonts());
    }

    void lucideHoldsEveryGlyphTheScreensUse() {
        const QRawFont icons = QRawFont::fromFont(QFont(QStringLiteral("lucide"), 16));
        QVERIFY(icons.isValid());
        QCOMPARE(icons.familyName(), QStringLiteral("lucide"));  // not a fallback face
        // Missing code points are collected first, so one failure lists them all.
        QStringList missing;
        for (const char32_t codePoint : lucide::kAll) {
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
            // Each weight must be matched by a face of that same weight, not by the nearest one
            // available.
            QCOMPARE(raw.weight(), int(weight));
        }
    }

    void arimoHasFourStyles() {
        const QStringList styles = QFontDatabase::styles(QStringLiteral("Arimo"));
        for (const char* style : {"Regular", "Bold", "Italic", "Bold Italic"})
            QVERIFY2(styles.contains(QLatin1StringView(style)), style);
        // The style names alone do not prove that a request finds them, so all four combinations
        // are resolved too.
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
        // Asking for Consolas must yield Cousine, so code can keep using the first name.
        QCOMPARE(resolvedFamily(font), QStringLiteral("Cousine"));
        QVERIFY(QFontInfo(font).fixedPitch());
    }
};

VELLUTARA_TEST_MAIN(TestFonts)
#include "tst_fonts.moc"
