#pragma once

// The bank ledger: the real movements of the firm's account one calendar month at a time,
// with the opening balance, the month's inflows and outflows, the balance (as of today for
// the month in progress) and each movement's running balance. Manual movements are added
// through their dialog and deleted from their row; every other movement is the service's.

#include "models/scadenze.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <set>

namespace vellutara {

class ModuleScaffold;
class MonthNavigator;
class PhoneObserver;
class VTable;
template <class T>
class StatusView;

// One month's answer with the month it was asked for, and the balance its last card shows
// (saldoMostrato).
struct MeseMostrato {
    QDate month;
    MeseConto conto;
    Money saldo;
};

//   shell.routes.push_back(_shellRoute(QStringLiteral("/conto-bancario"),
//                                      [](const RouteState&) { return new ContoScreen; }));
class ContoScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionsWidth = 60;

    static QString pageTitle() { return QStringLiteral("Conto Bancario"); }
    static QString pageDescription();

    explicit ContoScreen(QWidget* parent = nullptr);
    ~ContoScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<MeseMostrato>* body() const { return body_; }
    MonthNavigator* navigator() const { return navigator_; }
    // The first day of the month shown.
    QDate month() const { return month_; }
    void setMonth(QDate first);
    VTable* table() const { return table_; }

    // Asks for the month shown unless its load is the one kept.
    void _load();
    // Forgets the kept load and asks again.
    void _reload();
    QCoro::Task<> _elimina(Rec movimento);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> fetch(int serial, QDate month);
    QWidget* buildContent(const MeseMostrato& mese);
    QWidget* desktop(const MeseMostrato& mese);
    QWidget* phone(const MeseMostrato& mese);
    QWidget* deleteButton(const Rec& movimento);

    QDate month_;
    // The month (its first day) of the load kept, and the number of the last load asked for:
    // an answer for an earlier one is dropped.
    std::optional<QDate> loadedFor_;
    int serial_ = 0;
    std::set<qint64> deleting_;
    ModuleScaffold* scaffold_;
    MonthNavigator* navigator_;
    StatusView<MeseMostrato>* body_;
    PhoneObserver* phone_;
    VTable* table_ = nullptr;
};

}  // namespace vellutara
