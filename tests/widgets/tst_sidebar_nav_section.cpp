// The sidebar editor over the stand-in service: rows in `order` (equal orders as the service
// listed them), the move buttons of the first, last and only row, the order and visibility
// posted, rows that change only when the preferences are read again, failures that change
// nothing and are not followed by a new read, and the section left out while there are no
// preferences to show.

#include "controls/form_blocks.h"
#include "controls/v_icon_button.h"
#include "controls/v_switch.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "pointer_window.h"
#include "screens/settings/sidebar_nav_section.h"
#include "service_session.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QAccessible>
#include <QLabel>
#include <QNetworkReply>
#include <QTest>

using namespace vellutara;
using kit::AnimationDriver;
using test::waitUntil;
using Prefs = std::vector<SidebarNavPref>;

// The data tables of rows() and moves() carry Prefs in a column, which QTest stores by metatype.
// The macro specializes a Qt template, so it stands outside the anonymous namespace and ahead of
// the first addColumn<Prefs>.
Q_DECLARE_METATYPE(Prefs)

namespace {

// sent() compares whole paths, so a post to the order or visibility path is never counted under
// the shorter path that both begin with.
const QString kOrderPath = QStringLiteral("/api/webchat/sidebar-nav-prefs/order");
const QString kVisibilityPath = QStringLiteral("/api/webchat/sidebar-nav-prefs/visibility");
const QString kNavPrefsPath = QStringLiteral("/api/webchat/sidebar-nav-prefs");

// The label is made from the key without its first character: "/clienti" gives "Voce clienti". The
// arguments run key, order, visible, while the struct is filled as key, label, visible, order.
SidebarNavPref pref(const char* key, qint64 order, bool visible = true) {
    const QString route = QString::fromLatin1(key);
    return {route, QStringLiteral("Voce ") + route.mid(1), visible, order};
}

// What the preferences provider answers in place of the service, and how often it was asked.
struct FakePrefs {
    // Read afresh at each build, so a test can change it through its shared pointer; the change
    // shows only once the provider is built again.
    Prefs list;
    // 1 after the section's first read, 2 once a change or an invalidation has led to another.
    int builds = 0;
};

// The test and the provider's function share one FakePrefs, so the function sees later changes to
// the list and the test sees the count. The function captures the pointer by value and therefore
// keeps the object alive as long as the override exists.
kit::Override fakePrefs(std::shared_ptr<FakePrefs> fake) {
    return sidebarNavPrefsProvider.overrideWith([fake](kit::Ref) -> QCoro::Task<Prefs> {
        // Counted before the answer is given: a wait for `builds == 2` proves that a new read has
        // begun, not that the rows have been drawn from it.
        ++fake->builds;
        // A copy: QCoro moves from what co_return is given.
        Prefs answer = fake->list;
        co_return answer;
    });
}

// A signed-in client, a window with its own provider scope, and the section under test. Members
// are destroyed in reverse order, so the window goes before the session, whose client the scope
// was given as a plain pointer.
struct Editor {
    test::ServiceSession session;
    test::PointerWindow window;
    SidebarNav* section = nullptr;

    // Signed in; the section is put on the page now, or by open() when `openNow` is false.
    explicit Editor(std::vector<kit::Override> overrides = {}, bool openNow = true) : window(900) {
        // A failed QVERIFY returns from the function it stands in. Inside the lambda that leaves
        // only the lambda: the failure is recorded, and the constructor still installs the
        // providers and opens the section.
        [&] {
            QVERIFY(session.signIn());
        }();
        // Added for every test, after the caller's overrides and before the list is moved into the
        // scope. Without fakePrefs() among them, the preferences come from the session's service.
        overrides.push_back(apiClientProvider.overrideWithValue(session.client.get()));
        kit::ProviderScope::installRoot(&window.scope, std::move(overrides));
        window.scope.resize(900, 1200);
        if (openNow)
            open();
    }

    // With `openNow` false this is called by the test, once its rules are in place; otherwise the
    // first read could go out before them. `section` is null until then, and keys() and row() need
    // it set.
    void open() { section = window.add(new SidebarNav, {}); }

    // The body runs while both members still exist, which answered() needs: it searches the client
    // for replies and settles the window. The reset comes first, since a reply left hanging would
    // never finish and the wait would run to its limit.
    ~Editor() {
        // Hung requests are closed, and every request ends before the client goes.
        session.service.service().control().reset();
        answered();
    }

    // The keys from the top row to the bottom, hidden entries included, so one comparison checks
    // both the order and that no row is missing or extra.
    QStringList keys() const {
        QStringList shown;
        for (const SidebarNavRow* row : section->rows()) shown << row->entry().key;
        return shown;
    }

    // Null when no row has the key. The tests use the result at once, so they ask only for keys
    // they know are shown, and look the row up again after a new read instead of keeping the
    // pointer.
    SidebarNavRow* row(const QString& key) const {
        for (SidebarNavRow* each : section->rows()) {
            if (each->entry().key == key)
                return each;
        }
        return nullptr;
    }

    // Taken from what the service has received, in that order. A request is listed here before its
    // answer is back, so tests that check the outcome wait for answered() or a new read as well.
    QList<service::ReceivedRequest> sent(const QString& path) {
        QList<service::ReceivedRequest> matching;
        for (const auto& request : session.service.received()) {
            if (request.path == path && request.method == u"POST")
                matching << request;
        }
        return matching;
    }

    // Every request of the client has had its answer, and what follows it has run.
    bool answered() {
        // With no replies under the client, all_of is true at once. A test must therefore first
        // see its request in sent(); otherwise this could pass before anything was sent.
        const bool done = waitUntil([&] {
            const auto replies = session.client->findChildren<QNetworkReply*>();
            return std::all_of(replies.begin(), replies.end(),
                               [](const QNetworkReply* reply) { return reply->isFinished(); });
        });
        // Runs even when the wait has failed, so the window is settled in either case; the result
        // still tells whether every reply finished.
        window.settle();
        return done;
    }
};

Json bodyOf(const service::ReceivedRequest& request) {
    return Json::parse(request.body.toStdString());
}

QStringList orderedKeys(const service::ReceivedRequest& request) {
    QStringList keys;
    // Kept in a local because at() gives a reference into the parsed value. Looping directly over
    // `bodyOf(request).at(...)` would leave that reference pointing into a temporary already
    // destroyed.
    const Json body = bodyOf(request);
    for (const Json& key : body.at("orderedKeys"))
        keys << QString::fromStdString(key.get<std::string>());
    return keys;
}

// Each test builds its own Editor, mostly over a FakePrefs, and waits for the rows before it acts.
// A press travels from the row to a POST at the service; if the service takes it, the provider is
// built again and the rows follow its answer. The tests check the two ends apart: sent() for what
// was posted, `builds` and the rows for what came back.
class TestSidebarNavSection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The animation driver is a single shared instance, so the
    // manual clock holds for every Editor that follows.
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    void rows_data() {
        QTest::addColumn<Prefs>("prefs");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a single entry")
            << Prefs{pref("/clienti", 4)} << QStringList{QStringLiteral("/clienti")};
        QTest::newRow("by order, smallest first")
            << Prefs{pref("/c", 2), pref("/a", 0), pref("/b", 1)}
            << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")};
        // Order 0 gives /x then /y, order 1 gives /b then /a, each pair as listed. Breaking ties
        // by key would put /a before /b and fail here.
        QTest::newRow("equal orders as the service listed them")
            << Prefs{pref("/b", 1), pref("/x", 0), pref("/a", 1), pref("/y", 0)}
            << QStringList{QStringLiteral("/x"), QStringLiteral("/y"), QStringLiteral("/b"),
                           QStringLiteral("/a")};
        QTest::newRow("hidden entries and a key of no navigation entry")
            << Prefs{pref("/nessuna-voce", 0, false), pref("/clienti", 1), pref("/mail", 2, false)}
            << QStringList{QStringLiteral("/nessuna-voce"), QStringLiteral("/clienti"),
                           QStringLiteral("/mail")};
    }

    void rows() {
        QFETCH(Prefs, prefs);
        QFETCH(QStringList, shown);
        auto fake = std::make_shared<FakePrefs>(FakePrefs{prefs});
        Editor editor({fakePrefs(fake)});
        QVERIFY(editor.window.ready());
        // Waits for the exact list, so a wrong order shows up as a timeout on this line, not as a
        // later mismatch.
        QVERIFY(waitUntil([&] { return editor.keys() == shown; }));
        QVERIFY(editor.section->isVisible());
        QCOMPARE(editor.section->section()->titleLabel()->text(), SidebarNav::title());
        QCOMPARE(SidebarNav::title(), QStringLiteral("Barra laterale"));

        const VTokens& tokens = VThemeScope::of(&editor.window.scope);
        const QList<SidebarNavRow*>& rows = editor.section->rows();
        for (int index = 0; index < rows.size(); ++index) {
            const SidebarNavRow* row = rows[index];
            const SidebarNavPref& entry = row->entry();
            // Up everywhere but on the first row, down everywhere but on the last.
            QCOMPARE(row->upButton()->isActive(), index > 0);
            // A single entry is first and last at once: with index 0 and size 1 both comparisons
            // are false, so neither button is active.
            QCOMPARE(row->downButton()->isActive(), index < rows.size() - 1);
            QCOMPARE(row->labelWidget()->text(), entry.label);
            // QLabel's default format guesses whether a text is rich text; a label containing
            // markup would then be rendered instead of shown as written.
            QCOMPARE(row->labelWidget()->textFormat(), Qt::PlainText);
            QCOMPARE(row->visibilitySwitch()->value(), entry.visible);
            // Hidden entries are muted and struck through.
            QCOMPARE(row->labelWidget()->font().strikeOut(), !entry.visible);
            QCOMPARE(row->labelWidget()->palette().color(QPalette::WindowText),
                     entry.visible ? tokens.foreground : tokens.mutedForeground);
            // The switch is read out under the entry's label, the buttons by what they do.
            QAccessibleInterface* access =
                QAccessible::queryAccessibleInterface(row->visibilitySwitch());
            QCOMPARE(access->role(), QAccessible::CheckBox);
            QCOMPARE(access->text(QAccessible::Name), entry.label);
            QCOMPARE(access->state().checked, entry.visible);
            QVERIFY(row->upButton()->accessibleName().contains(entry.label));
            QVERIFY(row->downButton()->accessibleName().contains(entry.label));
        }
        // Rows stand 6 px apart.
        for (int index = 1; index < rows.size(); ++index)
            QCOMPARE(rows[index]->y() - rows[index - 1]->geometry().bottom() - 1,
                     SidebarNav::kRowGap);
    }

    // `index` is the row's place as shown, `step` is -1 for up and 1 for down, and `posted` is the
    // whole list of keys expected in the request.
    void moves_data() {
        QTest::addColumn<Prefs>("prefs");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("posted");
        const Prefs three{pref("/a", 0), pref("/b", 1), pref("/c", 2)};
        QTest::newRow("the first row down")
            << three << 0 << 1
            << QStringList{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/c")};
        QTest::newRow("the last row up")
            << three << 2 << -1
            << QStringList{QStringLiteral("/a"), QStringLiteral("/c"), QStringLiteral("/b")};
        // Row 1 is /h, and moving it up swaps it with /a. The hidden /z must still be in the post,
        // since the request carries every key and not just the visible ones.
        QTest::newRow("a hidden entry up, other hidden entries kept")
            << Prefs{pref("/a", 0), pref("/h", 1, false), pref("/c", 2), pref("/z", 3, false)} << 1
            << -1
            << QStringList{QStringLiteral("/h"), QStringLiteral("/a"), QStringLiteral("/c"),
                           QStringLiteral("/z")};
        // Shown as /b, /a, /c. Moving row 2 up swaps /c with /a and gives /b, /c, /a, with /b and
        // /a still in the order they were listed.
        QTest::newRow("equal orders posted as shown")
            << Prefs{pref("/b", 0), pref("/a", 0), pref("/c", 1)} << 2 << -1
            << QStringList{QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/a")};
    }

    void moves() {
        QFETCH(Prefs, prefs);
        QFETCH(int, index);
        QFETCH(int, step);
        QFETCH(QStringList, posted);
        auto fake = std::make_shared<FakePrefs>(FakePrefs{prefs});
        Editor editor({fakePrefs(fake)});
        QVERIFY(editor.window.ready());
        QVERIFY(waitUntil([&] { return editor.section->rows().size() == int(prefs.size()); }));
        const QStringList before = editor.keys();
        // The baseline for the wait below: a count of 2 then stands for exactly one new read.
        QCOMPARE(fake->builds, 1);

        SidebarNavRow* row = editor.section->rows().at(index);
        test::clickThroughWindow(step < 0 ? row->upButton() : row->downButton());
        // Nothing moves on the press itself.
        QCOMPARE(editor.keys(), before);
        QVERIFY(waitUntil([&] { return editor.sent(kOrderPath).size() == 1; }));
        QCOMPARE(orderedKeys(editor.sent(kOrderPath).front()), posted);
        // The body has one member, `orderedKeys`; no visibility or other field goes along with a
        // move.
        QCOMPARE(int(bodyOf(editor.sent(kOrderPath).front()).size()), 1);

        // Taken by the service: the preferences are read again, and the rows follow what
        // they say, not the press.
        QVERIFY(waitUntil([&] { return fake->builds == 2; }));
        // The count rises before the answer reaches the section, so the window is settled before
        // the rows are compared. The fake's list never changed, so the old order must still stand
        // although the service took the move.
        QVERIFY(editor.answered());
        QCOMPARE(editor.keys(), before);
        for (const SidebarNavRow* each : editor.section->rows()) {
            // Matched by key, since `prefs` is in the service's order and the rows are sorted.
            // Every row was drawn from `prefs`, so the search finds its entry.
            const auto original = std::find_if(prefs.begin(), prefs.end(), [&](const auto& p) {
                return p.key == each->entry().key;
            });
            QCOMPARE(each->visibilitySwitch()->value(), original->visible);
        }
        QVERIFY(editor.sent(kVisibilityPath).isEmpty());
    }

    void twoQuickPressesPostTheSameOrder() {
        auto fake = std::make_shared<FakePrefs>(
            FakePrefs{Prefs{pref("/a", 0), pref("/b", 1), pref("/c", 2)}});
        Editor editor({fakePrefs(fake)});
        QVERIFY(editor.window.ready());
        QVERIFY(waitUntil([&] { return editor.section->rows().size() == 3; }));
        VIconButton* down = editor.section->rows().at(0)->downButton();
        // Two calls in a row with no event loop between them, so the second press comes before any
        // answer. It must start from the drawn order /a, /b, /c again; building on the first press
        // would post /a, /b, /c or /b, /c, /a instead.
        down->activate();
        down->activate();
        QVERIFY(waitUntil([&] { return editor.sent(kOrderPath).size() == 2; }));

        const QStringList once{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/c")};
        QCOMPARE(orderedKeys(editor.sent(kOrderPath).at(0)), once);
        QCOMPARE(orderedKeys(editor.sent(kOrderPath).at(1)), once);
    }

    void switchesPostTheirOwnKey() {
        auto fake = std::make_shared<FakePrefs>(
            FakePrefs{Prefs{pref("/clienti", 0), pref("/mail", 1, false), pref("/x", 2)}});
        Editor editor({fakePrefs(fake)});
        QVERIFY(editor.window.ready());
        QVERIFY(waitUntil([&] { return editor.section->rows().size() == 3; }));

        // Two rows at once, by pointer: each posts its key and the opposite of what it shows.
        test::clickThroughWindow(editor.row(QStringLiteral("/mail"))->visibilitySwitch());
        test::clickThroughWindow(editor.row(QStringLiteral("/clienti"))->visibilitySwitch());
        // The switches show the service's value until it is read again.
        QCOMPARE(editor.row(QStringLiteral("/mail"))->visibilitySwitch()->value(), false);
        QCOMPARE(editor.row(QStringLiteral("/clienti"))->visibilitySwitch()->value(), true);
        QVERIFY(waitUntil([&] { return editor.sent(kVisibilityPath).size() == 2; }));
        // A set, because the two requests may arrive in either order. The wait above has already
        // counted two requests, so two equal bodies would leave one element and fail.
        QSet<QString> bodies;
        for (const auto& request : editor.sent(kVisibilityPath))
            bodies << QString::fromStdString(bodyOf(request).dump());
        QCOMPARE(bodies, (QSet<QString>{QStringLiteral(R"({"key":"/mail","visible":true})"),
                                        QStringLiteral(R"({"key":"/clienti","visible":false})")}));
        QVERIFY(editor.sent(kOrderPath).isEmpty());
    }

    // The service takes the change after the settings page has closed: the sidebar, which
    // keeps the preferences for the session, still reads them again.
    void aChangeLandingAfterThePageClosedIsStillRead() {
        auto fake = std::make_shared<FakePrefs>(
            FakePrefs{Prefs{pref("/a", 0), pref("/b", 1), pref("/c", 2)}});
        Editor editor({fakePrefs(fake)});
        QVERIFY(editor.window.ready());
        QVERIFY(waitUntil([&] { return editor.section->rows().size() == 3; }));
        // The window's own subscription, as the sidebar holds one.
        auto kept =
            kit::ProviderScope::of(&editor.window.scope).watch(sidebarNavPrefsProvider, [] {});
        // The answer is held back for 300 ms, which leaves time to delete the section after the
        // service has received the move and before the client hears of it.
        editor.session.service.addRule(Json{{"method", "POST"},
                                            {"path", kOrderPath.toStdString()},
                                            {"action", "delay"},
                                            {"ms", 300}});
        test::clickThroughWindow(editor.section->rows().at(0)->downButton());
        QVERIFY(waitUntil([&] { return !editor.sent(kOrderPath).isEmpty(); }));
        // Deleted with its request still open. The read awaited below can then come only from code
        // that outlives the section, with `kept` still watching the provider.
        delete editor.section;
        // The pointer is a plain one and would dangle. From here on keys() and row() must not be
        // called.
        editor.section = nullptr;
        QVERIFY(waitUntil([&] { return fake->builds == 2; }));
    }

    // The real preferences of a user with none of their own: hide an entry, then move it.
    void hiddenEntriesStayHiddenWhenMoved() {
        // No override for the preferences here: the provider reads them from the service and the
        // posts really change them, so the rows do move in this test.
        Editor editor;
        QVERIFY(editor.window.ready());
        QVERIFY(waitUntil([&] { return editor.section->rows().size() == 17; }));
        const QString stuff = QStringLiteral("/my-stuff");
        QCOMPARE(editor.keys().indexOf(stuff), 14);

        test::clickThroughWindow(editor.row(stuff)->visibilitySwitch());
        // The row is looked up on every poll, since the new read may replace the row objects.
        QVERIFY(waitUntil([&] { return !editor.row(stuff)->entry().visible; }));
        QCOMPARE(editor.sent(kVisibilityPath).front().body,
                 QStringLiteral(R"({"key":"/my-stuff","visible":false})"));
        QVERIFY(editor.row(stuff)->labelWidget()->font().strikeOut());
        QVERIFY(!editor.row(stuff)->visibilitySwitch()->value());

        const QStringList before = editor.keys();
        test::clickThroughWindow(editor.row(stuff)->upButton());
        QVERIFY(waitUntil([&] { return editor.keys().indexOf(stuff) == 13; }));
        QStringList expected = before;
        // /my-stuff goes from 14 to 13 and its neighbour from 13 to 14; the other fifteen keys
        // keep their places.
        expected.swapItemsAt(13, 14);
        QCOMPARE(orderedKeys(editor.sent(kOrderPath).front()), expected);
        QCOMPARE(editor.keys(), expected);
        QVERIFY(!editor.row(stuff)->entry().visible);
        QVERIFY(!editor.row(stuff)->visibilitySwitch()->value());
        // The neighbour that moved down keeps its visibility too.
        QVERIFY(editor.section->rows().at(14)->entry().visible);
    }

    void failuresChangeNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("action");
        for (const QString& path : {kOrderPath, kVisibilityPath}) {
            // The last part of the path, "order" or "visibility", begins the row's name: two paths
            // with three failures each make six rows.
            const QByteArray name = path.section(u'/', -1).toLatin1();
            QTest::newRow(name + ", status 500") << path << QStringLiteral("status");
            QTest::newRow(name + ", connection dropped") << path << QStringLiteral("drop");
            QTest::newRow(name + ", malformed answer") << path << QStringLiteral("malformed");
        }
    }

    void failuresChangeNothing() {
        QFETCH(QString, path);
        QFETCH(QString, action);
        auto fake = std::make_shared<FakePrefs>(
            FakePrefs{Prefs{pref("/clienti", 0), pref("/mail", 1, false), pref("/fornitori", 2)}});
        Editor editor({fakePrefs(fake)});
        QVERIFY(editor.window.ready());
        QVERIFY(waitUntil([&] { return editor.section->rows().size() == 3; }));
        // A copy of the entries as drawn before the failure, to compare with afterwards.
        const Prefs drawn = editor.section->drawn();
        // The network layer sends a request again once when its connection drops.
        editor.session.service.addRule(Json{{"method", "POST"},
                                            {"path", path.toStdString()},
                                            {"action", action.toStdString()},
                                            {"times", 2}});

        // The middle of three rows, so its down button is active, and a hidden entry, so its
        // switch asks for visible. An accepted change would differ from `drawn` either way.
        SidebarNavRow* row = editor.section->rows().at(1);
        if (path == kOrderPath) {
            test::clickThroughWindow(row->downButton());
        } else {
            test::clickThroughWindow(row->visibilitySwitch());
        }
        QVERIFY(waitUntil([&] { return !editor.sent(path).isEmpty(); }));
        QVERIFY(editor.answered());
        // Checked only after the request was seen and answered: a count still at 1 any earlier
        // would prove nothing.
        QCOMPARE(fake->builds, 1);
        QCOMPARE(editor.section->drawn(), drawn);
        QCOMPARE(row->visibilitySwitch()->value(), false);
        QVERIFY(editor.section->isVisible());

        // The same change taken by the service is followed by a new read.
        editor.session.service.service().control().clearRules();
        // The rules are cleared before this press because a failure that is not sent again uses up
        // just one of the two `times`; the one left over would fail this request as well.
        if (path == kOrderPath) {
            test::clickThroughWindow(row->downButton());
        } else {
            test::clickThroughWindow(row->visibilitySwitch());
        }
        QVERIFY(waitUntil([&] { return fake->builds == 2; }));
    }

    // `why` is also the rule's action at the service for "hang" and "status". "empty" sets no rule
    // and selects a FakePrefs with an empty list.
    void absentWithoutPreferences_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("still loading") << QStringLiteral("hang");
        QTest::newRow("request failed") << QStringLiteral("status");
        QTest::newRow("none kept") << QStringLiteral("empty");
    }

    void absentWithoutPreferences() {
        QFETCH(QString, why);
        auto fake = std::make_shared<FakePrefs>();
        std::vector<kit::Override> overrides;
        if (why == u"empty")
            overrides.push_back(fakePrefs(fake));
        Editor editor(std::move(overrides), false);
        if (why != u"empty") {
            editor.session.service.addRule(Json{{"method", "GET"},
                                                {"path", kNavPrefsPath.toStdString()},
                                                {"action", why.toStdString()},
                                                {"times", 2}});
        }
        editor.open();
        QVERIFY(editor.window.ready());
        if (why == u"empty") {
            QVERIFY(waitUntil([&] { return fake->builds == 1; }));
        } else {
            // Signing in may already have sent requests, so a non-empty list is not enough; the
            // latest one must be the read of the preferences.
            QVERIFY(waitUntil([&] {
                return !editor.session.service.received().isEmpty() &&
                       editor.session.service.received().back().path == kNavPrefsPath;
            }));
        }
        // A hung reply never finishes, so answered() would wait in vain and return false. The
        // Editor's destructor closes it later.
        if (why != u"hang")
            QVERIFY(editor.answered());
        editor.window.settle();
        QVERIFY(editor.section->isHidden());
        QVERIFY(editor.section->rows().isEmpty());
        // Hiding is not all: without entries the inner form section does not exist, so a caller of
        // section() has to expect null.
        QVERIFY(editor.section->section() == nullptr);
    }

    void theSectionFollowsThePreferences() {
        auto fake = std::make_shared<FakePrefs>(FakePrefs{Prefs{pref("/a", 0), pref("/b", 1)}});
        Editor editor({fakePrefs(fake)});
        QVERIFY(editor.window.ready());
        QVERIFY(waitUntil([&] { return editor.section->rows().size() == 2; }));
        QVERIFY(editor.section->isVisible());
        kit::ProviderContainer& container = kit::ProviderScope::of(&editor.window.scope);

        fake->list = {};
        // The provider does not notice a changed list by itself; invalidating it makes it build
        // again and read the new value.
        container.invalidate(sidebarNavPrefsProvider);
        QVERIFY(waitUntil([&] { return editor.section->isHidden(); }));
        QVERIFY(editor.section->rows().isEmpty());

        // Watching goes on while hidden: a list that comes back shows the section again.
        fake->list = {pref("/c", 0)};
        container.invalidate(sidebarNavPrefsProvider);
        QVERIFY(waitUntil([&] { return editor.section->isVisible(); }));
        QCOMPARE(editor.keys(), QStringList{QStringLiteral("/c")});
        QVERIFY(!editor.section->rows().front()->upButton()->isActive());
        QVERIFY(!editor.section->rows().front()->downButton()->isActive());
    }

    void appearsWhenThePreferencesArrive() {
        Editor editor({}, false);
        editor.session.service.addRule(Json{{"method", "GET"},
                                            {"path", kNavPrefsPath.toStdString()},
                                            {"action", "delay"},
                                            {"ms", 300}});
        editor.open();
        QVERIFY(editor.window.ready());
        editor.window.settle();
        // Has to be reached while the answer is still held back by the 300 ms delay; it shows the
        // section hidden during loading, before the rows arrive.
        QVERIFY(editor.section->isHidden());
        QVERIFY(waitUntil([&] { return editor.section->rows().size() == 17; }));
        QVERIFY(editor.section->isVisible());
        QCOMPARE(editor.row(QStringLiteral("/"))->labelWidget()->text(),
                 QStringLiteral("Dashboard"));
    }
};

}  // namespace

// The class with Q_OBJECT is defined in a .cpp file, so its moc output is included below, after
// the definition it refers to. Without it the class's meta-object would be undefined at link time.
VELLUTARA_TEST_MAIN(TestSidebarNavSection)
#include "tst_sidebar_nav_section.moc"
