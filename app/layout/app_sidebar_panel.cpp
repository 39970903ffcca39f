/*
 * Builds the sidebar column and keeps its entry rows in step with the navigation list and the
 * custom modules. The constructor lays out the fixed parts and makes a first build from the
 * default list; the first show that finds a provider container subscribes to the live values,
 * whose notices lead back to rebuildEntries. A new path goes through applyLocation and a new open
 * fraction through applyT, which update the standing rows without rebuilding them. A tap runs
 * navigate, which leaves the highlight alone: that moves when setLocation is called.
 */
#include "layout/app_sidebar_panel.h"

#include "core/glass.h"
#include "core/lucide_icons.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/side_menu_button.h"
#include "layout/sidebar_parts.h"
#include "layout/sidebar_sources.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr char32_t kCustomModuleIcon = lucide::kLayoutGrid;

// Gives "/moduli/7" for id 7. A custom row uses this one string both as its tap target and as the
// path it is highlighted at.
QString customModulePath(qint64 id) {
    return QStringLiteral("/moduli/") + QString::number(id);
}

}  // namespace

struct AppSidebarPanel::Private {
    struct Entry {
        SideMenuButton* button;
        QString route;
        // Custom modules are current only at their own path.
        bool exact = false;
    };
    // The list widget owns the buttons; these pointers hold only until the next build deletes the
    // rows.
    std::vector<Entry> entries;
    // Set once a container is found and never cleared, so later shows do not subscribe again.
    bool watching = false;
    kit::ProviderSubscription<kit::AsyncValue<QList<NavItem>>> navList;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<SidebarCustomModule>>> modules;
    std::optional<kit::AsyncValue<QList<NavItem>>> latestItems;
    std::optional<kit::AsyncValue<std::vector<SidebarCustomModule>>> latestModules;
    std::shared_ptr<const SidebarActions> actions;
    // What the entries were last built from, so that a refresh with the same answer keeps them.
    std::optional<QList<NavItem>> builtItems;
    std::optional<std::vector<SidebarCustomModule>> builtModules;
};

AppSidebarPanel::AppSidebarPanel(QString location, double t, std::function<void()> onNavigate,
                                 QWidget* parent)
    : QWidget(parent),
      location_(std::move(location)),
      t_(t),
      onNavigate_(std::move(onNavigate)),
      d_(std::make_unique<Private>()) {
    setAttribute(Qt::WA_NoSystemBackground);

    brand_ = new sidebar::BrandRow(t_);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAttribute(Qt::WA_NoSystemBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    // Wheel and resize events of a scroll area arrive at its viewport, so eventFilter has to sit
    // there and not on the scroll area.
    scroll_->viewport()->installEventFilter(this);
    list_ = new sidebar::EntryList;
    list_->setAutoFillBackground(false);
    // The entries are rebuilt on every change of the navigation, so their column stays a plain
    // layout.
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    scroll_->setWidget(list_);
    // QScrollArea fills the widget it is given; the glass has to show through.
    list_->setAutoFillBackground(false);

    // Has to exist before the first rebuildEntries, which detaches it and then slots it among the
    // rows.
    chat_ = new sidebar::ChatSection(t_, location_, this);
    switcher_ = new sidebar::CompanySwitcher(t_);
    QWidget* content =
        Column{brand_, Flex(1, Column{padding(8, 0, 8, 6), Flex(1, scroll_)}.build()),
               Column{padding(8, 0, 8, 8), Flex(1, switcher_)}.build()}
            .build();

    auto* glass = new VGlass(kRadius, content);
    Column{Flex(1, glass)}.applyTo(this);

    // Nothing is watched yet, so this build shows the default navItems and no custom modules.
    rebuildEntries();
}

AppSidebarPanel::~AppSidebarPanel() {
    // The chat section may stand outside the list between builds; it goes with the panel.
    if (chat_ && !chat_->parent())
        delete chat_;
}

bool AppSidebarPanel::isActiveRoute(const QString& route, const QString& location) {
    if (route == u"/")
        return location == u"/";
    // For route "/fatture", the path "/fatture/12" leaves "/12", which starts with a slash and
    // matches; "/fatture-acquisto" leaves "-acquisto" and does not.
    return location == route ||
           (location.startsWith(route) && location.mid(route.size()).startsWith(u'/'));
}

// Derived from t_ alone, so during an animation it flips on the frame that crosses the threshold.
bool AppSidebarPanel::collapsed() const {
    return t_ < SideMenuButton::kCollapsedBelow;
}

void AppSidebarPanel::setLocation(const QString& location) {
    if (location_ == location)
        return;
    location_ = location;
    applyLocation();
}

void AppSidebarPanel::setT(double t) {
    if (t_ == t)
        return;
    t_ = t;
    applyT();
}

void AppSidebarPanel::setOnNavigate(std::function<void()> onNavigate) {
    onNavigate_ = std::move(onNavigate);
}

// Spacings and the final stretch are layout items without a widget, so they drop out here, as does
// the gap at the top.
QList<QWidget*> AppSidebarPanel::rows() const {
    QList<QWidget*> result;
    for (int index = 0; index < listLayout_->count(); ++index) {
        QWidget* widget = listLayout_->itemAt(index)->widget();
        if (widget && widget != topGap_)
            result << widget;
    }
    return result;
}

sidebar::ChatSection* AppSidebarPanel::chatSection() const {
    return chat_;
}

sidebar::CompanySwitcher* AppSidebarPanel::companySwitcher() const {
    return switcher_;
}

// Prefers the actions kept by the last build, then asks the container directly, and without a
// container returns an empty set, so the result can be dereferenced as long as the provider's own
// value can.
std::shared_ptr<const SidebarActions> AppSidebarPanel::chatActions() const {
    if (d_->actions)
        return d_->actions;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    return container ? container->read(sidebarActionsProvider)
                     : std::make_shared<const SidebarActions>();
}

void AppSidebarPanel::navigate(const QString& path) {
    // Called through a copy, because the callback may itself call setOnNavigate and replace the
    // function while it runs.
    const std::function<void()> before = onNavigate_;
    if (before)
        before();
    if (kit::Router* router = kit::Router::of(this))
        router->go(path);
}

void AppSidebarPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on every show: if no container is found, nothing is subscribed and the next show tries
    // again.
    startWatching();
}

void AppSidebarPanel::startWatching() {
    if (d_->watching)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    // Set before listening, because rebuildEntries ignores the latest values while this is false.
    d_->watching = true;
    // The values come with the notices: reading a provider back while it settles would look
    // like a provider reading itself.
    d_->navList = container->listen(
        sidebarNavListProvider, [this](const auto&, const kit::AsyncValue<QList<NavItem>>& next) {
            d_->latestItems = next;
            rebuildEntries();
        });
    // Takes the value already at hand, so the build at the end need not wait for a first notice.
    d_->latestItems = d_->navList.read();
    d_->modules = container->listen(
        sidebarCustomModulesProvider,
        [this](const auto&, const kit::AsyncValue<std::vector<SidebarCustomModule>>& next) {
            d_->latestModules = next;
            rebuildEntries();
        });
    d_->latestModules = d_->modules.read();
    rebuildEntries();
}

// Works out the wanted items and modules, stops if the rows already show them, and otherwise
// deletes all rows and makes them anew around the one lasting chat section.
void AppSidebarPanel::rebuildEntries() {
    QList<NavItem> items = navItems;
    std::vector<SidebarCustomModule> modules;
    if (d_->watching) {
        // A list that has no value yet, or failed without one, leaves the default navItems in
        // place.
        if (d_->latestItems && d_->latestItems->hasValue())
            items = *d_->latestItems->value();
        if (d_->latestModules && d_->latestModules->hasValue())
            modules = *d_->latestModules->value();
        // Read before the early return below, so the actions are renewed even when the rows stay.
        if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
            d_->actions = container->read(sidebarActionsProvider);
    }
    // On the first build topGap_ is still null, so the rows are made whatever the lists hold.
    if (topGap_ && d_->builtItems == items && d_->builtModules == modules)
        return;
    d_->builtItems = items;
    d_->builtModules = modules;

    // The chat section keeps its state across builds: it leaves the list before the rows go.
    listLayout_->removeWidget(chat_);
    // Qt hides a widget that changes parent, hence the show() when it is placed again. With an
    // empty list it is never placed and stays without a parent until a later build or the
    // destructor.
    chat_->setParent(nullptr);
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    // The buttons were deleted just above, so their pointers must go before applyT or
    // applyLocation walks them.
    d_->entries.clear();

    topGap_ = new QWidget;
    listLayout_->addWidget(topGap_);

    QString chatAnchor;
    QString customAnchor;
    if (!items.isEmpty()) {
        const auto has = [&items](QStringView label) {
            return std::any_of(items.begin(), items.end(),
                               [label](const NavItem& item) { return item.label == label; });
        };
        // Without the anchor label in the list, the chat section goes below the first entry and
        // the custom modules below the last.
        chatAnchor = has(kNavChatAnchor) ? kNavChatAnchor.toString() : items.first().label;
        customAnchor =
            has(kNavCustomModulesAnchor) ? kNavCustomModulesAnchor.toString() : items.last().label;
    }

    const auto addRow = [this](QWidget* row) {
        listLayout_->addWidget(row);
        listLayout_->addSpacing(kRowGap);
    };
    // Labels may repeat, but the single chat widget can take only one place: the first match wins.
    bool chatPlaced = false;
    for (const NavItem& item : items) {
        const QString route = item.route;
        auto* button = new SideMenuButton({.icon = item.icon,
                                           .label = item.label,
                                           .active = isActiveRoute(route, location_),
                                           .onTap = [this, route] { navigate(route); },
                                           .t = t_});
        d_->entries.push_back({button, route});
        addRow(button);
        if (item.label == chatAnchor && !chatPlaced) {
            chatPlaced = true;
            addRow(chat_);
            chat_->show();
        }
        if (item.label == customAnchor && customAnchor != chatAnchor) {
            for (const SidebarCustomModule& module : modules) {
                const QString path = customModulePath(module.id);
                auto* custom = new SideMenuButton({.icon = kCustomModuleIcon,
                                                   .label = module.label,
                                                   .active = location_ == path,
                                                   .onTap = [this, path] { navigate(path); },
                                                   .t = t_});
                // The true marks an exact match: "/moduli/7" is not current at "/moduli/7/x", the
                // same test as its .active above.
                d_->entries.push_back({custom, path, true});
                addRow(custom);
            }
        }
    }
    listLayout_->addStretch(1);
    // Gives the new gap its height, which nothing else has set so far, and brings the lasting
    // parts to the same t_.
    applyT();
    revealActiveLater();
}

void AppSidebarPanel::applyLocation() {
    for (const Private::Entry& entry : d_->entries) {
        // These are the two tests rebuildEntries uses for .active; change them together, or a
        // highlight would depend on whether the rows were rebuilt.
        entry.button->setActive(entry.exact ? location_ == entry.route
                                            : isActiveRoute(entry.route, location_));
    }
    chat_->setLocation(location_);
    revealActiveLater();
}

// Several changes in one pass of the event loop share a single queued reveal. The timer is bound
// to this panel, so it does not fire after the panel is gone.
void AppSidebarPanel::revealActiveLater() {
    if (revealQueued_)
        return;
    revealQueued_ = true;
    // After the list has taken its new rows and size.
    QTimer::singleShot(0, this, [this] {
        revealQueued_ = false;
        revealActive();
    });
}

void AppSidebarPanel::revealActive() {
    if (collapsed() || !scroll_->isVisible())
        return;
    for (const Private::Entry& entry : d_->entries) {
        if (entry.button->active()) {
            // Settles pending geometry first; otherwise the scroll would aim at the row's old
            // position.
            list_->layout()->activate();
            // The whole row and the gap around it, so its highlight is never cut by the edge.
            scroll_->ensureWidgetVisible(entry.button, 0, kRowGap * 2);
            return;
        }
    }
}

void AppSidebarPanel::applyT() {
    const bool wasCollapsed = shownCollapsed_;
    shownCollapsed_ = collapsed();
    // While collapsed the list is held at the top, so on opening the current entry has to be
    // brought back into view.
    if (wasCollapsed && !shownCollapsed_)
        revealActiveLater();
    brand_->setT(t_);
    // Grows with the opening: 0 at t 0, 12 at t 0.5, 24 at t 1. topGap_ must exist by now, which
    // is why rebuildEntries makes it before calling here.
    topGap_->setFixedHeight(int(std::lround(24.0 * t_)));
    for (const Private::Entry& entry : d_->entries) entry.button->setT(t_);
    chat_->setT(t_);
    switcher_->setT(t_);
    if (collapsed())
        scroll_->verticalScrollBar()->setValue(0);
}

// Returning true swallows the wheel event; a resize is only noted and still reaches the viewport.
bool AppSidebarPanel::eventFilter(QObject* watched, QEvent* event) {
    // Collapsed, the list stands still: the icons stay where the pointer expects them.
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel && collapsed())
        return true;
    // A shorter window keeps the current page's entry in the view.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        revealActiveLater();
    return QWidget::eventFilter(watched, event);
}

}  // namespace vellutara
