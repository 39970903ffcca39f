#pragma once

// The path-based router: a table of routes (plain pages and shell routes whose frame survives
// the change of its child page), a redirect re-run on every navigation and refresh, `go` that
// replaces the location, and page transitions on the App's animation clock.

#include "kit/snapshot_animation.h"

#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vellutara::kit {

class Location;

// What a page is built from: the location's path (without the query, percent-encoded as in
// the location), the pattern's ":name" values and the query, both decoded, and the whole
// location in its canonical text.
struct RouteState {
    QString path;
    QHash<QString, QString> params;
    // A key given twice keeps its first value, as QUrlQuery::queryItemValue does.
    QMap<QString, QString> query;
    QString location;

    std::optional<QString> queryValue(const QString& key) const;
    // The encoded query without the "?", empty when there is none.
    QString queryString() const;
};

// How a page enters and leaves. `frame` draws the page at a value of its own animation:
// 0 → 1 over `enterMs` when it enters, 1 → 0 over `exitMs` when it is removed. A page that
// lies under an entering page is also drawn at `coveredOpacity` of that page's value, when
// given.
struct PageTransition {
    int enterMs = 0;
    int exitMs = 0;
    std::function<SnapshotFrame(double value, const QSize& pageSize)> frame;
    std::function<double(double coveringValue)> coveredOpacity;
    // The page plays an entrance of its own: it comes in live, at once, in place of the page
    // it follows (a snapshot over it would hold its entrance still). It leaves through `frame`.
    bool ownEntrance = false;

    // The plain, quick cross-fade of pages outside a shell.
    static PageTransition fade();
    // Fades in over the first 70 % (ease-out) and rises from 1.8 % of the page's height below
    // (ease-out cubic) in 320 ms; removed, the same backwards in 200 ms; covered, fades out
    // over the first half of the covering page's animation (ease-in).
    static PageTransition fadeAndRise();
};

// A page route. The pattern is an absolute path whose ":name" segments match any one segment;
// the whole path must match. The identity tells pages apart: by default the matched path, so
// other ":name" values build a new page while another query hands the same page its new state.
struct Route {
    QString pattern;
    std::function<QWidget*(const RouteState& state)> build;
    std::function<QString(const RouteState& state)> identity = {};
    PageTransition transition = PageTransition::fade();
};

// Routes shown inside one frame. The frame is built once, on entering any of its routes, from
// the path and the router's page area, which it places in its layout; it is kept while the
// location moves between its routes, and only the page area changes.
struct ShellRoute {
    std::function<QWidget*(const QString& path, QWidget* pageArea)> frame;
    std::vector<Route> routes;
    // The page the frame shows for a location that no route of the whole table matches (its
    // pattern is not read), so the frame's ways back stay at hand. Without it, such a location
    // shows the router's error page, outside any frame. Either way the router does not count
    // the location among those it knows.
    std::optional<Route> unmatched;
};

using RouteTable = std::vector<std::variant<Route, ShellRoute>>;

// A page that follows a new location of its own route and identity (another query) instead of
// being rebuilt.
class RoutedPage {
public:
    virtual ~RoutedPage();
    virtual void setRouteState(const RouteState& state) = 0;
};

// A shell frame that follows the path of the page it surrounds.
class ShellFrame {
public:
    virtual ~ShellFrame();
    virtual void setPath(const QString& path) = 0;
};

// The routed area of the window: shows the page, or the shell and its page, of the current
// location. A location that matches no route shows the unmatched page of the first shell that
// has one; without one, or when its redirects loop, it shows an error page.
class Router : public QWidget {
    Q_OBJECT
public:
    // Given the location about to be shown, answers another one to show instead, or none.
    using Redirect = std::function<std::optional<QString>(const Location& location)>;
    // Redirects followed for one navigation before it is reported as a loop.
    static constexpr int kRedirectLimit = 5;

    explicit Router(RouteTable routes, const QString& initialLocation = QStringLiteral("/"),
                    Redirect redirect = {}, QWidget* parent = nullptr);
    ~Router() override;

    // On every emission of `signal`, the redirect runs again on the current location.
    template <class Sender, class Signal>
    void setRefreshSource(const Sender* sender, Signal signal) {
        QObject::disconnect(refreshConnection_);
        refreshConnection_ = connect(sender, signal, this, &Router::refresh);
    }

    // Replaces the current location. Going to the location shown does nothing; a call made
    // while a navigation is under way (from a builder or the redirect) runs after it. A call
    // that would remove the page shown asks its window's leave guards first (kit/leave_guard.h)
    // and goes only once they let it; `beforeLeaving` runs then, just before the page changes.
    void go(const QString& location, std::function<void()> beforeLeaving = {});
    // The current location in its canonical text.
    QString location() const;
    // Whether `location` is a path of this application that a route of the table shows: it
    // begins with one "/", names no scheme or host, and matches a route.
    bool knows(const QString& location) const;

    // The router `widget` is shown in: its nearest ancestor router, or else the router of its
    // window, so that overlays beside the routed area can navigate too.
    static Router* of(const QWidget* widget);

    // Builds the page on show afresh at the current location, in place of the one shown, as
    // a navigation to another page would (its transition included). For a page whose data
    // ended under it (a change of company); it asks no leave guard: the caller has.
    void rebuild();

public Q_SLOTS:
    // Runs the redirect again on the current location. It follows a change of the session,
    // which no question can hold back, so it asks no leave guard.
    void refresh();

Q_SIGNALS:
    void locationChanged(const QString& location);

private:
    struct Private;
    // Whether showing `location` would put another page in place of the one shown.
    bool leavesPage(const QString& location) const;
    void goNow(const QString& location);
    void navigate(const QString& text);

    std::unique_ptr<Private> d_;
    QMetaObject::Connection refreshConnection_;
};

}  // namespace vellutara::kit
