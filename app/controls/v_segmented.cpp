/*
 * Draws a row of segments as two layers: the parent paints the track and the thumb, and one child
 * widget per option paints its label on top and takes the taps. The children hold only an index
 * and read label, value and selection from the parent's options whenever they need them. A tap
 * only reports the segment's value; the selection changes when setValue is called, which starts
 * the slide. Each animation step repaints the parent, and the thumb's place is worked out from the
 * two end positions.
 */
#include "controls/v_segmented.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/input_colours.h"
#include "core/box_shadow.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/elided_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

constexpr double kHoveredOpacity = 0.95;
constexpr double kRestingOpacity = 0.72;

QFont segmentFont(bool selected) {
    return interFont(VSegmented::kTextSize, selected ? QFont::DemiBold : QFont::Medium);
}

// One segment: its label, centred, bolder and stronger when chosen.
class Segment final : public Hoverable {
public:
    Segment(VSegmented* owner, int index) : Hoverable(owner), owner_(owner), index_(index) {
        ControlAccess access{.role = QAccessible::RadioButton,
                             .name = [this] { return label(); },
                             .press =
                                 [this] {
                                     activate();
                                 }};
        if (owner_->options().switchesView) {
            access.role = QAccessible::PageTab;
            access.selected = [this] {
                return isSelected();
            };
        } else {
            access.checked = [this] {
                return isSelected();
            };
        }
        setControlAccess(this, std::move(access));
        setAttribute(Qt::WA_NoSystemBackground);
        // Callback and value are copied to locals first, because the callback may call setOptions,
        // which deletes this segment while its tap is still running. Nothing of the segment is
        // touched after the call.
        setOnTap([this] {
            const auto changed = owner_->options().onChanged;
            const QVariant value = owner_->options().options.value(index_).value;
            if (changed)
                changed(value);
        });
        connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    }

    // value() gives an empty segment for an index past the end, which can occur while setOptions
    // has stored a shorter list and the old segments still exist.
    QString label() const { return owner_->options().options.value(index_).label; }
    bool isSelected() const { return owner_->selectedIndex() == index_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        const bool selected = isSelected();
        QColor colour = tokens.foreground;
        if (!selected)
            colour = withOpacity(colour, isHovered() ? kHoveredOpacity : kRestingOpacity);
        const QFont font = segmentFont(selected);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                         kit::elidedLine(QFontMetricsF(font), label(), Qt::ElideRight, width()));
    }

private:
    VSegmented* owner_;
    int index_;
};

}  // namespace

VSegmented::VSegmented(VSegmentedOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      slide_(new kit::AnimationController(kSlideMs, this)) {
    setControlAccess(
        this, {.role = options_.switchesView ? QAccessible::PageTabList : QAccessible::Grouping});
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    slide_->setCurve(QEasingCurve::OutCubic);
    connect(slide_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    rebuild();
    // Both ends equal, so the thumb starts at rest on the chosen segment without sliding in.
    from_ = to_ = selectedIndex();
}

VSegmented::~VSegmented() = default;

// The value is stored even when the index stays the same, as when one unknown value replaces
// another and both fall back to the first segment; no slide or notice follows then.
void VSegmented::setValue(const QVariant& value) {
    const int before = selectedIndex();
    options_.value = value;
    const int after = selectedIndex();
    if (after == before)
        return;
    // From wherever the thumb is now.
    from_ = thumbPosition();
    // Set after from_, since thumbPosition() still needs the old target. Caught halfway from 0 to
    // 2, the thumb is at 1.0, and a change back to 0 slides from 1.0 to 0.
    to_ = after;
    slide_->forward(0.0);
    for (Hoverable* segment : std::as_const(segments_)) {
        segment->update();
        notifyAccessState(segment);
    }
    update();
}

// Keeps the current value and looks it up again in the new list; the thumb jumps to its place,
// since a slide between two different rows would have no meaning.
void VSegmented::setOptions(QList<VSegment> options) {
    options_.options = std::move(options);
    rebuild();
    slide_->stop();
    from_ = to_ = selectedIndex();
    updateGeometry();
    update();
}

void VSegmented::setOnChanged(std::function<void(const QVariant&)> onChanged) {
    options_.onChanged = std::move(onChanged);
}

// With duplicate values the first match wins. No match, or an empty list, gives 0, so callers
// can't take 0 as proof that a segment exists.
int VSegmented::selectedIndex() const {
    const qsizetype count = options_.options.size();
    for (qsizetype index = 0; index < count; ++index) {
        if (options_.options.at(index).value == options_.value)
            return int(index);
    }
    return 0;
}

double VSegmented::thumbPosition() const {
    if (!slide_->isAnimating())
        return to_;
    return from_ + (to_ - from_) * slide_->curvedValue();
}

double VSegmented::segmentWidth() const {
    const qsizetype count = options_.options.size();
    return count == 0 ? 0.0 : (width() - 2.0 * kInset) / double(count);
}

QRectF VSegmented::thumbRect() const {
    return QRectF(kInset + thumbPosition() * segmentWidth(), kInset, segmentWidth(),
                  height() - 2.0 * kInset);
}

void VSegmented::rebuild() {
    qDeleteAll(segments_);
    segments_.clear();
    for (int index = 0; index < int(options_.options.size()); ++index) {
        auto* segment = new Segment(this, index);
        // A child added to a parent that is already visible stays hidden until shown, as happens
        // when setOptions rebuilds.
        segment->show();
        segments_.append(segment);
    }
    placeSegments();
}

void VSegmented::placeSegments() {
    const double each = segmentWidth();
    for (int index = 0; index < int(segments_.size()); ++index) {
        // Edges are rounded, not widths, so neighbours share an edge and no gap or overlap builds
        // up. At width 107 with three segments each is 33.67 wide: the edges fall at 3, 37, 70 and
        // 104, giving widths 34, 33 and 34.
        const int left = int(std::lround(kInset + index * each));
        const int right = int(std::lround(kInset + (index + 1) * each));
        segments_[index]->setGeometry(left, kInset, right - left, height() - 2 * kInset);
    }
}

QSize VSegmented::sizeHint() const {
    // Measured in the chosen weight, the widest a label can be drawn.
    const QFontMetricsF metrics(segmentFont(true));
    double widest = 0.0;
    for (const VSegment& option : options_.options)
        widest = std::max(widest, metrics.horizontalAdvance(option.label));
    // All segments get the widest label's room, as they share the width equally. Three labels, the
    // widest 52.5, ask for 3 * 80.5 + 6 = 247.5, rounded up to 248.
    const double width = double(options_.options.size()) * (widest + kLabelRoom) + 2.0 * kInset;
    return {int(std::ceil(width)), kHeight};
}

// Lets a layout squeeze the row below its labels' width; they are then elided.
QSize VSegmented::minimumSizeHint() const {
    return {2 * kInset, kHeight};
}

void VSegmented::resizeEvent(QResizeEvent* event) {
    placeSegments();
    QWidget::resizeEvent(event);
}

void VSegmented::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const bool dark = tokens.isDark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);
    painter.fillPath(track, fixed::pick(dark, fixed::kSegmentTrackDark, fixed::kSegmentTrackLight));
    if (options_.options.isEmpty())
        return;

    const QRectF thumb = thumbRect();
    paintBoxShadow(painter, thumb, kThumbRadius,
                   {QColor::fromRgba(fixed::kSegmentShadow), QPointF(0.0, 1.0), 4.0, 0.0});
    QPainterPath shape;
    // Half a pixel in on each side, so the 1 wide outline, centred on the path, stays within the
    // thumb's rectangle; the radius shrinks by the same half to keep the corners parallel.
    shape.addRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), kThumbRadius - 0.5,
                         kThumbRadius - 0.5);
    painter.fillPath(shape, fixed::pick(dark, fixed::kSegmentThumbDark, fixed::kSegmentThumbLight));
    painter.setPen(QPen(fixed::pick(dark, fixed::kSegmentEdgeDark, fixed::kSegmentEdgeLight), 1.0));
    painter.drawPath(shape);
}

}  // namespace vellutara
