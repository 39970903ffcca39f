/*
 * Lays out and paints labelled values as bars, a line or a pie. The geometry rests on
 * shownValues(), which mixes the previous values with the current entries by the progress of
 * motion_. Range, ticks, positions and sectors are worked out again from it at each call and
 * nothing is cached, so a repaint is enough to advance the animation. paintEvent draws from the
 * same methods that report the geometry, which keeps the two in agreement.
 */
#include "screens/dashboard/dashboard_chart.h"

#include "controls/fixed_colours.h"
#include "core/formatting.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/elided_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

// Room kept right of the plot, so the last entry's label is not cut at the card's edge.
constexpr double kRightInset = 8.0;
// The topmost value label is centred on the upper edge of the plot, so its upper half needs this
// room.
constexpr double kTopInset = 6.0;
constexpr int kAxisTextSize = 11;
// An aim, not a promise: values from -0.5 to 3.5 get step 1 and the axis -1 to 4, which makes five
// steps.
constexpr int kTargetTicks = 4;
constexpr double kPieLabelRadius = 0.62;

// 1, 2, 2.5 or 5 times a power of ten, at least `rough`.
double niceStep(double rough) {
    // Zero, negative, infinite and NaN input has no usable logarithm, so it gets a step of 1.
    if (!(rough > 0.0) || !std::isfinite(rough))
        return 1.0;
    // For 30 the power is 10, the candidates are 10, 20, 25, 50 and 100, and 50 is the first that
    // is large enough.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // The small tolerance keeps a value that is already round from being pushed to the next
        // factor by a rounding error.
        if (factor * power >= rough - 1e-12 * power)
            return factor * power;
    }
    return 10.0 * power;
}

// The value axis. rangeOf keeps max above min and puts both on multiples of step, which yOf and
// valueTicks rely on when they divide.
struct Range {
    double min = 0.0;
    double max = 1.0;
    double step = 0.25;
};

// From 0 (or below) to the highest value, on round steps.
Range rangeOf(const std::vector<double>& values) {
    // Both ends start at 0, so zero is on the axis even when the values are all positive or all
    // negative, and bars have a base to stand on.
    double low = 0.0;
    double high = 0.0;
    for (const double value : values) {
        // One infinite value would leave no finite scale for the others.
        if (!std::isfinite(value))
            continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // With no entries, or only zeros, the axis becomes 0 to 1 in steps of 0.25.
    if (high - low <= 0.0)
        high = low + 1.0;
    Range range;
    range.step = niceStep((high - low) / kTargetTicks);
    // Values -3 and 10 span 13; a quarter of that is 3.25, so the step is 5 and the axis runs from
    // -5 to 10. The 1e-9 stops a value that lies on a step from gaining a further step through
    // rounding.
    range.min = std::floor(low / range.step + 1e-9) * range.step;
    range.max = std::ceil(high / range.step - 1e-9) * range.step;
    if (range.max <= range.min)
        range.max = range.min + range.step;
    return range;
}

// A bar from `base` to `tip` on the y axis, its two corners at the tip rounded.
QPainterPath barPath(const QRectF& rect, bool upwards) {
    // Held to half the width and to the full height, so the two curves cannot cross and a bar 2
    // pixels high gets corners of at most 2.
    const double radius = std::min({DashboardChart::kBarRadius, rect.width() / 2, rect.height()});
    QPainterPath path;
    if (rect.height() <= 0.0)
        return path;
    if (upwards) {
        // The path starts and ends at the base, whose corners stay square. Each rounded corner is
        // a curve with the rectangle's own corner as its control point.
        path.moveTo(rect.bottomLeft());
        path.lineTo(rect.left(), rect.top() + radius);
        path.quadTo(rect.topLeft(), QPointF(rect.left() + radius, rect.top()));
        path.lineTo(rect.right() - radius, rect.top());
        path.quadTo(rect.topRight(), QPointF(rect.right(), rect.top() + radius));
        path.lineTo(rect.bottomRight());
    } else {
        // For a negative value the base is the upper edge, so the rounding moves to the bottom.
        path.moveTo(rect.topLeft());
        path.lineTo(rect.left(), rect.bottom() - radius);
        path.quadTo(rect.bottomLeft(), QPointF(rect.left() + radius, rect.bottom()));
        path.lineTo(rect.right() - radius, rect.bottom());
        path.quadTo(rect.bottomRight(), QPointF(rect.right(), rect.bottom() - radius));
        path.lineTo(rect.topRight());
    }
    path.closeSubpath();
    return path;
}

QPointF onCircle(const QPointF& centre, double radius, double degrees) {
    const double radians = qDegreesToRadians(degrees);
    // The sine is negated because y grows downwards on screen. Angles thus run anticlockwise as in
    // Qt's arcs, and 90 degrees points straight up.
    return centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians));
}

}  // namespace

QString dashboardFmt(double value) {
    // An amount that reads "12,00" is shortened to "12", while "12,50" stays. The cut has to come
    // first, since "-0,00" only then turns into the "-0" tested below.
    QString text = num2(value);
    if (text.endsWith(QLatin1String(",00")))
        text.chop(3);
    // A tiny negative amount rounds to nothing: it is no debt.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

DashboardChart::DashboardChart(Kind kind, std::vector<Entry> entries, QWidget* parent)
    : QWidget(parent),
      kind_(kind),
      entries_(std::move(entries)),
      motion_(new kit::AnimationController(kAnimationMs, this)) {
    // Starting from the entries' own values, with the motion set to its end, shows a new chart at
    // rest; only setEntries animates.
    for (const Entry& entry : entries_) from_.push_back(entry.value);
    motion_->setValue(1.0);
    // Repainting is enough, since paintEvent asks for the geometry afresh.
    connect(motion_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Screen readers hear what the chart shows, since its painting says nothing to them.
    setAccessibleName(kind_ == Kind::pie    ? QStringLiteral("Grafico a torta")
                      : kind_ == Kind::line ? QStringLiteral("Grafico a linee")
                                            : QStringLiteral("Grafico a barre"));
    QStringList described;
    for (const Entry& entry : entries_)
        described << entry.label + QStringLiteral(": ") + dashboardFmt(entry.value);
    setAccessibleDescription(described.join(QStringLiteral("; ")));
}

DashboardChart::~DashboardChart() = default;

void DashboardChart::setEntries(std::vector<Entry> entries) {
    // Taken before entries_ and the motion change, because shownValues() reads both. A change in
    // the middle of an animation thus goes on from what is on screen instead of jumping.
    from_ = shownValues();
    // Old and new values are paired by position, not by label. Added entries grow from 0 and
    // surplus old ones vanish at once.
    from_.resize(entries.size(), 0.0);
    entries_ = std::move(entries);
    motion_->forward(0.0);
    update();
}

std::vector<double> DashboardChart::shownValues() const {
    const double t = motion_->value();
    std::vector<double> values;
    values.reserve(entries_.size());
    for (size_t index = 0; index < entries_.size(); ++index) {
        const double start = index < from_.size() ? from_[index] : 0.0;
        // From 10 to 20, a progress of 0.25 shows 12.5.
        values.push_back(start + (entries_[index].value - start) * t);
    }
    return values;
}

QRectF DashboardChart::plotRect() const {
    // A widget smaller than its margins gets an empty plot, not one of negative size.
    return QRectF(kValueBand, kTopInset, std::max(0.0, width() - kValueBand - kRightInset),
                  std::max(0.0, height() - kLabelBand - kTopInset));
}

// Taken from the values shown at this moment, so the scale moves with the animation and may differ
// from the one it ends on.
double DashboardChart::axisMin() const {
    return rangeOf(shownValues()).min;
}

double DashboardChart::axisMax() const {
    return rangeOf(shownValues()).max;
}

std::vector<double> DashboardChart::valueTicks() const {
    const Range range = rangeOf(shownValues());
    std::vector<double> ticks;
    // Rounded, because the division can land just beside a whole number. Each tick is then a
    // multiple of the step and not a running sum, so errors do not build up. From 0 to 10 by 2.5
    // the count is 4, which gives five ticks.
    const int count = int(std::lround((range.max - range.min) / range.step));
    for (int step = 0; step <= count; ++step) ticks.push_back(range.min + step * range.step);
    return ticks;
}

double DashboardChart::xOf(double index) const {
    const QRectF plot = plotRect();
    const auto count = double(entries_.size());
    // Points of a line reach both edges of the plot: three points over 200 pixels stand at 0, 100
    // and 200. More than one is needed, or the divisor would be zero. Three bars over 300 pixels
    // stand at 50, 150 and 250.
    if (kind_ == Kind::line && count > 1)
        return plot.left() + index * plot.width() / (count - 1);
    // Bars, and a line of one point, stand in the middle of equal slots.
    return plot.left() + (index + 0.5) * plot.width() / std::max(1.0, count);
}

double DashboardChart::yOf(double value) const {
    const QRectF plot = plotRect();
    const Range range = rangeOf(shownValues());
    // The axis minimum lies on the bottom edge. In a plot 100 pixels high with an axis from 0 to
    // 10, the value 2.5 stands 25 pixels above it. The divisor is never zero, since rangeOf keeps
    // its ends apart.
    return plot.bottom() - (value - range.min) / (range.max - range.min) * plot.height();
}

// The point of a label is the middle of its right edge, 3 pixels left of the plot; paintAxes also
// uses its x as the width available.
std::vector<DashboardChart::AxisLabel> DashboardChart::valueLabels() const {
    std::vector<AxisLabel> labels;
    for (const double tick : valueTicks())
        labels.push_back({dashboardFmt(tick), QPointF(kValueBand - 3.0, yOf(tick))});
    return labels;
}

// The point of a label is the middle of its top edge, just below the plot.
std::vector<DashboardChart::AxisLabel> DashboardChart::entryLabels() const {
    std::vector<AxisLabel> labels;
    const double y = plotRect().bottom() + kLabelGap;
    for (size_t index = 0; index < entries_.size(); ++index)
        labels.push_back({entries_[index].label, QPointF(xOf(double(index)), y)});
    return labels;
}

QColor DashboardChart::colourAt(const VTokens& tokens, int index) {
    // Must come before the modulo, which would divide by zero on an empty palette. Otherwise the
    // colours repeat: with five of them, entry 5 takes the first again.
    if (tokens.charts.isEmpty())
        return tokens.primary;
    return tokens.charts.at(index % tokens.charts.size());
}

const VTokens& DashboardChart::tokens() const {
    // The theme lookup wants a widget it could modify, hence the cast in this const method.
    return VThemeX::v(const_cast<DashboardChart*>(this));
}

std::vector<DashboardChart::Sector> DashboardChart::sectors() const {
    std::vector<Sector> result;
    if (kind_ != Kind::pie)
        return result;
    const std::vector<double> values = shownValues();
    double total = 0.0;
    // Negative values take no part: 30, -5 and 10 make a total of 40, drawn as 270 and 90 degrees.
    // When nothing is positive there is no pie, and the division by the total is never reached.
    for (const double value : values) total += std::max(0.0, value);
    if (!(total > 0.0))
        return result;
    const QPointF centre = QRectF(rect()).center();
    const QRectF circle(centre.x() - kPieRadius, centre.y() - kPieRadius, 2 * kPieRadius,
                        2 * kPieRadius);
    const VTokens& theme = tokens();

    // The boundaries between sectors, each a ray from the centre; the gap is cut along them.
    int drawn = 0;
    // Counts the sectors that will be visible, so a lone one is not cut by a gap that separates it
    // from nothing.
    for (const double value : values) drawn += value > 0.0 ? 1 : 0;
    QPainterPathStroker gapStroke;
    gapStroke.setWidth(kPieGap);
    gapStroke.setCapStyle(Qt::FlatCap);

    double angle = 90.0;  // the first sector starts at twelve o'clock and runs clockwise
    for (size_t index = 0; index < values.size(); ++index) {
        const double share = std::max(0.0, values[index]) / total;
        if (share <= 0.0)
            continue;
        Sector sector;
        sector.startAngle = angle;
        // Negative spans run clockwise in Qt.
        sector.spanAngle = -share * 360.0;
        // Colour goes by the entry's position, not by the count of drawn sectors, so an entry that
        // falls to zero does not recolour the ones after it.
        sector.colour = colourAt(theme, int(index));
        sector.label = entries_[index].label;
        QPainterPath path;
        // A full circle is drawn as an ellipse, since the path through the centre would add a
        // needless radius to its outline.
        if (share >= 1.0) {
            path.addEllipse(circle);
        } else {
            path.moveTo(centre);
            path.arcTo(circle, sector.startAngle, sector.spanAngle);
            path.closeSubpath();
        }
        if (drawn > 1) {
            QPainterPath rays;
            // The rays run 2 pixels past the rim so the cut goes right through it. The stroke is
            // centred on the shared edge, so each neighbour gives up half of kPieGap.
            for (const double edge : {sector.startAngle, sector.startAngle + sector.spanAngle}) {
                rays.moveTo(centre);
                rays.lineTo(onCircle(centre, kPieRadius + 2.0, edge));
            }
            path = path.subtracted(gapStroke.createStroke(rays));
        }
        sector.path = path;
        sector.labelAt =
            onCircle(centre, kPieRadius * kPieLabelRadius, angle + sector.spanAngle / 2.0);
        angle += sector.spanAngle;
        result.push_back(std::move(sector));
    }
    return result;
}

std::vector<DashboardChart::Bar> DashboardChart::bars() const {
    std::vector<Bar> result;
    if (kind_ != Kind::bar)
        return result;
    const std::vector<double> values = shownValues();
    const double base = yOf(0.0);
    const VTokens& theme = tokens();
    for (size_t index = 0; index < values.size(); ++index) {
        const double x = xOf(double(index));
        const double tip = yOf(values[index]);
        // Sorting base and tip keeps the height from going negative when a value lies below zero
        // and its tip is under the base.
        result.push_back({QRectF(QPointF(x - kBarWidth / 2, std::min(base, tip)),
                                 QPointF(x + kBarWidth / 2, std::max(base, tip))),
                          colourAt(theme, int(index))});
    }
    return result;
}

std::vector<QPointF> DashboardChart::linePoints() const {
    std::vector<QPointF> points;
    if (kind_ != Kind::line)
        return points;
    const std::vector<double> values = shownValues();
    for (size_t index = 0; index < values.size(); ++index)
        points.emplace_back(xOf(double(index)), yOf(values[index]));
    return points;
}

QPainterPath DashboardChart::linePath() const {
    const std::vector<QPointF> points = linePoints();
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    // Each segment's handles follow the direction from the point before to the point after,
    // a third of the smoothness of that span long: 0 would give straight segments.
    const auto tangent = [&](size_t index) {
        // The first and last points stand in for the neighbour they lack, so the curve leaves and
        // arrives along the line to the nearest point.
        const QPointF before = points[index == 0 ? 0 : index - 1];
        const QPointF after = points[std::min(index + 1, points.size() - 1)];
        return (after - before) * (kSmoothness / 2.0);
    };
    for (size_t index = 1; index < points.size(); ++index) {
        // One handle leads forward from the earlier point and the other back from the later one.
        // Two segments that meet thus share a tangent, and the line has no kink there.
        const QPointF first = points[index - 1] + tangent(index - 1);
        const QPointF second = points[index] - tangent(index);
        path.cubicTo(first, second, points[index]);
    }
    return path;
}

QSize DashboardChart::sizeHint() const {
    return QSize(280, kHeight);
}

QSize DashboardChart::minimumSizeHint() const {
    return QSize(kValueBand + 60, kHeight);
}

void DashboardChart::paintAxes(QPainter& painter, const VTokens& theme) const {
    const QRectF plot = plotRect();
    QPen grid(theme.border, 1.0);
    grid.setDashPattern({3.0, 3.0});
    // Qt's default square cap would lengthen each dash at both ends and narrow the gaps.
    grid.setCapStyle(Qt::FlatCap);
    painter.setPen(grid);
    for (const double tick : valueTicks()) {
        // A line one pixel wide needs its centre in the middle of a pixel row; on a whole
        // coordinate, antialiasing would smear it over two rows.
        const double y = std::round(yOf(tick)) + 0.5;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (size_t index = 0; index < entries_.size(); ++index) {
        const double x = std::round(xOf(double(index))) + 0.5;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    painter.setFont(interFont(kAxisTextSize));
    painter.setPen(theme.mutedForeground);
    const QFontMetricsF metrics(painter.font());
    for (const AxisLabel& label : valueLabels()) {
        const QString text = kit::elidedLine(metrics, label.text, Qt::ElideRight, label.at.x());
        painter.drawText(
            QRectF(0, label.at.y() - metrics.height() / 2, label.at.x(), metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, text);
    }
    // Each entry's label may use an equal share of the plot's width and is cut with an ellipsis
    // beyond it. On a line chart the outer labels reach half a share past the plot's edges, since
    // their points stand on them.
    const double slot =
        entries_.empty() ? plot.width() : plot.width() / std::max<size_t>(1, entries_.size());
    for (const AxisLabel& label : entryLabels()) {
        const QString text =
            kit::elidedLine(metrics, label.text, Qt::ElideRight, std::max(slot, 24.0));
        painter.drawText(QRectF(label.at.x() - slot / 2, label.at.y(), slot, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

void DashboardChart::paintEvent(QPaintEvent*) {
    const VTokens& theme = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind_ == Kind::pie) {
        painter.setPen(Qt::NoPen);
        // Kept for two passes, fills first and labels second, so a later sector cannot paint over
        // the label of an earlier one.
        const std::vector<Sector> drawn = sectors();
        for (const Sector& sector : drawn) {
            painter.setBrush(sector.colour);
            painter.drawPath(sector.path);
        }
        painter.setFont(interFont(kAxisTextSize, QFont::DemiBold));
        // Lettered like solid fills, in both themes: the chart colours are always saturated.
        painter.setPen(QColor::fromRgba(fixed::kOnSolid));
        const QFontMetricsF metrics(painter.font());
        for (const Sector& sector : drawn) {
            // A label as wide as its sector is at the label's distance, so narrow sectors do
            // not write over their neighbours.
            const double room =
                std::min(kPieRadius, kPieRadius * kPieLabelRadius *
                                         qDegreesToRadians(std::abs(sector.spanAngle)));
            const QString text = kit::elidedLine(metrics, sector.label, Qt::ElideRight, room);
            // A lone ellipsis would tell the reader nothing, so a sector too narrow for any letter
            // goes unlabelled.
            if (text.isEmpty() || text == QStringLiteral("…"))
                continue;
            const double width = metrics.horizontalAdvance(text);
            painter.drawText(
                QRectF(sector.labelAt.x() - width / 2 - 1,
                       sector.labelAt.y() - metrics.height() / 2, width + 2, metrics.height()),
                Qt::AlignCenter, text);
        }
        return;
    }
    // Grid and labels go first, so that the data lies on top of them.
    paintAxes(painter, theme);
    if (kind_ == Kind::line) {
        // A line is one series, so it takes the first chart colour whatever its number of points.
        QPen pen(colourAt(theme, 0), kLineWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(linePath());
        return;
    }
    painter.setPen(Qt::NoPen);
    const double base = yOf(0.0);
    for (const Bar& bar : bars()) {
        painter.setBrush(bar.colour);
        // The direction is read back from the rectangle: a positive bar has its top above the
        // base, a negative one has its top on it. The 0.01 absorbs rounding, and a bar of no
        // height yields an empty path.
        painter.drawPath(barPath(bar.rect, bar.rect.top() < base - 0.01));
    }
}

}  // namespace vellutara
