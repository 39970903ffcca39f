#include "layout/mobile_top_bar.h"

#include "controls/brand_icon_tile.h"
#include "controls/v_badge_ui.h"
#include "core/glass.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/notification_bells.h"
#include "layout/top_bar.h"
#include "state/ui_state.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellutara {

MobileTopBar::MobileTopBar(QWidget* parent) : QWidget(parent) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(0);

    home_ = new Hoverable({.onTap = [this] {
        if (kit::Router* router = kit::Router::of(this))
            router->go(QStringLiteral("/"));
    }});
    auto* tileBox = new QHBoxLayout(home_);
    tileBox->setContentsMargins(0, 0, 0, 0);
    auto* tile = new BrandIconTile(kTileSize);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    tileBox->addWidget(tile);
    home_->setFixedSize(kTileSize, kTileSize);
    home_->setAccessibleName(QStringLiteral("Home"));
    row->addWidget(home_);
    row->addSpacing(10);

    title_ = new BarTitle(17, -0.3);
    row->addWidget(title_, 1);
    row->addWidget(new MailNotifications);
    row->addSpacing(4);
    row->addWidget(new SystemNotifications);
    row->addSpacing(2);
    navUser_ = new NavUser;
    row->addWidget(navUser_);

    auto* glass = new VGlass(kRadius, content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(glass);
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
    if (titleSub_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        titleSub_ = container->watch(pageTitleProvider, [this] { setTitle(titleSub_.read()); });
        setTitle(titleSub_.read());
    }
}

}  // namespace vellutara
