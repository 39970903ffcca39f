// The sidebar: which entry is current, where the chat section and the custom modules stand in
// the user's list, the chat section's rows and calls, the deletion of a conversation against
// the stand-in service, the company switcher, and the column's motion and shortcut.

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/session_scoped.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/app_sidebar_panel.h"
#include "layout/side_menu_button.h"
#include "layout/sidebar_column.h"
#include "layout/sidebar_parts.h"
#include "layout/sidebar_sources.h"
#include "models/app_error.h"
#include "models/session.h"
#include "read_faults.h"
#include "service_fixture.h"
#include "service_session.h"
#include "state/auth_provider.h"
#include "state/refresh_timer.h"
#include "state/shared_state.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QHBoxLayout>
#include <QTimer>

#include <qcoro/qcorotimer.h>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using kit::AnimationDriver;
using sidebar::ChatSection;
using sidebar::CompanySwitcher;
using sidebar::SubButton;
using test::runTask;
using test::waitUntil;

namespace {

NavItem nav(const QString& label) {
    for (const NavItem& item : navItems) {
        if (item.label == label)
            return item;
    }
    // A label missing from navItems is a mistake in the test's own data, so it throws instead of
    // handing back a blank entry that would blur the expected rows.
    throw std::invalid_argument("no such entry");
}

// What the chat and company calls did, in order.
struct CallLog {
    QStringList calls;
};

// Builds actions that do nothing but append one text each to the log, with the argument after a
// colon where it matters. The log is shared between the closures and the window, so it stays alive
// whichever of them goes first.
std::shared_ptr<const SidebarActions> recordingActions(std::shared_ptr<CallLog> log) {
    auto actions = std::make_shared<SidebarActions>();
    actions->newChat = [log] {
        log->calls << QStringLiteral("newChat");
    };
    // The co_return makes this a coroutine with nothing to wait for. A QCoro task starts running
    // when called, so the entry is in the log before the caller goes on, and the order of entries
    // is the order of calls.
    actions->openConversation = [log](QString id) -> QCoro::Task<> {
        log->calls << QStringLiteral("open:") + id;
        co_return;
    };
    actions->setDrawerOpen = [log](bool open) {
        log->calls << QStringLiteral("drawer:") + QLatin1String(open ? "true" : "false");
    };
    actions->showChatSettings = [log](QWidget*) -> QCoro::Task<> {
        log->calls << QStringLiteral("settings");
        co_return;
    };
    actions->showCompanyPicker = [log](QWidget*) -> QCoro::Task<> {
        log->calls << QStringLiteral("picker");
        co_return;
    };
    return actions;
}

// A page that only says where it is.
QWidget* page() {
    return new QWidget;
}

// Every pattern leads to a new blank widget, since the tests look at the router's location and not
// at the page.
kit::RouteTable routes() {
    kit::RouteTable table;
    for (const char* pattern : {"/", "/clienti", "/fatture", "/fatture-acquisto", "/chat",
                                "/chat/:id", "/moduli/:id", "/mail"}) {
        table.emplace_back(kit::Route{QString::fromLatin1(pattern), [](const kit::RouteState&) {
                                          return page();
                                      }});
    }
    return table;
}

// Hands back the state it was given, so the sidebar sees a signed-in or signed-out user without a
// sign-in taking place.
class SidebarAuth : public AuthController {
public:
    explicit SidebarAuth(AuthState state) : state_(std::move(state)) {}

protected:
    AuthState build() override { return state_; }

private:
    AuthState state_;
};

// The window: theme, provider scope with the sidebar's sources given by the test, a router
// beside the sidebar, and the sidebar itself.
struct SidebarWindow {
    VThemeScope scope{VTokens::light()};
    // Body is handed to the scope, and router and panel become its children through the layout.
    // The struct therefore frees none of them itself, apart from the panel that rebuildPanel
    // replaces.
    QWidget* body = new QWidget;
    kit::Router* router = nullptr;
    AppSidebarPanel* panel = nullptr;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    // Raised by the callback given to the panel. That callback holds this window's address, so the
    // window must stay where it was built for as long as its panel lives.
    int navigations = 0;

    // The defaults give a plain sidebar at the root, fully open, so a test names just what it
    // varies. Tests fill this with designated initializers, which must follow the order of
    // declaration: moving a field here breaks those that name it together with its neighbours.
    struct Sources {
        QList<NavItem> items = navItems;
        // None: the request never answers (loading).
        std::optional<std::vector<SidebarCustomModule>> modules =
            std::vector<SidebarCustomModule>{};
        std::vector<SidebarConversation> conversations;
        bool conversationsFail = false;
        std::vector<kit::Override> extra;
        QString location = QStringLiteral("/");
        double t = 1.0;
        AuthState auth = AuthState::signedOut();
        // The conversations of the service, through the shared providers.
        bool liveConversations = false;
        // The custom modules of the service, through the shared providers; `modules` unused.
        bool liveModules = false;
    };

    // The overrides are gathered and installed at the scope before the router and the panel exist,
    // so the sidebar has no chance to read a source that the test meant to replace.
    explicit SidebarWindow(Sources sources) {
        std::vector<kit::Override> overrides = std::move(sources.extra);
        overrides.push_back(sidebarNavListProvider.overrideWithValue(sources.items));
        // The empty branch is deliberate: with no override the shared provider stays in force, and
        // its requests need the client that the test passes in through extra. The conversations
        // below work the same way.
        if (sources.liveModules) {
        } else if (sources.modules) {
            overrides.push_back(sidebarCustomModulesProvider.overrideWithValue(*sources.modules));
        } else {
            overrides.push_back(sidebarCustomModulesProvider.overrideWith(
                [](kit::Ref) -> QCoro::Task<std::vector<SidebarCustomModule>> {
                    // An hour on a real timer outlasts the test, so the provider stays in its
                    // loading state. Advancing the animation clock does not bring this timer
                    // forward.
                    QTimer never;
                    never.start(std::chrono::hours(1));
                    co_await never;
                    co_return {};
                }));
        }
        if (sources.liveConversations) {
        } else if (sources.conversationsFail) {
            overrides.push_back(sidebarConversationsProvider.overrideWith(
                [](kit::Ref) -> QCoro::Task<std::vector<SidebarConversation>> {
                    // The co_return after the throw is never reached, but it makes the lambda a
                    // coroutine. The error then travels inside the task, as a failed request's
                    // would, instead of escaping from the call itself.
                    throw AppError(QStringLiteral("Errore"));
                    co_return {};
                }));
        } else {
            overrides.push_back(
                sidebarConversationsProvider.overrideWithValue(sources.conversations));
        }
        overrides.push_back(sidebarActionsProvider.overrideWithValue(recordingActions(log)));
        // A factory is passed, not one object: each controller built gets its own copy of the same
        // state.
        overrides.push_back(authProvider.overrideWith(
            [state = sources.auth] { return std::make_unique<SidebarAuth>(state); }));
        kit::ProviderScope::installRoot(&scope, std::move(overrides));
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        router = new kit::Router(routes(), sources.location);
        row->addWidget(router, 1);
        addPanel(sources.location, sources.t);
        scope.setChild(body);
        scope.resize(900, 900);
        scope.show();
        settle();
    }

    // A sidebar in place of the one there is, as the shell builds one when the window comes
    // back from a phone's width; the old one's sources are let go first.
    void rebuildPanel() {
        // The member is cleared before the old panel is destroyed. The turns of the event loop
        // that follow let its release finish before a new panel asks for the same sources, so the
        // new one starts as it would after a real gap.
        delete std::exchange(panel, nullptr);
        settle();
        addPanel(router->location(), 1.0);
        // The first panel appears together with the scope, while this one joins a window that is
        // already on screen and is shown by hand.
        panel->show();
        settle();
    }

    kit::ProviderContainer& container() { return kit::ProviderScope::of(&scope); }

    // Handling one event can post another, such as a changed value that leads to new rows and then
    // to a new layout, so several turns are run. This does not wait for the network: tests that
    // depend on an answer call it inside waitUntil.
    void settle() {
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The list's rows as text: an entry by its label, the chat section as "[chat]".
    QStringList rowNames() const {
        QStringList names;
        for (QWidget* row : panel->rows()) {
            // Custom modules are ordinary menu buttons, so they appear here by label like the
            // fixed entries. A row of any other kind is left out.
            if (auto* entry = qobject_cast<SideMenuButton*>(row))
                names << entry->label();
            else if (qobject_cast<ChatSection*>(row))
                names << QStringLiteral("[chat]");
        }
        return names;
    }

    QStringList activeLabels() const {
        QStringList labels;
        // This searches all descendants and not just rows(), so the chat section's own entry is
        // found as well; the chat page case depends on that. Sorting makes the result independent
        // of the order in which the widgets are found.
        for (SideMenuButton* entry : panel->findChildren<SideMenuButton*>()) {
            if (entry->active())
                labels << entry->label();
        }
        labels.sort();
        return labels;
    }

    // Gives the first row with this label, or null when there is none, so a call can serve
    // directly as the condition of a waitUntil.
    SubButton* subButton(const QString& label) const {
        for (SubButton* row : panel->chatSection()->subButtons()) {
            if (row->label() == label)
                return row;
        }
        return nullptr;
    }

    QStringList subLabels() const {
        QStringList labels;
        for (SubButton* row : panel->chatSection()->subButtons()) labels << row->label();
        return labels;
    }

    // On return the new location has already reached the panel through the connection made in
    // addPanel.
    void go(const QString& location) {
        router->go(location);
        settle();
    }

private:
    // Index 0 puts the panel to the left of the router, which is already in the row both at the
    // start and after a rebuild. The panel is the receiver of the connection, so Qt drops it when
    // the panel is deleted and a replaced panel gets no more locations. The width of 240 is what
    // the panel has inside an open column, 256 - 16.
    void addPanel(const QString& location, double t) {
        panel = new AppSidebarPanel(location, t, [this] { ++navigations; });
        panel->setFixedWidth(240);
        static_cast<QHBoxLayout*>(body->layout())->insertWidget(0, panel);
        QObject::connect(router, &kit::Router::locationChanged, panel,
                         &AppSidebarPanel::setLocation);
    }
};

// The stand-in service with one client signed in as the office user, whose company has custom
// modules, "Presenze in cantiere" among them; an answer that never comes is given up soon. It signs
// in with the bare request, so no session of its own reads anything in the background.
struct LiveService {
    // The order matters: the client is built from the service and the cookie folder, so it is
    // declared after them and destroyed before them.
    test::ServiceFixture service;
    QTemporaryDir folder;
    std::unique_ptr<ApiClient> client;

    explicit LiveService(int receiveTimeoutMs = test::kHungReadTimeoutMs)
        : client(test::clientOf(service, folder.filePath(QStringLiteral("cookies")),
                                receiveTimeoutMs)) {
        // runTask waits for the answer, so the client is signed in before a window takes it over.
        runTask(client->post(QStringLiteral("/api/webchat/auth/login"),
                             Json{{"email", demo::kOfficeEmail}, {"password", demo::kPassword}}));
    }

    std::vector<kit::Override> overrides() const {
        std::vector<kit::Override> result;
        // Only the bare pointer is passed on, so a LiveService must be declared before the window
        // that uses it and thus outlive it.
        result.push_back(apiClientProvider.overrideWithValue(client.get()));
        return result;
    }
};

const QByteArray kActiveModules = "/api/webchat/custom-modules/active";
const QString kCustomModuleName = QStringLiteral("Presenze in cantiere");

// The click lands in the middle of the widget, so the widget needs its final size first; that is
// one reason to settle beforehand.
void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

UserCompany company(QString slug, QString name) {
    UserCompany result;
    result.slug = std::move(slug);
    result.name = std::move(name);
    return result;
}

}  // namespace

// Qt needs these declarations outside any namespace, which is why the unnamed namespace closes
// above and opens again below. Without them the two list types could not be columns of a test
// table.
Q_DECLARE_METATYPE(QList<vellutara::NavItem>)
Q_DECLARE_METATYPE(std::vector<vellutara::SidebarConversation>)

namespace {

// A slot whose name ends in _data fills the table for the slot named before the suffix, and Qt
// Test runs that slot once for each row, each time with a window of its own.
class TestAppSidebar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // Set once and left on. A width read half way through a motion then depends on the
        // milliseconds advanced and not on the speed of the machine.
        AnimationDriver::instance().setManualClock(true);
    }

    void currentEntry_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("active");
        QTest::newRow("root") << "/" << QStringList{"Dashboard"};
        // As text "/fatture-acquisto" begins with "/fatture", but it is not a path below it. A
        // match must end at the end of the location or at a slash, as "/fatture/12" does two rows
        // down.
        QTest::newRow("acquisto is not vendita")
            << "/fatture-acquisto" << QStringList{"Fatture di Acquisto"};
        QTest::newRow("vendita") << "/fatture" << QStringList{"Fatture di Vendita"};
        QTest::newRow("below an entry") << "/fatture/12" << QStringList{"Fatture di Vendita"};
        QTest::newRow("dashboard only at the root") << "/mail" << QStringList{"Mail"};
        QTest::newRow("custom module 7") << "/moduli/7" << QStringList{"Rapportini"};
        QTest::newRow("70 is not 7") << "/moduli/70" << QStringList{"Verbali"};
        // Custom modules match their exact path, unlike the fixed entries. Nothing is marked here,
        // not even the module one level up.
        QTest::newRow("below a custom module is not it") << "/moduli/7/1" << QStringList{};
        QTest::newRow("chat page") << "/chat/abc" << QStringList{"Chat"};
    }
    void currentEntry() {
        QFETCH(QString, location);
        QFETCH(QStringList, active);
        SidebarWindow window(
            {.modules = std::vector<SidebarCustomModule>{{7, QStringLiteral("Rapportini")},
                                                         {70, QStringLiteral("Verbali")}}});
        // Followed live, as the shell hands the sidebar each new location.
        window.panel->setLocation(location);
        // The location was given to the panel directly while the router stayed at the root, so
        // this checks the panel's own update. The second window below checks the location passed
        // in at construction.
        QCOMPARE(window.activeLabels(), active);
        // And the same when built there.
        SidebarWindow built(
            {.modules = std::vector<SidebarCustomModule>{{7, QStringLiteral("Rapportini")},
                                                         {70, QStringLiteral("Verbali")}},
             .location = location});
        QCOMPARE(built.activeLabels(), active);
    }

    void anchors_data() {
        QTest::addColumn<QList<NavItem>>("items");
        QTest::addColumn<bool>("modulesLoading");
        QTest::addColumn<QStringList>("rows");
        const NavItem dashboard = nav(QStringLiteral("Dashboard"));
        const NavItem clienti = nav(QStringLiteral("Clienti"));
        const NavItem acquisto = nav(QStringLiteral("Fatture di Acquisto"));
        const NavItem mail = nav(QStringLiteral("Mail"));
        // Modules go right after Fatture di Acquisto and the chat section right after Dashboard,
        // wherever the user's order puts these two. Four entries, two modules and one chat section
        // make seven rows.
        QTest::newRow("both anchors") << QList<NavItem>{mail, acquisto, dashboard, clienti} << false
                                      << QStringList{"Mail",     "Fatture di Acquisto", "Modulo A",
                                                     "Modulo B", "Dashboard",           "[chat]",
                                                     "Clienti"};
        QTest::newRow("no dashboard: chat after the first; no acquisto: modules after the last")
            << QList<NavItem>{clienti, mail} << false
            << QStringList{"Clienti", "[chat]", "Mail", "Modulo A", "Modulo B"};
        // The two modules are supplied in this case too, yet they do not appear: the single entry
        // is first and last at once, and the place after it goes to the chat section.
        QTest::newRow("one entry: chat only")
            << QList<NavItem>{mail} << false << QStringList{"Mail", "[chat]"};
        QTest::newRow("empty list") << QList<NavItem>{} << false << QStringList{};
        QTest::newRow("modules still loading")
            << QList<NavItem>{dashboard, acquisto} << true
            << QStringList{"Dashboard", "[chat]", "Fatture di Acquisto"};
    }
    void anchors() {
        QFETCH(QList<NavItem>, items);
        QFETCH(bool, modulesLoading);
        QFETCH(QStringList, rows);
        SidebarWindow::Sources sources{.items = items};
        // Clearing the optional selects the request that never answers, which is different from an
        // answer with no modules in it.
        if (modulesLoading)
            sources.modules.reset();
        else
            sources.modules = std::vector<SidebarCustomModule>{{1, QStringLiteral("Modulo A")},
                                                               {2, QStringLiteral("Modulo B")}};
        SidebarWindow window(std::move(sources));
        QCOMPARE(window.rowNames(), rows);
        QVERIFY(window.panel->companySwitcher()->isVisible());
        // With an empty list the section object still exists, so callers can ask for it, but it
        // stays hidden.
        QCOMPARE(window.panel->chatSection()->isVisible(), !items.isEmpty());
    }

    void defaultListPlacesChatAndModules() {
        SidebarWindow window(
            {.modules = std::vector<SidebarCustomModule>{{5, QStringLiteral("Extra")}}});
        const QStringList names = window.rowNames();
        // 17 fixed entries plus the chat section and one module. A new entry in navItems changes
        // this number.
        QCOMPARE(names.size(), 17 + 2);
        QCOMPARE(names.indexOf(u"[chat]"), names.indexOf(u"Dashboard") + 1);
        QCOMPARE(names.indexOf(u"Extra"), names.indexOf(u"Fatture di Acquisto") + 1);
    }

    void chatSectionFollowsTheChatPages() {
        SidebarWindow window({});
        ChatSection* chat = window.panel->chatSection();
        // Conversations are watched just while the section is expanded, so a closed section does
        // not ask for the list. Opening a chat page expands it, and leaving the chat pages does
        // not close it again.
        QVERIFY(!chat->expanded());
        QVERIFY(!chat->watchingConversations());
        QVERIFY(chat->subButtons().isEmpty());

        window.go(QStringLiteral("/chat/42"));
        QVERIFY(chat->expanded());
        QVERIFY(chat->watchingConversations());
        window.go(QStringLiteral("/"));
        QVERIFY(chat->expanded());

        // Pressing the entry toggles the section; it does not navigate.
        click(chat->head());
        QVERIFY(!chat->expanded());
        QVERIFY(!chat->watchingConversations());
        QCOMPARE(window.router->location(), QStringLiteral("/"));
        click(chat->chevron());
        QVERIFY(chat->expanded());
    }

    void chatSectionDrawnFromTheOpenFraction() {
        SidebarWindow window({.location = QStringLiteral("/chat"), .t = 0.6});
        ChatSection* chat = window.panel->chatSection();
        // Expanded is the user's choice and does not depend on the sidebar's width. The list area
        // follows it only near full opening: hidden at 0.6, shown at 0.96 and hidden again at 0.4,
        // with the section expanded at the start.
        QVERIFY(chat->expanded());
        QVERIFY(chat->chevron()->isVisible());
        QCOMPARE(chat->chevron()->opacity(), 0.2);
        // isHidden asks about the area itself, so the check cannot pass merely because some parent
        // is not on screen.
        QVERIFY(chat->area()->isHidden());

        window.panel->setT(0.96);
        window.settle();
        QVERIFY(chat->area()->isVisible());
        QVERIFY(chat->area()->height() > 0);
        window.panel->setT(0.4);
        QVERIFY(!chat->chevron()->isVisible());
        QVERIFY(chat->area()->isHidden());
        // At 0.4 the chevron is already gone while the label can still be seen, so the two do not
        // fade over the same range.
        QVERIFY(window.panel->chatSection()->head()->labelOpacity() > 0.0);
        window.panel->setT(0.0);
        QVERIFY(window.panel->collapsed());
        QVERIFY(chat->head()->tooltip());
    }

    void conversationRows_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<std::vector<SidebarConversation>>("conversations");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("note");
        QTest::newRow("listed in order, empty title named")
            << false
            << std::vector<SidebarConversation>{{QStringLiteral("a"), QStringLiteral("Tetto")},
                                                {QStringLiteral("b"), QString()}}
            << QStringList{"Nuova chat", "Impostazioni", "Tetto", "Senza titolo"} << false;
        QTest::newRow("none yet") << false << std::vector<SidebarConversation>{}
                                  << QStringList{"Nuova chat", "Impostazioni"} << true;
        // A failed list looks just like an empty one: the two fixed rows and the same note, with
        // no error shown.
        QTest::newRow("failed list") << true << std::vector<SidebarConversation>{}
                                     << QStringList{"Nuova chat", "Impostazioni"} << true;
    }
    void conversationRows() {
        QFETCH(bool, fails);
        QFETCH(std::vector<SidebarConversation>, conversations);
        QFETCH(QStringList, rows);
        QFETCH(bool, note);
        SidebarWindow window({.conversations = conversations,
                              .conversationsFail = fails,
                              .location = QStringLiteral("/chat")});
        // Rows and note are polled because the list comes through an asynchronous provider and is
        // not sure to be there when the window is built. An absent note is a null pointer, which
        // the conversion to bool turns into false.
        QVERIFY(waitUntil([&] { return window.subLabels() == rows; }));
        QVERIFY(waitUntil([&] { return bool(window.panel->chatSection()->emptyNote()) == note; }));
        if (note)
            QCOMPARE(window.panel->chatSection()->emptyNote()->text(),
                     QStringLiteral("Nessuna conversazione ancora."));
    }

    void chatCalls() {
        SidebarWindow window({.conversations = {{QStringLiteral("c-1"), QStringLiteral("Tetto")}}});
        ChatSection* chat = window.panel->chatSection();
        // Without expanding the section there would be no conversation row to wait for, since the
        // window starts at the root with the section closed.
        chat->setExpanded(true);
        QVERIFY(waitUntil([&] { return window.subButton(QStringLiteral("Tetto")); }));

        click(window.subButton(QStringLiteral("Nuova chat")));
        QCOMPARE(window.log->calls, QStringList{"newChat"});
        QCOMPARE(window.router->location(), QStringLiteral("/chat"));
        // The counter follows the panel's own callback. Calls to window.go bypass it, so it still
        // reads 1 when the second click is checked.
        QCOMPARE(window.navigations, 1);

        // Inside the chat pages nothing navigates.
        window.log->calls.clear();
        click(window.subButton(QStringLiteral("Nuova chat")));
        QCOMPARE(window.navigations, 1);

        window.go(QStringLiteral("/"));
        window.log->calls.clear();
        click(window.subButton(QStringLiteral("Tetto")));
        // The conversation is opened before the drawer is closed. The location becomes "/chat"
        // without the id, as the open conversation is passed through the action and not through
        // the address.
        QCOMPARE(window.log->calls, (QStringList{"open:c-1", "drawer:false"}));
        QCOMPARE(window.router->location(), QStringLiteral("/chat"));

        window.go(QStringLiteral("/"));
        window.log->calls.clear();
        click(window.subButton(QStringLiteral("Impostazioni")));
        // Polled instead of compared at once, so the check holds whether the action starts inside
        // the click or on a later turn of the event loop.
        QVERIFY(waitUntil([&] { return window.log->calls == QStringList{"settings"}; }));
        QCOMPARE(window.router->location(), QStringLiteral("/chat"));

        window.log->calls.clear();
        click(window.panel->companySwitcher());
        QVERIFY(waitUntil([&] { return window.log->calls == QStringList{"picker"}; }));
    }

    void entryNavigatesAfterOnNavigate() {
        SidebarWindow window({});
        for (SideMenuButton* entry : window.panel->findChildren<SideMenuButton*>()) {
            if (entry->label() == u"Clienti")
                click(entry);
        }
        // If no entry carried the label, nothing would be clicked and the count would stay 0, so
        // the loop above cannot pass by finding nothing.
        QCOMPARE(window.navigations, 1);
        QCOMPARE(window.router->location(), QStringLiteral("/clienti"));
        QCOMPARE(window.activeLabels(), QStringList{"Clienti"});
    }

    void companySwitcher_data() {
        QTest::addColumn<bool>("withCompany");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("details");
        // With no company to name, the switcher falls back to a fixed title and has no detail
        // lines.
        QTest::newRow("no company") << false << "Area utente" << QStringList{};
        QTest::newRow("company") << true << "Edil Rossi S.r.l."
                                 << QStringList{"P.IVA 01234567890", "Via Roma 1, Milano",
                                                "info@edilrossi.it"};
    }
    void companySwitcher() {
        QFETCH(bool, withCompany);
        QFETCH(QString, name);
        QFETCH(QStringList, details);
        std::vector<UserCompany> companies;
        if (withCompany) {
            UserCompany rossi = company(QStringLiteral("rossi"), name);
            rossi.piva = QStringLiteral("01234567890");
            rossi.sedeLegale = QStringLiteral("Via Roma 1, Milano");
            // The empty phone number is the point of this case: its line is left out entirely,
            // which gives three details, not four with a blank.
            rossi.telefono = QString();
            rossi.email = QStringLiteral("info@edilrossi.it");
            companies.push_back(rossi);
        }
        SidebarWindow window({.auth = AuthState::authenticated(Me{}, companies, std::nullopt)});
        CompanySwitcher* switcher = window.panel->companySwitcher();
        QCOMPARE(switcher->nameLine(), name);
        QCOMPARE(switcher->detailLines(), details);
        QCOMPARE(switcher->accessibleName(), name);
        // Collapsed, only the building icon shows.
        window.panel->setT(0.0);
        QCOMPARE(switcher->height(), 34);
        QCOMPARE(switcher->iconOpacity(), 1.0);
        QCOMPARE(switcher->blockOpacity(), 0.0);
    }

    // The column: its width follows the open fraction on the animation clock, and Control+B,
    // Command+B and the strip toggle and store the choice.
    void motionShortcutAndStore() {
        test::FakePlatform platform;
        VThemeScope scope(VTokens::darkTokens());
        auto* shell = new QWidget;
        std::vector<kit::Override> overrides;
        overrides.push_back(authProvider.overrideWith(
            [] { return std::make_unique<SidebarAuth>(AuthState::signedOut()); }));
        kit::ProviderScope::installRoot(&scope, std::move(overrides));
        auto* row = new QHBoxLayout(shell);
        row->setContentsMargins(0, 0, 0, 0);
        auto* column = new SidebarColumn(QStringLiteral("/"));
        row->addWidget(column);
        auto* content = new QWidget;
        // A plain widget takes no keyboard focus by default. The keys are sent to this child to
        // show that a shortcut bound on the shell works from inside it.
        content->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(content, 1);
        SidebarColumn::bindShortcut(shell);
        scope.setChild(shell);
        scope.resize(1000, 700);
        scope.show();
        // A window has to be on screen before activation and focus can take hold, and the key
        // presses below depend on both.
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        scope.activateWindow();
        content->setFocus();
        QVERIFY(waitUntil([&] { return column->width() == 256; }));
        QCOMPARE(column->panel()->width(), 256 - 16);

        auto& driver = AnimationDriver::instance();
        auto stored = [&] {
            return platform.preferences->values.value(QStringLiteral("sidebar_open"));
        };
        QTest::keyClick(content, Qt::Key_B, Qt::ControlModifier);
        // The choice is stored with the key press, before any motion, so closing the app half way
        // would not lose it.
        QCOMPARE(stored(), QVariant(false));
        driver.advance(160);
        // After 160 ms the column must be strictly between its two widths, which rules out a jump.
        // The 400 ms that follow are enough to bring it to 66.
        QVERIFY(column->width() < 256 && column->width() > 66);
        QVERIFY(column->t() > 0.0 && column->t() < 1.0);
        driver.advance(400);
        QCOMPARE(column->width(), 66);
        QVERIFY(column->panel()->collapsed());

        // Command+B, and a change half way that turns back from where the motion stands.
        QTest::keyClick(content, Qt::Key_B, Qt::MetaModifier);
        QCOMPARE(stored(), QVariant(true));
        driver.advance(160);
        const int halfWay = column->width();
        QVERIFY(halfWay > 66 && halfWay < 256);
        QTest::mouseClick(column->toggleStrip(), Qt::LeftButton);
        QCOMPARE(stored(), QVariant(false));
        driver.advance(16);
        // One 16 ms frame after the turn the width may differ from halfWay by less than 20 px. A
        // motion that began again from the fully open width would show up here as a jump.
        QVERIFY(std::abs(column->width() - halfWay) < 20);
        driver.advance(600);
        QCOMPARE(column->width(), 66);

        // With another modifier the keys do nothing.
        QTest::keyClick(content, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(stored(), QVariant(false));
        driver.advance(600);
        QCOMPARE(column->width(), 66);
    }

    // Against the stand-in service, each way a read of the active modules fails: a read
    // again that fails keeps the module's entry, in the sidebar there is and in one built
    // anew; a first read that fails leaves no entry and is tried again a minute later; a new
    // session keeps nothing of the old one's modules, failed read or not.
    void customModuleReadFailures_data() { test::addReadFaultRows(); }
    void customModuleReadFailures() {
        QFETCH(service::ControlRule::Action, fault);
        LiveService live;
        SidebarWindow window({.extra = live.overrides(), .liveModules = true});
        // Reads the rows as the user sees them, not the provider, so a value that is kept but no
        // longer drawn would count as gone.
        const auto shown = [&] {
            return window.rowNames().contains(kCustomModuleName);
        };
        // Waits until the provider itself reports the error. Without this, the entry could still
        // be there simply because the failing read had not finished.
        const auto readFailed = [&] {
            return waitUntil([&] {
                window.settle();
                return window.container().read(customModulesProvider).hasError();
            });
        };
        QVERIFY(waitUntil([&] {
            window.settle();
            return shown();
        }));

        // The rule goes in before the invalidation, or the new read could be answered normally
        // before the fault is in place.
        live.service.addRule(test::failedRead(kActiveModules, fault));
        window.container().invalidate(customModulesProvider);
        QVERIFY(readFailed());
        QVERIFY(shown());
        window.rebuildPanel();
        QVERIFY(shown());

        live.service.addRule(test::failedRead(kActiveModules, fault));
        // Unlike the invalidation above, which keeps the last good value through a failed read,
        // this reset discards the values tied to the session. The same fault therefore leaves no
        // entry this time.
        window.container().resetTagged(kSessionScoped);
        QVERIFY(readFailed());
        window.settle();
        QVERIFY(!shown());
        // Clearing the rules lets the next read succeed, and clearing the received requests makes
        // any request from here on the retry.
        live.service.service().control().clearRules();
        live.service.clearReceived();
        const auto period = RefreshPeriods().customModulesRetry.count();
        // The clock has not moved since the failure, so the whole period is still ahead. For a
        // period of one minute this advances 59000 ms with no request expected, and the last 1000
        // ms bring the retry.
        AnimationDriver::instance().advance(int(period) - 1000);
        window.settle();
        QVERIFY(live.service.received().isEmpty());
        AnimationDriver::instance().advance(1000);
        QVERIFY(waitUntil([&] {
            window.settle();
            return shown();
        }));
    }

    // Against the stand-in service: the deletion is sent at once, and the list is fetched
    // again only when it succeeded.
    void deletion_data() {
        QTest::addColumn<int>("failWith");
        QTest::addColumn<bool>("refetched");
        QTest::addColumn<bool>("gone");
        QTest::newRow("deleted") << 0 << true << true;
        QTest::newRow("service fails") << 500 << false << false;
    }
    void deletion() {
        QFETCH(int, failWith);
        QFETCH(bool, refetched);
        QFETCH(bool, gone);
        // Nothing hangs in this test, so the client gets its usual timeout; the short one could
        // turn a slow answer into a failure.
        LiveService live(ApiClientConfig().receiveTimeoutMs);
        test::ServiceFixture& service = live.service;
        // Stored before the window is built, so the first fetch already finds both conversations.
        // The slash in the first id is there for the check of the encoded path.
        service.service().store().area(QStringLiteral("conversations"))["conversations"]["4"] =
            Json::array(
                {Json{{"_id", "c/1"}, {"title", "Tetto"}}, Json{{"_id", "c2"}, {"title", "IVA"}}});
        if (failWith)
            service.addRule(
                {.method = "DELETE", .path = "/api/v2/conversations/*", .status = failWith});

        SidebarWindow window({.extra = live.overrides(),
                              .location = QStringLiteral("/chat"),
                              .liveConversations = true});
        // Counts just the fetches of the list by method and exact path, so the deletion and other
        // requests do not disturb the number.
        const auto lists = [&] {
            int count = 0;
            for (const auto& request : service.received()) {
                if (request.method == u"GET" && request.path == u"/api/v2/conversations")
                    ++count;
            }
            return count;
        };
        QVERIFY(waitUntil([&] { return window.subButton(QStringLiteral("Tetto")); }));
        QCOMPARE(window.subLabels(), (QStringList{"Nuova chat", "Impostazioni", "Tetto", "IVA"}));
        // Exactly one fetch before the click means that a count of 2 later stands for one fetch
        // made because of the deletion.
        QCOMPARE(lists(), 1);
        QWidget* remove = window.subButton(QStringLiteral("Tetto"))->trailing();
        QCOMPARE(remove->accessibleName(), QStringLiteral("Elimina conversazione"));
        click(remove);

        QVERIFY(waitUntil([&] {
            for (const auto& request : service.received()) {
                if (request.method == u"DELETE")
                    return true;
            }
            return false;
        }));
        // Returns the paths and not a count, so a single comparison shows both that one deletion
        // was sent and where it went.
        const auto deletes = [&] {
            QStringList paths;
            for (const auto& request : service.received()) {
                if (request.method == u"DELETE")
                    paths << request.path;
            }
            return paths;
        };
        // The id is one path segment, its "/" encoded.
        QCOMPARE(deletes(), QStringList{"/api/v2/conversations/c%2F1"});
        if (refetched) {
            QVERIFY(waitUntil([&] { return lists() == 2; }));
            QVERIFY(waitUntil([&] {
                return window.subLabels() == QStringList{"Nuova chat", "Impostazioni", "IVA"};
            }));
        } else {
            // The failure arrives, and nothing follows it.
            QVERIFY(waitUntil([&] { return service.service().control().rules().isEmpty(); }));
            // The emptied rule list speaks for the service's side. These turns of the event loop
            // give the client's side a chance to act before the fetches are counted.
            QTest::qWait(0);
            window.settle();
            QCOMPARE(lists(), 1);
            // The row is still there after a failure, so the sidebar does not take it away ahead
            // of the answer.
            QVERIFY(window.subButton(QStringLiteral("Tetto")));
        }
        // The service's own store is read as well, so the rows on screen are not the sole
        // evidence: of the two conversations one is left after a success and both after a failure.
        const Json& left =
            service.service().store().area(QStringLiteral("conversations"))["conversations"]["4"];
        QCOMPARE(int(left.size()), gone ? 1 : 2);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestAppSidebar)
#include "tst_app_sidebar.moc"
