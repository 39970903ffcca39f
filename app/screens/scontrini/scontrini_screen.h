#pragma once

// The expenses and receipts page: one calendar month of receipts at a time, grouped by client
// and then by site with their counts and totals. From it a receipt is registered, its file
// viewed or linked, the invoice it came from opened, a receipt deleted, and the month's
// receipts sheet of a client or of one site opened in the module panel. A month seen before is
// shown again at once; every change the page makes reads its month again.

#include "core/scontrini_api.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "models/session.h"
#include "screens/scontrini/scontrini_mese.h"
#include "screens/scontrini/scontrino_row.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vellutara {

class ModuleScaffold;
class MonthNavigator;
class VButton;
template <class T>
class StatusView;

// What a receipts sheet is made of: the client, the site or none for all of its sites, their
// receipts of the month in the list's order, and the month.
struct ModuloScontriniDati {
    Cliente cliente;
    std::optional<Cantiere> cantiere;
    std::vector<Rec> scontrini;
    QDate month;
};

// The dialogs and the panel the page opens, given by the route table. Without one, the
// buttons that open it stay disabled.
struct ScontriniDialoghi {
    // The new-receipt dialog, with the clients known now and the page's re-read.
    std::function<void(QWidget* context, std::vector<Cliente> clienti,
                       std::function<void()> onChanged)>
        nuovoScontrino;
    // The dialog that links a OneDrive file to a receipt without one.
    CollegaFileScontrino collegaFile;
    // The receipts sheet panel, shown in the module panel over the page.
    std::function<QWidget*(ModuloScontriniDati dati)> modulo;
};

//   shell.routes.push_back(_shellRoute(QStringLiteral("/scontrini"),
//                                      [](const RouteState&) { return new ScontriniScreen; }));
class ScontriniScreen : public QWidget {
    Q_OBJECT
public:
    static QString pageTitle() { return QStringLiteral("Spese e Scontrini"); }
    static QString pageDescription();
    static QString emptyTitle() { return QStringLiteral("Nessuno scontrino in questo mese"); }

    explicit ScontriniScreen(ScontriniDialoghi dialoghi = {}, QWidget* parent = nullptr);
    ~ScontriniScreen() override;

    QDate month() const { return month_; }
    void setMonth(QDate month);
    QString _key() const;

    // What the page shows now, from the month's last answer.
    const std::vector<Scontrino>& scontrini() const;
    const std::vector<GruppoCliente>& gruppi() const;
    std::vector<Cliente> clienti() const;
    std::vector<Cantiere> cantieri() const;
    QHash<qint64, QString> clientiById() const;
    QHash<qint64, QString> cantieriById() const;
    bool hasActiveCompany() const;

    ModuleScaffold* scaffold() const { return scaffold_; }
    MonthNavigator* navigator() const { return navigator_; }
    StatusView<std::shared_ptr<const MeseScontrini>>* body() const { return body_; }
    VButton* nuovoButton() const { return nuovo_; }
    // The client cards on show, in order; each is named "cliente-" and the client id.
    QList<QWidget*> cards() const;
    QList<ScontrinoRow*> rows() const;
    ScontrinoRow* row(qint64 id) const;

    void _refresh();
    void modulo(qint64 clienteId, std::optional<qint64> cantiereId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void watchMonth();
    void showLoad();
    QWidget* buildContent();
    void fillContent(bool building);
    // A client's card and a site's block of `mese`, which the rows made later hold.
    QWidget* clientSection(const std::shared_ptr<const MeseScontrini>& mese,
                           const GruppoCliente& gruppo, const QHash<qint64, QString>& clienti,
                           const QHash<qint64, QString>& cantieri);
    QWidget* siteBlock(const std::shared_ptr<const MeseScontrini>& mese, qint64 clienteId,
                       const GruppoCantiere& cantiere, const QHash<qint64, QString>& cantieri);
    // The re-read handed to the dialogs and the rows: the month on show while the page lives,
    // else the month it was made for, so a month kept in the cache never shows a stale list.
    std::function<void()> changeCallback();
    void openNuovo();

    ScontriniDialoghi dialoghi_;
    QDate month_;
    // Never null: an empty month until one is read.
    std::shared_ptr<const MeseScontrini> mese_;

    kit::ProviderSubscription<kit::AsyncValue<std::shared_ptr<const MeseScontrini>>> meseRead_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cliente>>> clienti_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cantiere>>> cantieri_;
    kit::ProviderSubscription<AuthState> auth_;

    ModuleScaffold* scaffold_;
    MonthNavigator* navigator_;
    StatusView<std::shared_ptr<const MeseScontrini>>* body_;
    VButton* nuovo_;
    QPointer<QScrollArea> scroll_;
    QPointer<QWidget> list_;
};

}  // namespace vellutara
