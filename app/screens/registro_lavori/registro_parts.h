#pragma once

// The pieces of the work register page besides the calendar: the entry row with its edit and
// delete buttons, the per-client summary cards with a tile per site, the day panel of the
// phone form, and the bodies of the day and site dialogs, which follow the month's entries
// while they are open.

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "models/registro_mese.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QGridLayout;
class QVBoxLayout;

namespace vellutara {

class ToneText;
class VButton;
class VIconButton;

// The small line under an entry: work hours, travel, kilometres and the day's amount.
QString voceDettaglio(const Rec& voce);

// One entry: its short date and label, its figures and billing state, edit and delete. The
// delete goes at once; its toast is skipped when the row has gone meanwhile, the after-delete
// action runs all the same.
class VoceRow : public QWidget {
    Q_OBJECT
public:
    VoceRow(Rec voce, QString label, std::function<void(const Rec&)> onEdit,
            std::function<void()> afterDelete, QWidget* parent = nullptr);

    const Rec& voce() const { return voce_; }
    QString title() const;
    VIconButton* editButton() const { return edit_; }
    VIconButton* deleteButton() const { return delete_; }

    QCoro::Task<> _elimina();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rec voce_;
    QString label_;
    std::function<void()> afterDelete_;
    VIconButton* edit_;
    VIconButton* delete_;
};

// What a client's summary card shows.
struct ClienteCardView {
    struct Tile {
        qint64 cantiereId = 0;
        QString nome;
        Totali totali;
        bool operator==(const Tile&) const = default;
    };
    qint64 clienteId = 0;
    QString nome;
    // The client is in the client list: its hour sheet can be made.
    bool conosciuto = false;
    bool documenti = false;
    Totali totali;
    std::vector<Tile> tiles;
    bool operator==(const ClienteCardView&) const = default;

    // The cards of a month, in the order the clients first occur; the tiles follow the order
    // of the site list and leave out sites it does not know (such as 0).
    static std::vector<ClienteCardView> of(const MeseLavori& mese,
                                           const QHash<qint64, QString>& clienti,
                                           const std::vector<Cantiere>& cantieri, bool documenti);
};

class ClienteCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoTiles = 480;
    static constexpr int kTileGap = 8;
    // The least width the client's name and figures keep beside the button.
    static constexpr int kHeaderTextRoom = 240;

    ClienteCard(ClienteCardView view, std::function<void(qint64)> onModulo,
                std::function<void(qint64, qint64)> onTile, QWidget* parent = nullptr);

    const ClienteCardView& view() const { return view_; }
    // Takes the figures of `view` in place when it shows the same client and sites; false
    // (nothing changed) otherwise.
    bool update(const ClienteCardView& view);
    QString riga() const;
    VButton* moduloButton() const { return modulo_; }
    QList<QWidget*> tiles() const { return tiles_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTiles();

    ClienteCardView view_;
    VButton* modulo_;
    ToneText* line_;
    ToneText* amount_;
    QList<QWidget*> tiles_;
    QGridLayout* grid_;
    int columns_ = 0;
};

// The summary cards, one or two per row; a card is made again only when what it shows changed.
class Riepilogo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumns = 1024;
    static constexpr int kGap = 16;

    Riepilogo(std::function<void(qint64)> onModulo, std::function<void(qint64, qint64)> onTile,
              QWidget* parent = nullptr);

    void setCards(std::vector<ClienteCardView> views);
    QList<ClienteCard*> cards() const { return order_; }
    ClienteCard* card(qint64 clienteId) const;
    ToneText* emptyText() const { return empty_; }
    int rebuilt() const { return rebuilt_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    std::function<void(qint64)> onModulo_;
    std::function<void(qint64, qint64)> onTile_;
    std::map<qint64, ClienteCard*> cards_;
    QList<ClienteCard*> order_;
    ToneText* empty_;
    QGridLayout* grid_;
    int columns_ = 0;
    int rebuilt_ = 0;
};

// The callbacks the day and site views share with the page.
struct RegistroAzioni {
    std::function<void(const QString& giorno, std::optional<qint64> clienteId,
                       std::optional<qint64> cantiereId)>
        add;
    std::function<void(const Rec&)> edit;
};

// The list of a day (the phone day panel and the day dialog): a header, the entries, or the
// empty text.
class GiornoView : public QWidget {
    Q_OBJECT
public:
    GiornoView(RegistroAzioni azioni, std::function<void()> afterDelete, QWidget* parent = nullptr);

    void show(const QString& giorno, const std::vector<Rec>& voci,
              const QHash<qint64, QString>& clienti, const QHash<qint64, QString>& cantieri);
    QString giorno() const { return giorno_; }
    QString titolo() const;
    QString sottotitolo() const;
    QList<VoceRow*> rows() const;
    VIconButton* addButton() const { return add_; }

private:
    RegistroAzioni azioni_;
    std::function<void()> afterDelete_;
    QString giorno_;
    ToneText* title_;
    ToneText* subtitle_;
    VIconButton* add_;
    QVBoxLayout* list_;
};

// The body of the day dialog: the day's entries, followed while the dialog is open.
class DayDetail : public QWidget {
    Q_OBJECT
public:
    DayDetail(kit::ProviderContainer& container, QString giorno, QDate month,
              QHash<qint64, QString> clienti, QHash<qint64, QString> cantieri,
              RegistroAzioni azioni, QWidget* parent = nullptr);

    QString titolo() const;
    QString sottotitolo() const;
    QList<VoceRow*> rows() const;

private:
    void showVoci();

    QString giorno_;
    kit::FutureProvider<std::shared_ptr<const MeseLavori>> provider_;
    QHash<qint64, QString> clienti_;
    QHash<qint64, QString> cantieri_;
    RegistroAzioni azioni_;
    kit::ProviderSubscription<kit::AsyncValue<std::shared_ptr<const MeseLavori>>> voci_;
    ToneText* subtitle_;
    QVBoxLayout* list_;
};

// The body of the site dialog: the site's entries of the month, latest day first.
class CantiereDetail : public QWidget {
    Q_OBJECT
public:
    CantiereDetail(kit::ProviderContainer& container, qint64 clienteId, qint64 cantiereId,
                   QDate month, QString clienteNome, QString cantiereNome,
                   std::optional<std::function<void()>> onModulo, RegistroAzioni azioni,
                   QWidget* parent = nullptr);

    QString titolo() const;
    QString sottotitolo() const;
    QList<VoceRow*> rows() const;
    VButton* moduloButton() const { return modulo_; }
    VButton* addButton() const { return add_; }

private:
    void showVoci();

    qint64 clienteId_;
    qint64 cantiereId_;
    QString clienteNome_;
    QString cantiereNome_;
    kit::FutureProvider<std::shared_ptr<const MeseLavori>> provider_;
    RegistroAzioni azioni_;
    kit::ProviderSubscription<kit::AsyncValue<std::shared_ptr<const MeseLavori>>> voci_;
    ToneText* subtitle_;
    QVBoxLayout* list_;
    VButton* modulo_ = nullptr;
    VButton* add_;
};

}  // namespace vellutara
