#pragma once

// The superellipse ("continuous corner") shape of the system's surfaces: glass, cards,
// fields, menus, popovers, tooltips and dialogs all draw and clip with this one path.
//
// The approximation. A corner of radius r begins L = 1.28 r from the rectangle's vertex on
// each side (a plain rounded corner begins at r). Between, it turns through 90 degrees in
// three pieces: a cubic Bezier that leaves the straight side with zero curvature, a circular
// arc of radius r over the middle 90 (1 - s) degrees, and the mirror cubic into the next
// side, where s = L / r - 1 is the smoothing (0.28) and each cubic takes 45 s degrees of the
// turn. Each cubic starts on the side with its first control point there too, has its second
// where the arc's tangent meets the side, and a handle chosen so that it reaches the arc
// with the arc's curvature: curvature is continuous all round, which is what tells a
// superellipse from a rounded rectangle. The arc is drawn as two cubics meeting on the
// corner's diagonal, at the same point as a circular corner of radius r.
//
// Small rectangles: the radius is at most half the shorter side, and L at most half of it
// too; when L has to shrink, the smoothing shrinks with it, down to a plain circular corner
// (s = 0), so a radius of half the height gives a stadium.
//
// Cost: four trigonometric calls and at most 21 segments (one move, four sides, sixteen
// cubics), no allocation beyond the path. Callers that paint often keep the path per size.

#include <QPainterPath>
#include <QRectF>

namespace vellutara {

// How far along each side a corner begins, in radii, before clamping.
inline constexpr double kSquircleExtent = 1.28;

// The closed outline of `rect` with superellipse corners of `radius`, clockwise from the top
// side. A radius of 0 or less gives the rectangle; an empty rectangle gives an empty path.
QPainterPath squircle(const QRectF& rect, double radius);

}  // namespace vellutara
