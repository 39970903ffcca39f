#pragma once

// The page of one custom module ("/moduli/:id"): its rows in a table with a column per field,
// a form dialog to add and change rows, row deletion, and the removal of the whole module.

#include "kit/providers.h"
#include "models/rec.h"
#include "models/riga_modulo.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QBoxLayout;

namespace vellutara {

class ContentCard;
class StatusError;
class ModuleScaffold;
class VButton;
class VTable;
template <class T>
class StatusView;

// The rows of a module as the page shows them. Rows are not compared, so every new list
// from the service is drawn again.
struct Righe {
    std::vector<RigaModulo> records;
};

// The text of one table cell: "—" for no value or an empty text; "Sì" / "No" for a boolean
// field (true and 1 are "Sì"); a number of a number field in the Italian style; a date text
// of a date field as dd/mm/yyyy; anything else written as text.
QString _cell(const Rec& field, const Json& value);

//   shell.routes.push_back(_shellRoute(QStringLiteral("/moduli/:id"), [](const RouteState& s) {
//       return new ModuloScreen(*routeParamInt(s, QStringLiteral("id")));
//   }));
class ModuloScreen : public QWidget {
    Q_OBJECT
public:
    // What the page shows.
    enum class Shown { waiting, notFound, failed, module };

    static constexpr int kActionsWidth = 80;
    static constexpr double kRowButtonSize = 30.0;
    static constexpr double kRowIconSize = 16.0;

    explicit ModuloScreen(qint64 moduleId, QWidget* parent = nullptr);
    ~ModuloScreen() override;

    qint64 moduleId() const { return moduleId_; }
    Shown shown() const { return shown_; }
    // The frame on show, or null while waiting.
    ModuleScaffold* scaffold() const { return scaffold_; }
    // The module on show, while one is.
    const std::optional<Rec>& instance() const { return instance_; }
    // The rows' status view, while a module is on show.
    StatusView<Righe>* rows() const { return rows_; }
    // The table, once rows have been shown.
    VTable* table() const;
    VButton* newRowButton() const { return newRow_; }
    VButton* removeButton() const { return remove_; }

    QCoro::Task<> deleteRow(qint64 recordId);
    QCoro::Task<> removeModule();
    // The form dialog for a new row (no record) or for `record`.
    void openForm(std::optional<Rec> record);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void instancesChanged();
    void showWaiting();
    void forgetModule();
    void showNotFound();
    void showFailed(const StatusError& error);
    void showModule(const Rec& instance);
    void setBody(QWidget* body);
    QWidget* buildRows(const std::vector<RigaModulo>& records);
    void showRows();

    qint64 moduleId_;
    Shown shown_ = Shown::waiting;
    std::optional<Rec> instance_;
    QBoxLayout* bodyHost_ = nullptr;
    QWidget* body_ = nullptr;
    ModuleScaffold* scaffold_ = nullptr;
    StatusView<Righe>* rows_ = nullptr;
    QPointer<ContentCard> card_;
    QPointer<VTable> table_;
    VButton* newRow_ = nullptr;
    VButton* remove_ = nullptr;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> istanze_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<RigaModulo>>> righe_;
};

}  // namespace vellutara
