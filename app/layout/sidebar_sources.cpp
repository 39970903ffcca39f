#include "layout/sidebar_sources.h"

#include "chat/chat_controller.h"
#include "chat/chat_settings.h"
#include "core/session_scoped.h"
#include "state/shared_state.h"
#include "widgets/company_picker.h"

namespace vellutara {

const kit::FutureProvider<QList<NavItem>> sidebarNavListProvider(
    [](kit::Ref ref) -> QCoro::Task<QList<NavItem>> {
        auto prefs = ref.watchFuture(sidebarNavPrefsProvider);
        co_return userNavItems(std::optional(co_await std::move(prefs)));
    },
    // Made from the session's data, it forgets its own last value with that data.
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<SidebarCustomModule>> sidebarCustomModulesProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<SidebarCustomModule>> {
        // The last list read in this session, also while it is read again and after a read
        // failed: a failed read never takes away the entries the sidebar had. A sidebar built
        // anew after the failure finds them here too.
        const kit::AsyncValue<std::vector<CustomModuleInstance>> shared =
            ref.watch(customModulesProvider);
        std::vector<CustomModuleInstance> modules;
        if (shared.hasValue()) {
            modules = *shared.value();
        } else {
            auto first = ref.watchFuture(customModulesProvider);
            modules = co_await std::move(first);
        }
        std::vector<SidebarCustomModule> result;
        for (const CustomModuleInstance& module : modules)
            result.push_back({module.id, module.label});
        co_return result;
    },
    // Its own last list goes with the session, as the shared one does.
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<SidebarConversation>> sidebarConversationsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<SidebarConversation>> {
        auto conversations = ref.watchFuture(chatConversationsProvider);
        std::vector<SidebarConversation> result;
        for (const ChatConversation& conversation : co_await std::move(conversations))
            result.push_back({conversation.id, conversation.title});
        co_return result;
    },
    {.tags = {kSessionScoped}});

void refreshSidebarConversations(kit::ProviderContainer& container) {
    // The sidebar's list follows the shared one when that starts again.
    container.invalidate(chatConversationsProvider);
    container.invalidate(sidebarConversationsProvider);
}

const kit::Provider<std::shared_ptr<const SidebarActions>> sidebarActionsProvider(
    [](kit::Ref ref) {
        // The controller lives for the whole process; it is read at each call, never watched.
        kit::ProviderContainer* container = &ref.container();
        auto actions = std::make_shared<SidebarActions>();
        actions->newChat = [container] {
            container->notifier(chatControllerProvider).newChat();
        };
        actions->openConversation = [container](QString id) {
            return container->notifier(chatControllerProvider).openConversation(std::move(id));
        };
        actions->setDrawerOpen = [container](bool open) {
            container->notifier(chatControllerProvider).setDrawerOpen(open);
        };
        actions->showChatSettings = [](QWidget* context) {
            return showChatSettings(context);
        };
        actions->showCompanyPicker = [](QWidget* context) {
            return showCompanyPicker(context);
        };
        return std::shared_ptr<const SidebarActions>(std::move(actions));
    },
    {.keepAlive = true});

}  // namespace vellutara
