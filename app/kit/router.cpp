/*
 * Turns a location into widgets on screen and animates the change from the old ones. A request is
 * queued, passed through the redirect, matched against the route table, and then handled in one of
 * three ways: the page on show gets new state, the page inside the current shell is swapped, or
 * the whole top widget is replaced. Both kinds of replacement go through one swap step, which
 * layers the entering page over the leaving one and removes the latter when its animation ends.
 * The private state holds raw pointers into the route table, so the table must not change after
 * construction. Earlier transitions are finished before a new swap begins.
 */
#include "kit/router.h"

#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/leave_guard.h"
#include "kit/location.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara::kit {

namespace {

// The progress of `value` through the part [begin, end] of an animation.
double interval(double value, double begin, double end) {
    // The clamp holds the result at 0 before the part and at 1 after it: 0.35 in [0, 0.7] gives
    // 0.5, and 0.75 in [0, 0.5] gives 1. `begin` must be less than `end`, or the division breaks
    // down.
    return std::clamp((value - begin) / (end - begin), 0.0, 1.0);
}

// Static because callers keep its address in `topTransition` long after the navigation that set
// it. It serves shell frames and the error page, which have no route transition of their own.
const PageTransition& defaultTransition() {
    static const PageTransition transition = PageTransition::fade();
    return transition;
}

// Both pointers lead into the route table and are compared by address later to tell whether the
// route or shell is unchanged. `shell` is null for a plain route.
struct Match {
    const Route* route = nullptr;
    const ShellRoute* shell = nullptr;
    RouteState state;
};

// The path, query and whole text of `location`, with no pattern values.
RouteState stateOf(const Location& location) {
    RouteState state;
    state.path = location.path();
    for (const Location::QueryItem& item : location.queryItems()) {
        // QMap::insert would overwrite, so this check is what keeps the first value: "a=1&a=2"
        // gives 1.
        if (!state.query.contains(item.first))
            state.query.insert(item.first, item.second);
    }
    state.location = location.toString();
    return state;
}

std::optional<RouteState> matchRoute(const Route& route, const QStringList& segments,
                                     const Location& location) {
    // The pattern is split by the same parser as the location, so the two lists compare segment by
    // segment. "/orders/:id" against "/orders/42" passes the size check, matches "orders"
    // literally and yields id = 42.
    const QStringList pattern = Location(route.pattern).segments();
    if (pattern.size() != segments.size())
        return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i].startsWith(u':')) {
            // A name used twice in one pattern ends up with the later segment, since QHash::insert
            // replaces.
            params.insert(pattern[i].mid(1), segments[i]);
        } else if (pattern[i] != segments[i]) {
            return std::nullopt;
        }
    }
    RouteState state = stateOf(location);
    state.params = std::move(params);
    return state;
}

// The first match in table order wins, also within a shell, with no preference for literal
// segments. A route "/orders/new" must therefore stand before "/orders/:id" to be reached.
std::optional<Match> findRoute(const RouteTable& table, const Location& location) {
    const QStringList segments = location.segments();
    for (const auto& entry : table) {
        if (const auto* route = std::get_if<Route>(&entry)) {
            if (auto state = matchRoute(*route, segments, location)) {
                return Match{route, nullptr, std::move(*state)};
            }
            continue;
        }
        const auto& shell = std::get<ShellRoute>(entry);
        for (const Route& route : shell.routes) {
            if (auto state = matchRoute(route, segments, location)) {
                return Match{&route, &shell, std::move(*state)};
            }
        }
    }
    return std::nullopt;
}

// The unmatched page of the first shell that has one, for a location no route matches.
std::optional<Match> unmatchedRoute(const RouteTable& table, const Location& location) {
    for (const auto& entry : table) {
        const auto* shell = std::get_if<ShellRoute>(&entry);
        if (shell && shell->unmatched)
            return Match{&*shell->unmatched, shell, stateOf(location)};
    }
    return std::nullopt;
}

// With the default, "/a?x=1" and "/a?x=2" are one page and "/a" and "/b" are two. A route's own
// function can draw the line elsewhere, for instance by including a query value.
QString identityOf(const Match& match) {
    return match.route->identity ? match.route->identity(match.state) : match.state.path;
}

QWidget* errorPage(const QString& title, const QString& location) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    for (const QString& text : {title, location}) {
        auto* label = new QLabel(text, page);
        // QLabel would otherwise guess the format, and a location that looks like markup would be
        // rendered instead of shown as typed.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch();
    return page;
}

// Pages of one area lie on top of each other in the one cell of a grid, so an entering and a
// leaving page share the area during a transition.
QWidget* makePageArea() {
    auto* area = new QWidget;
    auto* layout = new QGridLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    return area;
}

// The area's layout must be a QGridLayout, since the cast is unchecked. Changing the parent hides
// a widget, so the page has to be shown again afterwards, and raising it puts it above the page it
// follows.
void addPage(QWidget* area, QWidget* page) {
    page->setParent(area);
    static_cast<QGridLayout*>(area->layout())->addWidget(page, 0, 0);
    page->show();
    page->raise();
}

void removePage(QWidget* page) {
    if (QWidget* area = page->parentWidget(); area && area->layout()) {
        area->layout()->removeWidget(page);
    }
    page->hide();
    // The page may be the one whose handler asked for the navigation.
    page->deleteLater();
}

// A layer at rest only waits for its deferred deletion, yet SnapshotLayer::play would take it
// up again for the same page; a transition that starts at once needs a fresh one.
void dropRestedLayers(QWidget* area) {
    // Only direct children are searched, so layers in a page area nested deeper are left alone.
    // The list is a separate copy, which lets the loop delete children of `area`.
    const auto layers = area->findChildren<SnapshotLayer*>(QString(), Qt::FindDirectChildrenOnly);
    for (SnapshotLayer* layer : layers) {
        if (layer->isHidden())
            delete layer;
    }
}

// The page reaches RoutedPage by a cross-cast, as the interface is not a QWidget. A page that does
// not implement it stays as it is, even though the location has changed.
void handState(QWidget* page, const RouteState& state) {
    if (auto* routed = dynamic_cast<RoutedPage*>(page))
        routed->setRouteState(state);
}

}  // namespace

RoutedPage::~RoutedPage() = default;
ShellFrame::~ShellFrame() = default;

// An absent key gives nullopt, while a key present with empty text gives an empty string, so
// callers can tell the two apart.
std::optional<QString> RouteState::queryValue(const QString& key) const {
    const auto found = query.constFind(key);
    if (found == query.constEnd())
        return std::nullopt;
    return *found;
}

QString RouteState::queryString() const {
    // Everything after the first "?" is returned, so "/a?x=1&y=2" gives "x=1&y=2".
    const qsizetype mark = location.indexOf(u'?');
    return mark < 0 ? QString() : location.mid(mark + 1);
}

// Sets no `coveredOpacity`, so a page leaving with it fades by its own exit animation alone.
PageTransition PageTransition::fade() {
    PageTransition transition;
    transition.enterMs = 200;
    transition.exitMs = 200;
    transition.frame = [](double value, const QSize&) {
        SnapshotFrame frame;
        frame.opacity = easeOut(value);
        return frame;
    };
    return transition;
}

PageTransition PageTransition::fadeAndRise() {
    PageTransition transition;
    transition.enterMs = 320;
    transition.exitMs = 200;
    transition.frame = [](double value, const QSize& pageSize) {
        SnapshotFrame frame;
        frame.opacity = easeOut(interval(value, 0.0, 0.7));
        // The shift shrinks as the value grows. For a page 1000 high the full shift is 18, and the
        // fraction `rise` of it remains at each frame.
        const double rise = 1.0 - easeOutCubic(value);
        frame.offset = QPointF(0.0, 0.018 * pageSize.height() * rise);
        return frame;
    };
    transition.coveredOpacity = [](double coveringValue) {
        return 1.0 - easeIn(interval(coveringValue, 0.0, 0.5));
    };
    return transition;
}

struct Router::Private {
    RouteTable table;
    Redirect redirect;

    // What is shown: a page, a shell frame around a page, or the error page.
    QPointer<QWidget> top;
    // Points to a route's transition in the table or to the shared default. It is null only until
    // the first navigation, when there is no top widget to leave either.
    const PageTransition* topTransition = nullptr;
    // Null while a plain page or the error page is shown; the same goes for `pageArea`, which
    // belongs to the current frame.
    const ShellRoute* shell = nullptr;
    QPointer<QWidget> pageArea;
    // The path last given to the frame, kept so that the frame hears only of real changes.
    QString shellPath;
    // Outside a shell this is the same widget as `top`.
    QPointer<QWidget> page;
    // Null under the error page, so no match can count as the page already shown.
    const Route* route = nullptr;
    QString identity;
    QString location;

    // The controllers delete themselves when they finish, so an entry can outlive them and its
    // pointers then read null.
    struct Running {
        QPointer<AnimationController> enter;
        QPointer<AnimationController> exit;
    };
    std::vector<Running> running;

    bool navigating = false;
    // A single slot, not a queue: if a builder asks for two locations in turn, the second replaces
    // the first.
    std::optional<QString> pending;
    // The next navigation builds its page even at the location shown.
    bool rebuild = false;

    struct Resolved {
        Location location;
        bool loop = false;
    };
    Resolved resolve(const Location& requested) const;

    void finishTransitions();
    void swap(QWidget* area, QWidget* leaving, const PageTransition* leavingTransition,
              QWidget* entering, const PageTransition& enteringTransition);
};

// Follows the redirect until it has no answer or answers the location it was given. Five redirects
// are followed; a sixth differing answer is reported as a loop. The result then carries the
// location first requested, so the error page names what was asked for and not a stop along the
// way.
Router::Private::Resolved Router::Private::resolve(const Location& requested) const {
    Location location = requested;
    if (!redirect)
        return {location};
    for (int followed = 0;; ++followed) {
        const std::optional<QString> next = redirect(location);
        if (!next)
            return {location};
        Location target = Location::parse(*next);
        if (target == location)
            return {location};
        if (followed == kRedirectLimit)
            return {requested, true};
        location = std::move(target);
    }
}

void Router::Private::finishTransitions() {
    // Running to the end on the spot goes through the same completion as a finished
    // animation: the entering page is shown live and the leaving one is removed.
    for (const Running& transition : std::exchange(running, {})) {
        // A controller that has finished but still awaits its deferred deletion is not animating
        // and is passed over.
        if (transition.enter && transition.enter->isAnimating())
            transition.enter->forward(1.0);
        if (transition.exit && transition.exit->isAnimating())
            transition.exit->reverse(0.0);
    }
}

// Puts `entering` on top of `leaving` in `area` and sees to the removal of `leaving`, at once or
// when its exit animation ends. `leavingTransition` may be null only together with `leaving`,
// since it is read after that check.
void Router::Private::swap(QWidget* area, QWidget* leaving, const PageTransition* leavingTransition,
                           QWidget* entering, const PageTransition& enteringTransition) {
    addPage(area, entering);
    if (!leaving)
        return;
    // Without motion, or without a frame function on either side, the new page is already live in
    // place and the old one can go immediately.
    if (AnimationDriver::instance().reduceMotion() || !enteringTransition.frame ||
        !leavingTransition->frame || enteringTransition.ownEntrance) {
        removePage(leaving);
        return;
    }

    dropRestedLayers(area);
    auto* enter = new AnimationController(enteringTransition.enterMs, area);
    auto* exit = new AnimationController(leavingTransition->exitMs, area);
    // The exit runs backwards from 1 to 0, so it has to start at the top.
    exit->setValue(1.0);

    // The leaving layer first, so the entering one is raised above it.
    SnapshotLayer::play(
        leaving, exit,
        [frameAt = leavingTransition->frame, covered = leavingTransition->coveredOpacity,
         covering = QPointer<AnimationController>(enter),
         page = QPointer<QWidget>(leaving)](double value) {
            // The page can be destroyed while its snapshot is still being drawn, hence the
            // fallback to an empty size. The opacity is the leaving page's own fade multiplied by
            // its `coveredOpacity` at the entering page's value.
            SnapshotFrame frame = frameAt(value, page ? page->size() : QSize());
            // A covering page that has come to rest and gone away is fully in.
            if (covered)
                frame.opacity *= covered(covering ? covering->value() : 1.0);
            return frame;
        },
        /*hideAtZero=*/true);
    SnapshotLayer::play(
        entering, enter,
        [frameAt = enteringTransition.frame, page = QPointer<QWidget>(entering)](double value) {
            return frameAt(value, page ? page->size() : QSize());
        });

    // `area` is the context, so the connection ends with it. The exit controller is deleted later,
    // not here, because this runs inside its own signal.
    QObject::connect(exit, &AnimationController::dismissed, area,
                     [exit, page = QPointer<QWidget>(leaving)] {
                         if (page)
                             removePage(page);
                         exit->deleteLater();
                     });
    QObject::connect(enter, &AnimationController::completed, enter, &QObject::deleteLater);
    // The entering page ticks first, so the covered page reads its value of the same frame.
    enter->forward();
    exit->reverse();
    // Recorded so that the next replacement can finish this pair before starting its own.
    running.push_back({enter, exit});
}

Router::Router(RouteTable routes, const QString& initialLocation, Redirect redirect,
               QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Private>()) {
    d_->table = std::move(routes);
    d_->redirect = std::move(redirect);
    // The layout must exist before the first navigation, which runs in this constructor and adds
    // the top widget through it. Whoever connects to `locationChanged` after construction does not
    // hear of that first location.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    goNow(initialLocation);
}

Router::~Router() = default;

QString Router::location() const {
    return d_->location;
}

// The redirect is not consulted, so a known location may still lead to another page when it is
// visited.
bool Router::knows(const QString& location) const {
    if (!location.startsWith(u'/') || location.startsWith(QStringLiteral("//")) ||
        location.contains(u'\\'))
        return false;
    return findRoute(d_->table, Location::parse(location)).has_value();
}

// The search starts at `widget` itself and crosses window borders, so a dialog whose parent lies
// in a page finds that page's router. Null gives null.
Router* Router::of(const QWidget* widget) {
    for (const QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* router = qobject_cast<const Router*>(ancestor)) {
            return const_cast<Router*>(router);
        }
    }
    return widget ? widget->window()->findChild<Router*>() : nullptr;
}

void Router::refresh() {
    goNow(d_->location);
}

// Predicts what `navigate` would do, so its last test must stay in step with `samePage` there. It
// resolves the location itself, which means the redirect runs here and once more in the
// navigation.
bool Router::leavesPage(const QString& location) const {
    const Private::Resolved resolved = d_->resolve(Location::parse(location));
    if (resolved.location.toString() == d_->location)
        return false;
    if (!d_->page || resolved.loop)
        return true;
    std::optional<Match> match = findRoute(d_->table, resolved.location);
    if (!match)
        match = unmatchedRoute(d_->table, resolved.location);
    return !match || match->route != d_->route || identityOf(*match) != d_->identity;
}

// `beforeLeaving` also runs when no page is left, for example when only the query changes, so
// callers can rely on it for work that goes with the move.
void Router::go(const QString& location, std::function<void()> beforeLeaving) {
    // A builder or the redirect asking for another location finishes a navigation already
    // agreed to.
    if (d_->navigating || !leavesPage(location)) {
        if (beforeLeaving)
            beforeLeaving();
        goNow(location);
        return;
    }
    LeaveGuard::whenLeft(
        window(), [self = QPointer<Router>(this), location, before = std::move(beforeLeaving)] {
            // The guards may let the page go only after the router has been destroyed.
            if (!self)
                return;
            if (before)
                before();
            self->goNow(location);
        });
}

void Router::rebuild() {
    // Without the flag, `navigate` would stop on finding the location unchanged.
    d_->rebuild = true;
    goNow(d_->location);
}

void Router::goNow(const QString& location) {
    // Stored first, so a call from inside a navigation only leaves its request here and the loop
    // of the outer call picks it up. This keeps `navigate` from being entered twice.
    d_->pending = location;
    if (d_->navigating)
        return;
    d_->navigating = true;
    // Resets the flag even if a builder throws; otherwise later requests would be stored and never
    // run.
    const auto done = qScopeGuard([this] { d_->navigating = false; });
    while (d_->pending) navigate(*std::exchange(d_->pending, std::nullopt));
}

void Router::navigate(const QString& text) {
    Private& d = *d_;
    const Private::Resolved resolved = d.resolve(Location::parse(text));
    const QString location = resolved.location.toString();
    // Taken before the early return, so the flag applies to this navigation only.
    const bool rebuild = std::exchange(d.rebuild, false);
    if (location == d.location && !rebuild)
        return;
    // Set before any page is built, so a builder that asks for the location already sees the new
    // one.
    d.location = location;

    std::optional<Match> match;
    if (!resolved.loop) {
        match = findRoute(d.table, resolved.location);
        if (!match)
            match = unmatchedRoute(d.table, resolved.location);
    }
    const QString identity = match ? identityOf(*match) : QString();
    const bool samePage =
        !rebuild && match && d.page && match->route == d.route && identity == d.identity;

    // Same shell as before: the frame stays and only its page is renewed or replaced.
    if (match && match->shell && match->shell == d.shell && d.top) {
        if (samePage) {
            handState(d.page, match->state);
        } else {
            d.finishTransitions();
            QWidget* leaving = d.page;
            // Read before `d.route` is overwritten below, since the leaving page has to go by its
            // own route's transition.
            const PageTransition* leavingTransition = &d.route->transition;
            d.page = match->route->build(match->state);
            d.route = match->route;
            d.identity = identity;
            d.swap(d.pageArea, leaving, leavingTransition, d.page, d.route->transition);
        }
        // A change of the query alone does not reach the frame.
        if (match->state.path != d.shellPath) {
            d.shellPath = match->state.path;
            if (auto* frame = dynamic_cast<ShellFrame*>(d.top.data()))
                frame->setPath(d.shellPath);
        }
    } else if (match && !match->shell && !d.shell && samePage) {
        handState(d.page, match->state);
    } else {
        d.finishTransitions();
        QWidget* leaving = d.top;
        const PageTransition* leavingTransition = d.topTransition;
        d.shell = match ? match->shell : nullptr;
        d.route = match ? match->route : nullptr;
        d.identity = identity;
        // The old area is not deleted here; it goes with the old frame that holds it.
        d.pageArea = nullptr;
        d.shellPath.clear();
        if (!match) {
            d.page = errorPage(resolved.loop ? QStringLiteral("Troppi reindirizzamenti")
                                             : QStringLiteral("Pagina non trovata"),
                               location);
            d.top = d.page;
            d.topTransition = &defaultTransition();
        } else if (!match->shell) {
            d.page = match->route->build(match->state);
            d.top = d.page;
            d.topTransition = &match->route->transition;
        } else {
            d.pageArea = makePageArea();
            d.page = match->route->build(match->state);
            // The page enters its area without a transition because the whole frame around it is
            // animated by the swap below.
            addPage(d.pageArea, d.page);
            d.shellPath = match->state.path;
            d.top = match->shell->frame(d.shellPath, d.pageArea);
            Q_ASSERT_X(d.pageArea->parent(), "Router", "a shell frame must hold its page area");
            d.topTransition = &defaultTransition();
        }
        d.swap(this, leaving, leavingTransition, d.top, *d.topTransition);
    }
    // Sent once the new widgets are in place, and also after a rebuild at the same location. A
    // slot that calls `go` has its request run after this navigation.
    Q_EMIT locationChanged(location);
}

}  // namespace vellutara::kit
