#include "widgets/auth_layout.h"

#include "controls/accessible_role.h"
#include "controls/brand_icon_tile.h"
#include "core/theme.h"
#include "kit/layout_builder.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr int kNameSize = 18;
constexpr double kNameLineHeight = 28.0;

// The product's name beside the tile; painted so it follows the theme's foreground.
class BrandName : public QWidget {
public:
    BrandName() {
        font_.setFamily(QStringLiteral("Inter"));
        font_.setPixelSize(kNameSize);
        font_.setWeight(QFont::DemiBold);
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(text());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    static QString text() { return QStringLiteral("Vellutara"); }

    QSize sizeHint() const override {
        const double width = QFontMetricsF(font_).horizontalAdvance(text());
        return {int(std::ceil(width)), int(kNameLineHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font_);
        painter.setPen(VThemeX::v(this).foreground);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QFont font_;
};

}  // namespace

AuthLayout::AuthLayout(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Resizable content is given at least the viewport's height, so the stretches above and
    // below centre the card when it fits, and the area scrolls when it does not.
    scroll_->setWidgetResizable(true);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);

    // The child takes all the width up to its maximum, and the sides share what is left, so
    // a card capped at 384 sits in the middle.
    if (child_) {
        // A card says its height for its width; capped at its size hint (the policy Maximum)
        // it would cut the lines its texts wrap onto in a narrow window.
        QSizePolicy policy = child_->sizePolicy();
        policy.setVerticalPolicy(QSizePolicy::Preferred);
        child_->setSizePolicy(policy);
    }
    // The name is flexible only so that the brand row claims no width beyond its two parts
    // and the column can centre it.
    QWidget* brand = Row{spacing(kTileGap), Align(Qt::AlignVCenter, new BrandIconTile(kTileSize)),
                         Flex(1, Align(Qt::AlignVCenter, new BrandName))}
                         .build();
    auto* content = new QWidget;
    column_ = static_cast<QVBoxLayout*>(Column{
        padding(kPaddingX, kPaddingY), Spacer(), Align(Qt::AlignHCenter, brand), Gap(kHeaderGap),
        child_ ? Row{Spacer(), Flex(1000, child_), Spacer()} : kit::Node(), Spacer()}
                                            .applyTo(content));
    scroll_->setWidget(content);
    // setWidget gives the content the palette's opaque fill; the page colour is ours to paint.
    content->setAutoFillBackground(false);

    Column{Flex(1, scroll_)}.applyTo(this);
}

QMargins AuthLayout::contentPadding() const {
    return column_->contentsMargins();
}

void AuthLayout::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), VThemeX::v(this).bar);
}

void AuthLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int side = width() >= kWideFrom ? kWidePaddingX : kPaddingX;
    if (column_->contentsMargins().left() != side)
        column_->setContentsMargins(side, kPaddingY, side, kPaddingY);
}

}  // namespace vellutara
