// The automations page over the stand-in: the cards as the service's records draw them, the
// epoch values and the typed planned time, and every action of a card (switch, schedule and
// its cancellation, run now, deletion, history) with what it sends, what it says and what the
// card keeps when the list is read again.

#include "automazioni_app.h"
#include "controls/common_blocks.h"
#include "controls/status_view.h"
#include "controls/v_badge_ui.h"
#include "controls/v_date_field.h"
#include "controls/v_select.h"
#include "controls/v_switch.h"
#include "core/app_fonts.h"
#include "kit/lazy_list.h"
#include "layout/module_scaffold.h"
#include "screens/automazioni/automation_card.h"
#include "screens/automazioni/automazioni_format.h"
#include "screens/automazioni/automazioni_screen.h"
#include "suite_main.h"

#include <QTest>

#include <ctime>

using namespace vellutara;
using test::AutomazioniApp;
using test::badges;
using test::failing;
using test::kAutomations;
using test::path;
using test::textStartingWith;
using test::timeField;
using test::waitUntil;

class TestAutomazioniScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // Local times of the service's epoch values are checked against a known zone.
        qputenv("TZ", "UTC");
        tzset();
    }

    // Seconds and milliseconds are told apart by size and give the same moment; what is no
    // number counts as the epoch.
    void epochValues_data() {
        QTest::addColumn<service::Json>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("seconds") << service::Json(1700000000) << "14/11/2023, 22:13:20";
        QTest::newRow("milliseconds") << service::Json(1700000000000) << "14/11/2023, 22:13:20";
        QTest::newRow("seconds as a real") << service::Json(1700000000.9) << "14/11/2023, 22:13:20";
        QTest::newRow("last second value") << service::Json(99999999999) << "16/11/5138, 09:46:39";
        QTest::newRow("first millisecond value")
            << service::Json(100000000000) << "03/03/1973, 09:46:40";
        QTest::newRow("absent") << service::Json() << "01/01/1970, 00:00:00";
        QTest::newRow("text") << service::Json("1700000000") << "01/01/1970, 00:00:00";
    }
    void epochValues() {
        QFETCH(service::Json, value);
        QFETCH(QString, shown);
        QCOMPARE(automazioni::_dt(value), shown);
    }

    // The date and the time typed are read as local time; a time of one hour digit counts as
    // two; anything else that is no real time gives nothing.
    void plannedTime_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<qint64>("expected");
        const auto at = [](int hour, int minute) {
            return QDateTime(QDate(2030, 3, 5), QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch();
        };
        QTest::newRow("HH:MM") << "2030-03-05"
                               << "09:30" << at(9, 30);
        QTest::newRow("H:MM") << "2030-03-05"
                              << "9:30" << at(9, 30);
        QTest::newRow("midnight") << "2030-03-05"
                                  << "0:00" << at(0, 0);
        QTest::newRow("empty") << "2030-03-05"
                               << "" << qint64(-1);
        QTest::newRow("letters") << "2030-03-05"
                                 << "ab:cd" << qint64(-1);
        QTest::newRow("no colon") << "2030-03-05"
                                  << "930" << qint64(-1);
        QTest::newRow("hour 25") << "2030-03-05"
                                 << "25:00" << qint64(-1);
        QTest::newRow("dot") << "2030-03-05"
                             << "9.30" << qint64(-1);
        QTest::newRow("seconds typed") << "2030-03-05"
                                       << "09:30:15" << qint64(-1);
        QTest::newRow("no such day") << "2030-02-30"
                                     << "09:30" << qint64(-1);
    }
    void plannedTime() {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(qint64, expected);
        const std::optional<qint64> instant = automazioni::plannedInstant(date, time);
        QCOMPARE(instant.value_or(-1), expected);
    }

    void typeWords() {
        QCOMPARE(automazioni::automationTypeLabel(QStringLiteral("onedrive_clienti_sync")),
                 QStringLiteral("Sincronizzazione Clienti ↔ OneDrive"));
        QCOMPARE(automazioni::automationTypeLabel(QStringLiteral("tipo_nuovo")),
                 QStringLiteral("tipo_nuovo"));
        QVERIFY(automazioni::alwaysActiveHint(QStringLiteral("registro_lavoro_mensile_pdf"))
                    ->contains(u"il PDF \"Registro Lavoro\" del mese"));
        QVERIFY(!automazioni::alwaysActiveHint(QStringLiteral("fattura_scadenza_reminder")));
    }

    // The cards in the service's order, each drawn from its record: badges (the active status
    // filled), the reminder's days (3 without a setup), the hint of a kind that runs by itself
    // only while active, the planned time (the activation when both are planned), and "Esegui
    // ora" only for an active automation.
    void cards() {
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        QCOMPARE(app.screen()->scaffold()->title(), QStringLiteral("Automazioni"));
        std::vector<qint64> ids;
        for (const Rec& automation : app.screen()->cards()->automazioni())
            ids.push_back(automation.id());
        QCOMPARE(ids.size(), std::size_t(13));
        QCOMPARE(ids.front(), qint64(101));
        QCOMPARE(ids.back(), qint64(113));

        AutomationCard* reminder = app.card(101);
        QVERIFY(reminder);
        QCOMPARE(badges(reminder), (QStringList{QStringLiteral("Promemoria fatture in scadenza"),
                                                QStringLiteral("*attiva")}));
        QVERIFY(test::textsIn(reminder).contains(
            QStringLiteral("Avvisa da 5 giorni prima della scadenza.")));
        QVERIFY(app.button(101, QStringLiteral("Esegui ora"))->options().onPressed);
        QVERIFY(reminder->findChild<VSwitch*>()->value());

        QVERIFY(test::textsIn(app.card(106))
                    .contains(QStringLiteral("Avvisa da 3 giorni prima della scadenza.")));
        QVERIFY(badges(app.card(106))
                    .contains(QStringLiteral("Attivazione pianificata: 08/01/2027, 08:00:00")));
        QVERIFY(!test::textsIn(app.card(106)).join(u'\n').contains(u"Disattivazione"));
        QVERIFY(badges(app.card(102))
                    .contains(QStringLiteral("Disattivazione pianificata: 01/01/2027, 08:00:00")));

        const QString syncHint =
            *automazioni::alwaysActiveHint(QStringLiteral("onedrive_clienti_sync"));
        QVERIFY(test::textsIn(app.card(102)).contains(syncHint));
        // A kind that runs by itself says so only while active; other statuses show as given.
        AutomationCard* suspended = app.card(108);
        QVERIFY(!textStartingWith(suspended, QStringLiteral("Sempre attiva")));
        QVERIFY(badges(suspended).contains(QStringLiteral("sospesa")));
        QVERIFY(!suspended->findChild<VSwitch*>()->value());
        QVERIFY(!app.button(108, QStringLiteral("Esegui ora"))->options().onPressed);
        QVERIFY(!app.button(104, QStringLiteral("Esegui ora"))->options().onPressed);
        // An unknown kind shows its key.
        QVERIFY(badges(app.card(113)).contains(QStringLiteral("riepilogo_ore_settimanale")));
    }

    void empty() {
        AutomazioniApp app;
        QVERIFY(app.start(demo::kRestauriEmail, QString()));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::empty));
        const QStringList texts = test::textsIn(app.screen());
        QVERIFY(texts.contains(QStringLiteral("Nessuna automazione ancora")));
        QVERIFY(texts.contains(QStringLiteral(
            "Chiedi alla chat AI, es. \"crea un'automazione che mi avvisa quando una fattura sta "
            "per scadere\".")));
    }

    // The switch sends the new status and stays where it was until the list is read again;
    // refused, it stays there with the error toast and the list is not read again.
    void toggle_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("accepted") << false;
        QTest::newRow("refused") << true;
    }
    void toggle() {
        QFETCH(bool, fails);
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        const QString kindAtFirst = app.state(104)->kind();
        QCOMPARE(kindAtFirst, QStringLiteral("attiva"));
        if (fails)
            app.service.addRule(failing("PATCH", path(104)));
        app.service.addRule(service::Json{{"method", "PATCH"},
                                          {"path", path(104).toStdString()},
                                          {"action", "delay"},
                                          {"ms", 300}});
        const int reads = app.listReads();
        app.click(app.card(104)->findChild<VSwitch*>());
        QCOMPARE(app.card(104)->findChild<VSwitch*>()->value(), false);
        if (fails) {
            QVERIFY(app.toastShown(QStringLiteral("!Impossibile aggiornare lo stato.")));
            app.settle();
            QCOMPARE(app.listReads(), reads);
            QCOMPARE(app.card(104)->findChild<VSwitch*>()->value(), false);
            return;
        }
        QVERIFY(app.toastShown(QStringLiteral("Stato aggiornato.")));
        COMPARE_JSON(app.sentBody("PATCH", path(104)), service::Json({{"status", "attiva"}}));
        QVERIFY(app.reread(reads));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.card(104)->findChild<VSwitch*>()->value();
        }));
        QVERIFY(badges(app.card(104)).contains(QStringLiteral("*attiva")));
        // The schedule kind was chosen when the card was first drawn and stays.
        QCOMPARE(app.state(104)->kind(), kindAtFirst);
    }

    // "Salva" sends the planned instant under the kind chosen and closes the editor at once; a
    // time that is no time says so and sends nothing, the editor kept open.
    void schedule_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("key");
        QTest::newRow("deactivation, the default of an active one") << qint64(101) << ""
                                                                    << "9:30"
                                                                    << "scheduledDeactivateAt";
        QTest::newRow("activation chosen") << qint64(101) << "attiva"
                                           << "18:05"
                                           << "scheduledActivateAt";
        QTest::newRow("activation, the default of an inactive one") << qint64(104) << ""
                                                                    << "07:00"
                                                                    << "scheduledActivateAt";
        QTest::newRow("letters") << qint64(101) << ""
                                 << "ab:cd"
                                 << "";
        QTest::newRow("left empty") << qint64(101) << ""
                                    << ""
                                    << "";
    }
    void schedule() {
        QFETCH(qint64, id);
        QFETCH(QString, kind);
        QFETCH(QString, time);
        QFETCH(QString, key);
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        QVERIFY(app.press(app.button(id, QStringLiteral("Pianifica attivazione/disattivazione"))));
        AutomationCard* card = app.card(id);
        QVERIFY(card->findChild<QWidget*>(QStringLiteral("pianificazione")));
        if (!kind.isEmpty())
            card->findChild<VSelect*>()->chooseByText(kind);
        card->findChild<VDateField*>()->setFromAssistant(QStringLiteral("2030-03-05"));
        app.type(timeField(card), time);
        const int reads = app.listReads();
        QVERIFY(app.press(app.button(id, QStringLiteral("Salva"))));

        if (key.isEmpty()) {
            QVERIFY(app.toastShown(QStringLiteral("!Data o ora non valide.")));
            QVERIFY(app.sent("PATCH", path(id)).isEmpty());
            QVERIFY(app.card(id)->findChild<QWidget*>(QStringLiteral("pianificazione")));
            return;
        }
        QVERIFY(!app.card(id)->findChild<QWidget*>(QStringLiteral("pianificazione")));
        QVERIFY(app.toastShown(QStringLiteral("Pianificazione salvata.")));
        const QTime typed =
            QTime::fromString(time.rightJustified(5, u'0'), QStringLiteral("HH:mm"));
        const qint64 ms = QDateTime(QDate(2030, 3, 5), typed, Qt::UTC).toMSecsSinceEpoch();
        COMPARE_JSON(app.sentBody("PATCH", path(id)), service::Json({{key.toStdString(), ms}}));
        QVERIFY(app.reread(reads));
        const QString badge = (key == u"scheduledActivateAt" ? QStringLiteral("Attivazione")
                                                             : QStringLiteral("Disattivazione")) +
                              QStringLiteral(" pianificata: 05/03/2030, ") +
                              typed.toString(QStringLiteral("HH:mm")) + QStringLiteral(":00");
        QVERIFY(waitUntil([&] {
            app.settle();
            return badges(app.card(id)).contains(badge);
        }));
    }

    // "Annulla" closes the editor and keeps what was typed for the next time it opens.
    void editorKeepsTyping() {
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        QVERIFY(app.press(app.button(101, QStringLiteral("Pianifica attivazione/disattivazione"))));
        app.card(101)->findChild<VSelect*>()->chooseByText(QStringLiteral("attiva"));
        app.type(timeField(app.card(101)), QStringLiteral("17:45"));
        QVERIFY(app.press(app.button(101, QStringLiteral("Annulla"))));
        QVERIFY(!app.card(101)->findChild<QWidget*>(QStringLiteral("pianificazione")));
        QVERIFY(app.press(app.button(101, QStringLiteral("Pianifica attivazione/disattivazione"))));
        QCOMPARE(app.card(101)->findChild<VSelect*>()->options().value.toString(),
                 QStringLiteral("attiva"));
        QCOMPARE(timeField(app.card(101))->text(), QStringLiteral("17:45"));
        QVERIFY(app.sent("PATCH", path(101)).isEmpty());
    }

    // Both planned times cleared in one request; after the re-read the badge is gone.
    void cancelSchedule_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("accepted") << false;
        QTest::newRow("refused") << true;
    }
    void cancelSchedule() {
        QFETCH(bool, fails);
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        if (fails)
            app.service.addRule(failing("PATCH", path(106)));
        const int reads = app.listReads();
        QVERIFY(app.press(app.button(106, QStringLiteral("Annulla pianificazione"))));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.sent("PATCH", path(106)).isEmpty();
        }));
        COMPARE_JSON(
            app.sentBody("PATCH", path(106)),
            service::Json({{"scheduledActivateAt", nullptr}, {"scheduledDeactivateAt", nullptr}}));
        if (fails) {
            QVERIFY(app.toastShown(QStringLiteral("!Impossibile annullare.")));
            QCOMPARE(app.listReads(), reads);
            return;
        }
        QVERIFY(app.toastShown(QStringLiteral("Pianificazione annullata.")));
        QVERIFY(app.reread(reads));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.button(106, QStringLiteral("Annulla pianificazione"));
        }));
    }

    // What the service answers a run started by hand decides the toast; the list is not read
    // again.
    void runNow_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("toast");
        QTest::newRow("started")
            << qint64(101) << false
            << "Esecuzione avviata — controlla lo storico tra qualche istante.";
        QTest::newRow("running, with the service's message")
            << qint64(103) << false
            << "L'automazione sta già classificando le mail nuove: riprova tra qualche minuto.";
        QTest::newRow("running, without a message") << qint64(105) << false << "Già in esecuzione.";
        QTest::newRow("failed") << qint64(101) << true << "!Impossibile avviare l'esecuzione.";
    }
    void runNow() {
        QFETCH(qint64, id);
        QFETCH(bool, fails);
        QFETCH(QString, toast);
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        if (fails)
            app.service.addRule(failing("POST", path(id, QStringLiteral("/run-now"))));
        const int reads = app.listReads();
        QVERIFY(app.press(app.button(id, QStringLiteral("Esegui ora"))));
        QVERIFY(app.toastShown(toast));
        QCOMPARE(app.sent("POST", path(id, QStringLiteral("/run-now"))).size(), 1);
        QVERIFY(app.sent("POST", path(id, QStringLiteral("/run-now"))).first().body.isEmpty());
        app.advance(AutomationCardState::kRunsRereadMs);
        QCOMPARE(app.listReads(), reads);
    }

    // The history: "Carico..." until the first read, then one line per run (a failed run in
    // the danger colour, a run without summary ending at " — "); 4 s after a run started
    // while it is unfolded it is read again and shows the new run.
    void history() {
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        const QString runs = path(101, QStringLiteral("/runs"));
        app.service.addRule(service::Json{
            {"method", "GET"}, {"path", runs.toStdString()}, {"action", "delay"}, {"ms", 400}});
        AutomationCard* card = app.card(101);
        test::labelled<Hoverable>(card, QStringLiteral("Storico esecuzioni"))->activate();
        app.settle();
        QVERIFY(test::textsIn(app.card(101)).contains(QStringLiteral("Carico...")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.state(101)->runs().has_value();
        }));
        QWidget* list = app.card(101)->findChild<QWidget*>(QStringLiteral("storico"));
        QVERIFY(list);
        const QList<ToneText*> lines = list->findChildren<ToneText*>();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0]->text(),
                 QStringLiteral("%1 — 3 fatture in scadenza entro 5 giorni: notifiche inviate.")
                     .arg(automazioni::_dt(service::Json(1797230000))));
        const QColor danger = tone::destructive(VTokens::light());
        QCOMPARE(lines[2]->inkColor(), danger);
        QVERIFY(lines[0]->inkColor() != danger);
        QVERIFY(lines[3]->text().endsWith(QStringLiteral(" — ")));

        QVERIFY(app.press(app.button(101, QStringLiteral("Esegui ora"))));
        QVERIFY(app.toastShown(
            QStringLiteral("Esecuzione avviata — controlla lo storico tra qualche istante.")));
        // The stand-in writes the run a moment later, before the re-read goes out.
        QTest::qWait(1800);
        const int runReads = app.sent("GET", runs).size();
        app.advance(AutomationCardState::kRunsRereadMs);
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.sent("GET", runs).size() == runReads + 1 && app.state(101)->runs() &&
                   app.state(101)->runs()->size() == 6;
        }));
        QVERIFY(waitUntil([&] {
            app.settle();
            return test::textsIn(app.card(101))
                .join(u'\n')
                .contains(u"Esecuzione manuale completata.");
        }));

        // Folded, the next run's re-read does not happen.
        test::labelled<Hoverable>(app.card(101), QStringLiteral("Storico esecuzioni"))->activate();
        app.settle();
        QVERIFY(!app.card(101)->findChild<QWidget*>(QStringLiteral("storico")));
    }

    // An empty history says so; a first read that fails says the history could not be read
    // (not loading for ever); a later failed read keeps the lines shown.
    void historyStates() {
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        test::labelled<Hoverable>(app.card(104), QStringLiteral("Storico esecuzioni"))->activate();
        QVERIFY(waitUntil([&] {
            app.settle();
            return test::textsIn(app.card(104))
                .contains(QStringLiteral("Nessuna esecuzione ancora."));
        }));

        const QString runs = path(105, QStringLiteral("/runs"));
        app.service.addRule(failing("GET", runs));
        test::labelled<Hoverable>(app.card(105), QStringLiteral("Storico esecuzioni"))->activate();
        QVERIFY(waitUntil([&] {
            app.settle();
            return test::textsIn(app.card(105))
                .contains(QStringLiteral("Impossibile caricare lo storico."));
        }));
        QVERIFY(!test::textsIn(app.card(105)).contains(QStringLiteral("Carico...")));
        // Folded and unfolded again, it is read again, this time with success.
        auto* toggle =
            test::labelled<Hoverable>(app.card(105), QStringLiteral("Storico esecuzioni"));
        toggle->activate();
        app.settle();
        test::labelled<Hoverable>(app.card(105), QStringLiteral("Storico esecuzioni"))->activate();
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.state(105)->runs() && app.state(105)->runs()->size() == 2;
        }));
        app.service.addRule(failing("GET", runs));
        const int reads = app.sent("GET", runs).size();
        test::labelled<Hoverable>(app.card(105), QStringLiteral("Storico esecuzioni"))->activate();
        app.settle();
        test::labelled<Hoverable>(app.card(105), QStringLiteral("Storico esecuzioni"))->activate();
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.sent("GET", runs).size() == reads + 1;
        }));
        app.settle();
        QCOMPARE(app.state(105)->runs()->size(), std::size_t(2));
        QVERIFY(!app.state(105)->runsFailed());
        QVERIFY(test::textsIn(app.card(105)).join(u'\n').contains(u"Importate 212 righe"));
    }

    // Deletion asks first (cancelled, nothing is sent); confirmed, the automation goes with a
    // toast; refused, the error toast and the card stays.
    void remove_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("fails");
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("deleted") << true << false;
        QTest::newRow("refused") << true << true;
    }
    void remove() {
        QFETCH(bool, confirm);
        QFETCH(bool, fails);
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        if (fails)
            app.service.addRule(failing("DELETE", path(104)));
        app.click(app.iconButton(app.card(104), QStringLiteral("Cancella")));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        const QStringList texts = test::textsIn(dialog);
        QVERIFY2(
            texts.contains(QStringLiteral("Cancellare \"Scadenzario documenti del personale\"?")),
            qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral(
            "Azione irreversibile — verrà cancellato anche lo storico delle esecuzioni.")));
        VButton* confirmButton = dialog->findChild<VButton*>(QStringLiteral("confirm"));
        QCOMPARE(confirmButton->options().richLabel, QStringLiteral("Cancella"));
        QCOMPARE(confirmButton->options().variant, VVariant::destructive);
        QVERIFY(app.press(confirm ? confirmButton
                                  : test::labelled<VButton>(dialog, QStringLiteral("Annulla"))));
        QVERIFY(app.dialogClosed());
        if (!confirm) {
            app.settle();
            QVERIFY(app.sent("DELETE", path(104)).isEmpty());
            return;
        }
        QVERIFY(app.toastShown(fails ? QStringLiteral("!Impossibile cancellare l'automazione.")
                                     : QStringLiteral("Automazione cancellata.")));
        QCOMPARE(app.sent("DELETE", path(104)).size(), 1);
        QVERIFY(waitUntil([&] {
            app.settle();
            return bool(app.state(104)) == fails;
        }));
    }

    // What a card remembers follows its automation when a deletion above moves it up.
    void stateFollowsTheAutomation() {
        AutomazioniApp app;
        QVERIFY(app.start());
        QVERIFY(app.shown());
        test::labelled<Hoverable>(app.card(105), QStringLiteral("Storico esecuzioni"))->activate();
        QVERIFY(app.press(app.button(105, QStringLiteral("Pianifica attivazione/disattivazione"))));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.state(105)->runs().has_value();
        }));
        app.click(app.iconButton(app.card(104), QStringLiteral("Cancella")));
        QWidget* dialog = app.dialog();
        QVERIFY(app.press(dialog->findChild<VButton*>(QStringLiteral("confirm"))));
        QVERIFY(app.toastShown(QStringLiteral("Automazione cancellata.")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.state(104);
        }));
        AutomationCard* moved = app.card(105);
        QVERIFY(moved->findChild<QWidget*>(QStringLiteral("storico")));
        QVERIFY(moved->findChild<QWidget*>(QStringLiteral("pianificazione")));
        // The card now in the deleted one's place is 105's, and the one after it is folded.
        QVERIFY(!app.card(106)->findChild<QWidget*>(QStringLiteral("storico")));
    }
};

VELLUTARA_TEST_MAIN(TestAutomazioniScreen)
#include "tst_automazioni_screen.moc"
