#include "core/squircle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vellutara {
namespace {

struct Local {
    double along;   // from the vertex along the side the corner starts on
    double across;  // from the vertex along the side it ends on
};

// One corner in its own frame, the vertex at the origin: the control and end points of its
// cubics, from (extent, 0) round to (0, extent). Shared by all four corners.
struct CornerShape {
    std::array<Local, 12> points{};
    int count = 0;

    CornerShape(double r, double extent, double easingTurn) {
        const double halfTan = std::tan(easingTurn / 2.0);
        const double sinTurn = std::sin(easingTurn);
        const double cosTurn = std::cos(easingTurn);
        // Where the arc's tangent at its end meets the side, and the handle that gives the
        // cubic the arc's curvature 1 / r there: (2/3) m sin(turn) / k^2 = 1 / r.
        const double tangentMeet = r - r * halfTan;
        const double handle = 0.75 * r * halfTan * (1.0 + halfTan * halfTan);
        const Local arcStart{r - r * sinTurn, r - r * cosTurn};
        const Local arcEnd{arcStart.across, arcStart.along};
        const double diagonal = r - r / std::numbers::sqrt2;

        if (easingTurn > 0.0) {
            add({tangentMeet + handle, 0.0});
            add({tangentMeet, 0.0});
            add(arcStart);
        }
        // The arc in two halves meeting on the diagonal; each half spans quarter - turn.
        const double span = std::numbers::pi / 4.0 - easingTurn;
        const double arcHandle = 4.0 / 3.0 * std::tan(span / 4.0) * r;
        const double sinDiagonal = 1.0 / std::numbers::sqrt2;
        // Moving round the corner, the arc's direction at turn t is (-cos t, sin t).
        add({arcStart.along - arcHandle * cosTurn, arcStart.across + arcHandle * sinTurn});
        add({diagonal + arcHandle * sinDiagonal, diagonal - arcHandle * sinDiagonal});
        add({diagonal, diagonal});
        add({diagonal - arcHandle * sinDiagonal, diagonal + arcHandle * sinDiagonal});
        add({arcEnd.along + arcHandle * sinTurn, arcEnd.across - arcHandle * cosTurn});
        add(arcEnd);
        if (easingTurn > 0.0) {
            add({0.0, tangentMeet});
            add({0.0, tangentMeet + handle});
            add({0.0, extent});
        }
    }

    void add(Local point) { points[std::size_t(count++)] = point; }

    void draw(QPainterPath& path, QPointF vertex, QPointF alongUnit, QPointF acrossUnit) const {
        const auto place = [&](const Local& point) {
            return vertex + alongUnit * point.along + acrossUnit * point.across;
        };
        for (int index = 0; index + 2 < count; index += 3) {
            path.cubicTo(place(points[std::size_t(index)]), place(points[std::size_t(index + 1)]),
                         place(points[std::size_t(index + 2)]));
        }
    }
};

}  // namespace

QPainterPath squircle(const QRectF& input, double radius) {
    const QRectF rect = input.normalized();
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    const double r = std::min(radius, half);
    if (!(r > 0.0)) {
        path.addRect(rect);
        return path;
    }
    const double extent = std::min(kSquircleExtent * r, half);
    const double smoothing = extent / r - 1.0;
    const CornerShape corner(r, extent, smoothing * std::numbers::pi / 4.0);

    const double left = rect.left();
    const double top = rect.top();
    const double right = rect.right();
    const double bottom = rect.bottom();
    path.moveTo(left + extent, top);
    path.lineTo(right - extent, top);
    corner.draw(path, {right, top}, {-1, 0}, {0, 1});
    path.lineTo(right, bottom - extent);
    corner.draw(path, {right, bottom}, {0, -1}, {-1, 0});
    path.lineTo(left + extent, bottom);
    corner.draw(path, {left, bottom}, {1, 0}, {0, -1});
    path.lineTo(left, top + extent);
    corner.draw(path, {left, top}, {0, 1}, {1, 0});
    path.closeSubpath();
    return path;
}

}  // namespace vellutara
