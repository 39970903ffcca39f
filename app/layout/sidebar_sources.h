#pragma once

// What the sidebar reads and calls of the pieces that stand beside it: the user's navigation
// list, the active custom modules, the assistant's conversations, the chat controller and the
// company picker. The sidebar goes through these names only, so each source is swapped here
// alone; tests override them with their own.
//
//   const auto actions = container.read(sidebarActionsProvider);
//   actions->newChat();

#include "kit/providers.h"
#include "layout/nav_items.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vellutara {

// One conversation of the assistant as the sidebar lists it.
struct SidebarConversation {
    QString id;
    QString title;
    bool operator==(const SidebarConversation&) const = default;
};

// One active custom module: its entry opens "/moduli/" followed by the id.
struct SidebarCustomModule {
    qint64 id = 0;
    QString label;
    bool operator==(const SidebarCustomModule&) const = default;
};

// The user's navigation list: without a value (loading, failed) the sidebar shows `navItems`.
extern const kit::FutureProvider<QList<NavItem>> sidebarNavListProvider;
// The active custom modules, in the service's order: the last list read in this session, kept
// while a new read runs or after it failed; none before the first good read.
extern const kit::FutureProvider<std::vector<SidebarCustomModule>> sidebarCustomModulesProvider;
// The assistant's conversations; watched only while the chat section is open.
extern const kit::FutureProvider<std::vector<SidebarConversation>> sidebarConversationsProvider;

// Fetches the conversation list again (after a deletion).
void refreshSidebarConversations(kit::ProviderContainer& container);

// The calls the sidebar makes into the chat and the company picker.
struct SidebarActions {
    std::function<void()> newChat;
    std::function<QCoro::Task<>(QString id)> openConversation;
    std::function<void(bool open)> setDrawerOpen;
    // Each completes when its dialog closes.
    std::function<QCoro::Task<>(QWidget* context)> showChatSettings;
    std::function<QCoro::Task<>(QWidget* context)> showCompanyPicker;
};
extern const kit::Provider<std::shared_ptr<const SidebarActions>> sidebarActionsProvider;

}  // namespace vellutara
