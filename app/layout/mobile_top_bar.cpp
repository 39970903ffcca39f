/*
 * Builds the phone strip as one glass row and keeps its title in step with the page title
 * provider. The constructor lays out the widgets and puts up the fallback title. The first show
 * that finds a provider scope subscribes, and from then on each change comes back through
 * setTitle, which swaps an empty title for the fallback.
 */
#include "layout/mobile_top_bar.h"

#include "controls/brand_icon_tile.h"
#include "controls/v_badge_ui.h"
#include "core/glass.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/notification_bells.h"
#include "layout/top_bar.h"
#include "state/ui_state.h"

namespace vellutara {
namespace {

using namespace kit::tree;

}  // namespace

MobileTopBar::MobileTopBar(QWidget* parent) : QWidget(parent) {
    home_ = new Hoverable({.onTap = [this] {
        if (kit::Router* router = kit::Router::of(this))
            router->go(QStringLiteral("/"));
    }});
    auto* tile = new BrandIconTile(kTileSize);
    // The tile covers the whole of home_, so without this it would take the clicks meant for
    // onTap.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    Row{Flex(1, tile)}.applyTo(home_);
    home_->setFixedSize(kTileSize, kTileSize);
    home_->setAccessibleName(QStringLiteral("Home"));
    title_ = new BarTitle(17, -0.3);
    navUser_ = new NavUser;

    QWidget* content = Row{padding(10, 0, 6, 0),
                           home_,
                           Gap(10),
                           Flex(1, title_),
                           new MailNotifications,
                           Gap(4),
                           new SystemNotifications,
                           Gap(2),
                           navUser_}
                           .build();
    auto* glass = new VGlass(kRadius, content);
    Column{Flex(1, glass)}.applyTo(this);
    setFixedHeight(kHeight);
    setTitle(QString());
}

MobileTopBar::~MobileTopBar() = default;

QString MobileTopBar::title() const {
    return title_->text();
}

void MobileTopBar::setTitle(const QString& title) {
    title_->setText(title.isEmpty() ? QStringLiteral("Vellutara") : title);
}

void MobileTopBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The scope is looked up through the parents, which may not be in place at construction. Later
    // shows stop here once subscribed; with no scope found, the next show tries again.
    if (titleSub_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        titleSub_ = container->watch(pageTitleProvider, [this] { setTitle(titleSub_.read()); });
        setTitle(titleSub_.read());
    }
}

}  // namespace vellutara
