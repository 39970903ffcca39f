// The invoice editor's dialogs against the stand-in service: the billing-data dialog (upper
// case and length rules, normalised terms in what is sent, a refusal keeping the entries, a
// tap outside giving nothing), the terms picker (presets, manual entry), the preset lines
// (order, label, prices) and the work-register months (what can be chosen, the texts, a
// failed or malformed answer). Pictures light and dark, desktop and phone.

#include "controls/common_blocks.h"
#include "controls/toast.h"
#include "controls/v_checkbox.h"
#include "controls/v_compat.h"
#include "controls/v_menu.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "core/fatture_api.h"
#include "drive_window.h"
#include "labelled.h"
#include "screens/fatture/fattura_dialogs.h"
#include "suite_main.h"
#include "test_control.h"
#include "test_wait.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using test::kDialogOpenedMs;

namespace {

const QString kMesi = QStringLiteral("/api/webchat/fatture-bozze/registro-mesi");
const QString kFatturazione1 = QStringLiteral("/api/webchat/clienti/1/fatturazione");

// Runs one dialog over a signed-in window and catches its answer. The answer is nested: the outer
// optional stays empty while the dialog is open, and once it is filled the inner one holds the
// dialog's own result, where nullopt means it closed without giving anything. Tests must therefore
// check closed() before unwrapping the outer level.
template <class T>
struct Opened : test::SessionWindow {
    // Shared with the coroutine started in the constructor, which keeps its own pointer, so an
    // answer that arrives late still has somewhere to be written.
    std::shared_ptr<std::optional<std::optional<T>>> result =
        std::make_shared<std::optional<std::optional<T>>>();
    QCoro::Task<> waiting;

    // `open` is a plain function pointer and cannot capture, so each dialog's arguments travel
    // through `arg`. Nothing checks its type: it must point to the struct that the chosen adapter
    // casts to. The adapters read it before they return, that is, within this constructor.
    Opened(test::ServiceSession& session, QCoro::Task<std::optional<T>> (*open)(QWidget*, void*),
           void* arg, const VTokens& tokens = VTokens::light(), QSize size = QSize(900, 720))
        : SessionWindow(session, tokens, size) {
        waiting = keep(open(page, arg), result);
        // Animations run on the manual clock that init() switches on, so the opening only
        // progresses when the clock is advanced here.
        advance(kDialogOpenedMs);
    }
    // Static and fed by value: the coroutine frame owns the dialog's task and a share of the
    // result, and nothing in it refers to the Opened object. The emplace fills the outer optional
    // even when the dialog answers nullopt, which is how closed() tells "closed with nothing" from
    // "still open".
    static QCoro::Task<> keep(QCoro::Task<std::optional<T>> dialog,
                              std::shared_ptr<std::optional<std::optional<T>>> into) {
        into->emplace(co_await std::move(dialog));
    }
    template <class Body>
    Body* body() const {
        // Gives null when no dialog is open or when its page holds no child of that type, so a
        // wrong Body type shows up as a null pointer.
        VDialogRoute* open = route();
        return open ? open->page()->findChild<Body*>() : nullptr;
    }
    // Needs an open dialog, as the route is used without a check.
    VButton* button(const QString& label) const {
        return test::labelled<VButton>(route()->page(), label);
    }
    bool closed() {
        return waitFor([&] { return result->has_value(); });
    }
    // Calls the button's handler directly instead of simulating a click. An empty onPressed is how
    // these dialogs block a button, so pressing a blocked one is reported as a failure. QVERIFY in
    // a helper returns from the helper only, and the calling test runs on.
    void press(VButton* button) {
        QVERIFY(button && button->options().onPressed);
        button->options().onPressed();
        // Goes 40 ms past the exit animation, so a dialog that closes on this press has finished
        // leaving.
        advance(VDialogRoute::kExitMs + 40);
    }
};

// The line edit under the caption `caption`.
QLineEdit* fieldUnder(QWidget* root, const QString& caption) {
    // The caption is matched against the field's placeholder, exactly and with case. The first
    // match wins, and null means no such field.
    for (VTextField* field : root->findChildren<VTextField*>()) {
        if (field->options().placeholder == caption)
            return field->findChild<QLineEdit*>();
    }
    return nullptr;
}

// Picks an item the way a user does: a click in the middle of the select opens its menu, then the
// item with exactly this label is activated. Returning right after the activation is what keeps
// the failure at the end for labels that were not found.
void choose(VSelect* select, const QString& label) {
    QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
    test::settle(0, 3);
    for (VMenuItem* item : select->menuItems()) {
        if (item->options().label == label) {
            item->activate();
            test::settle(0, 3);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no item %1").arg(label)));
}

// Asks the service anew on each call, so it serves both to fill a dialog and, after a save, to see
// what was really stored.
DatiFatturazioneCliente datiCliente(const test::ServiceSession& session, qint64 id) {
    return test::runTask(session.container->read(fattureApiProvider)->datiCliente(id));
}

// What openCliente expects behind the void pointer; the two must change together.
struct ClienteArgs {
    qint64 id;
    DatiFatturazioneCliente dati;
};
// Brings the dialog's function to the one signature that Opened accepts.
QCoro::Task<std::optional<bool>> openCliente(QWidget* context, void* arg) {
    const auto* args = static_cast<ClienteArgs*>(arg);
    return apriClienteDialog(context, args->id, args->dati);
}

// Without a cantiereId the dialog covers all the client's sites. haVoci says that the invoice
// already has lines, which makes the dialog warn that they will be replaced.
struct MesiArgs {
    qint64 clienteId;
    std::optional<qint64> cantiereId;
    bool haVoci;
};
QCoro::Task<std::optional<QString>> openMesi(QWidget* context, void* arg) {
    const auto* args = static_cast<MesiArgs*>(arg);
    return apriRegistroMesiDialog(context, args->clienteId, args->cantiereId, args->haVoci);
}

QCoro::Task<std::optional<std::vector<FatturaRiga>>> openRighe(QWidget* context, void*) {
    // The rates of a client with work and mileage priced and no travel rate.
    return apriAggiungiRigaDialog(context, [](const FatturaRiga& riga) -> std::optional<Money> {
        // Matched on lower-case fragments: "Ore di lavoro" gets 3850 cents and "Rimborso
        // kilometrico" 45, while "Ore di viaggio" and "Rimborso spese" match neither and fall
        // through to no price.
        if (riga.descrizione.contains(QStringLiteral("lavoro")))
            return Money::fromCents(3850);
        if (riga.descrizione.contains(QStringLiteral("kilometr")))
            return Money::fromCents(45);
        return std::nullopt;
    });
}

// Reads each row's title from its accessible name, in the order the rows sit in the widget tree,
// so comparing the list also checks the order of the rows.
QStringList rowTitles(QWidget* root) {
    QStringList titles;
    for (VListRow* row : root->findChildren<VListRow*>()) titles << row->accessibleName();
    return titles;
}

// Null when no row has exactly this title. Several callers use the result at once, so a renamed
// row ends the run with a crash and not with a failed check.
VListRow* rowTitled(QWidget* root, const QString& title) {
    for (VListRow* row : root->findChildren<VListRow*>()) {
        if (row->accessibleName() == title)
            return row;
    }
    return nullptr;
}

}  // namespace

// Each test works through session_, which init() builds and signs in anew for every test and every
// data row. Rules, received requests and saved data therefore do not carry over from one to the
// next.
class TestFatturaDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() {
        // Must be on before any window is made: from here animations move only through advance(),
        // so the checks do not depend on how fast the machine is.
        kit::AnimationDriver::instance().setManualClock(true);
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn(demo::kOfficeEmail));
    }
    void cleanup() {
        // The session goes first, then the clock returns to real time, and last the pending
        // deferred deletions are carried out so that no widget lingers into the next test. Qt Test
        // runs this after a failed test too.
        session_.reset();
        kit::AnimationDriver::instance().setManualClock(false);
        test::flushDeletes();
    }

    // Commas and semicolons become slashes, blanks disappear and letters turn to upper case, while
    // a plus stays: "60fm + 10" gives "60FM+10". Text made of blanks only ends up empty.
    void normalisesTerms_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("norm");
        QTest::newRow("comma and blanks") << " 30, 60 "
                                          << "30/60";
        QTest::newRow("lower case and plus") << "60fm + 10"
                                             << "60FM+10";
        QTest::newRow("semicolons") << "30;60;90"
                                    << "30/60/90";
        QTest::newRow("blanks only") << "   "
                                     << "";
    }
    void normalisesTerms() {
        QFETCH(QString, typed);
        QFETCH(QString, norm);
        QCOMPARE(normTermini(typed), norm);
    }

    // Codes are stored in upper case and cut to their length; the terms go out normalised;
    // the body carries the nine keys only; success closes with true and says so.
    void clientDialogSavesTheCopy() {
        ClienteArgs args{1, datiCliente(*session_, 1)};
        // A copy taken before the dialog opens, so the last checks can show that editing did not
        // reach the caller's record.
        const ClienteFatturazione before = args.dati.cliente;
        Opened<bool> dialog(*session_, openCliente, &args);
        auto* body = dialog.body<ClienteDialog>();
        QVERIFY(body);
        QCOMPARE(body->title(), QStringLiteral("Dati di fatturazione — ") + before.denominazione);

        QLineEdit* codice = fieldUnder(body, QStringLiteral("Codice destinatario SdI"));
        QLineEdit* provincia = fieldUnder(body, QStringLiteral("Provincia"));
        QVERIFY(codice && provincia);
        // Selecting first makes the typing replace the stored value instead of adding to it.
        codice->selectAll();
        // Eight characters for a code of seven: the "x" is dropped and the rest raised to upper
        // case, giving "ABC1234" both in the field and in the dialog's copy.
        QTest::keyClicks(codice, QStringLiteral("abc1234x"));
        provincia->selectAll();
        QTest::keyClicks(provincia, QStringLiteral("mi"));
        QCOMPARE(codice->text(), QStringLiteral("ABC1234"));
        QCOMPARE(body->copia().codiceDestinatario, QStringLiteral("ABC1234"));
        QCOMPARE(body->copia().provincia, QStringLiteral("MI"));

        // The manual field exists only while "Manuale…" is chosen, so this has to come before the
        // field is looked up.
        choose(body->termini()->select(), QStringLiteral("Manuale…"));
        QLineEdit* manuale = body->termini()->campoManuale()->findChild<QLineEdit*>();
        manuale->selectAll();
        QTest::keyClicks(manuale, QStringLiteral("30, 60"));
        // Typing "3" then "30" passed a preset's value: the field stays where the user types.
        QVERIFY(body->termini()->campoManuale());

        // Forgets the requests made so far, so that what is found below was caused by the save.
        session_->service.clearReceived();
        dialog.press(dialog.button(QStringLiteral("Salva dati cliente")));
        QVERIFY(dialog.closed());
        // The outer level is compared with an answer of true, so neither a dialog closed with
        // nothing nor one closed with false would pass.
        QCOMPARE(*dialog.result, std::optional<bool>(true));
        const auto puts = test::receivedAt(*session_, kFatturazione1, QStringLiteral("PUT"));
        QCOMPARE(puts.size(), 1);
        const Json sent = Json::parse(puts.first().body.toStdString());
        QStringList keys;
        for (const auto& [key, value] : sent.items()) keys << QString::fromStdString(key);
        // Compared as a list: an added, missing or moved key fails, so a new field in the body has
        // to be added here in its place.
        QCOMPARE(keys, (QStringList{"denominazione", "piva", "indirizzo", "cap", "comune",
                                    "provincia", "codiceDestinatario", "pec", "terminiPagamento"}));
        // Typed as "30, 60": the field keeps the user's spelling and the normalising shows up in
        // what is sent.
        QCOMPARE(sent["terminiPagamento"].get<std::string>(), std::string("30/60"));
        QCOMPARE(sent["codiceDestinatario"].get<std::string>(), std::string("ABC1234"));
        QCOMPARE(sent["provincia"].get<std::string>(), std::string("MI"));
        // The editor's record was not touched.
        QCOMPARE(args.dati.cliente.codiceDestinatario, before.codiceDestinatario);
        // Read back from the service, this shows that the normalised terms were stored and not
        // only sent.
        QCOMPARE(datiCliente(*session_, 1).cliente.terminiPagamento, QStringLiteral("30/60"));
    }

    // A refusal shows its message, clears the busy state and keeps the entries.
    void clientDialogKeepsEntriesOnFailure() {
        ClienteArgs args{1, datiCliente(*session_, 1)};
        Opened<bool> dialog(*session_, openCliente, &args);
        auto* body = dialog.body<ClienteDialog>();
        QLineEdit* comune = fieldUnder(body, QStringLiteral("Comune"));
        comune->selectAll();
        QTest::keyClicks(comune, QStringLiteral("Fiesole"));
        // The rule must be in place before the button is pressed. Its message is the very text
        // expected in the toast further down.
        session_->service.addRule(Json{{"method", "PUT"},
                                       {"path", kFatturazione1.toStdString()},
                                       {"action", "status"},
                                       {"status", 422},
                                       {"body", {{"message", "Partita IVA non valida."}}}});
        dialog.press(dialog.button(QStringLiteral("Salva dati cliente")));
        // The press only starts the request. The answer comes back through the event loop, so the
        // end of the busy state has to be waited for.
        QVERIFY(dialog.waitFor([&] { return !body->isSaving(); }));
        QVERIFY(dialog.route() && dialog.route()->isOpen());
        QVERIFY(!dialog.result->has_value());
        QCOMPARE(comune->text(), QStringLiteral("Fiesole"));
        QCOMPARE(body->copia().comune, QStringLiteral("Fiesole"));
        // A handler is set again, so the user can correct the entries and retry in the same
        // dialog.
        QVERIFY(dialog.button(QStringLiteral("Salva dati cliente"))->options().onPressed);
        QStringList toasts;
        // Searched from the whole window, as the toast is not looked for inside the dialog. The
        // list must match exactly, so a second toast would fail as well.
        for (const VToast* shown : dialog.scope.findChildren<VToast*>())
            toasts << shown->accessibleName();
        QCOMPARE(toasts, QStringList{QStringLiteral("Partita IVA non valida.")});
    }

    void clientDialogClosings_data() {
        QTest::addColumn<bool>("outside");
        QTest::newRow("Annulla gives false") << false;
        QTest::newRow("a tap outside gives nothing") << true;
    }
    void clientDialogClosings() {
        QFETCH(bool, outside);
        ClienteArgs args{1, datiCliente(*session_, 1)};
        Opened<bool> dialog(*session_, openCliente, &args);
        // dismiss() stands for the tap outside. It advances no clock itself, so the end of the
        // closing is left to closed(), while press() already steps past the exit.
        if (outside)
            dialog.route()->dismiss();
        else
            dialog.press(dialog.button(QStringLiteral("Annulla")));
        QVERIFY(dialog.closed());
        // Strips the outer level only. What remains is the dialog's own answer: false for
        // "Annulla", nothing for the tap outside.
        const std::optional<bool> answer = dialog.result->value();
        QCOMPARE(answer.has_value(), !outside);
        if (answer)
            QCOMPARE(*answer, false);
        // Neither way of closing may write to the service.
        QVERIFY(test::receivedAt(*session_, kFatturazione1, QStringLiteral("PUT")).isEmpty());
    }

    // "-" marks a hidden manual field, which keeps it apart from a field that is shown but empty.
    // Terms are matched to presets by their normalised form, so "30, 60" finds the two-instalment
    // preset, while "45" matches none and lands in the manual field.
    void termsPicker_data() {
        QTest::addColumn<QString>("terms");
        QTest::addColumn<bool>("servicePresets");
        QTest::addColumn<QString>("shown");   // the select's label
        QTest::addColumn<QString>("manual");  // the manual field's text; "-" hidden
        QTest::newRow("end of month") << "30FM" << false << "30 giorni fine mese"
                                      << "-";
        QTest::newRow("typed elsewhere as 30, 60") << "30, 60" << false << "30 e 60 giorni (2 rate)"
                                                   << "-";
        QTest::newRow("no preset: manual with the text") << "45" << false << "Manuale…"
                                                         << "45";
        QTest::newRow("three instalments") << "30/60/90" << false << "Manuale…"
                                           << "30/60/90";
        QTest::newRow("the service's presets")
            << "30FM/60FM/90FM" << true << "30/60/90 giorni fine mese"
            << "-";
    }
    void termsPicker() {
        QFETCH(QString, terms);
        QFETCH(bool, servicePresets);
        QFETCH(QString, shown);
        QFETCH(QString, manual);
        QStringList calls;
        // An empty list makes the picker fall back on its built-in presets. That explains the
        // counts below: seven built-in ones plus "Manuale…" make 8, and the service's list
        // likewise grows by one.
        const std::vector<TerminiPreset> presets =
            servicePresets ? datiCliente(*session_, 1).terminiPreset : std::vector<TerminiPreset>();
        // Created without a parent; adding it to the page's layout hands it to the window. The
        // callback refers to `calls`, which is declared before the window and so outlives the
        // picker.
        auto* picker = new TerminiPicker({.termini = terms,
                                          .onChanged = [&](const QString& t) { calls << t; },
                                          .presets = presets});
        test::SessionWindow window(*session_, VTokens::light(), QSize(800, 400));
        window.page->setLayout(new QVBoxLayout);
        window.page->layout()->addWidget(picker);
        window.advance(0);
        QCOMPARE(picker->select()->selectedLabel(), shown);
        QCOMPARE(picker->select()->options().items.size(),
                 servicePresets ? int(presets.size()) + 1 : 8);
        QCOMPARE(picker->select()->options().items.last().label, QStringLiteral("Manuale…"));
        if (manual == QLatin1String("-"))
            QVERIFY(!picker->campoManuale());
        else
            QCOMPARE(picker->campoManuale()->text(), manual);
        // Showing existing terms, even ones that needed normalising, must not be reported as a
        // change, or merely opening an editor would count as an edit.
        QVERIFY(calls.isEmpty());
    }

    // "Manuale…" keeps the terms until the user types; a preset afterwards hides the field
    // and reports its value. A disabled picker does not open.
    void termsPickerManualThenPreset() {
        QStringList calls;
        auto* picker =
            new TerminiPicker({.termini = QStringLiteral("60"), .onChanged = [&](const QString& t) {
                                   calls << t;
                               }});
        test::SessionWindow window(*session_, VTokens::light(), QSize(800, 400));
        window.page->setLayout(new QVBoxLayout);
        window.page->layout()->addWidget(picker);
        window.advance(0);
        choose(picker->select(), QStringLiteral("Manuale…"));
        QVERIFY(picker->campoManuale());
        QCOMPARE(picker->campoManuale()->text(), QStringLiteral("60"));
        QCOMPARE(picker->select()->selectedLabel(), QStringLiteral("Manuale…"));
        // Switching to manual entry alone reports nothing, because the terms are still "60".
        QVERIFY(calls.isEmpty());
        choose(picker->select(), QStringLiteral("30 giorni + 10"));
        // Carries out pending deletions first, so a field that is only waiting to be deleted is
        // not taken for one still shown.
        test::flushDeletes();
        QVERIFY(!picker->campoManuale());
        // One call in all, and it carries the preset's value "30+10", not its label "30 giorni +
        // 10".
        QCOMPARE(calls, QStringList{QStringLiteral("30+10")});
        picker->setPickerEnabled(false);
        QVERIFY(!picker->select()->isSelectActive());
    }

    // Rows ticked in any order come back in list order, as fresh copies with their prices
    // left to the editor; the button counts them; unpriced presets show no price.
    void addLinesInListOrder() {
        Opened<std::vector<FatturaRiga>> dialog(*session_, openRighe, nullptr);
        auto* body = dialog.body<AggiungiRigaDialog>();
        QVERIFY(body);
        QCOMPARE(rowTitles(body), (QStringList{"Ore di lavoro", "Ore di viaggio",
                                               "Rimborso kilometrico", "Rimborso spese"}));
        // With nothing ticked the button has no handler and its label shows no count.
        QVERIFY(!body->confirmButton()->options().onPressed);
        QCOMPARE(body->confirmButton()->options().label, QStringLiteral("Aggiungi"));
        // Finds the price label by its object name. A row without one gives a null string, which
        // QString treats as equal to an empty one, so a missing label and a blank label both count
        // as "no price".
        const auto priceOf = [&](const QString& title) {
            auto* price = rowTitled(body, title)->findChild<ToneText*>(QStringLiteral("prezzo"));
            return price ? price->text() : QString();
        };
        // The adapter's 3850 cents appear as "38,50 €", with a decimal comma, and 45 cents as
        // "0,45 €".
        QCOMPARE(priceOf(QStringLiteral("Ore di lavoro")), QStringLiteral("38,50 €"));
        QCOMPARE(priceOf(QStringLiteral("Ore di viaggio")), QString());
        QCOMPARE(priceOf(QStringLiteral("Rimborso kilometrico")), QStringLiteral("0,45 €"));
        QCOMPARE(priceOf(QStringLiteral("Rimborso spese")), QString());

        // Ticked from the bottom up, by the row in one case and by its checkbox in the other,
        // since both must toggle the same state. "Ore di viaggio" is activated twice and ends up
        // unticked, which leaves the count at 2.
        rowTitled(body, QStringLiteral("Rimborso spese"))->activate();
        rowTitled(body, QStringLiteral("Ore di lavoro"))->findChild<VCheckbox*>()->activate();
        rowTitled(body, QStringLiteral("Ore di viaggio"))->activate();
        rowTitled(body, QStringLiteral("Ore di viaggio"))->activate();
        QCOMPARE(body->confirmButton()->options().label, QStringLiteral("Aggiungi (2)"));
        QVERIFY(
            rowTitled(body, QStringLiteral("Rimborso spese"))->findChild<VCheckbox*>()->value());
        dialog.press(body->confirmButton());
        QVERIFY(dialog.closed());
        // The first value() opens the "closed" level, the second the dialog's answer.
        const std::vector<FatturaRiga> righe = dialog.result->value().value();
        QCOMPARE(righe.size(), size_t(2));
        QCOMPARE(righe[0].descrizione, QStringLiteral("Ore di lavoro"));
        QCOMPARE(righe[0].unita, std::optional<QString>(QStringLiteral("ore")));
        QCOMPARE(righe[1].descrizione, QStringLiteral("Rimborso spese"));
        // Expenses come with neither unit nor quantity, unlike the hours, which are counted in
        // "ore".
        QVERIFY(!righe[1].unita && !righe[1].quantita);
        // The preset's price is present and zero, not absent: the 38,50 € shown in the dialog was
        // not written into the shared presets.
        QCOMPARE(presetRighe()[0].prezzo, std::optional<Money>(Money()));
    }

    // Client 1's months on its first site: December in a draft, November free, January
    // invoiced; only the first two can be chosen, and "Importa" gives the chosen key.
    void monthsOfTheRegister() {
        MesiArgs args{1, 1, true};
        Opened<QString> dialog(*session_, openMesi, &args);
        auto* body = dialog.body<RegistroMesiDialog>();
        QVERIFY(body);
        // The months arrive from the service after the dialog has opened, so there are no rows to
        // check until loading ends.
        QVERIFY(dialog.waitFor([&] { return !body->isLoading(); }));
        const QStringList texts = test::textsIn(body);
        QVERIFY(texts.contains(RegistroMesiDialog::intro(true)));
        QVERIFY(
            RegistroMesiDialog::intro(true).contains(QStringLiteral(" (commessa selezionata).")));
        QVERIFY(texts.contains(QStringLiteral("Le righe attuali verranno sostituite.")));
        QCOMPARE(rowTitles(body), (QStringList{"Dicembre 2026", "Novembre 2026", "Gennaio 2026"}));
        VListRow* gennaio = rowTitled(body, QStringLiteral("Gennaio 2026"));
        QVERIFY(!gennaio->isRowEnabled());
        QVERIFY(gennaio->graphicsEffect());
        // Only the start of the badge is compared, so any text after the invoice number is left
        // open.
        QVERIFY(gennaio->findChild<VBadge*>()->options().label.startsWith(
            QStringLiteral("Già fatturato · FV 2026/101")));
        VBadge* inBozza = rowTitled(body, QStringLiteral("Dicembre 2026"))->findChild<VBadge*>();
        QCOMPARE(inBozza->options().label, QStringLiteral("Già in bozza #31"));
        QCOMPARE(inBozza->options().color->rgba(), QRgb(0xFFD97706));
        // "Importa" has no handler until a month is chosen.
        QVERIFY(!dialog.button(QStringLiteral("Importa"))->options().onPressed);

        // Activating the invoiced month must leave the choice empty, not merely look disabled.
        gennaio->activate();
        QVERIFY(!body->scelto());
        rowTitled(body, QStringLiteral("Dicembre 2026"))->activate();
        QCOMPARE(body->scelto(), std::optional<QString>(QStringLiteral("2026-12")));
        QVERIFY(rowTitled(body, QStringLiteral("Dicembre 2026"))->isSelected());
        // A single request for the whole dialog: choosing a month does not read the list again.
        // The site given in the arguments must show up in the query.
        const auto sent = test::receivedAt(*session_, kMesi);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().query.contains(QStringLiteral("cantiereId=1")));
        dialog.press(dialog.button(QStringLiteral("Importa")));
        QVERIFY(dialog.closed());
        QCOMPARE(*dialog.result, std::optional<QString>(QStringLiteral("2026-12")));
    }

    // Each answer is the raw body returned by the service, so wrong types and missing keys can be
    // tried too. canChooseFirst speaks of the first row only, and is not looked at when no rows
    // are expected.
    void monthsAnswers_data() {
        QTest::addColumn<QString>("answer");  // "" for the stand-in's own; "500" to fail
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("message");  // a text that must show; "" for none
        QTest::addColumn<bool>("canChooseFirst");
        QTest::newRow("invoiced and in a draft cannot be chosen")
            << R"({"mesi":[{"mese":"2026-02","giornate":3,"oreLavoro":24,"oreViaggio":2,"km":30,"fatturato":true,"inBozzaId":40}]})"
            << QStringList{"Febbraio 2026"}
            << "3 giornate · 24,00 h lavoro · 2,00 h viaggio · 30,00 km" << false;
        // Here "fatturato" is the number 1, not true. It does not count as invoiced, so the month
        // stays open to choice even with a draft number on it.
        QTest::newRow("only in a draft can be chosen")
            << R"({"mesi":[{"mese":"2026-02","giornate":1,"oreLavoro":8,"oreViaggio":0,"km":0,"fatturato":1,"inBozzaId":40}]})"
            << QStringList{"Febbraio 2026"} << "" << true;
        // There is no month 13 and a slash is not the expected separator, so neither key becomes a
        // month name. The entry without a key shows a dash, and none of the three makes the whole
        // read fail.
        QTest::newRow("malformed keys are shown as written")
            << R"({"mesi":[{"mese":"2026-13","giornate":1,"oreLavoro":8,"oreViaggio":0,"km":0},{"mese":"2026/02","giornate":1,"oreLavoro":8,"oreViaggio":0,"km":0},{"giornate":1,"oreLavoro":8,"oreViaggio":0,"km":0}]})"
            << QStringList{"2026-13", "2026/02", "—"} << "" << true;
        QTest::newRow("no months")
            << R"({"mesi":[]})" << QStringList()
            << "Nel Registro Lavori non ci sono giornate per questo cliente e commessa." << false;
        // The status is 200, but "mesi" is an object where a list is expected. The user sees the
        // same text as for a refusal, not the one for an empty register.
        QTest::newRow("a malformed list fails the read")
            << R"({"mesi":{"mese":"2026-02"}})" << QStringList()
            << "Non riesco a leggere il Registro Lavori. Riprova tra poco." << false;
        QTest::newRow("a refusal")
            << "500" << QStringList()
            << "Non riesco a leggere il Registro Lavori. Riprova tra poco." << false;
    }
    void monthsAnswers() {
        QFETCH(QString, answer);
        QFETCH(QStringList, titles);
        QFETCH(QString, message);
        QFETCH(bool, canChooseFirst);
        Json rule{{"method", "GET"}, {"path", kMesi.toStdString()}, {"action", "status"}};
        if (answer == QLatin1String("500")) {
            rule["status"] = 500;
        } else {
            rule["status"] = 200;
            rule["body"] = Json::parse(answer.toStdString());
        }
        // Added before the dialog is built, because the months are requested as soon as it opens.
        session_->service.addRule(rule);
        MesiArgs args{2, std::nullopt, false};
        Opened<QString> dialog(*session_, openMesi, &args);
        auto* body = dialog.body<RegistroMesiDialog>();
        QVERIFY(dialog.waitFor([&] { return !body->isLoading(); }));
        QCOMPARE(rowTitles(body), titles);
        const QStringList texts = test::textsIn(body);
        QVERIFY(texts.contains(RegistroMesiDialog::intro(false)));
        QVERIFY(RegistroMesiDialog::intro(false).endsWith(
            QStringLiteral(" (tutte le commesse del cliente). I mesi già fatturati non si "
                           "possono scegliere.")));
        QVERIFY(!texts.contains(QStringLiteral("Le righe attuali verranno sostituite.")));
        if (!message.isEmpty()) {
            // The text may belong to the dialog itself, like the failure message, or to a single
            // row, like the totals of a month, so both places are searched.
            bool found = texts.contains(message);
            for (VListRow* row : body->findChildren<VListRow*>())
                found = found || test::textsIn(row).contains(message);
            QVERIFY2(found, qPrintable(texts.join('|')));
        }
        if (!titles.isEmpty()) {
            body->findChildren<VListRow*>().first()->activate();
            QCOMPARE(body->scelto().has_value(), canChooseFirst);
        }
        dialog.press(dialog.button(QStringLiteral("Annulla")));
        QVERIFY(dialog.closed());
        // "Annulla" gives nothing here, whereas in the billing-data dialog it gives false.
        QVERIFY(!dialog.result->value());
    }

    // Closed while the months load, the dialog gives nothing; the answer that comes after
    // finds no dialog to fill.
    void monthsAfterClosing() {
        // Holds the answer back, so that the dialog can be closed while it is still waiting for
        // it.
        session_->service.addRule(Json{
            {"method", "GET"}, {"path", kMesi.toStdString()}, {"action", "delay"}, {"ms", 150}});
        MesiArgs args{1, std::nullopt, false};
        Opened<QString> dialog(*session_, openMesi, &args);
        QVERIFY(dialog.body<RegistroMesiDialog>()->isLoading());
        dialog.route()->dismiss();
        // dismiss() starts the closing animation, and under the manual clock it ends only if the
        // time is moved on.
        dialog.advance(VDialogRoute::kExitMs + 40);
        QVERIFY(dialog.closed());
        QVERIFY(!dialog.result->value());
        // A second dialog loads after the first answer has come back and been dropped.
        Opened<QString> again(*session_, openMesi, &args);
        auto* body = again.body<RegistroMesiDialog>();
        // The null check turns a missing body into a failed wait instead of a crash.
        QVERIFY(again.waitFor([&] { return body && !body->isLoading(); }));
        // Both dialogs sent their own request: closing the first did not take its request back,
        // and the second did not reuse an earlier answer.
        QCOMPARE(test::receivedAt(*session_, kMesi).size(), 2);
    }

    // Four dialogs, two themes and two widths make 16 rows, with names such as "1 dark 390".
    void pictures_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (int which = 0; which < 4; ++which) {
            for (bool dark : {false, true}) {
                for (int width : {1000, 390}) {
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3")
                                                 .arg(which)
                                                 .arg(dark ? "dark" : "light")
                                                 .arg(width)))
                        << which << dark << width;
                }
            }
        }
    }
    void pictures() {
        QFETCH(int, which);
        QFETCH(bool, dark);
        QFETCH(int, width);
        const VTokens tokens = dark ? VTokens::darkTokens() : VTokens::light();
        // 390 wide gives a 390 by 780 phone and 1000 wide a 1000 by 720 desktop. The same limit of
        // 600 picks the word in the file name.
        const QSize size(width, width < 600 ? 780 : 720);
        // Indexed by `which`, so the order here must follow the branches below; 2, the preset
        // lines, is handled by the final else.
        static const char* kNames[] = {"cliente", "mesi", "righe", "mesi_falliti"};
        // Declared outside the branches because each dialog and its window are gone at the end of
        // their branch, while the picture is checked afterwards.
        QImage shot;
        if (which == 0) {
            ClienteArgs args{1, datiCliente(*session_, 1)};
            Opened<bool> dialog(*session_, openCliente, &args, tokens, size);
            shot = dialog.scope.grab().toImage();
        } else if (which == 1) {
            MesiArgs args{1, 1, true};
            Opened<QString> dialog(*session_, openMesi, &args, tokens, size);
            auto* body = dialog.body<RegistroMesiDialog>();
            QVERIFY(dialog.waitFor([&] { return !body->isLoading(); }));
            // A month is chosen first so that the picture shows a selected row and an active
            // "Importa"; the clock then moves on to let the change finish drawing.
            rowTitled(body, QStringLiteral("Novembre 2026"))->activate();
            dialog.advance(400);
            shot = dialog.scope.grab().toImage();
        } else if (which == 3) {
            // No status code is given, so this relies on the service's default for such a rule
            // being a failure; the "Riprova" button checked below appears only then.
            session_->service.addRule(
                Json{{"method", "GET"}, {"path", kMesi.toStdString()}, {"action", "status"}});
            MesiArgs args{1, 1, true};
            Opened<QString> dialog(*session_, openMesi, &args, tokens, size);
            auto* body = dialog.body<RegistroMesiDialog>();
            QVERIFY(dialog.waitFor([&] { return !body->isLoading(); }));
            dialog.advance(400);
            shot = dialog.scope.grab().toImage();
            // Saved ahead of the check on "Riprova", because a failed QVERIFY leaves the function
            // and the picture would otherwise be lost. The common save at the end writes the same
            // file again.
            QVERIFY(test::saveShot(shot, QStringLiteral("fattura_dialog_%1_%2_%3.png")
                                             .arg(kNames[which])
                                             .arg(dark ? "dark" : "light")
                                             .arg(width < 600 ? "phone" : "desktop")));
            QVERIFY(test::labelled<VButton>(body, QStringLiteral("Riprova")));
        } else {
            Opened<std::vector<FatturaRiga>> dialog(*session_, openRighe, nullptr, tokens, size);
            rowTitled(dialog.body<AggiungiRigaDialog>(), QStringLiteral("Ore di lavoro"))
                ->activate();
            dialog.advance(400);
            shot = dialog.scope.grab().toImage();
        }
        // Catches a picture that was taken but shows nothing, or whose content hardly stands out
        // from its background, in either theme.
        QVERIFY(!test::isBlank(shot));
        QVERIFY(test::inkContrast(shot) > 3.0);
        QVERIFY(test::saveShot(shot, QStringLiteral("fattura_dialog_%1_%2_%3.png")
                                         .arg(kNames[which])
                                         .arg(dark ? "dark" : "light")
                                         .arg(width < 600 ? "phone" : "desktop")));
    }
};

VELLUTARA_TEST_MAIN(TestFatturaDialogs)
#include "tst_fattura_dialogs.moc"
