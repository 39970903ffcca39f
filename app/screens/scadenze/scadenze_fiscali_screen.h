#pragma once

// The tax-deadline page: what the firm owes on fixed dates, with the open total, the number
// still open and the nearest due date; each deadline paid through its dialog (the service puts
// the outflow in the bank ledger), its payment undone or the deadline deleted, each after the
// user confirms.

#include "controls/list_follow.h"
#include "models/rec.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <set>

namespace vellutara {

class ModuleScaffold;
class VTable;

//   shell.routes.push_back(_shellRoute(QStringLiteral("/scadenze-fiscali"),
//                                      [](const RouteState&) { return new ScadenzeFiscaliScreen;
//                                      }));
class ScadenzeFiscaliScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionsWidth = 190;

    static QString pageTitle() { return QStringLiteral("Scadenze Fiscali"); }
    static QString pageDescription();

    explicit ScadenzeFiscaliScreen(QWidget* parent = nullptr);
    ~ScadenzeFiscaliScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Listed<Rec>>* body() const { return body_; }
    VTable* table() const { return table_; }

    // Asks first; one request per deadline at a time, whatever the presses.
    QCoro::Task<> _annulla(Rec scadenza);
    QCoro::Task<> _elimina(Rec scadenza);
    void _paga(const Rec& scadenza);

private:
    QWidget* buildContent(const std::vector<Rec>& scadenze);
    QWidget* actions(const Rec& scadenza);
    // Runs `operation` unless one is already running for `id`; the toast says how it went and
    // the list is read again after a success.
    QCoro::Task<> _run(qint64 id, std::function<QCoro::Task<>()> operation, QString success,
                       QString failure);

    ModuleScaffold* scaffold_;
    StatusView<Listed<Rec>>* body_;
    VTable* table_ = nullptr;
    std::set<qint64> running_;
};

}  // namespace vellutara
