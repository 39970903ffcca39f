#pragma once

// Soft shadows under rounded surfaces, given the way the design values give them: colour,
// offset, blur radius and spread. Qt Widgets has no blur of its own to paint with.

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace vellutara {

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0.0;
    // Grows (or, negative, shrinks) the shape before it is blurred.
    double spread = 0.0;
};

enum class ShadowCorners {
    Round,     // circular corners (pills, circles)
    Squircle,  // the superellipse corners of cards, popovers and tooltips
};

// The Gaussian deviation a blur radius stands for: 0.57735 r + 0.5, 0 for no blur.
double blurSigma(double blurRadius);

// How far past `rect` (on its farthest side) the shadow can be seen.
double shadowReach(const BoxShadow& shadow);

// Paints the shadow of the surface `rect` with corners of `radius`. Blurred masks are kept
// for the few sizes last used, so a surface that repaints often does not blur again.
void paintBoxShadow(QPainter& painter, const QRectF& rect, double radius, const BoxShadow& shadow,
                    ShadowCorners corners = ShadowCorners::Round);

}  // namespace vellutara
