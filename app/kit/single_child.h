#pragma once

// Wrappers that hold one child filling them (the theme scope, the aurora, a glass surface)
// swap it the same way: the new child takes the old one's place in the layout, and the old one
// is deleted.

#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace vellutara::kit {

inline void replaceSingleChild(QWidget& host, QPointer<QWidget>& slot, QWidget* child) {
    if (child == slot)
        return;
    delete slot;
    slot = child;
    if (child)
        host.layout()->addWidget(child);
}

}  // namespace vellutara::kit
