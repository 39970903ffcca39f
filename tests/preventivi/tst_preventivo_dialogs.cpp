// The quote editor's small elements over the stand-in: the status badge in both themes, the
// client field's search and free name, the new-client dialog's body and failure, the number
// dialog's year fallback, refusals and emptied number, and the unsaved-changes question.

#include "../widgets/registry_screens_app.h"
#include "controls/common_blocks.h"
#include "controls/toast.h"
#include "controls/v_field_box.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "core/app_fonts.h"
#include "screens/preventivi/preventivo_dialogs.h"
#include "screens/preventivi/stato_badge.h"
#include "shots.h"
#include "suite_main.h"

#include <QGraphicsEffect>
#include <QTest>

using namespace vellutara;
using test::RegistryScreensApp;
using test::waitUntil;

namespace {

// The refusal rule and both body checks share this path, so a request the form sent elsewhere
// would miss the rule and fail the checks.
const QString kClienti = QStringLiteral("/api/webchat/clienti");

// Puts the quote's id in the middle of the path. Reading the sent body under numeroPath(101)
// therefore also checks that the change went to quote 101.
QString numeroPath(qint64 id) {
    return QStringLiteral("/api/webchat/preventivi/") + QString::number(id) +
           QStringLiteral("/numero");
}

// Builds the clients from the service's own snake_case keys, numbering them from 1 in list order.
// The tests lean on this: "Rossi Srl" must keep id 1, two names must contain "ros", and the order
// is compared as it stands.
std::vector<Cliente> clienti() {
    std::vector<Cliente> list;
    qint64 id = 1;
    for (const char* nome : {"Rossi Srl", "Bianchi", "Ferrosud"})
        list.push_back(Cliente::of(service::Json{{"id", id++}, {"nome_ragione_sociale", nome}}));
    return list;
}

// A page holding the client field as the editor holds it: the owner keeps the name and id and
// gives them back.
struct ComboOwner {
    // The name and id together are the owner's choice: an id is set only by a pick, and typed text
    // leaves a name with no id.
    QString nome;
    std::optional<qint64> id;
    // Texts reported by the field's typing callback, in order of arrival; picks are not recorded
    // here.
    QStringList typed;
    // Set while the page is being built. The callbacks go through it to hand the name and id back,
    // so it must be assigned before the first keystroke.
    ClienteCombo* combo = nullptr;
};

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. A new test must be a private slot to be run.
class TestPreventivoDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. If it fails, QtTest skips the tests, so no size or shot is
    // taken with the wrong fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The token column holds a word, not a colour, because the colour differs between the two
    // themes each row is checked in; badge() turns the word into a colour.
    void badge_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("solid");
        QTest::newRow("bozza") << "bozza"
                               << "Bozza"
                               << "muted" << false;
        QTest::newRow("inviato") << "inviato"
                                 << "Inviato"
                                 << "foreground" << false;
        QTest::newRow("accettato") << "accettato"
                                   << "Accettato"
                                   << "primary" << true;
        QTest::newRow("rifiutato") << "rifiutato"
                                   << "Rifiutato"
                                   << "destructive" << true;
        // A status outside the four known ones keeps its own text as the label and falls back to
        // the muted, unfilled look.
        QTest::newRow("unknown") << "annullato"
                                 << "annullato"
                                 << "muted" << false;
        QTest::newRow("empty") << ""
                               << ""
                               << "muted" << false;
    }
    // Each status has its label and look, and its colour is the token of the theme it stands
    // in, light or dark.
    void badge() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, token);
        QFETCH(bool, solid);
        // Both themes are checked within a single row, each with its own scope and badge, so no
        // badge outlives the theme it was made in.
        for (const VTokens* theme : {&VTokens::light(), &VTokens::darkTokens()}) {
            const VTokens& tokens = *theme;
            VThemeScope scope(tokens);
            auto* badge = new StatoBadge(status, &scope);
            QCOMPARE(badge->options().label, label);
            QCOMPARE(badge->options().solid, solid);
            // Any word other than the three named here is read as the muted colour, so a new token
            // in the rows needs its own branch.
            const QColor expected = token == u"primary"       ? tokens.primary
                                    : token == u"destructive" ? tokens.destructive
                                    : token == u"foreground"  ? tokens.foreground
                                                              : tokens.mutedForeground;
            QCOMPARE(badge->color(), expected);
        }
    }

    void matching_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // The match is anywhere in the name, not just at its start: "ros" opens "Rossi Srl" and
        // sits inside "Ferrosud".
        QTest::newRow("part of two names") << "ros" << QStringList{"Rossi Srl", "Ferrosud"};
        // The text is trimmed and compared without regard to case, so "  ROS " finds the same two
        // names as "ros".
        QTest::newRow("case and spaces") << "  ROS " << QStringList{"Rossi Srl", "Ferrosud"};
        QTest::newRow("empty lists all") << "" << QStringList{"Rossi Srl", "Bianchi", "Ferrosud"};
        QTest::newRow("no client") << "Verdi" << QStringList{};
    }
    void matching() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QStringList found;
        // The filter is static and needs no field or page, so its rules are checked here without
        // starting the app. The order found must be the order of the list given.
        for (const Cliente& c : ClienteCombo::corrispondenti(clienti(), text)) found << c.nome();
        QCOMPARE(found, names);
    }

    // Typing filters and keeps a free name; a pick replaces the typed text and is checked the
    // next time; clearing the field lists everyone and drops the id.
    void comboTypingAndPicking() {
        RegistryScreensApp app;
        ComboOwner owner;
        QVERIFY(app.start([&owner] {
            auto* page = new QWidget;
            owner.combo = new ClienteCombo({.clienti = clienti(),
                                            .onText =
                                                [&owner](const QString& text) {
                                                    // Typed text stands for a free name, so the id of an
                                                    // earlier pick is dropped before both go back to the
                                                    // field. Keeping it would tie the new name to the
                                                    // old client.
                                                    owner.typed << text;
                                                    owner.nome = text;
                                                    owner.id.reset();
                                                    owner.combo->setCliente(owner.nome, owner.id);
                                                },
                                            .onPick =
                                                [&owner](const Cliente& c) {
                                                    // A pick sets the name and id together, then returns
                                                    // them. The field needs them back to show the name
                                                    // and tick the client on the next opening.
                                                    owner.nome = c.nome();
                                                    owner.id = c.id();
                                                    owner.combo->setCliente(owner.nome, owner.id);
                                                }},
                                           page);
            owner.combo->setFixedWidth(320);
            return page;
        }));
        ClienteCombo* combo = owner.combo;
        // The search field lives on the popover's surface, which may not exist, so it is looked up
        // afresh at each use and comes back null when there is no surface.
        const auto search = [&]() -> VTextField* {
            QWidget* surface = combo->popover()->state().surface();
            return surface ? surface->findChild<VTextField*>() : nullptr;
        };
        // True only when the popover is open after its animation has played out and its search
        // field can be found, so later steps can type into it at once.
        const auto open = [&] {
            app.click(combo->box());
            app.playOut();
            return combo->popover()->state().isOpen() && search();
        };

        QVERIFY(open());
        app.type(search(), QStringLiteral("ros"));
        // Only the last report is compared, so the test does not fix how many reports typing three
        // letters makes.
        QCOMPARE(owner.typed.last(), QStringLiteral("ros"));
        QCOMPARE(combo->listed(), (QStringList{"Rossi Srl", "Ferrosud"}));

        app.type(search(), QStringLiteral("Verdi Costruzioni"));
        QCOMPARE(combo->listed(), QStringList{});
        QVERIFY(combo->popover()->state().surface()->findChildren<ToneText*>().size() > 0);
        bool sentence = false;
        // Only a visible text counts, since the surface may also hold the sentence hidden while
        // there are matches.
        for (ToneText* text : combo->popover()->state().surface()->findChildren<ToneText*>())
            sentence = sentence || (text->isVisible() && text->text() == ClienteCombo::noMatch());
        QVERIFY(sentence);
        QCOMPARE(owner.nome, QStringLiteral("Verdi Costruzioni"));
        // No client has been picked yet, so this checks that a free name gains no id. Losing an id
        // already held is checked at the end.
        QVERIFY(!owner.id);

        // Typing replaces what the field held, so the list comes back from no match to the two
        // "ros" names.
        app.type(search(), QStringLiteral("ros"));
        VMenuItem* rossi = nullptr;
        // The label is compared whole and without a tick: no client is chosen at this point, so
        // the item reads plain "Rossi Srl".
        for (VMenuItem* item : combo->popover()->state().surface()->findChildren<VMenuItem*>())
            if (item->isVisible() && item->options().label == u"Rossi Srl")
                rossi = item;
        QVERIFY(rossi);
        app.click(rossi);
        app.playOut();
        QVERIFY(!combo->popover()->state().isOpen());
        QCOMPARE(owner.nome, QStringLiteral("Rossi Srl"));
        QCOMPARE(owner.id, std::optional<qint64>(1));

        // Reopened, the field holds the picked name, which filters the list.
        QVERIFY(open());
        QCOMPARE(combo->controller()->text(), QStringLiteral("Rossi Srl"));
        // The tick is part of the listed text, so a chosen client reads "✓ Rossi Srl". The other
        // two names are gone because the picked name now acts as the search.
        QCOMPARE(combo->listed(), QStringList{"✓ Rossi Srl"});

        // Emptying the field goes through the same typing callback with an empty text. The id 1
        // from the pick is dropped, so "Rossi Srl" is listed again without its tick.
        app.type(search(), QString());
        QCOMPARE(combo->listed(), (QStringList{"Rossi Srl", "Bianchi", "Ferrosud"}));
        QVERIFY(owner.nome.isEmpty());
        QVERIFY(!owner.id);
    }

    // An inert field is drawn at half strength and opens nothing.
    void comboDisabled() {
        RegistryScreensApp app;
        ClienteCombo* combo = nullptr;
        QVERIFY(app.start([&combo] {
            auto* page = new QWidget;
            combo = new ClienteCombo({.clienti = clienti(), .clienteNome = u"Bianchi"_qs}, page);
            combo->setFixedWidth(320);
            return page;
        }));
        // The effect must be installed from the start and merely switched on and off: it is read
        // here while the field is still enabled, when a missing effect would be a null pointer.
        QVERIFY(!combo->graphicsEffect()->isEnabled());
        combo->setComboEnabled(false);
        QVERIFY(combo->graphicsEffect()->isEnabled());
        app.click(combo->box());
        // The animations are played out before the state is read, so a popover that opened late
        // would still be caught.
        app.playOut();
        QVERIFY(!combo->popover()->state().isOpen());
    }

    // A name of blanks keeps the button off; the name alone is the whole body; the client
    // comes back to the caller and the dialog closes.
    void nuovoCliente() {
        RegistryScreensApp app;
        QVERIFY(app.start([] { return new QWidget; }));
        std::optional<Cliente> created;
        // The callback fills an empty optional, which lets the wait below tell that the reply has
        // come back, not just that the button was pressed.
        showNuovoCliente(app.page, [&created](const Cliente& c) { created = c; });
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* form = dialog->findChild<NuovoClienteForm*>();
        QVERIFY(form);
        // A press is refused while the button is off, so a false result is the expected one, here
        // for a field never touched and below for one holding three blanks.
        QVERIFY(!app.press(form->createButton()));
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("Nome / Ragione sociale")),
                 QStringLiteral("   "));
        QVERIFY(!app.press(form->createButton()));
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("Nome / Ragione sociale")),
                 QStringLiteral("Edilnord Sas"));
        QVERIFY(app.press(form->createButton()));
        QVERIFY(waitUntil([&] { return created.has_value(); }));
        // The telephone, email and tax code were left empty and must be absent from the body, not
        // sent as empty strings. Note that requests use camelCase keys while clients are read from
        // snake_case ones.
        COMPARE_JSON(app.sentBody("POST", kClienti),
                     (service::Json{{"nomeRagioneSociale", "Edilnord Sas"}}));
        QCOMPARE(created->nome(), QStringLiteral("Edilnord Sas"));
        // The id was not in the request and its exact value is not fixed, so the check is only
        // that the client handed back has a positive one.
        QVERIFY(created->id() > 0);
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Cliente creato.")));
    }

    // Every field typed goes in the body; a refusal keeps the dialog open with what was typed
    // and the button usable again.
    void nuovoClienteFails() {
        RegistryScreensApp app;
        QVERIFY(app.start([] { return new QWidget; }));
        // The rule must be in place before the button is pressed, so that the form's POST is
        // answered with status 500.
        app.service.addRule(service::Json{{"method", "POST"},
                                          {"path", kClienti.toStdString()},
                                          {"action", "status"},
                                          {"status", 500}});
        bool called = false;
        showNuovoCliente(app.page, [&called](const Cliente&) { called = true; });
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* form = dialog->findChild<NuovoClienteForm*>();
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("Nome / Ragione sociale")),
                 QStringLiteral("Edilnord Sas"));
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("CF / P.IVA")),
                 QStringLiteral("01234567890"));
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("Telefono")),
                 QStringLiteral("035 1234"));
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("Email")),
                 QStringLiteral("info@edilnord.it"));
        QVERIFY(app.press(form->createButton()));
        // Each poll lets the app settle first, so the failed reply can be handled and its toast
        // shown. The leading "!" in the expected text marks an error toast; the success toasts are
        // listed without it.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(QStringLiteral("!Impossibile creare il cliente."));
        }));
        // With all four fields filled, each one appears under its own key, and the tax code stays
        // a string so that its leading zero is kept.
        COMPARE_JSON(app.sentBody("POST", kClienti),
                     (service::Json{{"nomeRagioneSociale", "Edilnord Sas"},
                                    {"codiceFiscalePiva", "01234567890"},
                                    {"telefono", "035 1234"},
                                    {"email", "info@edilnord.it"}}));
        QVERIFY(!called);
        QVERIFY(app.openDialog() && app.openDialog()->isOpen());
        // The saving flag and the button's handler are checked separately: the flag must be
        // cleared and the handler put back, or a second try would be impossible.
        QVERIFY(!form->isSaving());
        QVERIFY(form->createButton()->options().onPressed);
    }

    // Each row pairs the text typed in the year field with the number expected in the request. The
    // quote opens with 2025, which is the fallback for both unreadable rows.
    void numeroAnno_data() {
        QTest::addColumn<QString>("anno");
        QTest::addColumn<qint64>("sent");
        QTest::newRow("a year") << "2027" << qint64(2027);
        // The whole text must be a number: "20a6" gives 2025 and not 20 from its leading digits.
        QTest::newRow("letters give the current year") << "20a6" << qint64(2025);
        QTest::newRow("emptied gives the current year") << "" << qint64(2025);
    }
    // The year field is read as a whole number, else the quote's current year; the toast
    // names the number and year the service saved; the callback runs and the dialog closes.
    void numeroAnno() {
        QFETCH(QString, anno);
        QFETCH(qint64, sent);
        RegistryScreensApp app;
        QVERIFY(app.start([] { return new QWidget; }));
        int saved = 0;
        // The anno given here is both what the dialog starts from and what it falls back to. The
        // callback counts its calls.
        showNumeroAnno(
            app.page,
            {.id = 101, .anno = 2025, .numero = QStringLiteral("2025/041"), .onSaved = [&saved] {
                 ++saved;
             }});
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        auto* form = dialog->findChild<NumeroAnnoForm*>();
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("Numero")),
                 QStringLiteral("12/B"));
        app.type(RegistryScreensApp::textField(dialog, QStringLiteral("Anno")), anno);
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(waitUntil([&] { return saved == 1; }));
        // The year goes out as a JSON number though it was typed as text, while the number stays a
        // string because it may hold signs such as the one in "12/B".
        COMPARE_JSON(app.sentBody("PATCH", numeroPath(101)),
                     (service::Json{{"numero", "12/B"}, {"anno", sent}}));
        QVERIFY(app.dialogClosed());
        // The toast joins number and year with a slash, so the first row reads "Numero aggiornato
        // a 12/B/2027."
        QVERIFY(app.toasts().contains(QStringLiteral("Numero aggiornato a 12/B/") +
                                      QString::number(sent) + QLatin1Char('.')));
    }

    // An emptied number turns "Salva" off; a number and year another quote holds is refused in
    // the service's words and the dialog stays open, ready again.
    void numeroAnnoRefused() {
        RegistryScreensApp app;
        QVERIFY(app.start([] { return new QWidget; }));
        // Quote 102 takes 7/2026 first.
        showNumeroAnno(app.page, {.id = 102, .anno = 2026, .numero = QStringLiteral("7")});
        QWidget* first = app.dialog();
        QVERIFY(app.press(first->findChild<NumeroAnnoForm*>()->saveButton()));
        // The first dialog must be gone before the second opens, or the lookup below could find
        // the wrong form.
        QVERIFY(app.dialogClosed());

        bool called = false;
        showNumeroAnno(
            app.page,
            {.id = 101, .anno = 2026, .numero = QStringLiteral("2026/041"), .onSaved = [&called] {
                 called = true;
             }});
        QWidget* dialog = app.dialog();
        auto* form = dialog->findChild<NumeroAnnoForm*>();
        VTextField* numero = RegistryScreensApp::textField(dialog, QStringLiteral("Numero"));
        app.type(numero, QString());
        QVERIFY(!app.press(form->saveButton()));
        // Blanks count as empty, so two spaces keep the button off just as an emptied field does.
        app.type(numero, QStringLiteral("  "));
        QVERIFY(!app.press(form->saveButton()));
        // Only the number is retyped. The year stays at the 2026 the dialog opened with, which
        // makes the pair 7 and 2026, the one quote 102 now holds.
        app.type(numero, QStringLiteral("7"));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(
                QStringLiteral("!Il numero 7 è già usato nel 2026 da un altro preventivo."));
        }));
        QVERIFY(!called);
        QVERIFY(app.openDialog() && app.openDialog()->isOpen());
        // A refusal must give the button its handler back, so that another number can be tried
        // without reopening the dialog.
        QVERIFY(form->saveButton()->options().onPressed);
    }

    // An empty button name stands for the frame's close button, and the empty answer beside it for
    // no answer at all.
    void unsaved_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer");
        QTest::newRow("stay") << "Continua a modificare"
                              << "stay";
        QTest::newRow("leave") << "Esci senza salvare"
                               << "leave";
        QTest::newRow("save") << "Salva ed esci"
                              << "save";
        QTest::newRow("closed") << ""
                                << "";
    }
    // Each button answers its word; the frame's close button answers nothing.
    void unsaved() {
        QFETCH(QString, button);
        QFETCH(QString, answer);
        RegistryScreensApp app;
        QVERIFY(app.start([] { return new QWidget; }));
        // Two layers are needed: the outer one is filled when the question has ended, the inner
        // one when it ended with an answer. Closing the frame fills the outer and leaves the inner
        // empty.
        std::optional<std::optional<QString>> result;
        // The lambda is a temporary that is gone once the call returns, while its coroutine is
        // still waiting. The context and result are therefore passed as parameters, which the
        // coroutine keeps, and not captured.
        [](QWidget* context, std::optional<std::optional<QString>>& out) -> QCoro::Task<> {
            out = co_await chiediModificheNonSalvate(context);
        }(app.page, result);
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QStringList labels;
        // Ghost buttons are left out, so the list holds just the three answers, compared in the
        // order they are found.
        for (VButton* b : dialog->findChildren<VButton*>())
            if (b->options().variant != VVariant::ghost)
                labels << b->options().label;
        QCOMPARE(labels,
                 (QStringList{"Continua a modificare", "Esci senza salvare", "Salva ed esci"}));
        if (button.isEmpty())
            app.click(dialog->findChild<VDialogFrame*>()->closeButton());
        else
            QVERIFY(app.press(test::labelled<VButton>(dialog, button)));
        // Time is moved on by one frame per poll, so the dialog can finish closing and the waiting
        // coroutine can resume and store its result.
        QVERIFY(waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return result.has_value();
        }));
        QCOMPARE(result->value_or(QString()), answer);
        // The line above treats no answer and an empty answer alike. This one tells them apart:
        // closing must leave the inner optional unset.
        QCOMPARE(result->has_value(), !answer.isEmpty());
    }

    // The shared rows supply the dark and phone columns that the slot fetches.
    void shots_data() { test::addThemeRows(); }
    // The client field open on a search, and each dialog, drawn in the theme's colours with
    // their texts on show.
    void shots() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        const QString tag =
            QStringLiteral("%1-%2").arg(phone ? u"phone" : u"desktop", dark ? u"dark" : u"light");
        RegistryScreensApp app;
        ClienteCombo* combo = nullptr;
        QVERIFY(app.start(
            [&combo] {
                auto* page = new QWidget;
                std::vector<Cliente> list = clienti();
                // A very long name shows how the list treats text wider than the field. It
                // contains an "r", so the search below keeps it along with "Rossi Srl" and
                // "Ferrosud" and drops "Bianchi".
                list.push_back(
                    Cliente::of(service::Json{{"id", 9},
                                              {"nome_ragione_sociale",
                                               "Fondazione per il Recupero dei Beni Architettonici "
                                               "della Bassa Bergamasca"}}));
                combo = new ClienteCombo(
                    {.clienti = list, .clienteNome = u"Rossi Srl"_qs, .clienteId = 1}, page);
                // The page has no layout, so the field is placed and sized by hand. At 24 from the
                // left and 340 wide it ends at 364, inside the phone's width of 402.
                combo->move(24, 24);
                combo->setFixedWidth(340);
                combo->adjustSize();
                return page;
            },
            phone ? QSize(402, 860) : QSize(1100, 760), demo::kOwnerEmail, demo::kTotpCode,
            dark ? VTokens::darkTokens() : VTokens::light()));
        // Plays the animations out before grabbing, so the picture shows the final state, then
        // checks it against the theme and saves it. The name and tag form the file name, as in
        // "preventivo-cliente-phone-dark.png".
        const auto save = [&](const QString& name) {
            app.playOut();
            const QImage shot = app.scope->grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            QVERIFY(test::saveShot(shot, QStringLiteral("preventivo-%1-%2.png").arg(name, tag)));
        };

        app.click(combo->box());
        app.type(combo->popover()->state().surface()->findChild<VTextField*>(), u"r"_qs);
        save(QStringLiteral("cliente"));
        // The popover is closed before the first dialog opens, so that it does not stand in the
        // dialog's picture.
        combo->popover()->state().close();

        showNuovoCliente(app.page, [](const Cliente&) {});
        QWidget* nuovo = app.dialog();
        QVERIFY(test::textsIn(nuovo).contains(QStringLiteral("Nuovo cliente")));
        save(QStringLiteral("nuovo-cliente"));
        // Each dialog is popped and seen to close before the next is opened, so the next lookup
        // finds the new dialog and its picture shows one alone.
        app.openDialog()->pop();
        QVERIFY(app.dialogClosed());

        showNumeroAnno(app.page, {.id = 101, .anno = 2026, .numero = u"2026/041"_qs});
        QWidget* numero = app.dialog();
        QVERIFY(test::textsIn(numero).contains(QStringLiteral("Modifica numero e anno")));
        save(QStringLiteral("numero-anno"));
        app.openDialog()->pop();
        QVERIFY(app.dialogClosed());

        // Opens the question without awaiting an answer, since only its look matters here. It is
        // the last picture, so it is left open.
        openModificheNonSalvate(app.page);
        QWidget* unsaved = app.dialog();
        QVERIFY(test::textsIn(unsaved).contains(QStringLiteral("Modifiche non salvate")));
        save(QStringLiteral("non-salvate"));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestPreventivoDialogs)
#include "tst_preventivo_dialogs.moc"
