// The QR code of the authenticator enrolment: the three finder patterns where a reader looks
// for them, a size that grows with the text, and a picture of whole-pixel modules, dark on a
// light quiet zone in both themes, with no colour in between.

#include "controls/qr_code.h"
#include "core/theme.h"
#include "shots.h"
#include "suite_main.h"

#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;

namespace {

const QString kAddress = QStringLiteral(
    "otpauth://totp/Vellutara:ufficio%40vellutara.it?secret=JBSWY3DPEHPK3PXP&issuer=Vellutara&"
    "digits=6&period=30");

// A finder pattern with its top-left module at (x, y): a dark ring, a light ring, a dark core.
bool finderAt(const QrCode& code, int x, int y) {
    for (int dy = 0; dy < 7; ++dy) {
        for (int dx = 0; dx < 7; ++dx) {
            const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
            if (code.dark(x + dx, y + dy) != (ring != 2))
                return false;
        }
    }
    return true;
}

class TestQrCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findersAndSize() {
        const QrCode small(QStringLiteral("ABC"));
        const QrCode large(kAddress);
        for (const QrCode* code : {&small, &large}) {
            const int side = code->modules();
            QVERIFY(side >= 21);
            QCOMPARE((side - 17) % 4, 0);
            QVERIFY(finderAt(*code, 0, 0));
            QVERIFY(finderAt(*code, side - 7, 0));
            QVERIFY(finderAt(*code, 0, side - 7));
            QVERIFY(!finderAt(*code, side - 7, side - 7));
        }
        QVERIFY(large.modules() > small.modules());
        QCOMPARE(large.text(), kAddress);
    }

    void crispDarkOnLight_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light theme") << false;
        QTest::newRow("dark theme") << true;
    }

    void crispDarkOnLight() {
        QFETCH(bool, dark);
        const VTokens tokens = dark ? VTokens::darkTokens() : VTokens::light();
        VThemeScope scope(tokens);
        auto* host = new test::Backdrop;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* code = new QrCode(kAddress, 168);
        layout->addWidget(code);
        scope.setChild(host);
        scope.resize(260, 260);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));

        const QImage image = code->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int module = code->moduleSize();
        const int full = module * (code->modules() + 2 * QrCode::kQuietModules);
        QCOMPARE(module, 168 / (code->modules() + 2 * QrCode::kQuietModules));
        QVERIFY(module >= 3);
        const QPoint origin((image.width() - full) / 2, (image.height() - full) / 2);
        const QRgb ink = image.pixel(
            origin + QPoint(QrCode::kQuietModules * module, QrCode::kQuietModules * module));
        const QRgb paper = image.pixel(origin);
        // Dark modules on a light zone, whatever the theme.
        QVERIFY2(qGray(ink) + 100 < qGray(paper),
                 qPrintable(QStringLiteral("%1 on %2").arg(qGray(ink)).arg(qGray(paper))));
        for (int y = 0; y < full; ++y) {
            for (int x = 0; x < full; ++x) {
                const int mx = x / module - QrCode::kQuietModules;
                const int my = y / module - QrCode::kQuietModules;
                const QRgb expected = code->dark(mx, my) ? ink : paper;
                if (image.pixel(origin + QPoint(x, y)) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
        QVERIFY(test::saveShot(scope.grab(),
                               QStringLiteral("qr-code-%1.png").arg(dark ? u"dark" : u"light")));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestQrCode)
#include "tst_qr_code.moc"
