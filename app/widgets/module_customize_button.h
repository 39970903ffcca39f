#pragma once

// The "Personalizza" button of a module page's header and the dialog it opens, in which the
// user picks the module's title, which fields and blocks show and in which order, and the
// density of its rows. The choices are saved on the service one by one, as they are made.
//
//   auto* personalizza = new ModuleCustomizeButton(
//       QStringLiteral("clienti"),
//       {{QStringLiteral("identita"), QStringLiteral("Identità")},
//        {QStringLiteral("indirizzo"), QStringLiteral("Indirizzo")}});
//   header->addWidget(personalizza);

#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "core/anagrafiche_api.h"
#include "core/lucide_icons.h"
#include "kit/providers.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;

namespace vellutara {

class CappedScroll;
class VSwitch;
class VTextField;

// The label to show for each field or block key ("indirizzo" → "Indirizzo").
using ModuleLabels = QMap<QString, QString>;

// One row of a visibility list.
struct VisibilityRow {
    QString key;
    QString label;
    bool visible = false;
    bool operator==(const VisibilityRow&) const = default;
};

// The rows of the list of `kind` ("fields" or "widgets"): the chosen keys in their stored
// order, visible (the schema's default when nothing is stored), then the other options of the
// schema in their order, hidden.
std::vector<VisibilityRow> _merged(const ModuleUi& ui, const QString& kind,
                                   const ModuleLabels& labels);

class ModuleCustomizeButton : public VButton {
    Q_OBJECT
public:
    static constexpr char32_t kIcon = lucide::kSlidersHorizontal;

    ModuleCustomizeButton(QString moduleKey, ModuleLabels labels, QWidget* parent = nullptr);

    const QString& moduleKey() const { return moduleKey_; }
    const ModuleLabels& labels() const { return labels_; }

private:
    QCoro::Task<> open();

    QString moduleKey_;
    ModuleLabels labels_;
};

// One tile of a visibility list: up, down, the label, the switch.
class VisibilityTile : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 14.0;
    static constexpr int kLabelSize = 14;

    explicit VisibilityTile(const VisibilityRow& row, QWidget* parent = nullptr);

    const VisibilityRow& row() const { return row_; }
    VIconButton* upButton() const { return up_; }
    VIconButton* downButton() const { return down_; }
    VSwitch* visibleSwitch() const { return switch_; }
    QLabel* labelWidget() const { return label_; }
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VisibilityRow row_;
    VIconButton* up_;
    VIconButton* down_;
    QLabel* label_;
    VSwitch* switch_;
};

// The dialog "Personalizza modulo": it follows the module's preferences while open and saves
// each change at once.
class CustomizeDialog : public VDialogFrame {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 460.0;
    static constexpr int kTileGap = 6;

    CustomizeDialog(kit::ProviderContainer& container, QString moduleKey, ModuleLabels labels,
                    QWidget* parent = nullptr);
    ~CustomizeDialog() override;

    // Null while the preferences are loading.
    VTextField* titleField() const { return titleField_; }
    VButton* saveTitleButton() const { return saveTitle_; }
    QList<VisibilityTile*> tiles(const QString& kind) const;
    QList<VButton*> densityButtons() const;
    // The section captions shown, top to bottom.
    QStringList sectionLabels() const;
    bool isLoading() const { return loading_; }
    const std::optional<QString>& editedTitle() const { return editedTitle_; }

    void _toggle(const QString& kind, const std::vector<VisibilityRow>& rows, const QString& key,
                 bool visible);
    void _move(const QString& kind, const std::vector<VisibilityRow>& rows, int index, int step);

private:
    CustomizeDialog(kit::ProviderContainer& container, QString moduleKey, ModuleLabels labels,
                    CappedScroll* body, QWidget* parent);
    void rebuild();
    QWidget* buildContent(const ModuleUi& ui);
    QWidget* _list(const QString& kind, const std::vector<VisibilityRow>& rows);
    QWidget* densityRow(const ModuleUi& ui);
    void setEditedTitle(std::optional<QString> title);
    QCoro::Task<> _set(QString prefKey, Json value);

    QString moduleKey_;
    ModuleLabels labels_;
    // Used only while the dialog stands in its window, which holds the container.
    kit::ProviderContainer& container_;
    kit::ProviderSubscription<kit::AsyncValue<ModuleUi>> ui_;
    // The title being edited: absent until the user types in the field after the last save.
    std::optional<QString> editedTitle_;
    // What the content was built from; absent while the spinner shows.
    std::optional<ModuleUi> shown_;
    CappedScroll* scroll_;
    QWidget* content_ = nullptr;
    VTextField* titleField_ = nullptr;
    VButton* saveTitle_ = nullptr;
    bool loading_ = true;
};

}  // namespace vellutara
