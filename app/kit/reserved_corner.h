#pragma once

// A corner of an area that something floating over it keeps for itself, as the assistant's
// round button keeps the bottom right of the page area. What stands in the area and must stay
// within reach there (a panel's closing row of buttons, a viewer's zoom controls, the end of
// a scrolling page) asks how much of itself lies under the corner and makes room, and hears
// when the corner is kept, changed or given back.
//
//   kit::ReservedCorner::reserve(pageArea, QSize(72, 72));
//   ...
//   const QRect kept = kit::ReservedCorner::over(panel);  // in the panel's coordinates
//   kit::ReservedCorner::watch(panel, [panel] { makeRoom(panel); });

#include <QMetaObject>
#include <QRect>
#include <QSize>

#include <functional>

class QObject;
class QWidget;

namespace vellutara::kit {

class ReservedCorner {
public:
    ReservedCorner() = delete;

    // Keeps `size` at the bottom-right corner of `area`; an empty size gives it back.
    static void reserve(QWidget* area, QSize size);
    // What `area` keeps now; empty when nothing.
    static QSize keptBy(const QWidget* area);
    // The part of the corners kept by `widget` and its ancestors that overlaps `widget`, in
    // `widget`'s coordinates; empty when none does.
    static QRect over(const QWidget* widget);
    // Runs `changed` after every change of a kept corner, for as long as `context` lives.
    static QMetaObject::Connection watch(QObject* context, std::function<void()> changed);
};

}  // namespace vellutara::kit
