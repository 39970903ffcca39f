// The receipts page over the stand-in: the client cards and site lines with their counts and
// totals (unknown clients and sites by their id, receipts without either as "#0"), a month of
// a site per receipt, each row's badges and its one file button, what "rimborsabile" counts as
// yes, the month kept across a visit elsewhere, deletion with its confirmation, the empty and
// the failing month, a list the page cannot read, the dialogs and sheet panel behind their
// hooks, and the route.

#include "controls/common_blocks.h"
#include "controls/month_navigator.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "core/app_fonts.h"
#include "core/formatting.h"
#include "core/registro_api.h"
#include "layout/module_scaffold.h"
#include "registry_screens_app.h"
#include "screens/scontrini/scontrini_screen.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "whole_app.h"

#include <algorithm>

#include <QLabel>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

const QString kScontriniPath = QStringLiteral("/api/webchat/scontrini");
// A month the demo data leaves alone, for the receipts a test writes itself.
const QDate kMarzo2031(2031, 3, 1);
// Serving, reading and grouping a month of two hundred thousand receipts in a Debug build.
constexpr int kSitesWaitMs = 60'000;

Json answer(const char* method, const QString& path, int status, Json body) {
    return Json{{"method", method},
                {"path", path.toStdString()},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

Json receiptJson(qint64 id, Json keys) {
    Json row{{"id", id},
             {"data", "2031-03-10"},
             {"importo", 10},
             {"descrizione", "Spesa"},
             {"origine", "scontrino"}};
    row.update(keys);
    return row;
}

QDate firstOfMonth(int months) {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1).addMonths(months);
}

class ScontriniApp : public test::RegistryScreensApp {
public:
    bool start(ScontriniDialoghi dialoghi = {}) {
        if (!RegistryScreensApp::start([dialoghi] { return new ScontriniScreen(dialoghi); }))
            return false;
        return waitUntil([&] {
            advance(100);
            return screen()->body()->shown() == StatusViewBase::Shown::content &&
                   !screen()->body()->isFading() && !screen()->clienti().empty() &&
                   !screen()->cantieri().empty() && screen()->hasActiveCompany() &&
                   rowsShown();
        });
    }
    // The rows are made a few a turn and shown on the turn after: what a user can press is
    // what is drawn.
    bool rowsShown() const {
        const QList<ScontrinoRow*> rows = screen()->findChildren<ScontrinoRow*>();
        return std::all_of(rows.begin(), rows.end(), [](const ScontrinoRow* row) {
            return row->isVisible() && row->height() > 0;
        });
    }
    ScontriniScreen* screen() const { return static_cast<ScontriniScreen*>(page); }

    // Shows `month`, answered with `list` when one is given.
    bool show(QDate month, std::optional<Json> list = std::nullopt,
              int waitMs = test::kDefaultWaitMs) {
        if (list)
            service.addRule(answer("GET", kScontriniPath, 200, {{"scontrini", *list}}));
        screen()->setMonth(month);
        const bool shown = waitUntil(
            [&] {
                advance(100);
                return screen()->body()->params().data && !screen()->body()->params().loading &&
                       !screen()->body()->isFading() &&
                       (!list || screen()->scontrini().size() == list->size()) && rowsShown();
            },
            waitMs);
        // The list's entrance played out, so it is on screen.
        playOut();
        return shown;
    }

    // The card of `clienteId` on show (an earlier list's may still wait for its deletion).
    QWidget* card(qint64 clienteId) const {
        for (QWidget* shown : screen()->cards()) {
            if (shown->objectName() == QStringLiteral("cliente-") + QString::number(clienteId))
                return shown;
        }
        return nullptr;
    }

    // The texts of the card of `clienteId`, or of the site line `cantiereId` inside it.
    QStringList cardTexts(qint64 clienteId, std::optional<qint64> cantiereId = {}) const {
        QWidget* found = card(clienteId);
        if (found && cantiereId)
            found = found->findChild<QWidget*>(QStringLiteral("cantiere-") +
                                               QString::number(*cantiereId));
        return found ? test::textsIn(found) : QStringList();
    }

    QStringList cardOrder() const {
        QStringList names;
        for (QWidget* card : screen()->cards()) names << card->objectName();
        return names;
    }

    // The badges of a row as shown: "[Rimborsabile]" for the filled one.
    static QStringList badges(const ScontrinoRow* row) {
        QStringList shown;
        for (QWidget* child : row->findChildren<QWidget*>()) {
            if (auto* badge = qobject_cast<VBadge*>(child))
                shown << badge->options().label;
            else if (auto* filled = qobject_cast<VBadgeUi*>(child))
                shown << QLatin1Char('[') + filled->text() + QLatin1Char(']');
        }
        return shown;
    }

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

    int monthReads() const { return sent(QStringLiteral("GET"), kScontriniPath).size(); }
};

class TestScontriniScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // Cards in the order the list first names each client, sites likewise inside them; a
    // client's count and total over all its sites; unknown names by their id; "scontrini"
    // also for one.
    void grouping() {
        ScontriniApp app;
        QVERIFY(app.start());
        const Json list = Json::array({
            receiptJson(1, {{"clienteId", 3}, {"cantiereId", 4}, {"importo", 10.1}}),
            receiptJson(2, {{"clienteId", 4242}, {"cantiereId", 77}, {"importo", 5}}),
            receiptJson(3, {{"clienteId", 3}, {"cantiereId", 5}, {"importo", "0.7"}}),
            receiptJson(4, {{"clienteId", 3}, {"cantiereId", 4}, {"importo", 20.2}}),
            receiptJson(5, {{"importo", 35}}),
        });
        QVERIFY(app.show(kMarzo2031, list));
        QCOMPARE(app.cardOrder(), (QStringList{"cliente-3", "cliente-4242", "cliente-0"}));

        // The month shown in place of another is on screen, not only built.
        QVERIFY(app.card(3) && app.card(3)->isVisible());
        const QStringList adda = app.cardTexts(3);
        QCOMPARE(adda.mid(0, 3),
                 (QStringList{"Immobiliare Adda S.r.l.", "3 scontrini · ", "31,00 €"}));
        QCOMPARE(app.cardTexts(3, 4).mid(0, 2),
                 (QStringList{"Palazzina Viale Piave - lotto B", "— 2 scontrini · 30,30 €"}));
        QCOMPARE(app.cardTexts(3, 5).mid(0, 2),
                 (QStringList{"Uffici Via Matteotti", "— 1 scontrino · 0,70 €"}));
        // Rows under their site, in list order.
        QWidget* piave = app.card(3)->findChild<QWidget*>(QStringLiteral("cantiere-4"));
        QList<qint64> ids;
        for (ScontrinoRow* row : piave->findChildren<ScontrinoRow*>()) ids << row->scontrino().id();
        QCOMPARE(ids, (QList<qint64>{1, 4}));

        QCOMPARE(app.cardTexts(4242).mid(0, 3), (QStringList{"#4242", "1 scontrino · ", "5,00 €"}));
        QCOMPARE(app.cardTexts(4242, 77).first(), QStringLiteral("#77"));
        QCOMPARE(app.cardTexts(0).mid(0, 3), (QStringList{"#0", "1 scontrino · ", "35,00 €"}));
        QCOMPARE(app.cardTexts(0, 0).first(), QStringLiteral("#0"));
    }

    // A month whose one client names a site of its own on every receipt, as a hostile service
    // may send: the month is grouped as soon as it is read (each site found among the client's
    // sites by its ids, not by walking them all), and the card shows its first sites a step at
    // a time.
    void aSiteForEveryReceipt() {
        constexpr int kSites = 200'000;
        ScontriniApp app;
        QVERIFY(app.start());
        Json list = Json::array();
        for (int site = 1; site <= kSites; ++site)
            list.push_back(Json{
                {"id", site}, {"importo", 10}, {"clienteId", 3}, {"cantiereId", 100'000 + site}});
        QVERIFY(app.show(kMarzo2031, list, kSitesWaitMs));
        QCOMPARE(app.cardOrder(), QStringList{"cliente-3"});
        const GruppoCliente& cliente = app.screen()->gruppi().front();
        QCOMPARE(cliente.conteggio, kSites);
        QCOMPARE(int(cliente.cantieri.size()), kSites);
        QCOMPARE(cliente.cantieri.back().cantiereId, 100'000 + kSites);
        QCOMPARE(cliente.cantieri.back().scontrini.front().id(), kSites);
        QCOMPARE(app.cardTexts(3, 100'001).mid(0, 2),
                 (QStringList{"#100001", "— 1 scontrino · 10,00 €"}));
        const QString more =
            QStringLiteral("Mostra altri 50 cantieri (ne restano %1)").arg(kSites - 50);
        QVERIFY(waitUntil([&] {
            app.advance(100);
            return test::labelled<VButton>(app.card(3), more) != nullptr;
        }));
    }

    void fileButton_data() {
        QTest::addColumn<Json>("keys");
        QTest::addColumn<QStringList>("badges");
        QTest::addColumn<QString>("button");
        const Json oneDrive{{"connectorId", 3}, {"onedrivePath", "Clienti/X/foto.jpg"}};
        QTest::newRow("from an invoice, with a file")
            << Json{{"origine", "fattura"},
                    {"fatturaId", 601},
                    {"categoria", "Materiali"},
                    {"connectorId", 3},
                    {"onedrivePath", "Clienti/X/foto.jpg"}}
            << QStringList{"Materiali", "Da fattura", "Non rimborsabile"} << "Apri la fattura";
        QTest::newRow("from an invoice without its id, with a file")
            << Json{{"origine", "fattura"}, {"connectorId", 3}, {"onedrivePath", "a/b.pdf"}}
            << QStringList{"Da fattura", "Non rimborsabile"} << "Visualizza";
        QTest::newRow("from an invoice without its id or a file")
            << Json{{"origine", "fattura"}} << QStringList{"Da fattura", "Non rimborsabile"}
            << "Collega file";
        QTest::newRow("linked to an invoice")
            << Json{{"fatturaId", 604}, {"categoria", ""}}
            << QStringList{"Fattura collegata", "Non rimborsabile"} << "Collega file";
        QTest::newRow("linked to an invoice, with a file")
            << Json{{"fatturaId", 604}, {"connectorId", 3}, {"onedrivePath", "a/b.pdf"}}
            << QStringList{"Fattura collegata", "Non rimborsabile"} << "Visualizza";
        QTest::newRow("Google Drive by its file id")
            << Json{{"provider", "google-drive"}, {"connectorId", 7}, {"onedriveItemId", "1gX"}}
            << QStringList{"Non rimborsabile"} << "Visualizza";
        QTest::newRow("Google Drive without a file id")
            << Json{{"provider", "google-drive"}, {"connectorId", 7}, {"onedrivePath", "a/b.jpg"}}
            << QStringList{"Non rimborsabile"} << "Collega file";
        QTest::newRow("OneDrive item id without a path")
            << Json{{"connectorId", 3}, {"onedriveItemId", "01X"}}
            << QStringList{"Non rimborsabile"} << "Collega file";
        QTest::newRow("a path without an account")
            << Json{{"onedrivePath", "a/b.jpg"}} << QStringList{"Non rimborsabile"}
            << "Collega file";
        QTest::newRow("reimbursable")
            << Json{{"rimborsabile", true}} << QStringList{"[Rimborsabile]"} << "Collega file";
        QTest::newRow("reimbursable as 1")
            << Json{{"rimborsabile", 1}} << QStringList{"[Rimborsabile]"} << "Collega file";
        QTest::newRow("1 as text is no")
            << Json{{"rimborsabile", "1"}} << QStringList{"Non rimborsabile"} << "Collega file";
        QTest::newRow("0 is no") << Json{{"rimborsabile", 0}} << QStringList{"Non rimborsabile"}
                                 << "Collega file";
        QTest::newRow("false is no")
            << Json{{"rimborsabile", false}} << QStringList{"Non rimborsabile"} << "Collega file";
    }
    // The badges in their order and exactly one file button, the first that applies; the
    // delete button on every row.
    void fileButton() {
        QFETCH(Json, keys);
        QFETCH(QStringList, badges);
        QFETCH(QString, button);
        ScontriniApp app;
        QVERIFY(app.start());
        keys["clienteId"] = 3;
        keys["cantiereId"] = 4;
        QVERIFY(app.show(kMarzo2031, Json::array({receiptJson(9, keys)})));
        ScontrinoRow* row = app.screen()->row(9);
        QVERIFY(row);
        QCOMPARE(app.badges(row), badges);
        QCOMPARE(row->fileButton()->options().label, button);
        int fileButtons = 0;
        for (VButton* shown : row->findChildren<VButton*>()) {
            fileButtons += QStringList{"Apri la fattura", "Visualizza", "Collega file"}.contains(
                shown->options().label);
        }
        QCOMPARE(fileButtons, 1);
        QVERIFY(row->deleteButton() && row->deleteButton()->options().destructive);
        QCOMPARE(row->findChild<ToneText*>(QStringLiteral("importo"))->text(),
                 QStringLiteral("10,00 €"));
    }

    // "Visualizza" opens the preview of the receipt's own file; "Collega file" hands the
    // receipt and the page's re-read to its dialog, and stays disabled without one.
    void fileActions() {
        ScontriniApp app;
        Rec linked;
        std::function<void()> reread;
        QVERIFY(app.start(
            {.collegaFile = [&](QWidget*, const Rec& scontrino, std::function<void()> onChanged) {
                linked = scontrino;
                reread = std::move(onChanged);
            }}));
        ScontrinoRow* row = app.screen()->row(101);
        QVERIFY(row && row->fileButton()->options().label == u"Visualizza");
        app.service.clearReceived();
        QVERIFY(app.press(row->fileButton()));
        QWidget* preview = app.dialog();
        QVERIFY(preview &&
                test::textsIn(preview).contains(QStringLiteral("scontrino-gasolio.jpg")));
        QVERIFY(waitUntil([&] {
            app.settle();
            const auto asked = app.sent(
                QStringLiteral("GET"),
                QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive/download"));
            return !asked.isEmpty() && asked.first().queryValue(QStringLiteral("path")) ==
                                           row->scontrino().s("onedrivePath");
        }));
        app.openDialog()->pop();
        QVERIFY(app.dialogClosed());

        row = app.screen()->row(105);
        QVERIFY(app.press(row->fileButton()));
        QCOMPARE(linked.id(), qint64(105));
        app.service.clearReceived();
        QVERIFY(reread);
        reread();
        QVERIFY(waitUntil([&] {
            app.advance(50);
            return app.monthReads() == 1;
        }));

        ScontriniApp without;
        QVERIFY(without.start());
        QVERIFY(!without.screen()->row(105)->fileButton()->options().onPressed);
        QVERIFY(!without.screen()->nuovoButton()->options().onPressed);
    }

    // A month seen before comes back without a request; a re-read asks for the month on show
    // alone.
    void monthKeptForTheVisit() {
        ScontriniApp app;
        QVERIFY(app.start());
        const qsizetype current = app.screen()->scontrini().size();
        app.service.clearReceived();
        QVERIFY(app.show(firstOfMonth(-1)));
        QCOMPARE(app.monthReads(), 1);
        QVERIFY(app.screen()->row(120));
        QVERIFY(app.show(firstOfMonth(0)));
        QCOMPARE(app.monthReads(), 1);
        QCOMPARE(app.screen()->scontrini().size(), size_t(current));
        QVERIFY(app.screen()->row(101));

        app.screen()->_refresh();
        QVERIFY(waitUntil([&] {
            app.advance(50);
            return app.monthReads() == 2;
        }));
        const auto asked = app.sent(QStringLiteral("GET"), kScontriniPath).last();
        const auto [first, last] = keyRange(_keyOf(firstOfMonth(0)));
        QCOMPARE(asked.queryValue(QStringLiteral("dataInizio")), std::optional<QString>(first));
        QCOMPARE(asked.queryValue(QStringLiteral("dataFine")), std::optional<QString>(last));
    }

    // Cancelled, nothing is sent; refused, the list stays and is not read again; confirmed,
    // the receipt goes, the toast says where its file went and the month is read again.
    void deleteWithConfirmation() {
        ScontriniApp app;
        QVERIFY(app.start());
        const QString title = QStringLiteral("Eliminare questo scontrino?");
        const QString path = kScontriniPath + QStringLiteral("/101");
        app.service.clearReceived();

        app.click(app.screen()->row(101)->deleteButton());
        QVERIFY(app.confirm(title, false));
        app.settle();
        QVERIFY(app.sent(QStringLiteral("DELETE"), path).isEmpty());

        app.service.addRule(answer("DELETE", path, 500, {{"message", "Archivio bloccato."}}));
        app.click(app.screen()->row(101)->deleteButton());
        QVERIFY(app.confirm(title, true));
        QVERIFY(app.toastShown(QStringLiteral("!Impossibile eliminare lo scontrino.")));
        QCOMPARE(app.monthReads(), 0);
        QVERIFY(app.screen()->row(101));

        app.click(app.screen()->row(101)->deleteButton());
        QVERIFY(app.confirm(title, true));
        QVERIFY(app.toastShown(QStringLiteral("Scontrino spostato nel cestino OneDrive.")));
        QVERIFY(waitUntil([&] {
            app.advance(50);
            return !app.screen()->row(101) && app.screen()->row(102) &&
                   app.screen()->row(102)->isVisible();
        }));
        QCOMPARE(app.sent(QStringLiteral("DELETE"), path).size(), 2);
        QCOMPARE(app.monthReads(), 1);
    }

    // An empty month says so, with no card; a failing one shows its failure and "Riprova"
    // asks again; a receipt whose ids are not numbers fails the month instead of the App.
    void emptyFailedAndMalformedMonths() {
        ScontriniApp app;
        QVERIFY(app.start());
        app.screen()->setMonth(firstOfMonth(-2));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::empty));
        QVERIFY(test::textsIn(app.screen()).contains(ScontriniScreen::emptyTitle()));
        QVERIFY(app.screen()->cards().isEmpty());
        QVERIFY(app.screen()->navigator()->isVisible());

        app.screen()->setMonth(firstOfMonth(-3));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(test::textsIn(app.screen())
                    .contains(QStringLiteral(
                        "Gli scontrini di questo mese non sono disponibili in questo momento: "
                        "riprova tra poco.")));
        app.service.clearReceived();
        app.service.addRule(
            answer("GET", kScontriniPath, 200,
                   {{"scontrini", Json::array({receiptJson(7, {{"clienteId", 3}})})}}));
        QVERIFY(app.press(app.screen()->body()->retryButton()));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::content));
        QCOMPARE(app.monthReads(), 1);
        QVERIFY(app.screen()->row(7));

        app.service.addRule(
            answer("GET", kScontriniPath, 200,
                   {{"scontrini", Json::array({receiptJson(8, {{"clienteId", "tre"}})})}}));
        app.screen()->setMonth(kMarzo2031);
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(app.screen()->rows().isEmpty());
    }

    // A receipt whose amount or date no real receipt holds fails its month as the service's
    // fault: shown, 1e16 € printed as the end of the range and 30 February as a day.
    void impossibleFiguresFailTheMonth_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("1e16 euro") << QByteArray("importo") << QByteArray("1e16");
        QTest::newRow("1e308 euro") << QByteArray("importo") << QByteArray("1e308");
        QTest::newRow("1.23e29 euro") << QByteArray("importo") << QByteArray("1.23e29");
        QTest::newRow("NaN") << QByteArray("importo") << QByteArray(R"("NaN")");
        QTest::newRow("comma") << QByteArray("importo") << QByteArray(R"("12,50")");
        QTest::newRow("30 February") << QByteArray("data") << QByteArray(R"("2026-02-30")");
        QTest::newRow("day nought") << QByteArray("data") << QByteArray(R"("0000-00-00")");
        QTest::newRow("month 13") << QByteArray("data") << QByteArray(R"("2026-13-45T99:99:99")");
    }

    void impossibleFiguresFailTheMonth() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        ScontriniApp app;
        QVERIFY(app.start());
        const Json receipts =
            Json::array({receiptJson(8, {{"clienteId", 3}}),
                         receiptJson(9, {{"clienteId", 3},
                                         {key.toStdString(), Json::parse(value.toStdString())}})});
        app.service.addRule(answer("GET", kScontriniPath, 200, {{"scontrini", receipts}}));
        app.screen()->setMonth(kMarzo2031);
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(app.screen()->rows().isEmpty());
        // Read as it is written, the same month is shown.
        app.service.addRule(
            answer("GET", kScontriniPath, 200,
                   {{"scontrini", Json::array({receiptJson(8, {{"clienteId", 3}})})}}));
        QVERIFY(app.press(app.screen()->body()->retryButton()));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::content));
        QVERIFY(app.screen()->row(8));
    }

    // A receipt sent without its amount is listed, its amount shown as unknown rather than as
    // nothing spent; the card's total counts what is known.
    void receiptWithoutAmount() {
        ScontriniApp app;
        QVERIFY(app.start());
        QVERIFY(app.show(kMarzo2031,
                         Json::array({receiptJson(8, {{"clienteId", 3}, {"importo", 12.5}}),
                                      receiptJson(9, {{"clienteId", 3}, {"importo", nullptr}})})));
        auto* amount = app.screen()->row(9)->findChild<ToneText*>(QStringLiteral("importo"));
        QVERIFY(amount);
        QCOMPARE(amount->text(), QStringLiteral("—"));
        QVERIFY(app.cardTexts(3).contains(eur(12.5)));
    }

    // "Nuovo scontrino" hands its dialog the clients and the page's re-read; the sheet buttons
    // hand their panel the client, the site and their receipts of the month, and do nothing
    // for a client or site the registry does not know.
    void dialogsAndSheet() {
        ScontriniApp app;
        std::vector<Cliente> offered;
        std::function<void()> reread;
        std::vector<ModuloScontriniDati> sheets;
        QVERIFY(app.start(
            {.nuovoScontrino =
                 [&](QWidget*, std::vector<Cliente> clienti, std::function<void()> onChanged) {
                     offered = std::move(clienti);
                     reread = std::move(onChanged);
                 },
             .modulo = [&](ModuloScontriniDati dati) -> QWidget* {
                 sheets.push_back(dati);
                 return new QLabel(QStringLiteral("Modulo"));
             }}));
        QVERIFY(app.press(app.screen()->nuovoButton()));
        QCOMPARE(offered.size(), app.screen()->clienti().size());
        app.service.clearReceived();
        reread();
        QVERIFY(waitUntil([&] {
            app.advance(50);
            return app.monthReads() == 1;
        }));

        const Json list = Json::array({
            receiptJson(1, {{"clienteId", 3}, {"cantiereId", 4}}),
            receiptJson(2, {{"clienteId", 3}, {"cantiereId", 5}}),
            receiptJson(3, {{"clienteId", 3}, {"cantiereId", 4}}),
            receiptJson(4, {{"clienteId", 3}, {"cantiereId", 999}}),
            receiptJson(5, {{"cantiereId", 4}}),
        });
        QVERIFY(app.show(kMarzo2031, list));
        QWidget* adda = app.card(3);
        QVERIFY(adda);
        QVERIFY(app.press(test::labelled<VButton>(adda, QStringLiteral("Genera modulo scontrini "
                                                                       "cliente"))));
        QCOMPARE(sheets.size(), size_t(1));
        QCOMPARE(sheets.back().cliente.id(), qint64(3));
        QVERIFY(!sheets.back().cantiere);
        QCOMPARE(sheets.back().month, kMarzo2031);
        QList<qint64> ids;
        for (const Rec& scontrino : sheets.back().scontrini) ids << scontrino.id();
        QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4}));
        QVERIFY(waitUntil([&] {
            app.advance(50);
            return test::textsIn(app.screen()->scaffold()).contains(QStringLiteral("Modulo"));
        }));
        ModulePanel::close(app.screen());
        app.playOut();

        QWidget* piave = adda->findChild<QWidget*>(QStringLiteral("cantiere-4"));
        QVERIFY(app.press(test::labelled<VButton>(piave, QStringLiteral("Genera modulo"))));
        QCOMPARE(sheets.size(), size_t(2));
        QCOMPARE(sheets.back().cantiere->id(), qint64(4));
        ids.clear();
        for (const Rec& scontrino : sheets.back().scontrini) ids << scontrino.id();
        QCOMPARE(ids, (QList<qint64>{1, 3}));
        ModulePanel::close(app.screen());
        app.playOut();

        // An unknown site, and receipts without a client: their buttons can be pressed and
        // open nothing.
        const auto pressIn = [](QWidget* root, const QString& label) {
            for (VButton* button : root->findChildren<VButton*>()) {
                if (button->options().label == label && button->options().onPressed) {
                    button->options().onPressed();
                    return true;
                }
            }
            return false;
        };
        QVERIFY(pressIn(adda->findChild<QWidget*>(QStringLiteral("cantiere-999")),
                        QStringLiteral("Genera modulo")));
        QVERIFY(pressIn(app.card(0), QStringLiteral("Genera modulo scontrini cliente")));
        app.playOut();
        QCOMPARE(sheets.size(), size_t(2));
    }

    // The route opens the page in the shell; "Apri la fattura" goes to the purchase invoices
    // with the invoice to open.
    void routeAndInvoice() {
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/scontrini"));
        ScontriniScreen* screen = nullptr;
        QVERIFY(app.passUntil([&] {
            screen = app.app->router()->findChild<ScontriniScreen*>();
            return screen && screen->isVisible() && screen->row(103);
        }));
        VButton* open = screen->row(103)->fileButton();
        QCOMPARE(open->options().label, QStringLiteral("Apri la fattura"));
        open->options().onPressed();
        QVERIFY(app.passUntil(
            [&] { return app.location() == QStringLiteral("/fatture-acquisto?openId=601"); }));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestScontriniScreen)
#include "tst_scontrini_screen.moc"
