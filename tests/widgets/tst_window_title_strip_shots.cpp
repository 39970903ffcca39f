#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/springs.h"
#include "core/theme.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "pixel_colours.h"
#include "pointer_window.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/window_title_strip.h"

#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::colourDistance;

namespace {

// The strip at the top of a window on the aurora, as the root element puts it.
struct AuroraStripWindow {
    explicit AuroraStripWindow(const VTokens& tokens, int width) : scope(tokens) {
        aurora = new AuroraBackground;
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        strip = new WindowTitleStrip;
        column->addWidget(strip);
        column->addStretch(1);
        aurora->setChild(page);
        scope.setChild(aurora);
        applyToolkitTheme(&scope, buildToolkitTheme(tokens));
        scope.resize(width, 120);
        scope.show();
        scope.activateWindow();
    }

    test::FakePlatform platform;
    VThemeScope scope;
    AuroraBackground* aurora;
    WindowTitleStrip* strip;
};

class TestWindowTitleStripShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    // The strip at the desktop and phone widths, light and dark, with the pointer on the close
    // button (every glyph shown, the close disc lit) and on the caption button (its tint);
    // saved for a look when VELLUTARA_SHOTS names a folder. Checked: the close disc lit in the
    // destructive colour, the caption button tinted.
    void strip_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("onCap");
        for (int width : {1440, 402}) {
            for (bool dark : {false, true}) {
                for (bool onCap : {false, true}) {
                    QTest::addRow("%d %s %s", width, dark ? "dark" : "light",
                                  onCap ? "cap" : "buttons")
                        << width << dark << onCap;
                }
            }
        }
    }
    void strip() {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(bool, onCap);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        AuroraStripWindow window(tokens, width);
        // The dark pictures show the restore glyph of a maximised window.
        if (dark)
            window.platform.windowControl->maximize();
        QVERIFY(QTest::qWaitForWindowActive(&window.scope));
        QVERIFY(test::waitUntil([&] { return window.aurora->hasImage(); }));

        test::pointerAway(&window.scope);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        const QImage before = window.scope.grab().toImage();
        QWidget* target =
            onCap ? static_cast<QWidget*>(window.strip->cap()) : window.strip->closeButton();
        test::pointerOnto(target);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        const QImage image = window.scope.grab().toImage();
        QCOMPARE(image.size(), QSize(width, 120));

        if (onCap) {
            const QPoint corner = target->mapTo(&window.scope, QPoint(3, 3));
            QVERIFY(colourDistance(image.pixelColor(corner), before.pixelColor(corner)) > 6);
        } else {
            const QPoint disc =
                target->mapTo(&window.scope, target->rect().center() + QPoint(0, 5));
            QVERIFY(colourDistance(image.pixelColor(disc), tokens.destructive) < 24);
        }
        const QString name = QStringLiteral("title-strip-%1-%2-%3.png")
                                 .arg(width)
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(onCap ? QStringLiteral("cap") : QStringLiteral("buttons"));
        // The window buttons are drawn on the strip.
        VERIFY_SHOT(
            test::blankFault(image, test::placeIn(window.strip->closeButton(), &window.scope)));
        QVERIFY(test::saveShot(image, name));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestWindowTitleStripShots)
#include "tst_window_title_strip_shots.moc"
