#pragma once

// The page the router shows, inside the frame, for a location the App has no page for (a link
// to a page that is gone, a record id that is not a number): the frame's sidebar, bars and
// home tile stay at hand to lead the user back.

#include "layout/module_scaffold.h"

#include <QString>

namespace vellutara {

class PageNotFound : public ModuleScaffold {
    Q_OBJECT
public:
    // `location` is the one asked for, shown as it was given.
    explicit PageNotFound(QString location, QWidget* parent = nullptr);

    const QString& location() const { return location_; }

    static QString title();
    static QString note();

private:
    QString location_;
};

}  // namespace vellutara
