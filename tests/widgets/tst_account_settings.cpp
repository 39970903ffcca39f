// The account-settings section of the settings page over the stand-in service: the error
// table, the passkey day, when each button may be pressed, what is sent and shown for every
// operation and its failures, the busy flag, the switch that goes back on failure, the
// two-factor enrolment with its QR code, passkeys, and the assistant kept away from the
// security blocks.

#include "controls/qr_code.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_icon_button.h"
#include "controls/v_switch.h"
#include "core/api_client.h"
#include "core/app_fonts.h"
#include "core/ui_fields.h"
#include "demo_accounts.h"
#include "profile_app.h"
#include "read_faults.h"
#include "screens/profile/account_settings.h"
#include "screens/settings/settings_screen.h"
#include "shots.h"
#include "suite_main.h"

#include <QLabel>
#include <QTest>

#include <ctime>

using namespace vellutara;
using test::ProfileApp;

namespace {

// Each path is compared whole with a received request's path by sent(). That matters for kProfile,
// which is a prefix of the others: a POST to kUpdate does not count as a read of the profile.
const QString kUpdate = QStringLiteral("/api/webchat/profile/update");
const QString kPasswordPath = QStringLiteral("/api/webchat/profile/change-password");
const QString kTotpInit = QStringLiteral("/api/webchat/profile/totp-setup/init");
const QString kTotpConfirm = QStringLiteral("/api/webchat/profile/totp-setup/confirm");
const QString kTotpDisable = QStringLiteral("/api/webchat/profile/totp-disable");
const QString kPasskeys = QStringLiteral("/api/webchat/profile/passkeys");
const QString kNotifications = QStringLiteral("/api/webchat/profile/notifications");
const QString kProfile = QStringLiteral("/api/webchat/profile");

// Button labels exactly as drawn. button() finds a control by comparing the whole label, so a
// change of wording on the page has to be made here too.
const QString kSaveAccount = QStringLiteral("Salva dati account");
const QString kChange = QStringLiteral("Aggiorna password");
const QString kEnable = QStringLiteral("Attiva 2FA");
const QString kConfirm = QStringLiteral("Conferma e attiva");
const QString kDisable = QStringLiteral("Disattiva 2FA");

// The cast is unchecked, so it holds only after start() was given a builder that returns a
// SettingsScreen, as it is everywhere in this suite.
SettingsScreen* settingsPage(ProfileApp& app) {
    return static_cast<SettingsScreen*>(app.page);
}

// Null until the profile has been read and its content built, and still null while the page shows
// a failed read. It is asked for again at each use instead of being kept, so that a caller sees
// the section the page has now.
AccountSettings* section(ProfileApp& app) {
    return settingsPage(app)->accountSettings();
}

// The settings page of `email`, its section drawn and its passkeys read.
bool openSettings(ProfileApp& app, const QString& email, QSize size = QSize(1440, 900)) {
    // start() signs in and forgets those requests before it builds the page, so what is recorded
    // from here on comes from the page itself.
    if (!app.start(
            email, [] { return new SettingsScreen; }, size))
        return false;
    // until() turns the event loop but leaves the manual clock where it is. The order therefore
    // matters: first wait for the section to exist, then play its fade with finishMotion(), and
    // only then wait for it to be visible with its passkeys in the state.
    if (!app.until([&] { return section(app) != nullptr; }))
        return false;
    // The content fades in on the page's clock.
    app.finishMotion();
    // Both users have passkeys; once they are drawn, the requests so far are forgotten.
    if (!app.until(
            [&] { return section(app)->isVisible() && !section(app)->state().passkeys.empty(); }))
        return false;
    // The tests count requests exactly. Saving the account, for instance, must lead to one GET of
    // the profile; the read that opened the page would make it two.
    app.service.clearReceived();
    return true;
}

// The visible texts of the list, in the order the list holds them; each passkey shows one. The
// list widget must exist, so the section has to be built first. Rows can be drawn later than the
// state changes, which is why tests wait on the size of this result.
QStringList passkeyRows(ProfileApp& app) {
    QStringList rows;
    QWidget* list = section(app)->findChild<QWidget*>(QStringLiteral("passkey-list"));
    for (ToneText* text : list->findChildren<ToneText*>()) {
        if (text->isVisible())
            rows << text->text();
    }
    return rows;
}

// Found by type alone, which works as long as the notification switch is the only VSwitch in the
// section. A second one would need a name to tell them apart.
VSwitch* notifySwitch(ProfileApp& app) {
    return section(app)->findChild<VSwitch*>();
}

// The settings page of `email` whose first read of the passkeys failed, the failure drawn.
bool openWithFailedPasskeys(ProfileApp& app, const QString& email,
                            service::ControlRule::Action fault,
                            const VTokens& tokens = VTokens::light()) {
    // Set before start(), because makeWindow() copies the value into the client's configuration
    // when it creates the client; a later change would have no effect. The rule below also goes in
    // first, so that the page's very first read of the list meets it.
    app.receiveTimeoutMs = test::kHungReadTimeoutMs;
    app.service.addRule(
        test::failedRead(kPasskeys.toUtf8(), fault,
                         service::Json{{"message", "Archivio passkey non disponibile."}}));
    if (!app.start(
            email, [] { return new SettingsScreen; }, QSize(1440, 900), tokens))
        return false;
    // openSettings() cannot serve here: it waits for passkeys in the state, and after a failed
    // read there are none. The section is tested first because it is null until the profile
    // arrives.
    if (!app.until([&] { return section(app) && section(app)->passkeyErrorView(); }))
        return false;
    app.finishMotion();
    return true;
}

// The texts the failure of the passkeys shows.
QStringList passkeyErrorTexts(ProfileApp& app) {
    // Hidden labels are left out, so the result is what a person reads, in the view's own order.
    // Call it only while passkeyErrorView() is not null.
    QStringList texts;
    for (QLabel* label : section(app)->passkeyErrorView()->findChildren<QLabel*>()) {
        if (label->isVisible())
            texts << label->text();
    }
    return texts;
}

// Qt Test runs the slots in order, and one with a _data partner once per row. Tests that need a
// window build their own ProfileApp on the stack. Only one may live at a time: it switches the
// shared animation driver to the manual clock when built and back when destroyed.
class TestAccountSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests; if a check fails here, none of them run. The time zone has to be
    // settled before any date is formatted: the epoch is 01:00 on 1 January in Rome, but still 31
    // December anywhere west of Greenwich.
    void initTestCase() {
        // East of Greenwich, so the passkey without a date still falls on 1 January 1970.
        qputenv("TZ", "Europe/Rome");
        // Changing the variable alone need not reach the C library, which may keep the zone it
        // read earlier; tzset() makes it read TZ again.
        tzset();
        QVERIFY(registerBundledFonts());
    }

    void errorTable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Deliberately close to the sentence for invalid_totp, which ends in ", riprova.". A row
        // that expects one fails if the lookup gives the other, so a missed code cannot pass for a
        // found one.
        const QString fallback = QStringLiteral("Codice non valido.");
        QTest::newRow("wrong current password") << "wrong_current_password"
                                                << "Password attuale errata.";
        QTest::newRow("wrong password") << "wrong_password"
                                        << "Password attuale errata.";
        QTest::newRow("short password") << "new_password_too_short"
                                        << "La nuova password deve avere almeno 8 caratteri.";
        QTest::newRow("code inside a sentence") << "Errore 400: invalid_totp (codice scaduto)"
                                                << "Codice non valido, riprova.";
        QTest::newRow("e-mail taken") << "email_taken"
                                      << "Questa email è già usata da un altro account.";
        QTest::newRow("invalid e-mail") << "invalid_email"
                                        << "Email non valida.";
        QTest::newRow("name required") << "{\"error\":\"name_required\"}"
                                       << "Il nome non può essere vuoto.";
        // name_required stands first in the text, yet the password sentence is expected. A lookup
        // by position in the text would answer "Il nome non può essere vuoto." instead.
        QTest::newRow("two codes: the table's order decides")
            << "name_required, then wrong_current_password"
            << "Password attuale errata.";
        QTest::newRow("no code") << "Richiesta non riuscita (500)." << fallback;
        QTest::newRow("a code in capitals is no code") << "INVALID_TOTP" << fallback;
        QTest::newRow("empty") << "" << fallback;
    }

    void errorTable() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString fallback = QStringLiteral("Codice non valido.");
        // Every row goes through both kinds of failure. The status is 400 throughout, even where
        // the text speaks of 500, so the sentence can only come from the text.
        QCOMPARE(_err(ApiError(400, text, std::nullopt), fallback), expected);
        // Any other failure is read through its what().
        QCOMPARE(_err(std::runtime_error(text.toStdString()), fallback), expected);
    }

    // The service may give the date in seconds or in milliseconds, and the size of the number
    // decides which. 1760090400 seconds is 10:00 UTC on 10 October 2025; the same instant times
    // 1000 must give the same line.
    void passkeyDays_data() {
        QTest::addColumn<QByteArray>("passkey");
        QTest::addColumn<QString>("line");
        QTest::newRow("seconds") << QByteArray(R"({"label":"MacBook","created_at":1760090400})")
                                 << "MacBook — 10/10/2025";
        QTest::newRow("the same instant in milliseconds")
            << QByteArray(R"({"label":"MacBook","created_at":1760090400000})")
            << "MacBook — 10/10/2025";
        QTest::newRow("milliseconds as a real number")
            << QByteArray(R"({"label":"iPhone","created_at":1762511400000.0})")
            << "iPhone — 07/11/2025";
        // 1767222000 is 23:00 UTC on 31 December 2025, which is midnight in Rome, so the local day
        // is already 1 January 2026.
        QTest::newRow("local day, not the UTC one")
            << QByteArray(R"({"label":"Chiave","created_at":1767222000})") << "Chiave — 01/01/2026";
        // The largest whole number still read as seconds, one below 100000000000. Together with
        // the next row it pins the threshold: one more, and the value is read as milliseconds,
        // which moves the day from the year 5138 to 1973.
        QTest::newRow("just below the threshold counts seconds")
            << QByteArray(R"({"label":"Soglia","created_at":99999999999})")
            << "Soglia — 16/11/5138";
        QTest::newRow("the threshold counts milliseconds")
            << QByteArray(R"({"label":"Soglia","created_at":100000000000})")
            << "Soglia — 03/03/1973";
        // The value itself fits in 64 bits, but as seconds it becomes -9e21 milliseconds, far
        // below the smallest 64-bit number of about -9.22e18. It must stop at that smallest
        // number, whose day is the one expected, and not wrap round to some other date.
        QTest::newRow("seconds beyond the range of milliseconds stop at its start")
            << QByteArray(R"({"label":"Chiave","created_at":-9e18})")
            << "Chiave — 16/05/-292275056";
        QTest::newRow("no created_at")
            << QByteArray(R"({"label":"Vecchia"})") << "Vecchia — 01/01/1970";
        // The digits would make a valid date, but text is not converted: the row ends at the epoch
        // like the one without a date.
        QTest::newRow("created_at as text counts as none")
            << QByteArray(R"({"label":"Testo","created_at":"1760090400"})") << "Testo — 01/01/1970";
        QTest::newRow("no label") << QByteArray(R"({"created_at":1760090400})")
                                  << "Passkey — 10/10/2025";
        QTest::newRow("empty label")
            << QByteArray(R"({"label":"","created_at":1760090400})") << "Passkey — 10/10/2025";
    }

    void passkeyDays() {
        QFETCH(QByteArray, passkey);
        QFETCH(QString, line);
        // The rows are JSON text and parsed here, so each number keeps the type it was written
        // with: 1762511400000.0 arrives as a real number and 1760090400 as an integer.
        QCOMPARE(passkeyLine(Rec::of(Json::parse(passkey.toStdString()))), line);
    }

    // The section as it opens: the record's name and e-mail typed in, the office user's
    // unlabelled passkey, the switch from the record, two-factor off.
    void opensFromTheRecord() {
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        QCOMPARE(app.field(QStringLiteral("Nome"))->text(), QStringLiteral("Chiara Galli"));
        QCOMPARE(app.field(QStringLiteral("Email"))->text(), demo::kOfficeEmail);
        // openSettings() waited for the passkeys in the state, not for their rows, so the drawing
        // is awaited separately.
        QVERIFY(app.until([&] { return passkeyRows(app).size() == 1; }));
        QCOMPARE(passkeyRows(app), QStringList{QStringLiteral("Passkey — 01/01/2026")});
        QCOMPARE(notifySwitch(app)->value(), true);
        QCOMPARE(section(app)->totpView(), AccountSettings::TotpView::off);
        QVERIFY(app.button(kEnable));
        QVERIFY(!app.button(kDisable));
        QVERIFY(app.newToasts().isEmpty());
    }

    // The button needs both fields to hold more than spaces and at least one of them to differ
    // from the record. The comparison with the record does not trim: "Chiara Galli " with its
    // space counts as a change. It also looks at the text and not at whether someone typed, so the
    // old values typed again leave the button off.
    void saveAccountEnablement_data() {
        QTest::addColumn<QString>("name");   // null: left as it is
        QTest::addColumn<QString>("email");  // null: left as it is
        QTest::addColumn<bool>("enabled");
        QTest::newRow("unchanged") << QString() << QString() << false;
        QTest::newRow("name of spaces only") << "   " << QString() << false;
        QTest::newRow("e-mail of spaces only") << QString() << "  " << false;
        QTest::newRow("empty name") << "" << QString() << false;
        QTest::newRow("trailing space") << "Chiara Galli " << QString() << true;
        QTest::newRow("new e-mail") << QString() << "chiara@vellutara.it" << true;
        QTest::newRow("typed back as it was") << "Chiara Galli" << demo::kOfficeEmail << false;
    }

    void saveAccountEnablement() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, enabled);
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        // Null and empty mean different things here. The row with "" must clear the field; testing
        // isEmpty() would skip it and silently repeat the "unchanged" row, which expects the same
        // answer.
        if (!name.isNull())
            app.retype(app.field(QStringLiteral("Nome")), name);
        if (!email.isNull())
            app.retype(app.field(QStringLiteral("Email")), email);
        QCOMPARE(ProfileApp::enabled(app.button(kSaveAccount)), enabled);
    }

    // The name goes out as typed, space included; the success toast, the profile read again
    // and the session read again follow.
    void saveAccountSendsWhatIsTyped() {
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        // Typed without clearing, so the space lands after the name the field opened with and
        // makes "Chiara Galli ", the value expected in the request below.
        app.type(app.field(QStringLiteral("Nome")), QStringLiteral(" "));
        app.press(app.button(kSaveAccount));
        // Reading the session is the last request of a save, so once it has arrived the update and
        // the new read of the profile can be counted. Its answer may still be on the way, which is
        // why the busy flag is waited for separately further down.
        QVERIFY(app.until([&] {
            return !app.sent(QStringLiteral("GET"), QStringLiteral("/api/webchat/auth/me"))
                        .isEmpty();
        }));
        const auto sent = app.sent(QStringLiteral("POST"), kUpdate);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(ProfileApp::body(sent.first()),
                 ProfileApp::text(
                     service::Json{{"name", "Chiara Galli "}, {"email", demo::kOfficeEmail}}));
        QVERIFY(app.until([&] { return !section(app)->state().busy; }));
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("Dati account aggiornati.")});
        QCOMPARE(app.sent(QStringLiteral("GET"), kProfile).size(), 1);
        // The service keeps the trimmed name: what is typed still differs from it.
        QCOMPARE(app.field(QStringLiteral("Nome"))->text(), QStringLiteral("Chiara Galli "));
        QVERIFY(ProfileApp::enabled(app.button(kSaveAccount)));
    }

    void saveAccountFailures_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("toast");
        QTest::newRow("another user's e-mail") << "Demo@Vellutara.it"
                                               << "!Questa email è già usata da un altro account.";
        QTest::newRow("not an e-mail") << "chiara.galli"
                                       << "!Email non valida.";
    }

    void saveAccountFailures() {
        QFETCH(QString, email);
        QFETCH(QString, toast);
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        app.retype(app.field(QStringLiteral("Email")), email);
        app.press(app.button(kSaveAccount));
        // The wait only peeks. newToasts() marks what it returns as seen, so calling it in the
        // condition would use up the toast and leave the comparison on the next line with an empty
        // list.
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        QCOMPARE(app.newToasts(), QStringList{toast});
        // Everything typed stays, the button is free again, nothing was reloaded.
        QCOMPARE(app.field(QStringLiteral("Email"))->text(), email);
        QVERIFY(ProfileApp::enabled(app.button(kSaveAccount)));
        QVERIFY(app.sent(QStringLiteral("GET"), kProfile).isEmpty());
    }

    // The update succeeds and the session cannot be read again: the success toast, then the
    // error one; the profile was already invalidated.
    void updateThenRefreshFails() {
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        // Added after the page is open, so the failure can only meet the read of the session that
        // the save makes.
        app.failNext(QStringLiteral("GET"), QStringLiteral("/api/webchat/auth/me"));
        app.retype(app.field(QStringLiteral("Nome")), QStringLiteral("Chiara Galli Rossi"));
        app.press(app.button(kSaveAccount));
        // Two toasts are awaited, not just the first: the success message appears while the
        // session is still being read, and a wait for any toast could stop there.
        QVERIFY(app.until([&] { return app.newToastsPeek().size() == 2; }));
        QCOMPARE(app.newToasts(),
                 (QStringList{QStringLiteral("Dati account aggiornati."),
                              QStringLiteral("!Impossibile aggiornare i dati account.")}));
        QCOMPARE(app.sent(QStringLiteral("GET"), kProfile).size(), 1);
        // The new name reaches the section although the session could not be read, because the
        // profile is read again independently of that failure. The record changes when the answer
        // comes, hence the wait.
        QVERIFY(
            app.until([&] { return section(app)->record().s("name") == u"Chiara Galli Rossi"; }));
        QVERIFY(!section(app)->state().busy);
    }

    // Only emptiness is tested before the press. The last row is enabled although the confirmation
    // differs and "nuova" has five characters: the mismatch is found when the button is pressed,
    // and the length is left to the service, as changePassword shows.
    void changePasswordEnablement_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing typed") << ""
                                       << ""
                                       << "" << false;
        QTest::newRow("no confirmation") << "vecchia"
                                         << "nuovissima"
                                         << "" << false;
        QTest::newRow("no current password") << ""
                                             << "nuovissima"
                                             << "nuovissima" << false;
        QTest::newRow("all three") << "vecchia"
                                   << "nuova"
                                   << "altra" << true;
    }

    void changePasswordEnablement() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirmation);
        QFETCH(bool, enabled);
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        app.type(app.field(QStringLiteral("Password attuale")), current);
        app.type(app.field(QStringLiteral("Nuova password")), next);
        app.type(app.field(QStringLiteral("Conferma nuova password")), confirmation);
        QCOMPARE(ProfileApp::enabled(app.button(kChange)), enabled);
    }

    // The column "sent" separates a refusal made on the page from one made by the service. A
    // mismatch must not leave the page, while a short password goes out and the service's code is
    // turned into the sentence shown.
    void changePassword_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("toast");
        QTest::newRow("mismatch sends nothing")
            << demo::kPassword << "Betoniera2027!"
            << "Betoniera2027?" << false << "!Le due password non coincidono.";
        QTest::newRow("wrong current password")
            << "Sbagliata1!"
            << "Betoniera2027!"
            << "Betoniera2027!" << true << "!Password attuale errata.";
        QTest::newRow("too short for the service")
            << demo::kPassword << "corta"
            << "corta" << true << "!La nuova password deve avere almeno 8 caratteri.";
        QTest::newRow("changed") << demo::kPassword << "Betoniera2027!"
                                 << "Betoniera2027!" << true << "Password aggiornata.";
    }

    void changePassword() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirmation);
        QFETCH(bool, sent);
        QFETCH(QString, toast);
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        app.type(app.field(QStringLiteral("Password attuale")), current);
        app.type(app.field(QStringLiteral("Nuova password")), next);
        app.type(app.field(QStringLiteral("Conferma nuova password")), confirmation);
        app.press(app.button(kChange));
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        QCOMPARE(app.newToasts(), QStringList{toast});
        // The toast may be up before the operation has ended. Once the flag is down, the number of
        // requests is final and can be compared.
        QVERIFY(app.until([&] { return !section(app)->state().busy; }));
        const auto requests = app.sent(QStringLiteral("POST"), kPasswordPath);
        QCOMPARE(requests.size(), sent ? 1 : 0);
        if (sent) {
            // Only the current and the new password travel; the confirmation serves the check on
            // the page and must not appear in the body.
            QCOMPARE(ProfileApp::body(requests.first()),
                     ProfileApp::text(service::Json{{"currentPassword", current.toStdString()},
                                                    {"newPassword", next.toStdString()}}));
        }
        // The fields keep their text, whatever the outcome.
        QCOMPARE(app.field(QStringLiteral("Password attuale"))->text(), current);
        QCOMPARE(app.field(QStringLiteral("Conferma nuova password"))->text(), confirmation);
    }

    // While one operation runs, every button that starts one through the busy flag and the
    // switch are held; the passkey buttons are not.
    void busyHoldsTheOtherOperations() {
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        // Holding the answer back for 400 ms keeps the operation running while the checks below
        // are made. Without the delay the flag could be down again before the first of them.
        app.service.addRule(service::Json{{"method", "POST"},
                                          {"path", kPasswordPath.toStdString()},
                                          {"action", "delay"},
                                          {"ms", 400}});
        app.type(app.field(QStringLiteral("Password attuale")), demo::kPassword);
        app.type(app.field(QStringLiteral("Nuova password")), QStringLiteral("Betoniera2027!"));
        app.type(app.field(QStringLiteral("Conferma nuova password")),
                 QStringLiteral("Betoniera2027!"));
        // An unchanged name would leave the save button off by its own rule, and finding it off
        // later would say nothing about the busy flag. The check below confirms that it can be
        // pressed beforehand.
        app.retype(app.field(QStringLiteral("Nome")), QStringLiteral("Chiara"));
        QVERIFY(ProfileApp::enabled(app.button(kSaveAccount)));
        app.press(app.button(kChange));
        QVERIFY(section(app)->state().busy);
        for (const QString& label : {kSaveAccount, kChange, kEnable})
            QVERIFY2(!ProfileApp::enabled(app.button(label)), qPrintable(label));
        // A press on the held switch must neither move it nor send anything. The request is looked
        // for at the very end, so one that was merely put off until the flag fell would be found
        // too.
        app.press(notifySwitch(app));
        QCOMPARE(notifySwitch(app)->value(), true);
        // Adding a passkey has a flag of its own, passkeyBusy, so a running password change leaves
        // this button free.
        QVERIFY(ProfileApp::enabled(app.button(QStringLiteral("Chiave di sicurezza o telefono"))));
        QVERIFY(app.until([&] { return !section(app)->state().busy; }));
        // All three come back because nothing typed was lost: the password fields are still filled
        // and the new name is still unsaved.
        for (const QString& label : {kSaveAccount, kChange, kEnable})
            QVERIFY2(ProfileApp::enabled(app.button(label)), qPrintable(label));
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("Password aggiornata.")});
        QVERIFY(app.sent(QStringLiteral("POST"), kNotifications).isEmpty());
    }

    // Exactly six characters are needed, not at least six. The seven-character row also shows that
    // the field keeps the extra one: if it were dropped, "246810" would remain and the button
    // would be on.
    void confirmEnablement_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("five characters") << "24681" << false;
        QTest::newRow("six characters") << "246810" << true;
        QTest::newRow("seven characters") << "2468101" << false;
    }

    void confirmEnablement() {
        QFETCH(QString, code);
        QFETCH(bool, enabled);
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        app.press(app.button(kEnable));
        QVERIFY(app.until([&] { return app.button(kConfirm) != nullptr; }));
        QVERIFY(!ProfileApp::enabled(app.button(kConfirm)));
        app.type(app.field(QStringLiteral("Codice a 6 cifre")), code);
        QCOMPARE(ProfileApp::enabled(app.button(kConfirm)), enabled);
    }

    // Off, the setup form with the address as text and as QR code, a wrong code that keeps
    // the form, the right one, the profile read again and the block on; then switching off.
    void twoFactorRoundTrip() {
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        app.press(app.button(kEnable));
        QVERIFY(app.until([&] { return app.button(kConfirm) != nullptr; }));
        QCOMPARE(app.sent(QStringLiteral("POST"), kTotpInit).size(), 1);
        QCOMPARE(section(app)->totpView(), AccountSettings::TotpView::setup);
        // A missing value becomes an empty string instead of an exception. It cannot slip through:
        // an empty address fails the prefix check, and an empty secret fails the check on its
        // length.
        const QString uri = section(app)->state().otpauthUrl.value_or(QString());
        const QString secret = section(app)->state().secretBase32.value_or(QString());
        // The account in the address is percent-encoded, so the @ of the e-mail appears as %40.
        // The secret shown as text must be the one inside the address, or typing it by hand would
        // enrol a different key than scanning the code.
        QVERIFY2(
            uri.startsWith(
                QStringLiteral("otpauth://totp/Vellutara:ufficio%40vellutara.it?secret=") + secret),
            qPrintable(uri));
        // Base32 carries five bits a character, so 16 characters make 80 bits, or ten whole bytes
        // with no padding.
        QCOMPARE(secret.size(), 16);
        auto* qr = section(app)->findChild<QrCode*>();
        QVERIFY(qr && qr->isVisible());
        QCOMPARE(qr->text(), uri);
        // The smallest QR code has 21 modules a side, and each larger size adds four. Anything
        // below 21 means that no code was made from the address.
        QVERIFY(qr->modules() >= 21);

        // Six characters, so the button is on and the refusal has to come from the service.
        app.type(app.field(QStringLiteral("Codice a 6 cifre")), QStringLiteral("000000"));
        app.press(app.button(kConfirm));
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("!Codice non valido, riprova.")});
        QVERIFY(app.until([&] { return !section(app)->state().busy; }));
        QCOMPARE(section(app)->totpView(), AccountSettings::TotpView::setup);
        QCOMPARE(app.field(QStringLiteral("Codice a 6 cifre"))->text(), QStringLiteral("000000"));

        app.retype(app.field(QStringLiteral("Codice a 6 cifre")), demo::kTotpCode);
        app.press(app.button(kConfirm));
        QVERIFY(app.until(
            [&] { return section(app)->totpView() == AccountSettings::TotpView::enabled; }));
        // The last request is the one to look at: the first carried the wrong code 000000.
        QCOMPARE(ProfileApp::body(app.sent(QStringLiteral("POST"), kTotpConfirm).last()),
                 ProfileApp::text(service::Json{{"code", "246810"}}));
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("2FA attivata.")});
        QVERIFY(app.sent(QStringLiteral("GET"), kProfile).size() >= 1);
        // The form may be either deleted or merely hidden once two-factor is on; both count, as
        // long as the code with the secret is no longer on show.
        QVERIFY(!section(app)->findChild<QrCode*>() ||
                !section(app)->findChild<QrCode*>()->isVisible());

        // The block is drawn anew on the turn after the state changes.
        QVERIFY(app.until([&] {
            return app.field(QStringLiteral("Password attuale (per disattivare)")) != nullptr;
        }));
        // The button waits for some password but does not judge it: the wrong one below enables
        // it, and only the service turns it down.
        QVERIFY(!ProfileApp::enabled(app.button(kDisable)));
        app.type(app.field(QStringLiteral("Password attuale (per disattivare)")),
                 QStringLiteral("Sbagliata1!"));
        QVERIFY(ProfileApp::enabled(app.button(kDisable)));
        app.press(app.button(kDisable));
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("!Password attuale errata.")});
        QCOMPARE(section(app)->totpView(), AccountSettings::TotpView::enabled);

        app.retype(app.field(QStringLiteral("Password attuale (per disattivare)")),
                   demo::kPassword);
        app.press(app.button(kDisable));
        QVERIFY(
            app.until([&] { return section(app)->totpView() == AccountSettings::TotpView::off; }));
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("2FA disattivata.")});
        QVERIFY(app.until([&] { return app.button(kEnable) != nullptr; }));
    }

    void twoFactorFallbacks_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("view");
        QTest::newRow("init") << kTotpInit << "!Impossibile avviare l'attivazione 2FA."
                              << int(AccountSettings::TotpView::off);
        // This is the operation's own sentence, without the ", riprova" that the code invalid_totp
        // would bring. The difference shows that the answer was not taken for a wrong code.
        QTest::newRow("confirmation")
            << kTotpConfirm << "!Codice non valido." << int(AccountSettings::TotpView::setup);
    }

    // A failure whose text holds no code says the operation's own sentence; a failed init
    // leaves the form closed, a failed confirmation leaves it open.
    void twoFactorFallbacks() {
        QFETCH(QString, failing);
        QFETCH(QString, toast);
        QFETCH(int, view);
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        // The message holds none of the known codes, so the lookup finds nothing and falls back.
        app.failNext(QStringLiteral("POST"), failing, 503,
                     service::Json{{"message", "Servizio momentaneamente non disponibile"}});
        app.press(app.button(kEnable));
        // A failing init is complete after the first press. To reach the confirmation, the init
        // must succeed first and open the form; the rule does not touch it, since it names the
        // confirmation's path only.
        if (failing == kTotpConfirm) {
            QVERIFY(app.until([&] { return app.button(kConfirm) != nullptr; }));
            app.type(app.field(QStringLiteral("Codice a 6 cifre")), demo::kTotpCode);
            app.press(app.button(kConfirm));
        }
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        QCOMPARE(app.newToasts(), QStringList{toast});
        QVERIFY(app.until([&] { return !section(app)->state().busy; }));
        QCOMPARE(int(section(app)->totpView()), view);
    }

    void notificationSwitch_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("toast");
        QTest::newRow("switched off") << false << false << "Notifiche email disattivate.";
        QTest::newRow("failure puts it back")
            << true << true << "!Impossibile aggiornare la preferenza.";
    }

    void notificationSwitch() {
        QFETCH(bool, fails);
        QFETCH(bool, after);
        QFETCH(QString, toast);
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail));
        if (fails)
            app.failNext(QStringLiteral("POST"), kNotifications);
        VSwitch* toggle = notifySwitch(app);
        QCOMPARE(toggle->value(), true);
        // press() would turn the event loop after the click, and the answer could already be in by
        // the next line. pressNow() stops at the click, so the value read there is the one the
        // switch takes by itself.
        app.pressNow(toggle);
        // At once, before the service answers; the switch takes no busy flag.
        QCOMPARE(toggle->value(), false);
        QVERIFY(ProfileApp::enabled(app.button(kEnable)));
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        QCOMPARE(app.newToasts(), QStringList{toast});
        QCOMPARE(toggle->value(), after);
        // One request even when it fails: the switch goes back on the page alone, without a second
        // request to restore the old value.
        const auto sent = app.sent(QStringLiteral("POST"), kNotifications);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(ProfileApp::body(sent.first()),
                 ProfileApp::text(service::Json{{"emailEnabled", false}}));
    }

    // The demo user's two passkeys, one dated in seconds and one in milliseconds; removal at
    // once, without confirmation, and a removal that fails.
    void passkeys() {
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOwnerEmail));
        QVERIFY(app.until([&] { return passkeyRows(app).size() == 2; }));
        QCOMPARE(passkeyRows(app), (QStringList{QStringLiteral("MacBook di Giulia — 10/10/2025"),
                                                QStringLiteral("iPhone di Giulia — 07/11/2025")}));

        // Looked up anew for each press, because the list changes with a removal and an older
        // pointer might no longer be on show. The order follows the rows, so index 0 is the
        // MacBook with id 11 and index 1 the iPhone with id 12.
        auto removeButtons = [&] {
            QWidget* list = section(app)->findChild<QWidget*>(QStringLiteral("passkey-list"));
            QList<VIconButton*> shown;
            for (VIconButton* each : list->findChildren<VIconButton*>()) {
                if (each->isVisible())
                    shown << each;
            }
            return shown;
        };
        // The rule names id 12 only, so it also checks the order: if the second button belonged to
        // another passkey, its removal would go through and no error would appear.
        app.failNext(QStringLiteral("DELETE"), kPasskeys + QStringLiteral("/12"));
        app.press(removeButtons().at(1));
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        QCOMPARE(app.newToasts(),
                 QStringList{QStringLiteral("!Impossibile rimuovere la passkey.")});
        QCOMPARE(passkeyRows(app).size(), 2);

        app.press(removeButtons().at(0));
        QVERIFY(app.until([&] { return passkeyRows(app).size() == 1; }));
        QCOMPARE(app.newToasts(), QStringList{QStringLiteral("Passkey rimossa.")});
        QCOMPARE(app.sent(QStringLiteral("DELETE"), kPasskeys + QStringLiteral("/11")).size(), 1);
        QCOMPARE(passkeyRows(app), QStringList{QStringLiteral("iPhone di Giulia — 07/11/2025")});
    }

    // A list of passkeys that could not be read, each way a read fails, is neither empty nor
    // gone without a word: the block shows the failure's message and "Riprova", kept from the
    // assistant like the rest of the block, which reads the list again. Ids of the wrong type
    // are such a failure too, found where the list arrives and not as its rows are drawn.
    void passkeyReadFailures_data() {
        // The shared rows bring the "fault" column with them, so they must be added before the
        // extra row, which has no column of its own to fill.
        test::addReadFaultRows();
        QTest::newRow("wrongtypes") << service::ControlRule::Action::WrongTypes;
    }
    void passkeyReadFailures() {
        QFETCH(service::ControlRule::Action, fault);
        ProfileApp app;
        QVERIFY(openWithFailedPasskeys(app, demo::kOwnerEmail, fault));
        StatusViewBase* failure = section(app)->passkeyErrorView();
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->shown(), StatusViewBase::Shown::error);
        const std::optional<QString> message = section(app)->state().passkeyError;
        QVERIFY(message && !message->isEmpty());
        // Only here is the wording known, since the rule's answer carries it. For the other faults
        // it is enough that some message is there and that the block shows that same one.
        if (fault == service::ControlRule::Action::Status)
            QCOMPARE(*message, QStringLiteral("Archivio passkey non disponibile."));
        QCOMPARE(passkeyErrorTexts(app), (QStringList{StatusViewBase::errorTitle(), *message}));
        QVERIFY(passkeyRows(app).isEmpty());
        QVERIFY(app.newToasts().isEmpty());

        VButton* retry = failure->retryButton();
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(retry->options().label, QStringLiteral("Riprova"));
        QWidget* block = section(app)->findChild<QWidget*>(QStringLiteral("Passkey"));
        // The test goes by where a control stands and not by its label, so it covers "Riprova" and
        // whatever else the block may hold in this state.
        for (const UiFieldEntry* entry : UiFields::entries())
            QVERIFY2(!block->isAncestorOf(entry->context), qPrintable(entry->label()));

        // The fault is lifted so that the retry can succeed, and the record emptied so that the
        // single GET counted below is the retry's own.
        app.service.service().control().clearRules();
        app.service.clearReceived();
        app.press(retry);
        QVERIFY(app.until([&] { return passkeyRows(app).size() == 2; }));
        QCOMPARE(app.sent(QStringLiteral("GET"), kPasskeys).size(), 1);
        QVERIFY(!section(app)->passkeyErrorView());
        QVERIFY(!section(app)->state().passkeyError);
    }

    // The failure in the block, light and dark, saved when VELLUTARA_SHOTS names a folder: it
    // stands within the block's width, under the description and above the two buttons.
    void passkeyFailureShots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void passkeyFailureShots() {
        QFETCH(bool, dark);
        ProfileApp app;
        QVERIFY(openWithFailedPasskeys(app, demo::kOfficeEmail,
                                       service::ControlRule::Action::Status,
                                       dark ? VTokens::darkTokens() : VTokens::light()));
        QWidget* block = section(app)->findChild<QWidget*>(QStringLiteral("Passkey"));
        // Only what lies within the scroll area's viewport can appear in the picture, so the
        // nearest scroll area above the block is moved first. Positions are taken after that,
        // because scrolling changes them.
        for (QWidget* up = block->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(block, 0, 0);
                break;
            }
        }
        app.finishMotion();
        // Both rectangles are in the window's coordinates, so they can be compared with each
        // other, and this one also serves as the part to grab.
        const QRect area(block->mapTo(app.scope.get(), QPoint()), block->size());
        const QRect failure(section(app)->passkeyErrorView()->mapTo(app.scope.get(), QPoint()),
                            section(app)->passkeyErrorView()->size());
        QVERIFY(area.contains(failure));
        QVERIFY(failure.width() <= AccountSettings::kFieldWidth);
        const QWidget* add = app.button(QStringLiteral("Salva su questo computer (Linux)"));
        // QRect::bottom() is the last row inside the rectangle: for a top of 100 and a height of
        // 50 it is 149. A button starting at 150 therefore passes, and one that overlaps by a
        // single row does not.
        QVERIFY(add->mapTo(app.scope.get(), QPoint()).y() > failure.bottom());
        QVERIFY(test::saveShot(app.scope->grab(area),
                               QStringLiteral("account-settings-passkey-error-%1.png")
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    // This platform's passkey service says at once that it has no passkeys; the list stays
    // and nothing is asked of the service.
    void addingAPasskey_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("this computer") << "Salva su questo computer (Linux)";
        QTest::newRow("security key") << "Chiave di sicurezza o telefono";
    }

    void addingAPasskey() {
        QFETCH(QString, label);
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOwnerEmail));
        QVERIFY(app.until([&] { return passkeyRows(app).size() == 2; }));
        // Emptied just before the press, so the final check can demand that no request at all was
        // received, whatever its path.
        app.service.clearReceived();
        app.press(app.button(label));
        QVERIFY(app.until([&] { return !app.newToastsPeek().isEmpty(); }));
        const QStringList toasts = app.newToasts();
        QCOMPARE(toasts.size(), 1);
        // The exact sentence is left open; it must look like an error and name the platform.
        QVERIFY2(toasts.first().startsWith(u'!') && toasts.first().contains(u"Linux"),
                 qPrintable(toasts.first()));
        QVERIFY(app.until([&] { return !section(app)->state().passkeyBusy; }));
        QVERIFY(ProfileApp::enabled(app.button(label)));
        QCOMPARE(passkeyRows(app).size(), 2);
        QVERIFY(app.service.received().isEmpty());
    }

    // The assistant sees the notification switch and nothing of the security blocks, in any
    // of their states; none of those controls even joins the registry.
    void assistantSeesNoSecurityControl() {
        ProfileApp app;
        QVERIFY(openSettings(app, demo::kOfficeEmail, QSize(1440, 2400)));
        // Puts the blocks into a state they do not open in, with an unsaved name and the setup
        // form showing a code of five characters, so that controls drawn only then are looked for
        // as well.
        app.retype(app.field(QStringLiteral("Nome")), QStringLiteral("Chiara G."));
        app.press(app.button(kEnable));
        QVERIFY(app.until([&] { return app.button(kConfirm) != nullptr; }));
        app.type(app.field(QStringLiteral("Codice a 6 cifre")), QStringLiteral("12345"));

        QStringList security;
        for (const QString& block :
             {QStringLiteral("Dati account"), QStringLiteral("Cambio password"),
              QStringLiteral("Autenticazione a due fattori"), QStringLiteral("Passkey")}) {
            // A block that is not found fails the test by name. Skipping it would let a renamed
            // block pass unexamined.
            QWidget* host = section(app)->findChild<QWidget*>(block);
            QVERIFY2(host, qPrintable(block));
            for (const UiFieldEntry* entry : UiFields::entries()) {
                if (entry->context && host->isAncestorOf(entry->context))
                    security << entry->label();
            }
        }
        QVERIFY2(security.isEmpty(), qPrintable(security.join(u", ")));

        const auto snapshot = UiFields::snapshot();
        QVERIFY(snapshot);
        QStringList labels;
        // Fields and buttons are listed apart, so both lists are read. A control without a label
        // adds an empty string and does not stop the loop.
        for (const char* list : {"campi", "pulsanti"}) {
            for (const Json& control : (*snapshot)[list])
                labels << QString::fromStdString(control.value("etichetta", std::string()));
        }
        // Checked before the absences: an empty snapshot would satisfy every one of those, so one
        // control that must be there proves that the list was really filled.
        QVERIFY2(labels.contains(u"Ricevi notifiche via email"), qPrintable(labels.join(u", ")));
        for (const QString& hidden :
             {QStringLiteral("Nome"), QStringLiteral("Email"), kSaveAccount, kChange, kConfirm,
              QStringLiteral("Codice a 6 cifre"), QStringLiteral("Password attuale"),
              QStringLiteral("Salva su questo computer (Linux)")}) {
            QVERIFY2(!labels.contains(hidden), qPrintable(hidden));
        }
    }

    // A profile that cannot be read shows the failure; "Riprova" reads it again and the
    // section appears.
    void retryReadsTheProfileAgain() {
        ProfileApp app;
        // Set before start(), so that it meets the page's first read. openSettings() would not do,
        // as it waits for a section that this failure keeps from appearing.
        app.failNext(QStringLiteral("GET"), kProfile);
        QVERIFY(app.start(demo::kOfficeEmail, [] { return new SettingsScreen; }));
        StatusView<Rec>* body = settingsPage(app)->body();
        QVERIFY(app.until([&] { return body->shown() == StatusViewBase::Shown::error; }));
        app.finishMotion();
        QVERIFY(!section(app));
        // No rule is cleared first: the failure was spent on the first read, so this one is
        // answered normally.
        app.press(body->retryButton());
        QVERIFY(app.until([&] { return section(app) != nullptr; }));
        // The failed read and the retry. Signing in adds nothing, since start() empties the record
        // before it builds the page.
        QCOMPARE(app.sent(QStringLiteral("GET"), kProfile).size(), 2);
        QCOMPARE(body->shown(), StatusViewBase::Shown::content);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestAccountSettings)
#include "tst_account_settings.moc"
