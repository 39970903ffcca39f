#include "core/squircle.h"
#include "suite_main.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>

using vellutara::kSquircleExtent;
using vellutara::squircle;

namespace {

constexpr double kTolerance = 1e-6;

bool pointsNear(QPointF a, QPointF b, double tolerance = kTolerance) {
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

// The points the outline passes through: segment ends, without control points.
std::vector<QPointF> onCurvePoints(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.type == QPainterPath::CurveToElement) {
            i += 2;
            points.emplace_back(path.elementAt(i));
        } else {
            points.emplace_back(element);
        }
    }
    return points;
}

bool passesThrough(const QPainterPath& path, QPointF point) {
    const std::vector<QPointF> points = onCurvePoints(path);
    return std::any_of(points.begin(), points.end(),
                       [&](QPointF p) { return pointsNear(p, point); });
}

// Every element point, control points included, mirrored, is again one of them.
bool mirrorsOnto(const QPainterPath& path, const std::function<QPointF(QPointF)>& mirror) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i));
    return std::all_of(points.begin(), points.end(), [&](QPointF point) {
        return std::any_of(points.begin(), points.end(),
                           [&](QPointF other) { return pointsNear(other, mirror(point)); });
    });
}

// The enclosed area, from the outline walked in fine steps.
double area(const QPainterPath& path) {
    QPolygonF polygon;
    for (int step = 0; step < 4000; ++step) polygon << path.pointAtPercent(step / 4000.0);
    double twice = 0.0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2.0;
}

}  // namespace

class TestSquircle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shapeFitsItsRectangle_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("radius");
        QTest::newRow("card") << QRectF(0, 0, 320, 180) << 22.0;
        QTest::newRow("offset, fractional") << QRectF(10.5, 20.25, 64, 40) << 16.0;
        QTest::newRow("tall") << QRectF(-30, 5, 44, 300) << 26.0;
        QTest::newRow("radius larger than the rectangle") << QRectF(0, 0, 6, 4) << 16.0;
        QTest::newRow("square circle") << QRectF(0, 0, 30, 30) << 15.0;
        QTest::newRow("no radius") << QRectF(3, 4, 50, 20) << 0.0;
        QTest::newRow("negative radius") << QRectF(3, 4, 50, 20) << -5.0;
    }
    void shapeFitsItsRectangle() {
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        const QPainterPath path = squircle(rect, radius);
        const QRectF bounds = path.boundingRect();
        QVERIFY(pointsNear(bounds.topLeft(), rect.topLeft()));
        QVERIFY(pointsNear(bounds.bottomRight(), rect.bottomRight()));
        // No control point strays outside either, so clipping and shadows stay inside.
        QVERIFY(pointsNear(path.controlPointRect().topLeft(), rect.topLeft()));
        QVERIFY(pointsNear(path.controlPointRect().bottomRight(), rect.bottomRight()));
        QVERIFY(path.contains(rect.center()));
        if (radius > 0)
            QVERIFY(!path.contains(rect.topLeft() + QPointF(0.2, 0.2)));
    }

    void shapeIsSymmetric_data() { shapeFitsItsRectangle_data(); }
    void shapeIsSymmetric() {
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        const QPainterPath path = squircle(rect, radius);
        const QPointF c = rect.center();
        QVERIFY(mirrorsOnto(path, [&](QPointF p) { return QPointF(2 * c.x() - p.x(), p.y()); }));
        QVERIFY(mirrorsOnto(path, [&](QPointF p) { return QPointF(p.x(), 2 * c.y() - p.y()); }));
    }

    // The corner leaves each side 1.28 radii from the vertex and crosses the diagonal where
    // a circular corner of the same radius would.
    void cornerPoints() {
        const QRectF rect(10, 20, 200, 100);
        const double r = 20;
        const double extent = kSquircleExtent * r;
        const double diagonal = r - r / std::numbers::sqrt2;
        const QPainterPath path = squircle(rect, r);
        for (const QPointF point :
             {QPointF(10 + extent, 20), QPointF(210 - extent, 20), QPointF(210, 20 + extent),
              QPointF(210, 120 - extent), QPointF(10 + extent, 120), QPointF(10, 20 + extent)}) {
            QVERIFY2(passesThrough(path, point),
                     qPrintable(QString("%1,%2").arg(point.x()).arg(point.y())));
        }
        QVERIFY(passesThrough(path, {10 + diagonal, 20 + diagonal}));
        QVERIFY(passesThrough(path, {210 - diagonal, 120 - diagonal}));
        QVERIFY(path.contains({10 + diagonal + 0.05, 20 + diagonal + 0.05}));
        QVERIFY(!path.contains({10 + diagonal - 0.05, 20 + diagonal - 0.05}));
    }

    // Where one piece meets the next the outline keeps its direction: no kinks.
    void outlineHasNoKinks_data() { shapeFitsItsRectangle_data(); }
    void outlineHasNoKinks() {
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        if (radius <= 0)
            return;  // a plain rectangle has its corners
        const QPainterPath path = squircle(rect, radius);
        const int count = path.elementCount();
        const auto point = [&](int i) {
            return QPointF(path.elementAt((i + count) % count));
        };
        const auto direction = [](QPointF from, QPointF to) {
            const QPointF d = to - from;
            return d / std::hypot(d.x(), d.y());
        };
        // The closing element returns to the start; the start continues like the end.
        for (int i = 1; i < count; ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            const bool endOfCurve = element.type == QPainterPath::CurveToDataElement &&
                                    path.elementAt(i - 1).type == QPainterPath::CurveToDataElement;
            const bool endOfLine = element.type == QPainterPath::LineToElement;
            if (!endOfCurve && !endOfLine)
                continue;
            if (i + 1 >= count)
                break;
            const QPointF in = direction(point(i - 1), point(i));
            const QPointF out = direction(point(i), point(i + 1));
            QVERIFY2(std::abs(in.x() * out.y() - in.y() * out.x()) < 1e-6 &&
                         in.x() * out.x() + in.y() * out.y() > 0,
                     qPrintable(QString("kink at element %1").arg(i)));
        }
    }

    // The mark of a continuous corner: curvature runs without a jump from the straight side
    // (none) round the corner and back, where a rounded rectangle jumps to 1 / r at once.
    void curvatureIsContinuous() {
        const double r = 20;
        const QPainterPath path = squircle(QRectF(0, 0, 200, 100), r);
        struct Cubic {
            QPointF p0, p1, p2, p3;
        };
        const auto cross = [](QPointF a, QPointF b) {
            return a.x() * b.y() - a.y() * b.x();
        };
        const auto length = [](QPointF a) {
            return std::hypot(a.x(), a.y());
        };
        const auto startCurvature = [&](const Cubic& c) {
            return 2.0 / 3.0 * std::abs(cross(c.p1 - c.p0, c.p2 - c.p1)) /
                   std::pow(length(c.p1 - c.p0), 3);
        };
        const auto endCurvature = [&](const Cubic& c) {
            return 2.0 / 3.0 * std::abs(cross(c.p2 - c.p1, c.p3 - c.p2)) /
                   std::pow(length(c.p3 - c.p2), 3);
        };
        // Per corner, the cubics in order; a line between corners ends a run.
        std::vector<std::vector<Cubic>> corners(1);
        QPointF current(path.elementAt(0));
        for (int i = 1; i < path.elementCount(); ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            if (element.type == QPainterPath::CurveToElement) {
                const Cubic cubic{current, element, path.elementAt(i + 1), path.elementAt(i + 2)};
                corners.back().push_back(cubic);
                current = cubic.p3;
                i += 2;
            } else {
                if (!corners.back().empty())
                    corners.emplace_back();
                current = element;
            }
        }
        if (corners.back().empty())
            corners.pop_back();
        QCOMPARE(corners.size(), std::size_t(4));
        for (const std::vector<Cubic>& corner : corners) {
            QCOMPARE(corner.size(), std::size_t(4));
            QVERIFY(startCurvature(corner.front()) < 1e-9);
            QVERIFY(endCurvature(corner.back()) < 1e-9);
            for (std::size_t j = 1; j < corner.size(); ++j) {
                const double before = endCurvature(corner[j - 1]);
                const double after = startCurvature(corner[j]);
                QVERIFY2(std::abs(before - after) < 0.01 / r,
                         qPrintable(QString("%1 then %2").arg(before).arg(after)));
                QVERIFY(std::abs(after - 1.0 / r) < 0.01 / r);
            }
        }
    }

    // When the rectangle is too small for the corners, the radius and then the smoothing
    // give way: half the height as the radius draws a stadium.
    void smallRectanglesClampTheCorners() {
        const QRectF pill(0, 0, 40, 20);
        const QPainterPath stadium = squircle(pill, 10);
        QVERIFY(passesThrough(stadium, {10, 0}));
        QVERIFY(passesThrough(stadium, {0, 10}));
        QVERIFY(std::abs(area(stadium) - (20 * 20 + std::numbers::pi * 100)) < 0.5);
        QCOMPARE(squircle(pill, 80), stadium);

        // Room for the radius, not for the full extent: the corner starts at half the side.
        const QPainterPath squeezed = squircle(pill, 9);
        QVERIFY(passesThrough(squeezed, {10, 0}));
        QVERIFY(
            passesThrough(squeezed, {9 - 9 / std::numbers::sqrt2, 9 - 9 / std::numbers::sqrt2}));
    }

    void emptyRectangleGivesNoShape() {
        QVERIFY(squircle(QRectF(5, 5, 0, 30), 8).isEmpty());
        QVERIFY(squircle(QRectF(), 8).isEmpty());
        // A rectangle given corner to corner the other way round is the same rectangle.
        QCOMPARE(squircle(QRectF(100, 50, -100, -50), 12).boundingRect(),
                 squircle(QRectF(0, 0, 100, 50), 12).boundingRect());
    }
};

VELLUTARA_TEST_MAIN(TestSquircle)
#include "tst_squircle.moc"
