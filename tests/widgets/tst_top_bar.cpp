// The top bars: the chip table, the euro and gigabyte texts, the user menu by role and its
// initials, the title following pageTitleProvider, the theme switch storing the mode, and
// "Esci" signing out against the stand-in service. Pictures when VELLUTARA_SHOTS is set.

#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "dialogs.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/mobile_top_bar.h"
#include "layout/top_bar.h"
#include "layout/top_bar_chips.h"
#include "manual_clock.h"
#include "read_faults.h"
#include "service_fixture.h"
#include "shots.h"
#include "stand_in_app.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using namespace vellutara::test;
using kit::AnimationDriver;
using kit::AsyncValue;
using vellutara::test::kDialogInPlaceMs;

namespace {

// 2^30 bytes, held as a double so that fractions can be written: 2.3 * kGiB is a legal amount. The
// texts use the same unit, so 1.5 * kGiB, which is 1610612736, prints as "1.5 GB".
constexpr double kGiB = 1073741824.0;

// Builds the signed-in state by hand, with no service behind it, for functions that take an
// AuthState directly. Each role becomes a company of its own with the role as its slug, so the
// number of roles is the number of companies and an empty list means a user without one.
AuthState signedInAs(QString name, QString email, std::vector<QString> roles) {
    std::vector<UserCompany> companies;
    for (const QString& role : roles) companies.push_back({.slug = role, .accessRole = role});
    return AuthState::authenticated({.id = 7, .email = email, .name = name}, companies,
                                    std::nullopt);
}

// An error with no value read before it. That differs from data(...).withError(...), which carries
// the earlier value along, and the chips answer the two differently: "n.d." here, the old value
// there.
template <class T>
AsyncValue<T> failed() {
    return AsyncValue<T>::failure(std::make_exception_ptr(std::runtime_error("x")));
}

// The stand-in app with the chip providers given by the test,
// and a router whose shell puts the bar above the page.
class BarApp : public test::StandInApp {
public:
    // With `signInAs`, that demo user is signed in before the bar reads anything.
    bool start(bool phone, std::vector<kit::Override> chips, int width = 1100,
               const VTokens& tokens = VTokens::light(), const QString& signInAs = QString()) {
        // The overrides are moved into the window first, so the sign-in below and the bar built
        // later both run against them. `chips` must not be used after this line.
        makeWindow(tokens, std::move(chips));
        if (!signInAs.isEmpty() && !signIn(signInAs))
            return false;
        // Makes a page builder for a path. The inner lambda copies the text because it runs later,
        // when the string converted for the call to page() is already gone.
        auto page = [](const QString& text) {
            return [text](const kit::RouteState&) -> QWidget* {
                return new QLabel(text);
            };
        };
        // The shell builder runs when the router builds its shell, not here, and it is what fills
        // `mobile` or `desktop`. One start() sets one of the two; the other stays null, so a test
        // must use the bar that matches its `phone` argument.
        kit::ShellRoute shell{[this, phone](const QString&, QWidget* area) -> QWidget* {
                                  auto* frame = new Backdrop;
                                  auto* column = new QVBoxLayout(frame);
                                  column->setContentsMargins(12, 12, 12, 12);
                                  if (phone) {
                                      mobile = new MobileTopBar;
                                      column->addWidget(mobile);
                                  } else {
                                      desktop = new TopBar([this] { ++toggles; });
                                      column->addWidget(desktop);
                                  }
                                  // The stretch of 1 hands the height left over to the page area,
                                  // so the bar stays at its own height on top.
                                  column->addWidget(area, 1);
                                  return frame;
                              },
                              {}};
        // Plain labels stand for the pages. The taps in the tests below go to /settings and
        // /openapi, so those paths need a route here.
        for (const char* path : {"/", "/profile", "/openapi", "/onedrive", "/settings"})
            shell.routes.push_back(kit::Route{QString::fromLatin1(path), page(path)});
        // The router receives a copy of the shell, so the routes have to be added before this
        // line; later additions to `shell` would not reach it.
        router = new kit::Router({shell}, QStringLiteral("/"));
        scope->setChild(router);
        scope->resize(width, 420);
        scope->show();
        scope->activateWindow();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        settle();
        return true;
    }

    // With the code of the demo user that asks for one.
    bool signIn(const QString& email) { return StandInApp::signIn(email, demo::kTotpCode); }

    // What was opened or closed runs to its end.
    void settle(int ms = 600) { test::settle(ms, 3); }

    // Looks the entries up afresh on each call, since a closed popover may have no surface; the
    // answer is then an empty list. Ask again after each opening instead of keeping the pointers.
    QList<VMenuItem*> menuItems(VPopoverState& popover) {
        return popover.surface() ? popover.surface()->findChildren<VMenuItem*>()
                                 : QList<VMenuItem*>();
    }
    // Matches the label exactly and returns the first hit, or null when the menu is closed or has
    // no such entry. Tests use the null to show that an entry is absent, and otherwise call
    // through the result directly, so the menu must be open and settled first.
    VMenuItem* item(VPopoverState& popover, const QString& label) {
        for (VMenuItem* item : menuItems(popover)) {
            if (item->options().label == label)
                return item;
        }
        return nullptr;
    }

    // Its preferences are what the theme test looks into for the stored mode, and what it sets to
    // fail on writing.
    FakePlatform platform;
    kit::Router* router = nullptr;
    TopBar* desktop = nullptr;
    MobileTopBar* mobile = nullptr;
    int toggles = 0;
};

// Fixes all six values behind the chips, so that no quota has to come from the service. The quotas
// follow the accounts: without an account id the quota is empty too. The ids serve just to say
// that an account exists. Google Drive gets a total of 0, which stands for no limit and shows as
// "2.3 GB usati".
std::vector<kit::Override> chipValues(std::optional<qint64> ms365, std::optional<qint64> google) {
    return {openapiCreditoProvider.overrideWithValue({true, 37.42, {}}),
            serverStorageProvider.overrideWithValue({3.2 * kGiB, 10 * kGiB}),
            ms365AccountIdProvider.overrideWithValue(ms365),
            googleDriveAccountIdProvider.overrideWithValue(google),
            onedriveQuotaProvider.overrideWithValue(
                ms365 ? std::optional<Usage>(Usage{12 * kGiB, 1024 * kGiB}) : std::nullopt),
            googleDriveQuotaProvider.overrideWithValue(
                google ? std::optional<Usage>(Usage{2.3 * kGiB, 0}) : std::nullopt)};
}

// The first slots call plain functions with hand-made states and need no window; the later ones
// build a BarApp each, so no sign-in, theme or title passes from one test to the next. A slot
// whose name ends in _data fills the rows for the slot of the same name, which Qt Test runs once
// for each row.
class TstTopBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When this check fails Qt Test runs none of the test functions, which is wanted here: widths
    // measured with some fallback font would make layout results meaningless.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void euroAndGigabyteTexts_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("euro");
        QTest::newRow("grouped") << 1234.5 << QStringLiteral("1.234,50 €");
        QTest::newRow("millions, rounded") << 1234567.891 << QStringLiteral("1.234.567,89 €");
        QTest::newRow("negative") << -12.5 << QStringLiteral("-12,50 €");
        QTest::newRow("whole negative") << -3.0 << QStringLiteral("-3,00 €");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0,00 €");
        // Rounding to cents has to come before grouping: 999.999 becomes 1000.00, which now has
        // four digits before the comma and needs the dot, though the amount itself is below a
        // thousand.
        QTest::newRow("three digits") << 999.999 << QStringLiteral("1.000,00 €");
    }
    void euroAndGigabyteTexts() {
        QFETCH(double, amount);
        QFETCH(QString, euro);
        QCOMPARE(_eur(amount), euro);
        // These two do not depend on the row and simply run again with each. Gigabytes keep a
        // decimal point and one digit, unlike the euro texts with their comma.
        QCOMPARE(_gb(1610612736), QStringLiteral("1.5 GB"));
        QCOMPARE(_gb(0), QStringLiteral("0.0 GB"));
    }

    void openapiChip_data() {
        QTest::addColumn<AsyncValue<OpenapiCredito>>("state");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("tap");
        QTest::addColumn<QString>("tooltip");
        const QString connect = QStringLiteral("Collega il credito Openapi");
        const QString history = QStringLiteral("Credito residuo e storico utilizzo Openapi");
        using D = AsyncValue<OpenapiCredito>;
        // A default AsyncValue is still loading and holds nothing. As long as no value says that
        // the credit is configured, the tap leads to connecting, and the same goes for a first
        // read that failed.
        QTest::newRow("first load")
            << D() << "Carico..." << false << int(ChipTap::connectOpenapi) << connect;
        QTest::newRow("failed, never loaded") << failed<OpenapiCredito>() << "n.d." << false
                                              << int(ChipTap::connectOpenapi) << connect;
        QTest::newRow("not configured") << D::data({false, {}, {}}) << "Collega credito" << false
                                        << int(ChipTap::connectOpenapi) << connect;
        // The warning starts strictly below 5: 5.0 stays plain and 4.99 in the next row warns.
        QTest::newRow("exactly 5") << D::data({true, 5.0, {}}) << "5,00 € di credito" << false
                                   << int(ChipTap::go) << history;
        QTest::newRow("4.99 warns") << D::data({true, 4.99, {}}) << "4,99 € di credito" << true
                                    << int(ChipTap::go) << history;
        QTest::newRow("negative") << D::data({true, -12.5, {}}) << "-12,50 € di credito" << true
                                  << int(ChipTap::go) << history;
        // The state has arrived here, but the credit inside it is empty. Configured without a
        // credit reads as still loading, unless the third field carries an error, as in the next
        // row, which turns the text into "n.d.". Both already lead to the history, since the
        // credit is configured.
        QTest::newRow("no credit yet")
            << D::data({true, {}, {}}) << "Carico..." << false << int(ChipTap::go) << history;
        QTest::newRow("no credit, error") << D::data({true, {}, QStringLiteral("scaduta")})
                                          << "n.d." << false << int(ChipTap::go) << history;
        // A failed refresh keeps what was shown.
        QTest::newRow("refresh failed")
            << D::data({true, 37.42, {}}).withError(nullptr) << "37,42 € di credito" << false
            << int(ChipTap::go) << history;
    }
    void openapiChip() {
        QFETCH(AsyncValue<OpenapiCredito>, state);
        QFETCH(QString, value);
        QFETCH(bool, warning);
        QFETCH(int, tap);
        QFETCH(QString, tooltip);
        const QuotaChipParts parts = openapiChipParts(state);
        QCOMPARE(parts.title, QStringLiteral("Openapi"));
        QCOMPARE(parts.icon, lucide::kLandmark);
        QCOMPARE(parts.value, value);
        QCOMPARE(parts.warning, warning);
        QCOMPARE(int(parts.tap.kind), tap);
        // A route belongs to a tap that navigates. The connecting tap opens a dialog instead, so
        // the rows that expect it leave the route unchecked.
        if (tap == ChipTap::go)
            QCOMPARE(parts.tap.route, QStringLiteral("/openapi"));
        QCOMPARE(parts.tooltip, tooltip);
    }

    void serverChip_data() {
        QTest::addColumn<AsyncValue<Usage>>("state");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("warning");
        using D = AsyncValue<Usage>;
        QTest::newRow("loading") << D() << "Carico..." << false;
        QTest::newRow("failed") << failed<Usage>() << "n.d." << false;
        // The limit is applied to the rounded percentage: 8.94 of 10 is 89.4, rounds to 89 and
        // does not warn, while 8.96 of 10 is 89.6, rounds to 90 and does. Comparing the raw share
        // with 90 would fail the second row.
        QTest::newRow("89.4 %") << D::data({8.94 * kGiB, 10 * kGiB}) << "8.9 GB / 10.0 GB" << false;
        QTest::newRow("89.6 % rounds to 90")
            << D::data({8.96 * kGiB, 10 * kGiB}) << "9.0 GB / 10.0 GB" << true;
        // With a total of 0 there is no share to work out, so the chip must print both amounts and
        // not warn.
        QTest::newRow("no total") << D::data({1 * kGiB, 0}) << "1.0 GB / 0.0 GB" << false;
        // toLoading() keeps the value, so a refresh goes on showing the amounts instead of falling
        // back to "Carico...".
        QTest::newRow("refreshing keeps it")
            << D::data({kGiB, 2 * kGiB}).toLoading() << "1.0 GB / 2.0 GB" << false;
    }
    void serverChip() {
        QFETCH(AsyncValue<Usage>, state);
        QFETCH(QString, value);
        QFETCH(bool, warning);
        const QuotaChipParts parts = serverChipParts(state);
        QCOMPARE(parts.value, value);
        QCOMPARE(parts.warning, warning);
        QCOMPARE(parts.tap.kind, ChipTap::none);
        QCOMPARE(parts.tooltip, QStringLiteral("Spazio del server Vellutara"));
    }

    // Two answers meet in a drive chip. The account decides whether there is a chip at all, hence
    // the optional result; the quota decides what it says. An account that is loading, failed or
    // empty gives no chip, whereas a quota in trouble still leaves one with a text in it.
    void driveChips() {
        using Account = AsyncValue<std::optional<qint64>>;
        using Quota = AsyncValue<std::optional<Usage>>;
        // No account, or not known yet: no chip.
        QVERIFY(!oneDriveChipParts(Account::data(std::nullopt), Quota()));
        QVERIFY(!googleDriveChipParts(Account(), Quota()));
        QVERIFY(!oneDriveChipParts(failed<std::optional<qint64>>(), Quota()));

        const auto loading = oneDriveChipParts(Account::data(4), Quota());
        QVERIFY(loading);
        QCOMPARE(loading->value, QStringLiteral("Carico..."));
        QCOMPARE(loading->tap, (ChipTap{ChipTap::go, QStringLiteral("/onedrive")}));
        QVERIFY(loading->tooltip.isEmpty());
        const auto one = oneDriveChipParts(Account::data(4), Quota::data(Usage{kGiB, 2 * kGiB}));
        QCOMPARE(one->value, QStringLiteral("1.0 GB / 2.0 GB"));

        const auto limited =
            googleDriveChipParts(Account::data(9), Quota::data(Usage{2.3 * kGiB, 15 * kGiB}));
        QCOMPARE(limited->value, QStringLiteral("2.3 GB / 15.0 GB"));
        QCOMPARE(limited->tap.route, QStringLiteral("/google-drive"));
        // The same use with a total of 0 instead of 15 GB: the text drops the second amount, and
        // there is no limit to warn about.
        const auto unlimited =
            googleDriveChipParts(Account::data(9), Quota::data(Usage{2.3 * kGiB, 0}));
        QCOMPARE(unlimited->value, QStringLiteral("2.3 GB usati"));
        QVERIFY(!unlimited->warning);

        // A quota that could not be read says so, as the storage chip does; a refresh that
        // fails keeps the quota read before.
        const Quota failedQuota = failed<std::optional<Usage>>();
        QCOMPARE(oneDriveChipParts(Account::data(4), failedQuota)->value, QStringLiteral("n.d."));
        QCOMPARE(googleDriveChipParts(Account::data(9), failedQuota)->value,
                 QStringLiteral("n.d."));
        // The value is set first and the error laid over it, which is the state a provider is in
        // when a refresh fails after a good read.
        const Quota refreshFailed =
            Quota::data(Usage{kGiB, 2 * kGiB}).withError(failedQuota.error());
        QCOMPARE(oneDriveChipParts(Account::data(4), refreshFailed)->value,
                 QStringLiteral("1.0 GB / 2.0 GB"));
        QCOMPARE(googleDriveChipParts(Account::data(9), refreshFailed)->value,
                 QStringLiteral("1.0 GB / 2.0 GB"));
    }

    // The OneDrive quota of the demo user's account, read from the stand-in service, failing
    // each way a read can: the chip says "n.d." instead of loading for ever; read again, it
    // shows the quota, and keeps it through a refresh that fails.
    void driveQuotaReadFailures_data() { addReadFaultRows(); }
    void driveQuotaReadFailures() {
        QFETCH(service::ControlRule::Action, fault);
        const QByteArray quotaPath = "/api/webchat/connectors/microsoft365/3/onedrive/quota";
        const QString quota = QStringLiteral("39.0 GB / 1024.0 GB");
        BarApp app;
        // Set before start(), whose sign-in and bar already cause reads. If a fault leaves the
        // request unanswered, the timeout is what turns it into an error the chip can show.
        app.receiveTimeoutMs = kHungReadTimeoutMs;
        // The rule must be in place before start() too. Were the first read to succeed, the chip
        // would hold a quota and keep it through later failures, and "n.d." would never appear.
        app.service.addRule(failedRead(quotaPath, fault));
        // The OneDrive account and quota are left out of the overrides on purpose: they are to be
        // read from the service as the signed-in owner. The other chips are fixed so that they
        // play no part.
        QVERIFY(app.start(false,
                          {openapiCreditoProvider.overrideWithValue({true, 37.42, {}}),
                           serverStorageProvider.overrideWithValue({3.2 * kGiB, 10 * kGiB}),
                           googleDriveAccountIdProvider.overrideWithValue(std::nullopt)},
                          1100, VTokens::light(), demo::kOwnerEmail));
        OneDriveChip* chip = app.desktop->chipRow()->oneDrive();
        // Visibility is checked along with the text, as the chip stays hidden until the account is
        // known. Each round lets pending work run before it looks.
        const auto shows = [&](const QString& value) {
            return waitUntil([&] {
                app.settle(0);
                return chip->isVisible() && chip->parts().value == value;
            });
        };
        QVERIFY2(shows(QStringLiteral("n.d.")), qPrintable(chip->parts().value));
        QCOMPARE(chip->accessibleName(), QStringLiteral("OneDrive: n.d."));

        // The rules go first and the provider is invalidated after, since the new read would
        // otherwise run into the same fault.
        app.service.service().control().clearRules();
        app.container().invalidate(onedriveQuotaProvider);
        QVERIFY2(shows(quota), qPrintable(chip->parts().value));

        app.service.addRule(failedRead(quotaPath, fault));
        app.container().invalidate(onedriveQuotaProvider);
        // Waits for the error and not for the text. The quota is already on the chip, so waiting
        // for that would succeed at once, before the refresh had failed, and prove nothing.
        QVERIFY(waitUntil([&] {
            app.settle(0);
            return app.container().read(onedriveQuotaProvider).hasError();
        }));
        QCOMPARE(chip->parts().value, quota);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("initials");
        // The initials are the first two letters of the name in capitals, not one letter from each
        // word: "mario rossi" gives MA, not MR.
        QTest::newRow("name") << "mario rossi"
                              << "m@x.it"
                              << "MA";
        // A name of one letter is used as it is; the email steps in just for an empty name, as the
        // next row shows.
        QTest::newRow("one letter") << "x"
                                    << "m@x.it"
                                    << "X";
        QTest::newRow("empty name") << ""
                                    << "giulia@x.it"
                                    << "GI";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, initials);
        QCOMPARE(navUserInitials(signedInAs(name, email, {})), initials);
        // Signed out gives "?", while a signed-in user with neither name nor email gives an empty
        // text.
        QCOMPARE(navUserInitials(AuthState::signedOut()), QStringLiteral("?"));
    }

    void userMenuEntriesByRole_data() {
        QTest::addColumn<std::vector<QString>>("roles");
        QTest::addColumn<QStringList>("labels");
        const QStringList common{"Profilo", "Impostazioni", "Connettori", "Automazioni"};
        QTest::newRow("no company") << std::vector<QString>{} << (common + QStringList{"Esci"});
        // The role is compared with its case: "Owner" does not count as "owner", and admin is not
        // enough.
        QTest::newRow("not owner")
            << std::vector<QString>{"admin", "Owner"} << (common + QStringList{"Esci"});
        // One owned company among several suffices, wherever it stands in the list. The two extra
        // entries come before "Esci", which stays last.
        QTest::newRow("owner of one") << std::vector<QString>{"member", "owner"}
                                      << (common + QStringList{"Aziende", "Utenti", "Esci"});
    }
    void userMenuEntriesByRole() {
        QFETCH(std::vector<QString>, roles);
        QFETCH(QStringList, labels);
        const auto entries = navUserEntries(signedInAs("Giulia", "g@x.it", roles));
        QStringList seen;
        for (const auto& entry : entries) seen << entry.label;
        QCOMPARE(seen, labels);
        // "Esci" has no route because it starts the sign-out rather than opening a page.
        QVERIFY(entries.back().destructive && entries.back().route.isEmpty());
        QCOMPARE(entries.front().route, QStringLiteral("/profile"));
    }

    // The menu as the user opens it: header, entries, and a tap that goes to the route.
    void userMenuOpensAndNavigates() {
        BarApp app;
        QVERIFY(app.start(false, chipValues(4, 9)));
        auto& auth = app.container().notifier(authProvider);
        auto login = auth.login(demo::kOfficeEmail, demo::kPassword);
        // runTask drives the login to its end and returns its result. The settle after it lets the
        // bar take up the new user before its text is checked.
        QVERIFY(std::holds_alternative<LoginOk>(runTask(std::move(login))));
        app.settle();
        NavUser* user = app.desktop->navUser();
        QVERIFY(user->showsText());
        QCOMPARE(_navUserKey.currentState(), &user->popover());
        user->trigger()->activate();
        app.settle();
        QVERIFY(user->popover().isOpen());
        // The office user owns no company, so the opened menu must lack the owner's entries, as
        // navUserEntries decides.
        QVERIFY(!app.item(user->popover(), QStringLiteral("Aziende")));
        QVERIFY(saveShot(app.scope->grab(), QStringLiteral("top_bar_user_menu_light.png")));
        app.item(user->popover(), QStringLiteral("Impostazioni"))->activate();
        app.settle();
        QCOMPARE(app.router->location(), QStringLiteral("/settings"));
        QVERIFY(!user->popover().isOpen());
    }

    void esciSignsOut() {
        BarApp app;
        QVERIFY(app.start(false, chipValues(std::nullopt, std::nullopt)));
        auto& auth = app.container().notifier(authProvider);
        auto login = auth.login(demo::kOfficeEmail, demo::kPassword);
        QVERIFY(std::holds_alternative<LoginOk>(runTask(std::move(login))));
        QCOMPARE(app.container().read(authProvider).status(), AuthStatus::authenticated);
        // Forgets the requests of the start and the login, so that what is found at the end was
        // sent by the sign-out.
        app.service.clearReceived();

        NavUser* user = app.desktop->navUser();
        user->trigger()->activate();
        app.settle();
        // The menu entry does not sign out by itself: it closes the menu and opens a dialog that
        // asks first, which gets a wait of its own.
        app.item(user->popover(), QStringLiteral("Esci"))->activate();
        app.settle(kDialogInPlaceMs);
        QVERIFY(!user->popover().isOpen());
        VDialogRoute* route = app.openDialog();
        QVERIFY(route);
        VButton* confirm = nullptr;
        // The search stays inside the dialog's page and goes by accessible name, because the menu
        // entry bears the same word.
        for (VButton* button : route->page()->findChildren<VButton*>()) {
            if (button->accessibleName() == QStringLiteral("Esci"))
                confirm = button;
        }
        QVERIFY(confirm);
        confirm->activate();
        QVERIFY(waitUntil([&] {
            return app.container().read(authProvider).status() == AuthStatus::unauthenticated;
        }));
        // The local state turning unauthenticated does not show that the service was told, so the
        // received requests are looked through as well.
        bool posted = false;
        for (const auto& request : app.service.received())
            posted |= request.path == QStringLiteral("/api/webchat/auth/logout");
        QVERIFY(posted);
    }

    void themeSwitchStoresTheMode() {
        BarApp app;
        QVERIFY(app.start(false, chipValues(std::nullopt, std::nullopt)));
        ThemeSwitch* theme = app.desktop->themeSwitch();
        theme->button()->activate();
        app.settle();
        QStringList labels;
        for (VMenuItem* item : app.menuItems(theme->popover())) labels << item->options().label;
        QCOMPARE(labels, (QStringList{"Chiaro", "Scuro", "Automatico"}));
        // The check mark marks the current mode, system at first.
        QVERIFY(app.item(theme->popover(), QStringLiteral("Automatico"))->options().trailing);
        QVERIFY(!app.item(theme->popover(), QStringLiteral("Scuro"))->options().trailing);

        app.item(theme->popover(), QStringLiteral("Scuro"))->activate();
        app.settle();
        QVERIFY(!theme->popover().isOpen());
        // The choice must arrive in two places: the provider, which changes the look now, and the
        // preferences, which hold "dark" under theme_mode.
        QCOMPARE(app.container().read(themeModeProvider), ThemeMode::Dark);
        QCOMPARE(app.platform.preferences->values.value(QStringLiteral("theme_mode")),
                 QVariant(QStringLiteral("dark")));

        theme->button()->activate();
        app.settle();
        QVERIFY(app.item(theme->popover(), QStringLiteral("Scuro"))->options().trailing);
        // A store that cannot be written still changes the mode for this run.
        app.platform.preferences->failWrites = true;
        // From dark to light, so that a mode left unchanged by the failing store would show up in
        // the comparison.
        app.item(theme->popover(), QStringLiteral("Chiaro"))->activate();
        app.settle();
        QCOMPARE(app.container().read(themeModeProvider), ThemeMode::Light);
    }

    void titleFollowsPageTitle() {
        BarApp desktop;
        QVERIFY(desktop.start(false, chipValues(std::nullopt, std::nullopt)));
        QVERIFY(!desktop.desktop->showsTitle());
        desktop.container().notifier(pageTitleProvider).set(QStringLiteral("Clienti"));
        desktop.settle();
        QVERIFY(desktop.desktop->showsTitle());
        QCOMPARE(desktop.desktop->title(), QStringLiteral("Clienti"));
        // An empty title takes the title off the desktop bar. The phone bar below behaves
        // differently and shows the name of the application while none is set.
        desktop.container().notifier(pageTitleProvider).set(QString());
        desktop.settle();
        QVERIFY(!desktop.desktop->showsTitle());

        BarApp phone;
        QVERIFY(phone.start(true, {}, 402));
        QCOMPARE(phone.mobile->title(), QStringLiteral("Vellutara"));
        phone.container().notifier(pageTitleProvider).set(QStringLiteral("Preventivi"));
        phone.settle();
        QCOMPARE(phone.mobile->title(), QStringLiteral("Preventivi"));
        QVERIFY(!phone.mobile->navUser()->showsText());
    }

    // The chips the bar shows for its providers' values, and the sidebar toggle.
    void chipRowShowsWhatTheProvidersHold() {
        BarApp app;
        QVERIFY(app.start(false, chipValues(std::nullopt, 9)));
        ChipRow* row = app.desktop->chipRow();
        // The OneDrive chip exists even without an account and is merely hidden, so the row can be
        // asked for it without a null check.
        QVERIFY(!row->oneDrive()->isVisible());
        QVERIFY(row->googleDrive()->isVisible());
        // Nothing between the storage chip and the Google Drive chip but the gap.
        QCOMPARE(row->googleDrive()->x(), row->server()->geometry().right() + 1 + ChipRow::kGap);
        QCOMPARE(row->googleDrive()->parts().value, QStringLiteral("2.3 GB usati"));
        QCOMPARE(row->openapi()->parts().value, QStringLiteral("37,42 € di credito"));
        QVERIFY(row->server()->tooltip());
        // The server chip's tap is ChipTap::none, so it offers a tooltip but cannot be pressed.
        QVERIFY(!row->server()->isActive());
        row->openapi()->activate();
        app.settle();
        QCOMPARE(app.router->location(), QStringLiteral("/openapi"));
        app.desktop->sidebarTrigger()->activate();
        QCOMPARE(app.toggles, 1);
    }

    void userMenuTextFromWidth() {
        BarApp app;
        // One pixel below the limit, then exactly on it: 639 hides the user's text and 640 shows
        // it. The window is resized while running, so the bar has to follow a change of width and
        // not just read it when built.
        QVERIFY(app.start(false, chipValues(std::nullopt, std::nullopt), 639));
        QVERIFY(!app.desktop->navUser()->showsText());
        app.scope->resize(640, 420);
        QVERIFY(waitUntil([&] { return app.desktop->navUser()->showsText(); }));
    }

    void collegaKeepsTheDialogOnARejectedKey() {
        BarApp app;
        // Not configured, so the chip's tap is the one that opens the connecting dialog.
        QVERIFY(app.start(false, {openapiCreditoProvider.overrideWithValue({false, {}, {}})}));
        auto& auth = app.container().notifier(authProvider);
        auto login = auth.login(demo::kOfficeEmail, demo::kPassword);
        QVERIFY(std::holds_alternative<LoginOk>(runTask(std::move(login))));
        OpenapiChip* chip = app.desktop->chipRow()->openapi();
        QCOMPARE(chip->parts().value, QStringLiteral("Collega credito"));
        chip->activate();
        app.settle(kDialogInPlaceMs);
        VDialogRoute* route = app.openDialog();
        QVERIFY(route);
        const auto fields = route->page()->findChildren<VTextField*>();
        // The count guards the indexes used below, where the first field takes the email and the
        // second the key.
        QCOMPARE(fields.size(), 2);
        VButton* collega = nullptr;
        for (VButton* button : route->page()->findChildren<VButton*>()) {
            if (button->accessibleName() == QStringLiteral("Collega"))
                collega = button;
        }
        QVERIFY(collega);
        // Either form of blocking counts: the widget disabled, or no callback to run.
        QVERIFY(!collega->isEnabled() || !collega->options().onPressed);
        fields[0]->controller()->setText(QStringLiteral("amministrazione@edilferri.it"));
        fields[1]->controller()->setText(QStringLiteral("chiave-sbagliata"));
        // The button receives its callback when the dialog takes up the new texts, so it is
        // checked after they have settled.
        app.settle();
        QVERIFY(collega->options().onPressed);
        app.service.clearReceived();
        collega->activate();
        QVERIFY(waitUntil([&] { return !app.service.received().isEmpty(); }));
        app.settle();
        // An early look: the dialog must not close merely because the request went out. The check
        // that counts for the rejection comes at the end, once the toast shows that the answer has
        // arrived.
        QVERIFY(route->isOpen());
        const auto sent = app.service.received().last();
        QCOMPARE(sent.path, QStringLiteral("/api/webchat/openapi/credito/config"));
        const Json body = Json::parse(sent.body.toStdString());
        QCOMPARE(body["apikey"].get<std::string>(), std::string("chiave-sbagliata"));
        // The service has the request; its answer may still be on its way back.
        QStringList toasts;
        // The list is emptied in each round; otherwise a toast seen in two rounds would be listed
        // twice and the comparison with a single message would fail.
        QVERIFY(waitUntil([&] {
            app.settle();
            toasts.clear();
            for (VToast* shown : app.scope->findChildren<VToast*>()) toasts << shown->message();
            return !toasts.isEmpty();
        }));
        QCOMPARE(toasts, QStringList{QStringLiteral("Credenziali Openapi non valide.")});
        QVERIFY(route->isOpen());
    }
};

}  // namespace

// The class with Q_OBJECT is defined in this .cpp, so the moc file has to be included after it;
// without that its meta-object would be missing at link time.
VELLUTARA_TEST_MAIN(TstTopBar)
#include "tst_top_bar.moc"
