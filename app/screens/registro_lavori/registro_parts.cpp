/*
 * Builds the lists, tiles and cards that show work entries, with a short line of totals on each.
 * Riepilogo keeps a ClienteCard per client and hands it new figures in place where it can.
 * GiornoView is filled by its owner through show, while DayDetail and CantiereDetail watch the
 * month's provider themselves and refill when it changes. These three use the same helpers to
 * clear a list, add VoceRow widgets in steps and find them again. A VoceRow deletes its own entry
 * through the API and then runs the callback it was given, which in the two dialogs invalidates
 * the provider and so leads back to showVoci.
 */
#include "screens/registro_lavori/registro_parts.h"

#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/more_in_steps.h"
#include "controls/pair_row.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/registro_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "screens/registro_lavori/registro_colours.h"
#include "screens/registro_lavori/registro_format.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {

namespace {

using namespace kit::tree;

// Passed as a function rather than a colour, so the value comes from whichever tokens the text is
// drawn with.
QColor _partsMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

ToneText* _partsText(const QString& value, double size, QFont::Weight weight = QFont::Normal,
                     std::function<QColor(const VTokens&)> colour = {}, int maxLines = 0) {
    return new ToneText(
        value,
        {.pixelSize = size, .weight = weight, .maxLines = maxLines, .colour = std::move(colour)});
}

// Ends with a separator on purpose: the client card puts the amount right after it as a second,
// bold text.
QString _riga(const Totali& totali) {
    return oreFmt(totali.oreLavoro) + QStringLiteral(" lavoro · ") + oreFmt(totali.oreViaggio) +
           QStringLiteral(" viaggio · ");
}

// The hours and the amount come from Giornata::of over the entries passed in, so the same line
// serves a single day and a site's whole month.
QString _giornata(const std::vector<Rec>& voci) {
    const Giornata giornata = Giornata::of(voci);
    return oreFmt(giornata.ore) + QStringLiteral(" totali · ") + euro0(giornata.importo);
}

// Empties the layout of whatever it holds: rows, the button for more of them or the text for an
// empty list. takeAt hands the item over to the caller, so it is deleted here; deleting an item
// does not delete its widget, which needs its own deleteLater. That waits for the event loop, so a
// widget whose click led here is not destroyed while its handler is still running.
void _clearList(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// The entries of a day or a site as rows, fifty at a time: a month of a hundred thousand entries
// on one site would make as many widgets at a press of its tile. The button for the rest stands
// under them.
void _voceRows(QVBoxLayout* list, std::vector<Rec> voci,
               std::function<QWidget*(const Rec& voce)> row) {
    // Used both as the first batch and as the step: 120 entries come as 50, then 50, then 20.
    constexpr int kStep = 50;
    // Shared rather than captured by value, because copying a std::function copies its captures
    // and the list may hold a whole month.
    const auto shown = std::make_shared<const std::vector<Rec>>(std::move(voci));
    // The callback can run long after this function has returned, so it checks that the layout is
    // still there.
    const QPointer<QVBoxLayout> into(list);
    VButton* more = moreInSteps(
        int(shown->size()), kStep, kStep,
        [into, shown, row = std::move(row)](int index) {
            // Inserted at the entry's own index instead of appended, which keeps the button last.
            // This relies on the list being empty when _voceRows is called, as index 0 must be the
            // top row; the callers clear it first.
            if (into)
                into->insertWidget(index, row((*shown)[std::size_t(index)]));
        },
        [](int adds, int rest) {
            // The singular has its own wording, as the Italian phrase changes with it; the count
            // of what is left gets the same treatment below.
            const QString step = adds == 1
                                     ? QStringLiteral("Mostra un'altra lavorazione")
                                     : QStringLiteral("Mostra altre %1 lavorazioni").arg(adds);
            return step + countPhrase(rest, QStringLiteral(" (ne resta 1)"),
                                      QStringLiteral(" (ne restano %1)"));
        });
    // No button comes back when there is nothing further to show, so null is an ordinary result
    // here.
    if (more)
        list->addWidget(more, 0, Qt::AlignLeft);
}

// The rows of a dialog, scrolling once they pass three fifths of the window.
QWidget* _dialogList(QVBoxLayout*& list) {
    // Keep writes the inner column's layout into the caller's pointer while the tree is built, so
    // list can be filled once this function returns.
    QWidget* rows = Column{Keep(list, Column{spacing(8)})}.build();
    return new CappedScroll(rows, [](const QWidget& self) {
        // Multiplied before dividing, since this is integer arithmetic: a window 900 high gives
        // 540, while 3 / 5 on its own would be 0.
        return self.window() ? self.window()->height() * 3 / 5 : 420;
    });
}

// Reads the rows back from the layout, so it covers those already made and not the ones waiting
// behind the button. The button and the text for an empty list fail the cast and are skipped.
QList<VoceRow*> _rows(const QVBoxLayout* layout) {
    QList<VoceRow*> rows;
    for (int index = 0; index < layout->count(); ++index) {
        if (auto* row = qobject_cast<VoceRow*>(layout->itemAt(index)->widget()))
            rows << row;
    }
    return rows;
}

// A site's tile in its client's card: name, hours and amount; its fill deepens and its border
// takes the primary colour under the pointer.
class SiteTile : public Hoverable {
public:
    static constexpr int kHoverMs = 160;
    static constexpr double kRadius = 14.0;

    SiteTile(const ClienteCardView::Tile& tile, std::function<void()> onTap)
        : hover_(new kit::AnimationController(kHoverMs, this)) {
        setOnTap(std::move(onTap));
        setObjectName(QStringLiteral("tile-") + QString::number(tile.cantiereId));
        setAccessibleName(tile.nome);
        // The pointer moves the animation, and each new animation value asks for a repaint. The
        // builder therefore draws from the animation's value alone and leaves its two bool
        // arguments unnamed.
        connect(this, &Hoverable::hoveredChanged, this,
                [this](bool hovered) { hovered ? hover_->forward() : hover_->reverse(); });
        connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
        setBuilder([this](QPainter& painter, Hoverable& self, bool, bool) {
            const VTokens& tokens = VThemeX::v(&self);
            const double t = hover_->curvedValue();
            // Runs from the plain opacity at t = 0 to the hover opacity at t = 1.
            const double opacity =
                registro_colours::kPlainOpacity +
                (registro_colours::kHoverOpacity - registro_colours::kPlainOpacity) * t;
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // A one pixel pen is centred on its path, so the half pixel inset keeps the whole
            // stroke inside the widget: on a tile 100 wide the path runs from 0.5 to 99.5 and the
            // stroke from 0 to 100.
            path.addRoundedRect(QRectF(self.rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius,
                                kRadius);
            painter.fillPath(path, withOpacity(tokens.mutedForeground, opacity));
            QColor border = tokens.border;
            if (t > 0) {
                const QColor primary = tokens.primary;
                // Each channel moves the same share of the way, alpha included: with red at 0.2 in
                // the border and 0.6 in the primary colour, t = 0.5 gives 0.4.
                border = QColor::fromRgbF(
                    float(border.redF() + (primary.redF() - border.redF()) * t),
                    float(border.greenF() + (primary.greenF() - border.greenF()) * t),
                    float(border.blueF() + (primary.blueF() - border.blueF()) * t),
                    float(border.alphaF() + (primary.alphaF() - border.alphaF()) * t));
            }
            painter.setPen(QPen(border, 1.0));
            painter.drawPath(path);
        });
        // Both texts start empty and are filled by setTotali at the end of the constructor, so the
        // first figures and later ones are formatted by the same code.
        ore_ = _partsText({}, text_size::kCaption, QFont::Normal, _partsMuted);
        importo_ = _partsText({}, 17, QFont::Bold);
        Column{padding(12, 10), spacing(4),
               _partsText(tile.nome, text_size::kBody, QFont::DemiBold), ore_, importo_}
            .applyTo(this);
        setTotali(tile.totali);
    }

    // Changes the figures of a tile already on show; ClienteCard::update calls it when the site's
    // totals differ. The travel part is left out when it is zero.
    void setTotali(const Totali& totali) {
        QString ore = oreFmt(totali.oreLavoro) + QStringLiteral(" lavoro");
        if (totali.oreViaggio > 0)
            ore += QStringLiteral(" · ") + oreFmt(totali.oreViaggio) + QStringLiteral(" viaggio");
        ore_->setText(ore);
        importo_->setText(euro0(totali.importo));
    }

private:
    kit::AnimationController* hover_;
    ToneText* ore_;
    ToneText* importo_;
};

}  // namespace

// Work hours and amount are shown whatever their value; travel and kilometres appear when above
// zero. An entry with kilometres but no travel hours thus reads work, km, amount.
QString voceDettaglio(const Rec& voce) {
    QString text = oreFmt(voce.dbl("ore_lavoro")) + QStringLiteral(" lavoro");
    if (voce.dbl("ore_viaggio") > 0)
        text +=
            QStringLiteral(" · ") + oreFmt(voce.dbl("ore_viaggio")) + QStringLiteral(" viaggio");
    if (voce.dbl("km") > 0)
        text += QStringLiteral(" · ") + itNum(voce.dbl("km"), 3) + QStringLiteral(" km");
    return text + QStringLiteral(" · ") + euro0(voce.dbl("totale_giornata"));
}

// The row keeps its own copy of the entry, which both buttons and the title read. It therefore
// does not depend on the list it was made from, which may be replaced while the row stands.
VoceRow::VoceRow(Rec voce, QString label, std::function<void(const Rec&)> onEdit,
                 std::function<void()> afterDelete, QWidget* parent)
    : QWidget(parent),
      voce_(std::move(voce)),
      label_(std::move(label)),
      afterDelete_(std::move(afterDelete)) {
    setObjectName(QStringLiteral("voce-") + QString::number(voce_.id()));
    // Hands the row's stored entry to onEdit at the moment of the press.
    edit_ = new VIconButton({.icon = lucide::kPencil,
                             .onPressed = [this, onEdit = std::move(onEdit)] { onEdit(voce_); },
                             .tooltip = QStringLiteral("Modifica")});
    delete_ = new VIconButton({.icon = lucide::kTrash2,
                               .onPressed = [this] { _elimina(); },
                               .tooltip = QStringLiteral("Elimina"),
                               .destructive = true});
    Row{padding(12, 10), spacing(8),
        Flex(1, Column{spacing(4), _partsText(title(), text_size::kBody, QFont::Medium),
                       Row{spacing(8),
                           Flex(1, _partsText(voceDettaglio(voce_), text_size::kCaption,
                                              QFont::Normal, _partsMuted)),
                           Align(Qt::AlignTop,
                                 new VBadge({.label = voce_.s("stato_fatturazione")}))}}),
        Align(Qt::AlignVCenter, edit_), Align(Qt::AlignVCenter, delete_)}
        .applyTo(this);
}

// Short date, then the label chosen by the owner: client and site in a day's list, the name of the
// day in a site's list.
QString VoceRow::title() const {
    return _dataBreve(voce_.s("data")) + QStringLiteral(" — ") + label_;
}

void VoceRow::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.border, 1.0));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The row can be destroyed while the request is under way, for instance when its list is refilled.
// What is needed afterwards is therefore copied into locals before the co_await, and after it the
// row is reached through the guarded pointer.
QCoro::Task<> VoceRow::_elimina() {
    const QPointer<VoceRow> self(this);
    const std::function<void()> after = afterDelete_;
    const auto api = kit::ProviderScope::of(this).read(registroApiProvider);
    try {
        QCoro::Task<> request = api->eliminaVoce(voce_.id());
        co_await std::move(request);
    } catch (const AppError&) {
        // On failure the callback is not run, so the lists stay as they are and the entry can be
        // tried again.
        if (self)
            toast(self, QStringLiteral("Impossibile eliminare la lavorazione."), {.error = true});
        co_return;
    }
    if (self)
        toast(self, QStringLiteral("Lavorazione eliminata."));
    // Runs even when the row has gone: the entry has been deleted, and the owner still has to
    // learn of it. The callback must therefore do its own check that its target is alive, as those
    // of the two dialogs do.
    if (after)
        after();
}

// Cards follow the order of the month's clients, tiles the order of the site list. A site for
// which the client has no totals gets no tile, and neither does one that is missing from the site
// list; the card's own totals are taken from the client as they are, not added up from the tiles.
std::vector<ClienteCardView> ClienteCardView::of(const MeseLavori& mese,
                                                 const QHash<qint64, QString>& clienti,
                                                 const std::vector<Cantiere>& cantieri,
                                                 bool documenti) {
    std::vector<ClienteCardView> views;
    views.reserve(mese.clienti.size());
    for (const TotaliCliente& cliente : mese.clienti) {
        ClienteCardView view{.clienteId = cliente.clienteId,
                             .nome = nomeOppureId(clienti, cliente.clienteId),
                             .conosciuto = clienti.contains(cliente.clienteId),
                             .documenti = documenti,
                             .totali = cliente.totali};
        for (const Cantiere& cantiere : cantieri) {
            if (const Totali* totali = cliente.cantiere(cantiere.i("id")))
                view.tiles.push_back({cantiere.i("id"), cantiere.s("nome"), *totali});
        }
        views.push_back(std::move(view));
    }
    return views;
}

ClienteCard::ClienteCard(ClienteCardView view, std::function<void(qint64)> onModulo,
                         std::function<void(qint64, qint64)> onTile, QWidget* parent)
    : QWidget(parent), view_(std::move(view)) {
    auto* tiles = new QWidget;
    grid_ = new QGridLayout(tiles);
    setObjectName(QStringLiteral("cliente-") + QString::number(view_.clienteId));
    const qint64 id = view_.clienteId;
    modulo_ = new VButton({.label = QStringLiteral("Genera modulo ore cliente"),
                           .variant = VVariant::outline,
                           .size = VSize::sm});
    // The handler is set here and nowhere else, which is why update refuses a view where either of
    // these two flags has changed.
    if (view_.conosciuto && view_.documenti)
        modulo_->setOnPressed([onModulo, id] { onModulo(id); });
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kTileGap);
    for (const ClienteCardView::Tile& tile : view_.tiles) {
        // The ids are captured by value, so a tap does not depend on view_, which update replaces.
        const qint64 sito = tile.cantiereId;
        // tiles_ runs parallel to view_.tiles: the same index is the same site. update relies on
        // this.
        tiles_ << new SiteTile(tile, [onTile, id, sito] { onTile(id, sito); });
    }
    line_ = new ToneText(riga(), {.pixelSize = text_size::kSmall, .colour = _partsMuted});
    // Kept apart from the line before it so that it can be bold, and not wrapped so that the
    // amount stays in one piece.
    amount_ = new ToneText(
        euro0(view_.totali.importo),
        {.pixelSize = text_size::kSmall, .weight = QFont::Bold, .wrap = QTextOption::NoWrap});
    // The button stands at the right of the name while the name and its line keep a
    // readable width beside it; on a narrow card it goes under them.
    auto* header = new PairRow({.first = Column{spacing(4), _partsText(view_.nome, 18, QFont::Bold),
                                                Row{spacing(0), line_, amount_, Spacer()}}
                                             .build(),
                                .second = modulo_,
                                .spacing = 12,
                                .lineSpacing = 10,
                                .firstRoom = kHeaderTextRoom,
                                .alignInLine = Qt::AlignTop});
    auto* card = new ContentCard(Column{spacing(12), header, tiles}.build(), kSectionPadding);
    Column{Flex(1, card)}.applyTo(this);
    // The tiles have been made but not placed; this puts them in the grid, which also gives them
    // their parent.
    layoutTiles();
}

// Takes new figures without rebuilding the card. It returns false, with nothing changed, when the
// client, its name, the flags or the tiles (number, order, site or name) differ; Riepilogo then
// replaces the card. All checks come before the first change, so a refusal cannot leave the card
// half updated.
bool ClienteCard::update(const ClienteCardView& view) {
    const auto sameTiles = [&] {
        if (view.tiles.size() != view_.tiles.size())
            return false;
        for (std::size_t index = 0; index < view.tiles.size(); ++index) {
            if (view.tiles[index].cantiereId != view_.tiles[index].cantiereId ||
                view.tiles[index].nome != view_.tiles[index].nome)
                return false;
        }
        return true;
    };
    if (view.clienteId != view_.clienteId || view.nome != view_.nome ||
        view.conosciuto != view_.conosciuto || view.documenti != view_.documenti || !sameTiles())
        return false;
    for (std::size_t index = 0; index < view.tiles.size(); ++index) {
        // The cast holds because the constructor fills tiles_ with SiteTile objects alone, and the
        // indexes match because sameTiles has just compared them one by one. Tiles with equal
        // totals are left untouched.
        if (!(view.tiles[index].totali == view_.tiles[index].totali))
            static_cast<SiteTile*>(tiles_[qsizetype(index)])->setTotali(view.tiles[index].totali);
    }
    // Has to come before the texts below, as riga reads view_.
    view_ = view;
    line_->setText(riga());
    amount_->setText(euro0(view_.totali.importo));
    return true;
}

QString ClienteCard::riga() const {
    return _riga(view_.totali);
}

void ClienteCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTiles();
}

// Runs at each resize but rearranges the tiles only when the number of columns changes.
void ClienteCard::layoutTiles() {
    // Worked out from the card's own width less its padding, the room the tiles will have.
    const int inner = width() - kSectionPadding.left() - kSectionPadding.right();
    const int columns = inner >= kTwoTiles ? 2 : 1;
    if (columns == columns_)
        return;
    columns_ = columns;
    for (QWidget* tile : tiles_) grid_->removeWidget(tile);
    // Fills row by row: with two columns the fifth tile, index 4, goes to row 2, column 0.
    for (int index = 0; index < tiles_.size(); ++index)
        grid_->addWidget(tiles_[index], index / columns, index % columns);
    // A column in use gets stretch 1 and the other 0; without the reset, a grid going back to one
    // column would still reserve half its width for the empty one.
    for (int column = 0; column < 2; ++column) grid_->setColumnStretch(column, column < columns);
}

Riepilogo::Riepilogo(std::function<void(qint64)> onModulo,
                     std::function<void(qint64, qint64)> onTile, QWidget* parent)
    : QWidget(parent),
      onModulo_(std::move(onModulo)),
      onTile_(std::move(onTile)),
      empty_(new ToneText(QStringLiteral("Nessuna lavorazione registrata in questo mese."),
                          {.pixelSize = text_size::kBody,
                           .colour = _partsMuted,
                           .alignment = Qt::AlignHCenter | Qt::AlignTop})),
      grid_(nullptr) {
    setObjectName(QStringLiteral("riepilogo"));
    auto* cards = new QWidget;
    grid_ = new QGridLayout(cards);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kGap);
    Column{Align(Qt::AlignHCenter, empty_), cards}.applyTo(this);
}

// Null for a client without a card, which setCards takes as the sign to make one.
ClienteCard* Riepilogo::card(qint64 clienteId) const {
    const auto found = cards_.find(clienteId);
    return found == cards_.end() ? nullptr : found->second;
}

// Brings the cards in line with the new views, in their order, while reusing as many widgets as it
// can. A card with an equal view is left alone, one with new figures is updated in place, one that
// refuses the update is replaced, and clients no longer listed lose theirs. The grid is laid out
// again only if a card was made, dropped or has changed place.
void Riepilogo::setCards(std::vector<ClienteCardView> views) {
    std::map<qint64, ClienteCard*> kept;
    QList<ClienteCard*> order;
    // A different number of cards already means a new layout. When the numbers are equal, the loop
    // looks for new cards and changed places.
    bool moved = views.size() != std::size_t(order_.size());
    for (std::size_t index = 0; index < views.size(); ++index) {
        ClienteCardView& view = views[index];
        ClienteCard* card = this->card(view.clienteId);
        // The order of the tests matters: update is tried only on a card whose view differs, and
        // its refusal is what leads to the replacement.
        if (card && !(card->view() == view) && !card->update(view)) {
            cards_.erase(view.clienteId);
            grid_->removeWidget(card);
            card->deleteLater();
            card = nullptr;
        }
        if (!card) {
            // The view is moved into the card, so from here on the client's id is read from the
            // card and not from view.
            card = new ClienteCard(std::move(view), onModulo_, onTile_, this);
            ++rebuilt_;
            moved = true;
        }
        // While moved is false both lists have the same length, so the index is valid in order_.
        // Going from A, B, C to A, C, B is noticed at index 1.
        if (!moved && order_[qsizetype(index)] != card)
            moved = true;
        kept[card->view().clienteId] = card;
        order << card;
    }
    // cards_ still holds the previous set here; those whose client is not in the new one are taken
    // off the grid and deleted.
    for (const auto& [id, card] : cards_) {
        if (!kept.contains(id)) {
            grid_->removeWidget(card);
            card->deleteLater();
        }
    }
    cards_ = std::move(kept);
    order_ = order;
    empty_->setVisible(order_.isEmpty());
    if (moved) {
        // relayout returns early when the number of columns is unchanged; 0 matches neither 1 nor
        // 2, so the cards are placed again.
        columns_ = 0;
        relayout();
    }
}

void Riepilogo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Shared by resizes and setCards. The cards are taken out before being added again, so that none
// keeps its old cell.
void Riepilogo::relayout() {
    const int columns = width() >= kTwoColumns ? 2 : 1;
    if (columns == columns_)
        return;
    columns_ = columns;
    for (ClienteCard* card : order_) grid_->removeWidget(card);
    // Aligned to the top so that a short card keeps its own height beside a taller one instead of
    // being stretched to the row.
    for (int index = 0; index < order_.size(); ++index)
        grid_->addWidget(order_[index], index / columns, index % columns, Qt::AlignTop);
    for (int column = 0; column < 2; ++column) grid_->setColumnStretch(column, column < columns);
}

GiornoView::GiornoView(RegistroAzioni azioni, std::function<void()> afterDelete, QWidget* parent)
    : QWidget(parent),
      azioni_(std::move(azioni)),
      afterDelete_(std::move(afterDelete)),
      title_(_partsText({}, 15, QFont::Bold)),
      subtitle_(_partsText({}, text_size::kSmall, QFont::Normal, _partsMuted)),
      add_(new VIconButton({.icon = lucide::kPlus,
                            .onPressed = [this] { azioni_.add(giorno_, {}, {}); },
                            .tooltip = QStringLiteral("Aggiungi lavorazione")})),
      list_(nullptr) {
    setObjectName(QStringLiteral("giorno"));
    auto* card =
        new ContentCard(Column{spacing(12),
                               Row{spacing(8), Flex(1, Column{spacing(4), title_, subtitle_}),
                                   Align(Qt::AlignTop, add_)},
                               Keep(list_, Column{spacing(8)})}
                            .build(),
                        kSectionPadding);
    Column{Flex(1, card)}.applyTo(this);
}

// Replaces the whole content with the given day: heading, totals and rows. The view fetches
// nothing itself, so its owner must call this again when the entries change.
void GiornoView::show(const QString& giorno, const std::vector<Rec>& voci,
                      const QHash<qint64, QString>& clienti,
                      const QHash<qint64, QString>& cantieri) {
    giorno_ = giorno;
    title_->setText(_dataLunga(giorno));
    subtitle_->setText(_giornata(voci));
    _clearList(list_);
    if (voci.empty()) {
        list_->addWidget(_partsText(QStringLiteral("Nessuna lavorazione registrata questo giorno."),
                                    text_size::kSmall, QFont::Normal, _partsMuted));
        return;
    }
    // The names are captured by value because the button for more rows can call this after show
    // has returned and its reference arguments have gone.
    _voceRows(list_, voci, [this, clienti, cantieri](const Rec& voce) {
        const QString label = nomeOppureId(clienti, voce.i("cliente_id")) + QStringLiteral(" — ") +
                              nomeOppureId(cantieri, cantiereDi(voce));
        return new VoceRow(voce, label, azioni_.edit, afterDelete_);
    });
}

QString GiornoView::titolo() const {
    return title_->text();
}

QString GiornoView::sottotitolo() const {
    return subtitle_->text();
}

QList<VoceRow*> GiornoView::rows() const {
    return _rows(list_);
}

// The dialog follows the month's provider rather than a list handed to it, so an entry added,
// changed or deleted while it is open shows up once the month is read again. The names, on the
// other hand, are those passed at opening.
DayDetail::DayDetail(kit::ProviderContainer& container, QString giorno, QDate month,
                     QHash<qint64, QString> clienti, QHash<qint64, QString> cantieri,
                     RegistroAzioni azioni, QWidget* parent)
    : QWidget(parent),
      giorno_(std::move(giorno)),
      provider_(registroLavoriProvider(_keyOf(month))),
      clienti_(std::move(clienti)),
      cantieri_(std::move(cantieri)),
      azioni_(std::move(azioni)),
      subtitle_(_partsText({}, text_size::kSmall, QFont::Normal, _partsMuted)),
      list_(nullptr) {
    setObjectName(QStringLiteral("giorno-dialog"));
    auto* add = new VButton({.onPressed = [this] { azioni_.add(giorno_, {}, {}); },
                             .label = QStringLiteral("Aggiungi lavorazione"),
                             .icon = lucide::kPlus,
                             .variant = VVariant::primary});
    Column{spacing(12), subtitle_, Flex(1, _dialogList(list_)), Row{Spacer(), add}}.applyTo(this);
    // Must come after the column is built, since showVoci writes into list_. The subscription is
    // stored before showVoci is called, as that reads it.
    voci_ = container.watch(provider_, [this] { showVoci(); });
    showVoci();
}

QString DayDetail::titolo() const {
    return _dataLunga(giorno_);
}

QString DayDetail::sottotitolo() const {
    return subtitle_->text();
}

QList<VoceRow*> DayDetail::rows() const {
    return _rows(list_);
}

// Called once by the constructor and then at each change of the provider. It rebuilds the list
// from scratch, so rows opened with the button go back to the first fifty.
void DayDetail::showVoci() {
    std::vector<Rec> voci;
    const kit::AsyncValue<std::shared_ptr<const MeseLavori>> current = voci_.read();
    // Two checks: that the provider has a value, and that the pointer in it is not null. Without a
    // month the list stays empty and the text for a day without entries is shown.
    if (const auto& mese = current.value(); mese && *mese)
        voci = (*mese)->giorno(giorno_);
    subtitle_->setText(_giornata(voci));
    _clearList(list_);
    if (voci.empty()) {
        list_->addWidget(_partsText(QStringLiteral("Nessuna lavorazione registrata questo giorno."),
                                    text_size::kSmall, QFont::Normal, _partsMuted));
        return;
    }
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    const kit::FutureProvider<std::shared_ptr<const MeseLavori>> provider = provider_;
    const QPointer<DayDetail> self(this);
    _voceRows(list_, std::move(voci), [this, self, provider](const Rec& voce) {
        const QString label = nomeOppureId(clienti_, voce.i("cliente_id")) + QStringLiteral(" — ") +
                              nomeOppureId(cantieri_, cantiereDi(voce));
        // Invalidating the provider has the month read again, and the watch then calls showVoci.
        // The guard covers a dialog closed while the deletion was still under way.
        return new VoceRow(voce, label, azioni_.edit, [self, provider] {
            if (self)
                kit::ProviderScope::of(self).invalidate(provider);
        });
    });
    Q_UNUSED(container);
}

CantiereDetail::CantiereDetail(kit::ProviderContainer& container, qint64 clienteId,
                               qint64 cantiereId, QDate month, QString clienteNome,
                               QString cantiereNome, std::optional<std::function<void()>> onModulo,
                               RegistroAzioni azioni, QWidget* parent)
    : QWidget(parent),
      clienteId_(clienteId),
      cantiereId_(cantiereId),
      clienteNome_(std::move(clienteNome)),
      cantiereNome_(std::move(cantiereNome)),
      provider_(registroLavoriProvider(_keyOf(month))),
      azioni_(std::move(azioni)),
      subtitle_(_partsText({}, text_size::kSmall, QFont::Normal, _partsMuted)),
      list_(nullptr) {
    setObjectName(QStringLiteral("cantiere-dialog"));
    // Without a callback no button for the hour sheet is made at all.
    if (onModulo) {
        modulo_ = new VButton({.onPressed = std::move(*onModulo),
                               .label = QStringLiteral("Genera modulo ore"),
                               .variant = VVariant::outline});
    }
    add_ = new VButton(
        {.onPressed =
             [this] { azioni_.add(isoDay(QDate::currentDate()), clienteId_, cantiereId_); },
         .label = QStringLiteral("Aggiungi lavorazione"),
         .icon = lucide::kPlus,
         .variant = VVariant::primary});
    Column{spacing(12), subtitle_, Flex(1, _dialogList(list_)),
           Row{spacing(8), Spacer(), modulo_, add_}}
        .applyTo(this);
    voci_ = container.watch(provider_, [this] { showVoci(); });
    showVoci();
}

QString CantiereDetail::titolo() const {
    return clienteNome_ + QStringLiteral(" — ") + cantiereNome_;
}

QString CantiereDetail::sottotitolo() const {
    return subtitle_->text();
}

QList<VoceRow*> CantiereDetail::rows() const {
    return _rows(list_);
}

// Picks this site's entries out of the whole month, as the provider is keyed by month and not by
// site. Like the day dialog, it starts again from an empty list at each change.
void CantiereDetail::showVoci() {
    std::vector<Rec> voci;
    const kit::AsyncValue<std::shared_ptr<const MeseLavori>> current = voci_.read();
    if (const auto& mese = current.value(); mese && *mese) {
        for (const Rec& voce : (*mese)->voci) {
            // Both ids have to match, so an entry with this site but another client is left out.
            if (voce.i("cliente_id") == clienteId_ && cantiereDi(voce) == cantiereId_)
                voci.push_back(voce);
        }
    }
    // Latest day first. The dates are compared as text, which follows the calendar for the
    // year-month-day form: 2024-03-12 comes before 2024-03-05 here. The stable sort keeps entries
    // of the same day in the order the month has them.
    std::stable_sort(voci.begin(), voci.end(),
                     [](const Rec& a, const Rec& b) { return a.s("data") > b.s("data"); });
    // The added words tell the reader that the totals cover the month on show and not the site's
    // whole history.
    subtitle_->setText(_giornata(voci) + QStringLiteral(" (mese visualizzato)"));
    _clearList(list_);
    if (voci.empty()) {
        list_->addWidget(_partsText(QStringLiteral("Nessuna lavorazione in questo mese per questa "
                                                   "commessa."),
                                    text_size::kSmall, QFont::Normal, _partsMuted));
        return;
    }
    const kit::FutureProvider<std::shared_ptr<const MeseLavori>> provider = provider_;
    const QPointer<CantiereDetail> self(this);
    _voceRows(list_, std::move(voci), [this, self, provider](const Rec& voce) {
        // Labelled with the name of the day, as client and site already stand in the dialog's
        // title.
        return new VoceRow(voce, _giornoNome(_parse(voce.s("data"))), azioni_.edit,
                           [self, provider] {
                               if (self)
                                   kit::ProviderScope::of(self).invalidate(provider);
                           });
    });
}

}  // namespace vellutara
