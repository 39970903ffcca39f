/*
 * Evaluates easing curves through QEasingCurve, each built once as a function-local static on
 * first use and shared by later calls. The three cubic functions use Qt's preset types. The other
 * three read the same curve objects that the accessors hand out, so a single computed value and an
 * animation given the curve follow the same shape.
 */
#include "kit/easing.h"

#include <QPointF>

namespace vellutara::kit {

namespace {

QEasingCurve cubicBezier(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) implicitly and has to end at (1, 1), where progress 1 gives the
    // full value.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

double easeOutCubic(double progress) {
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return curve.valueForProgress(progress);
}

double easeInCubic(double progress) {
    static const QEasingCurve curve(QEasingCurve::InCubic);
    return curve.valueForProgress(progress);
}

double easeInOutCubic(double progress) {
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    return curve.valueForProgress(progress);
}

const QEasingCurve& easeInCurve() {
    static const QEasingCurve curve = cubicBezier(0.42, 0.0, 1.0, 1.0);
    return curve;
}

const QEasingCurve& easeOutCurve() {
    static const QEasingCurve curve = cubicBezier(0.0, 0.0, 0.58, 1.0);
    return curve;
}

const QEasingCurve& easeInOutCurve() {
    static const QEasingCurve curve = cubicBezier(0.42, 0.0, 0.58, 1.0);
    return curve;
}

double easeIn(double progress) {
    return easeInCurve().valueForProgress(progress);
}

double easeOut(double progress) {
    return easeOutCurve().valueForProgress(progress);
}

double easeInOut(double progress) {
    return easeInOutCurve().valueForProgress(progress);
}

}  // namespace vellutara::kit
