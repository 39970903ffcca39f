// The Microsoft 365 and Google Drive sections, the extra channels and the connector assistant,
// each shown on its own over the stand-in service: which view a section shows for which
// answer, the app's codes sent trimmed and the secret kept from the assistant, linking an
// account through the consent page with the 41 re-reads, a refused address reported, unlinking
// at once, the mail split, the channel cards and their widths, and the assistant's answers.

#include "../widgets/profile_app.h"
#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_icon_button.h"
#include "controls/v_switch.h"
#include "core/app_fonts.h"
#include "core/canali_api.h"
#include "core/lucide_icons.h"
#include "core/ui_fields.h"
#include "fake_channels.h"
#include "kit/layout_builder.h"
#include "read_faults.h"
#include "screens/connettori/canali_section.h"
#include "screens/connettori/connector_wizard.h"
#include "screens/connettori/google_drive_section.h"
#include "screens/connettori/m365_section.h"
#include "screens/connettori/open_url.h"
#include "shots.h"
#include "state/shared_state.h"
#include "suite_main.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace vellutara;
using service::Json;
using test::ProfileApp;

namespace {

// The two account bases are extended by the tests with "/app-config", "/accounts", "/connect",
// "/<id>" and "/<id>/mail-split". kChannels is itself the address that lists the extra channels.
const QString kMsBase = QStringLiteral("/api/webchat/connectors/microsoft365");
const QString kGoogleBase = QStringLiteral("/api/webchat/connectors/google-drive");
const QString kChannels = QStringLiteral("/api/webchat/connectors");
const QString kWizard = QStringLiteral("/api/webchat/connectors/chat");

// Taken from the section, so a tick in these tests remains one polling interval if the interval
// changes.
constexpr int kPoll = AppConnectorSection::kPollIntervalMs;

// The sections under test in the page's scroll, 16 pixels apart, as the page stacks them.
QWidget* page(std::vector<QWidget*> sections) {
    std::vector<kit::Node> column{kit::tree::spacing(16)};
    for (QWidget* each : sections) column.push_back(each);
    // The spacer at the end takes the height left over, so the sections stay stacked at the top.
    column.push_back(kit::tree::Spacer());
    return pageScroll(kit::tree::Column(column).build());
}

// Finds the section by its type once the page is open. The callers use the result without a null
// check, so the page must hold a widget of that type, and with two of them only the first would be
// returned.
template <class T>
T* only(ProfileApp& app) {
    return app.page->findChild<T*>();
}

// The answer of the next GET of `path`, whatever the stand-in holds.
void answerNext(ProfileApp& app, const QString& path, const Json& answer,
                const char* method = "GET") {
    // The rule gives a successful status along with the body, so a malformed answer reaches the
    // section as a 200. That tests how the content is read; failed requests are set up with
    // failNext() or failedRead() instead.
    app.service.addRule(Json{{"method", method},
                             {"path", path.toStdString()},
                             {"action", "status"},
                             {"status", 200},
                             {"body", answer}});
}

// What a browser does with the consent address: it asks for it, and the provider's callback
// links the account.
bool consent(const QUrl& address) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(address));
    const bool finished = test::waitUntil([reply] { return reply->isFinished(); });
    // A reply still under way reports NoError too, so `finished` has to be part of the result, or
    // a timeout would pass for a consent that was given.
    const bool ok = finished && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

QStringList rowTitles(const AppConnectorSection* section) {
    QStringList titles;
    for (const AccountRow* row : section->rows()) titles << row->title();
    return titles;
}

}  // namespace

// Each test builds its own ProfileApp, opens the sections it needs for one of two users, and waits
// with until() before it looks at widgets or at the requests the service received. The owner has
// two Microsoft accounts, one Google account and six channels; the Restauri user has neither app
// configured and no channels. Rules for the service are added before the step that sends the
// request they are meant for.
class TestConnectorApps : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;

    bool open(ProfileApp& app, const QString& email, std::vector<QWidget*> sections,
              QSize size = QSize(1200, 900), const VTokens& tokens = VTokens::light()) {
        // The lambda refers to the local `sections` and moves it away, so start() has to build the
        // page before it returns, and only once: a second call would find the vector empty.
        return app.start(
            email, [&] { return page(std::move(sections)); }, size, tokens);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // A new FakePlatform for each test and data row, so the addresses recorded as opened and the
    // systemAccepts setting do not carry over. cleanup() runs after the test function has
    // returned, when its ProfileApp is already gone.
    void init() { platform_ = std::make_unique<test::FakePlatform>(); }
    void cleanup() { platform_.reset(); }

    // Only the JSON true counts as configured; anything else, or a failed read, shows the
    // guide. While the answer is on its way the section takes no room at all.
    void configurationPicksTheView_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accounts");
        QTest::newRow("true") << R"({"configured": true})" << true;
        // The text "true" and the number 1 are values that a loose conversion to bool would
        // accept, and these rows keep the check strict.
        QTest::newRow("text") << R"({"configured": "true"})" << false;
        QTest::newRow("one") << R"({"configured": 1})" << false;
        QTest::newRow("absent") << R"({})" << false;
        QTest::newRow("not an object") << R"([true])" << false;
    }
    void configurationPicksTheView() {
        QFETCH(QString, answer);
        QFETCH(bool, accounts);
        ProfileApp app;
        // The rule has to be there before open(), since the section asks for its configuration
        // once the page starts.
        answerNext(app, kMsBase + "/app-config", Json::parse(answer.toStdString()));
        QVERIFY(open(app, demo::kOwnerEmail, {new Microsoft365}));
        auto* section = only<Microsoft365>(app);
        // Waits only for the section to leave the hidden state, so a wrong view shows up in the
        // comparison below with both values rather than as a timeout.
        QVERIFY(app.until([&] { return section->view() != AppConnectorSection::View::hidden; }));
        QVERIFY(section->isVisible());
        QCOMPARE(section->view(),
                 accounts ? AppConnectorSection::View::accounts : AppConnectorSection::View::guide);
        // The button belongs to the guide, so its presence confirms the reported view by what is
        // really on the page.
        QCOMPARE(bool(app.button(QStringLiteral("Ho i due codici, incollali"))), !accounts);
    }

    // The rows come from the helper shared with other read tests; it provides the `fault` column
    // fetched below.
    void failedConfigurationShowsTheGuide_data() { test::addReadFaultRows(); }
    void failedConfigurationShowsTheGuide() {
        QFETCH(service::ControlRule::Action, fault);
        ProfileApp app;
        // Set before the app starts, so that a read which hangs is given up within the time this
        // test waits.
        app.receiveTimeoutMs = test::kHungReadTimeoutMs;
        app.service.addRule(test::failedRead((kGoogleBase + "/app-config").toUtf8(), fault));
        QVERIFY(open(app, demo::kOwnerEmail, {new GoogleDrive}));
        auto* section = only<GoogleDrive>(app);
        QVERIFY(app.until([&] { return section->view() == AppConnectorSection::View::guide; }));
        QVERIFY(section->guide());
    }

    // The guide's addresses are the service's own; the two links open the providers' consoles.
    void guideAddressesFollowTheService() {
        ProfileApp app;
        QVERIFY(open(app, demo::kRestauriEmail, {new Microsoft365, new GoogleDrive}));
        // Each section reads its configuration by itself, so both guides have to be in place
        // before the texts are collected.
        QVERIFY(app.until([&] { return app.page->findChildren<SetupGuide*>().size() == 2; }));
        const QString base = app.service.baseUrl().toString();
        QStringList codes;
        for (const Code* code : app.page->findChildren<Code*>()) codes << code->text();
        // The codes are listed in page order. The three Google scopes form one block joined by
        // line breaks, which makes four entries rather than six. The addresses are built from the
        // running service, and the host is expected without scheme or port.
        QCOMPARE(codes, (QStringList{
                            base + "/api/webchat/connectors/microsoft365/callback",
                            app.service.baseUrl().host(),
                            "https://www.googleapis.com/auth/drive\n"
                            "https://www.googleapis.com/auth/userinfo.email\n"
                            "https://www.googleapis.com/auth/userinfo.profile",
                            base + "/api/webchat/connectors/google-drive/callback",
                        }));
        const QList<Link*> links = app.page->findChildren<Link*>();
        QCOMPARE(links.size(), 2);
        // The fake platform records the address instead of starting a browser, so both links can
        // be pressed in a row.
        for (Link* link : links) app.press(link->surface());
        QCOMPARE(platform_->urlOpener->opened,
                 (QList<QUrl>{QUrl("https://entra.microsoft.com/"),
                              QUrl("https://console.cloud.google.com/")}));
        // The steps are found by their object name, "passo". The Microsoft guide comes first on
        // the page and has seven; the Google one has six.
        for (SetupGuide* guide : app.page->findChildren<SetupGuide*>())
            QCOMPARE(guide->findChildren<QWidget*>(QStringLiteral("passo")).size(),
                     guide == app.page->findChildren<SetupGuide*>().first() ? 7 : 6);
    }

    // Blanks alone keep "Salva e continua" off; the codes go trimmed; the secret's field is
    // never described to the assistant; after the save the section vanishes while the
    // configuration is read again, then shows the accounts.
    void savingTheApp() {
        ProfileApp app;
        QVERIFY(open(app, demo::kRestauriEmail, {new Microsoft365}));
        auto* section = only<Microsoft365>(app);
        QVERIFY(app.until([&] { return section->guide(); }));
        // The fields stay behind this button: pressing it opens the form and takes the button
        // itself away.
        app.press(app.button(QStringLiteral("Ho i due codici, incollali")));
        SetupGuide* guide = section->guide();
        QVERIFY(guide->formShown());
        QVERIFY(!app.button(QStringLiteral("Ho i due codici, incollali")));

        // The button is tried with blanks in both fields, then with a real id next to a blank
        // secret, and only then with both filled. This shows that each field is needed and that
        // blanks do not count as content.
        app.type(guide->idField(), QStringLiteral("   "));
        app.type(guide->secretField(), QStringLiteral("  "));
        QVERIFY(!ProfileApp::enabled(guide->saveButton()));
        app.retype(guide->idField(), QStringLiteral("  3f2b8c1e-app  "));
        QVERIFY(!ProfileApp::enabled(guide->saveButton()));
        app.retype(guide->secretField(), QStringLiteral(" s3gr3to~valore "));
        QVERIFY(ProfileApp::enabled(guide->saveButton()));

        // With no snapshot at all this becomes the text "null", and the check for the id field
        // below then fails and prints it.
        const QString described =
            QString::fromStdString(UiFields::snapshot().value_or(Json()).dump());
        // Finding the id field proves that the snapshot covers this form. Without it the two
        // absences below would also hold for an empty snapshot.
        QVERIFY2(described.contains(QStringLiteral("ID applicazione (client)")),
                 qPrintable(described));
        // Neither the word used for the secret nor the typed value may appear, so leaving out the
        // value alone would not be enough.
        QVERIFY(!described.contains(QStringLiteral("segreto")));
        QVERIFY(!described.contains(QStringLiteral("s3gr3to")));

        // Added after the first read, so it slows down the one that follows the save. Without
        // those 300 ms the hidden state could be over before until() has seen it.
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", (kMsBase + "/app-config").toStdString()},
                                 {"action", "delay"},
                                 {"ms", 300}});
        // newToasts() returns the messages since its last call and so empties the list. The
        // discarded result makes the later comparison see only what the save produces;
        // newToastsPeek() looks without emptying.
        app.newToasts();
        app.press(guide->saveButton());
        QVERIFY(app.until([&] { return section->view() == AppConnectorSection::View::hidden; }));
        QVERIFY(!section->isVisible());
        // Compared as exact text: "  3f2b8c1e-app  " has lost its outer blanks, the secret has
        // too, and the tilde inside the secret is kept.
        QCOMPARE(ProfileApp::body(app.sent(QStringLiteral("POST"), kMsBase + "/app-config").last()),
                 QStringLiteral(R"({"clientId":"3f2b8c1e-app","clientSecret":"s3gr3to~valore"})"));
        QVERIFY(app.until([&] { return section->view() == AppConnectorSection::View::accounts; }));
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("App Microsoft configurata.")});
        QVERIFY(app.button(QStringLiteral("Collega un altro account Microsoft")));
    }

    void refusedCodesKeepTheForm() {
        ProfileApp app;
        QVERIFY(open(app, demo::kRestauriEmail, {new GoogleDrive}));
        auto* section = only<GoogleDrive>(app);
        QVERIFY(app.until([&] { return section->guide(); }));
        app.press(app.button(QStringLiteral("Ho i due codici, incollali")));
        SetupGuide* guide = section->guide();
        app.type(guide->idField(), QStringLiteral("1234.apps.googleusercontent.com"));
        app.type(guide->secretField(), QStringLiteral("sbagliato"));
        app.failNext(QStringLiteral("POST"), kGoogleBase + "/app-config", 400);
        app.newToasts();
        app.press(guide->saveButton());
        // The toast and the end of the saving state need not come together, so both are awaited
        // before the form is examined.
        QVERIFY(app.until([&] { return !guide->saving() && !app.newToastsPeek().isEmpty(); }));
        // In the lists these tests compare, a message that reports a failure starts with "!",
        // while one for a success has no mark.
        QCOMPARE(
            app.newToasts(),
            QStringList{QStringLiteral("!Client ID o Secret non validi, controlla e riprova.")});
        // The same guide object must still be there: a rebuilt one would have an empty form and
        // the user would have to paste the codes again.
        QCOMPARE(section->guide(), guide);
        QCOMPARE(guide->idField()->editor()->property("text").toString(),
                 QStringLiteral("1234.apps.googleusercontent.com"));
        QVERIFY(ProfileApp::enabled(guide->saveButton()));
        // One read, the one made on opening: a refused save does not ask for the configuration
        // again.
        QCOMPARE(app.sent(QStringLiteral("GET"), kGoogleBase + "/app-config").size(), 1);
    }

    // After a connect the list is read again every 3 s, 41 times in all, even though the new
    // account shows up at the first re-read; a second connect starts the count again.
    void connectingPollsTheAccounts_data() {
        QTest::addColumn<int>("secondConnectAfter");  // ticks; 0: no second connect
        QTest::addColumn<int>("reads");
        // A single connect gives 41 reads. With a second one after five ticks the five already
        // made are followed by a full new series, 5 + 41 = 46.
        QTest::newRow("one connect") << 0 << 41;
        QTest::newRow("again after five") << 5 << 46;
    }
    void connectingPollsTheAccounts() {
        QFETCH(int, secondConnectAfter);
        QFETCH(int, reads);
        ProfileApp app;
        QVERIFY(open(app, demo::kOwnerEmail, {new Microsoft365}));
        auto* section = only<Microsoft365>(app);
        QVERIFY(app.until([&] { return section->rows().size() == 2; }));
        QCOMPARE(rowTitles(section), (QStringList{"Ufficio tecnico", "archivio@edilferri.it"}));

        app.newToasts();
        // Forgets the reads made while the page loaded, so that accountReads() counts from the
        // connect on.
        app.service.clearReceived();
        app.press(section->connectButton());
        QVERIFY(app.until([&] { return section->polling(); }));
        QCOMPARE(app.newToasts(),
                 QStringList{QStringLiteral(
                     "Completa l'accesso nel browser: gli account si aggiornano qui da soli.")});
        QCOMPARE(ProfileApp::body(app.sent(QStringLiteral("POST"), kMsBase + "/connect").last()),
                 QStringLiteral("{}"));
        QCOMPARE(platform_->urlOpener->opened.size(), 1);
        // The test plays the browser with the address the fake platform recorded. This links the
        // third account at the service before the first tick, which is why the row is expected at
        // that tick.
        QVERIFY(consent(platform_->urlOpener->opened.last()));

        const auto accountReads = [&] {
            return app.sent(QStringLiteral("GET"), kMsBase + "/accounts").size();
        };
        int expected = 0;
        for (int tick = 1; tick <= reads; ++tick) {
            // Reached at tick 6, after five reads. The reset of pollCount() is awaited before the
            // clock moves, so the next tick already belongs to the new series.
            if (secondConnectAfter && tick == secondConnectAfter + 1) {
                app.press(section->connectButton());
                QVERIFY(app.until([&] { return section->pollCount() == 0 && !section->busy(); }));
            }
            app.advance(kPoll);
            ++expected;
            // One interval at a time, each waiting for its read to arrive. A read that fails to
            // come is reported with the number of its tick, and one too many breaks the count that
            // follows.
            QVERIFY2(app.until([&] { return accountReads() == expected; }),
                     qPrintable(QStringLiteral("tick %1: %2 reads").arg(tick).arg(accountReads())));
            if (tick == 1)
                QVERIFY(app.until([&] { return section->rows().size() == 3; }));
        }
        // The last of the expected reads ends the polling. Two further intervals then show that no
        // read comes late, which the flag alone would not prove.
        QVERIFY(!section->polling());
        app.advance(kPoll);
        app.advance(kPoll);
        app.settle();
        QCOMPARE(accountReads(), reads);
        QCOMPARE(rowTitles(section).last(), QStringLiteral("collegato100@edilferri.it"));
    }

    // A connect that fails, or an address the browser must not or does not open, is reported
    // and starts no polling.
    void connectThatCannotStart_data() {
        QTest::addColumn<QString>("answer");  // empty: the service fails
        QTest::addColumn<bool>("systemAccepts");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("message");
        // Built from the constant the code under test uses, so the text of the reason is kept in
        // one place.
        const QString refused = QStringLiteral("!Impossibile avviare il collegamento: ") +
                                kOpenUrlFailure + QLatin1Char('.');
        QTest::newRow("service fails")
            << QString() << true << 0
            << "!Impossibile avviare il collegamento. Controlla Client ID/Secret.";
        // The array holds an https address, yet the answer is not an object with a "url", so it
        // gets the same message as a failed request and nothing is opened.
        QTest::newRow("not an object") << R"(["https://x"])" << true << 0
                                       << "!Impossibile avviare il collegamento. Controlla "
                                          "Client ID/Secret.";
        QTest::newRow("file address") << R"({"url": "file:///etc/passwd"})" << true << 0 << refused;
        QTest::newRow("plain http elsewhere")
            << R"({"url": "http://login.example.com/consent"})" << true << 0 << refused;
        // The only row with one opened address: https passes the section's own check and the
        // system then declines it. The file and http addresses are refused earlier, so the system
        // is not asked and the count stays 0.
        QTest::newRow("browser refuses")
            << R"({"url": "https://login.microsoftonline.com/x"})" << false << 1 << refused;
    }
    void connectThatCannotStart() {
        QFETCH(QString, answer);
        QFETCH(bool, systemAccepts);
        QFETCH(int, opened);
        QFETCH(QString, message);
        ProfileApp app;
        QVERIFY(open(app, demo::kOwnerEmail, {new Microsoft365}));
        auto* section = only<Microsoft365>(app);
        QVERIFY(app.until([&] { return section->rows().size() == 2; }));
        // Changed only after the page has loaded, so it concerns just the opening caused by the
        // press below.
        platform_->urlOpener->systemAccepts = systemAccepts;
        if (answer.isEmpty())
            app.failNext(QStringLiteral("POST"), kMsBase + "/connect");
        else
            answerNext(app, kMsBase + "/connect", Json::parse(answer.toStdString()), "POST");
        app.newToasts();
        app.press(section->connectButton());
        // Waiting for the end of the busy state too makes sure the connect is over before the
        // polling flag is read.
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty() && !section->busy(); }));
        QCOMPARE(app.newToasts(), QStringList{message});
        QCOMPARE(platform_->urlOpener->opened.size(), opened);
        QVERIFY(!section->polling());
        // The button must work again, so that the user can retry once the cause is removed.
        QVERIFY(ProfileApp::enabled(section->connectButton()));
    }

    // Unlinking asks nothing; the list and the first account the rest of the App uses are both
    // read again. A failure leaves the row.
    void unlinking() {
        ProfileApp app;
        QVERIFY(open(app, demo::kOwnerEmail, {new Microsoft365}));
        auto* section = only<Microsoft365>(app);
        QVERIFY(app.until([&] { return section->rows().size() == 2; }));
        // The watch stands for the rest of the App, which uses the first account's id. The
        // callback is empty because the test reads the value through `first` whenever it needs it.
        auto first = app.container().watch(ms365AccountIdProvider, [] {});
        QVERIFY(app.until([&] { return first.read().value() == std::optional<qint64>(3); }));

        // The last row is account 4 and the first is account 3, so this failure hits only the
        // first of the two removals below.
        app.failNext(QStringLiteral("DELETE"), kMsBase + "/4");
        app.newToasts();
        app.press(section->rows().last()->removeButton());
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        QCOMPARE(app.newToasts(),
                 QStringList{QStringLiteral("!Impossibile scollegare l'account.")});
        QCOMPARE(section->rows().size(), 2);

        // Account 3 is removed because it is the one the provider holds: the value has to move
        // from 3 to 4. Removing account 4 would leave it at 3 and could not show that it was read
        // again.
        app.press(section->rows().first()->removeButton());
        QVERIFY(app.until([&] { return section->rows().size() == 1; }));
        // The row is gone and no dialog is open, so the press alone did the unlinking.
        QVERIFY(!app.openDialog());
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("Account scollegato.")});
        QCOMPARE(app.sent(QStringLiteral("DELETE"), kMsBase + "/3").size(), 1);
        QCOMPARE(rowTitles(section), QStringList{QStringLiteral("archivio@edilferri.it")});
        QVERIFY(app.until([&] { return first.read().value() == std::optional<qint64>(4); }));
    }

    // The title is the label, or the e-mail when the label is absent or empty, or nothing when
    // both are missing. Only the exact status "attivo" gives the filled badge "collegato"; other
    // statuses are shown as received, so "Attivo" with a capital stays unfilled.
    void accountRowTexts_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("filled");
        QTest::newRow("labelled") << R"({"label": "Ufficio", "config": {"email": "u@x.it"},
                                         "status": "attivo"})"
                                  << "Ufficio"
                                  << "u@x.it"
                                  << "collegato" << true;
        QTest::newRow("empty label") << R"({"label": "", "config": {"email": "u@x.it"},
                                            "status": "attivo"})"
                                     << "u@x.it"
                                     << "u@x.it"
                                     << "collegato" << true;
        QTest::newRow("no label") << R"({"config": {"email": "u@x.it"}, "status": "scaduto"})"
                                  << "u@x.it"
                                  << "u@x.it"
                                  << "scaduto" << false;
        QTest::newRow("nothing") << R"({"status": "Attivo"})"
                                 << ""
                                 << ""
                                 << "Attivo" << false;
    }
    void accountRowTexts() {
        QFETCH(QString, account);
        QFETCH(QString, title);
        QFETCH(QString, email);
        QFETCH(QString, badge);
        QFETCH(bool, filled);
        const Rec record = Rec::of(Json::parse(account.toStdString()));
        // The row is built directly from a record, with no app or service behind it and a remove
        // callback that does nothing.
        AccountRow row(lucide::kMail, record, [] {});
        QCOMPARE(row.title(), title);
        QCOMPARE(AccountRow::emailOf(record), email);
        QCOMPARE(row.badgeText(), badge);
        QCOMPARE(row.badgeFilled(), filled);
        // The two badge classes exclude each other: a filled state uses VBadgeUi and the rest use
        // VBadge, so badgeFilled() has to agree with the widget actually built.
        QCOMPARE(bool(row.findChild<VBadgeUi*>()), filled);
        QCOMPARE(bool(row.findChild<VBadge*>()), !filled);
    }

    // Microsoft 365 rows carry the switch with the stored value; a change is stored and read
    // back, a failed store leaves it; an account without id is account 0. Google rows have none.
    void mailSplit() {
        ProfileApp app;
        QVERIFY(open(app, demo::kOwnerEmail, {new Microsoft365, new GoogleDrive}));
        auto* microsoft = only<Microsoft365>(app);
        auto* google = only<GoogleDrive>(app);
        QVERIFY(
            app.until([&] { return microsoft->rows().size() == 2 && google->rows().size() == 1; }));
        QVERIFY(!google->rows().first()->mailSplit());
        // The rows keep the order of the accounts: the first has the split stored as on, and the
        // second, account 4, as off.
        MailSplit* on = microsoft->rows().at(0)->mailSplit();
        MailSplit* off = microsoft->rows().at(1)->mailSplit();
        // Each switch takes presses once its own stored value is in.
        QVERIFY(app.until([&] {
            return on->toggle()->value() && on->toggle()->isEnabled() && off->toggle()->isEnabled();
        }));
        // Read after the wait for isEnabled(), so this is the stored value and not merely what the
        // switch shows before its answer is in.
        QVERIFY(!off->toggle()->value());

        // Only the next store request fails. The press repeated at the end of this test meets a
        // service that accepts it.
        app.failNext(QStringLiteral("POST"), kMsBase + "/4/mail-split");
        app.newToasts();
        // On a loaded machine a click can land while the row is still being scrolled into
        // view; it counts only once the service has the store request.
        const auto stores = [&] {
            return app.sent(QStringLiteral("POST"), kMsBase + "/4/mail-split").size();
        };
        // Tries up to three times but stops as soon as the service has a request. A further press
        // after that would be accepted by the service and turn the switch on, spoiling the failure
        // case.
        for (int attempt = 0; attempt < 3 && stores() == 0; ++attempt) {
            app.press(off->toggle());
            test::waitUntil(
                [&] {
                    // settle() stands inside the condition so that the app goes on handling events
                    // while the test waits.
                    app.settle();
                    return stores() > 0;
                },
                3000);
        }
        // Exactly one, so the repeated attempts did not send the preference twice.
        QCOMPARE(stores(), 1);
        QVERIFY(test::waitUntil(
            [&] {
                app.settle();
                return !app.newToastsPeek().isEmpty();
            },
            15000));
        QCOMPARE(app.newToasts(),
                 QStringList{QStringLiteral("!Impossibile salvare la preferenza.")});
        QVERIFY(!off->toggle()->value());

        app.press(off->toggle());
        QVERIFY(app.until([&] { return off->toggle()->value(); }));
        QCOMPARE(
            ProfileApp::body(app.sent(QStringLiteral("POST"), kMsBase + "/4/mail-split").last()),
            QStringLiteral(R"({"mailSplitFocused":true})"));
        // At least two reads: one when the row loaded and one after the successful store, which
        // shows that the switch follows the service and not just the press.
        QVERIFY(app.sent(QStringLiteral("GET"), kMsBase + "/4/mail-split").size() >= 2);
    }

    void accountWithoutIdIsAccountZero() {
        ProfileApp app;
        // The record has no "id" at all. It must still become a row, with 0 as the account in its
        // mail-split address.
        answerNext(app, kMsBase + "/accounts",
                   Json::array({Json{{"label", "Senza id"}, {"status", "attivo"}}}));
        QVERIFY(open(app, demo::kOwnerEmail, {new Microsoft365}));
        auto* section = only<Microsoft365>(app);
        QVERIFY(app.until([&] { return section->rows().size() == 1; }));
        QCOMPARE(section->rows().first()->mailSplit()->accountId(), 0);
        QVERIFY(app.until(
            [&] { return !app.sent(QStringLiteral("GET"), kMsBase + "/0/mail-split").isEmpty(); }));
        // The service knows no account 0: the switch shows off.
        app.settle();
        QVERIFY(!section->rows().first()->mailSplit()->toggle()->value());
    }

    // Every kind of the table and one outside it, with their names, icons and state tones.
    void channelCards() {
        ProfileApp app;
        QVERIFY(open(app, demo::kOwnerEmail, {new CanaliSection}));
        auto* section = only<CanaliSection>(app);
        // grid() is null until the channels have arrived, so it is tested before its cards are
        // counted.
        QVERIFY(app.until([&] { return section->grid() && section->grid()->cards().size() == 6; }));
        struct Expected {
            QString title;
            QString subtitle;
            char32_t icon;
            ChannelCard::Tone tone;
        };
        // In the order the service lists the channels, since the cards are compared by position.
        // WhatsApp and Telegram have icons of their own, while the others share kCpu, including
        // "sftp", the kind outside the table. The long PEC title must come through uncut.
        const QList<Expected> expected{
            {"WhatsApp ufficio", "WhatsApp", lucide::kMessageCircle, ChannelCard::Tone::filled},
            {"Telegram", "Telegram", lucide::kSend, ChannelCard::Tone::muted},
            {"PEC Edil Ferri S.r.l. per fatture, DURC e comunicazioni con la pubblica "
             "amministrazione",
             "Email / PEC", lucide::kCpu, ChannelCard::Tone::filled},
            {"Gestionale magazzino", "Database (MCP Toolbox)", lucide::kCpu,
             ChannelCard::Tone::plain},
            {"NAS / file share", "NAS / file share", lucide::kCpu, ChannelCard::Tone::muted},
            {"sftp", "sftp", lucide::kCpu, ChannelCard::Tone::plain},
        };
        const QList<ChannelCard*> cards = section->grid()->cards();
        for (int index = 0; index < cards.size(); ++index) {
            QCOMPARE(cards[index]->title(), expected[index].title);
            QCOMPARE(cards[index]->subtitle(), expected[index].subtitle);
            QCOMPARE(cards[index]->icon(), expected[index].icon);
            QCOMPARE(cards[index]->tone(), expected[index].tone);
        }
        // The plain state is drawn in the main text colour, the waiting one muted.
        const VTokens& tokens = VThemeScope::of(section);
        QCOMPARE(cards[3]->findChild<VBadge*>()->color(), tokens.foreground);
        QCOMPARE(cards[1]->findChild<VBadge*>()->color(), tokens.mutedForeground);
        // The failure and empty forms hold this view to kStateHeight. With cards on show that
        // limit has to be lifted, or it would cut the grid.
        QVERIFY(section->statusView()->maximumHeight() > CanaliSection::kStateHeight);
    }

    void channelWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<bool>("sideBySide");
        // The grid changes to two columns at 640. With a gap of 12 a card is then (640 - 12) / 2 =
        // 314 wide, and (1000 - 12) / 2 = 494 in the widest row; one pixel below the change a card
        // takes the full 639.
        QTest::newRow("639") << 639 << 639 << false;
        QTest::newRow("640") << 640 << 314 << true;
        QTest::newRow("1000") << 1000 << 494 << true;
    }
    void channelWidths() {
        QFETCH(int, width);
        QFETCH(int, cardWidth);
        QFETCH(bool, sideBySide);
        std::vector<Rec> channels;
        // Three channels make an odd count, so the two-column form has a last row with a single
        // card: two rows and one gap, against three rows and two gaps in one column.
        for (const char* type : {"whatsapp", "telegram", "db"})
            channels.push_back(Rec::of(Json{{"type", type}, {"status", "attivo"}}));
        ChannelGrid grid(channels);
        const QSize size(width, grid.heightForWidth(width));
        grid.resize(size);
        // The grid is not shown, and Qt holds back the resize event of a hidden widget until it
        // is. Sending one by hand makes the cards take their places now.
        QResizeEvent resized(size, QSize());
        QCoreApplication::sendEvent(&grid, &resized);
        const QList<ChannelCard*> cards = grid.cards();
        QCOMPARE(grid.height(), sideBySide ? cards[0]->height() * 2 + ChannelGrid::kGap
                                           : cards[0]->height() * 3 + 2 * ChannelGrid::kGap);
        QCOMPARE(cards[0]->width(), cardWidth);
        // Compares two truths: the second card shares the first one's top edge exactly when the
        // row expects two columns.
        QCOMPARE(cards[1]->y() == cards[0]->y(), sideBySide);
        if (sideBySide)
            QCOMPARE(cards[1]->x(), cardWidth + ChannelGrid::kGap);
        else
            QCOMPARE(cards[1]->y(), cards[0]->height() + ChannelGrid::kGap);
    }

    void noChannelsAndFailure() {
        ProfileApp app;
        // Only the first read fails, so the retry gets the service's real answer, which for this
        // user is an empty list.
        app.failNext(QStringLiteral("GET"), kChannels);
        QVERIFY(open(app, demo::kRestauriEmail, {new CanaliSection}));
        auto* section = only<CanaliSection>(app);
        QVERIFY(app.until([&] { return section->statusView()->retryButton(); }));
        QCOMPARE(section->statusView()->height(), CanaliSection::kStateHeight);
        // Motion is brought to its end first, so that the press meets the retry button at rest.
        app.finishMotion();
        app.press(section->statusView()->retryButton());
        QVERIFY(app.until(
            [&] { return section->statusView()->shown() == StatusViewBase::Shown::empty; }));
        // The failed read and the one caused by the retry. The height stays at kStateHeight in
        // both forms, so the page does not jump when one replaces the other.
        QCOMPARE(app.sent(QStringLiteral("GET"), kChannels).size(), 2);
        QCOMPARE(section->statusView()->height(), CanaliSection::kStateHeight);
        // The message may be drawn by a ToneText or by a QLabel, so the texts of both are
        // collected and the check does not depend on which one is used.
        const QStringList texts = [&] {
            QStringList all;
            for (const ToneText* text : section->findChildren<ToneText*>()) all << text->text();
            for (const QLabel* label : section->findChildren<QLabel*>()) all << label->text();
            return all;
        }();
        QVERIFY(texts.contains(QStringLiteral("Nessun canale extra collegato")));
    }

    void wizardReplyText_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("reply") << R"({"reply": "Ciao"})"
                               << "Ciao";
        // The order is "reply", then "message", then the fixed "Fatto.". A null reply counts as
        // missing and lets the message through, while a reply of 42 is turned into the text "42".
        QTest::newRow("null reply, message") << R"({"reply": null, "message": "x"})"
                                             << "x";
        QTest::newRow("nothing") << R"({})"
                                 << "Fatto.";
        QTest::newRow("number") << R"({"reply": 42})"
                                << "42";
    }
    void wizardReplyText() {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        // The namespace is needed: this method has the same name as the function under test and
        // would hide it.
        QCOMPARE(vellutara::wizardReplyText(Rec::of(Json::parse(answer.toStdString()))), text);
    }

    // A message and its answer as bubbles; any non-null "connector" reads the channels again,
    // null does not; a failed or malformed answer gets the apology.
    void wizardExchange_data() {
        QTest::addColumn<QString>("answer");  // empty: the service fails
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("reread");
        const QString sorry = QStringLiteral("Non sono riuscito a rispondere, riprova.");
        QTest::newRow("connector object") << R"({"reply": "ok", "connector": {"type": "x"}})"
                                          << "ok" << true;
        QTest::newRow("connector text") << R"({"reply": "ok", "connector": "whatsapp"})"
                                        << "ok" << true;
        // 0 is not null, so it counts as a connector. A test for truth in place of one for null
        // would skip the re-read here.
        QTest::newRow("connector number") << R"({"reply": "ok", "connector": 0})"
                                          << "ok" << true;
        QTest::newRow("connector null") << R"({"reply": "ok", "connector": null})"
                                        << "ok" << false;
        QTest::newRow("not an object") << R"(["ok"])" << sorry << false;
        QTest::newRow("fails") << QString() << sorry << false;
    }
    void wizardExchange() {
        QFETCH(QString, answer);
        QFETCH(QString, reply);
        QFETCH(bool, reread);
        ProfileApp app;
        QVERIFY(open(app, demo::kOwnerEmail, {new CanaliSection, new ConnectorWizard}));
        auto* section = only<CanaliSection>(app);
        auto* wizard = only<ConnectorWizard>(app);
        // The grid shows that the first read of the channels is over. Were it still under way when
        // the received requests are cleared below, it could be counted as a re-read.
        QVERIFY(app.until([&] { return section->grid(); }));
        // There is no transcript until the first message, so an unused assistant shows no empty
        // box.
        QVERIFY(!wizard->transcript());
        if (answer.isEmpty())
            app.failNext(QStringLiteral("POST"), kWizard);
        else
            answerNext(app, kWizard, Json::parse(answer.toStdString()), "POST");
        app.service.clearReceived();
        app.type(wizard->field(), QStringLiteral("  attiva il canale  "));
        // Sent with Return here; wizardConnectsAChannel() uses the button, so both ways are
        // covered.
        QTest::keyClick(wizard->field()->editor(), Qt::Key_Return);
        // Two entries, the question and its answer. A failed request gives two as well, because
        // the apology takes the place of the answer.
        QVERIFY(app.until([&] { return wizard->messages().size() == 2 && !wizard->busy(); }));
        QCOMPARE(wizard->messages()[0].me, true);
        QCOMPARE(wizard->messages()[0].text, QStringLiteral("attiva il canale"));
        QCOMPARE(wizard->messages()[1].me, false);
        QCOMPARE(wizard->messages()[1].text, reply);
        QCOMPARE(ProfileApp::body(app.sent(QStringLiteral("POST"), kWizard).last()),
                 QStringLiteral(R"({"message":"attiva il canale"})"));
        QVERIFY(wizard->transcript()->isVisible());
        // Time for a re-read to reach the service. Counting at once would make the rows that
        // expect none pass too easily.
        app.settle();
        QCOMPARE(app.sent(QStringLiteral("GET"), kChannels).size(), reread ? 1 : 0);
    }

    // End to end: the assistant starts WhatsApp and the new card shows up, waiting for the user.
    // While it answers, the field and the button take nothing.
    void wizardConnectsAChannel() {
        ProfileApp app;
        QVERIFY(open(app, demo::kRestauriEmail, {new CanaliSection, new ConnectorWizard}));
        auto* section = only<CanaliSection>(app);
        auto* wizard = only<ConnectorWizard>(app);
        QVERIFY(app.until(
            [&] { return section->statusView()->shown() == StatusViewBase::Shown::empty; }));
        // This rule only delays the request, and the service still gives its own answer. Without
        // the 300 ms the reply could be in before the busy state has been checked.
        app.service.addRule(Json{
            {"method", "POST"}, {"path", kWizard.toStdString()}, {"action", "delay"}, {"ms", 300}});
        app.type(wizard->field(), QStringLiteral("collega WhatsApp"));
        QVERIFY(ProfileApp::enabled(wizard->sendButton()));
        app.press(wizard->sendButton());
        QVERIFY(wizard->busy());
        QVERIFY(!wizard->field()->isEnabled());
        QVERIFY(!ProfileApp::enabled(wizard->sendButton()));
        // The field is emptied on sending, not when the answer comes. The text is read as a
        // property, so the test does not depend on the editor's class.
        QCOMPARE(wizard->field()->editor()->property("text").toString(), QString());
        // Nothing here reloads the page: the card comes from the re-read that the assistant's
        // answer sets off in the channels section.
        QVERIFY(app.until([&] { return section->grid() && section->grid()->cards().size() == 1; }));
        QCOMPARE(section->grid()->cards().first()->title(), QStringLiteral("WhatsApp"));
        // The muted tone is the waiting state, since the user still has something to do before the
        // channel works.
        QCOMPARE(section->grid()->cards().first()->tone(), ChannelCard::Tone::muted);
        QVERIFY(wizard->field()->isEnabled());
    }

    void blankMessageSendsNothing() {
        ProfileApp app;
        QVERIFY(open(app, demo::kOwnerEmail, {new ConnectorWizard}));
        auto* wizard = only<ConnectorWizard>(app);
        app.type(wizard->field(), QStringLiteral("   "));
        // The button and Return are separate ways to send, so blanks have to be refused in both.
        // The field keeps its three blanks, whereas a real send would have emptied it.
        QVERIFY(!ProfileApp::enabled(wizard->sendButton()));
        QTest::keyClick(wizard->field()->editor(), Qt::Key_Return);
        app.settle();
        QVERIFY(wizard->messages().empty());
        QVERIFY(app.sent(QStringLiteral("POST"), kWizard).isEmpty());
        QCOMPARE(wizard->field()->editor()->property("text").toString(), QStringLiteral("   "));
    }

    // The box stops at 256 pixels and stays where it is as messages arrive.
    void transcriptIsCapped() {
        ProfileApp app;
        QVERIFY(open(app, demo::kOwnerEmail, {new ConnectorWizard}));
        auto* wizard = only<ConnectorWizard>(app);
        for (int index = 0; index < 4; ++index) {
            app.type(wizard->field(), QStringLiteral("che canali posso collegare?"));
            app.press(wizard->sendButton());
            // The field takes nothing while an answer is awaited, so each exchange has to end
            // before the next text is typed.
            QVERIFY(app.until([&] { return !wizard->busy(); }));
        }
        app.settle();
        // Four exchanges of two messages each. The type is spelled out because QCOMPARE wants both
        // sides to have the same one.
        QCOMPARE(wizard->messages().size(), size_t(8));
        QCOMPARE(wizard->transcript()->height(), ConnectorWizard::kTranscriptCap);
        QCOMPARE(wizard->transcript()->verticalScrollBar()->value(), 0);
        // There is more text than fits, so the scroll position of 0 above means that the box
        // stayed at its top, not that it had nothing to scroll.
        QVERIFY(wizard->transcript()->verticalScrollBar()->maximum() > 0);
    }

    // The four blocks, light and dark, desktop and phone, saved when VELLUTARA_SHOTS names a
    // folder; the sections stand inside the window's width and the pictures are not blank.
    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("email");
        QTest::newRow("light desktop") << false << false << QString(demo::kOwnerEmail);
        QTest::newRow("dark desktop") << true << false << QString(demo::kOwnerEmail);
        QTest::newRow("light phone") << false << true << QString(demo::kOwnerEmail);
        QTest::newRow("dark phone") << true << true << QString(demo::kOwnerEmail);
        // The two rows for the Restauri user picture the setup guides in place of the linked
        // accounts.
        QTest::newRow("light guides") << false << false << QString(demo::kRestauriEmail);
        QTest::newRow("dark guides phone") << true << true << QString(demo::kRestauriEmail);
    }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        QFETCH(QString, email);
        ProfileApp app;
        // Tall windows give the stacked blocks room to appear in one picture.
        const QSize size = phone ? QSize(390, 2600) : QSize(1100, 2200);
        QVERIFY(open(app, email,
                     {new Microsoft365, new GoogleDrive, new CanaliSection, new ConnectorWizard},
                     size, dark ? VTokens::darkTokens() : VTokens::light()));
        auto* microsoft = only<Microsoft365>(app);
        auto* canali = only<CanaliSection>(app);
        const bool guides = email == QLatin1String(demo::kRestauriEmail);
        // Both sections have to be past their loading state, so that the picture shows content and
        // not a placeholder.
        QVERIFY(app.until([&] {
            return microsoft->view() != AppConnectorSection::View::hidden &&
                   canali->statusView()->shown() != StatusViewBase::Shown::waiting &&
                   canali->statusView()->shown() != StatusViewBase::Shown::placeholder;
        }));
        // Each case is brought to its fuller form first: the guides with the code fields open, the
        // owner's page with an exchange in the assistant's transcript.
        if (guides) {
            for (SetupGuide* guide : app.page->findChildren<SetupGuide*>())
                app.press(guide->openFormButton());
        } else {
            auto* wizard = only<ConnectorWizard>(app);
            app.type(wizard->field(), QStringLiteral("collega Telegram"));
            app.press(wizard->sendButton());
            QVERIFY(app.until([&] { return wizard->messages().size() == 2; }));
        }
        app.finishMotion();
        // The list's type is written out because the two sections are of different classes and it
        // could not be deduced from them.
        for (QWidget* block : std::initializer_list<QWidget*>{microsoft, canali}) {
            QVERIFY(block->isVisible());
            QVERIFY(test::insideParent(block, app.scope.get()));
        }
        const QImage image = app.scope->grab().toImage();
        QVERIFY(!test::isBlank(image));
        // An empty text means no fault was found. Comparing it with QCOMPARE prints the
        // description when there is one.
        QCOMPARE(test::themeFault(image, dark), QString());
        // The name is made of theme, form and an optional ending, for example
        // "connector-apps-dark-phone-guides.png", so the six rows do not overwrite each other.
        QVERIFY(test::saveShot(image, QStringLiteral("connector-apps-%1-%2%3.png")
                                          .arg(dark ? "dark" : "light", phone ? "phone" : "desktop",
                                               guides ? "-guides" : "")));
    }
};

VELLUTARA_TEST_MAIN(TestConnectorApps)
#include "tst_connector_apps.moc"
