#pragma once

// The App's route table and its sign-in redirect: routerProvider describes the router once per
// process (routes, start location, redirect, and the session as its refresh signal), and the
// root element puts the router it makes into the window.
//
//   const auto router = container.read(routerProvider);
//   body->setChild(router->createRouter());
//   ...
//   kit::Router::of(this)->go(QStringLiteral("/preventivi/12"));

#include "kit/providers.h"
#include "kit/router.h"
#include "layout/nav_items.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vellutara {

// What the root element needs to put the router into the window.
struct RouterConfig {
    kit::RouteTable routes;
    // "VN_START" in a test run, else "/".
    QString initialLocation;
    kit::Router::Redirect redirect;
    // Notifies on every change of the session (the router's refresh signal).
    std::shared_ptr<QObject> authRefresh;
    // "VN_ACTION" is "nav" in a test run.
    bool perfTour = false;

    // A router on this table, re-running its redirect on every change of the session, with
    // the performance tour running on it when asked for.
    kit::Router* createRouter(QWidget* parent = nullptr) const;
};

// Lives for the whole process.
extern const kit::Provider<std::shared_ptr<const RouterConfig>> routerProvider;

// The routes in matching order: the sign-in pages, then the shell with every module page, then
// a placeholder page for each entry of `items` that has no screen yet.
kit::RouteTable buildRouteTable(const QList<NavItem>& items = navItems);

// Where a signed-in user lands when leaving the sign-in page: its "redirect" value, unless it
// is absent, empty or leads to the chat; else "/".
QString signInDestination(const std::optional<QString>& redirect);

// Query values meant as whole numbers: none when absent, empty or not a whole number.
std::optional<qint64> routeQueryInt(const kit::RouteState& state, const QString& key);
// A path value meant as a whole number; none when it is not one.
std::optional<qint64> routeParamInt(const kit::RouteState& state, const QString& name);

// The scripted tour of "VN_ACTION" = "nav": every kPeriodMs (on the App's animation clock)
// appends the frame timings of the stretch just ended to `filePath`, named by the stop it was
// spent on, then goes to the next stop; it never stops by itself.
class RoutePerfTour : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 2000;
    static const QStringList& stops();
    // "perf.txt" in the system's temporary folder.
    static QString defaultFile();

    RoutePerfTour(kit::Router* router, QString filePath);
    ~RoutePerfTour() override;

    // One frame of the current stretch (the window's frames come in through FrameTimings).
    void recordFrame(double buildMs, double rasterMs);
    int position() const { return position_; }

private:
    void step();

    kit::Router* router_;
    QString filePath_;
    struct Private;
    std::unique_ptr<Private> d_;
    int position_ = 0;
};

}  // namespace vellutara
