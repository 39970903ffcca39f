#include "controls/brand_icon_tile.h"

#include "kit/background_pool.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <deque>

namespace vellutara {
namespace {

// The tile's fixed colours: it is the same white tile in both themes.
struct BrandColours {
    static constexpr QRgb kTile = 0xFFFFFFFF;
    static constexpr QRgb kTileBorder = 0xCC000000;
    static constexpr QRgb kCircle = 0x1AFFFFFF;
    static constexpr QRgb kRing = 0xFFFFFFFF;
};

constexpr double kCornerShare = 0.32;
constexpr double kCircleShare = 0.7;
constexpr double kTileBorderWidth = 1;
constexpr double kRingWidth = 2;

class TileAccessible final : public QAccessibleWidget {
public:
    explicit TileAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::Graphic) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("Vellutara");
        return QAccessibleWidget::text(kind);
    }
};

// Matched by meta-object, not by the key's class name, which another class could share.
QAccessibleInterface* tileAccessible(const QString&, QObject* object) {
    if (auto* tile = qobject_cast<BrandIconTile*>(object))
        return new TileAccessible(tile);
    return nullptr;
}

}  // namespace

const QImage& bundledLogo() {
    static const QImage logo = [] {
        // Read as the PNG it is: left to guess, the reader would load and ask every image
        // format plug-in installed (and the libraries behind them) before its own PNG reader.
        QImageReader reader(QStringLiteral(":/assets/logo.png"), "png");
        reader.setAutoDetectImageFormat(false);
        // Kept for the whole run at the largest side it is drawn at (the splash's tile, at
        // twice the density), a quarter of the file's pixels.
        reader.setScaledSize(QSize(kBundledLogoSide, kBundledLogoSide));
        // Premultiplied once here rather than on every scaling.
        return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return logo;
}

void prepareBundledLogo() {
    kit::backgroundPool().start([] { bundledLogo(); });
}

QPixmap logoCovering(const QImage& logo, int side, double ratio) {
    if (logo.isNull() || side <= 0)
        return {};
    const auto make = [&] {
        const QSize target(side, side);
        const QImage covering =
            logo.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect middle((covering.width() - side) / 2, (covering.height() - side) / 2, side,
                           side);
        QPixmap pixmap = QPixmap::fromImage(covering.copy(middle));
        pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    };
    if (logo.cacheKey() != bundledLogo().cacheKey())
        return make();
    // The few sizes the App shows (sidebar, top bar, sign-in, splash, title strip, avatar), each
    // scaled once; a spring that grows a tile passes through more, so the oldest go.
    struct Made {
        int side;
        double ratio;
        QPixmap pixmap;
    };
    static std::deque<Made> made;
    for (const Made& entry : made) {
        if (entry.side == side && entry.ratio == ratio)
            return entry.pixmap;
    }
    made.push_back({side, ratio, make()});
    if (made.size() > 16)
        made.pop_front();
    return made.back().pixmap;
}

BrandIconTile::Geometry BrandIconTile::geometryFor(double size) {
    size = std::max(size, 0.0);
    const double diameter = kCircleShare * size;
    const double inset = (size - diameter) / 2;
    const QRectF circle(inset, inset, diameter, diameter);
    const double ring = std::min(kRingWidth, diameter / 2);
    return {.tile = QRectF(0, 0, size, size),
            .cornerRadius = kCornerShare * size,
            .circle = circle,
            .logo = circle.adjusted(ring, ring, -ring, -ring)};
}

BrandIconTile::BrandIconTile(double size, QWidget* parent)
    : QWidget(parent), size_(std::max(size, 0.0)), logo_(bundledLogo()) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&tileAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setFixedSize(sizeHint());
}

void BrandIconTile::setTileSize(double size) {
    size = std::max(size, 0.0);
    if (size == size_)
        return;
    size_ = size;
    scaled_ = {};
    setFixedSize(sizeHint());
    update();
}

void BrandIconTile::setLogo(const QImage& logo) {
    logo_ = logo;
    scaled_ = {};
    update();
}

QSize BrandIconTile::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void BrandIconTile::paintEvent(QPaintEvent*) {
    const Geometry g = geometryFor(size_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The border lies along the inside of the tile's edge.
    const double half = kTileBorderWidth / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(BrandColours::kTile));
    painter.drawRoundedRect(g.tile, g.cornerRadius, g.cornerRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(BrandColours::kTileBorder), kTileBorderWidth));
    const double inner = std::max(g.cornerRadius - half, 0.0);
    painter.drawRoundedRect(g.tile.adjusted(half, half, -half, -half), inner, inner);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(BrandColours::kCircle));
    painter.drawEllipse(g.circle);
    const double ring = (g.circle.width() - g.logo.width()) / 2;
    if (ring > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(BrandColours::kRing), ring));
        painter.drawEllipse(g.circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }

    if (logo_.isNull() || g.logo.isEmpty())
        return;
    const double ratio = devicePixelRatioF();
    const QSize target(int(std::ceil(g.logo.width() * ratio)),
                       int(std::ceil(g.logo.height() * ratio)));
    if (scaled_.isNull() || scaled_.size() != target) {
        // Cover: the logo fills the circle's square at its aspect ratio, cut at the middle.
        scaled_ = logoCovering(logo_, target.width(), ratio);
    }
    QPainterPath clip;
    clip.addEllipse(g.logo);
    painter.setClipPath(clip);
    painter.drawPixmap(g.logo, scaled_, QRectF(QPointF(0, 0), QSizeF(scaled_.size())));
}

}  // namespace vellutara
