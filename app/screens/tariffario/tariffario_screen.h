#pragma once

// The price-list page: the general list, each client's list and each site's list as cards,
// found by a search text; each list's items grouped by category, moved within their group,
// edited in the item form, deleted at once, and printed. The new-list dialog starts a client
// or site list, empty or as a copy of an existing list.

#include "controls/list_follow.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "models/tariffario.h"
#include "screens/tariffario/nuovo_scope.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace vellutara {

class ModuleScaffold;
class PhoneObserver;
class VButton;
template <class T>
class StatusView;

//   shell.routes.push_back(_shellRoute(QStringLiteral("/tariffario"),
//                                      [](const RouteState&) { return new TariffarioScreen; }));
class TariffarioScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardGap = 16;
    // From this body width on, the cards stand two to a row.
    static constexpr int kTwoColumnsFrom = 1100;
    // Cards and rows are widgets, built a step at a time: a list of a hundred thousand items
    // built whole held the window for minutes. A card shows its first fifty rows; a step of
    // cards is as many as show two hundred rows between them, and at least one.
    static constexpr int kRowsPerStep = 50;
    static constexpr int kRowsAtOnce = 200;

    static QString pageTitle() { return QStringLiteral("Tariffario"); }
    static QString pageDescription();
    static QString nessunaVoce() { return QStringLiteral("Nessuna voce ancora."); }

    // One list as its card shows it, with what the registry says of its client and site.
    struct Card {
        ListaTariffario lista;
        QString key;
        QString title;
        QString subtitle;
        TariffarioScope scope;
        std::optional<Cliente> cliente;
        std::optional<Cantiere> cantiere;
    };
    // Every list, with its names from the registry.
    static std::vector<Card> cards(const std::vector<Rec>& voci,
                                   const std::vector<Cliente>& clienti,
                                   const std::vector<Cantiere>& cantieri);
    // The starting points the new-list dialog offers.
    static std::vector<CloneSource> cloneSources(const std::vector<Card>& cards);

    explicit TariffarioScreen(QWidget* parent = nullptr);
    ~TariffarioScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Listed<Rec>>* body() const { return body_; }
    QString search() const { return search_; }
    void setSearch(const QString& search);
    std::vector<Cliente> clienti() const;
    std::vector<Cantiere> cantieri() const;

    void _refresh();
    void _openEdit(TariffarioScope scope, std::optional<Rec> voce);
    void _apriNuovoScope();
    void _stampa(const Card& card);
    QCoro::Task<> _elimina(Rec voce);
    QCoro::Task<> _sposta(std::vector<Rec> gruppo, int at, int step);
    QCoro::Task<> _creaLista(TariffarioScope scope, std::vector<Rec> voci);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* buildCards(const std::vector<Rec>& voci);
    QWidget* card(const Card& card, std::vector<Rec> shown, bool phone);
    QWidget* row(TariffarioScope scope, const std::shared_ptr<const GruppoVoci>& gruppo, int at,
                 bool movable, bool phone);
    std::vector<Rec> voci() const;

    QString search_;
    // How many cards, and of each card (by its key) how many rows, the presses on "Mostra…"
    // have built: a page built again after a change shows as many, and stays where it was.
    int cardsOpen_ = 0;
    QHash<QString, int> rowsOpen_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cliente>>> clienti_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cantiere>>> cantieri_;
    ModuleScaffold* scaffold_;
    StatusView<Listed<Rec>>* body_;
    PhoneObserver* phone_;
    QPointer<QScrollArea> scroll_;
    VButton* nuovo_;
};

}  // namespace vellutara
