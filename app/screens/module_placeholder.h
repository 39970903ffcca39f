#pragma once

// The page the router shows for a module whose screen has not been written yet: the module's
// name as the page title and a note that the module comes later.

#include "core/lucide_icons.h"
#include "layout/module_scaffold.h"

#include <QString>

namespace vellutara {

// The body of the router's stand-in pages: the icon, the heading and the note under it, centred
// as one block that wraps as one piece on a narrow page.
QWidget* placeholderBlock(char32_t icon, const QString& heading, const QString& note);

class ModulePlaceholder : public ModuleScaffold {
    Q_OBJECT
public:
    static constexpr char32_t kIcon = lucide::kHammer;

    explicit ModulePlaceholder(const QString& name, QWidget* parent = nullptr);

    QString name() const { return title(); }

    // The heading under the icon: the name in quotation marks, then what is happening to it.
    static QString heading(const QString& name);
    static QString note();
};

}  // namespace vellutara
