// The quote editor opened through its route in the whole App: the page switch that shows it
// must leave every part of it drawing.

#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/router.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QTest>

using namespace vellutara;

class TestPreventivoRoute : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void editorDrawsAfterTheSwitch_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("two columns") << QSize(2000, 1000);
        QTest::newRow("one column") << QSize(1440, 900);
    }
    void editorDrawsAfterTheSwitch() {
        QFETCH(QSize, size);
        test::WholeApp app(size);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/preventivi/nuovo"));
        PreventivoEditorPage* page = nullptr;
        QVERIFY(app.passUntil([&] {
            page = app.page<PreventivoEditorPage>();
            return page && page->isVisible();
        }));
        app.pass(800);
        QStringList frozen;
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            if (widget->isVisible() && !widget->updatesEnabled())
                frozen << QString::fromLatin1(widget->metaObject()->className());
        }
        QVERIFY2(frozen.isEmpty(), qPrintable(frozen.join(u", ")));
    }
};

VELLUTARA_TEST_MAIN(TestPreventivoRoute)
#include "tst_preventivo_route.moc"
