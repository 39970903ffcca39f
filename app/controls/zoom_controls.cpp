/*
 * Builds and paints a rounded pill holding two icon buttons around a tappable percentage. A press
 * runs the matching callback in options_ and changes nothing here; the owner does the zooming and
 * reports the result through setZoom(), which refreshes the text. The builder and the press
 * handlers read options_ when they run, so changed values take effect without rebuilding children.
 * The shadow is a graphics effect, drawn beyond the widget's own rectangle.
 */
#include "controls/zoom_controls.h"

#include "controls/fixed_colours.h"
#include "controls/hoverable.h"
#include "controls/v_icon_button.h"
#include "core/box_shadow.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/layout_builder.h"

#include <QGraphicsEffect>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

// The one description of the shadow, used both for painting it and for working out its reach, so
// the effect's bounds follow any change made here.
BoxShadow pillShadow() {
    return {QColor::fromRgba(fixed::kZoomPillShadow), QPointF(0.0, 4.0), 14.0, 0.0};
}

// "Inter" at a pixel size that is not whole, through the point size.
QFont percentFont(const QWidget* widget) {
    QFont font(QStringLiteral("Inter"));
    // QFont::setPixelSize() takes whole pixels only, so the size is converted to points: 12.5 px
    // at 96 dpi is 9.375 pt. The lower bound of 1 keeps the division valid if the reported dpi is
    // 0.
    font.setPointSizeF(ZoomControls::kPercentPixels * 72.0 / std::max(1, widget->logicalDpiY()));
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// Draws the pill's soft shadow outside the widget, then the widget itself, so the widget can
// stay the size of the pill and take presses only there.
class PillShadow final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // Qt clips an effect to this rectangle, so it must cover all that draw() paints. The reach is
    // rounded up to whole pixels and applied to all four sides alike.
    QRectF boundingRectFor(const QRectF& rect) const override {
        const double reach = std::ceil(ZoomControls::shadowReach());
        return rect.adjusted(-reach, -reach, reach, reach);
    }

protected:
    void draw(QPainter* painter) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Uses the source's own rectangle, without the margin added by boundingRectFor(), so the
        // shadow takes the shape of the pill itself.
        paintBoxShadow(*painter, sourceBoundingRect(Qt::LogicalCoordinates), ZoomControls::kRadius,
                       pillShadow(), ShadowCorners::Squircle);
        painter->restore();
        // Comes last so the pill covers the shadow, and after restore() so the source is drawn
        // with the painter's original state.
        drawSource(painter);
    }
};

}  // namespace

ZoomControls::ZoomControls(ZoomControlsOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // The corners outside the rounded outline are left unpainted, so Qt must not fill them with a
    // background first.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The buttons run whatever callback is current, so a new one needs no new button.
    out_ = new VIconButton({.icon = kZoomOutIcon,
                            .onPressed =
                                [this] {
                                    // Calling an empty std::function throws, so a button without a
                                    // callback does nothing; the other two handlers check
                                    // likewise.
                                    if (options_.onOut)
                                        options_.onOut();
                                },
                            .tooltip = QStringLiteral("Riduci"),
                            .size = kButtonSize,
                            .iconSize = kIconSize},
                           this);
    in_ = new VIconButton({.icon = kZoomInIcon,
                           .onPressed =
                               [this] {
                                   if (options_.onIn)
                                       options_.onIn();
                               },
                           .tooltip = QStringLiteral("Ingrandisci"),
                           .size = kButtonSize,
                           .iconSize = kIconSize},
                          this);
    percent_ =
        new Hoverable({.builder =
                           [this](QPainter& painter, Hoverable& surface, bool, bool) {
                               painter.setFont(percentFont(&surface));
                               painter.setPen(VThemeScope::of(&surface).foreground);
                               // Reads the zoom at paint time, which is why refreshPercent() only
                               // has to request a repaint.
                               painter.drawText(QRectF(surface.rect()), Qt::AlignCenter,
                                                percentText(options_.zoom));
                           },
                       .onTap =
                           [this] {
                               if (options_.onReset)
                                   options_.onReset();
                           },
                       // A plain tap area: it looks like text, so the pointer stays an arrow.
                       .cursor = Qt::ArrowCursor},
                      this);
    // A fixed width keeps the pill from changing size, and the buttons from shifting, as the
    // number of digits changes.
    percent_->setFixedSize(kPercentWidth, int(kButtonSize));

    // The widget takes ownership of the effect.
    setGraphicsEffect(new PillShadow(this));
    // The fixed-size constraint holds the pill at its layout's size hint, whatever size the owner
    // tries to give it.
    kit::Row{kit::padding(kPaddingAcross, kPaddingDown), kit::Align(Qt::AlignVCenter, out_),
             kit::Align(Qt::AlignVCenter, percent_), kit::Align(Qt::AlignVCenter, in_)}
        .applyTo(this)
        ->setSizeConstraint(QLayout::SetFixedSize);
    // Needs percent_ to exist; it gives the percentage its first accessible name.
    refreshPercent();
}

ZoomControls::~ZoomControls() = default;

// Stores the zoom without limiting it and runs no callback, so an owner can call it from its own
// zoom-change handling without starting a loop.
void ZoomControls::setZoom(double zoom) {
    if (zoom == options_.zoom)
        return;
    options_.zoom = zoom;
    refreshPercent();
}

// The old callback is replaced at once and nothing is repainted; an empty function turns the
// button into a no-op, as with the two setters below.
void ZoomControls::setOnIn(std::function<void()> onIn) {
    options_.onIn = std::move(onIn);
}

void ZoomControls::setOnOut(std::function<void()> onOut) {
    options_.onOut = std::move(onOut);
}

void ZoomControls::setOnReset(std::function<void()> onReset) {
    options_.onReset = std::move(onReset);
}

QString ZoomControls::percentText(double zoom) {
    // Rounds to the nearest whole percent: a zoom of 2.744 gives 274.4 and shows as "274%".
    return QString::number(std::llround(zoom * 100.0)) + QLatin1Char('%');
}

double ZoomControls::shadowReach() {
    // The namespace has to be spelled out, because inside the class the plain name finds this
    // member, which takes no arguments.
    return vellutara::shadowReach(pillShadow());
}

void ZoomControls::refreshPercent() {
    const QString text = percentText(options_.zoom);
    // Different zooms can round to the same text, such as 1.401 and 1.404 to "140%"; the name is
    // then left alone, so accessibility clients get no needless change.
    if (percent_->accessibleName() != text)
        percent_->setAccessibleName(text);
    percent_->update();
}

void ZoomControls::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const QRectF pill(rect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = squircle(pill, kRadius);
    painter.fillPath(outline, fixed::zoomPillFill(tokens.isDark));
    // The 1-px border lies inside the outline, as a box decoration's does.
    painter.setPen(QPen(tokens.border, 1.0));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so a 1-px line needs a path half a pixel inside the edge to
    // cover exactly the outermost pixel. The radius shrinks by the same half so the curves stay
    // parallel.
    painter.drawPath(squircle(pill.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5));
}

// The pill is solid to the pointer: presses and wheels on it never reach what lies below.
void ZoomControls::mousePressEvent(QMouseEvent* event) {
    // An ignored press would pass to the parent; over a ZoomImage it would start a drag of the
    // picture.
    event->accept();
}

void ZoomControls::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ZoomControls::wheelEvent(QWheelEvent* event) {
    // Left unaccepted, the wheel would go on to the parent, where a ZoomImage would zoom or pan.
    event->accept();
}

}  // namespace vellutara
