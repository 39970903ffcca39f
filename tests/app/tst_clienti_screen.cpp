// The clients page in the whole App over the stand-in: the list with its search, columns and
// density from the module preferences, deletion (done and refused), the way to the mail page;
// the client form with its checks, the duplicate check's outcomes, saving and its failures;
// the client summary with its copy buttons, warning, extra addresses and mail link.

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_field_box.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/app_fonts.h"
#include "core/ui_fields.h"
#include "demo_accounts.h"
#include "kit/background_pool.h"
#include "kit/lazy_list.h"
#include "kit/overlay_layer.h"
#include "kit/router.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "pool_hold.h"
#include "routes/clienti_generator.h"
#include "screens/anagrafiche/cliente_detail_view.h"
#include "screens/anagrafiche/cliente_form_view.h"
#include "screens/anagrafiche/clienti_screen.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "whole_app.h"
#include "widgets/address_fields.h"

#include <QApplication>
#include <QClipboard>
#include <QNetworkReply>
#include <QTest>

#include <algorithm>

using namespace vellutara;
using test::runTask;

// The columns test passes an optional list through QTest::addColumn and QFETCH, which need the
// type known to Qt's meta-type system. The macro specialises a Qt template, so it has to stand
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// JSON compared as its text, which also shows the difference when they differ.
QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

const QString kClientiPath = QStringLiteral("/api/webchat/clienti");
const QString kConflictCheckPath = QStringLiteral("/api/webchat/clienti/check-conflitto");

// Makes a rule that answers requests for `method` on `path` with `status`. It sets no "times", and
// the tests count on such a rule serving one request only: saveFailures presses save again after
// each failure and expects that step to pass this time.
service::Json rule(const char* method, const QString& path, int status,
                   service::Json body = nullptr) {
    service::Json made{
        {"method", method}, {"path", path.toStdString()}, {"action", "status"}, {"status", status}};
    // With the default null no "body" key is written at all, so a rule for a bare status is not
    // taken for one that answers with a JSON null.
    if (!body.is_null())
        made["body"] = std::move(body);
    return made;
}

// The App together with the service it talks to, plus helpers that find controls the way a user
// would, by caption, tooltip or client name. Each test that needs a window makes its own, so
// rules, deletions and saved clients of one test do not reach the next. The helpers look widgets
// up afresh at each call, because views are replaced as the user moves between list, form and
// summary.
class ClientiApp : public test::WholeApp {
public:
    explicit ClientiApp(QSize size = QSize(1440, 900)) : WholeApp(size) {}

    // Signed in, on the clients page with its list drawn.
    ClientiScreen* open() {
        // preferencesShapeTheRows signs in by itself and then calls open(), so this step must also
        // succeed when the session is already signed in.
        if (!signInPastSplash(demo::kOwnerEmail, demo::kTotpCode))
            return nullptr;
        app->router()->go(QStringLiteral("/clienti"));
        // Loading and error do not count as open. A list that fails or never arrives runs into the
        // wait's limit and gives null, which is why listFailure and searchBeforeTheFirstList go to
        // the page by hand.
        const bool shown = passUntil([&] {
            ClientiScreen* screen = page<ClientiScreen>();
            return screen && screen->body() &&
                   (screen->body()->shown() == StatusViewBase::Shown::content ||
                    screen->body()->shown() == StatusViewBase::Shown::empty);
        });
        // Lets the entrances of the first rows end. rowsEnterAsTheyJoin expects no row in motion
        // straight after open().
        pass(400);
        return shown ? page<ClientiScreen>() : nullptr;
    }

    ClientiScreen* screen() { return page<ClientiScreen>(); }

    // Types into the page's search box as a person does.
    void search(const QString& text) {
        // The box is not cleared first, so a second call types into whatever it already holds;
        // rowsEnterAsTheyJoin empties it with Ctrl+A and Backspace instead.
        QWidget* editor = screen()->scaffold()->searchBox()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, text);
        // Callers read listed() right after this, so the pause has to cover the time the page
        // takes to apply the filter.
        pass(300);
    }

    // QVERIFY returns only from the function it stands in. A null or hidden control marks the test
    // as failed here, but the caller carries on with its next line, so a caller that depends on
    // the click's result needs a check of its own.
    void press(QWidget* control) {
        QVERIFY(control);
        QVERIFY(control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        pass(100);
    }

    // Waits for the requests to end and what they started.
    bool until(const std::function<bool()>& condition) { return passUntil(condition); }

    // Gives the texts of the toasts on show now, passing over other kinds of overlay. Errors get "
    // (errore)" appended, so one comparison of strings checks both the wording and the tone. An
    // earlier toast may still be there, which is why several tests use contains() rather than
    // equality.
    QStringList toasts() {
        QStringList messages;
        kit::OverlayLayer* layer = kit::OverlayLayer::of(screen());
        for (kit::OverlayEntry* entry : layer ? layer->entries() : QList<kit::OverlayEntry*>()) {
            if (auto* shown = qobject_cast<VToast*>(entry->content()))
                messages << shown->message() +
                                (shown->isError() ? QStringLiteral(" (errore)") : QString());
        }
        return messages;
    }

    // The row of the list showing the client of that name, built if need be.
    QWidget* row(const QString& name) {
        // The list widget and its clients may come some time after the page does. When neither
        // arrives the result is null, which iconButton() and press() both take and press()
        // reports.
        if (!passUntil([&] { return screen()->list() && !screen()->listed().empty(); }))
            return nullptr;
        kit::LazyList* list = screen()->list();
        const std::vector<Cliente> shown = screen()->listed();
        for (int i = 0; i < int(shown.size()); ++i) {
            if (shown[std::size_t(i)].nome() == name) {
                // Rows are built as they come into view, so rowWidget(i) may be null until the
                // list has been scrolled there and events have run. If the row still does not
                // show, the null or hidden widget is returned and press() fails on it.
                list->scrollToRow(i);
                passUntil([&] { return list->rowWidget(i) && list->rowWidget(i)->isVisible(); });
                return list->rowWidget(i);
            }
        }
        return nullptr;
    }

    // Searches below `root` only, because every client's row carries icons with the same tooltips.
    // A null root gives null, so iconButton(row(name), ...) can be chained and the failure
    // surfaces in press().
    static VIconButton* iconButton(QWidget* root, const QString& tooltip) {
        if (!root)
            return nullptr;
        for (VIconButton* button : root->findChildren<VIconButton*>()) {
            // Hidden icons are passed over, so a null result means that the user sees no such
            // icon, whether or not the widget exists.
            if (button->isVisible() && button->options().tooltip == tooltip)
                return button;
        }
        return nullptr;
    }

    // The text field under the caption `label` in the open view.
    VTextField* field(const QString& label) {
        for (LField* field : screen()->findChildren<LField*>()) {
            // The cast gives null when the caption stands over a control of another kind, so null
            // means either that no such caption is visible or that it is not a text field.
            if (field->isVisible() && field->label() == label)
                return qobject_cast<VTextField*>(field->child());
        }
        return nullptr;
    }

    // Replaces the whole text rather than typing into it, so a field can be filled again within
    // one test, as newClient does with the PEC. A missing field fails with its caption in the
    // message, but returns from here only.
    void fill(const QString& label, const QString& text) {
        VTextField* found = field(label);
        QVERIFY2(found, qPrintable(label));
        found->replaceText(text);
        // Gives the form a moment to run its checks again, since callers look at the save button
        // and the error lines straight afterwards.
        pass(20);
    }

    // Views come on show a frame after they are made, so a button is waited for; `buttonNow`
    // is for checking that one is not there.
    VButton* button(const QString& label) {
        passUntil([&] { return buttonNow(label) != nullptr; });
        return buttonNow(label);
    }
    VButton* buttonNow(const QString& label) { return test::labelled<VButton>(screen(), label); }

    // A button counts as enabled when it has something to call and is not loading. Null counts as
    // not enabled, so `!enabled(save)` alone would also pass for a missing button; newClient tests
    // the pointer as well for that reason.
    static bool enabled(VButton* button) {
        return button && bool(button->options().onPressed) && !button->options().loading;
    }

    // The body of the last request of that method on that path.
    Json body(const QString& method, const QString& path) {
        const auto requests = sent(method, path);
        return requests.isEmpty() ? Json() : Json::parse(requests.last().body.toStdString());
    }

    // Taken from the App's own container, so calls made through it share the App's session; a test
    // has to be signed in before using it.
    std::shared_ptr<const AnagraficheApi> api() { return container().read(anagraficheApiProvider); }
};

// Slots named X_data give the rows for slot X, which runs once per row. The client count of 40 and
// the ids 2, 12, 28, 37 and 38 belong to the data the service starts with, so a change to that
// data has to be followed here. An id above 40 is how the tests recognise a newly created client.
class TestClientiScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When this slot fails QTest runs none of the tests, so no layout or picture is ever judged
    // with the bundled fonts missing.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // ---- rules without a screen --------------------------------------------------------------

    void columns_data() {
        QTest::addColumn<std::optional<QStringList>>("fields");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{QStringLiteral("identita"), QStringLiteral("indirizzo"),
                              QStringLiteral("contatti")};
        // No stored preference means all three columns, in their built-in order.
        QTest::newRow("no preference") << std::optional<QStringList>() << all;
        QTest::newRow("preference order, unknown key dropped")
            << std::optional<QStringList>(QStringList{"contatti", "identita", "fatturato"})
            << QStringList{"contatti", "identita"};
        // An optional that holds an empty list differs from an optional without a value: a user
        // who switched every column off must get none, not the default three.
        QTest::newRow("empty preference: no columns")
            << std::optional<QStringList>(QStringList()) << QStringList();
    }
    void columns() {
        QFETCH(std::optional<QStringList>, fields);
        QFETCH(QStringList, shown);
        QCOMPARE(_colonneVisibili(fields), shown);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("punctuation only") << "&. -!"
                                          << "?";
        QTest::newRow("one letter") << "x"
                                    << "X";
        // The initials are the first two kept characters, not the first letter of each word:
        // "Rossi Marco" gives "RO", not "RM".
        QTest::newRow("first two kept characters") << "Rossi Marco"
                                                   << "RO";
        QTest::newRow("accented letters count") << "  àlfa"
                                                << "ÀL";
        QTest::newRow("signs between are skipped") << "3-D Studio"
                                                   << "3D";
        // The Δ is dropped and the count starts at the next letter, so "Δelta" gives "EL". The à
        // above lies within Latin-1 and is kept.
        QTest::newRow("outside Latin-1 is skipped") << "Δelta"
                                                    << "EL";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(_iniziali(name), initials);
    }

    void codeChecks_data() {
        QTest::addColumn<QString>("sdi");
        QTest::addColumn<QString>("pec");
        QTest::addColumn<bool>("sdiWrong");
        QTest::addColumn<bool>("pecWrong");
        QTest::newRow("both empty") << ""
                                    << "" << false << false;
        QTest::newRow("lower-case code, address with blanks around")
            << "abc12x9"
            << "  a@pec.it " << false << false;
        QTest::newRow("six characters, no dot after the at sign") << "ABC123"
                                                                  << "a@pec" << true << true;
        QTest::newRow("eight characters, blank inside") << "ABCD1234"
                                                        << "a b@pec.it" << true << true;
        // "ABC 123" is seven characters long with its blank, so this row fails only if the check
        // looks at the kind of character as well as the length.
        QTest::newRow("blank inside the code, two at signs") << "ABC 123"
                                                             << "a@@pec.it" << true << true;
        // Nine characters as typed, seven once the blanks at the ends are gone. Blanks are
        // forgiven around the code but not inside it.
        QTest::newRow("blanks around the code") << " ABC1234 "
                                                << "x@y.z" << false << false;
    }
    void codeChecks() {
        QFETCH(QString, sdi);
        QFETCH(QString, pec);
        QFETCH(bool, sdiWrong);
        QFETCH(bool, pecWrong);
        // No error is compared as an empty string, so a mismatch prints the two texts instead of
        // just saying that they differ.
        QCOMPARE(_sdiErr(sdi).value_or(QString()),
                 sdiWrong
                     ? QStringLiteral("Il codice destinatario ha 7 caratteri (lettere e numeri).")
                     : QString());
        QCOMPARE(_pecErr(pec).value_or(QString()),
                 pecWrong ? QStringLiteral("Indirizzo PEC non valido.") : QString());
    }

    void payload() {
        // Without a client to start from, all twelve fields must still be there, because the
        // payload below is expected to carry twelve keys even for those left untouched.
        ClienteCampi campi = _campiDa(std::nullopt);
        QCOMPARE(int(campi.size()), 12);
        campi[QStringLiteral("nomeRagioneSociale")] = QStringLiteral("  Edil Nord  ");
        campi[QStringLiteral("codiceSdi")] = QStringLiteral(" abc1234 ");
        campi[QStringLiteral("pec")] = QStringLiteral(" edil@pec.it ");
        campi[QStringLiteral("paese")] = QStringLiteral("Svizzera");
        campi[QStringLiteral("note")] = QStringLiteral(" nota ");

        const Json italian = _payload(campi, false);
        QCOMPARE(italian.size(), std::size_t(12));
        // The order of the keys is part of what is checked. An object that sorted its keys would
        // begin with an earlier one, such as "codiceSdi".
        QCOMPARE(italian.begin().key(), std::string("nomeRagioneSociale"));
        QCOMPARE(dumped(italian["nomeRagioneSociale"]), dumped(Json("  Edil Nord  ")));
        QCOMPARE(dumped(italian["codiceSdi"]), dumped(Json("ABC1234")));
        QCOMPARE(dumped(italian["pec"]), dumped(Json("edil@pec.it")));
        QCOMPARE(dumped(italian["note"]), dumped(Json(" nota ")));
        // Sent empty so that an address can move back to Italy.
        QCOMPARE(dumped(italian["paese"]), dumped(Json("")));
        // The same fields in foreign mode: only now does the country typed above reach the
        // payload.
        QCOMPARE(dumped(_payload(campi, true)["paese"]), dumped(Json("Svizzera")));
        // The duplicate check gets the texts as typed.
        QCOMPARE(dumped(_campiJson(campi)["codiceSdi"]), dumped(Json(" abc1234 ")));
        QCOMPARE(dumped(_campiJson(campi)["pec"]), dumped(Json(" edil@pec.it ")));
    }

    void addressText_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("text");
        QTest::newRow("everything")
            << QByteArray(
                   R"({"via":"Via Roma 1","cap":"24121","citta":"Bergamo","provincia":"BG"})")
            << "Via Roma 1, 24121 Bergamo (BG)";
        // Missing parts take their separators with them: without street and postcode the text
        // starts at "Lecco", with no comma or blank before it. An empty string counts as missing.
        QTest::newRow("city and province only")
            << QByteArray(R"({"citta":"Lecco","provincia":"LC","via":""})") << "Lecco (LC)";
        // A null counts as missing too, and a record with no part at all gives an empty text.
        QTest::newRow("nothing") << QByteArray(R"({"via":null})") << "";
    }
    void addressText() {
        QFETCH(QByteArray, record);
        QFETCH(QString, text);
        QCOMPARE(_indirizzoCompleto(Rec::of(Json::parse(record.toStdString()))), text);
    }

    // ---- the list ----------------------------------------------------------------------------

    void searchFiltersTheList_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("names");
        // A fragment from the middle is enough; the match is not tied to the start of the value.
        QTest::newRow("inside the VAT number") << "9302145" << QStringList{"Condominio Le Betulle"};
        QTest::newRow("e-mail, any case") << "LEBETULLE.IT" << QStringList{"Condominio Le Betulle"};
        QTest::newRow("telephone") << "5521903" << QStringList{"Rossi Marco"};
        // "caravaggio" is the city of Rossi Marco, as the message in namesakeWithOtherData shows,
        // so an empty result proves that addresses are left out of the search and not merely that
        // the word is unknown.
        QTest::newRow("not the address") << "caravaggio" << QStringList();
    }
    void searchFiltersTheList() {
        QFETCH(QString, search);
        QFETCH(QStringList, names);
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        // The full list before typing, so that the shorter one afterwards can only come from the
        // search.
        QCOMPARE(int(screen->listed().size()), 40);
        app.search(search);
        QStringList shown;
        for (const Cliente& cliente : app.screen()->listed()) shown << cliente.nome();
        QCOMPARE(shown, names);
        if (names.isEmpty()) {
            QCOMPARE(screen->body()->shown(), StatusViewBase::Shown::empty);
            const QStringList texts = test::textsIn(screen->body());
            QVERIFY(texts.contains(QStringLiteral("Nessun cliente trovato")));
            QVERIFY(texts.contains(QStringLiteral("Nessun cliente combacia con la ricerca.")));
        } else {
            // The footer counts the matching rows only.
            auto* footer = qobject_cast<ToneText*>(screen->list()->footer());
            QVERIFY(footer);
            // One match takes the singular wording. The rows above give one match or none, so the
            // plural is exercised in blankSearchAndEmptyList with its 40 clients.
            QCOMPARE(footer->text(), names.size() == 1
                                         ? QStringLiteral("1 cliente totale.")
                                         : QString::number(names.size()) +
                                               QStringLiteral(" clienti totali."));
        }
    }

    // A row plays its entrance when its client joins the rows (a search widened), not when it
    // was listed already, and is at rest once the entrance is over.
    void rowsEnterAsTheyJoin() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        // A row in its entrance is recognised by the graphics effect it carries meanwhile. Rows
        // not built or not visible are skipped, so this speaks only of what is on screen, by the
        // client's name that each row uses as its accessible name.
        const auto entering = [&] {
            QStringList names;
            kit::LazyList* list = screen->list();
            for (int row = 0; row < list->rowCount(); ++row) {
                QWidget* widget = list->rowWidget(row);
                if (widget && widget->isVisible() && widget->graphicsEffect())
                    names << widget->accessibleName();
            }
            return names;
        };
        QCOMPARE(entering(), QStringList());
        // Narrowing the search only takes rows away. Those that remain were listed before, so none
        // of them may play an entrance.
        app.search(QStringLiteral("rossi"));
        QVERIFY(!screen->listed().empty());
        QCOMPARE(entering(), QStringList());

        QWidget* editor = screen->scaffold()->searchBox()->editor();
        // Selecting all and deleting once goes from "rossi" to an empty search in one step.
        // Deleting letter by letter would let clients join in several groups, and the check below
        // could miss some of the entrances.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        // Short enough to catch the entrances still running; the 400 ms further down are enough
        // for them to end.
        app.pass(60);
        const QStringList joined = entering();
        QVERIFY(joined.size() > 3);
        // Rossi Marco matched "rossi" and so stayed listed throughout; only the clients that came
        // back count as joining.
        QVERIFY(!joined.contains(QStringLiteral("Rossi Marco")));
        app.pass(400);
        QCOMPARE(entering(), QStringList());
    }

    // Blanks list everyone; with no client at all, they still read as a search.
    void blankSearchAndEmptyList() {
        ClientiApp app;
        // Added before open(), because the shell already reads the list at sign-in. The rule
        // serves that one read, and the read after the invalidation below gets the real clients.
        app.service.addRule(
            rule("GET", kClientiPath, 200, service::Json{{"clienti", service::Json::array()}}));
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        QCOMPARE(screen->body()->shown(), StatusViewBase::Shown::empty);
        QVERIFY(test::textsIn(screen->body()).contains(QStringLiteral("Nessun cliente ancora")));
        // The list is as empty as before; three blanks in the box alone change the wording from
        // "no client yet" to "none found".
        app.search(QStringLiteral("   "));
        QVERIFY(test::textsIn(screen->body()).contains(QStringLiteral("Nessun cliente trovato")));

        // A fresh list (40 clients): blanks filter nothing.
        kit::ProviderScope::of(screen).invalidate(clientiProvider);
        QVERIFY(app.until([&] { return screen->listed().size() == 40; }));
        auto* footer = qobject_cast<ToneText*>(screen->list()->footer());
        QVERIFY(footer);
        QCOMPARE(footer->text(), QStringLiteral("40 clienti totali."));
    }

    // A search typed while the first list is still on its way: when the list comes and
    // nothing matches, the empty state speaks of the search. Light and dark, desktop and phone,
    // kept when VELLUTARA_SHOTS names a folder.
    void searchBeforeTheFirstList_data() { test::addThemeRows(); }
    void searchBeforeTheFirstList() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        ClientiApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        // The shell's read at sign-in never answers: the page opens loading.
        app.service.addRule(service::Json{
            {"method", "GET"}, {"path", kClientiPath.toStdString()}, {"action", "hang"}});
        // open() is no use here: it waits for content or the empty state, and the body stays in
        // loading.
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        app.app->router()->go(QStringLiteral("/clienti"));
        // The search box is usable before the list has come, and it is the only sign of the page
        // being ready while the body still loads.
        QVERIFY(app.until([&] {
            return app.screen() && app.screen()->scaffold() &&
                   app.screen()->scaffold()->searchBox() &&
                   app.screen()->scaffold()->searchBox()->isVisible();
        }));
        // Makes sure the test is in the state it is about: no list has arrived when the search is
        // typed.
        QVERIFY(!app.screen()->body()->params().data);
        app.search(QStringLiteral("zzz"));

        // Read again (as "Riprova" or a save would), the list comes: 40 clients, none a match.
        kit::ProviderScope::of(app.screen()).invalidate(clientiProvider);
        QVERIFY(app.until(
            [&] { return app.screen()->body()->shown() == StatusViewBase::Shown::empty; }));
        const QStringList texts = test::textsIn(app.screen()->body());
        QVERIFY2(texts.contains(QStringLiteral("Nessun cliente trovato")),
                 qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("Nessun cliente combacia con la ricerca.")));
        QVERIFY(!texts.contains(QStringLiteral("Nessun cliente ancora")));
        // Leaves time for fades and the change of theme to end, since the picture is judged by its
        // colours.
        app.pass(1200);
        const QImage shot = app.view.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::blankFault(shot, test::placeIn(app.screen()->body(), &app.view)));
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("clienti-ricerca-prima-della-lista-%1-%2.png")
                                   .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    // The shell reads the shared list at sign-in, so a failing list is already failed when the
    // page opens: the page says so and "Riprova" reads it again.
    void listFailure() {
        ClientiApp app;
        // "times" makes the failure outlast any repeated reads between the sign-in and the page.
        // With a single failure a later read could succeed, and the error state would not be there
        // to see.
        app.service.addRule(service::Json{{"method", "GET"},
                                          {"path", kClientiPath.toStdString()},
                                          {"action", "status"},
                                          {"status", 500},
                                          {"times", 20}});
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/clienti"));
        QVERIFY(app.until([&] {
            return app.screen() && app.screen()->body() &&
                   app.screen()->body()->shown() == StatusViewBase::Shown::error;
        }));
        // The rules go before the press, so that the read started by "Riprova" reaches the real
        // list.
        app.service.service().control().clearRules();
        VButton* retry = nullptr;
        // The button can be visible while the body is still fading in. press() asks for visibility
        // only, so the end of the fade is waited for here.
        QVERIFY(app.until([&] {
            retry = app.screen()->body()->retryButton();
            return retry && retry->isVisible() && !app.screen()->body()->isFading();
        }));
        app.press(retry);
        QVERIFY(app.until([&] { return app.screen()->listed().size() == 40; }));
    }

    // A list of thousands of clients is decoded away from the window: while the pool is held
    // the window goes on with the list it had, and the page shows the new list once decoded.
    // Leaving the page, or closing the App, while the list is decoded ends nothing badly: a
    // page opened later shows the list the read brought.
    void largeListDecodedAwayFromTheWindow_data() {
        QTest::addColumn<QString>("then");
        QTest::newRow("the page waits") << "shown";
        QTest::newRow("the page is left") << "left";
        QTest::newRow("the App is closed") << "closed";
    }
    void largeListDecodedAwayFromTheWindow() {
        QFETCH(QString, then);
        constexpr int kMany = 5'000;
        // Held by pointer because the "closed" row destroys the App in the middle of the test.
        auto app = std::make_unique<ClientiApp>();
        QVERIFY(app->open());
        QVERIFY(app->until([&] { return app->screen()->listed().size() == 40; }));
        service::fillClienti(app->service.service().store(), kMany);
        // Generated a second time just to learn a name from the middle of the list, at index 2500.
        // This relies on the generator giving the same clients for the same count as those put in
        // the store above.
        const service::Json generated = service::generateClienti(kMany);
        const QString someone =
            QString::fromStdString(generated[kMany / 2]["nome_ragione_sociale"].get<std::string>());
        const qsizetype readsBefore = app->sent(QStringLiteral("GET"), kClientiPath).size();

        // Keeps the background pool busy, so a decoding handed to it cannot start until release().
        // It has to be in place before the list is read again, or the decoding might be over
        // before it is looked at.
        test::PoolHold hold;
        QVERIFY(hold.holding());
        // Read again, as "Riprova" or a save would.
        kit::ProviderScope::of(app->screen()).invalidate(clientiProvider);
        // A new request has gone out and no reply object is left, so the answer has fully arrived
        // and only the decoding is outstanding. Without this the 40 clients below could simply
        // mean a slow answer.
        QVERIFY(app->until([&] {
            return app->sent(QStringLiteral("GET"), kClientiPath).size() > readsBefore &&
                   app->client->http().findChildren<QNetworkReply*>().isEmpty();
        }));
        app->pass(300);
        // The old list stays on show instead of giving way to an empty or loading page, and the
        // events that passUntil and pass() handled show that the window kept running.
        QCOMPARE(app->screen()->listed().size(), std::size_t(40));

        // The count and the name are both asked for, so that a list of the right length with the
        // wrong contents does not pass. A null screen gives false because the page may have been
        // left.
        const auto listsSomeone = [&] {
            ClientiScreen* screen = app->screen();
            if (!screen || screen->listed().size() != std::size_t(kMany))
                return false;
            const std::vector<Cliente> listed = screen->listed();
            return std::any_of(listed.begin(), listed.end(),
                               [&](const Cliente& cliente) { return cliente.nome() == someone; });
        };
        if (then == QStringLiteral("shown")) {
            hold.release();
            QVERIFY(app->until(listsSomeone));
        } else if (then == QStringLiteral("left")) {
            app->app->router()->go(QStringLiteral("/"));
            // The page must really be gone before the pool is released, so that the decoding ends
            // with no page to receive it.
            QVERIFY(app->until([&] { return app->screen() == nullptr; }));
            hold.release();
            QVERIFY(kit::backgroundPool().waitForDone(test::kDefaultWaitMs));
            // The pool being done is not enough: its result still has to be handled by this
            // thread's event loop.
            app->pass(300);
            app->app->router()->go(QStringLiteral("/clienti"));
            QVERIFY(app->until(listsSomeone));
        } else {
            // The App goes first and the decoding runs afterwards. Nothing is left to compare, so
            // the check is that the pool finishes and the events still queued are handled without
            // a crash.
            app.reset();
            hold.release();
            QVERIFY(kit::backgroundPool().waitForDone(test::kDefaultWaitMs));
            test::settle();
        }
    }

    // The columns, density and title the user chose for the module.
    void preferencesShapeTheRows() {
        ClientiApp app;
        // The preferences are set through the API, which needs a session, and they have to be
        // stored before open() draws the page.
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        const auto api = app.api();
        runTask(api->setModuleUiPref(QStringLiteral("clienti"), QStringLiteral("fields"),
                                     Json::array({"contatti", "identita", "fatturato"})));
        runTask(api->setModuleUiPref(QStringLiteral("clienti"), QStringLiteral("density"),
                                     Json("compatta")));
        runTask(api->setModuleUiPref(QStringLiteral("clienti"), QStringLiteral("title"),
                                     Json("Committenti")));
        // The preferences were written without passing through the page, so the App may hold an
        // older copy; this makes it read them again.
        app.container().invalidate(moduleUiProvider(QStringLiteral("clienti")));
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        // The page may first be drawn with the default three columns. Of the three keys stored,
        // "fatturato" is unknown and dropped, which leaves two.
        QVERIFY(app.until([&] { return screen->columns().size() == 2; }));
        QCOMPARE(screen->columns(), (QStringList{"contatti", "identita"}));
        QCOMPARE(screen->scaffold()->title(), QStringLiteral("Committenti"));
        auto* row = qobject_cast<RowCard*>(app.row(QStringLiteral("Rossi Marco")));
        QVERIFY(row);
        QCOMPARE(row->layout()->contentsMargins().top(), ClientiScreen::kCompactPaddingY);
        // Contacts first, then the name: the texts in the order they stand on the row.
        QList<ToneText*> texts = row->findChildren<ToneText*>();
        std::sort(texts.begin(), texts.end(), [row](ToneText* a, ToneText* b) {
            return a->mapTo(row, QPoint()).x() < b->mapTo(row, QPoint()).x();
        });
        QCOMPARE(texts.first()->text(),
                 QStringLiteral("+39 347 5521903 · marco.rossi71@gmail.com"));
        QCOMPARE(texts.at(1)->text(), QStringLiteral("Rossi Marco"));

        // An open view keeps the plain title.
        app.press(row);
        QVERIFY(screen->detail());
        QCOMPARE(screen->scaffold()->title(), QStringLiteral("Clienti"));
    }

    // Deleting goes at once; the service's refusal is the toast's text.
    void deletion() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        // This client has jobs linked to it, so the service refuses the deletion and the list must
        // keep all 40.
        app.press(ClientiApp::iconButton(app.row(QStringLiteral("Condominio Le Betulle")),
                                         QStringLiteral("Elimina")));
        QVERIFY(app.until([&] { return !app.toasts().isEmpty(); }));
        QCOMPARE(app.toasts(), QStringList{QStringLiteral(
                                   "Il cliente ha commesse collegate: eliminale o spostale prima "
                                   "di eliminarlo. (errore)")});
        QCOMPARE(int(screen->listed().size()), 40);

        // Client 28 has neither sites nor quotes.
        const QString name = [&] {
            for (const Cliente& c : screen->listed())
                if (c.id() == 28)
                    return c.nome();
            return QString();
        }();
        QVERIFY(!name.isEmpty());
        app.press(ClientiApp::iconButton(app.row(name), QStringLiteral("Elimina")));
        QVERIFY(app.until([&] { return screen->listed().size() == 39; }));
        // contains() because the toast of the refused deletion may still be on show.
        QVERIFY(app.toasts().contains(QStringLiteral("Cliente eliminato.")));
        QCOMPARE(app.sent("DELETE", kClientiPath + QStringLiteral("/28")).size(), 1);
    }

    // The assistant may press "Nuovo cliente" but never the delete icons.
    void deleteIsNotOfferedToTheAssistant() {
        ClientiApp app;
        QVERIFY(app.open());
        // The snapshot is what the assistant is told about the page. It is taken with the list
        // open, so the rows and their icons are there to be left out.
        const std::optional<Json> offered = UiFields::snapshot();
        QVERIFY(offered);
        QStringList labels;
        for (const Json& button : (*offered)["pulsanti"])
            labels << QString::fromStdString(button["etichetta"].get<std::string>());
        QVERIFY2(labels.contains(QStringLiteral("Nuovo cliente")), qPrintable(labels.join(", ")));
        QVERIFY(!labels.contains(QStringLiteral("Elimina")));
        // The mail icon of the rows is held back as well as the delete one.
        QVERIFY(!labels.contains(QStringLiteral("Invia mail")));
    }

    void mailFromTheList_data() {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    void mailFromTheList() {
        QFETCH(bool, phone);
        ClientiApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        // Clients 37 and 40 have no e-mail.
        QString without;
        // Takes the name of a client without an address, since row() works by name.
        for (const Cliente& c : screen->listed())
            if (c.id() == 37)
                without = c.nome();
        QWidget* bare = app.row(without);
        QVERIFY(bare);
        QVERIFY(!ClientiApp::iconButton(bare, QStringLiteral("Invia mail")));
        // The edit icon is there, so the missing mail icon above is not the result of a row that
        // has not been filled yet.
        QVERIFY(ClientiApp::iconButton(bare, QStringLiteral("Modifica")));
        app.press(ClientiApp::iconButton(app.row(QStringLiteral("Condominio Le Betulle")),
                                         QStringLiteral("Invia mail")));
        // The address is encoded as a query value, with "@" as %40.
        QCOMPARE(app.location(), QStringLiteral("/mail?to=amministratore%40lebetulle.it"));
    }

    // ---- the form ----------------------------------------------------------------------------

    // A new client with no namesake: the check gets the texts as typed, the create the cleaned
    // ones, and the page shows the summary of the stored record.
    void newClient() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(app.button(QStringLiteral("Nuovo cliente")));
        QVERIFY(screen->form());
        // The key tells the views apart: "form-null" for a new client, "form-2" when client 2 is
        // edited, and empty on the list.
        QCOMPARE(screen->viewKey(), QStringLiteral("form-null"));
        QVERIFY(!screen->scaffold()->searchBox());
        VButton* save = app.button(QStringLiteral("Crea cliente"));
        QVERIFY(save && !ClientiApp::enabled(save));

        // Three blanks do not count as a name, although the name is later sent with its outer
        // blanks kept.
        app.fill(QStringLiteral("Ragione sociale / Nome"), QStringLiteral("   "));
        QVERIFY(!ClientiApp::enabled(save));
        app.fill(QStringLiteral("Ragione sociale / Nome"), QStringLiteral(" Edil Nord "));
        // The name is valid from here on, so the button staying off comes from the PEC alone:
        // "edilnord@pec" has no dot after the at sign.
        app.fill(QStringLiteral("PEC"), QStringLiteral("edilnord@pec"));
        QVERIFY(!ClientiApp::enabled(save));
        QVERIFY(screen->form()->pecError()->isVisible());
        app.fill(QStringLiteral("PEC"), QStringLiteral(" edilnord@pec.it "));
        // Seven characters counting the blank, so length alone does not let it pass. The PEC has
        // been put right, and the code is now what blocks saving.
        app.fill(QStringLiteral("Codice destinatario (SDI)"), QStringLiteral("abc 123"));
        QVERIFY(screen->form()->sdiError()->isVisible());
        QCOMPARE(screen->form()->sdiError()->text(),
                 QStringLiteral("Il codice destinatario ha 7 caratteri (lettere e numeri)."));
        QVERIFY(!ClientiApp::enabled(save));
        app.fill(QStringLiteral("Codice destinatario (SDI)"), QStringLiteral("abc1234"));
        QVERIFY(!screen->form()->sdiError()->isVisible());
        QVERIFY(!screen->form()->pecError()->isVisible());
        QVERIFY(ClientiApp::enabled(save));

        app.press(save);
        QVERIFY(app.until([&] { return screen->detail() != nullptr; }));
        const Json checked = app.body("POST", kConflictCheckPath);
        QCOMPARE(dumped(checked["pec"]), dumped(Json(" edilnord@pec.it ")));
        QCOMPARE(dumped(checked["codiceSdi"]), dumped(Json("abc1234")));
        const Json created = app.body("POST", kClientiPath);
        QCOMPARE(created.size(), std::size_t(12));
        QCOMPARE(dumped(created["nomeRagioneSociale"]), dumped(Json(" Edil Nord ")));
        QCOMPARE(dumped(created["pec"]), dumped(Json("edilnord@pec.it")));
        QCOMPARE(dumped(created["codiceSdi"]), dumped(Json("ABC1234")));
        QCOMPARE(dumped(created["paese"]), dumped(Json("")));
        QCOMPARE(screen->detail()->cliente().s("sdi_codice"), QStringLiteral("ABC1234"));
        QVERIFY(screen->detail()->cliente().id() > 40);
        QVERIFY(app.toasts().contains(QStringLiteral("Cliente salvato.")));
    }

    // A namesake with other data: the card, then either resolution.
    void namesakeWithOtherData_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("mode");
        QTest::newRow("overwrite") << "Sovrascrivi esistente"
                                   << "overwrite";
        QTest::newRow("duplicate") << "Crea come nuovo cliente"
                                   << "duplicate";
    }
    void namesakeWithOtherData() {
        QFETCH(QString, choice);
        QFETCH(QString, mode);
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(app.button(QStringLiteral("Nuovo cliente")));
        // Lower case and two blanks still find "Rossi Marco", so the comparison of names ignores
        // both. The telephone differs from the stored one, which makes it a namesake with other
        // data.
        app.fill(QStringLiteral("Ragione sociale / Nome"), QStringLiteral("rossi  marco"));
        app.fill(QStringLiteral("Telefono"), QStringLiteral("+39 333 0000000"));
        app.press(app.button(QStringLiteral("Crea cliente")));
        QVERIFY(app.until([&] { return screen->form()->conflictCard() != nullptr; }));
        // Nothing may be stored while the user has yet to choose.
        QCOMPARE(app.sent("POST", kClientiPath).size(), 0);
        const QStringList texts = test::textsIn(screen->form()->conflictCard());
        QVERIFY(texts.contains(QStringLiteral(
            "Esiste già un cliente chiamato Rossi Marco ma con dati diversi (città: Caravaggio, "
            "telefono: +39 347 5521903). Vuoi sovrascriverlo o crearne uno nuovo distinto?")));
        // The bar keeps its save button.
        QVERIFY(app.button(QStringLiteral("Crea cliente")));

        app.press(app.button(choice));
        QVERIFY(app.until([&] { return screen->detail() != nullptr; }));
        // The create request is sent only now, with the choice in "resolveMode" and the namesake
        // in "matchId". The telephone shows that the typed data travel with it in both cases.
        const Json sent = app.body("POST", kClientiPath);
        QCOMPARE(dumped(sent["resolveMode"]), dumped(Json(mode.toStdString())));
        QCOMPARE(dumped(sent["matchId"]), dumped(Json(2)));
        QCOMPARE(dumped(sent["telefono"]), dumped(Json("+39 333 0000000")));
        // Overwriting keeps the existing client and its id 2, while a duplicate gets a new id
        // beyond the first 40.
        if (mode == u"overwrite")
            QCOMPARE(screen->detail()->cliente().id(), 2);
        else
            QVERIFY(screen->detail()->cliente().id() > 40);
    }

    // Outcomes of the check other than a namesake with other data go on to create.
    void checkOutcomesThatCreate_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no match") << QByteArray(R"({"status":"no_match"})");
        QTest::newRow("same data") << QByteArray(R"({"status":"match_same","existing":{"id":2}})");
        // The card needs a record to describe. With "match_diff" but no usable "existing" there is
        // nothing to show, so the form goes on to create instead of leaving the user stuck.
        QTest::newRow("other data but no record") << QByteArray(R"({"status":"match_diff"})");
        QTest::newRow("existing that is no object")
            << QByteArray(R"({"status":"match_diff","existing":null})");
    }
    void checkOutcomesThatCreate() {
        QFETCH(QByteArray, answer);
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.service.addRule(
            rule("POST", kConflictCheckPath, 200, service::Json::parse(answer.toStdString())));
        app.press(app.button(QStringLiteral("Nuovo cliente")));
        app.fill(QStringLiteral("Ragione sociale / Nome"), QStringLiteral("Nuovi Spazi"));
        app.press(app.button(QStringLiteral("Crea cliente")));
        QVERIFY(app.until([&] { return screen->detail() != nullptr; }));
        QCOMPARE(app.sent("POST", kClientiPath).size(), 1);
        // No "resolveMode" goes out: nobody was asked to choose, so this is a plain create.
        QVERIFY(!app.body("POST", kClientiPath).contains("resolveMode"));
    }

    // Failures keep the form with its line; a failed re-read after the service stored the
    // record still counts as saved, so nothing is created twice.
    void saveFailures() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(app.button(QStringLiteral("Nuovo cliente")));
        app.fill(QStringLiteral("Ragione sociale / Nome"), QStringLiteral("Nuovi Spazi"));
        VButton* save = app.button(QStringLiteral("Crea cliente"));

        // The first round fails at the duplicate check. In the second the check passes, its rule
        // being used up, and the create itself fails. Both must end with the same message and a
        // button that can be pressed again.
        for (const QString& path : {kConflictCheckPath, kClientiPath}) {
            app.service.addRule(rule("POST", path, 500));
            app.press(save);
            QVERIFY(app.until([&] { return !screen->form()->isSaving(); }));
            QCOMPARE(screen->form()->formError()->message(),
                     std::optional<QString>(ClienteFormView::saveFailed()));
            QVERIFY(screen->form()->formError()->isVisible());
            QVERIFY(ClientiApp::enabled(save));
        }
        // Only the second round got as far as the create, so a failed check does not store
        // anything.
        QCOMPARE(app.sent("POST", kClientiPath).size(), 1);

        // Now the create succeeds and the read of the list that follows it fails. The summary must
        // come up all the same, from the stored record.
        app.service.addRule(rule("GET", kClientiPath, 500));
        app.press(save);
        QVERIFY(app.until([&] { return screen->detail() != nullptr; }));
        // One create that failed and one that succeeded. A third would mean that the client had
        // been sent again after being stored.
        QCOMPARE(app.sent("POST", kClientiPath).size(), 2);
        QCOMPARE(screen->detail()->cliente().nome(), QStringLiteral("Nuovi Spazi"));
        QVERIFY(screen->detail()->cliente().id() > 40);
        // From the summary, the form edits the stored record.
        app.press(app.button(QStringLiteral("Modifica")));
        // An editing form saves to the existing record, so pressing save from here does not create
        // the client a second time.
        QVERIFY(screen->form() && screen->form()->isEdit());
    }

    // Editing: no check, all twelve keys, the summary after; failures word it as an update.
    void editClient() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(ClientiApp::iconButton(app.row(QStringLiteral("Rossi Marco")),
                                         QStringLiteral("Modifica")));
        QVERIFY(screen->form());
        QCOMPARE(screen->viewKey(), QStringLiteral("form-2"));
        QVERIFY(test::textsIn(screen->form()->bar())
                    .contains(QStringLiteral("Modifica — Rossi Marco")));
        app.fill(QStringLiteral("Telefono"), QStringLiteral("+39 347 0000001"));
        VButton* save = app.button(QStringLiteral("Salva modifiche"));

        // Fails the first update only; the second press below goes through with the same form and
        // the same data.
        app.service.addRule(rule("PATCH", kClientiPath + QStringLiteral("/2"), 500));
        app.press(save);
        QVERIFY(app.until([&] { return !screen->form()->isSaving(); }));
        QCOMPARE(screen->form()->formError()->message(),
                 std::optional<QString>(ClienteFormView::updateFailed()));

        app.press(save);
        QVERIFY(app.until([&] { return screen->detail() != nullptr; }));
        QCOMPARE(app.sent("POST", kConflictCheckPath).size(), 0);
        const Json body = app.body("PATCH", kClientiPath + QStringLiteral("/2"));
        // All fields are sent although only the telephone changed, so the untouched ones must come
        // from the stored record, as the name checked below does.
        QCOMPARE(body.size(), std::size_t(12));
        QCOMPARE(dumped(body["telefono"]), dumped(Json("+39 347 0000001")));
        QCOMPARE(dumped(body["nomeRagioneSociale"]), dumped(Json("Rossi Marco")));
        QCOMPARE(screen->detail()->cliente().telefono(),
                 std::optional<QString>(QStringLiteral("+39 347 0000001")));
        // Only the start of the key is compared: "det-" and the client's id, followed by a part
        // that this test leaves open.
        QVERIFY(screen->viewKey().startsWith(QStringLiteral("det-2-")));
        QVERIFY(app.toasts().contains(QStringLiteral("Cliente aggiornato.")));
    }

    // Cancelling an existing client's form goes back to its summary, a new one's to the list.
    void cancelling() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(ClientiApp::iconButton(app.row(QStringLiteral("Rossi Marco")),
                                         QStringLiteral("Modifica")));
        app.press(app.button(QStringLiteral("Annulla")));
        QVERIFY(screen->detail());
        QCOMPARE(screen->detail()->cliente().id(), 2);
        app.press(app.button(QStringLiteral("Clienti")));
        QVERIFY(app.until([&] { return screen->list() != nullptr; }));
        app.press(app.button(QStringLiteral("Nuovo cliente")));
        app.press(app.button(QStringLiteral("Annulla")));
        QVERIFY(app.until([&] { return screen->list() != nullptr; }));
        QVERIFY(screen->viewKey().isEmpty());
    }

    // A stored code that is malformed shows its line at once and blocks saving.
    void storedMalformedCode() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        // Client 12's recipient code has six characters.
        app.press(ClientiApp::iconButton(app.row(QStringLiteral("Comune di Fara Gera d'Adda")),
                                         QStringLiteral("Modifica")));
        QVERIFY(screen->form());
        QVERIFY(screen->form()->sdiError()->isVisible());
        VButton* save = app.button(QStringLiteral("Salva modifiche"));
        QVERIFY(!ClientiApp::enabled(save));
        // The code is optional, so emptying the field is enough to allow saving again; only a code
        // that is present and malformed blocks it.
        app.fill(QStringLiteral("Codice destinatario (SDI)"), QString());
        QVERIFY(ClientiApp::enabled(save));
    }

    // A foreign address opens in foreign mode and keeps its country when switched back and
    // forth; in Italian mode the country goes out empty.
    void foreignAddress() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        const Cliente estero = [&] {
            for (const Cliente& c : screen->listed())
                if (c.id() == 38)
                    return c;
            return Cliente();
        }();
        // Covers two things: that client 38 was found, since a default Cliente stands in the way
        // otherwise, and that it has a country, which is dereferenced further down.
        QVERIFY(estero.paese());
        app.press(ClientiApp::iconButton(app.row(estero.nome()), QStringLiteral("Modifica")));
        ClienteFormView* form = screen->form();
        QVERIFY(form && form->estero());
        QVERIFY(form->address()->paeseField());
        app.press(form->address()->modeRow());
        QVERIFY(!form->estero());
        app.press(form->address()->modeRow());
        QVERIFY(form->estero());
        // The country is still there after going from foreign to Italian and back, so switching
        // modes hides it without throwing it away.
        QCOMPARE(form->address()->paeseField()->text(), *estero.paese());
        // The third switch leaves the form in Italian mode with the country still remembered,
        // which is the case where it must not go out.
        app.press(form->address()->modeRow());
        app.press(app.button(QStringLiteral("Salva modifiche")));
        QVERIFY(app.until([&] { return screen->detail() != nullptr; }));
        QCOMPARE(dumped(app.body("PATCH", kClientiPath + QStringLiteral("/38"))["paese"]),
                 dumped(Json("")));
    }

    // ---- the summary -------------------------------------------------------------------------

    void summaryInvoicingData_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("warning");
        QTest::newRow("neither code nor address") << "Rossi Marco" << true;
        QTest::newRow("certified address only") << "Condominio Le Betulle" << false;
    }
    void summaryInvoicingData() {
        QFETCH(QString, name);
        QFETCH(bool, warning);
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(app.row(name));
        ClienteDetailView* detail = screen->detail();
        QVERIFY(detail);
        const QStringList texts = test::textsIn(detail);
        // The warning appears only when the recipient code and the certified address are both
        // missing; either one is enough for invoicing.
        QCOMPARE(texts.contains(ClienteDetailView::noCodeWarning()), warning);
        QCOMPARE(texts.contains(QStringLiteral("Non indicata")), warning);
        // Expected for both clients: neither has a recipient code, whatever the state of the
        // certified address.
        QVERIFY(texts.contains(QStringLiteral("Non indicato")));
        // Copy beside present values only, never beside the address or the country: tax
        // number, telephone, e-mail, and the certified address when there is one.
        int copies = 0;
        for (VIconButton* button : detail->findChildren<VIconButton*>())
            copies += button->isVisible() && button->options().tooltip == u"Copia";
        QCOMPARE(copies, warning ? 3 : 4);
    }

    void summaryCopyAndMail() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(app.row(QStringLiteral("Condominio Le Betulle")));
        ClienteDetailView* detail = screen->detail();
        QVERIFY(detail);
        // Several values have a "Copia" icon, so the search for it is limited to the block
        // labelled "Telefono".
        QWidget* telefono = test::labelled(detail, QStringLiteral("Telefono"));
        app.press(ClientiApp::iconButton(telefono, QStringLiteral("Copia")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("+39 035 218844"));
        QVERIFY(app.toasts().contains(QStringLiteral("Copiato.")));

        // Two recipients, joined and encoded as one component.
        detail->picker()->toggle(QStringLiteral("contabilita@studiocolombo.it"));
        app.pass(50);
        QCOMPARE(detail->mailTo(),
                 QStringLiteral("amministratore@lebetulle.it, contabilita@studiocolombo.it"));
        app.press(detail->mailButton());
        // The whole list is one query value, so the comma becomes %2C and the blank after it %20.
        // Left as they are, they could break up the address of the page.
        QCOMPARE(app.location(), QStringLiteral("/mail?to=amministratore%40lebetulle.it%2C%20"
                                                "contabilita%40studiocolombo.it"));
    }

    // Unticking every recipient takes the picker and "Invia mail" away.
    void summaryWithoutRecipients() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(app.row(QStringLiteral("Rossi Marco")));
        ClienteDetailView* detail = screen->detail();
        QVERIFY(detail && detail->mailButton());
        // It is the only address ticked, so switching it off leaves no recipient at all.
        detail->picker()->toggle(QStringLiteral("marco.rossi71@gmail.com"));
        app.pass(50);
        QVERIFY(!detail->mailButton());
        // buttonNow() and not button(), which would wait out its full limit for a button that is
        // meant to be absent.
        QVERIFY(!app.buttonNow(QStringLiteral("Invia mail")));
    }

    void extraAddresses() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(app.row(QStringLiteral("Rossi Marco")));
        ClienteDetailView* detail = screen->detail();
        QVERIFY(detail);
        // The extra addresses are read when the summary opens; the line for "none" must be there
        // before the test adds one.
        QVERIFY(app.until(
            [&] { return test::textsIn(detail).contains(ClienteDetailView::noExtraEmails()); }));
        // Blanks do not enable the button: an empty address is never sent.
        detail->addField()->replaceText(QStringLiteral("   "));
        QVERIFY(!ClientiApp::enabled(detail->addButton()));

        detail->addField()->replaceText(QStringLiteral("nonvalido"));
        app.press(detail->addButton());
        QVERIFY(app.until([&] { return !app.toasts().isEmpty(); }));
        QCOMPARE(app.toasts(), QStringList{QStringLiteral("Indirizzo email non valido. (errore)")});
        // The refused text stays in the field so that the user can correct it; after a success,
        // further down, the field is emptied.
        QCOMPARE(detail->addField()->text(), QStringLiteral("nonvalido"));

        detail->addField()->replaceText(QStringLiteral(" ufficio@rossi.it "));
        app.press(detail->addButton());
        QVERIFY(app.until([&] { return detail->chipTexts() == QStringList{"ufficio@rossi.it"}; }));
        QCOMPARE(dumped(app.body("POST", kClientiPath + QStringLiteral("/2/emails"))),
                 dumped(Json{{"email", "ufficio@rossi.it"}, {"etichetta", nullptr}}));
        QCOMPARE(detail->addField()->text(), QString());

        // value(0) gives null for an empty list, which press() reports as a failure where an index
        // would end the whole run.
        app.press(detail->chipRemovers().value(0));
        QVERIFY(app.until([&] { return detail->chipTexts().isEmpty(); }));
        int removals = 0;
        // The path carries the id of the address, which the test does not know, so the requests
        // are matched by prefix instead of through sent().
        for (const auto& request : app.service.received())
            removals += request.method == u"DELETE" &&
                        request.path.startsWith(kClientiPath + QStringLiteral("/emails/"));
        QCOMPARE(removals, 1);
    }

    // Enter in the extra-address field does what the button beside it does: blanks send
    // nothing (and leave the button off), an address goes trimmed.
    void extraAddressByEnter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");  // empty: no request
        QTest::newRow("blanks") << QStringLiteral("   ") << QString();
        QTest::newRow("an address between blanks")
            << QStringLiteral("  cantiere@rossi.it ") << QStringLiteral("cantiere@rossi.it");
    }
    void extraAddressByEnter() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.press(app.row(QStringLiteral("Rossi Marco")));
        ClienteDetailView* detail = screen->detail();
        QVERIFY(detail);
        QVERIFY(app.until(
            [&] { return test::textsIn(detail).contains(ClienteDetailView::noExtraEmails()); }));
        QWidget* editor = detail->addField()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, typed);
        app.pass(50);
        // The button follows the trimmed text: off for three blanks, on for an address with blanks
        // around it.
        QCOMPARE(ClientiApp::enabled(detail->addButton()), !sent.isEmpty());
        // From here on only what Enter causes is counted.
        app.service.clearReceived();
        QTest::keyClick(editor, Qt::Key_Return);
        app.pass(300);
        const QString path = kClientiPath + QStringLiteral("/2/emails");
        if (sent.isEmpty()) {
            QVERIFY(app.sent("POST", path).isEmpty());
            // The blanks stay as typed, which shows that Enter did not go through an add that
            // clears the field.
            QCOMPARE(detail->addField()->text(), typed);
            return;
        }
        QVERIFY(app.until([&] { return detail->chipTexts() == QStringList{sent}; }));
        QCOMPARE(dumped(app.body("POST", path)),
                 dumped(Json{{"email", sent.toStdString()}, {"etichetta", nullptr}}));
    }

    // Sites linked to the client, and none while they load or when they fail.
    void linkedSites() {
        ClientiApp app;
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        // Spent on the first client's sites. The second client opened below gets its sites, so one
        // failure does not carry over to another summary.
        app.service.addRule(rule("GET", QStringLiteral("/api/webchat/cantieri*"), 500));
        app.press(app.row(QStringLiteral("Rossi Marco")));
        QVERIFY(screen->detail());
        // Checked soon after opening and again half a second later, to cover both the time of
        // loading and the time after the failure.
        QVERIFY(test::textsIn(screen->detail()).contains(ClienteDetailView::noSites()));
        app.pass(500);
        QVERIFY(screen->detail()->siteNames().isEmpty());
        QVERIFY(test::textsIn(screen->detail()).contains(ClienteDetailView::noSites()));

        app.press(app.button(QStringLiteral("Clienti")));
        QVERIFY(app.until([&] { return screen->list() != nullptr; }));
        app.press(app.row(QStringLiteral("Condominio Le Betulle")));
        QVERIFY(app.until([&] { return !screen->detail()->siteNames().isEmpty(); }));
        QVERIFY(!test::textsIn(screen->detail()).contains(ClienteDetailView::noSites()));
    }

    // The city picker near the foot of the client's form, searched for a town with one
    // municipality: the search opens under its box (the field being typed in stays by it), its
    // only result stands whole inside it, and nothing of the form shows through it.
    void cityPickerOpensUnderItsBox_data() { viewPictures_data(); }
    void cityPickerOpensUnderItsBox() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        ClientiApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        app.press(app.row(QStringLiteral("Condominio Le Betulle")));
        app.press(app.button(QStringLiteral("Modifica")));
        QVERIFY(screen->form());
        app.pass(600);
        auto* picker = screen->form()->findChild<ComunePicker*>();
        QVERIFY(picker && picker->isVisible());
        // The click is sent directly because press() also waits, while here the opening of the
        // search is waited for explicitly on the next line.
        QTest::mouseClick(picker->box(), Qt::LeftButton, {}, picker->box()->rect().center());
        QVERIFY(app.until([&] { return picker->search() != nullptr; }));
        QTest::keyClicks(picker->search()->field()->editor(), QStringLiteral("Treviglio"));
        // One result alone could be a passing state while a request is running, so the picker must
        // also be idle.
        QVERIFY(app.until([&] {
            return picker->search() && picker->search()->results().size() == 1 &&
                   !picker->search()->isBusy();
        }));
        app.pass(1200);
        const QImage shot = app.view.grab().toImage();
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("clienti-citta-%1-%2.png")
                                   .arg(phone ? u"phone" : u"desktop", dark ? u"dark" : u"light")));

        VPopoverState& state = picker->popover()->state();
        QVERIFY(!state.opensAbove());
        const QRect box = test::placeIn(picker->box(), &app.view);
        const QRect surface = test::placeIn(state.surface(), &app.view);
        // Strictly below the box, so that the text being typed is never covered.
        QVERIFY(surface.top() > box.bottom());
        QCOMPARE(picker->search()->items().size(), 1);
        const QRect item = test::placeIn(picker->search()->items().front(), &app.view);
        QVERIFY2(surface.contains(item), "the only result is cut by the popover's edge");
        // Right of the result's words and under them the surface is one plain colour: the form
        // under the popover does not show through it.
        const QRect plain(surface.left() + surface.width() * 3 / 5, item.top(), surface.width() / 3,
                          surface.bottom() - 4 - item.top());
        // Even a slight transparency would let the form's captions and borders add further colours
        // to the strip.
        QCOMPARE(test::distinctColours(shot, plain), 1);
    }

    // ---- pictures ----------------------------------------------------------------------------

    // The form and the summary, light and dark, desktop and phone: each drawn in its theme
    // with its content, kept when VELLUTARA_SHOTS names a folder.
    void viewPictures_data() { test::addThemeRows(); }
    void viewPictures() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        ClientiApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        ClientiScreen* screen = app.open();
        QVERIFY(screen);
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        const QString suffix = QStringLiteral("%1-%2.png")
                                   .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // The checks in here return from the lambda only, so after a bad picture the test still
        // goes on to the next view, with the failure recorded.
        const auto keep = [&](QWidget* view, const QString& name) {
            app.pass(1200);
            const QImage shot = app.view.grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            VERIFY_SHOT(test::blankFault(shot, test::placeIn(view, &app.view)));
            QVERIFY(test::saveShot(shot, name + suffix));
        };
        app.press(app.row(QStringLiteral("Condominio Le Betulle")));
        QVERIFY(screen->detail());
        // The sites come after the summary itself, and the picture is meant to show them.
        QVERIFY(app.until([&] { return !screen->detail()->siteNames().isEmpty(); }));
        keep(screen->detail(), QStringLiteral("clienti-riepilogo-"));
        app.press(app.button(QStringLiteral("Modifica")));
        QVERIFY(screen->form());
        keep(screen->form(), QStringLiteral("clienti-form-"));
        // Leaving takes two steps: "Annulla" goes from the form to the summary, "Clienti" from
        // there to the list, where "Nuovo cliente" is offered.
        app.press(app.button(QStringLiteral("Annulla")));
        app.press(app.button(QStringLiteral("Clienti")));
        QVERIFY(app.until([&] { return screen->list() != nullptr; }));
        app.press(app.button(QStringLiteral("Nuovo cliente")));
        // The name of an existing client with another telephone, which brings up the card with the
        // two resolutions for the last picture.
        app.fill(QStringLiteral("Ragione sociale / Nome"), QStringLiteral("Rossi Marco"));
        app.fill(QStringLiteral("Telefono"), QStringLiteral("+39 333 0000000"));
        app.press(app.button(QStringLiteral("Crea cliente")));
        QVERIFY(app.until([&] { return screen->form()->conflictCard() != nullptr; }));
        keep(screen->form(), QStringLiteral("clienti-conflitto-"));
    }
};

}  // namespace

// The test class is declared in a .cpp file, so the output of moc has to be included after it;
// without that the Q_OBJECT members would not be defined.
VELLUTARA_TEST_MAIN(TestClientiScreen)
#include "tst_clienti_screen.moc"
