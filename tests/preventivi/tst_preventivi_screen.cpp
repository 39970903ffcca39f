// The quotes page over the stand-in: which editor the route's parameters open, the status
// filter and the search, "Seleziona tutti", deleting one quote or the ticked ones the filter
// shows, the "Recupera lavoro" view with its count, cards, discard and undo, and the editor
// hosted in the page's place.

#include "../widgets/registry_screens_app.h"
#include "controls/common_blocks.h"
#include "core/app_fonts.h"
#include "fake_channels.h"
#include "kit/lazy_list.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "screens/preventivi/preventivi_screen.h"
#include "screens/preventivi/stato_badge.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "state/preventivo_editor_state.h"
#include "suite_main.h"

#include <QLineEdit>
#include <QTest>

using namespace vellutara;
using test::RegistryScreensApp;
using test::waitUntil;

namespace {

const QString kList = QStringLiteral("/api/webchat/preventivi");
const QString kWork = QStringLiteral("/api/webchat/preventivi/lavoro-in-corso");

// The tail brings its own slash: quotePath(101, "/draft") gives
// "/api/webchat/preventivi/101/draft".
QString quotePath(qint64 id, const QString& tail = {}) {
    return kList + QLatin1Char('/') + QString::number(id) + tail;
}

service::Json refusing(const char* method, const QString& where, int status = 409) {
    return service::Json{{"method", method},
                         {"path", where.toStdString()},
                         {"action", "status"},
                         {"status", status},
                         {"body", {{"message", "Preventivo collegato a una commessa."}}}};
}

PreventivoInElenco listedQuote(service::Json json) {
    return PreventivoInElenco::of(std::move(json));
}

// Stands in for the editor page: it records the request it was made for and hands its two
// ways back to the test.
struct EditorProbe {
    QStringList made;
    // Each new editor overwrites these, so they are always the ways back of the one built last.
    EditorCallbacks callbacks;
    // The returned function writes into this probe, so the probe has to be alive whenever the
    // screen opens an editor. The page it makes is a plain widget handed to the screen, and it
    // never loads a quote.
    EditorBuilder builder() {
        return [this](const RichiestaEditor& request, EditorCallbacks given) {
            made << request.chiave();
            callbacks = std::move(given);
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("probe-") + request.chiave());
            return page;
        };
    }
};

// Runs the quotes page with the probe in the editor's place. Every helper acts through the page's
// widgets and lets the animations finish, so a test can read the result on its next line. The
// store can be changed directly to prepare a case.
class PreventiviApp : public RegistryScreensApp {
public:
    bool start(PreventiviParams params = {}, QSize size = QSize(1280, 860),
               const VTokens& tokens = VTokens::light()) {
        // Signs in as the owner, with the one-time code this account asks for, and hands the
        // screen the probe's builder in place of the real editor.
        return RegistryScreensApp::start(
            [this, params] { return new PreventiviScreen(params, probe.builder()); }, size,
            demo::kOwnerEmail, demo::kTotpCode, tokens);
    }
    PreventiviScreen* screen() const { return static_cast<PreventiviScreen*>(page); }

    bool listShown() {
        // There is no list body while an editor opened by the route stands in the page's place, so
        // the pointer is checked before waiting on it.
        if (!screen()->listBody() || !until(screen()->listBody(), StatusViewBase::Shown::content))
            return false;
        playOut();
        return screen()->list() != nullptr;
    }
    // The view in `state` with its entrance played.
    bool recoverShown(StatusViewBase::Shown state = StatusViewBase::Shown::content) {
        if (!screen()->recoverBody() || !until(screen()->recoverBody(), state))
            return false;
        playOut();
        return true;
    }
    QStringList shownNumbers() const {
        QStringList numbers;
        for (const PreventivoInElenco& row : screen()->shown()) numbers << row.s("numero");
        return numbers;
    }
    QStringList ids(const std::vector<qint64>& values) const {
        QStringList texts;
        for (qint64 id : values) texts << QString::number(id);
        return texts;
    }
    QStringList selected() const {
        // The two iterators make a copy of the selected ids, which is then turned into texts so
        // that a failed comparison prints them.
        return ids({screen()->selezione().begin(), screen()->selezione().end()});
    }
    void typeSearch(const QString& text) {
        auto* line = screen()->scaffold()->findChild<QLineEdit*>();
        line->setFocus();
        // Everything is selected first, so the new text replaces the old search instead of being
        // added to it.
        line->selectAll();
        // Typing an empty text would send no key at all and leave the old search standing, so the
        // selected text is removed with Backspace.
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            QTest::keyClicks(line, text);
        settle();
    }
    void chooseFilter(const QString& value) {
        VSegmented* filter = screen()->filterSwitch();
        // The segments stand in the order of filtri(), so the index of the value is the index of
        // its segment. A value not in that list clicks nothing, and the test goes on under the old
        // filter.
        for (int i = 0; i < PreventiviScreen::filtri().size(); ++i)
            if (PreventiviScreen::filtri()[i].first == value)
                click(filter->segments()[i]);
        playOut();
    }
    void chooseView(bool recupera) {
        // The first segment is the list, the second the work to recover.
        click(screen()->viewSwitch()->segments()[recupera ? 1 : 0]);
        playOut();
    }
    QWidget* row(qint64 id) {
        kit::LazyList* list = screen()->list();
        const std::vector<PreventivoInElenco> rows = screen()->shown();
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[std::size_t(i)].id() == id) {
                // The list makes widgets only for the rows it needs, so the row is scrolled into
                // view before its widget is asked for. Take the widget again after any scroll,
                // filter or reload instead of keeping it. A quote the filter hides gives null.
                list->scrollToRow(i, kit::LazyList::ScrollHint::Top);
                playOut();
                return list->rowWidget(i);
            }
        }
        return nullptr;
    }
    void tick(qint64 id) {
        // The quote must be among the shown ones, since a hidden one has no row to tick.
        QWidget* found = row(id);
        click(found->findChild<VCheckbox*>());
    }
    bool confirm(const QString& title, bool yes = true) {
        // Answers false when no dialog is open or its title differs, so a wrong question, such as
        // one with the wrong count, is never confirmed by accident.
        QWidget* shown = dialog();
        if (!shown || !test::textsIn(shown).contains(title))
            return false;
        // The confirm button carries its word as a styled label.
        auto* button = yes ? shown->findChild<VButton*>(QStringLiteral("confirm"))
                           : test::labelled<VButton>(shown, QStringLiteral("Annulla"));
        if (yes && (!button || button->options().richLabel != u"Elimina"))
            return false;
        // Waits until the dialog has gone, so the next click lands on the page and not on the
        // dialog.
        return press(button) && dialogClosed();
    }
    bool toastShown(const QString& message) {
        // The message comes once the service has answered, so the page is kept running between the
        // looks.
        return waitUntil([&] {
            settle();
            return toasts().contains(message);
        });
    }
    int reads(const QString& path) const { return sent("GET", path).size(); }
    service::Json& stored() {
        return service.service().store().area(QStringLiteral("preventivi"))["preventivi"];
    }
    // Points into the stored array, so look the quote up again after anything that may add or
    // remove one. Null means the quote is not there, which is how the deletion tests prove that it
    // went.
    service::Json* storedQuote(qint64 id) {
        for (service::Json& row : stored())
            if (row["id"] == id)
                return &row;
        return nullptr;
    }

    EditorProbe probe;
    test::FakePlatform platform;
};

class TestPreventiviScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The bundled fonts are registered once for the whole suite, because the phone test measures
    // lines and button widths, which depend on the font.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void initialEditor_data() {
        QTest::addColumn<bool>("nuovo");
        QTest::addColumn<qint64>("editId");
        QTest::addColumn<qint64>("cloneId");
        QTest::addColumn<QString>("key");
        // An empty key means that no editor opens and the list is shown.
        QTest::newRow("list") << false << qint64(0) << qint64(0) << "";
        QTest::newRow("new") << true << qint64(0) << qint64(0) << "ed-QuoteMode.create-null-false";
        QTest::newRow("edit") << false << qint64(12) << qint64(0) << "ed-QuoteMode.edit-12-false";
        QTest::newRow("clone") << false << qint64(0) << qint64(12) << "ed-QuoteMode.clone-12-false";
        QTest::newRow("edit wins over new")
            << true << qint64(12) << qint64(0) << "ed-QuoteMode.edit-12-false";
        // All three are given here, and the clone of 13 is what opens: clone comes before edit,
        // and edit before new.
        QTest::newRow("clone wins over edit")
            << true << qint64(12) << qint64(13) << "ed-QuoteMode.clone-13-false";
    }
    void initialEditor() {
        QFETCH(bool, nuovo);
        QFETCH(qint64, editId);
        QFETCH(qint64, cloneId);
        QFETCH(QString, key);
        PreventiviParams params{.nuovo = nuovo};
        // Zero stands for a parameter the route does not have. It is left unset and not passed on
        // as an id.
        if (editId)
            params.editId = editId;
        if (cloneId)
            params.cloneId = cloneId;
        const std::optional<RichiestaEditor> request = PreventiviScreen::richiestaIniziale(params);
        QCOMPARE(request ? request->chiave() : QString(), key);
    }

    void matching_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("everything") << ""
                                    << "tutti" << QStringList{"1", "2/ROS", "3", "4", "5"};
        QTest::newRow("drafts only, exactly") << ""
                                              << "bozza" << QStringList{"1", "3"};
        // Quote 5 has no status at all: it appears under "tutti" and must not slip in under
        // another filter.
        QTest::newRow("no status only under all") << ""
                                                  << "inviato" << QStringList{"2/ROS"};
        // Trimmed and compared without case, "  ROS " finds quote 1 by its client, "Rossi Srl",
        // and quote 2 by its number, "2/ROS".
        QTest::newRow("client or number, trimmed, any case")
            << "  ROS "
            << "tutti" << QStringList{"1", "2/ROS"};
        QTest::newRow("title") << "bagno"
                               << "tutti" << QStringList{"3"};
        // Quote 2 does hold 1500, and quote 4 in the next row is "accettato", so both rows prove
        // that these fields are left out of the search and not merely absent.
        QTest::newRow("not the amount") << "1500"
                                        << "tutti" << QStringList{};
        QTest::newRow("not the status") << "accettato"
                                        << "tutti" << QStringList{};
        QTest::newRow("search and filter") << "ros"
                                           << "bozza" << QStringList{"1"};
    }
    void matching() {
        QFETCH(QString, search);
        QFETCH(QString, filtro);
        QFETCH(QStringList, numbers);
        const std::vector<PreventivoInElenco> quotes{
            listedQuote(
                {{"id", 1}, {"numero", "1"}, {"cliente_nome", "Rossi Srl"}, {"status", "bozza"}}),
            listedQuote({{"id", 2},
                         {"numero", "2/ROS"},
                         {"cliente_nome", "Bianchi"},
                         {"status", "inviato"},
                         {"importo", 1500}}),
            listedQuote({{"id", 3},
                         {"numero", "3"},
                         {"cliente_nome", "Verdi"},
                         {"titolo", "Bagno"},
                         {"status", "bozza"}}),
            listedQuote(
                {{"id", 4}, {"numero", "4"}, {"cliente_nome", "Neri"}, {"status", "accettato"}}),
            listedQuote({{"id", 5}, {"numero", "5"}, {"cliente_nome", "Gialli"}}),
        };
        QStringList found;
        for (const PreventivoInElenco& q : quotes)
            if (PreventiviScreen::_corrisponde(q, search, filtro))
                found << q.s("numero");
        QCOMPARE(found, numbers);
    }

    void texts_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("recover, none")
            << PreventiviScreen::etichettaRecupera(0) << "Recupera lavoro";
        QTest::newRow("recover, three")
            << PreventiviScreen::etichettaRecupera(3) << "Recupera lavoro (3)";
        QTest::newRow("all deleted")
            << PreventiviScreen::esitoEliminazione(5, 0) << "5 preventivi eliminati.";
        // The first figure is what is left after the failures: 5 - 2 = 3 deleted out of 5.
        QTest::newRow("some refused") << PreventiviScreen::esitoEliminazione(5, 2)
                                      << "3/5 eliminati, 2 falliti (verifica i vincoli).";
        QTest::newRow("amount") << PreventiviScreen::importoTesto(
                                       listedQuote({{"importo", 1234.5}}))
                                << "1.234,50 €";
        // An amount may also arrive as text. With a decimal point it is read as a number, and a
        // text that is no number shows the dash used for a missing one.
        QTest::newRow("amount as text")
            << PreventiviScreen::importoTesto(listedQuote({{"importo", "99.9"}})) << "99,90 €";
        QTest::newRow("no amount")
            << PreventiviScreen::importoTesto(listedQuote(service::Json::object())) << "—";
        QTest::newRow("amount not a number")
            << PreventiviScreen::importoTesto(listedQuote({{"importo", "molto"}})) << "—";
    }
    void texts() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The rows in the service's order with the count of shown and all; the filter and the
    // search narrow them, and a filter that leaves nothing says so.
    void listFilterAndSearch() {
        PreventiviApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        const int all = int(app.stored().size());
        QCOMPARE(app.screen()->shown().size(), std::size_t(all));
        QCOMPARE(app.screen()->countText()->text(),
                 QString::number(all) + QStringLiteral(" di ") + QString::number(all));

        app.chooseFilter(QStringLiteral("bozza"));
        QCOMPARE(app.shownNumbers(), (QStringList{"2026/043", "2026/046"}));
        QCOMPARE(app.screen()->countText()->text(), QStringLiteral("2 di ") + QString::number(all));

        app.chooseFilter(QStringLiteral("tutti"));
        app.typeSearch(QStringLiteral("rossi"));
        QCOMPARE(app.shownNumbers(), (QStringList{"2026/042", "2025/118"}));
        // The search for "rossi" is still on: a quote has to pass both, and neither of the two
        // found has this status.
        app.chooseFilter(QStringLiteral("rifiutato"));
        QVERIFY(app.screen()->shown().empty());
        // The list steps aside for the sentence instead of standing there empty.
        QVERIFY(!app.screen()->list()->isVisible());
        QVERIFY(test::textsIn(app.screen())
                    .contains(QStringLiteral("Nessun preventivo corrisponde ai filtri.")));
    }

    // A quote whose amount or discount no real quote holds fails the list as the service's
    // fault, with its retry; a quote without them is listed (below).
    void impossibleFiguresFailTheList_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("1e16 euro") << QByteArray(R"({"importo":1e16})");
        QTest::newRow("1.23e29 euro") << QByteArray(R"({"importo":1.23e29})");
        // The amounts given as texts fail here although "99.9" is accepted elsewhere: one is not a
        // number, the other has a decimal comma, which the service's figures do not use.
        QTest::newRow("NaN") << QByteArray(R"({"importo":"NaN"})");
        QTest::newRow("decimal comma") << QByteArray(R"({"importo":"12,50"})");
        QTest::newRow("discount 1e308") << QByteArray(R"({"sconto_valore":1e308})");
    }
    void impossibleFiguresFailTheList() {
        QFETCH(QByteArray, fields);
        PreventiviApp app;
        service::Json* quote = app.storedQuote(101);
        QVERIFY(quote);
        // A copy of the whole record, put back before the retry. The update below overwrites just
        // the named field, so the rest of the quote stays valid and the failure can only come from
        // that field.
        const service::Json sound = *quote;
        quote->update(service::Json::parse(fields.toStdString()));
        QVERIFY(app.start());
        QVERIFY(app.until(app.screen()->listBody(), StatusViewBase::Shown::error));
        const QStringList texts = test::textsIn(app.screen()->listBody());
        QVERIFY2(texts.contains(QStringLiteral("Risposta del server non valida.")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        // One bad quote fails the whole list: none of the others is shown beside the error.
        QVERIFY(app.screen()->shown().empty());
        *app.storedQuote(101) = sound;
        // The retry reads the list again, and with the record restored every stored quote must
        // appear.
        app.click(app.screen()->listBody()->retryButton());
        QVERIFY(app.listShown());
        QCOMPARE(app.screen()->shown().size(), app.stored().size());
    }

    // A quote without amount or title shows dashes; the status badge and the amber mark of
    // unsaved work stand in the row.
    void rowCells() {
        PreventiviApp app;
        service::Json* bare = app.storedQuote(106);
        // Erased, not emptied, and before start(), because the page reads the list as it opens.
        bare->erase("importo");
        bare->erase("titolo");
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        QWidget* row = app.row(106);
        QVERIFY(row);
        // One dash for the amount and one for the title: a third would mean that another cell had
        // lost its value.
        QCOMPARE(test::textsIn(row).count(QStringLiteral("—")), 2);
        QCOMPARE(row->findChild<StatoBadge*>()->status(), QStringLiteral("bozza"));
        QWidget* drafted = app.row(101);
        QStringList labels;
        for (VBadge* badge : drafted->findChildren<VBadge*>()) labels << badge->options().label;
        // The order counts as well: the status comes first, then the mark of unsaved work, which
        // only a quote with a draft carries.
        QCOMPARE(labels, (QStringList{"Inviato", "Da recuperare"}));
        QVERIFY(test::textsIn(drafted).contains(QStringLiteral("41.777,20 €")));
    }

    // All selected: a tap empties; some: a tap selects the shown ones; ids the filter hides
    // leave the selection at a tap.
    void selectAll() {
        PreventiviApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        app.chooseFilter(QStringLiteral("bozza"));
        app.tick(103);
        QCOMPARE(app.selected(), QStringList{"103"});
        // Under this filter 103 and 106 are shown and only 103 is ticked, so the box is not yet
        // on, and a tap completes the selection instead of emptying it.
        QVERIFY(!app.screen()->selectAllBox()->value());
        app.click(app.screen()->selectAllBox());
        QCOMPARE(app.selected(), (QStringList{"103", "106"}));
        QVERIFY(app.screen()->selectAllBox()->value());
        app.click(app.screen()->selectAllBox());
        QVERIFY(app.selected().isEmpty());

        app.tick(103);
        app.chooseFilter(QStringLiteral("inviato"));
        QVERIFY(!app.screen()->selectAllBox()->value());
        // The hidden tick stays, but is nothing the bulk deletion would touch.
        QCOMPARE(app.selected(), QStringList{"103"});
        QVERIFY(!app.screen()->bulkDelete()->isVisible());
        // 103 is still selected but hidden. The tap sets the selection to the shown quotes, 101
        // and 104, so 103 drops out and the button counts 2, not 3.
        app.click(app.screen()->selectAllBox());
        QCOMPARE(app.selected(), (QStringList{"101", "104"}));
        QCOMPARE(app.screen()->bulkDelete()->options().label, QStringLiteral("Elimina (2)"));
    }

    // Five ticked, two refused: every request is sent, the summary counts both, the list is
    // read again and the selection is empty.
    void bulkDeleteWithRefusals() {
        PreventiviApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        for (qint64 id : {101, 102, 103, 104, 105}) app.tick(id);
        QCOMPARE(app.screen()->bulkDelete()->options().label, QStringLiteral("Elimina (5)"));
        // The refused ones are the second and the fourth, so a deletion that stopped at the first
        // refusal would leave requests unsent and fail the count below.
        app.service.addRule(refusing("DELETE", quotePath(102)));
        app.service.addRule(refusing("DELETE", quotePath(104)));
        // Noted before the deletion, so the wait further down proves a new read and not the one
        // made at the start.
        const int reads = app.reads(kList);
        QVERIFY(app.press(app.screen()->bulkDelete()));
        QVERIFY(app.confirm(QStringLiteral("Eliminare 5 preventivi?")));
        // The leading "!" is part of the expected text when something was refused. The messages of
        // full success are compared without it.
        QVERIFY(app.toastShown(QStringLiteral("!3/5 eliminati, 2 falliti (verifica i vincoli).")));
        for (qint64 id : {101, 102, 103, 104, 105})
            QCOMPARE(app.sent("DELETE", quotePath(id)).size(), 1);
        QVERIFY(app.selected().isEmpty());
        QVERIFY(waitUntil([&] { return app.reads(kList) > reads; }));
        QVERIFY(app.storedQuote(102) && app.storedQuote(104) && !app.storedQuote(101));
    }

    // A quote ticked and then hidden by the filter is not deleted with the shown ones.
    void bulkDeleteSparesHiddenQuotes() {
        PreventiviApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        app.chooseFilter(QStringLiteral("bozza"));
        app.tick(103);
        app.chooseFilter(QStringLiteral("inviato"));
        app.tick(104);
        // Two quotes are ticked, 103 under the earlier filter and 104 under this one, yet the
        // button and the question count only the one the user can see.
        QCOMPARE(app.screen()->bulkDelete()->options().label, QStringLiteral("Elimina (1)"));
        QVERIFY(app.press(app.screen()->bulkDelete()));
        QVERIFY(app.confirm(QStringLiteral("Eliminare 1 preventivo?")));
        QVERIFY(app.toastShown(QStringLiteral("1 preventivo eliminato.")));
        QCOMPARE(app.sent("DELETE", quotePath(103)).size(), 0);
        QVERIFY(app.storedQuote(103));
        QVERIFY(!app.storedQuote(104));
    }

    // One quote: nothing without confirmation; refused, the fixed sentence; deleted, the list
    // is read again. The selection is left alone either way.
    void deleteOne() {
        PreventiviApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        // 105 is never deleted here. It is ticked so that the last check can show that deleting
        // another quote leaves the selection as it was.
        app.tick(105);
        // The button is looked up again for each use, because the row's widget may have been
        // replaced after a scroll or a reload.
        const auto removeButton = [&](qint64 id) {
            return RegistryScreensApp::iconButton(app.row(id), QStringLiteral("Elimina"));
        };
        app.click(removeButton(103));
        QVERIFY(app.confirm(QStringLiteral("Eliminare il preventivo 2026/043?"), false));
        QCOMPARE(app.sent("DELETE", quotePath(103)).size(), 0);

        app.service.addRule(refusing("DELETE", quotePath(103)));
        app.click(removeButton(103));
        QVERIFY(app.confirm(QStringLiteral("Eliminare il preventivo 2026/043?")));
        // The page's own sentence is expected, not the service's "Preventivo collegato a una
        // commessa.", which the rule sends with the refusal.
        QVERIFY(app.toastShown(
            QStringLiteral("!Impossibile eliminare il preventivo (verifica i vincoli).")));
        QVERIFY(app.storedQuote(103));

        const int reads = app.reads(kList);
        app.click(removeButton(103));
        QVERIFY(app.confirm(QStringLiteral("Eliminare il preventivo 2026/043?")));
        QVERIFY(app.toastShown(QStringLiteral("Preventivo eliminato.")));
        QVERIFY(!app.storedQuote(103));
        QVERIFY(waitUntil([&] { return app.reads(kList) > reads; }));
        QCOMPARE(app.selected(), QStringList{"105"});
    }

    // Two server drafts and a local one make three; the cards show what each holds; without
    // any the view says nothing was left.
    void recoverView() {
        PreventiviApp app;
        QVERIFY(app.start({.recupera = true}));
        // The draft is stored under the account signed in, which is known only after start(). The
        // page may already have read the local drafts by then, so the provider is invalidated to
        // read them again.
        scriviBozzaLocale(titolareBozze(app.container().read(authProvider)),
                          QStringLiteral("bozza-a"),
                          service::Json{{"clienteNome", "Edilnord Sas"}, {"titolo", "Tetto"}},
                          QDateTime(QDate(2026, 3, 2), QTime(9, 30)).toMSecsSinceEpoch());
        app.container().invalidate(bozzaLocaleProvider);
        QVERIFY(app.recoverShown());
        // The two sources arrive on their own, so the label is waited for until it counts both:
        // two drafts from the service and one from this PC.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->viewSwitch()->options().options[1].label == u"Recupera lavoro (3)";
        }));
        const QStringList texts = test::textsIn(app.screen()->recoverBody());
        QVERIFY(
            texts.contains(QStringLiteral("Nuovo preventivo non ancora creato — Edilnord Sas")));
        // The instant was made from local time, 9:30 on 2 March 2026, and the card must show that
        // same local time.
        QVERIFY(texts.contains(QStringLiteral("Tetto · Salvato sul PC il 02/03/2026, 09:30:00")));
        QVERIFY(texts.contains(QStringLiteral("2026/041 — Condominio Le Betulle")));
        QVERIFY(texts.contains(QStringLiteral("2026/044 — Parrocchia San Martino")));

        // The search narrows the service's cards, never the local one.
        app.typeSearch(QStringLiteral("betulle"));
        app.playOut();
        const QStringList narrowed = test::textsIn(app.screen()->recoverBody());
        QVERIFY(narrowed.contains(QStringLiteral("2026/041 — Condominio Le Betulle")));
        QVERIFY(!narrowed.contains(QStringLiteral("2026/044 — Parrocchia San Martino")));
        QVERIFY(
            narrowed.contains(QStringLiteral("Nuovo preventivo non ancora creato — Edilnord Sas")));

        // Resuming the local draft opens a new quote on that very draft.
        app.click(test::labelled<VButton>(app.screen()->recoverBody(), QStringLiteral("Riprendi")));
        QVERIFY(waitUntil([&] { return app.screen()->editor() != nullptr; }));
        // The key says how the editor was opened: a new quote without an id, true for work taken
        // up again, and the key of the draft to load.
        QCOMPARE(app.probe.made.last(), QStringLiteral("ed-QuoteMode.create-null-true-bozza-a"));
    }

    // On a phone a card of work to recover keeps its title and line readable and its two
    // buttons whole: the buttons go under the texts instead of squeezing them.
    void recoverCardsOnAPhone() {
        PreventiviApp app;
        QVERIFY(app.start({.recupera = true}, QSize(402, 860)));
        QVERIFY(app.recoverShown());
        // The content can be shown before the service's cards are in it, so the test waits for the
        // last one before it measures anything.
        QVERIFY(waitUntil([&] {
            app.settle();
            return test::textsIn(app.screen()->recoverBody())
                .contains(QStringLiteral("2026/044 — Parrocchia San Martino"));
        }));
        app.playOut();
        QVERIFY(test::saveShot(app.scope->grab().toImage(),
                               QStringLiteral("preventivi-recupera-phone.png")));
        int cards = 0;
        for (ToneText* title : app.screen()->recoverBody()->findChildren<ToneText*>()) {
            if (!title->isVisible() || !title->text().startsWith(u"2026/04"))
                continue;
            ++cards;
            // One shown line equal to the full text means the title is neither wrapped nor cut
            // short with an ellipsis.
            QCOMPARE(title->shownLines(), QStringList{title->text()});
            // Climbs from the title to the card around it, recognised by its accessible name,
            // which is the same text. The buttons are then searched inside that card alone, since
            // every card has the same two.
            QWidget* card = title->parentWidget();
            while (card && card->accessibleName() != title->text()) card = card->parentWidget();
            QVERIFY(card);
            for (const QString& label : {QStringLiteral("Scarta"), QStringLiteral("Riprendi")}) {
                VButton* button = test::labelled<VButton>(card, label);
                // A button narrower than its size hint would be squeezing its label.
                QVERIFY2(button && button->width() >= button->sizeHint().width(),
                         qPrintable(label));
                QVERIFY(test::placeIn(button, card).top() >= test::placeIn(title, card).bottom());
            }
        }
        // The loop passes over titles that do not match, so without this count it would also
        // succeed if no card were there.
        QCOMPARE(cards, 2);
    }

    void recoverEmpty() {
        PreventiviApp app;
        // Both traces of unsaved work are removed, the stored draft and the flag, so that neither
        // can still bring up a card.
        for (service::Json& row : app.stored()) {
            row.erase("working_draft");
            row["lavoro_in_corso"] = false;
        }
        QVERIFY(app.start({.recupera = true}));
        QVERIFY(app.recoverShown(StatusViewBase::Shown::empty));
        // With nothing to recover the label carries no count at all, not "(0)".
        QCOMPARE(app.screen()->viewSwitch()->options().options[1].label,
                 QStringLiteral("Recupera lavoro"));
        QVERIFY(test::textsIn(app.screen()->recoverBody())
                    .contains(QStringLiteral("Nessun lavoro interrotto")));
    }

    void undoDiscard_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("posted");
        QTest::newRow("a form") << R"({"numero":"2026/041","titolo":"Facciata"})"
                                << R"({"numero":"2026/041","titolo":"Facciata"})";
        // The stored draft is a text that may hold anything. One that is no JSON, or is the JSON
        // null, has no content to give back, so undo posts an empty map instead of failing.
        QTest::newRow("not JSON") << "{non json"
                                  << "{}";
        QTest::newRow("null") << "null"
                              << "{}";
    }
    // "Annulla" after a discard posts back the very draft the card showed, an empty map when
    // that was no JSON.
    void undoDiscard() {
        QFETCH(QString, draft);
        QFETCH(QString, posted);
        PreventiviApp app;
        (*app.storedQuote(101))["working_draft"] = draft.toStdString();
        QVERIFY(app.start({.recupera = true}));
        QVERIFY(app.recoverShown());
        QWidget* card = nullptr;
        // Both drafts of the service have a "Scarta" button, so the card is found by its name
        // before the button is pressed.
        for (RowCard* found : app.screen()->recoverBody()->findChildren<RowCard*>())
            if (found->isVisible() &&
                found->accessibleName() == u"2026/041 — Condominio Le Betulle")
                card = found;
        QVERIFY(card);
        app.click(test::labelled<VButton>(card, QStringLiteral("Scarta")));
        QVERIFY(app.toastShown(QStringLiteral("Bozza scartata.")));
        QCOMPARE(app.sent("POST", quotePath(101, QStringLiteral("/draft/scarta"))).size(), 1);
        // The undo sits on the message itself, so the very toast has to be found, and it must
        // still be showing.
        VToast* shown = nullptr;
        for (VToast* t : app.scope->findChildren<VToast*>())
            if (t->isShown() && t->message() == u"Bozza scartata.")
                shown = t;
        QVERIFY(shown && shown->actionButton());
        app.click(shown->actionButton());
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.sent("POST", quotePath(101, QStringLiteral("/draft"))).isEmpty();
        }));
        // The draft was stored as a text, but it is posted back as JSON under "content", the same
        // shape the editor uses when it saves a draft.
        COMPARE_JSON(app.sentBody("POST", quotePath(101, QStringLiteral("/draft"))),
                     (service::Json{{"content", service::Json::parse(posted.toStdString())}}));
    }

    // The route of one quote opens its editor without drawing the list; closing shows the
    // list and reads it again; the editor may switch to another request.
    void hostsTheEditor() {
        PreventiviApp app;
        QVERIFY(app.start({.editId = 12}));
        QCOMPARE(app.probe.made, QStringList{"ed-QuoteMode.edit-12-false"});
        // Opened by the route, the editor stands alone: the page has built neither its frame nor
        // the list, and has not asked the service for the quotes.
        QVERIFY(!app.screen()->scaffold());
        QVERIFY(app.screen()->editor()->isVisible());
        QCOMPARE(app.reads(kList), 0);

        // The probe plays the part of an editor asking to be replaced. Quote 12 need not exist,
        // since the probe reads nothing. The new editor may come a little later, so it is waited
        // for.
        app.probe.callbacks.onOpen(QuoteMode::clone, 12);
        QVERIFY(waitUntil([&] { return app.probe.made.size() == 2; }));
        QCOMPARE(app.probe.made.last(), QStringLiteral("ed-QuoteMode.clone-12-false"));

        app.probe.callbacks.onClose();
        app.settle();
        QVERIFY(!app.screen()->editor());
        // The list is built only now, so its first read happens here and a positive count is
        // enough.
        QVERIFY(app.listShown());
        QVERIFY(app.reads(kList) > 0);

        // A row's tap opens the quote for editing.
        app.click(app.row(104));
        QVERIFY(waitUntil([&] { return app.probe.made.size() == 3; }));
        QCOMPARE(app.probe.made.last(), QStringLiteral("ed-QuoteMode.edit-104-false"));
    }

    // The list comes back on the view chosen before the editor opened, with the search and
    // the ticks it had.
    void closingKeepsViewSearchAndTicks() {
        PreventiviApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        // The tick, the search and the view are each set to something other than their starting
        // value, so a page that was built afresh on return would be caught on all three.
        app.tick(101);
        app.typeSearch(QStringLiteral("2026"));
        app.chooseView(true);
        QVERIFY(app.recoverShown());
        app.click(test::labelled<VButton>(app.screen(), QStringLiteral("Nuovo preventivo")));
        QVERIFY(waitUntil([&] { return app.screen()->editor() != nullptr; }));
        app.probe.callbacks.onClose();
        app.settle();
        QVERIFY(app.screen()->isRecupera());
        QVERIFY(app.recoverShown());
        QCOMPARE(app.screen()->search(), QStringLiteral("2026"));
        // The field's own text is checked too: the search could still be in force while the box
        // above the list had come back empty.
        QCOMPARE(app.screen()->scaffold()->findChild<QLineEdit*>()->text(), QStringLiteral("2026"));
        QCOMPARE(app.selected(), QStringList{"101"});
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestPreventiviScreen)
#include "tst_preventivi_screen.moc"
