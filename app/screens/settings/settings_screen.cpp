/*
 * Follows profileProvider through a StatusView and turns the profile into the page. The first one
 * builds the whole column; later ones are passed to the account section already there. Both a
 * retry and the account section's callback invalidate the provider, and the fresh profile comes
 * back through buildContent().
 */
#include "screens/settings/settings_screen.h"

#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/profile/account_settings.h"
#include "screens/profile/profile_provider.h"
#include "screens/settings/appearance_section.h"
#include "screens/settings/sidebar_nav_section.h"

#include <QScrollArea>

namespace vellutara {

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent) {
    body_ = new StatusView<Rec>(
        {.builder = [this](const Rec& profile) { return buildContent(profile); },
         .onRetry =
             [this] {
                 kit::ProviderScope::of(this).invalidate(profileProvider);
             }});
    body_->follow(profileProvider);
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(), .description = pageDescription(), .child = body_}, this);
    kit::Column{kit::Flex(1, scaffold_)}.applyTo(this);
}

SettingsScreen::~SettingsScreen() = default;

// Both members are guarded pointers: if either widget has been destroyed, the page is built anew.
QWidget* SettingsScreen::buildContent(const Rec& profile) {
    // A reloaded profile reaches the section in place: what is typed there stays.
    if (scroll_ && account_) {
        account_->setRecord(profile);
        return scroll_;
    }
    auto* account = new AccountSettings(
        profile, [this] { kit::ProviderScope::of(this).invalidate(profileProvider); });
    account_ = account;
    // The closing spacer takes the spare height, which keeps the sections together at the top.
    scroll_ = pageScroll(
        kit::Column{kit::spacing(kPartGap), account, new Appearance, new SidebarNav, kit::Spacer()}
            .build());
    return scroll_;
}

}  // namespace vellutara
