/*
 * Decides which page a location shows and whether the session allows it. _build gathers the route
 * table, the start location, the redirect and a session listener into one shared RouterConfig, and
 * createRouter turns that into a live router. Each session change makes the router ask _redirect
 * again, which reads the current session and answers with another location or with none to stay.
 * Route builders turn path and query values into screen arguments, and identity functions turn the
 * same values into a text that tells one page from another. An optional tour walks a fixed list of
 * pages and logs the frame timings of each stretch.
 */
#include "router.h"

#include "core/test_env.h"
#include "kit/animation_driver.h"
#include "kit/frame_timings.h"
#include "kit/location.h"
#include "layout/app_shell.h"
#include "screens/anagrafiche/clienti_screen.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/sign_in_screen.h"
#include "screens/automazioni/automazioni_screen.h"
#include "screens/aziende/aziende_screen.h"
#include "screens/cantieri/cantieri_screen.h"
#include "screens/chat/chat_screen.h"
#include "screens/commercialista/commercialista_screen.h"
#include "screens/connettori/connettori_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/documents/documents_screen.h"
#include "screens/drive/drive_browser.h"
#include "screens/fatture/fatture_screen.h"
#include "screens/fornitori/fornitori_screen.h"
#include "screens/mail/mail_screen.h"
#include "screens/module_placeholder.h"
#include "screens/moduli/modulo_screen.h"
#include "screens/my_stuff/my_stuff_screen.h"
#include "screens/notifiche/notifiche_screen.h"
#include "screens/openapi/openapi_screen.h"
#include "screens/page_not_found.h"
#include "screens/preventivi/preventivi_screen.h"
#include "screens/profile/profile_screen.h"
#include "screens/registro_lavori/registro_documenti.h"
#include "screens/registro_lavori/registro_lavori_screen.h"
#include "screens/scadenze/conto_screen.h"
#include "screens/scadenze/scadenzario_screen.h"
#include "screens/scadenze/scadenze_fiscali_screen.h"
#include "screens/scontrini/modulo_scontrini_panel.h"
#include "screens/scontrini/nuovo_scontrino_dialog.h"
#include "screens/scontrini/scontrini_screen.h"
#include "screens/scontrini/scontrino_file_picker.h"
#include "screens/settings/settings_screen.h"
#include "screens/tariffario/tariffario_screen.h"
#include "screens/utenti/utenti_screen.h"
#include "state/auth_provider.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace vellutara {

using kit::Location;
using kit::PageTransition;
using kit::Route;
using kit::RouteState;

namespace {

// Both the redirect and the route table use these two constants, so the place a signed-out user is
// sent to is the one the table registers.
const QString _signIn = QStringLiteral("/sign-in");
const QString _forgotPassword = QStringLiteral("/forgot-password");

// Tells the router that the session changed, so its redirect runs again.
class AuthRefresh : public QObject {
    Q_OBJECT
public:
    // The old and new session values are ignored, since the redirect reads the provider itself
    // when it runs. The QPointer turns a notification that arrives after this object is gone into
    // a no-op.
    explicit AuthRefresh(const kit::Ref& ref) {
        ref.listen(authProvider, [self = QPointer<AuthRefresh>(this)](
                                     const std::optional<AuthState>&, const AuthState&) {
            if (self)
                Q_EMIT self->changed();
        });
    }

Q_SIGNALS:
    void changed();
};

PageTransition _fade() {
    return PageTransition::fadeAndRise();
}

QWidget* _pending(const QString& name) {
    return new ModulePlaceholder(name);
}

// What a location shows, inside the frame, that no route takes or whose path value is not the
// whole number the route expects.
QWidget* _notFound(const RouteState& state) {
    return new PageNotFound(state.location);
}

using Builder = std::function<QWidget*(const RouteState&)>;
using Identity = std::function<QString(const RouteState&)>;

// Shared by the rows inside the frame: it gives them one transition and lets a row leave out its
// identity. A row whose builder reads the query or the path should pass one, so that different
// arguments give different texts.
Route _shellRoute(const QString& pattern, Builder build, Identity identity = {}) {
    return Route{pattern, std::move(build), std::move(identity), _fade()};
}

// The dashboard's cards cascade in on their own; the page itself comes in without the fade.
Route _dashboardRoute() {
    Route route =
        _shellRoute(QStringLiteral("/"), [](const RouteState&) { return new DashboardScreen; });
    route.transition.ownEntrance = true;
    return route;
}

// A module whose screen is still to be written: one line of the table until it is.
Route _pendingRoute(const QString& pattern, const QString& name) {
    // The name is captured by value because the builder runs long after the loop over the
    // navigation items has ended.
    return _shellRoute(pattern, [name](const RouteState&) { return _pending(name); });
}

// A quote's page: the path's id as a whole number, else the page that says it was not found.
Route _quoteRoute(const QString& pattern, const QString& identityPrefix,
                  std::function<QWidget*(qint64)> build) {
    // Editing and cloning differ by prefix: quote 12 is "pv12" in one and "pvc12" in the other.
    // The identity takes the path's text as written, not the parsed number, so it also has a value
    // when the id is not a number and the not-found page is shown.
    return _shellRoute(
        pattern,
        [build](const RouteState& state) -> QWidget* {
            const auto id = routeParamInt(state, QStringLiteral("id"));
            if (!id)
                return _notFound(state);
            return build(*id);
        },
        [identityPrefix](const RouteState& state) {
            return identityPrefix + state.params.value(QStringLiteral("id"));
        });
}

// Ignores the state, so the identity stays the same whatever query the location carries.
Identity _fixedIdentity(const QString& identity) {
    return [identity](const RouteState&) {
        return identity;
    };
}

// The receipts page's dialogs and sheet panel, which the page opens through hooks so its suites
// can stand in for them.
ScontriniDialoghi _scontriniDialoghi() {
    // Each hook is a plain function that captures nothing, so the returned struct can be copied
    // into the screen and called at any later time.
    ScontriniDialoghi dialoghi;
    dialoghi.nuovoScontrino = [](QWidget* context, std::vector<Cliente> clienti,
                                 std::function<void()> onChanged) {
        // The Task is neither awaited nor kept. A QCoro coroutine starts when called and goes on
        // after its Task is dropped, so the hook returns at the first suspension and onChanged is
        // the page's way to hear back.
        QCoro::Task<> dialog =
            apriNuovoScontrino(context, std::move(clienti), std::move(onChanged));
        Q_UNUSED(dialog);
    };
    dialoghi.collegaFile = [](QWidget* context, const Rec& scontrino,
                              std::function<void()> onChanged) {
        QCoro::Task<> dialog = apriCollegaFile(context, scontrino, std::move(onChanged));
        Q_UNUSED(dialog);
    };
    dialoghi.modulo = [](ModuloScontriniDati dati) -> QWidget* {
        // dati arrives by value and belongs to this call, so its client, site and receipts can be
        // moved into the panel.
        return new ModuloScontriniPanel(std::move(dati.cliente), std::move(dati.cantiere),
                                        std::move(dati.scontrini), dati.month);
    };
    return dialoghi;
}

// Navigation entries with a row of their own in the table.
const QStringList& _routesWithScreens() {
    // buildRouteTable adds no placeholder for these. When a navigation entry gets its own screen,
    // add its row to the table and its path here; the comparison is on the whole text, so the path
    // must equal the entry's route exactly.
    static const QStringList routes{
        QStringLiteral("/"),
        QStringLiteral("/fatture"),
        QStringLiteral("/fatture-acquisto"),
        QStringLiteral("/clienti"),
        QStringLiteral("/fornitori"),
        QStringLiteral("/cantieri"),
        QStringLiteral("/tariffario"),
        QStringLiteral("/scontrini"),
        QStringLiteral("/registro-lavori"),
        QStringLiteral("/preventivi"),
        QStringLiteral("/mail"),
        QStringLiteral("/onedrive"),
        QStringLiteral("/google-drive"),
        QStringLiteral("/conto-bancario"),
        QStringLiteral("/commercialista"),
        QStringLiteral("/scadenze-fiscali"),
        QStringLiteral("/scadenzario"),
        QStringLiteral("/my-stuff"),
        QStringLiteral("/documents"),
    };
    return routes;
}

// Base 10 is fixed, so "010" is 10 and "0x10" is no number. Text such as "12.5", an empty text and
// a value too large for 64 bits also give none. The ok flag is what tells a real "0" from a
// failure, as toLongLong returns 0 for both.
std::optional<qint64> _wholeNumber(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// An empty result means stay. The answer depends on the session and the location alone, so it can
// be asked again at any time, and each location it returns must be one that the same session is
// then allowed to keep, or the redirect would go round in circles.
std::optional<QString> _redirect(const AuthState& session, const Location& location) {
    const QString& path = location.path();
    const bool onSignInPage = path == _signIn || path == _forgotPassword;
    switch (session.status()) {
        // Nothing is known about the user yet, so the location is left alone; sending it to the
        // sign-in page now would move a user whose session is about to be confirmed. The session's
        // next change runs the redirect again.
        case AuthStatus::loading:
            return std::nullopt;
        case AuthStatus::unauthenticated:
            // The pages a signed-out user may see stay put; without this the sign-in page would
            // redirect to itself.
            if (onSignInPage)
                return std::nullopt;
            // The dashboard needs no "redirect" value, because signInDestination falls back to "/"
            // when there is none.
            if (path == u"/")
                return _signIn;
            // The whole location is carried along, query included: "/fatture?openId=5" becomes the
            // sign-in page with that text as its "redirect", and the authenticated case below
            // reads it back.
            return Location(_signIn, {{QStringLiteral("redirect"), location.toString()}})
                .toString();
        case AuthStatus::authenticated:
            // Sign-in and password pages are the only ones a signed-in user is moved away from.
            // The first leads to the requested page, the second to the dashboard.
            if (!onSignInPage)
                return std::nullopt;
            // The requested page is opened here rather than by the sign-in page, which the
            // redirect may already have replaced by the time its sign-in call returns.
            if (path == _signIn)
                return signInDestination(location.queryValue(u"redirect"));
            return QStringLiteral("/");
    }
    // The switch returns for each status it names; this covers a value outside them and leaves the
    // location as it is.
    return std::nullopt;
}

std::shared_ptr<const RouterConfig> _build(const kit::Ref& ref) {
    auto config = std::make_shared<RouterConfig>();
    // Made together with the config and owned by it, so the session is being listened to before
    // the first router exists, and for as long as the config is held.
    config->authRefresh = std::make_shared<AuthRefresh>(ref);
    config->routes = buildRouteTable();
    config->initialLocation = testEnv("VN_START").value_or(QStringLiteral("/"));
    // The redirect keeps the ref, not a session, and reads the provider on each call. A session
    // captured here would stay the one from start-up and the redirect would never notice a
    // sign-in.
    config->redirect = [ref](const Location& location) -> std::optional<QString> {
        // A router kept past its scope has no session to ask and stays where it is.
        if (!ref.mounted())
            return std::nullopt;
        return _redirect(ref.read(authProvider), location);
    };
    // An unset variable is an empty optional, which compares unequal to the text, so the tour
    // stays off.
    config->perfTour = testEnv("VN_ACTION") == QLatin1String("nav");
    return config;
}

}  // namespace

const kit::Provider<std::shared_ptr<const RouterConfig>> routerProvider(
    [](kit::Ref ref) { return _build(ref); }, {.keepAlive = true});

// Can be called more than once: the config is only read, and each call gives a new router with the
// given parent.
kit::Router* RouterConfig::createRouter(QWidget* parent) const {
    auto* router = new kit::Router(routes, initialLocation, redirect, parent);
    // The config holds the listener as a plain QObject because AuthRefresh is local to this source
    // file. The cast recovers the type needed to name its signal; a config without a listener
    // casts to null and gets a router that does not follow the session.
    if (auto* refresh = qobject_cast<AuthRefresh*>(authRefresh.get()))
        router->setRefreshSource(refresh, &AuthRefresh::changed);
    if (perfTour)
        new RoutePerfTour(router, RoutePerfTour::defaultFile());
    return router;
}

// Rows are tried in order, so fixed paths must stand before patterns that would also take them.
// "/preventivi/nuovo" and "/preventivi/recupera-lavoro" come before "/preventivi/:id"; the other
// way round, "nuovo" would be read as an id, fail as a whole number and show the not-found page.
kit::RouteTable buildRouteTable(const QList<NavItem>& items) {
    kit::ShellRoute shell;
    shell.frame = [](const QString& path, QWidget* pageArea) {
        return new AppShell(path, pageArea);
    };
    // A module whose screen is written takes the place of its line here, given the arguments
    // its route reads (routeQueryInt for whole-number keys, RouteState::queryValue for texts).
    shell.routes = {
        _dashboardRoute(),
        _shellRoute(
            QStringLiteral("/fatture"),
            [](const RouteState& state) {
                // A query number that is missing or malformed only leaves its argument empty, so
                // the page still opens. That differs from the path ids below, where a bad value
                // means the page does not exist.
                return new FattureScreen({.tipo = QStringLiteral("vendita"),
                                          .openId = routeQueryInt(state, QStringLiteral("openId")),
                                          .bozza = routeQueryInt(state, QStringLiteral("bozza"))});
            },
            [](const RouteState& state) {
                // The screen receives its arguments here through the constructor alone, so the
                // query belongs to the identity: "?openId=5" and "?openId=8" must count as two
                // pages for the second number to reach a screen.
                return QStringLiteral("fatture") + state.queryString();
            }),
        _shellRoute(
            QStringLiteral("/fatture-acquisto"),
            [](const RouteState& state) {
                // The same screen class serves sales and purchases, with tipo telling them apart.
                // This row does not read "bozza".
                return new FattureScreen(
                    {.tipo = QStringLiteral("acquisto"),
                     .openId = routeQueryInt(state, QStringLiteral("openId"))});
            },
            [](const RouteState& state) {
                // The prefix differs from the sales row's, so the same query on both pages still
                // gives two identities.
                return QStringLiteral("fatture-acquisto") + state.queryString();
            }),
        _shellRoute(QStringLiteral("/clienti"),
                    [](const RouteState&) { return new ClientiScreen; }),
        _shellRoute(QStringLiteral("/fornitori"),
                    [](const RouteState&) { return new FornitoriScreen; }),
        _shellRoute(QStringLiteral("/cantieri"),
                    [](const RouteState&) { return new CantieriScreen; }),
        _shellRoute(QStringLiteral("/conto-bancario"),
                    [](const RouteState&) { return new ContoScreen; }),
        _shellRoute(QStringLiteral("/commercialista"),
                    [](const RouteState&) { return new CommercialistaScreen; }),
        _shellRoute(QStringLiteral("/scadenze-fiscali"),
                    [](const RouteState&) { return new ScadenzeFiscaliScreen; }),
        _shellRoute(QStringLiteral("/scadenzario"),
                    [](const RouteState&) { return new ScadenzarioScreen; }),
        _shellRoute(QStringLiteral("/my-stuff"),
                    [](const RouteState&) { return new MyStuffScreen; }),
        _shellRoute(QStringLiteral("/documents"),
                    [](const RouteState&) { return new DocumentsScreen; }),
        _shellRoute(QStringLiteral("/profile"),
                    [](const RouteState&) { return new ProfileScreen; }),
        _shellRoute(QStringLiteral("/settings"),
                    [](const RouteState&) { return new SettingsScreen; }),
        _shellRoute(
            QStringLiteral("/notifications"),
            [](const RouteState& state) {
                return new NotificheScreen(routeQueryInt(state, QStringLiteral("openId")));
            },
            [](const RouteState& state) {
                // The query is part of the identity so that opening a second notification while
                // the page is shown asks for a new screen.
                return QStringLiteral("notifications") + state.queryString();
            }),
        _shellRoute(QStringLiteral("/connettori"),
                    [](const RouteState&) { return new ConnettoriScreen; }),
        _shellRoute(QStringLiteral("/tariffario"),
                    [](const RouteState&) { return new TariffarioScreen; }),
        _shellRoute(QStringLiteral("/scontrini"),
                    [](const RouteState&) { return new ScontriniScreen(_scontriniDialoghi()); }),
        _shellRoute(QStringLiteral("/preventivi"),
                    [](const RouteState&) { return new PreventiviScreen; }),
        _shellRoute(
            QStringLiteral("/preventivi/nuovo"),
            [](const RouteState&) { return new PreventiviScreen({.nuovo = true}); },
            _fixedIdentity(QStringLiteral("pv-nuovo"))),
        _shellRoute(
            QStringLiteral("/preventivi/recupera-lavoro"),
            [](const RouteState&) { return new PreventiviScreen({.recupera = true}); },
            _fixedIdentity(QStringLiteral("pv-rec"))),
        _quoteRoute(QStringLiteral("/preventivi/:id"), QStringLiteral("pv"),
                    [](qint64 id) { return new PreventiviScreen({.editId = id}); }),
        _quoteRoute(QStringLiteral("/preventivi/:id/clona"), QStringLiteral("pvc"),
                    [](qint64 id) { return new PreventiviScreen({.cloneId = id}); }),
        _shellRoute(
            QStringLiteral("/registro-lavori"),
            [](const RouteState&) { return new RegistroLavoriScreen(registroDocumenti()); }),
        _shellRoute(QStringLiteral("/aziende"),
                    [](const RouteState&) { return new AziendeScreen; }),
        _shellRoute(QStringLiteral("/utenti"), [](const RouteState&) { return new UtentiScreen; }),
        _shellRoute(QStringLiteral("/automazioni"),
                    [](const RouteState&) { return new AutomazioniScreen; }),
        _shellRoute(
            QStringLiteral("/onedrive"),
            [](const RouteState& state) {
                // The account is parsed as a number, while the folder path is passed on as text.
                return new OneDriveScreen(routeQueryInt(state, QStringLiteral("accountId")),
                                          state.queryValue(QStringLiteral("path")));
            },
            [](const RouteState& state) {
                return QStringLiteral("onedrive") + state.queryString();
            }),
        _shellRoute(
            QStringLiteral("/google-drive"),
            [](const RouteState& state) {
                return new GoogleDriveScreen(routeQueryInt(state, QStringLiteral("accountId")));
            },
            [](const RouteState& state) {
                // The whole query string counts, so a key that the builder does not read changes
                // the identity as well.
                return QStringLiteral("google-drive") + state.queryString();
            }),
        _shellRoute(
            QStringLiteral("/mail"),
            [](const RouteState& state) {
                // openMailId stays text, unlike the openId of other pages, so it is handed on
                // without a check for a whole number.
                return new MailScreen(
                    {.to = state.queryValue(QStringLiteral("to")),
                     .openMailId = state.queryValue(QStringLiteral("openMailId")),
                     .accountId = routeQueryInt(state, QStringLiteral("accountId"))});
            },
            [](const RouteState& state) { return QStringLiteral("mail") + state.queryString(); }),
        _shellRoute(QStringLiteral("/chat"), [](const RouteState&) { return new ChatScreen; }),
        _shellRoute(QStringLiteral("/openapi"),
                    [](const RouteState&) { return new OpenapiScreen; }),
        _shellRoute(
            QStringLiteral("/moduli/:id"),
            [](const RouteState& state) -> QWidget* {
                // Parsed here so that the screen receives a number and never has to deal with a
                // malformed id. "/moduli/abc" shows the not-found page inside the frame.
                const std::optional<qint64> id = routeParamInt(state, QStringLiteral("id"));
                if (!id)
                    return _notFound(state);
                return new ModuloScreen(*id);
            },
            [](const RouteState& state) {
                // Uses the text of the path, so "/moduli/7" is "mod7" and moving to "/moduli/8"
                // changes the identity.
                return QStringLiteral("mod") + state.params.value(QStringLiteral("id"));
            }),
    };
    // Placeholders go behind the written rows, so a real page wins whenever both match a location.
    // Screens reached without a navigation entry are unaffected by this loop.
    for (const NavItem& item : items) {
        if (!_routesWithScreens().contains(item.route))
            shell.routes.push_back(_pendingRoute(item.route, item.label));
    }
    // The pattern is empty because this row is not matched against a path; it is what the shell
    // falls back on, so an unknown location keeps the frame around its message.
    shell.unmatched = _shellRoute(QString(), _notFound);

    kit::RouteTable table;
    // Keyed by where it leads: a sign-in page asked for with another "redirect" is a new one.
    table.emplace_back(
        Route{_signIn,
              [](const RouteState& state) {
                  // The value is passed on as it stands, absent included. Where it leads is
                  // decided by signInDestination.
                  return new SignInScreen(state.queryValue(QStringLiteral("redirect")));
              },
              [](const RouteState& state) {
                  // An absent "redirect" and an empty one give the same identity, and
                  // signInDestination also treats the two alike.
                  return QStringLiteral("sign-in ") +
                         state.queryValue(QStringLiteral("redirect")).value_or(QString());
              }});
    // Like the sign-in page, added to the table directly and not to the shell, so it appears
    // without the AppShell frame and without the shared fade.
    table.emplace_back(Route{_forgotPassword, [](const RouteState&) {
                                 return new ForgotPasswordScreen;
                             }});
    // The shell goes in last, after the two pages outside it, because its unmatched row answers
    // for locations nobody else takes. It is moved, so shell must not be used after this line.
    table.emplace_back(std::move(shell));
    return table;
}

QString signInDestination(const std::optional<QString>& redirect) {
    // The chat test is on the beginning of the text, so "/chat?id=3" leads to the dashboard too,
    // while "/fatture?openId=5" is returned unchanged.
    if (!redirect || redirect->isEmpty() || redirect->startsWith(u"/chat"))
        return QStringLiteral("/");
    return *redirect;
}

// "?openId=12" gives 12; "?openId=abc" and a missing key both give none, so callers cannot tell a
// bad value from an absent one.
std::optional<qint64> routeQueryInt(const RouteState& state, const QString& key) {
    return _wholeNumber(state.queryValue(key));
}

std::optional<qint64> routeParamInt(const RouteState& state, const QString& name) {
    const auto found = state.params.constFind(name);
    // A name the pattern does not define gives none, like a value that is not a number.
    return found == state.params.constEnd() ? std::nullopt : _wholeNumber(*found);
}

struct RoutePerfTour::Private {
    FrameStats stats;
    std::unique_ptr<FrameTimings> timings;
    kit::Ticker ticker;
    // The reading of the animation clock at which the current stretch ends, in the same
    // milliseconds as kPeriodMs.
    qint64 due = 0;
};

const QStringList& RoutePerfTour::stops() {
    static const QStringList stops = [] {
        const QStringList once{QStringLiteral("/"), QStringLiteral("/clienti"),
                               QStringLiteral("/fatture"), QStringLiteral("/preventivi"),
                               QStringLiteral("/registro-lavori")};
        // Two rounds of five pages make ten stops, so each page is logged twice per cycle:
        // "/clienti" at positions 1 and 6, for example.
        return once + once;
    }();
    return stops;
}

QString RoutePerfTour::defaultFile() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("perf.txt"));
}

RoutePerfTour::RoutePerfTour(kit::Router* router, QString filePath)
    : QObject(router),
      router_(router),
      filePath_(std::move(filePath)),
      d_(std::make_unique<Private>()) {
    d_->timings = std::make_unique<FrameTimings>(
        router, [this](double buildMs, double rasterMs) { recordFrame(buildMs, rasterMs); });
    kit::AnimationDriver& driver = kit::AnimationDriver::instance();
    // The first stretch lasts a full period. It is logged as stop 0, "/", which is also the
    // default start location, so the tour does not navigate before it.
    d_->due = driver.now() + kPeriodMs;
    d_->ticker = driver.addTicker([this](qint64 now) {
        if (now < d_->due)
            return;
        // After a stall the tour goes on from now rather than writing the missed stretches.
        d_->due += kPeriodMs;
        if (d_->due <= now)
            d_->due = now + kPeriodMs;
        step();
    });
}

// Defaulted here and not in the header because unique_ptr needs the complete Private type to
// delete it.
RoutePerfTour::~RoutePerfTour() = default;

void RoutePerfTour::recordFrame(double buildMs, double rasterMs) {
    d_->stats.add(buildMs, rasterMs);
}

void RoutePerfTour::step() {
    // Written before position_ moves on, since the collected frames belong to the stop being left.
    appendTimingLine(filePath_, QStringLiteral("route ") + stops().at(position_) +
                                    QStringLiteral(": ") + d_->stats.summary() + longestTaskText() +
                                    QStringLiteral("\n"));
    // Cleared before go(), so that the frames of the page change count towards the page being
    // entered.
    d_->stats = {};
    // Wraps from the last stop to the first: (9 + 1) % 10 is 0.
    position_ = (position_ + 1) % stops().size();
    router_->go(stops().at(position_));
}

}  // namespace vellutara

#include "router.moc"
