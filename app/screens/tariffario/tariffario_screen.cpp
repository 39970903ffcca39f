/*
 * Shows price lists as cards with rows grouped by category, and sends edits, moves, deletions and
 * copies to the service. The items arrive through the view in body_, which calls buildCards; cards
 * joins them with the watched clients and sites, and card and row build the widgets in steps. A
 * change of data, search or phone width rebuilds the cards from scratch, so cardsOpen_ and
 * rowsOpen_ remember how much was open and the scroll position is carried over. After a successful
 * change the item provider is invalidated, and the screen follows the new data instead of patching
 * its widgets.
 */
#include "screens/tariffario/tariffario_screen.h"

#include "controls/form_blocks.h"
#include "controls/mix.h"
#include "controls/more_in_steps.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "core/anagrafiche_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/tariffario_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/item_list_layout.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/tariffario/tariffario_pdf_panel.h"
#include "screens/tariffario/tariffario_voce_form.h"
#include "state/auth_provider.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {

namespace {

using namespace kit::tree;

QColor _muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// The primary colour as heading text; the dark theme's primary is a fill too deep to read on
// the dark glass, so there it is lifted towards the text colour.
QColor _heading(const VTokens& tokens) {
    return tokens.isDark ? mix(tokens.primary, tokens.foreground, 0.55) : tokens.primary;
}

ToneText* _text(const QString& value, double size, QFont::Weight weight = QFont::Normal,
                std::function<QColor(const VTokens&)> colour = {}, int maxLines = 0) {
    return new ToneText(
        value,
        {.pixelSize = size, .weight = weight, .maxLines = maxLines, .colour = std::move(colour)});
}

// The note that stands where a price would: one line in muted italics, cut with "…".
class NotaCorsiva : public QWidget {
public:
    NotaCorsiva(QString text, double size) : text_(std::move(text)), size_(size) {
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Two pixels are added to the advance, since slanted glyphs may reach a little past it.
        return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
    }
    // A layout may squeeze the note down to 24 pixels; paintEvent then cuts the text to the width
    // it got.
    QSize minimumSizeHint() const override { return {24, sizeHint().height()}; }

protected:
    // Hides QWidget::font, so that measuring and painting in this class use the same italic font.
    // Calling the base version in one of them would make the hint and the drawn text disagree.
    QFont font() const {
        QFont italic = interFont(size_);
        italic.setItalic(true);
        return italic;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(VThemeScope::of(this).mutedForeground);
        const QFontMetrics metrics(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         kit::elidedLine(metrics, text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    double size_;
};

// The hairline under a category heading.
class Rule : public QWidget {
public:
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), VThemeScope::of(this).border);
    }
};

// The cards in rows that wrap, 16 pixels apart both ways: two to a row from 1100 pixels of
// width, else one.
class CardsLayout : public kit::ItemListLayout {
public:
    using ItemListLayout::ItemListLayout;

    bool hasHeightForWidth() const override { return true; }
    // A dry run: the same arithmetic as setGeometry, with no item moved, so the promised height
    // and the real one agree.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    // A zero minimum lets the holder become narrower than its cards would ask for; the cards then
    // get whatever width arrange works out.
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Without a parent 800 stands in for the width, which lies below the two-column limit and so
    // measures a single column.
    int width() const { return parentWidget() ? parentWidget()->width() : 800; }
    // Places the cards row by row and returns the height used. At a width of 1200 with a gap of 16
    // there are two columns of (1200 - 16) / 2 = 592 pixels, the second starting at x = 608. If
    // the first row's cards need 300 and 200 pixels, both get 300 and the next row starts at y =
    // 316.
    int arrange(const QRect& rect, bool apply) const {
        const int gap = TariffarioScreen::kCardGap;
        const int columns = rect.width() >= TariffarioScreen::kTwoColumnsFrom ? 2 : 1;
        const int cardWidth = columns == 2 ? (rect.width() - gap) / 2 : rect.width();
        int y = rect.y();
        const QList<QLayoutItem*>& all = items();
        for (int first = 0; first < all.size(); first += columns) {
            int rowHeight = 0;
            for (int at = first; at < std::min<int>(first + columns, int(all.size())); ++at) {
                QLayoutItem* item = all[at];
                // Wrapped text makes a card's height depend on its width, so the hint's height is
                // used just for items that do not report one for a given width.
                const int height = item->hasHeightForWidth() ? item->heightForWidth(cardWidth)
                                                             : item->sizeHint().height();
                rowHeight = std::max(rowHeight, height);
            }
            // Placing needs a second pass, because the row's height is known once all its cards
            // are measured.
            for (int at = first; at < std::min<int>(first + columns, int(all.size())); ++at) {
                if (apply) {
                    const int x = rect.x() + (at - first) * (cardWidth + gap);
                    all[at]->setGeometry(QRect(x, y, cardWidth, rowHeight));
                }
            }
            y += rowHeight + gap;
        }
        // The loop adds a gap after the last row too, and it is taken off here: one row of 300
        // leaves y at 316 and returns 300. An empty list has no gap to take off.
        return all.isEmpty() ? 0 : y - gap - rect.y();
    }
};

// The registry's records by id, for the names of a card: a hundred thousand items over
// thousands of lists, each looked for in ten thousand clients, would be quadratic.
template <class R>
QHash<qint64, const R*> _byId(const std::vector<R>& records) {
    // The map points into the vector it was given, so it must not outlive that vector or be used
    // after the vector changes.
    QHash<qint64, const R*> byId;
    byId.reserve(qsizetype(records.size()));
    for (const R& record : records) byId.insert(record.id(), &record);
    return byId;
}

// "Mostra altri 4 tariffari (ne restano 27)", "Mostra altre 50 voci (ne restano 2950)".
QString _restano(int rest) {
    return countPhrase(rest, QStringLiteral(" (ne resta 1)"), QStringLiteral(" (ne restano %1)"));
}

QString _altriTariffari(int adds, int rest) {
    // One is spelled out instead of counted: adds 1 with rest 1 reads "Mostra un altro tariffario
    // (ne resta 1)".
    return (adds == 1 ? QStringLiteral("Mostra un altro tariffario")
                      : QStringLiteral("Mostra altri %1 tariffari").arg(adds)) +
           _restano(rest);
}

QString _altreVoci(int adds, int rest) {
    return (adds == 1 ? QStringLiteral("Mostra un'altra voce")
                      : QStringLiteral("Mostra altre %1 voci").arg(adds)) +
           _restano(rest);
}

QString _hashId(qint64 id) {
    // Takes the place of a name while the record is not in the registry: id 42 shows as #42.
    return QLatin1Char('#') + QString::number(id);
}

}  // namespace

QString TariffarioScreen::pageDescription() {
    return QStringLiteral(
        "Tariffario generale, per cliente e per cliente/commessa (override) — usato per "
        "calcolare le tariffe del registro lavori.");
}

// Turns the flat items into one card per list, in the order listeTariffario gives. The key built
// from level and id does more than name the card: rowsOpen_, the widget's object name and the
// clone source use it too, so it must stay the same across rebuilds. Client and site are copied
// into the card, which therefore does not depend on the vectors passed in.
std::vector<TariffarioScreen::Card> TariffarioScreen::cards(const std::vector<Rec>& voci,
                                                            const std::vector<Cliente>& clienti,
                                                            const std::vector<Cantiere>& cantieri) {
    const QHash<qint64, const Cliente*> clienteDi = _byId(clienti);
    const QHash<qint64, const Cantiere*> cantiereDi = _byId(cantieri);
    std::vector<Card> cards;
    for (ListaTariffario& lista : listeTariffario(voci)) {
        Card card;
        card.lista = std::move(lista);
        const qint64 id = card.lista.id;
        switch (card.lista.livello) {
            case LivelloTariffario::generale:
                card.key = QStringLiteral("generale");
                card.title = QStringLiteral("Tariffario Generale");
                card.subtitle =
                    QStringLiteral("Vale per tutti i clienti, salvo override più specifici sotto.");
                card.scope = kScopeGenerale;
                break;
            case LivelloTariffario::cliente: {
                const Cliente* cliente = clienteDi.value(id);
                // The client may not be known, for instance while the registry is still loading;
                // the card then has no client and its title falls back to the id.
                if (cliente)
                    card.cliente = *cliente;
                card.key = QStringLiteral("cliente-") + QString::number(id);
                card.title =
                    QStringLiteral("Tariffario — ") + (cliente ? cliente->nome() : _hashId(id));
                card.subtitle = QStringLiteral("Vale per tutte le commesse di questo cliente.");
                card.scope = {id, std::nullopt};
                break;
            }
            case LivelloTariffario::cantiere: {
                const Cantiere* cantiere = cantiereDi.value(id);
                // The list carries just the site's id, so the client is reached through the site's
                // record. While that record is not known the client part of the title stays blank
                // and the site shows as # and its id.
                std::optional<qint64> clienteId;
                if (cantiere) {
                    card.cantiere = *cantiere;
                    clienteId = cantiere->i("cliente_id");
                    if (const Cliente* cliente = clienteDi.value(*clienteId))
                        card.cliente = *cliente;
                }
                card.key = QStringLiteral("cantiere-") + QString::number(id);
                card.title = QStringLiteral("Tariffario — ") +
                             (card.cliente ? card.cliente->nome() : QString()) +
                             QStringLiteral(" / ") + (cantiere ? cantiere->s("nome") : _hashId(id));
                card.subtitle = QStringLiteral("Override specifico per questa commessa.");
                card.scope = {clienteId, id};
                break;
            }
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

// Reuses the card's key, by which NuovoScope recognises the general list, and takes all the items
// of the list, whatever the current search shows on the card.
std::vector<CloneSource> TariffarioScreen::cloneSources(const std::vector<Card>& cards) {
    std::vector<CloneSource> sources;
    for (const Card& card : cards) {
        QString label;
        const qint64 id = card.lista.id;
        switch (card.lista.livello) {
            case LivelloTariffario::generale:
                label = QStringLiteral("Generale");
                break;
            case LivelloTariffario::cliente:
                label = card.cliente ? card.cliente->nome()
                                     : QStringLiteral("Cliente #") + QString::number(id);
                break;
            case LivelloTariffario::cantiere:
                label = (card.cliente ? card.cliente->nome() : QString()) + QStringLiteral(" / ") +
                        (card.cantiere ? card.cantiere->s("nome") : _hashId(id));
                break;
        }
        sources.push_back({card.key, label, card.lista.voci});
    }
    return sources;
}

TariffarioScreen::TariffarioScreen(QWidget* parent) : QWidget(parent) {
    body_ = new StatusView<Listed<Rec>>(
        {.builder = [this](const Listed<Rec>& voci) { return buildCards(voci.rows); },
         .onRetry =
             [this] {
                 _refresh();
             }});
    // Ties body_ to the item provider. The screen has no list of its own: voci reads the rows back
    // from the view's parameters.
    new ListFollow<Rec>(body_, tariffarioProvider);

    nuovo_ = new VButton({.keepLabel = true,
                          .onPressed = [this] { _apriNuovoScope(); },
                          .label = QStringLiteral("Tariffario per cliente/commessa"),
                          .icon = lucide::kPlus,
                          .variant = VVariant::outline});
    scaffold_ = new ModuleScaffold({.title = pageTitle(),
                                    .description = pageDescription(),
                                    .actions = {nuovo_},
                                    .onSearch = [this](const QString& text) { setSearch(text); },
                                    .searchHint = QStringLiteral("Cerca una voce..."),
                                    .child = body_},
                                   this);
    // Must exist before the first refresh, which asks it for the button's label; buildCards reads
    // it as well.
    phone_ = new PhoneObserver(this);
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] { refresh(); });
    Column{Flex(1, scaffold_)}.applyTo(this);
    refresh();
}

TariffarioScreen::~TariffarioScreen() = default;

void TariffarioScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the screen again keeps the two registry subscriptions made the first time. They are
    // made here because the provider scope is looked up through the widget's parents, which the
    // constructor may not have yet.
    if (clienti_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        clienti_ = container->watch(clientiProvider, [this] { refresh(); });
        cantieri_ = container->watch(cantieriProvider(std::nullopt), [this] { refresh(); });
    }
    // Draws with the names already known, without waiting for the next change of either registry.
    refresh();
}

// Empty before the first show and while no value has come; the cards are drawn all the same, with
// ids in place of names.
std::vector<Cliente> TariffarioScreen::clienti() const {
    if (!clienti_.active())
        return {};
    return clienti_.read().value().value_or(std::vector<Cliente>());
}

std::vector<Cantiere> TariffarioScreen::cantieri() const {
    if (!cantieri_.active())
        return {};
    return cantieri_.read().value().value_or(std::vector<Cantiere>());
}

// The items as loaded, before the search is applied. Without data the result is empty, not an
// error.
std::vector<Rec> TariffarioScreen::voci() const {
    const std::optional<Listed<Rec>>& data = body_->params().data;
    return data ? data->rows : std::vector<Rec>();
}

void TariffarioScreen::setSearch(const QString& search) {
    // What was open belonged to the other search's items.
    if (search != search_) {
        // Cleared just when the text differs, so setting the same search again keeps what the user
        // had opened.
        cardsOpen_ = 0;
        rowsOpen_.clear();
    }
    search_ = search;
    refresh();
}

void TariffarioScreen::refresh() {
    nuovo_->setLabel(phone_->isPhone() ? QStringLiteral("Tariffario cliente/commessa")
                                       : QStringLiteral("Tariffario per cliente/commessa"));
    // Handing the view its own parameters builds the cards again from the data it already has.
    // This serves changes that lie outside those data, such as the names, the search and the phone
    // layout.
    body_->setParams(body_->params());
}

// Unlike refresh, which redraws what is there, this has the items read again from the provider.
void TariffarioScreen::_refresh() {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        container->invalidate(tariffarioProvider);
}

// Builds the whole page for the given items: filters the cards, opens the first ones and leaves
// the others to the button below. The filtering is done for all lists up front, while widgets are
// made just for the cards that are opened.
QWidget* TariffarioScreen::buildCards(const std::vector<Rec>& voci) {
    const bool phone = phone_->isPhone();
    const bool searching = !search_.isEmpty();
    // Each card on show with the items it shows.
    struct Shown {
        Card card;
        std::vector<Rec> voci;
    };
    // Shared, because the functions passed to moreInSteps are used on later presses, after this
    // call has returned.
    auto shown = std::make_shared<std::vector<Shown>>();
    for (Card& card : cards(voci, clienti(), cantieri())) {
        std::vector<Rec> matching = filtraVoci(card.lista.voci, search_);
        // A list without matches disappears during a search. Without a search an empty list stays,
        // and card shows its note instead of rows.
        if (searching && matching.empty())
            continue;
        shown->push_back({std::move(card), std::move(matching)});
    }
    auto* holder = new QWidget;
    auto* layout = new CardsLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Tells how many cards to open next, starting from the index built, by adding up the rows they
    // will show at first. A list counts at least 1 and at most kRowsPerStep, so if that were 50,
    // an empty list would count 1 and one of 3000 items 50. The card that takes the sum past
    // kRowsAtOnce is left for the next step, except when it is the first: a step therefore moves
    // on by at least one card while there are any left.
    const auto cardsFrom = [shown](int built) {
        int rows = 0;
        int count = 0;
        for (auto at = std::size_t(built); at < shown->size(); ++at, ++count) {
            rows += std::clamp(int((*shown)[at].voci.size()), 1, kRowsPerStep);
            if (count > 0 && rows > kRowsAtOnce)
                break;
        }
        return count;
    };
    // A rebuild opens at least as many cards as were open before it, so editing an item far down
    // does not fold the page up again.
    VButton* more = moreInSteps(
        int(shown->size()), std::max(cardsFrom(0), cardsOpen_), cardsFrom,
        [this, shown, layout, phone](int index) {
            Shown& next = (*shown)[std::size_t(index)];
            // The items are moved out of the shared entry, so a card can be built from its index
            // just once per page.
            layout->addWidget(card(next.card, std::move(next.voci), phone));
            // Remembers the furthest card opened, as a count: building index 4 makes it 5.
            cardsOpen_ = std::max(cardsOpen_, index + 1);
        },
        _altriTariffari);
    QWidget* column =
        more ? Column{spacing(kCardGap), holder, Align(Qt::AlignLeft, more)}.build() : holder;
    // A new column each time (the view may wrap the old one in a new entrance), opened where
    // the old one stood once it is tall enough: a move or a deletion keeps the page in place.
    const int position = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // The old scroll position has to be read before this, since scroll_ now points at the new
    // area.
    scroll_ = pageScroll(column);
    if (position > 0) {
        QScrollBar* bar = scroll_->verticalScrollBar();
        // The connection is known after connect returns, yet the handler needs it to remove
        // itself. Both share this holder, which the assignment fills.
        auto restore = std::make_shared<QMetaObject::Connection>();
        *restore =
            connect(bar, &QScrollBar::rangeChanged, bar, [bar, position, restore](int, int max) {
                // The range grows as the layout settles. For a position of 900 a maximum of 600 is
                // passed over and one of 1400 is taken; setting the value earlier would clamp it
                // to 600. After that the handler goes, so later range changes leave the user's
                // scrolling alone.
                if (max < position)
                    return;
                bar->setValue(position);
                disconnect(*restore);
            });
    }
    return scroll_;
}

// Two sets of items meet here: shown holds those that match the search and fills the rows, while
// card.lista holds the full list, which is the one printed.
QWidget* TariffarioScreen::card(const Card& card, std::vector<Rec> shown, bool phone) {
    // Moves are offered just without a search. In a filtered group the row above may not be the
    // neighbour in the real list, and the order sent would cover the matching items alone.
    const bool movable = search_.trimmed().isEmpty();

    auto* stampa = new VButton(
        {.keepLabel = true,
         .onPressed = shown.empty() ? std::function<void()>() : [this, card] { _stampa(card); },
         .label = QStringLiteral("Stampa"),
         .icon = lucide::kPrinter,
         .variant = VVariant::outline,
         .size = VSize::sm});
    auto* voce =
        new VButton({.keepLabel = true,
                     .onPressed = [this, scope = card.scope] { _openEdit(scope, std::nullopt); },
                     .label = QStringLiteral("Voce"),
                     .icon = lucide::kPlus,
                     .variant = VVariant::primary,
                     .size = VSize::sm});
    QWidget* texts = Column{spacing(4), _text(card.title, 17, QFont::Bold),
                            _text(card.subtitle, text_size::kSmall, QFont::Normal, _muted)}
                         .build();
    QWidget* header =
        phone ? Column{spacing(10), texts, Row{spacing(8), stampa, voce, Spacer()}}.build()
              : Row{spacing(12), Flex(1, Align(Qt::AlignTop, texts)), Align(Qt::AlignTop, stampa),
                    Align(Qt::AlignTop, voce)}
                    .build();

    QWidget* body = nullptr;
    if (shown.empty()) {
        body = _text(nessunaVoce(), text_size::kBody, QFont::Normal, _muted);
    } else {
        // The rows one after the other, category by category; the first of a category comes
        // under its heading. A group is shared by its rows, which hand it to a move.
        std::vector<std::pair<std::shared_ptr<const GruppoVoci>, int>> places;
        // Flattens the groups so that one running index can open rows in steps, even if a step
        // ends inside a category. Groups of three and two items give five places: (A, 0), (A, 1),
        // (A, 2), (B, 0), (B, 1).
        places.reserve(shown.size());
        for (GruppoVoci& gruppo : perCategoria(shown)) {
            auto shared = std::make_shared<const GruppoVoci>(std::move(gruppo));
            for (int at = 0; at < int(shared->voci.size()); ++at) places.emplace_back(shared, at);
        }
        // The rows are built from the groups from here on, so the list passed in is let go.
        shown = {};
        // Counted before places is moved into the lambda below, which leaves it without its
        // contents.
        const int total = int(places.size());
        const int rowGap = phone ? 8 : 4;
        QVBoxLayout* rows = nullptr;
        QWidget* column = Column{Keep(rows, Column{spacing(rowGap)})}.build();
        auto add = [this, places = std::move(places), rows, rowGap, movable, phone,
                    scope = card.scope, key = card.key](int index) {
            const auto& [gruppo, at] = places[std::size_t(index)];
            QWidget* built = row(scope, gruppo, at, movable, phone);
            if (at == 0) {
                // The column already puts rowGap between its rows, so the heading adds just what
                // is missing to reach 18: 10 + 8 on a phone, 14 + 4 otherwise. The first category
                // needs no distance from the header.
                built = Column{padding(0, index == 0 ? 0 : 18 - rowGap, 0, 0),
                               spacing(rowGap),
                               _text(gruppo->categoria, 14, QFont::Bold, _heading),
                               new Rule,
                               Gap(2),
                               built}
                            .build();
            }
            rows->addWidget(built);
            // Kept by the card's key, not by its position, so the count stays with its list when
            // cards appear or disappear.
            int& open = rowsOpen_[key];
            open = std::max(open, index + 1);
        };
        // Opens one step of rows, or as many as were open before the rebuild. For a key not seen
        // yet value gives 0, and the maximum then picks the step.
        VButton* more = moreInSteps(total, std::max(kRowsPerStep, rowsOpen_.value(card.key)),
                                    kRowsPerStep, std::move(add), _altreVoci);
        body = more ? Column{spacing(rowGap), column, Align(Qt::AlignLeft, more)}.build() : column;
    }
    auto* section = new VSection({.header = header, .child = body, .padding = kSectionPadding});
    section->setObjectName(QStringLiteral("lista-") + card.key);
    section->setAccessibleName(card.title);
    return section;
}

// Builds the item at position at of its category, as a card of its own on a phone and as one line
// otherwise. The group comes along because a move needs all its items, not just this one.
QWidget* TariffarioScreen::row(TariffarioScope scope,
                               const std::shared_ptr<const GruppoVoci>& gruppo, int at,
                               bool movable, bool phone) {
    // A reference into the group, but the edit and delete handlers capture it by value and so keep
    // their own copy of the record.
    const Rec& voce = gruppo->voci[std::size_t(at)];
    const std::optional<double> prezzo = voce.dblN("prezzo");
    const std::optional<QString> nota = notaRiga(voce);
    const std::optional<QString> unita = voce.n("unita");
    const double priceSize = phone ? 17 : 14;

    // Stays null on a phone for an item without a price; the note then goes on the second line
    // below, where it has the full width.
    QWidget* price = nullptr;
    if (prezzo) {
        price = Row{spacing(4),
                    Align(Qt::AlignBottom, _text(prezzoRiga(*prezzo), priceSize, QFont::Bold)),
                    unita ? Align(Qt::AlignBottom,
                                  _text(*unita, text_size::kCaption, QFont::Normal, _muted))
                          : kit::Node()}
                    .build();
    } else if (!phone) {
        price = new NotaCorsiva(nota.value_or(QStringLiteral("Non specificato nel listino")),
                                text_size::kSmall);
    }

    const auto edit = new VIconButton({.icon = lucide::kPencil,
                                       .onPressed = [this, scope, voce] { _openEdit(scope, voce); },
                                       .tooltip = QStringLiteral("Modifica")});
    const auto remove = new VIconButton({.icon = lucide::kTrash2,
                                         .onPressed = [this, voce] { _elimina(voce); },
                                         .tooltip = QStringLiteral("Elimina"),
                                         .destructive = true});
    QWidget* built = nullptr;
    if (phone) {
        // Without a price this line holds the note or the standard text, with a price just an
        // existing note, of at most two lines. It stays null when there is a price and no note.
        QWidget* second = nullptr;
        if (!prezzo)
            second = new NotaCorsiva(nota.value_or(QStringLiteral("Non specificato nel listino")),
                                     text_size::kSmall);
        else if (nota)
            second = _text(*nota, text_size::kSmall, QFont::Normal, _muted, 2);
        QWidget* content = Column{
            spacing(6),
            Row{spacing(10), Flex(1, _text(voce.s("voce"), 15, QFont::DemiBold)), price}, second,
            Row{spacing(4), Spacer(), edit,
                remove}}.build();
        built = new ContentCard(content, QMargins(14, 12, 10, 10));
    } else {
        // Stays null during a search; the phone layout has no move buttons at all.
        QWidget* moves = nullptr;
        if (movable) {
            // Makes the handler for one direction. It shares ownership of the group, so the items
            // are still there when the button is pressed.
            const auto move = [this, gruppo, at](int step) {
                return [this, gruppo, at, step] {
                    _sposta(gruppo->voci, at, step);
                };
            };
            // At either end of the category the button gets no action, so an item does not move
            // into the next category; in a group of one both buttons are without action.
            const bool first = at == 0;
            const bool last = at + 1 == int(gruppo->voci.size());
            moves = Column{spacing(0),
                           new VIconButton({.icon = lucide::kChevronUp,
                                            .onPressed = first ? std::function<void()>() : move(-1),
                                            .tooltip = QStringLiteral("Sposta su"),
                                            .size = 20,
                                            .iconSize = 13}),
                           new VIconButton({.icon = lucide::kChevronDown,
                                            .onPressed = last ? std::function<void()>() : move(1),
                                            .tooltip = QStringLiteral("Sposta giù"),
                                            .size = 20,
                                            .iconSize = 13})}
                        .build();
        }
        QWidget* description =
            Column{spacing(2), _text(voce.s("voce"), 14, QFont::DemiBold),
                   prezzo && nota ? _text(*nota, text_size::kCaption, QFont::Normal, _muted, 1)
                                  : nullptr}
                .build();
        built = Row{padding(0, 4, 0, 4),
                    spacing(10),
                    moves,
                    Flex(1, Align(Qt::AlignVCenter, description)),
                    Align(Qt::AlignVCenter, price),
                    Align(Qt::AlignVCenter, edit),
                    Align(Qt::AlignVCenter, remove)}
                    .build();
    }
    // Named by the record's id rather than its position, so an item keeps its name after a move.
    built->setObjectName(QStringLiteral("voce-") + QString::number(voce.id()));
    built->setAccessibleName(voce.s("voce"));
    return built;
}

void TariffarioScreen::_openEdit(TariffarioScope scope, std::optional<Rec> voce) {
    // The form's callback holds the container instead of the screen, so a save can still
    // invalidate the items once the screen is gone; the container has to outlive the form.
    kit::ProviderContainer* container = &kit::ProviderScope::of(this);
    showTariffarioVoceForm(this, scope, std::move(voce),
                           [container] { container->invalidate(tariffarioProvider); });
}

void TariffarioScreen::_apriNuovoScope() {
    const QPointer<TariffarioScreen> self(this);
    // The sources are computed from all the loaded items, so a search on the page does not shorten
    // the lists offered. An empty choice opens the item form for the new scope, so that the list
    // begins with its first item; otherwise the chosen items are copied one by one.
    showNuovoScope(this, clienti(), cloneSources(cards(voci(), clienti(), cantieri())),
                   [self](TariffarioScope scope, std::vector<Rec> voci) {
                       if (!self)
                           return;
                       if (voci.empty())
                           self->_openEdit(scope, std::nullopt);
                       else
                           self->_creaLista(scope, std::move(voci));
                   });
}

void TariffarioScreen::_stampa(const Card& card) {
    const AuthState& auth = kit::ProviderScope::of(this).read(authProvider);
    const UserCompany* company = auth.activeCompany();
    // Without an active company the press does nothing, since the printed list needs one.
    if (!company)
        return;
    // The panel's builder gets copies, as the company is reached through a pointer into the
    // session state and the card belongs to the page being shown.
    ModulePanel::open(this, [voci = card.lista.voci, company = *company, cliente = card.cliente,
                             cantiere = card.cantiere](QWidget*, const std::function<void()>&) {
        return new TariffarioPdfPanel(voci, company, cliente, cantiere);
    });
}

// Takes the record by value, because the coroutine still runs after the button's handler has
// returned. The row stays on screen until the service has answered.
QCoro::Task<> TariffarioScreen::_elimina(Rec voce) {
    const QPointer<TariffarioScreen> self(this);
    kit::ProviderContainer* container = &kit::ProviderScope::of(this);
    const auto api = container->read(tariffarioApiProvider);
    try {
        QCoro::Task<> request = api->eliminaVoce(voce.id());
        co_await std::move(request);
    } catch (const AppError&) {
        // After the await the screen may be gone. The message needs it as a place to appear, so it
        // is skipped then; a failed deletion leaves the list as it is, with no new read.
        if (self)
            toast(self, QStringLiteral("Impossibile eliminare la voce."), {.error = true});
        co_return;
    }
    if (self)
        toast(self, QStringLiteral("Voce eliminata."));
    // Runs without the screen too, since others may be watching the same items.
    container->invalidate(tariffarioProvider);
}

// Sends the category's new order as a whole. The group is a copy in the coroutine's frame, so a
// rebuild that drops the rows meanwhile does not touch it. The row changes place when the items
// have been read again, and a success shows no message.
QCoro::Task<> TariffarioScreen::_sposta(std::vector<Rec> gruppo, int at, int step) {
    const QPointer<TariffarioScreen> self(this);
    kit::ProviderContainer* container = &kit::ProviderScope::of(this);
    const auto api = container->read(tariffarioApiProvider);
    try {
        QCoro::Task<> request = api->riordina(ordineSpostato(gruppo, at, step));
        co_await std::move(request);
    } catch (const AppError&) {
        if (self)
            toast(self, QStringLiteral("Impossibile riordinare le voci."), {.error = true});
        co_return;
    }
    container->invalidate(tariffarioProvider);
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<> TariffarioScreen::_creaLista(TariffarioScope scope, std::vector<Rec> voci) {
    // Guards the messages alone: the copying itself goes on if the screen is closed, since it
    // works with the container, the api and its own copy of the items.
    const QPointer<TariffarioScreen> self(this);
    kit::ProviderContainer* container = &kit::ProviderScope::of(this);
    const auto api = container->read(tariffarioApiProvider);
    // A missing id is sent as an explicit null, so both scope fields are present in the body even
    // for a list without a site.
    const auto id = [](const std::optional<qint64>& value) {
        return value ? Json(*value) : Json(nullptr);
    };
    // One request at a time, each awaited before the next, so the items reach the service in their
    // order. The first failure ends the loop: if the third of five fails, two have been created
    // and the last two are not tried.
    for (const Rec& voce : voci) {
        Json body{{"categoria", voce.s("categoria").toStdString()},
                  {"voce", voce.s("voce").toStdString()}};
        // Unit, price and note are left out of the body when the source item has none, so an
        // unpriced item is not copied with a price of zero.
        if (const std::optional<QString> unita = voce.n("unita"))
            body["unita"] = unita->toStdString();
        if (const std::optional<double> prezzo = voce.dblN("prezzo"))
            body["prezzo"] = *prezzo;
        if (const std::optional<QString> note = voce.n("note"))
            body["note"] = note->toStdString();
        // The ids come from the new scope, not from the source item; this is what puts the copy in
        // its own list and leaves the source unchanged.
        body["clienteId"] = id(scope.clienteId);
        body["cantiereId"] = id(scope.cantiereId);
        try {
            QCoro::Task<> request = api->creaVoce(std::move(body));
            co_await std::move(request);
        } catch (const AppError&) {
            if (self)
                toast(self, QStringLiteral("Impossibile clonare il tariffario."), {.error = true});
            // The items already created are on the service: show them rather than a list that
            // pretends the copy never began.
            container->invalidate(tariffarioProvider);
            co_return;
        }
    }
    // The items were just read by the loop, so the size is still the number copied; with 12 items
    // the message speaks of 12 voci copiate.
    if (self)
        toast(self, countPhrase(qint64(voci.size()),
                                QStringLiteral("Tariffario creato con %1 voce copiata — "
                                               "modificabile qui sotto."),
                                QStringLiteral("Tariffario creato con %1 voci copiate — "
                                               "modificabili qui sotto.")));
    // One read after the last item, rather than one per item, brings the finished list onto the
    // page.
    container->invalidate(tariffarioProvider);
}
#pragma GCC diagnostic pop

}  // namespace vellutara
