// The company picker against the stand-in service: its title by the number of companies, the
// cards and their lines, choosing another company (and what follows it), choosing the active
// one, a failed change, and the way to the companies page.

#include "bells_app.h"
#include "controls/v_button.h"
#include "demo_accounts.h"
#include "suite_main.h"
#include "widgets/company_picker.h"

#include <QTest>

using namespace vellutara;
using test::BellsApp;
using test::waitUntil;

namespace {

// The session as given, for the cards' lines.
class CardsSession : public AuthController {
public:
    explicit CardsSession(AuthState state) : state_(std::move(state)) {}

protected:
    // The state is handed over as it is, so a test can choose companies the demo accounts do not
    // have and needs no sign-in.
    AuthState build() override { return state_; }

private:
    AuthState state_;
};

struct Opened {
    CompanyPicker* picker = nullptr;
};

// Makes the end of a task visible to a test that does not await it. The flag is shared because the
// coroutine may still be waiting when the caller's own pointer is gone.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// Starts the picker and returns it while its task is still waiting for a choice; done turns true
// once that task ends. The result is null when no dialog opened.
CompanyPicker* openPicker(BellsApp& app, std::shared_ptr<bool> done) {
    auto task = markDone(showCompanyPicker(app.strip), done);
    Q_UNUSED(task);
    // Runs the opening to its end, so the dialog is in place before it is looked up.
    app.playOut();
    VDialogRoute* route = app.openDialog();
    return route ? route->page()->findChild<CompanyPicker*>() : nullptr;
}

CompanyCard* cardOf(CompanyPicker* picker, const QString& slug) {
    for (CompanyCard* card : picker->cards()) {
        if (card->company().slug == slug)
            return card;
    }
    return nullptr;
}

class TestCompanyPicker : public QObject {
    Q_OBJECT

    int followUps_ = 0;
    // Replaces what normally follows a company switch with a counter, reset here for each test.
    // The overrides must be passed to start(), before the app reads the provider.
    std::vector<kit::Override> countingFollowUps() {
        followUps_ = 0;
        return {companySwitchFollowUpProvider.overrideWithValue(
            [this](kit::ProviderContainer&) { ++followUps_; })};
    }

private Q_SLOTS:
    void choosingAnotherCompanySwitchesTheSession() {
        BellsApp app;
        QVERIFY(app.start(countingFollowUps()));
        QVERIFY(app.signIn(demo::kOwnerEmail, demo::kTotpCode));
        auto done = std::make_shared<bool>(false);
        CompanyPicker* picker = openPicker(app, done);
        QVERIFY(picker);
        QCOMPARE(picker->title(), QStringLiteral("Seleziona l’azienda"));
        QCOMPARE(picker->cards().size(), 2);
        QVERIFY(cardOf(picker, "edil-ferri")->isActiveCompany());
        QVERIFY(!cardOf(picker, "ferri-restauri")->isActiveCompany());
        QCOMPARE(cardOf(picker, "ferri-restauri")->lines(),
                 (QStringList{"Ferri Restauri e Costruzioni S.n.c.", "P.IVA 03915740165",
                              "Viale Papa Giovanni XXIII 42, 24121 Bergamo (BG)", "+39 035 216407",
                              "info@ferrirestauri.it", "Ruolo: Amministratore"}));

        // Forgets the sign-in traffic, so the requests looked at below belong to the switch.
        app.service.clearReceived();
        cardOf(picker, "ferri-restauri")->activate();
        // Closed at once, before the service answers.
        QVERIFY(!app.openDialog());
        QVERIFY(waitUntil([&] { return *done; }));
        // Waited for separately, since the follow-up need not have run by the time the picker's
        // task ends.
        QVERIFY(waitUntil([&] { return followUps_ == 1; }));
        const auto posted = app.sent("POST", "/api/webchat/auth/active-company");
        QCOMPARE(posted.size(), 1);
        // Compared as parsed JSON, so spacing and key order do not matter.
        QVERIFY(Json::parse(posted.first().body.toStdString()) ==
                (Json{{"companySlug", "ferri-restauri"}}));
        QCOMPARE(app.container().read(authProvider).activeCompanySlug(),
                 std::optional<QString>("ferri-restauri"));

        // Open again: the new company is the active one.
        picker = openPicker(app, std::make_shared<bool>(false));
        QVERIFY(cardOf(picker, "ferri-restauri")->isActiveCompany());
    }

    void choosingTheActiveCompanySendsNothing() {
        BellsApp app;
        QVERIFY(app.start(countingFollowUps()));
        QVERIFY(app.signIn(demo::kOwnerEmail, demo::kTotpCode));
        auto done = std::make_shared<bool>(false);
        CompanyPicker* picker = openPicker(app, done);
        // Cleared with the picker already open, so the check for no requests covers the choice
        // alone.
        app.service.clearReceived();
        cardOf(picker, "edil-ferri")->activate();
        // There is no answer to wait for in this case; playing the closing out is enough for the
        // task to end.
        app.playOut();
        QVERIFY(*done);
        QVERIFY(app.service.received().isEmpty());
        QCOMPARE(followUps_, 0);
    }

    void failedSwitchKeepsTheCompany() {
        BellsApp app;
        QVERIFY(app.start(countingFollowUps()));
        QVERIFY(app.signIn(demo::kOwnerEmail, demo::kTotpCode));
        // Added after the sign-in, and for this one method and path, so only the change of company
        // is answered with status 500.
        app.service.addRule(Json{{"method", "POST"},
                                 {"path", "/api/webchat/auth/active-company"},
                                 {"action", "status"},
                                 {"status", 500}});
        CompanyPicker* picker = openPicker(app, std::make_shared<bool>(false));
        cardOf(picker, "ferri-restauri")->activate();
        // Without waiting for the request, the check of the follow-ups would pass before the
        // switch had even been tried.
        QVERIFY(waitUntil(
            [&] { return !app.sent("POST", "/api/webchat/auth/active-company").isEmpty(); }));
        app.playOut();
        QCOMPARE(followUps_, 0);
        // Without a chosen company the session's first is the active one.
        QCOMPARE(app.container().read(authProvider).activeCompany()->slug,
                 QStringLiteral("edil-ferri"));
        QVERIFY(!app.openDialog());
    }

    void oneCompanyAndItsBareCard() {
        // With no name and no other details, the card falls back to one general word, which is
        // also its accessible name.
        const UserCompany bare{.slug = "senza-nome", .name = QString()};
        const AuthState state = AuthState::authenticated(Me{.id = 9, .email = "a@b.it"}, {bare},
                                                         QStringLiteral("senza-nome"));
        BellsApp app;
        // The override supplies a session that is already signed in. The state is captured by
        // value, so the factory can build a new controller whenever it is called.
        QVERIFY(app.start({authProvider.overrideWith(
            [state] { return std::make_unique<CardsSession>(state); })}));
        CompanyPicker* picker = openPicker(app, std::make_shared<bool>(false));
        QVERIFY(picker);
        QCOMPARE(picker->title(), QStringLiteral("La tua azienda"));
        QCOMPARE(picker->cards().size(), 1);
        QCOMPARE(picker->cards().first()->lines(), QStringList{"Azienda"});
        QCOMPARE(picker->cards().first()->accessibleName(), QStringLiteral("Azienda"));
    }

    void manageCompaniesGoesToTheirPage() {
        BellsApp app;
        QVERIFY(app.start());
        QVERIFY(app.signIn(demo::kOfficeEmail));
        auto done = std::make_shared<bool>(false);
        CompanyPicker* picker = openPicker(app, done);
        // One company changes the title, just as in the test above, but here the account is a real
        // one of the demo service.
        QCOMPARE(picker->title(), QStringLiteral("La tua azienda"));
        QVERIFY(picker->manageButton()->isOffered());
        picker->manageButton()->activate();
        app.playOut();
        // Leaving for the companies page also ends the picker's task, so whoever awaits it is not
        // left hanging without a choice.
        QVERIFY(*done);
        QVERIFY(!app.openDialog());
        QCOMPARE(app.location(), QStringLiteral("/aziende"));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestCompanyPicker)
#include "tst_company_picker.moc"
