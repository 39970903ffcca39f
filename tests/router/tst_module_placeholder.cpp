// The placeholder page of a module without a screen: its title reaches the top bar, its
// heading quotes the name, the block sits in the middle of the card and wraps on a phone;
// pictures in light and dark when VELLUTARA_SHOTS names a folder.

#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "screens/module_placeholder.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using kit::AnimationDriver;
using test::waitUntil;

namespace {

int distance(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The window as the shell will hold a module page: tokens, aurora, a margin, the page.
struct Window {
    VThemeScope scope;
    ModulePlaceholder* page;

    Window(const VTokens& tokens, const QString& name, QSize size) : scope(tokens) {
        kit::ProviderScope::installRoot(&scope);
        auto* area = new QWidget;
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(24, 24, 24, 24);
        page = new ModulePlaceholder(name);
        layout->addWidget(page);
        scope.setChild(new AuroraBackground(area));
        scope.resize(size);
    }
};

// The rows of the page's body holding ink that stands out from the card's fill.
std::pair<int, int> inkRows(const QImage& shot, const QRect& body, const QColor& fill) {
    int top = -1;
    int bottom = -1;
    for (int y = body.top(); y <= body.bottom(); ++y) {
        for (int x = body.left(); x <= body.right(); ++x) {
            if (distance(shot.pixelColor(x, y), fill) > 120) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return {top, bottom};
}

}  // namespace

class TestModulePlaceholder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    void heading() {
        QCOMPARE(ModulePlaceholder::heading(QStringLiteral("Cantieri")),
                 QStringLiteral("\"Cantieri\" è in corso di traduzione in C++"));
        QCOMPARE(ModulePlaceholder::note(),
                 QStringLiteral("Questo modulo arriverà nelle prossime fasi."));
    }

    void page_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("light") << false << QSize(960, 600) << "Cantieri";
        QTest::newRow("dark") << true << QSize(960, 600) << "Cantieri";
        QTest::newRow("phone, light") << false << QSize(360, 640) << "Scadenzario Documenti";
    }

    void page() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, name);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        Window window(tokens, name, size);
        window.scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.scope));

        // The name is the page's title for the top bar and opens the heading, in quotes.
        kit::ProviderContainer& container = kit::ProviderScope::of(&window.scope);
        QVERIFY(waitUntil([&] { return container.read(pageTitleProvider) == name; }));
        QWidget* body = nullptr;
        for (QWidget* each : window.page->findChildren<QWidget*>()) {
            if (each->accessibleName().startsWith(u'"'))
                body = each;
        }
        QVERIFY(body);
        QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(body);
        QVERIFY(readable);
        QVERIFY(readable->text(QAccessible::Name).startsWith(u'"' + name + u'"'));
        QCOMPARE(readable->role(), QAccessible::StaticText);

        AnimationDriver::instance().advance(1000);
        QCoreApplication::processEvents();
        const QImage shot = window.scope.grab().toImage();
        QVERIFY(test::saveShot(shot, QStringLiteral("module-placeholder-%1-%2.png")
                                         .arg(size.width() < 600 ? u"phone" : u"desktop")
                                         .arg(dark ? u"dark" : u"light")));

        // Icon, heading and note lie in one block in the middle of the body, within its width.
        const QRect area(body->mapTo(&window.scope, QPoint()), body->size());
        const QColor fill = shot.pixelColor(area.left() + 4, area.top() + 4);
        const auto [top, bottom] = inkRows(shot, area, fill);
        QVERIFY2(top > area.top() && bottom < area.bottom(), "the block is not drawn");
        QVERIFY2(qAbs((top + bottom) / 2 - area.center().y()) <= 3,
                 qPrintable(QStringLiteral("ink %1..%2 in %3..%4")
                                .arg(top)
                                .arg(bottom)
                                .arg(area.top())
                                .arg(area.bottom())));
        // Icon (40) + 12 + a line of heading + 4 + a line of note at least; two heading lines
        // on the phone.
        const int minimum = size.width() < 600 ? 40 + 12 + 2 * 16 + 4 + 12 : 40 + 12 + 16 + 4 + 12;
        QVERIFY2(bottom - top >= minimum, qPrintable(QString::number(bottom - top)));
        for (int y = top; y <= bottom; ++y) {
            QVERIFY(distance(shot.pixelColor(area.left() + 2, y), fill) <= 120);
            QVERIFY(distance(shot.pixelColor(area.right() - 2, y), fill) <= 120);
        }
    }
};

VELLUTARA_TEST_MAIN(TestModulePlaceholder)
#include "tst_module_placeholder.moc"
