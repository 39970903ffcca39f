// Pictures of the custom module page over the stand-in's demo data, saved when
// VELLUTARA_SHOTS names a folder: the rows, the form for a new and for an existing row, an
// unknown module and an empty one, light and dark, at desktop and phone width. Without the
// folder the scenes are still drawn and checked lightly.

#include "controls/status_view.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_table.h"
#include "core/app_fonts.h"
#include "layout/module_scaffold.h"
#include "modulo_app.h"
#include "screens/moduli/riga_form.h"
#include "shots.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using namespace vellutara::test;

class TestModuloScreenShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void scenes_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (const char* scene : {"rows", "new", "edit", "not-found", "empty"}) {
            for (const bool dark : {false, true}) {
                for (const QSize size : {QSize(1440, 900), QSize(402, 860)}) {
                    const QString name = QStringLiteral("%1-%2-%3")
                                             .arg(QLatin1String(scene))
                                             .arg(size.width() < 600 ? u"phone" : u"desktop")
                                             .arg(dark ? u"dark" : u"light");
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(scene) << dark << size;
                }
            }
        }
    }

    void scenes() {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        ModuloApp app;
        QVERIFY(app.start(size, paletteTokens(u"indaco", dark)));
        QVERIFY(app.signIn());
        const qint64 id = scene == u"not-found" ? 99 : scene == u"empty" ? 12 : 11;
        ModuloScreen* page = app.open(id);
        QVERIFY(page);

        if (scene == u"rows" || scene == u"new" || scene == u"edit") {
            QCOMPARE(page->rows()->shown(), StatusViewBase::Shown::content);
            QVERIFY(page->table()->isVisible());
        } else if (scene == u"empty") {
            QCOMPARE(page->rows()->shown(), StatusViewBase::Shown::empty);
        } else {
            QCOMPARE(page->shown(), ModuloScreen::Shown::notFound);
        }
        if (scene == u"new") {
            page->newRowButton()->activate();
        } else if (scene == u"edit") {
            VIconButton* edit = nullptr;
            for (VIconButton* button : page->table()->findChildren<VIconButton*>()) {
                if (button->isVisible() && button->options().tooltip == u"Modifica" &&
                    (!edit || button->mapTo(page, QPoint()).y() < edit->mapTo(page, QPoint()).y()))
                    edit = button;
            }
            QVERIFY(edit);
            edit->activate();
        }
        if (scene == u"new" || scene == u"edit") {
            app.playOut();
            QVERIFY(app.openDialog());
            QVERIFY(app.openDialog()->page()->findChild<RigaForm*>()->isVisible());
        }
        app.playOut();

        const QImage shot = app.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::blankFault(shot));
        QVERIFY(saveShot(
            shot,
            QStringLiteral("modulo-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        // Nothing on the page asks for more room than a phone has.
        QCOMPARE(shot.size(), size * app.scope->devicePixelRatioF());
    }
};

VELLUTARA_TEST_MAIN(TestModuloScreenShots)
#include "tst_modulo_screen_shots.moc"
