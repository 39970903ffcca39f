#include "layout/sidebar_sources.h"

namespace vellutara {

// Until the shared server state joins the App, the sidebar shows the default navigation list,
// no custom module and no conversation, and its chat and company calls do nothing.

const kit::FutureProvider<QList<NavItem>> sidebarNavListProvider(
    [](kit::Ref) -> QCoro::Task<QList<NavItem>> { co_return navItems; });

const kit::FutureProvider<std::vector<SidebarCustomModule>> sidebarCustomModulesProvider(
    [](kit::Ref) -> QCoro::Task<std::vector<SidebarCustomModule>> { co_return {}; });

const kit::FutureProvider<std::vector<SidebarConversation>> sidebarConversationsProvider(
    [](kit::Ref) -> QCoro::Task<std::vector<SidebarConversation>> { co_return {}; });

void refreshSidebarConversations(kit::ProviderContainer& container) {
    container.invalidate(sidebarConversationsProvider);
}

const kit::Provider<std::shared_ptr<const SidebarActions>> sidebarActionsProvider(
    [](kit::Ref) {
        auto actions = std::make_shared<SidebarActions>();
        actions->newChat = [] {
        };
        actions->openConversation = [](QString) -> QCoro::Task<> {
            co_return;
        };
        actions->setDrawerOpen = [](bool) {
        };
        actions->showChatSettings = [](QWidget*) -> QCoro::Task<> {
            co_return;
        };
        actions->showCompanyPicker = [](QWidget*) -> QCoro::Task<> {
            co_return;
        };
        return std::shared_ptr<const SidebarActions>(std::move(actions));
    },
    {.keepAlive = true});

}  // namespace vellutara
