#pragma once

// The page of the "Documenti" entry: names what the area will explore and, until it does,
// sends the user to the assistant chat, which already answers on the same documents.

#include "core/lucide_icons.h"
#include "layout/module_scaffold.h"

#include <QString>

class QLabel;

namespace vellutara {

class DocumentsScreen : public ModuleScaffold {
    Q_OBJECT
public:
    static constexpr char32_t kIcon = lucide::kFileText;
    static constexpr int kIconSize = 20;
    static constexpr int kIconGap = 12;
    static constexpr int kPadding = 24;
    static constexpr int kTextSize = 14;

    explicit DocumentsScreen(QWidget* parent = nullptr);

    static QString pageTitle();
    static QString pageDescription();
    static QString hint();

    // The hint's text line, for whoever needs to read or measure it.
    QLabel* hintLabel() const { return hint_; }

private:
    DocumentsScreen(QLabel* hint, QWidget* parent);

    QLabel* hint_;
};

}  // namespace vellutara
