#include "core/glass.h"
#include "kit/single_child.h"

#include "core/glass_cache.h"
#include "core/image_blur.h"
#include "core/squircle.h"
#include "core/test_env.h"
#include "core/theme.h"

#include <QChildEvent>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace vellutara {
namespace {

// Fixed colours of glass, the same in both themes.
const QColor kHighlightColor = Qt::white;
constexpr QRgb kFloatingShadowColor = 0x40000000;

constexpr double kEdgeWidth = 1.5;
constexpr double kHighlightWidth = 1.0;
// Shadows are cut at this distance from the surface.
constexpr double kShadowReachLimit = 400.0;

// The outline of a surface and the line of its edge, half the edge's width inside it.
std::pair<QPainterPath, QPainterPath> glassPaths(const QRectF& bounds, double cornerRadius) {
    const double radius = std::max(cornerRadius, 0.0);
    const double edgeInset = kEdgeWidth / 2.0;
    const QRectF edge = bounds.adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset);
    const double edgeRadius = std::max(radius - edgeInset, 0.0);
    if (perfFlag('r')) {
        QPainterPath shape;
        QPainterPath line;
        shape.addRoundedRect(bounds, radius, radius);
        line.addRoundedRect(edge, edgeRadius, edgeRadius);
        return {shape, line};
    }
    return {squircle(bounds, radius), squircle(edge, edgeRadius)};
}

void paintGlassBody(QPainter& painter, const QPainterPath& shape, const QPainterPath& edge,
                    const QColor& fill, const QColor& edgeColour) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Fill and edge stay inside the outline by construction, so no clip is needed for them.
    painter.fillPath(shape, fill);
    painter.strokePath(edge, QPen(edgeColour, kEdgeWidth));
}

// A surface's body drawn on a square just large enough to hold its four corners whole, with
// one pixel of straight edge between them: what lies between the corners of a larger surface
// is that pixel's row or column repeated.
class GlassCorners {
public:
    // The corners' side, in logical pixels; the square's side is twice it plus one.
    static int side(double radius) {
        return int(std::ceil(kSquircleExtent * std::max(radius, 0.0))) + 2;
    }

    static QImage image(double radius, int dpr, const QColor& fill, const QColor& edge) {
        GlassCacheKey key;
        key.add(radius).add(double(dpr)).add(fill).add(edge).add(perfFlag('r') ? 1.0 : 0.0);
        if (const std::optional<QImage> cached = GlassCache::find(GlassCache::Kind::Corners, key))
            return *cached;
        GlassCache::countRender(GlassCache::Kind::Corners);
        const int square = 2 * side(radius) + 1;
        QImage drawn(square * dpr, square * dpr, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            const auto [shape, line] = glassPaths(QRectF(0, 0, square, square), radius);
            paintGlassBody(painter, shape, line, fill, edge);
        }
        GlassCache::insert(GlassCache::Kind::Corners, key, drawn);
        return drawn;
    }
};

double sigmaOf(const BoxShadow& shadow) {
    return std::max(shadow.blurRadius, 0.0) / 2.0;
}

bool sameShadow(const BoxShadow& a, const BoxShadow& b) {
    return a.color == b.color && a.offset == b.offset && a.blurRadius == b.blurRadius &&
           a.spread == b.spread;
}

bool sameShadows(const QList<BoxShadow>& a, const QList<BoxShadow>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameShadow);
}

// The shadow's own shape: the surface moved by the offset and grown by the spread.
QRectF shadowRect(const QRectF& surface, const BoxShadow& shadow) {
    return surface.translated(shadow.offset)
        .adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
}

// Where a list of shadows can leave any colour, around a surface at the origin.
QRect shadowBounds(QSizeF size, const QList<BoxShadow>& shadows) {
    const QRectF surface(QPointF(0, 0), size);
    QRectF bounds;
    for (const BoxShadow& shadow : shadows) {
        const QRectF shape = shadowRect(surface, shadow);
        if (shape.isEmpty() || shadow.color.alpha() == 0)
            continue;
        const double reach = std::ceil(3.0 * sigmaOf(shadow)) + 1.0;
        bounds |= shape.adjusted(-reach, -reach, reach, reach);
    }
    const double limit = kShadowReachLimit;
    bounds &= surface.adjusted(-limit, -limit, limit, limit);
    return bounds.isEmpty() ? QRect() : bounds.toAlignedRect();
}

struct ShadowImage {
    QImage image;
    QPoint origin;  // top-left corner, relative to the surface
};

// OuterShadow's picture: every shadow through its blur mask, in list order, and nothing
// inside the surface's own shape.
ShadowImage renderShadows(QSizeF size, double radius, const QList<BoxShadow>& shadows, qreal dpr) {
    const QRect bounds = shadowBounds(size, shadows);
    if (bounds.isEmpty())
        return {};
    GlassCache::countRender(GlassCache::Kind::Shadow);
    const QSize pixels(int(std::ceil(bounds.width() * dpr)), int(std::ceil(bounds.height() * dpr)));
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(dpr);
    result.fill(Qt::transparent);
    const QRectF surface(QPointF(0, 0), size);

    for (const BoxShadow& shadow : shadows) {
        const QRectF shape = shadowRect(surface, shadow);
        if (shape.isEmpty() || shadow.color.alpha() == 0)
            continue;
        QImage mask(pixels, QImage::Format_Alpha8);
        mask.setDevicePixelRatio(dpr);
        mask.fill(0);
        {
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-bounds.topLeft());
            painter.fillPath(squircle(shape, std::max(radius + shadow.spread, 0.0)), Qt::black);
        }
        gaussianBlur(mask, sigmaOf(shadow) * dpr, BlurEdges::Transparent);

        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(shadow.color);
        {
            QPainter painter(&layer);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.drawImage(QPoint(0, 0), mask);
        }
        QPainter painter(&result);
        painter.drawImage(QPoint(0, 0), layer);
    }

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.translate(-bounds.topLeft());
    painter.fillPath(squircle(surface, std::max(radius, 0.0)), Qt::black);
    return {result, bounds.topLeft()};
}

// The drop shadows of one widget, painted by a layer beside it: a sibling in the same parent,
// stacked right under it and reaching past its rectangle on every side. (Qt lets no widget
// paint outside its own rectangle; graphics effects could, but they cannot nest.) The layer
// is masked off the widget's interior, so repaints inside the widget never reach it.
class ShadowLayer : public QWidget {
public:
    explicit ShadowLayer(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void configure(double radius, const QList<BoxShadow>& shadows) {
        if (radius == radius_ && sameShadows(shadows, shadows_))
            return;
        radius_ = radius;
        shadows_ = shadows;
        current_ = {};
        currentKey_ = {};
        update();
    }

    // Covers the target at `targetGeometry` (in the parent) with room for the shadows.
    // Gives false when the shadows leave nothing to paint.
    bool place(const QRect& targetGeometry) {
        const QRect bounds = shadowBounds(targetGeometry.size(), shadows_);
        if (bounds.isEmpty())
            return false;
        targetSize_ = targetGeometry.size();
        setGeometry(bounds.translated(targetGeometry.topLeft()));
        const QRect target(-bounds.topLeft(), targetSize_);
        const int corner =
            int(std::ceil(std::min(std::max(radius_, 0.0),
                                   std::min(target.width(), target.height()) / 2.0))) +
            1;
        QRegion ring(rect());
        ring -= QRegion(target.adjusted(corner, 0, -corner, 0));
        ring -= QRegion(target.adjusted(0, corner, 0, -corner));
        setMask(ring);
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ShadowImage& shadow = imageFor(devicePixelRatioF());
        if (shadow.image.isNull())
            return;
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), shadow.image);
    }

private:
    const ShadowImage& imageFor(qreal dpr) {
        const QSizeF size(targetSize_);
        if (!GlassCache::enabled()) {
            current_ = renderShadows(size, radius_, shadows_, dpr);
            return current_;
        }
        GlassCacheKey key;
        key.add(size).add(dpr).add(radius_);
        for (const BoxShadow& shadow : shadows_) {
            key.add(shadow.color).add(shadow.offset.x()).add(shadow.offset.y());
            key.add(shadow.blurRadius).add(shadow.spread);
        }
        if (key == currentKey_ && !current_.image.isNull())
            return current_;
        currentKey_ = key;
        // The image's offset keeps where it goes, so a cached one needs nothing else.
        if (const std::optional<QImage> cached = GlassCache::find(GlassCache::Kind::Shadow, key)) {
            current_ = {*cached, cached->offset()};
            return current_;
        }
        current_ = renderShadows(size, radius_, shadows_, dpr);
        QImage stored = current_.image;
        stored.setOffset(current_.origin);
        GlassCache::insert(GlassCache::Kind::Shadow, key, stored);
        return current_;
    }

    double radius_ = 0.0;
    QList<BoxShadow> shadows_;
    QSize targetSize_;
    GlassCacheKey currentKey_;
    ShadowImage current_;
};

constexpr char kOuterShadowProperty[] = "_vellutara_outer_shadow";

// OuterShadow: keeps a widget's shadow layer beside it as the widget moves, resizes, shows,
// hides, is restacked or moves to another parent. Lives as a child object of the widget.
class OuterShadow : public QObject {
public:
    OuterShadow(QWidget* target, double radius, QList<BoxShadow> shadows)
        : QObject(target), target_(target), radius_(radius), shadows_(std::move(shadows)) {
        target->installEventFilter(this);
        target->setProperty(kOuterShadowProperty, QVariant::fromValue<QObject*>(this));
        follow();
    }

    ~OuterShadow() override { delete layer_; }

    static OuterShadow* of(const QWidget* target) {
        return static_cast<OuterShadow*>(target->property(kOuterShadowProperty).value<QObject*>());
    }

    void set(double radius, const QList<BoxShadow>& shadows) {
        radius_ = radius;
        shadows_ = shadows;
        follow();
    }

    void remove() {
        target_->setProperty(kOuterShadowProperty, QVariant());
        delete this;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::ParentChange:
                case QEvent::ZOrderChange:
                    follow();
                    break;
                default:
                    break;
            }
        }
        return false;
    }

private:
    void follow() {
        QWidget* parent = target_->isWindow() ? nullptr : target_->parentWidget();
        if (!parent) {
            delete layer_;
            return;
        }
        if (!layer_) {
            layer_ = new ShadowLayer(parent);
        } else if (layer_->parentWidget() != parent) {
            layer_->setParent(parent);
        }
        layer_->configure(radius_, shadows_);
        if (!layer_->place(target_->geometry())) {
            layer_->hide();
            return;
        }
        layer_->stackUnder(target_);
        layer_->setVisible(!target_->isHidden());
    }

    QWidget* target_;
    double radius_;
    QList<BoxShadow> shadows_;
    QPointer<ShadowLayer> layer_;
};

// The faint white line just inside a surface's edge, in front of its child: a child widget of
// the surface kept above its other children, masked to the border so that repaints inside
// the surface never reach it.
class InsetHighlight : public QWidget {
public:
    explicit InsetHighlight(GlassSurface* surface) : QWidget(surface), surface_(surface) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void set(double radius, double top, double bottom) {
        radius_ = radius;
        alpha_ = std::clamp((top + bottom) / 2.0, 0.0, 1.0);
        lit_ = top > 0.0 || bottom > 0.0;
        refresh();
    }

    void refresh() {
        setGeometry(surface_->rect());
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath line;
        line.addRoundedRect(bounds, radius_, radius_);
        QPainterPathStroker stroker;
        stroker.setWidth(kHighlightWidth);
        path_ = stroker.createStroke(line).intersected(surface_->shape());

        // The corners and a thin frame: everything the line can touch.
        const int corner = int(std::ceil(std::min(radius_, std::min(width(), height()) / 2.0))) + 2;
        QRegion ring(rect());
        ring -= QRegion(rect().adjusted(2, corner, -2, -corner));
        ring -= QRegion(rect().adjusted(corner, 2, -corner, -2));
        setMask(ring);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!lit_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = kHighlightColor;
        color.setAlphaF(float(alpha_));
        painter.fillPath(path_, color);
    }

private:
    GlassSurface* surface_;
    double radius_ = 0.0;
    double alpha_ = 0.0;
    bool lit_ = false;
    QPainterPath path_;
};

}  // namespace

bool paintGlassSliced(QPainter& painter, QSize size, double radius, const QColor& fill,
                      const QColor& edge) {
    const double ratio = painter.device()->devicePixelRatioF();
    const int dpr = int(std::lround(ratio));
    const int corner = GlassCorners::side(radius);
    // Fractional ratios would leave seams between the pieces; small surfaces have no straight
    // run between their corners.
    if (!GlassCache::enabled() || dpr < 1 || std::abs(ratio - dpr) > 1e-9 ||
        size.width() < 2 * corner + 1 || size.height() < 2 * corner + 1)
        return false;
    const QImage corners = GlassCorners::image(radius, dpr, fill, edge);
    const int w = size.width();
    const int h = size.height();
    const int midW = w - 2 * corner;
    const int midH = h - 2 * corner;
    const auto source = [dpr](int x, int y, int width, int height) {
        return QRect(x * dpr, y * dpr, width * dpr, height * dpr);
    };
    const int far = corner + 1;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, false);
    // Corners.
    painter.drawImage(QRect(0, 0, corner, corner), corners, source(0, 0, corner, corner));
    painter.drawImage(QRect(w - corner, 0, corner, corner), corners,
                      source(far, 0, corner, corner));
    painter.drawImage(QRect(0, h - corner, corner, corner), corners,
                      source(0, far, corner, corner));
    painter.drawImage(QRect(w - corner, h - corner, corner, corner), corners,
                      source(far, far, corner, corner));
    // Straight runs.
    painter.drawImage(QRect(corner, 0, midW, corner), corners, source(corner, 0, 1, corner));
    painter.drawImage(QRect(corner, h - corner, midW, corner), corners,
                      source(corner, far, 1, corner));
    painter.drawImage(QRect(0, corner, corner, midH), corners, source(0, corner, corner, 1));
    painter.drawImage(QRect(w - corner, corner, corner, midH), corners,
                      source(far, corner, corner, 1));
    // The middle is the fill alone.
    painter.fillRect(QRect(corner, corner, midW, midH), fill);
    painter.restore();
    return true;
}

const QString& kPerfFlags() {
    static const QString flags = testEnv("VN_X").value_or(QString());
    return flags;
}

bool perfFlag(char letter) {
    return kPerfFlags().contains(QLatin1Char(letter));
}

bool GlassStyle::operator==(const GlassStyle& other) const {
    return radius == other.radius && padding == other.padding && fill == other.fill &&
           sameShadows(shadows, other.shadows) && highlightTop == other.highlightTop &&
           highlightBottom == other.highlightBottom;
}

BoxShadow floatingShadow() {
    return {QColor::fromRgba(kFloatingShadowColor), QPointF(0, 24), 60, -12};
}

BoxShadow sheetShadow() {
    return {QColor::fromRgba(kFloatingShadowColor), QPointF(0, 16), 40, -10};
}

GlassSurface::GlassSurface(QWidget* child, GlassStyle style, QWidget* parent)
    : QWidget(parent), style_(std::move(style)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    applyStyle();
    setChild(child);
}

GlassSurface::~GlassSurface() = default;

void GlassSurface::setChild(QWidget* child) {
    kit::replaceSingleChild(*this, child_, child);
}

void GlassSurface::setStyle(const GlassStyle& style) {
    if (style == style_)
        return;
    style_ = style;
    pathsSize_ = {};
    applyStyle();
    update();
}

void GlassSurface::applyStyle() {
    const QMargins& padding = style_.padding;
    layout()->setContentsMargins(padding);
    setOuterShadows(this, style_.radius, perfFlag('s') ? QList<BoxShadow>{} : style_.shadows);

    const bool lit = !perfFlag('h') && (style_.highlightTop > 0.0 || style_.highlightBottom > 0.0);
    if (!lit) {
        delete std::exchange(highlight_, nullptr);
        return;
    }
    auto* highlight = static_cast<InsetHighlight*>(highlight_);
    if (!highlight) {
        highlight = new InsetHighlight(this);
        highlight_ = highlight;
        highlight->show();
    }
    highlight->set(style_.radius, style_.highlightTop, style_.highlightBottom);
    highlight->raise();
}

QPainterPath GlassSurface::shape() const {
    if (pathsSize_ != size() || shapePath_.isEmpty()) {
        std::tie(shapePath_, edgePath_) = glassPaths(QRectF(rect()), style_.radius);
        pathsSize_ = size();
    }
    return shapePath_;
}

void GlassSurface::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const QColor fill = style_.fill.value_or(tokens.card);
    QPainter painter(this);
    if (paintGlassSliced(painter, size(), style_.radius, fill, tokens.glassEdge))
        return;
    const QPainterPath outline = shape();
    paintGlassBody(painter, outline, edgePath_, fill, tokens.glassEdge);
}

void GlassSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (auto* highlight = static_cast<InsetHighlight*>(highlight_))
        highlight->refresh();
}

void GlassSurface::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // The highlight is painted in front of the child: it stays the topmost child.
    if (event->added() && highlight_ && event->child() != highlight_ &&
        event->child()->isWidgetType())
        highlight_->raise();
}

VGlass::VGlass(double radius, QWidget* child, QWidget* parent)
    : GlassSurface(child, GlassStyle{.radius = radius}, parent) {}

void setOuterShadows(QWidget* widget, double radius, const QList<BoxShadow>& shadows) {
    OuterShadow* current = OuterShadow::of(widget);
    if (shadows.isEmpty()) {
        if (current)
            current->remove();
        return;
    }
    if (current) {
        current->set(radius, shadows);
        return;
    }
    new OuterShadow(widget, radius, shadows);
}

}  // namespace vellutara
