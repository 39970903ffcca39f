// The App's route table on a real router: the sign-in redirect and its re-run on every change
// of the session, the start location of a test run, the order of literal and parameter
// routes, lenient whole-number keys, page identities, and placeholder pages for modules
// without a screen.

#include "core/lucide_icons.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/location.h"
#include "kit/providers.h"
#include "layout/nav_items.h"
#include "router.h"
#include "screens/auth/sign_in_screen.h"
#include "screens/fatture/fatture_screen.h"
#include "screens/mail/mail_screen.h"
#include "screens/module_placeholder.h"
#include "screens/moduli/modulo_screen.h"
#include "screens/preventivi/preventivi_screen.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace vellutara;
using kit::AnimationDriver;
using kit::Location;
using test::waitUntil;

namespace {

// The session as the tests set it; no service behind it.
class FakeAuth : public AuthController {
public:
    // The first state is handed out by build() when the provider is set up. Later ones go through
    // set(), whose setState() tells the listeners; that is what makes a live router run its
    // redirect again.
    explicit FakeAuth(AuthState first) : first_(std::move(first)) {}
    void set(AuthState next) { setState(std::move(next)); }

protected:
    AuthState build() override { return first_; }

private:
    AuthState first_;
};

AuthState signedIn() {
    return AuthState::authenticated(Me{7, demo::kOwnerEmail, QStringLiteral("Demo")}, {},
                                    std::nullopt);
}

// Lets a data row name its session with plain text. Any name other than "loading" and "out" counts
// as signed in, so a misspelt name does not fail by itself.
AuthState sessionNamed(const QString& name) {
    if (name == u"loading")
        return AuthState::loading();
    if (name == u"out")
        return AuthState::signedOut();
    return signedIn();
}

// One session with the router configuration read from it. The container is declared first because
// config is initialised from it, and it is destroyed last. Routers made from config belong to the
// test, not to this struct.
struct App {
    std::unique_ptr<kit::ProviderContainer> container;
    std::shared_ptr<const RouterConfig> config;

    // The factory captures the session by value, since it may run after the constructor's argument
    // is gone.
    explicit App(AuthState session)
        : container(std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
              authProvider.overrideWith([session] { return std::make_unique<FakeAuth>(session); }),
          })),
          config(container->read(routerProvider)) {}

    // The cast holds because the override above makes the provider's controller a FakeAuth;
    // without that override it would be undefined behaviour.
    FakeAuth& auth() { return static_cast<FakeAuth&>(container->notifier(authProvider)); }
};

// Posted events go first because handling them may schedule more deletions. Sending them does not
// by itself destroy objects waiting on deleteLater(), so the second step is needed before a test
// may ask whether an old page is gone.
void settleRoutes() {
    QCoreApplication::sendPostedEvents();
    vellutara::test::flushDeletes();
}

// The page on show: pages that left are hidden at once under reduced motion.
template <class T>
T* shown(QWidget* router) {
    // Asks isHidden() and not isVisible(): the routers here are never shown as windows, so
    // isVisible() would be false for their pages too. Only the page's own flag is read; a hidden
    // ancestor goes unnoticed.
    for (T* page : router->findChildren<T*>()) {
        if (!page->isHidden())
            return page;
    }
    return nullptr;
}

// The placeholder or custom module page on show.
QWidget* shownScreen(QWidget* router) {
    // Gives the page object itself, for comparing identities before and after a move, or null when
    // none of these types is on show. A screen type used by a new row of identities_data must be
    // listed here, or that test stops at its first check.
    if (auto* page = shown<ModulePlaceholder>(router))
        return page;
    if (auto* page = shown<PreventiviScreen>(router))
        return page;
    if (auto* page = shown<FattureScreen>(router))
        return page;
    if (auto* page = shown<MailScreen>(router))
        return page;
    return shown<ModuloScreen>(router);
}

// What the router shows: the module page's name, "Modulo" and a custom module's id,
// "non trovata", or "?".
QString shownPage(QWidget* router) {
    // The order of the questions decides the answer. The custom module page is asked for before
    // the general frame, so that it is told apart by its id and not by a title. The last loop
    // finds a not-found text that stands outside a frame.
    if (auto* page = shown<ModulePlaceholder>(router))
        return page->name();
    // A custom module's page, by the id it was built for.
    if (auto* page = shown<ModuloScreen>(router))
        return QStringLiteral("Modulo ") + QString::number(page->moduleId());
    // A module with a screen of its own is named by its frame's title; the page that says a
    // location has none is one of them, inside the frame.
    if (auto* page = shown<ModuleScaffold>(router))
        return page->title() == u"Pagina non trovata" ? QStringLiteral("non trovata")
                                                      : page->title();
    if (shown<SignInScreen>(router))
        return QStringLiteral("Accesso");
    for (QLabel* label : router->findChildren<QLabel*>()) {
        // The label lies somewhere below the router, so it has a parent to ask. The parent's flag
        // is read because a page that left is hidden as a whole while its label keeps its own
        // state.
        if (label->text() == u"Pagina non trovata" && !label->parentWidget()->isHidden())
            return QStringLiteral("non trovata");
    }
    // An unknown page gives a readable mismatch in QCOMPARE instead of a null to trip over.
    return QStringLiteral("?");
}

// Unsets the variables when the test function is left, including the early return of a failed
// QCOMPARE; otherwise one row's switches would reach the next. A variable set in
// startLocationAndTour has to be listed here too. Values from before the test are not restored.
class EnvironmentGuard {
public:
    ~EnvironmentGuard() {
        for (const char* name : {"VN_TEST", "VN_START", "VN_ACTION"}) qunsetenv(name);
    }
};

}  // namespace

class TestRouteTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without reduced motion the page leaving and the page arriving could both be unhidden for a
    // while, and shown() would return whichever it found first. The setting lives in the shared
    // driver, so cleanup puts it back.
    void init() { AnimationDriver::instance().setReduceMotion(true); }
    void cleanup() { AnimationDriver::instance().setReduceMotion(false); }

    void redirect_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");  // empty: no redirect

        // The root is where a sign-in leads anyway, so it is not carried along as a redirect; the
        // next row shows that its query is dropped with it.
        QTest::newRow("out at the root") << "out"
                                         << "/"
                                         << "/sign-in";
        QTest::newRow("out, root with a query") << "out"
                                                << "/?x=1"
                                                << "/sign-in";
        // The location is packed whole: "/" becomes %2F, "?" becomes %3F and "=" becomes %3D. Left
        // bare, its query could be mixed up with that of the sign-in page.
        QTest::newRow("out, location kept as one component")
            << "out"
            << "/preventivi/12?x=1"
            << "/sign-in?redirect=%2Fpreventivi%2F12%3Fx%3D1";
        // The percent signs already in the location are encoded once more, %2B becoming %252B, so
        // that decoding once gives back exactly "/mail?to=a%2Bb%40c.it".
        QTest::newRow("out, special characters")
            << "out"
            << "/mail?to=a%2Bb%40c.it"
            << "/sign-in?redirect=%2Fmail%3Fto%3Da%252Bb%2540c.it";
        // The sign-in page must not redirect to itself, or each pass would wrap the location in
        // another redirect.
        QTest::newRow("out on sign-in") << "out"
                                        << "/sign-in?redirect=%2Fclienti"
                                        << "";
        QTest::newRow("out on forgot-password") << "out"
                                                << "/forgot-password"
                                                << "";
        QTest::newRow("in on sign-in") << "in"
                                       << "/sign-in"
                                       << "/";
        QTest::newRow("in on forgot-password") << "in"
                                               << "/forgot-password"
                                               << "/";
        // The requested page is honoured on "/sign-in" only; the same query here leads to the
        // root.
        QTest::newRow("in, forgot-password ignores redirect")
            << "in"
            << "/forgot-password?redirect=%2Fclienti"
            << "/";
        QTest::newRow("in, requested page") << "in"
                                            << "/sign-in?redirect=%2Fclienti"
                                            << "/clienti";
        QTest::newRow("in, requested page with query")
            << "in"
            << "/sign-in?redirect=%2Fpreventivi%2F12%3Fx%3D1"
            << "/preventivi/12?x=1";
        QTest::newRow("in, empty redirect") << "in"
                                            << "/sign-in?redirect="
                                            << "/";
        // The chat is refused as a target and gives the root instead. The next row adds a query,
        // so comparing the whole target with "/chat" would not do.
        QTest::newRow("in, redirect to chat") << "in"
                                              << "/sign-in?redirect=%2Fchat"
                                              << "/";
        QTest::newRow("in, redirect to chat with query") << "in"
                                                         << "/sign-in?redirect=%2Fchat%3Fx%3D1"
                                                         << "/";
        QTest::newRow("in elsewhere") << "in"
                                      << "/clienti"
                                      << "";
        // While the session is still loading nothing is decided and the location stays, so a deep
        // link survives until it is known whether to ask for a sign-in.
        QTest::newRow("loading on a module") << "loading"
                                             << "/preventivi/12"
                                             << "";
        QTest::newRow("loading at the root") << "loading"
                                             << "/"
                                             << "";
        QTest::newRow("loading on sign-in") << "loading"
                                            << "/sign-in?redirect=%2Fclienti"
                                            << "";
    }

    void redirect() {
        QFETCH(QString, session);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        App app(sessionNamed(session));
        // Calls the redirect directly, with no router. An absent target becomes an empty string,
        // which is how the rows write "stay here".
        const std::optional<QString> target = app.config->redirect(Location::parse(location));
        QCOMPARE(target.value_or(QString()), expected);
    }

    // Every change of the session runs the redirect again, through the router's refresh.
    void sessionChangesMoveTheRouter() {
        // Starts in the loading state so that go() keeps the deep link; it is then there to be
        // packed when the session turns out to be signed out.
        App app(AuthState::loading());
        std::unique_ptr<kit::Router> router(app.config->createRouter());
        router->go(QStringLiteral("/preventivi/12?x=1"));
        QCOMPARE(router->location(), QStringLiteral("/preventivi/12?x=1"));

        app.auth().set(AuthState::signedOut());
        const QString signIn = QStringLiteral("/sign-in?redirect=%2Fpreventivi%2F12%3Fx%3D1");
        QVERIFY(waitUntil([&] { return router->location() == signIn; }));
        settleRoutes();
        QCOMPARE(shownPage(router.get()), QStringLiteral("Accesso"));

        // Signed in on the sign-in page: straight to the page asked for before.
        app.auth().set(signedIn());
        QVERIFY(waitUntil([&] { return router->location() == u"/preventivi/12?x=1"; }));
        settleRoutes();
        QCOMPARE(shownPage(router.get()), QStringLiteral("Preventivi"));

        app.auth().set(AuthState::signedOut());
        // Waits for the path alone and compares the full location afterwards, so a wrong redirect
        // query shows both values rather than a bare timeout.
        QVERIFY(waitUntil([&] { return router->location().startsWith(u"/sign-in"); }));
        QCOMPARE(router->location(),
                 QStringLiteral("/sign-in?redirect=%2Fpreventivi%2F12%3Fx%3D1"));
    }

    // The scope may end before the window's router: it no longer redirects, and never throws.
    void routerOutlivingItsScope() {
        // Held by pointer so that reset() can end the container and the configuration while the
        // router lives on. The session is signed out, so with the redirect still working
        // "/clienti" would turn into the sign-in page; that it stays shows the redirect is off.
        auto app = std::make_unique<App>(AuthState::signedOut());
        std::unique_ptr<kit::Router> router(app->config->createRouter());
        QCOMPARE(router->location(), QStringLiteral("/sign-in"));
        app.reset();
        router->go(QStringLiteral("/clienti"));
        settleRoutes();
        QCOMPARE(router->location(), QStringLiteral("/clienti"));
    }

    void startLocationAndTour_data() {
        QTest::addColumn<QByteArray>("vnTest");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("tour");

        QTest::newRow("no switches")
            << QByteArray() << QByteArray() << QByteArray() << "/sign-in" << false;
        // The start location passes through the redirect like any other, so signed out it shows up
        // packed into the sign-in page's query.
        QTest::newRow("start on clients")
            << QByteArray("1") << QByteArray("/clienti") << QByteArray()
            << "/sign-in?redirect=%2Fclienti" << false;
        // Only the value "1" turns the switches on. With "true" both the start location and the
        // tour are ignored.
        QTest::newRow("start outside a test run") << QByteArray("true") << QByteArray("/clienti")
                                                  << QByteArray("nav") << "/sign-in" << false;
        QTest::newRow("navigation tour")
            << QByteArray("1") << QByteArray() << QByteArray("nav") << "/sign-in" << true;
        QTest::newRow("another tour")
            << QByteArray("1") << QByteArray() << QByteArray("sidebar") << "/sign-in" << false;
    }

    void startLocationAndTour() {
        QFETCH(QByteArray, vnTest);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, action);
        QFETCH(QString, location);
        QFETCH(bool, tour);
        EnvironmentGuard guard;
        // An empty column leaves its variable unset instead of setting it to an empty value.
        if (!vnTest.isEmpty())
            qputenv("VN_TEST", vnTest);
        if (!start.isEmpty())
            qputenv("VN_START", start);
        if (!action.isEmpty())
            qputenv("VN_ACTION", action);

        // Comes after the variables are set, because the start location and the tour are settled
        // by the time createRouter() returns.
        App app(AuthState::signedOut());
        std::unique_ptr<kit::Router> router(app.config->createRouter());
        QCOMPARE(router->location(), location);
        QCOMPARE(router->findChild<RoutePerfTour*>() != nullptr, tour);
    }

    void pages_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("page");

        // Literal routes come before the parameter route they would also match.
        QTest::newRow("new quote") << "/preventivi/nuovo"
                                   << "Preventivi";
        // The quote pages share one title, so these rows cannot tell them apart. They do prove the
        // order of the routes: taken as an id, "recupera-lavoro" is not a number and would give
        // "non trovata", as "abc" does below.
        QTest::newRow("recover work") << "/preventivi/recupera-lavoro"
                                      << "Preventivi";
        QTest::newRow("quote") << "/preventivi/12"
                               << "Preventivi";
        QTest::newRow("clone") << "/preventivi/12/clona"
                               << "Preventivi";
        QTest::newRow("quote id not a number") << "/preventivi/abc"
                                               << "non trovata";
        QTest::newRow("clone id not a number") << "/preventivi/1x/clona"
                                               << "non trovata";
        QTest::newRow("custom module") << "/moduli/3"
                                       << "Modulo 3";
        QTest::newRow("custom module id not a number") << "/moduli/tre"
                                                       << "non trovata";
        // A bad number in the query is ignored and the page still opens, whereas a bad number in
        // the path means there is no such page.
        QTest::newRow("non-numeric open id") << "/fatture?openId=abc"
                                             << "Fatture di Vendita";
        QTest::newRow("purchases") << "/fatture-acquisto?openId=4"
                                   << "Fatture di Acquisto";
        QTest::newRow("route without a navigation entry") << "/settings"
                                                          << "Impostazioni";
        QTest::newRow("unknown location") << "/nessuna-pagina"
                                          << "non trovata";
    }

    void pages() {
        QFETCH(QString, location);
        QFETCH(QString, page);
        App app(signedIn());
        std::unique_ptr<kit::Router> router(app.config->createRouter());
        router->go(location);
        settleRoutes();
        // Compared with the parsed and rewritten form, since the router may spell a location
        // differently from the row. An unknown location is kept as well: the not-found page
        // appears in place, without a redirect.
        QCOMPARE(router->location(), Location::parse(location).toString());
        QCOMPARE(shownPage(router.get()), page);
    }

    // Each navigation entry opens its module, named by its label, or by the fuller title a
    // page gives itself.
    void everyNavigationEntryIsReachable() {
        // Holds just the routes whose page title differs from the navigation label; the others are
        // compared with the label itself. One router walks through the entries, so each step also
        // has to clear away the page before it.
        const QHash<QString, QString> fullerTitles{
            {QStringLiteral("/commercialista"), QStringLiteral("Commercialista Previsionale")},
        };
        App app(signedIn());
        std::unique_ptr<kit::Router> router(app.config->createRouter());
        for (const NavItem& item : navItems) {
            router->go(item.route);
            settleRoutes();
            QCOMPARE(router->location(), item.route);
            QCOMPARE(shownPage(router.get()), fullerTitles.value(item.route, item.label));
        }
    }

    void lenientWholeNumbers_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");  // empty: none

        QTest::newRow("number") << "/fatture?openId=42"
                                << "openId"
                                << "42";
        QTest::newRow("negative") << "/fatture?bozza=-3"
                                  << "bozza"
                                  << "-3";
        QTest::newRow("absent") << "/fatture"
                                << "openId"
                                << "";
        QTest::newRow("empty") << "/fatture?openId="
                               << "openId"
                               << "";
        QTest::newRow("letters") << "/fatture?openId=abc"
                                 << "openId"
                                 << "";
        QTest::newRow("trailing letters") << "/fatture?openId=12x"
                                          << "openId"
                                          << "";
        // A decimal is refused as a whole, not cut down to 1.
        QTest::newRow("decimal") << "/fatture?openId=1.5"
                                 << "openId"
                                 << "";
        QTest::newRow("hexadecimal") << "/fatture?openId=0x1F"
                                     << "openId"
                                     << "";
        // Twenty digits are more than a qint64 holds (its largest value is 9223372036854775807),
        // and the result is none rather than a clamped or wrapped number.
        QTest::newRow("too large") << "/fatture?openId=99999999999999999999"
                                   << "openId"
                                   << "";
        QTest::newRow("first of two") << "/onedrive?accountId=5&accountId=6"
                                      << "accountId"
                                      << "5";
    }

    void lenientWholeNumbers() {
        QFETCH(QString, location);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const Location parsed = Location::parse(location);
        kit::RouteState state;
        state.path = parsed.path();
        // Builds the route state by hand and keeps the first value of a repeated key. Without the
        // check the second accountId would replace the first, and the last row would give 6
        // instead of 5.
        for (const auto& [name, value] : parsed.queryItems()) {
            if (!state.query.contains(name))
                state.query.insert(name, value);
        }
        const std::optional<qint64> value = routeQueryInt(state, key);
        QCOMPARE(value ? QString::number(*value) : QString(), expected);
    }

    // Same screen, other identity: a new page. Same identity: the page is kept.
    void identities_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("rebuilt");

        QTest::newRow("mail query") << "/mail?to=a"
                                    << "/mail?to=b" << true;
        QTest::newRow("mail account") << "/mail"
                                      << "/mail?accountId=2" << true;
        QTest::newRow("quote id") << "/preventivi/3"
                                  << "/preventivi/4" << true;
        // The id is 3 on both sides, so the id alone cannot be the page's identity.
        QTest::newRow("quote to its clone") << "/preventivi/3"
                                            << "/preventivi/3/clona" << true;
        QTest::newRow("custom module id") << "/moduli/1"
                                          << "/moduli/2" << true;
        QTest::newRow("list to new quote") << "/preventivi"
                                           << "/preventivi/nuovo" << true;
        // A bell's deep link to another invoice opens it, so the page reads its query anew.
        QTest::newRow("invoice query") << "/fatture?openId=1"
                                       << "/fatture?openId=2" << true;
        QTest::newRow("quote list query") << "/preventivi"
                                          << "/preventivi?x=1" << false;
    }

    void identities() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, rebuilt);
        App app(signedIn());
        std::unique_ptr<kit::Router> router(app.config->createRouter());
        router->go(from);
        settleRoutes();
        // The pointer turns null when the page is destroyed, so the last check tells a deleted
        // page from one that is merely hidden. It also keeps the comparison before it sound if a
        // new page is given the old one's address.
        QPointer<QWidget> before = shownScreen(router.get());
        QVERIFY(before);
        router->go(to);
        settleRoutes();
        QCOMPARE(router->location(), to);
        QWidget* after = shownScreen(router.get());
        QVERIFY(after);
        QCOMPARE(after != before.data(), rebuilt);
        QCOMPARE(before.isNull(), rebuilt);
    }

    // A navigation entry without a screen of its own gets a placeholder route after the table.
    void navigationEntriesWithoutScreen() {
        // Expects the shell route to be the table's last entry; std::get throws if another kind
        // stands there. The routes are returned as a copy, so they do not depend on a temporary
        // table.
        const auto shellRoutes = [](const kit::RouteTable& table) {
            return std::get<kit::ShellRoute>(table.back()).routes;
        };
        // The count covers the shell's own list for the default navigation, so adding or removing
        // a route there means changing this number.
        QCOMPARE(shellRoutes(buildRouteTable()).size(), std::size_t(33));

        QList<NavItem> items = navItems;
        items.append({QStringLiteral("Magazzino"), QStringLiteral("/magazzino"), lucide::kHammer});
        const kit::RouteTable table = buildRouteTable(items);
        QCOMPARE(shellRoutes(table).back().pattern, QStringLiteral("/magazzino"));

        App app(signedIn());
        // The shared configuration is const, so a copy takes the extended table and keeps the
        // rest, the redirect included. The app's own configuration stays as it was.
        RouterConfig config = *app.config;
        config.routes = table;
        std::unique_ptr<kit::Router> router(config.createRouter());
        router->go(QStringLiteral("/magazzino"));
        settleRoutes();
        QCOMPARE(shownPage(router.get()), QStringLiteral("Magazzino"));

        // The control case: the unchanged configuration does not know the same location, so the
        // page above came from the added entry.
        std::unique_ptr<kit::Router> plain(app.config->createRouter());
        plain->go(QStringLiteral("/magazzino"));
        settleRoutes();
        QCOMPARE(shownPage(plain.get()), QStringLiteral("non trovata"));
    }
};

VELLUTARA_TEST_MAIN(TestRouteTable)
#include "tst_route_table.moc"
