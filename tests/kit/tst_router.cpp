/*
 * Tests a router that maps location strings to page widgets, with some pages sharing a surrounding
 * shell frame. App supplies a route table whose builders log what they create, so a test navigates
 * and then checks which page was built, kept, updated or deleted. FakeSession drives a redirect
 * function that the router runs at start, on navigation and when its refresh source signals.
 * Animations follow a clock that the tests move by hand, and removed widgets disappear only once
 * flushDeletes() has run, so checks on deletion come after it.
 */
#include "kit/location.h"
#include "kit/router.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <map>

using namespace vellutara::kit;
using namespace Qt::StringLiterals;
using vellutara::test::flushDeletes;

namespace {

// Moves the shared driver's clock. Time passes in a test only through this call, because init()
// switches the driver to its manual clock.
void advance(qint64 ms) {
    AnimationDriver::instance().advance(ms);
}

// A page that records the states it was built with and handed.
class RecordingPage : public QWidget, public RoutedPage {
public:
    // The state given here does not count as an update, so a page that was just built has updates
    // at 0. That is how tests tell a rebuilt page from one that was kept.
    RecordingPage(QString name, RouteState built)
        : name(std::move(name)), state(std::move(built)) {}
    // Reached when the router keeps the page for a new location. It replaces the state as a whole
    // and counts the call.
    void setRouteState(const RouteState& next) override {
        state = next;
        ++updates;
    }
    QString name;
    RouteState state;
    int updates = 0;
};

// A shell frame: a bar above the page area, following the path it surrounds.
class FrameWithBar : public QWidget, public ShellFrame {
public:
    // The first entry of paths comes from here and later ones from setPath(), so the list shows
    // the starting path and then each path the frame was told of. Adding pageArea to the layout
    // makes it a child of the frame, so the area and the pages in it are destroyed with the frame.
    FrameWithBar(const QString& path, QWidget* pageArea) : area(pageArea) {
        paths << path;
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("barra"), this));
        layout->addWidget(pageArea, 1);
    }
    void setPath(const QString& path) override { paths << path; }
    QWidget* area;
    QStringList paths;
};

// Stands in for the sign-in state. It starts in Loading, and set() emits changed() even when the
// status stays the same; theRedirectRunsAgainOnEveryRefresh relies on that to send a notification
// without a change.
class FakeSession : public QObject {
    Q_OBJECT
public:
    enum class Status { Loading, SignedOut, SignedIn };
    Q_ENUM(Status)
    Status status = Status::Loading;
    void set(Status next) {
        status = next;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

// The sign-in redirect as the App's route table writes it.
Router::Redirect signInRedirect(const FakeSession& session) {
    // The session is captured by reference, so it must outlive the router that holds this
    // function. The tests ensure this by declaring App before Router, which destroys the router
    // first.
    return [&session](const Location& location) -> std::optional<QString> {
        const bool onSignIn =
            location.path() == u"/sign-in" || location.path() == u"/forgot-password";
        switch (session.status) {
            // While the status is unknown the requested location stays; the decision falls when
            // changed() triggers the next run.
            case FakeSession::Status::Loading:
                return std::nullopt;
            case FakeSession::Status::SignedOut:
                // Ends the chain. The redirect is applied again to its own result, so without this
                // check /sign-in would be sent to /sign-in over and over until the redirect limit.
                if (onSignIn)
                    return std::nullopt;
                // The root needs no return address, since a signed-in session leaves /sign-in for
                // "/" anyway.
                if (location.path() == u"/")
                    return QStringLiteral("/sign-in");
                // Carries the whole requested location, query included, as one encoded value:
                // /clienti?openId=3 becomes /sign-in?redirect=%2Fclienti%3FopenId%3D3. Without the
                // encoding, a "&" in the requested query would split the value.
                return Location(u"/sign-in", {{QStringLiteral("redirect"), location.toString()}})
                    .toString();
            case FakeSession::Status::SignedIn:
                // The target is "/" whatever the redirect value says; this function does not read
                // it back.
                return onSignIn ? std::optional<QString>(QStringLiteral("/")) : std::nullopt;
        }
        // Reached only if status holds none of the listed values; it gives every path of the
        // lambda a return.
        return std::nullopt;
    };
}

// A route table shaped like the App's: two pages outside the shell, the rest inside it.
struct App {
    // Read by reference from signInRedirect(), so a test sets the status before building the
    // router if the start location should already see it.
    FakeSession session;
    // Builds per page name. A name appears with its first build, so a missing key means that page
    // was never built.
    std::map<QString, int> builds;
    // The page built most recently, which need not be the one shown. It turns null when that page
    // is deleted, and tests copy it to watch a page across a navigation.
    QPointer<RecordingPage> last;
    // One entry per frame built, oldest first. Entries of destroyed frames stay as null pointers,
    // so size() counts builds and not living frames.
    QList<QPointer<FrameWithBar>> frames;

    // Makes a route whose builder logs into this App. The builder captures this, so the App must
    // stay in place as long as a router uses the route. With no identity given, the page is kept
    // when only the query changes; an identity function returns a key, and a different key means a
    // new page.
    Route page(const QString& pattern, const QString& name,
               std::function<QString(const RouteState&)> identity = {},
               PageTransition transition = PageTransition::fadeAndRise()) {
        return Route{pattern,
                     [this, name](const RouteState& state) {
                         ++builds[name];
                         // Built without a parent; the router puts the page into its area, as
                         // theShellFrameSurvivesItsChildPages checks through parentWidget().
                         last = new RecordingPage(name, state);
                         return last.data();
                     },
                     std::move(identity), std::move(transition)};
    }

    // Returns a new table on each call, so a test may change its copy before handing it to a
    // router. The shell must stay the last entry, since one test takes it from table.back().
    RouteTable table() {
        const auto plain = PageTransition::fade();
        PageTransition ownEntrance = PageTransition::fadeAndRise();
        // Marks the /cruscotto page as animating its own arrival, so the router shows it live and
        // not through a snapshot.
        ownEntrance.ownEntrance = true;
        // Fixed paths such as /preventivi/nuovo must stand before /preventivi/:id, or the
        // parameter would take "nuovo" as an id. Identity keys decide on rebuilding: /preventivi/3
        // and /preventivi/3?x=1 both give "pv3" and keep the page, while /mail puts its query into
        // the key, so ?to=a and ?to=b give two pages.
        return {
            page(QStringLiteral("/sign-in"), QStringLiteral("sign-in"), {}, plain),
            page(QStringLiteral("/forgot-password"), QStringLiteral("forgot"), {}, plain),
            ShellRoute{
                [this](const QString& path, QWidget* area) {
                    // The frame is stored before it is returned, so a test can reach it as soon as
                    // the router's constructor has finished.
                    frames << new FrameWithBar(path, area);
                    return frames.last().data();
                },
                {
                    page(QStringLiteral("/"), QStringLiteral("home")),
                    page(QStringLiteral("/clienti"), QStringLiteral("clienti")),
                    page(QStringLiteral("/cruscotto"), QStringLiteral("own"), {}, ownEntrance),
                    page(QStringLiteral("/fatture"), QStringLiteral("fatture")),
                    page(QStringLiteral("/preventivi"), QStringLiteral("pv-list")),
                    page(QStringLiteral("/preventivi/nuovo"), QStringLiteral("pv-nuovo"),
                         [](const RouteState&) { return QStringLiteral("pv-nuovo"); }),
                    page(QStringLiteral("/preventivi/recupera-lavoro"), QStringLiteral("pv-rec"),
                         [](const RouteState&) { return QStringLiteral("pv-rec"); }),
                    page(QStringLiteral("/preventivi/:id"), QStringLiteral("pv-edit"),
                         [](const RouteState& s) { return u"pv"_s + s.params.value(u"id"_s); }),
                    page(QStringLiteral("/preventivi/:id/clona"), QStringLiteral("pv-clone"),
                         [](const RouteState& s) { return u"pvc"_s + s.params.value(u"id"_s); }),
                    page(QStringLiteral("/mail"), QStringLiteral("mail"),
                         [](const RouteState& s) { return u"mail"_s + s.queryString(); }),
                    // Order decides where two patterns match the same path.
                    page(QStringLiteral("/ordine/:any"), QStringLiteral("ordine-any")),
                    page(QStringLiteral("/ordine/fisso"), QStringLiteral("ordine-fisso")),
                },
            },
        };
    }

    // Counts pages from page() only. The router's own error page and the frames are not included.
    int buildCount() const {
        int total = 0;
        for (const auto& [name, count] : builds) total += count;
        return total;
    }
};

// The page widgets of an area that are not on their way out, and the layers over it.
QList<QWidget*> shownPages(QWidget* area) {
    QList<QWidget*> pages;
    // Only direct children count, so widgets inside a page are not taken for pages. A page waiting
    // for its deferred deletion is still a child, which is why callers run flushDeletes() first.
    for (QWidget* child : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<SnapshotLayer*>(child))
            pages << child;
    }
    return pages;
}

// During a transition there is one layer for each page still moving, so two at the start and one
// once the leaving page is done.
QList<SnapshotLayer*> layersOver(QWidget* area) {
    return area->findChildren<SnapshotLayer*>(QString(), Qt::FindDirectChildrenOnly);
}

// Collects the labels at any depth, in child order, so expected lists depend on the order in which
// a page creates them.
QStringList labelTexts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        // isVisibleTo() asks whether the label would show if the widget were shown. isVisible()
        // would be false for all labels here, since several tests never show the router.
        if (label->isVisibleTo(widget))
            texts << label->text();
    }
    return texts;
}

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name plus
// _data, and calls init() and cleanup() around every row.
class TestRouter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        AnimationDriver::instance().setManualClock(true);
        // Reduced motion is the default, so page switches are immediate. Tests about animation
        // turn it off first, and this call restores it for the next test.
        AnimationDriver::instance().setReduceMotion(true);
    }
    void cleanup() {
        flushDeletes();
        // The test's local router is already destroyed here, so a ticker still registered means an
        // animation outlived its owner.
        QCOMPARE(AnimationDriver::instance().tickerCount(), 0);
    }

    // The present column is separate from value because a key can be there with an empty value,
    // which must not look like a missing key.
    void queryValuesAreDecoded_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        QTest::newRow("%2F") << "/a?x=%2Fpreventivi%2F12"
                             << "x" << true << "/preventivi/12";
        // The text is split at "?" and "=" before decoding, so encoded ones stay inside the value.
        QTest::newRow("%3F and %3D") << "/a?x=%2Fp%3Fy%3D1"
                                     << "x" << true << "/p?y=1";
        // A plus is not read as a space, unlike in form encoding; spaces arrive as %20.
        QTest::newRow("+ is a plus") << "/a?x=1+2"
                                     << "x" << true << "1+2";
        QTest::newRow("%2B") << "/a?x=AA%2Bb%3D"
                             << "x" << true << "AA+b=";
        QTest::newRow("%20") << "/a?to=a%20b"
                             << "to" << true << "a b";
        // This row and the next use the same text: %26 belongs to the value of x, while the bare
        // "&" starts y.
        QTest::newRow("encoded &") << "/a?x=a%26b&y=2"
                                   << "x" << true << "a&b";
        QTest::newRow("after encoded &") << "/a?x=a%26b&y=2"
                                         << "y" << true << "2";
        // "x=" and "x" alone both count as present with an empty value.
        QTest::newRow("empty") << "/a?x=&y=2"
                               << "x" << true << "";
        QTest::newRow("key alone") << "/a?x&y=2"
                                   << "x" << true << "";
        QTest::newRow("absent") << "/a?y=2"
                                << "x" << false << "";
        QTest::newRow("no query") << "/a"
                                  << "x" << false << "";
        // The two escapes are the bytes of one UTF-8 character, so decoding must join the bytes
        // before turning them into text.
        QTest::newRow("UTF-8") << "/a?x=perch%C3%A9"
                               << "x" << true << "perché";
        // "%zz" is no hex pair and "%2" is cut short; both stay as written and the rest of the
        // value survives.
        QTest::newRow("malformed %") << "/a?x=100%zz%2"
                                     << "x" << true << "100%zz%2";
        // The first of several equal keys wins.
        QTest::newRow("repeated key") << "/a?x=1&x=2"
                                      << "x" << true << "1";
        QTest::newRow("encoded key") << "/a?open%20id=7"
                                     << "open id" << true << "7";
        // The fragment is cut off and does not end up in the last value.
        QTest::newRow("fragment") << "/a?x=1#fine"
                                  << "x" << true << "1";
    }
    void queryValuesAreDecoded() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(bool, present);
        QFETCH(QString, value);
        const std::optional<QString> found = Location::parse(text).queryValue(key);
        QCOMPARE(found.has_value(), present);
        // An absent key gives an empty optional, which must not be dereferenced; the value column
        // is only a filler in those rows.
        if (present)
            QCOMPARE(*found, value);
    }

    void locationsHaveOneCanonicalText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QStringList>("segments");
        QTest::newRow("plain") << "/preventivi/12?x=1"
                               << "/preventivi/12?x=1" << QStringList{"preventivi", "12"};
        QTest::newRow("root") << "/"
                              << "/" << QStringList{};
        // Empty text means the root, which has no segments.
        QTest::newRow("empty") << ""
                               << "/" << QStringList{};
        QTest::newRow("trailing slash") << "/clienti/"
                                        << "/clienti" << QStringList{"clienti"};
        QTest::newRow("empty query") << "/clienti?"
                                     << "/clienti" << QStringList{"clienti"};
        // Raw characters are accepted on input and encoded on output, including the "+" and the
        // "/" inside a value.
        QTest::newRow("values in full") << "/mail?to=a b+c/d"
                                        << "/mail?to=a%20b%2Bc%2Fd" << QStringList{"mail"};
        QTest::newRow("mail id") << "/mail?openMailId=AAMk%2Fx%2B%3D&accountId=3"
                                 << "/mail?openMailId=AAMk%2Fx%2B%3D&accountId=3"
                                 << QStringList{"mail"};
        // The broken escape is taken as the literal text %zz, so its percent sign is written as
        // %25. Parsing that again gives %zz, which keeps the text stable.
        QTest::newRow("malformed %") << "/a?x=%zz"
                                     << "/a?x=%25zz" << QStringList{"a"};
        // Splitting comes before decoding, so an encoded slash stays within one segment. The hex
        // digits come out in upper case.
        QTest::newRow("%2F in a segment") << "/moduli/a%2fb"
                                          << "/moduli/a%2Fb" << QStringList{"moduli", "a/b"};
        QTest::newRow("space in a segment") << "/a b/"
                                            << "/a%20b" << QStringList{"a b"};
        QTest::newRow("segments encoded in full, as values are")
            << "/moduli/a+b:c@d!"
            << "/moduli/a%2Bb%3Ac%40d%21" << QStringList{"moduli", "a+b:c@d!"};
    }
    void locationsHaveOneCanonicalText() {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        QFETCH(QStringList, segments);
        const Location location = Location::parse(text);
        QCOMPARE(location.toString(), canonical);
        QCOMPARE(location.segments(), segments);
        // Parsing the canonical text must give an equal location, or comparing locations by their
        // text would not be reliable.
        QVERIFY(Location::parse(canonical) == location);
    }

    void routesMatchInOrderWithParameters_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("id");
        QTest::newRow("list") << "/preventivi"
                              << "pv-list"
                              << "";
        QTest::newRow("list, trailing slash") << "/preventivi/"
                                              << "pv-list"
                                              << "";
        QTest::newRow("new before :id") << "/preventivi/nuovo"
                                        << "pv-nuovo"
                                        << "";
        QTest::newRow("recover before :id") << "/preventivi/recupera-lavoro"
                                            << "pv-rec"
                                            << "";
        QTest::newRow(":id") << "/preventivi/12"
                             << "pv-edit"
                             << "12";
        QTest::newRow(":id, trailing slash") << "/preventivi/12/"
                                             << "pv-edit"
                                             << "12";
        QTest::newRow(":id decoded") << "/preventivi/a%2Fb"
                                     << "pv-edit"
                                     << "a/b";
        QTest::newRow("clone") << "/preventivi/12/clona"
                               << "pv-clone"
                               << "12";
        // /ordine/:any stands before /ordine/fisso in the table and takes the path. The id column
        // is empty because that pattern names its parameter "any", not "id".
        QTest::newRow("first match wins") << "/ordine/fisso"
                                          << "ordine-any"
                                          << "";
    }
    void routesMatchInOrderWithParameters() {
        QFETCH(QString, location);
        QFETCH(QString, page);
        QFETCH(QString, id);
        App app;
        // The constructor already navigates to the start location, so app.last is set without a
        // call to go().
        Router router(app.table(), location);
        QVERIFY(app.last);
        QCOMPARE(app.last->name, page);
        // A missing parameter reads as an empty string, which is what the rows without an id
        // expect.
        QCOMPARE(app.last->state.params.value(u"id"_s), id);
        // The state holds the canonical path: /preventivi/12/ arrives as /preventivi/12.
        QCOMPARE(app.last->state.path, Location::parse(location).path());
    }

    void anUnknownLocationShowsTheErrorPage_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("unknown") << "/nessuna?x=1";
        // The pattern with three segments needs "clona" at the end, and /preventivi/:id does not
        // match a longer path.
        QTest::newRow("extra segment") << "/preventivi/12/x";
        // Matching is case-sensitive, so /Clienti is not /clienti.
        QTest::newRow("case") << "/Clienti";
    }
    void anUnknownLocationShowsTheErrorPage() {
        QFETCH(QString, location);
        App app;
        Router router(app.table(), QStringLiteral("/clienti"));
        router.go(location);
        flushDeletes();
        // The location stays the one asked for, so the user sees what was not found. The rows are
        // written in canonical form already, which lets them be compared directly.
        QCOMPARE(router.location(), location);
        // The error page sits directly in the router; the shell that showed /clienti is gone.
        const QList<QWidget*> pages = shownPages(&router);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(labelTexts(pages.first()), (QStringList{"Pagina non trovata", location}));
        for (QLabel* label : pages.first()->findChildren<QLabel*>()) {
            // A QLabel guesses its format by default, so a location containing markup would be
            // rendered as rich text instead of being shown as typed.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    // With a shell's unmatched page, an unknown location keeps the frame it was reached from
    // and shows that page in it, one per path; the router still does not know the location.
    void anUnknownLocationStaysInTheShellThatHasAnUnmatchedPage() {
        App app;
        RouteTable table = app.table();
        // Works only while the shell is the last entry of the table; std::get throws if another
        // kind of route stands there.
        auto& shell = std::get<ShellRoute>(table.back());
        shell.unmatched = app.page(QString(), QStringLiteral("sconosciuta"));
        Router router(std::move(table), QStringLiteral("/clienti"));
        QPointer<FrameWithBar> frame = app.frames.first();

        router.go(QStringLiteral("/nessuna?x=1"));
        flushDeletes();
        QCOMPARE(app.frames.size(), 1);
        QVERIFY(frame);
        QCOMPARE(app.last->name, u"sconosciuta"_s);
        QCOMPARE(app.last->state.path, u"/nessuna"_s);
        QCOMPARE(app.last->state.query.value(u"x"_s), u"1"_s);
        QCOMPARE(shownPages(frame->area), (QList<QWidget*>{app.last.data()}));
        // The frame is told the unknown path too, without its query, just as for a page it knows.
        QCOMPARE(frame->paths, (QStringList{"/clienti", "/nessuna"}));
        QVERIFY(!router.knows(QStringLiteral("/nessuna")));

        router.go(QStringLiteral("/altra"));
        QCOMPARE(app.builds[u"sconosciuta"_s], 2);
        router.go(QStringLiteral("/clienti"));
        flushDeletes();
        QCOMPARE(app.last->name, u"clienti"_s);
        QCOMPARE(app.frames.size(), 1);
    }

    void theRedirectKeepsSignedOutUsersOnTheSignInPages_data() {
        QTest::addColumn<FakeSession::Status>("status");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("shown");
        using S = FakeSession::Status;
        QTest::newRow("signed out at /") << S::SignedOut << "/"
                                         << "/sign-in";
        QTest::newRow("signed out deep") << S::SignedOut << "/preventivi/12?x=1"
                                         << "/sign-in?redirect=%2Fpreventivi%2F12%3Fx%3D1";
        QTest::newRow("signed out, reset") << S::SignedOut << "/forgot-password"
                                           << "/forgot-password";
        QTest::newRow("loading") << S::Loading << "/clienti?openId=3"
                                 << "/clienti?openId=3";
        QTest::newRow("signed in, sign-in") << S::SignedIn << "/sign-in"
                                            << "/";
        QTest::newRow("signed in, reset") << S::SignedIn << "/forgot-password"
                                          << "/";
        QTest::newRow("signed in, page") << S::SignedIn << "/clienti"
                                         << "/clienti";
    }
    void theRedirectKeepsSignedOutUsersOnTheSignInPages() {
        QFETCH(FakeSession::Status, status);
        QFETCH(QString, requested);
        QFETCH(QString, shown);
        App app;
        app.session.status = status;
        // The start location passes through the redirect in the constructor, so the first page
        // built is already the one in the shown column.
        Router redirected(app.table(), requested, signInRedirect(app.session));
        QCOMPARE(redirected.location(), shown);
        QCOMPARE(app.last->state.location, shown);
        // The page built for the redirected location gets the requested one decoded.
        if (shown.contains(u"redirect=")) {
            // Checks the round trip: /preventivi/12?x=1 was encoded into the redirect value and
            // must come back unchanged, with its own "?" and "=".
            QCOMPARE(app.last->state.queryValue(u"redirect"_s), requested);
        }
    }

    void theRedirectRunsAgainOnEveryRefresh() {
        App app;
        Router router(app.table(), QStringLiteral("/clienti"), signInRedirect(app.session));
        router.setRefreshSource(&app.session, &FakeSession::changed);
        // Created after the router, so the start location is not counted and only the two changes
        // below are.
        QSignalSpy changes(&router, &Router::locationChanged);
        QCOMPARE(router.location(), u"/clienti"_s);

        app.session.set(FakeSession::Status::SignedOut);
        QCOMPARE(router.location(), u"/sign-in?redirect=%2Fclienti"_s);
        QCOMPARE(app.last->name, u"sign-in"_s);
        QCOMPARE(app.last->state.queryValue(u"redirect"_s), u"/clienti"_s);

        // A notification that changes nothing for the redirect leaves everything as it is.
        const int builds = app.buildCount();
        // The status is the same but changed() is still emitted. The redirect runs on /sign-in,
        // returns nothing, and so no page is built and no locationChanged follows.
        app.session.set(FakeSession::Status::SignedOut);
        QCOMPARE(app.buildCount(), builds);

        app.session.set(FakeSession::Status::SignedIn);
        QCOMPARE(router.location(), u"/"_s);
        QCOMPARE(app.last->name, u"home"_s);
        // One change to the sign-in page and one to "/"; the repeated notification added none.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.last().first().toString(), u"/"_s);
    }

    void theStartLocationGoesThroughTheRedirect() {
        App app;
        app.session.status = FakeSession::Status::SignedOut;
        Router router(app.table(), QStringLiteral("/clienti"), signInRedirect(app.session));
        QCOMPARE(router.location(), u"/sign-in?redirect=%2Fclienti"_s);
        // Compares the whole map, so it also proves that the /clienti page was never built on the
        // way.
        QCOMPARE(app.builds, (std::map<QString, int>{{"sign-in", 1}}));
        QVERIFY(app.frames.isEmpty());
    }

    void aRedirectLoopEndsOnTheErrorPage() {
        App app;
        // "/r1" → … → "/r5" → "/clienti" is the longest chain followed, one hop from "/r0" is one
        // too many; "/a" and "/b" send each other on.
        const Router::Redirect redirect = [](const Location& location) -> std::optional<QString> {
            const QString path = location.path();
            if (path == u"/a")
                return QStringLiteral("/b");
            // The added query makes the text differ from the first "/a", but the redirect looks at
            // the path alone, so the loop goes on.
            if (path == u"/b")
                return QStringLiteral("/a?again=1");
            if (path.startsWith(u"/r")) {
                // Reads the number after "/r": "/r3" gives 3 and leads to "/r4". From /r1 the
                // chain takes four hops to /r5 and a fifth to /clienti; from /r0 it takes six.
                const int hop = path.mid(2).toInt();
                if (hop < Router::kRedirectLimit)
                    return u"/r"_s + QString::number(hop + 1);
                return QStringLiteral("/clienti");
            }
            return std::nullopt;
        };
        Router router(app.table(), QStringLiteral("/r1"), redirect);
        QCOMPARE(router.location(), u"/clienti"_s);
        router.go(QStringLiteral("/r0"));
        // After giving up, the router reports the location that was requested, not the hop where
        // it stopped.
        QCOMPARE(router.location(), u"/r0"_s);
        // The one build is /clienti from the start; the error page does not come from App's
        // builders.
        QCOMPARE(app.buildCount(), 1);

        router.go(QStringLiteral("/a"));
        flushDeletes();
        QCOMPARE(router.location(), u"/a"_s);
        const QList<QWidget*> pages = shownPages(&router);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(labelTexts(pages.first()), (QStringList{"Troppi reindirizzamenti", "/a"}));
    }

    void theShellFrameSurvivesItsChildPages() {
        App app;
        // Signed in, so the redirect leaves the shell pages alone until the status changes further
        // down.
        app.session.status = FakeSession::Status::SignedIn;
        Router router(app.table(), QStringLiteral("/"), signInRedirect(app.session));
        QCOMPARE(app.frames.size(), 1);
        QPointer<FrameWithBar> frame = app.frames.first();
        QPointer<RecordingPage> home = app.last;
        QCOMPARE(home->parentWidget(), frame->area);
        QCOMPARE(Router::of(home), &router);

        router.go(QStringLiteral("/clienti?openId=4"));
        // The second navigation comes before any flush, so the frame has to survive two page
        // changes in a row with deletions still pending.
        router.go(QStringLiteral("/preventivi/7"));
        flushDeletes();
        QCOMPARE(app.frames.size(), 1);
        QVERIFY(frame);
        QVERIFY(!home);
        QCOMPARE(app.last->name, u"pv-edit"_s);
        QCOMPARE(shownPages(frame->area), (QList<QWidget*>{app.last.data()}));
        // The frame follows the path without the query.
        QCOMPARE(frame->paths, (QStringList{"/", "/clienti", "/preventivi/7"}));

        // Leaving the shell takes the frame with it; coming back builds a new one.
        router.setRefreshSource(&app.session, &FakeSession::changed);
        // The sign-in page lies outside the shell, so this navigation replaces the whole frame and
        // not just the page in its area.
        app.session.set(FakeSession::Status::SignedOut);
        flushDeletes();
        QVERIFY(!frame);
        QCOMPARE(app.last->name, u"sign-in"_s);
        app.session.set(FakeSession::Status::SignedIn);
        QCOMPARE(app.frames.size(), 2);
        // The new frame got "/" through its constructor, and no second setPath() with the same
        // path followed.
        QCOMPARE(app.frames.last()->paths, QStringList{"/"});
    }

    void theIdentityDecidesBetweenKeepingAndRebuilding_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("rebuilt");
        // The rows marked false hand the new state to the living page; the rows marked true need a
        // different page object, because either the key or the route differs.
        QTest::newRow("another query, default identity") << "/fatture?openId=1"
                                                         << "/fatture?openId=2&bozza=3" << false;
        QTest::newRow("query dropped") << "/fatture?openId=1"
                                       << "/fatture" << false;
        QTest::newRow("same identity key") << "/preventivi/3"
                                           << "/preventivi/3?x=1" << false;
        QTest::newRow("sign-in, another redirect") << "/sign-in?redirect=%2Fa"
                                                   << "/sign-in?redirect=%2Fb" << false;
        QTest::newRow("mail, another query") << "/mail?to=a"
                                             << "/mail?to=b" << true;
        QTest::newRow("another quote") << "/preventivi/3"
                                       << "/preventivi/4" << true;
        QTest::newRow("edit, then clone") << "/preventivi/3"
                                          << "/preventivi/3/clona" << true;
        QTest::newRow("another route") << "/clienti"
                                       << "/fatture" << true;
    }
    void theIdentityDecidesBetweenKeepingAndRebuilding() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, rebuilt);
        App app;
        Router router(app.table(), from);
        // Watches the first page: after the flush the pointer is null exactly when the page was
        // replaced.
        QPointer<RecordingPage> before = app.last;
        QSignalSpy changes(&router, &Router::locationChanged);

        router.go(to);
        flushDeletes();
        QCOMPARE(router.location(), Location::parse(to).toString());
        QCOMPARE(changes.count(), 1);
        // One build comes from the start location and a second only in the rows that rebuild.
        QCOMPARE(app.buildCount(), rebuilt ? 2 : 1);
        QCOMPARE(bool(before), !rebuilt);
        QCOMPARE(app.last->state.location, Location::parse(to).toString());
        if (!rebuilt) {
            QCOMPARE(before->updates, 1);
            QCOMPARE(before->state.queryString(), Location::parse(to).queryString());
        }

        // Going to the location shown does nothing at all.
        router.go(to);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(app.buildCount(), rebuilt ? 2 : 1);
        // A rebuilt page received its state at construction, so it has no updates; a kept page has
        // the single one from the first go(). The repeated go() added nothing to either.
        QCOMPARE(app.last->updates, rebuilt ? 0 : 1);
    }

    // A rebuild puts a new page in place of the one shown, at the same location, inside the
    // frame it had; outside the shell too.
    void aRebuildBuildsThePageShownAfresh_data() {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("inShell");
        QTest::newRow("in the shell") << "/preventivi/3?x=1" << true;
        QTest::newRow("outside the shell") << "/sign-in" << false;
    }
    void aRebuildBuildsThePageShownAfresh() {
        QFETCH(QString, at);
        QFETCH(bool, inShell);
        App app;
        Router router(app.table(), at);
        QPointer<RecordingPage> before = app.last;
        const QList<QPointer<FrameWithBar>> frames = app.frames;

        router.rebuild();
        flushDeletes();
        QVERIFY(!before);
        QCOMPARE(app.buildCount(), 2);
        QCOMPARE(router.location(), Location::parse(at).toString());
        QCOMPARE(app.last->state.location, Location::parse(at).toString());
        QCOMPARE(app.last->updates, 0);
        // A replaced frame would have been added to app.frames, so equal lists show that none was
        // built. Outside the shell both lists are empty.
        QCOMPARE(app.frames, frames);
        if (inShell)
            QCOMPARE(shownPages(app.frames.first()->area), (QList<QWidget*>{app.last.data()}));

        // What follows is an ordinary navigation again.
        router.go(at);
        // The forced rebuild applies once: going to the location already shown still does nothing.
        QCOMPARE(app.buildCount(), 2);
    }

    void fadeAndRiseFollowsItsCurves() {
        const PageTransition transition = PageTransition::fadeAndRise();
        QCOMPARE(transition.enterMs, 320);
        QCOMPARE(transition.exitMs, 200);
        // The rise is 1.8 % of the page height, so a height of 1000 gives the round 18 px expected
        // at the start.
        const QSize page(400, 1000);
        const SnapshotFrame start = transition.frame(0.0, page);
        QCOMPARE(start.opacity, 0.0);
        QCOMPARE(start.offset, QPointF(0, 18));
        QCOMPARE(start.scale, 1.0);
        // Ease-out: past halfway through its share of the animation it is more than half in.
        const SnapshotFrame early = transition.frame(0.35, page);
        QVERIFY(early.opacity > 0.5 && early.opacity < 1.0);
        QVERIFY(early.offset.y() > 0.0 && early.offset.y() < 18 * 0.5);
        // The two parts end at different times: the page is fully opaque here but still below its
        // place.
        const SnapshotFrame faded = transition.frame(0.7, page);
        QCOMPARE(faded.opacity, 1.0);
        QVERIFY(faded.offset.y() > 0.0);
        QCOMPARE(transition.frame(1.0, page).offset, QPointF(0, 0));
        // Covered: gone halfway through the covering page's animation, ease-in on the way.
        QCOMPARE(transition.coveredOpacity(0.0), 1.0);
        // A quarter of the covering animation is half of this fade, and with an ease-in less than
        // half of the opacity is lost by then.
        QVERIFY(transition.coveredOpacity(0.25) > 0.5);
        QCOMPARE(transition.coveredOpacity(0.5), 0.0);
        QCOMPARE(transition.coveredOpacity(1.0), 0.0);
    }

    void shellPagesMoveInThePageAreaOnly() {
        AnimationDriver::instance().setReduceMotion(false);
        App app;
        Router router(app.table(), QStringLiteral("/"));
        // The router has a size and is shown, since isVisible() on a page is true only if its
        // ancestors are visible too.
        router.resize(600, 400);
        router.show();
        FrameWithBar* frame = app.frames.first();
        QPointer<RecordingPage> home = app.last;

        router.go(QStringLiteral("/clienti"));
        QPointer<RecordingPage> clienti = app.last;
        QVERIFY(frame->isVisible());
        // The frame itself does not move: the layers lie over its page area, and none lie over the
        // router.
        QVERIFY(layersOver(&router).isEmpty());
        QCOMPARE(layersOver(frame->area).size(), 2);
        QVERIFY(clienti->isHidden());  // drawn by its layer while it moves

        // 200 ms is the exit time, so the leaving page and its layer are finished, while the
        // entering page has 120 ms of its 320 left.
        advance(200);
        flushDeletes();
        QVERIFY(!home);
        QVERIFY(clienti->isHidden());
        QCOMPARE(layersOver(frame->area).size(), 1);

        // Completes the 320 ms of the entrance; now the layer goes and the real page is shown in
        // its place.
        advance(120);
        flushDeletes();
        QVERIFY(clienti->isVisible());
        QVERIFY(layersOver(frame->area).isEmpty());
        QCOMPARE(shownPages(frame->area), (QList<QWidget*>{clienti.data()}));
        QCOMPARE(app.frames.size(), 1);
    }

    // A page that plays an entrance of its own comes in live, at once, in place of the page
    // it follows; it leaves through its transition as any other.
    void aPageWithItsOwnEntranceComesInLive() {
        AnimationDriver::instance().setReduceMotion(false);
        App app;
        Router router(app.table(), QStringLiteral("/clienti"));
        router.resize(600, 400);
        router.show();
        QWidget* area = app.frames.first()->area;
        QPointer<RecordingPage> clienti = app.last;

        router.go(QStringLiteral("/cruscotto"));
        QPointer<RecordingPage> own = app.last;
        // No clock step comes before this, so the page being left is dropped at once and does not
        // get its 200 ms exit.
        flushDeletes();
        QVERIFY(!clienti);
        QVERIFY(own->isVisible());
        QVERIFY(layersOver(area).isEmpty());

        router.go(QStringLiteral("/fatture"));
        const auto layers = layersOver(area);
        // Arriving live does not exempt the page from a snapshot on leaving: one of the layers
        // must have it as its target.
        QVERIFY(std::any_of(layers.begin(), layers.end(),
                            [&](SnapshotLayer* layer) { return layer->target() == own; }));
        // The full entrance time of the next page, which also covers the 200 ms exit of this one.
        advance(320);
        flushDeletes();
        QVERIFY(!own);
    }

    void theEnteringPageRisesIntoPlace() {
        AnimationDriver::instance().setReduceMotion(false);
        App app;
        Router router(app.table(), QStringLiteral("/"));
        router.resize(600, 1000);
        router.show();
        // Each widget gets a solid colour so that a single pixel tells what is on top: blue for
        // the page being left, red for the entering one, white for the area behind them. The blue
        // must be set before go(), which takes the snapshots.
        app.last->setAutoFillBackground(true);
        app.last->setPalette(QPalette(Qt::blue));
        router.go(QStringLiteral("/clienti"));
        RecordingPage* clienti = app.last;
        clienti->setAutoFillBackground(true);
        clienti->setPalette(QPalette(Qt::red));
        QWidget* area = app.frames.first()->area;
        area->setAutoFillBackground(true);
        area->setPalette(QPalette(Qt::white));
        // The entering page's layer was captured during go(), before the page turned red, so it
        // has to be taken again. Without this the image would show the old colours.
        for (SnapshotLayer* layer : layersOver(area)) {
            if (layer->target() == clienti)
                layer->recapture();
        }

        // Half-way it is nearly faded in and still 2 px below its place (1.8 % of 1000 px
        // times 1/8 of the rise left); the page it replaces is already faded out.
        advance(160);
        const QImage image = area->grab().toImage();
        // 18 px times 1/8 leaves the page 2.25 px below its place, so row 1 still shows the white
        // area above its edge.
        QCOMPARE(image.pixelColor(image.width() / 2, 1), QColor(Qt::white));
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        // White and red both have a full red channel, so any blue left from the old page would
        // pull this value below 255.
        QCOMPARE(middle.red(), 255);
        // The green comes from the white area shining through the page. Between 0 and 64 of 255
        // means the page is more than about 75 % opaque but not fully.
        QVERIFY2(middle.green() > 0 && middle.green() < 64, qPrintable(middle.name()));
        advance(160);
        flushDeletes();
        QCOMPARE(area->grab().toImage().pixelColor(image.width() / 2, 1), QColor(Qt::red));
    }

    void aNavigationDuringATransitionFinishesIt() {
        AnimationDriver::instance().setReduceMotion(false);
        App app;
        Router router(app.table(), QStringLiteral("/"));
        router.resize(600, 400);
        router.show();
        QWidget* area = app.frames.first()->area;
        QPointer<RecordingPage> home = app.last;
        router.go(QStringLiteral("/clienti"));
        QPointer<RecordingPage> clienti = app.last;
        // Stops well before the 200 ms exit and the 320 ms entrance, so both pages are still
        // moving at the next go().
        advance(100);

        router.go(QStringLiteral("/fatture"));
        QPointer<RecordingPage> fatture = app.last;
        flushDeletes();
        // The first transition is ended early: this page is deleted after 100 ms without waiting
        // for the rest of its exit.
        QVERIFY(!home);
        // The page cut short now leaves through a transition of its own.
        QVERIFY(clienti);
        const auto layers = layersOver(area);
        QVERIFY(std::any_of(layers.begin(), layers.end(), [&](SnapshotLayer* layer) {
            return layer->target() == clienti && layer->isVisible();
        }));

        // The new transition counts from the second go(), so the interrupted page gets a full 200
        // ms exit of its own and the last page a full 320 ms entrance.
        advance(200);
        flushDeletes();
        QVERIFY(!clienti);
        advance(120);
        flushDeletes();
        QCOMPARE(shownPages(area), (QList<QWidget*>{fatture.data()}));
        QVERIFY(fatture->isVisible());
        QVERIFY(layersOver(area).isEmpty());
    }

    void leavingTheSignInPageFadesTheShellIn() {
        AnimationDriver::instance().setReduceMotion(false);
        App app;
        app.session.status = FakeSession::Status::SignedOut;
        Router router(app.table(), QStringLiteral("/"), signInRedirect(app.session));
        router.setRefreshSource(&app.session, &FakeSession::changed);
        router.resize(600, 400);
        router.show();
        QPointer<RecordingPage> signIn = app.last;

        app.session.set(FakeSession::Status::SignedIn);
        // The whole frame takes the place of the sign-in page, so the layers lie over the router
        // and not over a page area.
        QCOMPARE(layersOver(&router).size(), 2);
        QPointer<FrameWithBar> frame = app.frames.first();
        QVERIFY(frame->isHidden());
        // 200 ms ends both sides here, whereas a page inside the shell that fades and rises needs
        // 320.
        advance(200);
        flushDeletes();
        QVERIFY(!signIn);
        QVERIFY(frame->isVisible());
        QVERIFY(layersOver(&router).isEmpty());
        // Seen from the router, the frame is the page; the home page is a child of the frame's
        // area.
        QCOMPARE(shownPages(&router), (QList<QWidget*>{frame.data()}));
    }

    void reducedMotionSwitchesAtOnce() {
        // Relies on the reduced motion set by init(). The old page is hidden at once but is not
        // deleted until the flush, so its pointer can still be used in between.
        App app;
        Router router(app.table(), QStringLiteral("/"));
        router.show();
        QPointer<RecordingPage> home = app.last;
        router.go(QStringLiteral("/clienti"));
        QVERIFY(app.last->isVisible());
        QVERIFY(home->isHidden());
        QVERIFY(layersOver(app.frames.first()->area).isEmpty());
        QCOMPARE(AnimationDriver::instance().tickerCount(), 0);
        flushDeletes();
        QVERIFY(!home);
    }

    void pagesAndOverlaysReachTheRouter() {
        App app;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Created on the heap because the window takes ownership through the layout.
        auto* router = new Router(app.table(), QStringLiteral("/"));
        layout->addWidget(router);
        // A sibling of the router and not a child, so Router::of() cannot find the router just by
        // walking up the parents.
        auto* overlay = new QWidget(&window);  // beside the routed area, as popovers are
        QWidget elsewhere;

        // The button belongs to the page that its own click navigates away from. The page has to
        // outlive the click handler, which works because its deletion is deferred until the flush.
        auto* button = new QPushButton(QStringLiteral("Clienti"), app.last);
        QObject::connect(button, &QPushButton::clicked,
                         [button] { Router::of(button)->go(QStringLiteral("/clienti")); });
        window.show();
        QPointer<RecordingPage> home = app.last;
        QTest::mouseClick(button, Qt::LeftButton);
        flushDeletes();
        QVERIFY(!home);
        QCOMPARE(router->location(), u"/clienti"_s);

        QCOMPARE(Router::of(app.frames.first()), router);
        QCOMPARE(Router::of(overlay), router);
        // A widget in a window without a router gives null, so a caller that may run outside one
        // has to check the result.
        QVERIFY(!Router::of(&elsewhere));
    }

    void aGoFromABuilderRunsAfterTheNavigation() {
        App app;
        RouteTable table = app.table();
        // The builder needs the router before it exists, so it captures this pointer, which is
        // filled in after construction. The start location must therefore not be /vecchia, or the
        // builder would call go() on null.
        Router* self = nullptr;
        table.insert(table.begin(), Route{QStringLiteral("/vecchia"), [&](const RouteState&) {
                                              // Called while the router is still building this
                                              // page. The nested request has to wait, since the
                                              // outer navigation does not have its widget yet.
                                              self->go(QStringLiteral("/clienti"));
                                              return new QLabel(QStringLiteral("vecchia"));
                                          }});
        Router router(std::move(table), QStringLiteral("/"));
        self = &router;
        QSignalSpy changes(&router, &Router::locationChanged);
        router.go(QStringLiteral("/vecchia"));
        QCOMPARE(router.location(), u"/clienti"_s);
        // Both navigations take place in order, first /vecchia and then /clienti, and both are
        // finished when the outer go() returns.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(app.last->name, u"clienti"_s);
        flushDeletes();
        // The page built for the first navigation must not stay behind once the second has
        // replaced it.
        for (QLabel* label : router.findChildren<QLabel*>()) QVERIFY(label->text() != u"vecchia");
    }
};

}  // namespace

// The moc output is included below because classes with Q_OBJECT are defined in this .cpp, inside
// an unnamed namespace, and can only be seen from this translation unit.
VELLUTARA_TEST_MAIN(TestRouter)
#include "tst_router.moc"
