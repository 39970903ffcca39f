// Count lines through the whole App over the demo data: a search narrows a list to one entry or
// leaves it whole, and the line under the list reads in the number it counts ("1 fornitore
// totale.", "11 fornitori totali."), never "1 fornitori"; a search that finds nothing shows the
// empty state and no count.

#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QLineEdit>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

class TestCountTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void countLines_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("typed");
        // The count line expected; for none, a text that must not show.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("shown");
        const QString fornitori = QStringLiteral("Cerca fornitori...");
        const QString commesse = QStringLiteral("Cerca commesse...");
        QTest::newRow("fornitori 1") << "/fornitori" << fornitori << "gmbh"
                                     << "1 fornitore totale." << true;
        QTest::newRow("fornitori 10") << "/fornitori" << fornitori << ""
                                      << "10 fornitori totali." << true;
        QTest::newRow("fornitori 0") << "/fornitori" << fornitori << "nessuno cosi"
                                     << "0 fornitori totali." << false;
        QTest::newRow("commesse 1") << "/cantieri" << commesse << "campanile"
                                    << "1 commessa totale." << true;
    }
    void countLines() {
        QFETCH(QString, route);
        QFETCH(QString, search);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(bool, shown);
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(route);
        QWidget* editor = nullptr;
        QVERIFY(app.passUntil([&] { return (editor = app.editorOf(search)); }));
        app.pass(600);
        if (!typed.isEmpty()) {
            editor->setFocus();
            QTest::keyClicks(editor, typed);
        }
        const auto texts = [&] {
            return test::textsIn(&app.view);
        };
        if (shown) {
            QVERIFY2(app.passUntil([&] { return texts().contains(line); }),
                     qPrintable(texts().filter(QStringLiteral("total")).join(u'|')));
            return;
        }
        app.pass(1500);
        QVERIFY(!texts().contains(line));
        for (const QString& text : texts())
            QVERIFY2(!text.endsWith(QStringLiteral(" totali.")), qPrintable(text));
    }
};

VELLUTARA_TEST_MAIN(TestCountTexts)
#include "tst_count_texts.moc"
