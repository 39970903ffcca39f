// The notifications page over the stand-in: the cards by category (never the mail one), the
// empty page, badges and the buttons they enable, the grid's columns, opening a notification
// (read, then its detail; the deep link once), the detail's buttons by kind, a payload without
// a message, the selection's actions and their failures, clearing a category, the 20 s
// re-read on the test clock (an unchanged list kept as it is), and what the stand-in does with
// each request.

#include "controls/hoverable.h"
#include "controls/status_view.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "core/app_fonts.h"
#include "core/notifiche_api.h"
#include "kit/animation_driver.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "models/rec.h"
#include "pointer_window.h"
#include "read_faults.h"
#include "registry_screens_app.h"
#include "screens/notifiche/notifica_detail.h"
#include "screens/notifiche/notifica_row.h"
#include "screens/notifiche/notifiche_categories.h"
#include "screens/notifiche/notifiche_category_card.h"
#include "screens/notifiche/notifiche_provider.h"
#include "screens/notifiche/notifiche_screen.h"
#include "screens/proposte/ordine_fatturazione_panel.h"
#include "shots.h"
#include "state/refresh_timer.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "whole_app.h"

#include <QFloat16>
#include <QLabel>
#include <QTest>

#include <set>

using namespace vellutara;
using test::waitUntil;

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

const QString kList = QStringLiteral("/api/webchat/notifications");
// 2026-12-16 08:00 UTC, in milliseconds.
constexpr qint64 kNow = 1797408000000;

Json notification(qint64 id, const char* type, const char* category, Json payload,
                  bool read = false) {
    return Json{{"id", id},
                {"type", type},
                {"category", category},
                {"payload", std::move(payload)},
                {"created_at", kNow - id * 60'000},
                {"read_at", read ? Json(kNow) : Json()}};
}

class NotificheApp : public test::RegistryScreensApp {
public:
    // The page over `list` in place of the demo notifications.
    bool start(const Json& list, std::optional<qint64> openId = std::nullopt,
               QSize size = QSize(1200, 800)) {
        service::Json& area = service.service().store().area(QStringLiteral("notifications"));
        area["notifications"] = list;
        area["proposalsMerged"] = true;
        if (!RegistryScreensApp::start([openId] { return new NotificheScreen(openId); }, size))
            return false;
        return loaded();
    }
    NotificheScreen* screen() const { return static_cast<NotificheScreen*>(page); }

    // A read has ended and the body shows its state, entrances played out.
    bool loaded() {
        const bool done = waitUntil([&] {
            advance(kFrame);
            StatusViewBase* body = screen()->body();
            return !body->isLoading() && !body->isFading() &&
                   (body->shown() == StatusViewBase::Shown::content ||
                    body->shown() == StatusViewBase::Shown::empty ||
                    body->shown() == StatusViewBase::Shown::error);
        });
        playOut();
        return done;
    }

    // The page's own reads: the shared providers' reads of one category share the path.
    int listReads() const {
        const QList<service::ReceivedRequest> reads = sent(QStringLiteral("GET"), kList);
        return int(std::count_if(reads.begin(), reads.end(), [](const auto& read) {
            return !read.queryValue(QStringLiteral("category"));
        }));
    }

    NotificaRow* row(const QString& category, qint64 id) const {
        NotificheCategoryCard* card = screen()->card(category);
        if (!card)
            return nullptr;
        for (NotificaRow* shown : card->rows()) {
            if (shown->notification().id == id)
                return shown;
        }
        return nullptr;
    }

    // The body of the last request on `path` that had one.
    Json body(const QString& path) const { return lastBody(path); }

    bool confirm(const QString& title, bool yes) {
        QWidget* shown = dialog();
        if (!shown || !test::textsIn(shown).contains(title))
            return false;
        auto* button = yes ? shown->findChild<VButton*>(QStringLiteral("confirm"))
                           : test::labelled<VButton>(shown, QStringLiteral("Annulla"));
        return press(button) && dialogClosed();
    }

    bool toastShown(const QString& message) {
        return waitUntil([&] {
            settle();
            return toasts().contains(message);
        });
    }
};

constexpr int kFrame = NotificheApp::kFrame;

QList<qint64> idsOf(const NotificheCategoryCard* card) {
    QList<qint64> ids;
    for (const AppNotification& shown : card->notifications()) ids << shown.id;
    return ids;
}

class TestNotificheScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The cards as the preference gives them, never "mail"; each with its own notifications in
    // the service's order; a list of mail only is two empty cards, not the empty page.
    void cardsByCategory() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({
            notification(1, "sdi_scarto", "errore", {{"message", "Scartata"}}),
            notification(3, "fattura_ricevuta", "gestione", {{"message", "B"}}),
            notification(2, "fattura_ricevuta", "gestione", {{"message", "A"}}),
            notification(4, "mail_ricevuta", "mail", {{"subject", "Ciao"}}),
            notification(5, "strano", "altro", {{"message", "Nessuna card"}}),
        })));
        QList<QString> keys;
        for (NotificheCategoryCard* card : app.screen()->cards()) keys << card->key();
        QCOMPARE(keys, (QList<QString>{"gestione", "errore"}));
        // As the service orders them (newest first), not sorted again here.
        QCOMPARE(idsOf(app.screen()->card("gestione")), (QList<qint64>{2, 3}));
        QCOMPARE(idsOf(app.screen()->card("errore")), (QList<qint64>{1}));
        // "_t" makes each read its own request.
        const auto reads = app.sent(QStringLiteral("GET"), kList);
        QVERIFY(reads.last().queryValue(QStringLiteral("_t")).has_value());
        QVERIFY(!reads.last().queryValue(QStringLiteral("category")).has_value());
    }

    // Rows spring in on their first appearance only; a read one stays at 0.55.
    void rowEntrance() {
        NotificheApp app;
        QVERIFY(app.start(Json::array(
            {notification(1, "a", "gestione", {}), notification(2, "b", "gestione", {}, true)})));
        NotificaRow* unread = app.row("gestione", 1);
        NotificaRow* read = app.row("gestione", 2);
        QCOMPARE(unread->contentOpacity(), 1.0);
        QCOMPARE(unread->slide(), 0.0);
        QCOMPARE(read->contentOpacity(), NotificaRow::kReadOpacity);

        // A new one enters from above, faded; those already seen stay as they are.
        service::Json& list =
            app.service.service().store().area(QStringLiteral("notifications"))["notifications"];
        list.push_back(notification(0, "c", "gestione", {}));
        app.screen()->_invalidate();
        NotificaRow* entering = nullptr;
        QVERIFY(waitUntil([&] {
            app.settle();
            entering = app.row("gestione", 0);
            return entering != nullptr;
        }));
        QVERIFY(entering->contentOpacity() < 0.5);
        QVERIFY(entering->slide() < -4.0);
        QCOMPARE(app.row("gestione", 1)->entrance(), 1.0);
        app.playOut();
        QCOMPARE(entering->contentOpacity(), 1.0);
        QCOMPARE(entering->slide(), 0.0);
    }

    void mailOnlyAndEmpty() {
        {
            NotificheApp app;
            QVERIFY(app.start(Json::array({notification(4, "mail_ricevuta", "mail", {})})));
            QCOMPARE(app.screen()->body()->shown(), StatusViewBase::Shown::content);
            for (const char* key : {"gestione", "errore"}) {
                NotificheCategoryCard* card = app.screen()->card(key);
                QVERIFY(card);
                QVERIFY(card->emptyText()->isVisible());
                QCOMPARE(card->emptyText()->text(), QStringLiteral("Nessuna notifica qui."));
            }
        }
        NotificheApp app;
        QVERIFY(app.start(Json::array()));
        QCOMPARE(app.screen()->body()->shown(), StatusViewBase::Shown::empty);
        QVERIFY(test::textsIn(app.screen()).contains(QStringLiteral("Nessuna notifica")));
    }

    // The badge counts the unread ones and hides at 0; "Segna tutte lette" needs an unread
    // one, "Svuota" any one.
    void badgeAndButtons() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({
            notification(1, "fattura_ricevuta", "gestione", {}, true),
            notification(2, "fattura_ricevuta", "gestione", {}, true),
        })));
        NotificheCategoryCard* gestione = app.screen()->card("gestione");
        NotificheCategoryCard* errore = app.screen()->card("errore");
        QVERIFY(gestione && errore);
        QVERIFY(!gestione->badge()->isVisible());
        QVERIFY(!gestione->markAllButton()->options().onPressed);
        QVERIFY(gestione->clearButton()->options().onPressed);
        QVERIFY(!errore->markAllButton()->options().onPressed);
        QVERIFY(!errore->clearButton()->options().onPressed);

        // One unread comes in with the next read.
        service::Json& list =
            app.service.service().store().area(QStringLiteral("notifications"))["notifications"];
        list.push_back(notification(3, "lock_blocked", "errore", {{"message", "Occupata"}}));
        app.screen()->_invalidate();
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return errore->notifications().size() == 1;
        }));
        QVERIFY(errore->badge()->isVisible());
        QCOMPARE(errore->badge()->accessibleDescription(), QStringLiteral("1"));
        QVERIFY(errore->markAllButton()->options().onPressed);
        QVERIFY(app.press(errore->markAllButton()));
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return errore->unread() == 0;
        }));
        QCOMPARE(app.body(kList + "/mark-all-read"), (Json{{"category", "errore"}}));
        QVERIFY(!errore->badge()->isVisible());
    }

    void gridShape_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("ratio");
        QTest::newRow("800, two cards") << 800.0 << 600.0 << 2 << 2 << 400.0 / 600.0;
        QTest::newRow("700, two cards") << 700.0 << 600.0 << 2 << 1 << 1.5;
        QTest::newRow("760, one card") << 760.0 << 600.0 << 1 << 1 << 1.5;
        QTest::newRow("1100, three cards") << 1100.0 << 600.0 << 3 << 3 << (1100.0 / 3) / 600.0;
        QTest::newRow("1099, three cards: two rows")
            << 1099.0 << 600.0 << 3 << 2 << (1099.0 / 2) / 600.0 * 2;
        QTest::newRow("1200, two cards") << 1200.0 << 600.0 << 2 << 2 << 1200.0 / 2 / 600.0;
    }
    void gridShape() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, cards);
        const NotificheGridShape shape = notificheGridShape(width, height, cards);
        QFETCH(double, ratio);
        QTEST(shape.columns, "columns");
        QCOMPARE(shape.ratio, ratio);
    }

    // The grid on screen: side by side at 800, one above the other at 700, 1.5 as wide as high.
    void gridOnScreen() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({notification(1, "x", "gestione", {})})));
        NotificheGrid* grid = app.screen()->grid();
        QVERIFY(grid);
        grid->setParent(nullptr);
        grid->show();
        grid->resize(800, 600);
        QCOMPARE(grid->columns(), 2);
        const QRect first = grid->cards()[0]->geometry();
        const QRect second = grid->cards()[1]->geometry();
        QCOMPARE(first.top(), second.top());
        QCOMPARE(second.left() - first.right() - 1, kNotificheGridGap);
        grid->resize(700, 600);
        QCOMPARE(grid->columns(), 1);
        const QRect single = grid->cards()[0]->geometry();
        QCOMPARE(single.width(), 700);
        QCOMPARE(single.height(), int(700 / 1.5));
        QCOMPARE(grid->cards()[1]->geometry().top(), single.bottom() + 1 + kNotificheGridGap);
        delete grid;
    }

    // Opening an unread informational one marks it read and shows it as it was; "Chiudi"
    // deletes it.
    void lockBlockedReadThenDeleted() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({notification(
            7, "lock_blocked", "errore",
            {{"message", "Il preventivo è aperto da Chiara"}, {"risorsa", "Preventivo 12"}})})));
        NotificaRow* row = app.row("errore", 7);
        QVERIFY(row);
        app.click(row->body());
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QVERIFY(waitUntil([&] { return !app.sent("POST", kList + "/7/read").isEmpty(); }));
        const QStringList texts = test::textsIn(dialog);
        QVERIFY2(std::any_of(texts.begin(), texts.end(),
                             [](const QString& text) { return text.endsWith(" — non letta"); }),
                 qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("Il preventivo è aperto da Chiara")));
        QVERIFY(test::saveShot(app.scope->grab(), QStringLiteral("notifica-informativa.png")));
        // Informational: no technical details.
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("dettagli")));
        QVERIFY(app.press(test::labelled<VButton>(dialog, QStringLiteral("Chiudi"))));
        QVERIFY(app.dialogClosed());
        QVERIFY(waitUntil([&] { return !app.sent("DELETE", kList + "/7").isEmpty(); }));
        // It was the only one: the page is empty now.
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::empty));
    }

    // Any other kind: the details written out, "Elimina" deletes, the close button only
    // closes; a read one is not marked again.
    void otherKindDetail() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({notification(
            8, "sdi_scarto", "errore",
            {{"fatturaId", 503}, {"message", "Scartata"}, {"motivo", "<b>Codice</b>"}}, true)})));
        app.service.clearReceived();
        app.click(app.row("errore", 8)->body());
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* details = dialog->findChild<QLabel*>(QStringLiteral("dettagli"));
        QVERIFY(details);
        QCOMPARE(details->text(), QStringLiteral("fatturaId: 503\nmotivo: <b>Codice</b>"));
        QCOMPARE(details->textFormat(), Qt::PlainText);
        QVERIFY(test::textsIn(dialog).contains(QStringLiteral("Dettagli tecnici")));
        QVERIFY(test::saveShot(app.scope->grab(), QStringLiteral("notifica-dettagli.png")));
        QVERIFY(test::labelled<VButton>(dialog, QStringLiteral("Gestisci in chat")));
        auto* frame = qobject_cast<VDialogFrame*>(dialog->findChild<VDialogFrame*>());
        if (!frame)
            frame = qobject_cast<VDialogFrame*>(dialog);
        QVERIFY(frame);
        app.click(frame->closeButton());
        QVERIFY(app.dialogClosed());
        app.settle();
        QVERIFY(app.sent("DELETE", kList + "/8").isEmpty());
        QVERIFY(app.sent("POST", kList + "/8/read").isEmpty());

        app.click(app.row("errore", 8)->body());
        dialog = app.dialog();
        QVERIFY(app.press(test::labelled<VButton>(dialog, QStringLiteral("Elimina"))));
        QVERIFY(app.dialogClosed());
        QVERIFY(waitUntil([&] { return !app.sent("DELETE", kList + "/8").isEmpty(); }));
    }

    void links_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Json>("payload");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("route");
        QTest::newRow("received, with its invoice")
            << "fattura_ricevuta" << Json{{"fatturaId", 17}} << "Apri la fattura"
            << "/fatture-acquisto?openId=17";
        QTest::newRow("received, without an invoice")
            << "fattura_ricevuta" << Json::object() << "Vai alle Fatture di acquisto"
            << "/fatture-acquisto";
        QTest::newRow("received, invoice id not a number")
            << "fattura_ricevuta" << Json{{"fatturaId", "17"}} << "Vai alle Fatture di acquisto"
            << "/fatture-acquisto";
        QTest::newRow("registered")
            << "fattura_da_commercialista_registrata" << Json::object() << "Vai alle Fatture"
            << "/fatture";
        QTest::newRow("document") << "documento_scadenza_reminder" << Json::object()
                                  << "Vai allo Scadenzario"
                                  << "/scadenzario";
        QTest::newRow("statement")
            << "estratto_conto_importato" << Json::object() << "Vai al Conto Bancario"
            << "/conto-bancario";
        QTest::newRow("purchase due") << "fattura_acquisto_scadenza_reminder" << Json::object()
                                      << "Vai alle Fatture di acquisto"
                                      << "/fatture-acquisto";
        QTest::newRow("informational without a link")
            << "lock_blocked" << Json::object() << QString() << QString();
    }
    void links() {
        QFETCH(QString, type);
        QFETCH(Json, payload);
        QFETCH(QString, label);
        QFETCH(QString, route);
        AppNotification shown{.id = 1, .type = type, .category = "gestione", .payload = payload};
        const std::optional<InformationalLink> link = informationalLink(shown);
        QCOMPARE(link.has_value(), !label.isEmpty());
        if (link)
            QCOMPARE(*link, (InformationalLink{label, route}));
    }

    // The link button deletes, closes and goes; the frame's close button deletes too.
    void linkButtonDeletesAndGoes() {
        NotificheApp app;
        QVERIFY(app.start(Json::array()));
        AppNotification received{.id = 9,
                                 .type = "fattura_ricevuta",
                                 .category = "gestione",
                                 .payload = Json{{"fatturaId", 17}}};
        int removed = 0;
        QStringList went;
        const NotificaDetailActions actions{.remove = [&] { ++removed; },
                                            .go =
                                                [&](const QString& to) {
                                                    went << to;
                                                }};
        openNotificaDetail(app.screen(), received, std::nullopt, actions);
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QVERIFY(!test::labelled<VButton>(dialog, QStringLiteral("Gestisci in chat")));
        QVERIFY(app.press(test::labelled<VButton>(dialog, QStringLiteral("Apri la fattura"))));
        QVERIFY(app.dialogClosed());
        QCOMPARE(removed, 1);
        QCOMPARE(went, QStringList{"/fatture-acquisto?openId=17"});

        openNotificaDetail(app.screen(), received, std::nullopt, actions);
        dialog = app.dialog();
        auto* frame = dialog->findChild<VDialogFrame*>();
        if (!frame)
            frame = qobject_cast<VDialogFrame*>(dialog);
        QVERIFY(frame);
        app.click(frame->closeButton());
        QVERIFY(app.dialogClosed());
        QCOMPARE(removed, 2);
        QCOMPARE(went.size(), 1);
    }

    // A payload without "message": the row writes the payload out, the dialog a dash.
    void payloadWithoutMessage() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({notification(5, "sincronizzazione", "gestione",
                                                    {{"cartella", "Clienti"}, {"file", 14}})})));
        NotificaRow* row = app.row("gestione", 5);
        QVERIFY(row);
        QCOMPARE(row->summary(), QStringLiteral("{cartella: Clienti, file: 14}"));
        // No description for the type: the raw type.
        QCOMPARE(row->label(), QStringLiteral("sincronizzazione"));
        app.click(row->body());
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<ToneText*>(QStringLiteral("messaggio"))->text(),
                 QStringLiteral("—"));
    }

    // The rows' selection: the bar counts it; both actions empty it when pressed, whether the
    // request then succeeds or not; a failure toasts the service's message and reads nothing.
    void selectionActions_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fails");
        QTest::newRow("read") << "Segna lette"
                              << "/bulk-read" << false;
        QTest::newRow("read, refused") << "Segna lette"
                                       << "/bulk-read" << true;
        QTest::newRow("delete") << "Elimina"
                                << "/bulk-delete" << false;
        QTest::newRow("delete, refused") << "Elimina"
                                         << "/bulk-delete" << true;
    }
    void selectionActions() {
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(bool, fails);
        NotificheApp app;
        QVERIFY(app.start(Json::array({
            notification(1, "a", "gestione", {}),
            notification(2, "b", "gestione", {}),
            notification(3, "c", "gestione", {}),
        })));
        NotificheCategoryCard* card = app.screen()->card("gestione");
        app.click(app.row("gestione", 1)->checkbox());
        app.click(app.row("gestione", 3)->checkbox());
        QCOMPARE(app.screen()->selection("gestione"), (QSet<qint64>{1, 3}));
        QVERIFY(card->selectionBar()->isVisible());
        QCOMPARE(card->selectionCount()->text(), QStringLiteral("2 selezionate"));
        QVERIFY(app.row("gestione", 1)->checkbox()->value());

        if (fails)
            app.service.addRule(Json{{"method", "POST"},
                                     {"path", (kList + path).toStdString()},
                                     {"action", "status"},
                                     {"status", 500},
                                     {"body", {{"message", "Servizio in manutenzione."}}}});
        const int reads = app.listReads();
        QVERIFY(app.press(test::labelled<VButton>(card->selectionBar(), button)));
        if (button == u"Elimina")
            QVERIFY(app.confirm(QStringLiteral("Eliminare 2 notifiche?"), true));
        QVERIFY(app.screen()->selection("gestione").isEmpty());
        QVERIFY(!card->selectionBar()->isVisible());
        QVERIFY(waitUntil([&] { return !app.sent("POST", kList + path).isEmpty(); }));
        const Json ids = app.body(kList + path)["ids"];
        QCOMPARE(std::set<qint64>(ids.begin(), ids.end()), (std::set<qint64>{1, 3}));
        if (fails) {
            QVERIFY(app.toastShown(QStringLiteral("!Servizio in manutenzione.")));
            app.advance(500);
            QCOMPARE(app.listReads(), reads);
            return;
        }
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return app.listReads() > reads;
        }));
        if (button == u"Elimina") {
            QVERIFY(app.toastShown(QStringLiteral("2 notifiche eliminate.")));
            QVERIFY(waitUntil([&] {
                app.advance(kFrame);
                return idsOf(card) == QList<qint64>{2};
            }));
        } else {
            QVERIFY(waitUntil([&] {
                app.advance(kFrame);
                return card->unread() == 1;
            }));
        }
    }

    // "Svuota" asks in the ordinary form, then clears and tells how many went; "Annulla"
    // sends nothing.
    void clearCategory() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({
            notification(1, "a", "errore", {}),
            notification(2, "b", "errore", {}, true),
            notification(3, "c", "gestione", {}),
        })));
        NotificheCategoryCard* card = app.screen()->card("errore");
        QVERIFY(app.press(card->clearButton()));
        QWidget* shown = app.dialog();
        QVERIFY(shown);
        QVERIFY(test::textsIn(shown).contains(QStringLiteral(
            "Verranno eliminate tutte le 2 notifiche di questo widget. Azione irreversibile.")));
        QVERIFY(app.confirm(QStringLiteral("Svuotare \"Errori\"?"), false));
        app.settle();
        QVERIFY(app.sent("POST", kList + "/clear").isEmpty());

        QVERIFY(app.press(card->clearButton()));
        QVERIFY(app.confirm(QStringLiteral("Svuotare \"Errori\"?"), true));
        QVERIFY(app.toastShown(QStringLiteral("2 notifiche eliminate.")));
        QCOMPARE(app.body(kList + "/clear"), (Json{{"category", "errore"}}));
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return card->notifications().empty();
        }));
        QCOMPARE(idsOf(app.screen()->card("gestione")), (QList<qint64>{3}));
    }

    // A row's own buttons; a failed one toasts and reads nothing.
    void rowButtons() {
        NotificheApp app;
        QVERIFY(app.start(Json::array(
            {notification(1, "a", "gestione", {}), notification(2, "b", "gestione", {}, true)})));
        QVERIFY(!app.row("gestione", 2)->readButton());
        NotificaRow* row = app.row("gestione", 1);
        QVERIFY(row->readButton());
        test::pointerOnto(row);
        app.advance(NotificaRow::kHoverFadeMs + kFrame);
        QCOMPARE(row->actionsOpacity(), 1.0);
        app.click(row->readButton());
        QVERIFY(waitUntil([&] { return !app.sent("POST", kList + "/1/read").isEmpty(); }));
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return app.screen()->card("gestione")->unread() == 0;
        }));

        app.service.addRule(Json{{"method", "DELETE"},
                                 {"path", (kList + "/2").toStdString()},
                                 {"action", "status"},
                                 {"status", 404},
                                 {"body", {{"message", "Notifica non trovata."}}}});
        const int reads = app.listReads();
        row = app.row("gestione", 2);
        test::pointerOnto(row);
        app.advance(NotificaRow::kHoverFadeMs + kFrame);
        app.click(row->deleteButton());
        QVERIFY(app.toastShown(QStringLiteral("!Notifica non trovata.")));
        app.advance(500);
        QCOMPARE(app.listReads(), reads);
    }

    // A wide row keeps its hover buttons' room while they are hidden, so the text does not
    // move under the pointer; a narrow one (a phone's) gives that room to its text.
    void actionsRoomByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("kept");
        QTest::newRow("desktop card") << 560 << true;
        QTest::newRow("phone card") << 330 << false;
    }
    void actionsRoomByWidth() {
        QFETCH(int, width);
        QFETCH(bool, kept);
        kit::AnimationDriver& clock = kit::AnimationDriver::instance();
        clock.setManualClock(true);
        test::PointerWindow window(width + 48);
        QVERIFY(window.ready());
        auto* row = window.add(new NotificaRow({}), Qt::Alignment());
        row->bind(AppNotification::fromJson(
                      notification(1, "lock_blocked", "errore",
                                   {{"message",
                                     "Il preventivo 2026/0147 è aperto da Giulia Ferri in "
                                     "un'altra finestra: le modifiche restano in attesa."}})),
                  notificheCategory(QStringLiteral("errore")), std::nullopt, false, false);
        window.settle();
        QCOMPARE(row->width(), width);
        const auto messageWidth = [&] {
            window.settle();
            return row->findChild<QWidget*>(QStringLiteral("message"))->width();
        };
        test::pointerAway(&window.scope);
        clock.advance(NotificaRow::kHoverFadeMs + kFrame);
        QCOMPARE(row->actionsOpacity(), 0.0);
        const int resting = messageWidth();
        test::pointerOnto(row);
        clock.advance(NotificaRow::kHoverFadeMs + kFrame);
        QCOMPARE(row->actionsOpacity(), 1.0);
        const int hovered = messageWidth();
        clock.setManualClock(false);
        if (kept)
            QCOMPARE(hovered, resting);
        else
            QVERIFY2(resting >= hovered + 56,
                     qPrintable(QStringLiteral("%1 / %2").arg(resting).arg(hovered)));
    }

    // The deep link opens its notification once the list holds it, and only once.
    void deepLinkOnce() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({notification(42, "lock_blocked", "errore",
                                                    {{"message", "Occupata"}}, true)}),
                          42));
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QCOMPARE(app.screen()->lastOpened(), std::optional<qint64>(42));
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return !app.openDialog() || app.openDialog()->isOpen();
        }));
        // Dismissed by the scrim: nothing deleted.
        app.openDialog()->pop();
        QVERIFY(app.dialogClosed());
        app.screen()->_invalidate();
        const int reads = app.listReads();
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return app.listReads() > reads;
        }));
        app.playOut();
        QVERIFY(!app.openDialog() || !app.openDialog()->isOpen());
        QVERIFY(app.sent("DELETE", kList + "/42").isEmpty());
    }

    // A proposal from its notification to the end: opened without marking it read, its mail
    // sent from the panel, the page re-read, and the notification gone with the proposal.
    void proposalAppliedFromItsNotification() {
        NotificheApp app;
        QVERIFY(app.start(Json::array(
            {notification(7009, "ordine_fatturazione_proposta", "gestione",
                          {{"proposalId", 21}, {"message", "L'ordine n. 58/2026 è pronto."}}),
             notification(8, "lock_blocked", "errore", {{"message", "Occupata"}})})));
        NotificaRow* row = app.row("gestione", 7009);
        QVERIFY(row);
        const int reads = app.listReads();
        app.click(row->body());
        OrdineFatturazionePanel* panel = nullptr;
        QVERIFY(waitUntil([&] {
            app.settle();
            QWidget* shown = app.dialog();
            panel = shown ? shown->findChild<OrdineFatturazionePanel*>() : nullptr;
            return panel && panel->sendButton() && panel->sendButton()->options().onPressed;
        }));
        QVERIFY(app.press(panel->sendButton()));
        QVERIFY(app.toastShown(QStringLiteral("Mail inviata al commercialista.")));
        QVERIFY(app.dialogClosed());
        QCOMPARE(
            app.sent("POST", QStringLiteral("/api/webchat/ordini-fatturazione/21/send")).size(), 1);
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return app.listReads() > reads && app.screen()->card("gestione") &&
                   app.screen()->card("gestione")->notifications().empty();
        }));
        QCOMPARE(idsOf(app.screen()->card("errore")), QList<qint64>{8});
        QVERIFY(app.sent("POST", kList + "/7009/read").isEmpty());
        QVERIFY(app.sent("DELETE", kList + "/7009").isEmpty());
    }

    // The route reads "openId" as a whole number: anything else, or nothing, opens nothing; a
    // new id builds the page anew, which opens it from the demo list.
    void routeOpenId_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<std::optional<qint64>>("openId");
        QTest::newRow("absent") << "/notifications" << std::optional<qint64>();
        QTest::newRow("not a number") << "/notifications?openId=abc" << std::optional<qint64>();
        QTest::newRow("a notification")
            << "/notifications?openId=9121" << std::optional<qint64>(9121);
    }
    void routeOpenId() {
        QFETCH(QString, location);
        QFETCH(std::optional<qint64>, openId);
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(location);
        NotificheScreen* page = nullptr;
        QVERIFY(app.passUntil([&] {
            page = app.page<NotificheScreen>();
            return page && page->isVisible() && !page->cards().isEmpty();
        }));
        QCOMPARE(page->openId(), openId);
        app.pass(600);
        VDialogRoute* dialog = app.openDialog();
        QCOMPARE(dialog && dialog->isOpen(), openId.has_value());
        QCOMPARE(page->lastOpened(), openId);
    }

    // A proposal whose payload does not read is read as its panel is built, on a press or on
    // the deep link's turn of the event loop: the page says so, as for its other failures, no
    // panel opens, and the page goes on.
    void anUnreadableProposalSaysSo_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Json>("payload");
        QTest::addColumn<bool>("linked");
        const std::pair<const char*, Json> payloads[] = {
            {"cliente_anagrafica_proposta", {{"proposalId", 5}, {"discrepancies", "Telefono"}}},
            {"cliente_anagrafica_proposta",
             {{"proposalId", 5},
              {"discrepancies", Json::array({{{"field", "telefono"},
                                              {"label", "Telefono"},
                                              {"currentValue", "035 421 0890"},
                                              {"candidates", Json::array({"035 421 0891"})}}})}}},
            {"onedrive_organization_proposta",
             {{"proposalId", 6},
              {"proposalType", "riclassifica_scontrino"},
              {"cantieriDisponibili", "Villa Brembate"}}},
        };
        const char* names[] = {"discrepanze non elenco", "candidati non record",
                               "commesse non elenco"};
        for (int i = 0; i < 3; ++i) {
            for (const bool linked : {false, true}) {
                QTest::newRow(qPrintable(QString::fromLatin1(names[i]) +
                                         (linked ? QStringLiteral(", dal collegamento")
                                                 : QStringLiteral(", dalla riga"))))
                    << QString::fromLatin1(payloads[i].first) << payloads[i].second << linked;
            }
        }
    }
    void anUnreadableProposalSaysSo() {
        QFETCH(QString, type);
        QFETCH(Json, payload);
        QFETCH(bool, linked);
        NotificheApp app;
        const Json list =
            Json::array({notification(7010, type.toUtf8().constData(), "gestione", payload),
                         notification(8, "lock_blocked", "errore", {{"message", "Occupata"}})});
        QVERIFY(linked ? app.start(list, 7010) : app.start(list));
        if (!linked) {
            NotificaRow* row = app.row("gestione", 7010);
            QVERIFY(row);
            app.click(row->body());
        }
        QVERIFY(waitUntil([&] {
            app.advance(kFrame);
            return app.toasts().contains(QStringLiteral("!Risposta del server non valida."));
        }));
        app.playOut();
        QVERIFY(!app.openDialog() || !app.openDialog()->isOpen());
        QVERIFY(!app.screen()->scaffold()->isPanelOpen());
        // The page is still there and still answers.
        QVERIFY(app.row("errore", 8));
        app.click(app.row("errore", 8)->body());
        QVERIFY(app.dialog());
    }

    // An id the list does not hold opens nothing.
    void deepLinkMissing() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({notification(1, "lock_blocked", "errore", {})}), 42));
        app.playOut();
        QVERIFY(!app.openDialog() || !app.openDialog()->isOpen());
        QCOMPARE(app.screen()->lastOpened(), std::optional<qint64>());
    }

    // The list is read again 20 s after each read started; a read started by a change
    // supersedes the earlier timer.
    void rereadEvery20s() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({notification(1, "a", "gestione", {})})));
        kit::AnimationDriver& clock = kit::AnimationDriver::instance();
        // The clock moved to `ms` after `from`; a read the timer starts reaches the service
        // a little later, over the loop: wait for `expected` reads, then settle so that one
        // too many would show.
        const auto readsAfter = [&](qint64 from, qint64 ms, int expected) {
            app.advance(int(from + ms - clock.now()));
            waitUntil(
                [&] {
                    app.settle();
                    return app.listReads() >= expected;
                },
                1000);
            app.settle();
            return app.listReads();
        };
        // A read started now, by a change.
        const int before = app.listReads();
        app.screen()->_invalidate();
        const qint64 start = clock.now();
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.listReads() > before;
        }));
        const int first = app.listReads();
        QCOMPARE(readsAfter(start, 19'900, first), first);
        QCOMPARE(readsAfter(start, 20'100, first + 1), first + 1);
        const qint64 second = start + 20'000;
        // Ten seconds on, a change reads again: the timer of the read before does nothing.
        app.advance(int(second + 10'000 - clock.now()));
        app.screen()->_invalidate();
        const qint64 third = clock.now();
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.listReads() == first + 2;
        }));
        QCOMPARE(readsAfter(second, 20'100, first + 2), first + 2);
        QCOMPARE(readsAfter(third, 19'900, first + 2), first + 2);
        QCOMPARE(readsAfter(third, 20'100, first + 3), first + 3);
    }

    // The 20 s re-read of an unchanged list keeps the list on show, the very notifications the
    // cards hold; a notification read elsewhere meanwhile shows so at the next read.
    void anUnchangedRereadKeepsTheList() {
        NotificheApp app;
        QVERIFY(app.start(Json::array(
            {notification(1, "a", "gestione", {}), notification(2, "b", "gestione", {})})));
        NotificheCategoryCard* card = app.screen()->card(QStringLiteral("gestione"));
        QVERIFY(card);
        const AppNotification* first = &card->notifications()[0];
        // Once the page's list has come back from the read: the page stays on show meanwhile, so
        // its own state cannot tell.
        const auto readAgain = [&] {
            const int reads = app.listReads();
            app.advance(20'000);
            return waitUntil([&] {
                       app.settle();
                       return app.listReads() == reads + 1 &&
                              !app.container().read(allNotificationsProvider).isLoading();
                   }) &&
                   app.loaded();
        };
        QVERIFY(readAgain());
        QCOMPARE(&card->notifications()[0], first);
        QVERIFY(!first->readAt);

        app.service.service().store().area(
            QStringLiteral("notifications"))["notifications"][0]["read_at"] = kNow;
        QVERIFY(readAgain());
        QCOMPARE(card->notifications()[0].id, 1);
        QVERIFY(card->notifications()[0].readAt.has_value());
    }

    // A list that never comes: once the client's time-out has passed the page says the server
    // does not answer, with "Riprova", although its re-read is due several times sooner (here
    // in the App's ratio of 20 s to 120 s). The re-reads behind the failure leave it on show;
    // "Riprova" reads again and shows the cards.
    void aHungReadSaysSoAtTheTimeOut() {
        constexpr int kPeriodMs = test::kHungReadTimeoutMs / 6;
        test::WholeApp app(QSize(1440, 900), QString(), test::kHungReadTimeoutMs,
                           {refreshPeriodsProvider.overrideWithValue(RefreshPeriods{
                               .notificationsPage = std::chrono::milliseconds(kPeriodMs)})});
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        const auto pageReads = [&] {
            const QList<service::ReceivedRequest> reads = app.sent(QStringLiteral("GET"), kList);
            return int(std::count_if(reads.begin(), reads.end(), [](const auto& read) {
                return !read.queryValue(QStringLiteral("category"));
            }));
        };
        const int before = pageReads();
        app.service.addRule({.method = "GET",
                             .path = kList.toUtf8(),
                             .action = service::ControlRule::Action::Hang,
                             .times = 1000});
        app.app->router()->go(QStringLiteral("/notifications"));
        NotificheScreen* page = nullptr;
        QVERIFY(app.passUntil([&] { return (page = app.page<NotificheScreen>()) != nullptr; }));
        StatusViewBase* body = page->body();
        QVERIFY(app.passInStepUntil([&] { return body->shown() == StatusViewBase::Shown::error; }));
        // Not restarted while it waited: at most the re-read that follows the failure.
        QVERIFY2(pageReads() - before <= 2, qPrintable(QString::number(pageReads() - before)));
        const QStringList said = test::textsIn(body);
        QVERIFY2(said.join(u'\n').contains(QStringLiteral("Il server non risponde")),
                 qPrintable(said.join(u" | ")));
        // The failure comes in with its entrance: "Riprova" is waited for, not looked at once.
        VButton* retry = nullptr;
        QVERIFY(app.passInStepUntil([&] {
            retry = test::labelled<VButton>(body, QStringLiteral("Riprova"));
            return retry && retry->isVisible();
        }));

        // A re-read behind the failure, past the placeholder's delay: the failure stays.
        const int reads = pageReads();
        QVERIFY(app.passInStepUntil([&] { return pageReads() > reads; }));
        app.pass(StatusViewBase::kPlaceholderDelayMs + 100);
        QCOMPARE(body->shown(), StatusViewBase::Shown::error);
        QVERIFY(body->retryButton() && body->retryButton()->isVisible());

        app.service.service().control().clearRules();
        QTest::mouseClick(body->retryButton(), Qt::LeftButton);
        QVERIFY(app.passUntil([&] {
            return body->shown() == StatusViewBase::Shown::content && !page->cards().isEmpty() &&
                   !page->card(QStringLiteral("gestione"))->notifications().empty();
        }));
    }

    // The page gone, nothing reads the list any more.
    void releasedWithThePage() {
        NotificheApp app;
        QVERIFY(app.start(Json::array()));
        const int reads = app.listReads();
        delete app.page;
        app.page = nullptr;
        app.advance(45'000);
        QCOMPARE(app.listReads(), reads);
    }

    // What the stand-in does with the page's requests, for the signed-in user only.
    void standIn() {
        NotificheApp app;
        QVERIFY(app.start(Json::array({
            notification(1, "a", "gestione", {}),
            notification(2, "b", "gestione", {}),
            notification(3, "c", "errore", {}),
        })));
        service::Json& list =
            app.service.service().store().area(QStringLiteral("notifications"))["notifications"];
        // Someone else's: never listed, never changed.
        Json other = notification(4, "d", "gestione", {});
        other["user_id"] = 4;
        list.push_back(other);

        const auto api = app.container().read(notificheApiProvider);
        const auto refused = [&](QCoro::Task<> task) {
            try {
                test::runTask(std::move(task));
            } catch (const ApiError& error) {
                return error.status().value_or(0);
            }
            return 0;
        };
        QCOMPARE(refused(api->elimina(999)), 404);
        QCOMPARE(refused(api->elimina(4)), 404);
        QCOMPARE(refused(api->segnaLetta(4)), 404);
        QCOMPARE(test::runTask(api->eliminaSelezionate({1, 4, 999})), qint64(1));
        test::runTask(api->segnaLetteSelezionate({2, 4}));
        test::runTask(api->segnaLetteCategoria(QStringLiteral("errore")));
        const Json shown =
            test::runTask(app.client->get(QStringLiteral("/api/webchat/notifications")));
        QList<qint64> ids;
        for (const Json& entry : shown["notifications"]) {
            ids << entry["id"].get<qint64>();
            QVERIFY(!entry["read_at"].is_null());
            QVERIFY(!entry.contains("user_id"));
        }
        QCOMPARE(ids, (QList<qint64>{2, 3}));
        QVERIFY(list.back()["read_at"].is_null());
        QCOMPARE(test::runTask(api->svuotaCategoria(QStringLiteral("gestione"))), qint64(1));
        QCOMPARE(list.size(), size_t(2));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestNotificheScreen)
#include "tst_notifiche_screen.moc"
