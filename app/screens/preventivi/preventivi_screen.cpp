/*
 * Shows the quotes in two views, the list and the work to recover, and swaps both for the quote
 * editor while a request is held in richiesta_. Provider subscriptions drive followList and
 * followRecover, which hand load states to the two status views; their builders are buildList and
 * buildRecover. The list keeps one copy of the quotes plus filtered_, the positions that pass
 * search and status filter; rows, counts and bulk deletion read through it, while ticks are kept
 * apart by quote id. Deletions and draft changes run as coroutines that check the page still
 * exists after each wait, then invalidate the providers.
 */
#include "screens/preventivi/preventivi_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/page_scroll.h"
#include "controls/pair_row.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_segmented.h"
#include "controls/v_tooltip.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/preventivi_api.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "models/json_decode.h"
#include "screens/preventivi/preventivi_colours.h"
#include "screens/preventivi/stato_badge.h"
#include "state/auth_provider.h"
#include "state/preventivi_lists.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QJsonDocument>

#include <memory>

namespace vellutara {

namespace {

using namespace kit::tree;

// Column shares used by both the header and the wide row, so the two stay aligned only while they
// use the same constants. They add up to 100: Cliente's 26 is about 26% of the width left once the
// fixed cells and the gaps are taken out.
constexpr int kFlexNumero = 14;
constexpr int kFlexCliente = 26;
constexpr int kFlexTitolo = 28;
constexpr int kFlexImporto = 14;
constexpr int kFlexStato = 18;
// A row holds two of these buttons with a gap of 2 between them, so kActionsWidth must leave room
// for at least 30 + 2 + 30 = 62.
constexpr int kIconButton = 30;
constexpr int kIconSize = 16;
constexpr double kListCellSize = 14.0;
// The least width the texts of a card of work to recover keep beside its buttons.
constexpr int kRecoverTextRoom = 220;

// Passed as a callback, so the colour comes from the tokens the text is handed and is not fixed
// when the widget is made.
QColor _listMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// Returns a new widget without a parent; the layout it is put in must take it over. Any `lines`
// other than 1 turns wrapping on, as with the 2 and the 0 passed for the recover view.
ToneText* _text(const QString& value, double size = kListCellSize,
                QFont::Weight weight = QFont::Normal,
                std::function<QColor(const VTokens&)> colour = {}, int lines = 1) {
    // A one-line text is cut at its width without being wrapped first: laid out once, not
    // again for every width the row's layout tries, which a search of a long list pays on
    // every visible row.
    return new ToneText(value, {.pixelSize = size,
                                .weight = weight,
                                .maxLines = lines,
                                .colour = std::move(colour),
                                .wrap = lines == 1 ? QTextOption::NoWrap
                                                   : QTextOption::WrapAtWordBoundaryOrAnywhere});
}

QString _orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// Takes milliseconds since the epoch and shows them in the PC's time zone. A missing time gives an
// empty text, while 0 is a real time and is formatted.
QString _localTime(std::optional<qint64> ms) {
    if (!ms)
        return QString();
    return dateTimeIt(QDateTime::fromMSecsSinceEpoch(*ms));
}

// The searched texts of a quote, lower-cased, apart by a character no search holds.
QString _haystack(const PreventivoInElenco& quote) {
    // The separator keeps a search from matching across two fields: with number "12" and client
    // "3B", the search "123" finds nothing, though the bare joined text would hold it.
    return (quote.s("numero") + QChar(0x1) + quote.s("cliente_nome") + QChar(0x1) +
            quote.s("titolo"))
        .toLower();
}

// Both texts must arrive ready: `haystack` lower-cased and `query` trimmed and lower-cased, since
// the comparison here is case sensitive. An empty query passes every quote the status filter lets
// through.
bool _matches(const QString& haystack, const QString& status, const QString& query,
              const QString& filtro) {
    // The status must equal the filter key exactly; "tutti" skips the test, so a quote with a
    // status outside the known filters can still be seen there.
    if (filtro != u"tutti" && status != filtro)
        return false;
    return query.isEmpty() || haystack.contains(query);
}

// The working draft kept on the service, when the quote has one to recover.
bool _daRecuperare(const PreventivoInElenco& quote) {
    // A null draft and an empty one both count as nothing to recover.
    const std::optional<QString> draft = quote.n("working_draft");
    return draft && !draft->isEmpty();
}

VIconButton* _iconButton(char32_t icon, const QString& tooltip, std::function<void()> action,
                         bool red = false) {
    VIconButtonOptions options{.icon = icon,
                               .onPressed = std::move(action),
                               .tooltip = tooltip,
                               .size = kIconButton,
                               .iconSize = kIconSize};
    // The red ignores the theme's tokens, so it is the same in every theme; without `red` the
    // option stays unset and the button keeps its own default.
    if (red)
        options.color = [](const VTokens&) {
            return QColor::fromRgba(fixed::kEliminaRiga);
        };
    return new VIconButton(std::move(options));
}

// The status badge and, with unsaved work on the service, the amber "Da recuperare".
QWidget* _statoCell(const PreventivoInElenco& quote) {
    std::vector<Node> badges{spacing(6), new StatoBadge(quote.s("status"))};
    if (_daRecuperare(quote)) {
        auto* amber = new VBadge({.label = QStringLiteral("Da recuperare"),
                                  .color = QColor::fromRgba(fixed::kDaRecuperare)});
        // The tooltip is handed the badge it explains and is not kept here.
        new VTooltip(QStringLiteral("Ci sono modifiche non salvate: apri il preventivo per "
                                    "ripristinarle."),
                     amber);
        badges.push_back(amber);
    }
    // The trailing spacer takes the spare width, so the badges keep their own size at the left
    // edge of the cell.
    badges.push_back(Spacer());
    return Row(badges).build();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows

namespace {

// What a row may ask of the page. The row holds no selection of its own: `ticked` is asked again
// at each bind, so a widget reused for another quote shows that quote's tick.
struct RowActions {
    std::function<void(const PreventivoInElenco&)> open;
    std::function<void(const PreventivoInElenco&)> remove;
    std::function<void(qint64, bool)> tick;
    std::function<bool(qint64)> ticked;
};

// One quote of the list; rebound to other quotes as the list scrolls.
class QuoteRow : public RowCard {
public:
    // Builds the widgets once, with empty texts; bind fills them. The form for phone or wide
    // screen is chosen here for good, so a change of form needs new rows.
    QuoteRow(bool phone, RowActions actions)
        : RowCard({.row = nullptr,
                   .padding = QMargins(PreventiviScreen::kRowPaddingX, 10,
                                       PreventiviScreen::kRowPaddingX, 10)}),
          actions_(std::move(actions)) {
        // This callback and the ones below read quote_ when they run, not when they are made. That
        // is what lets one widget serve another quote after bind without connecting anything
        // again.
        tick_ = new VCheckbox({.onChanged = [this](bool value) {
            actions_.tick(quote_.id(), value);
        }});
        tick_->setAccessibleName(QStringLiteral("Seleziona"));
        numero_ = _text(QString(), kListCellSize, QFont::DemiBold);
        cliente_ = _text(QString());
        titolo_ = _text(QString(), kListCellSize, QFont::Normal, _listMuted);
        importo_ = _text(QString());
        // An empty holder for the badges: bind swaps its one child, and the layout of the row
        // around it is left alone.
        stato_ = new QWidget;
        auto* statoColumn = new QVBoxLayout(stato_);
        statoColumn->setContentsMargins(0, 0, 0, 0);
        auto* apri =
            _iconButton(lucide::kEye, QStringLiteral("Apri"), [this] { actions_.open(quote_); });
        auto* elimina = _iconButton(
            lucide::kTrash2, QStringLiteral("Elimina"), [this] { actions_.remove(quote_); }, true);
        auto* tools = Row{spacing(2), Spacer(), apri, elimina}.build();
        if (phone) {
            // Number and amount share the first line; the badges take a line of their own.
            Row{spacing(10), Align(Qt::AlignTop, tick_),
                Flex(1, Column{spacing(4),
                               Row{spacing(8), Flex(1, numero_), Align(Qt::AlignVCenter, importo_)},
                               cliente_, titolo_, stato_}),
                Align(Qt::AlignTop, tools)}
                .applyTo(content());
        } else {
            // Fixed widths, equal to the gap and the empty title at the two ends of the header,
            // keep the flexible columns of each row under their titles.
            tools->setFixedWidth(PreventiviScreen::kActionsWidth);
            auto* tickCell = Row{tick_, Spacer()}.build();
            tickCell->setFixedWidth(PreventiviScreen::kTickColumn);
            Row{spacing(8),
                Align(Qt::AlignVCenter, tickCell),
                Flex(kFlexNumero, Align(Qt::AlignVCenter, numero_)),
                Flex(kFlexCliente, Align(Qt::AlignVCenter, cliente_)),
                Flex(kFlexTitolo, Align(Qt::AlignVCenter, titolo_)),
                Flex(kFlexImporto, Align(Qt::AlignVCenter, importo_)),
                Flex(kFlexStato, Align(Qt::AlignVCenter, stato_)),
                Align(Qt::AlignVCenter, tools)}
                .applyTo(content());
        }
        setOnTap([this] { actions_.open(quote_); });
    }

    // Must set everything that depends on the quote, since the widget may have shown another one
    // before; a field left out would keep the earlier quote's text. quote_ is replaced first so
    // that the callbacks already point to the new quote.
    void bind(const PreventivoInElenco& quote) {
        quote_ = quote;
        tick_->setValue(actions_.ticked(quote.id()));
        numero_->setText(quote.s("numero"));
        tick_->setAccessibleName(QStringLiteral("Seleziona ") + quote.s("numero"));
        cliente_->setText(quote.s("cliente_nome"));
        titolo_->setText(_orDash(quote.s("titolo")));
        importo_->setText(PreventiviScreen::importoTesto(quote));
        // The badges are made again only when what they show changed.
        const QString badges = quote.s("status") + QChar(0x1) +
                               (_daRecuperare(quote) ? QStringLiteral("1") : QString());
        // badges_ starts without a value, which differs from any text, so the first bind always
        // builds the cell. Later a quote with the same status and the same recover mark keeps its
        // badges: a "bozza" with a draft gives "bozza", the separator and "1".
        if (badges != badges_) {
            badges_ = badges;
            QLayout* column = stato_->layout();
            // takeAt hands over the layout item but not its widget, so both are deleted here;
            // deleting the item alone would leave the old badges on the row.
            while (QLayoutItem* item = column->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            column->addWidget(_statoCell(quote));
        }
        setAccessibleName(QStringLiteral("Preventivo ") + quote.s("numero"));
    }

    qint64 id() const { return quote_.id(); }
    // Renews the tick alone, for a change of selection while the quote stays the same.
    void syncTick() { tick_->setValue(actions_.ticked(quote_.id())); }

private:
    RowActions actions_;
    PreventivoInElenco quote_;
    VCheckbox* tick_;
    ToneText* numero_;
    ToneText* cliente_;
    ToneText* titolo_;
    ToneText* importo_;
    QWidget* stato_;
    std::optional<QString> badges_;
};

}  // namespace

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that the rows' lambdas keep a type local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
class PreventiviScreen::Rows {
public:
    // The page makes this object and deletes it in its destructor, so a plain pointer back to the
    // page is enough.
    explicit Rows(PreventiviScreen* page) : page_(page) {}

    // Gives the list its two functions: one makes a row widget, the other points an existing one
    // at a different row. `phone` is copied into them, so a switch of form needs a new builder as
    // well as new rows.
    kit::RowBuilder builder(bool phone) {
        RowActions actions{
            .open =
                [page = page_](const PreventivoInElenco& quote) {
                    page->apri({.id = quote.id(), .mode = QuoteMode::edit});
                },
            .remove = [page = page_](const PreventivoInElenco& quote) { page->_elimina(quote); },
            .tick = [page = page_](qint64 id, bool value) { page->setSelected(id, value); },
            .ticked = [page = page_](qint64 id) { return page->selezione_.count(id) > 0; },
        };
        return {.build = [this, phone, actions](int row) -> QWidget* {
                    auto* widget = new QuoteRow(phone, actions);
                    widget->bind(at(row));
                    return widget;
                },
                .rebind =
                    [this](QWidget* widget, int row) {
                        // The cast holds because the build function above makes nothing but
                        // QuoteRow widgets.
                        static_cast<QuoteRow*>(widget)->bind(at(row));
                    }};
    }

private:
    const PreventivoInElenco& at(int row) const {
        // Goes from the row on screen to the position in righe_: with filtered_ = {2, 5, 9}, row 1
        // is righe_[5]. Nothing checks the range, so the list's row count must be set again
        // whenever filtered_ changes, as refilter does.
        return page_->righe_[std::size_t(page_->filtered_[std::size_t(row)])];
    }
    PreventiviScreen* page_;
};
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------------------------
// Pure rules

bool ElencoPreventivi::operator==(const ElencoPreventivi& other) const {
    // Decided by the size and the first record alone, so the cost does not grow with the list; two
    // empty lists are equal.
    if (righe.size() != other.righe.size())
        return false;
    return righe.empty() || righe.front().sameRecord(other.righe.front());
}

bool LavoroDaRecuperare::operator==(const LavoroDaRecuperare& other) const {
    if (righe.size() != other.righe.size() || locali.size() != other.locali.size())
        return false;
    if (!righe.empty() && !righe.front().sameRecord(other.righe.front()))
        return false;
    // The local drafts are compared one by one, by key, time and form, so a draft saved again
    // under the same key makes the two values differ. The sizes were found equal above, which
    // makes the shared index valid.
    for (std::size_t i = 0; i < locali.size(); ++i) {
        if (locali[i].chiave != other.locali[i].chiave || locali[i].ts != other.locali[i].ts ||
            locali[i].form != other.locali[i].form)
            return false;
    }
    return true;
}

// The first text of each pair is the key kept in filtro_ and compared with a quote's status; the
// second is the label shown. A changed key would no longer match the status the service sends.
const QList<std::pair<QString, QString>>& PreventiviScreen::filtri() {
    static const QList<std::pair<QString, QString>> filtri{
        {QStringLiteral("tutti"), QStringLiteral("Tutti")},
        {QStringLiteral("bozza"), QStringLiteral("Bozze")},
        {QStringLiteral("inviato"), QStringLiteral("Inviati")},
        {QStringLiteral("accettato"), QStringLiteral("Accettati")},
        {QStringLiteral("rifiutato"), QStringLiteral("Rifiutati")},
    };
    return filtri;
}

// Later tests overwrite earlier ones, so a clone wins over an edit and an edit over a new quote:
// with `nuovo` set and an edit id of 7, quote 7 is opened. With none of the three the result is
// empty and the page shows its lists.
std::optional<RichiestaEditor> PreventiviScreen::richiestaIniziale(const PreventiviParams& params) {
    std::optional<RichiestaEditor> request;
    if (params.nuovo)
        request = RichiestaEditor{.mode = QuoteMode::create};
    if (params.editId)
        request = RichiestaEditor{.id = params.editId, .mode = QuoteMode::edit};
    if (params.cloneId)
        request = RichiestaEditor{.id = params.cloneId, .mode = QuoteMode::clone};
    return request;
}

// The same rule refilter applies, but on one quote and without the cached texts. The two must go
// on agreeing, or "Seleziona tutti" would tick quotes the list does not show.
bool PreventiviScreen::_corrisponde(const PreventivoInElenco& quote, const QString& search,
                                    const QString& filtro) {
    return _matches(_haystack(quote), quote.s("status"), search.trimmed().toLower(), filtro);
}

QString PreventiviScreen::etichettaRecupera(int count) {
    QString label = QStringLiteral("Recupera lavoro");
    // With 3 the label is "Recupera lavoro (3)"; with 0 the brackets are left out.
    if (count > 0)
        label += QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    return label;
}

// `failed` is part of `total`. With 5 and 2 the text is "3/5 eliminati, 2 falliti (verifica i
// vincoli)."; with 1 and 0 it is "1 preventivo eliminato."
QString PreventiviScreen::esitoEliminazione(int total, int failed) {
    if (failed > 0)
        return QString::number(total - failed) + QLatin1Char('/') + QString::number(total) +
               QStringLiteral(" eliminati, ") +
               countPhrase(failed, QStringLiteral("%1 fallito (verifica i vincoli)."),
                           QStringLiteral("%1 falliti (verifica i vincoli)."));
    return countPhrase(total, QStringLiteral("%1 preventivo eliminato."),
                       QStringLiteral("%1 preventivi eliminati."));
}

QString PreventiviScreen::importoTesto(const PreventivoInElenco& quote) {
    // A quote without an amount shows a dash, while an amount of zero is formatted like any other.
    const std::optional<double> importo = quote.dblN("importo");
    return importo ? eur(importo) : QStringLiteral("—");
}

// ---------------------------------------------------------------------------------------------
// The page

PreventiviScreen::PreventiviScreen(PreventiviParams params, EditorBuilder editor, QWidget* parent)
    : QWidget(parent),
      editorBuilder_(editor ? std::move(editor) : EditorBuilder(&preventivoEditor)),
      recupera_(params.recupera),
      richiesta_(richiestaIniziale(params)) {
    // The rows and the observer are made before showPage because buildList uses both.
    rows_ = new Rows(this);
    phone_ = new PhoneObserver(this);
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        // The rows and the toolbar take the other form: the list is built again.
        if (listBody_ && listBody_->params().data)
            listBody_->setParams(listBody_->params());
    });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // A request taken from the route opens the editor at once, so the lists are neither built nor
    // watched until it closes.
    if (richiesta_)
        showEditor();
    else
        showPage();
}

PreventiviScreen::~PreventiviScreen() {
    // Rows is not a QObject and has no parent to delete it.
    delete rows_;
}

void PreventiviScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // While a request is pending or the editor is open the lists are not needed; showPage starts
    // the watching when it comes back.
    if (!richiesta_)
        watch();
}

void PreventiviScreen::watch() {
    // Watching twice is prevented here, so each show event may call this freely.
    if (quotesSub_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    // Without a provider scope nothing is subscribed, and the next show event tries again.
    if (!container)
        return;
    quotesSub_ = container->watch(preventiviProvider, [this] { followList(); });
    workSub_ = container->watch(lavoroInCorsoProvider, [this] { followRecover(); });
    localSub_ = container->watch(bozzaLocaleProvider, [this] { followRecover(); });
    // A provider may already hold a value that no later change would announce, so both views are
    // filled once by hand.
    followList();
    followRecover();
}

// While the editor is shown the page watches none of its lists.
void PreventiviScreen::unwatch() {
    // Assigning an empty subscription drops the old one; quotesSub_ also becomes inactive, which
    // is what lets watch subscribe again.
    quotesSub_ = {};
    workSub_ = {};
    localSub_ = {};
}

// Builds the page anew, both at the start and after the editor closes. recupera_, search_, filtro_
// and selezione_ belong to the page and not to its widgets, so the view, the search, the filter
// and the ticks survive the visit to the editor.
void PreventiviScreen::showPage() {
    // These point into the list built earlier. They are cleared first, so that refilter and
    // refreshToolbar, which test list_, leave the old widgets alone until buildList sets new ones.
    editor_ = nullptr;
    list_ = nullptr;
    selectAll_ = nullptr;
    bulk_ = nullptr;
    count_ = nullptr;
    noMatch_ = nullptr;
    filterSwitch_ = nullptr;

    listBody_ = new StatusView<ElencoPreventivi>(
        {.builder = [this](const ElencoPreventivi& elenco) { return buildList(elenco.righe); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(preventiviProvider); },
         .isEmpty = [](const ElencoPreventivi& elenco) { return elenco.righe.empty(); },
         .emptyTitle = QStringLiteral("Nessun preventivo ancora"),
         .emptySubtitle = QStringLiteral("Crea il primo preventivo, oppure chiedilo direttamente "
                                         "in chat: è lo stesso motore.")});
    listBody_->setObjectName(QStringLiteral("preventivi-elenco"));
    recoverBody_ = new StatusView<LavoroDaRecuperare>(
        {.builder = [this](const LavoroDaRecuperare& lavoro) { return buildRecover(lavoro); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(lavoroInCorsoProvider); },
         .isEmpty =
             [](const LavoroDaRecuperare& lavoro) {
                 return lavoro.righe.empty() && lavoro.locali.empty();
             },
         .emptyTitle = QStringLiteral("Nessun lavoro interrotto"),
         .emptySubtitle = QStringLiteral("Tutti i preventivi sono salvati per intero. Se chiudi "
                                         "senza salvare, le modifiche restano qui.")});
    recoverBody_->setObjectName(QStringLiteral("preventivi-recupera"));
    // Both views sit in the same column with equal stretch, and showing just one gives it all the
    // height. setRecupera keeps to the same rule.
    listBody_->setVisible(!recupera_);
    recoverBody_->setVisible(recupera_);

    views_ =
        new VSegmented({.value = recupera_ ? QStringLiteral("recupera") : QStringLiteral("elenco"),
                        .options = {{QStringLiteral("elenco"), pageTitle()},
                                    {QStringLiteral("recupera"), etichettaRecupera(0)}},
                        .switchesView = true});
    views_->setAccessibleName(QStringLiteral("Vista"));
    views_->setOnChanged(
        [this](const QVariant& value) { setRecupera(value.toString() == u"recupera"); });

    auto* nuovo = new VButton({.onPressed = [this] { apri({.mode = QuoteMode::create}); },
                               .label = QStringLiteral("Nuovo preventivo"),
                               .icon = lucide::kPlus,
                               .variant = VVariant::primary});
    auto* body =
        Column{spacing(12), Row{views_, Spacer()}, Flex(1, listBody_), Flex(1, recoverBody_)}
            .build();
    auto* scaffold =
        new ModuleScaffold({.title = pageTitle(),
                            .actions = {nuovo},
                            .onSearch = [this](const QString& text) { setSearch(text); },
                            .searchHint = QStringLiteral("Cerca per numero, cliente o titolo..."),
                            .child = body});
    // The old frame is hidden at once so that the two are not seen together, and deleted later
    // because a signal of one of its own widgets may still be running.
    if (scaffold_) {
        scaffold_->hide();
        scaffold_->deleteLater();
    }
    scaffold_ = scaffold;
    column_->addWidget(scaffold_);
    // The frame's box starts empty; the search the page still holds goes back into it.
    if (!search_.isEmpty() && scaffold_->searchBox())
        scaffold_->searchBox()->setText(search_);
    // Coming back from the editor, the page is already visible and gets no show event of its own,
    // so the watching starts here. In the constructor the page is not yet visible and showEvent
    // does it.
    if (isVisible())
        watch();
    followList();
    followRecover();
}

// Needs richiesta_ to be set, as it is read without a test. The pointers to the page's widgets are
// cleared along with the frame, so late calls to setRecupera or refilter find nothing to touch.
void PreventiviScreen::showEditor() {
    unwatch();
    if (scaffold_) {
        scaffold_->hide();
        scaffold_->deleteLater();
    }
    scaffold_ = nullptr;
    listBody_ = nullptr;
    recoverBody_ = nullptr;
    views_ = nullptr;
    list_ = nullptr;
    // One editor may ask for another, for instance to open a quote in a different mode; the one on
    // screen is then replaced.
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
    }
    // The callbacks hold a guarded pointer, so an editor that outlives the page calls nothing.
    editor_ = editorBuilder_(*richiesta_, {.onClose =
                                               [self = QPointer<PreventiviScreen>(this)] {
                                                   if (self)
                                                       self->chiudiEditor();
                                               },
                                           .onOpen =
                                               [self = QPointer<PreventiviScreen>(this)](
                                                   QuoteMode mode, std::optional<qint64> id) {
                                                   if (self)
                                                       self->apri({.id = id, .mode = mode});
                                               }});
    column_->addWidget(editor_);
}

void PreventiviScreen::apri(const RichiestaEditor& request) {
    // Asking again for what is already open does nothing, so an editor is not rebuilt over itself.
    if (richiesta_ && *richiesta_ == request)
        return;
    // Stored now but read when the queued call runs: of two requests made in one go the later is
    // opened, and a close in between clears the request, so the queued call finds nothing to show.
    richiesta_ = request;
    // Replaced after the current call stack: the editor asking for this may be running it.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<PreventiviScreen>(this)] {
            if (self && self->richiesta_)
                self->showEditor();
        },
        Qt::QueuedConnection);
}

// A second call finds no request and returns, so an editor that reports its close twice does not
// rebuild the page twice.
void PreventiviScreen::chiudiEditor() {
    if (!richiesta_)
        return;
    // Cleared before showPage, since showEvent takes a set request to mean that the lists must not
    // be watched.
    richiesta_.reset();
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
    }
    editor_ = nullptr;
    showPage();
    // The editor may have saved, created or left a draft, so the three lists are asked for again.
    refresh();
}

void PreventiviScreen::refresh() {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    // Invalidating is enough: the subscriptions made in watch call followList and followRecover
    // when the values change. The three go together because one deletion or one discarded draft
    // can alter both the list and the work to recover.
    container->invalidate(preventiviProvider);
    container->invalidate(lavoroInCorsoProvider);
    container->invalidate(bozzaLocaleProvider);
}

void PreventiviScreen::setRecupera(bool recupera) {
    recupera_ = recupera;
    // While the editor is shown there are no views; the choice is kept in recupera_ and showPage
    // applies it.
    if (!views_)
        return;
    views_->setValue(recupera ? QStringLiteral("recupera") : QStringLiteral("elenco"));
    listBody_->setVisible(!recupera);
    recoverBody_->setVisible(recupera);
}

void PreventiviScreen::setSearch(const QString& text) {
    if (text == search_)
        return;
    search_ = text;
    // Run even when the list is not on screen, so filtered_ is right when the user turns back to
    // it.
    refilter();
    // The cards of the other view are few: they are drawn again.
    if (recoverBody_ && recoverBody_->params().data)
        recoverBody_->setParams(recoverBody_->params());
}

void PreventiviScreen::setFiltro(const QString& filtro) {
    if (filtro == filtro_)
        return;
    filtro_ = filtro;
    if (filterSwitch_)
        filterSwitch_->setValue(filtro);
    refilter();
}

// ---------------------------------------------------------------------------------------------
// The list view

void PreventiviScreen::followList() {
    // A state is passed on only when there is a view to show it and a subscription to read it
    // from.
    if (!listBody_ || !quotesSub_.active())
        return;
    const kit::AsyncValue<std::vector<PreventivoInElenco>> value = quotesSub_.read();
    std::optional<StatusError> error;
    if (value.hasError())
        error.emplace(value.error());
    std::optional<ElencoPreventivi> data;
    // The loading flag, the error and the data are passed side by side, so a list already read can
    // still be handed on during a reload or after a failed one.
    if (const auto righe = value.value())
        data = ElencoPreventivi{*righe};
    listBody_->setLoadState(value.isLoading(), std::move(error), std::move(data));
}

// Copies of the quotes that pass the filter, in the order of the list.
std::vector<PreventivoInElenco> PreventiviScreen::shown() const {
    std::vector<PreventivoInElenco> rows;
    rows.reserve(filtered_.size());
    for (int position : filtered_) rows.push_back(righe_[std::size_t(position)]);
    return rows;
}

// The ticked quotes among those the filter lets through. Ids in selezione_ that are hidden, or no
// longer in the list, are passed over, so this can be shorter than the selection.
std::vector<qint64> PreventiviScreen::daEliminare() const {
    std::vector<qint64> ids;
    for (int position : filtered_) {
        const qint64 id = righe_[std::size_t(position)].id();
        if (selezione_.count(id))
            ids.push_back(id);
    }
    return ids;
}

void PreventiviScreen::indexSearch() {
    // Equal sizes mean the texts are already cached. This works because buildList empties the
    // cache with each new list; without that, a new list of the same length would be searched
    // through the old texts.
    if (haystacks_.size() == righe_.size())
        return;
    haystacks_.clear();
    haystacks_.reserve(righe_.size());
    statuses_.clear();
    statuses_.reserve(righe_.size());
    for (const PreventivoInElenco& quote : righe_) {
        haystacks_.push_back(_haystack(quote));
        statuses_.push_back(quote.s("status"));
    }
}

// Works out filtered_ again and then brings the list, the "no match" text and the toolbar in line
// with it. Positions go in rising order, so the quotes keep the order of righe_.
void PreventiviScreen::refilter() {
    const QString query = search_.trimmed().toLower();
    filtered_.clear();
    filtered_.reserve(righe_.size());
    if (query.isEmpty() && filtro_ == u"tutti") {
        // The whole list, as it opens: nothing of it read until a row is drawn.
        for (int i = 0; i < int(righe_.size()); ++i) filtered_.push_back(i);
    } else {
        indexSearch();
        for (int i = 0; i < int(righe_.size()); ++i) {
            if (_matches(haystacks_[std::size_t(i)], statuses_[std::size_t(i)], query, filtro_))
                filtered_.push_back(i);
        }
    }
    if (list_) {
        // The row count is given again together with the new positions, because the rows reach
        // their quotes through filtered_.
        list_->reset(int(filtered_.size()));
        list_->setVisible(!filtered_.empty());
        noMatch_->setVisible(filtered_.empty());
    }
    refreshToolbar();
}

void PreventiviScreen::refreshToolbar() {
    if (!list_)
        return;
    // The box is ticked only when at least one quote is shown and all those shown are ticked. With
    // 10 quotes, 3 of them shown and 2 of these ticked, plus 1 ticked but hidden: the box is
    // empty, the button reads "Elimina (2)" and the count "3 di 10".
    bool all = !filtered_.empty();
    for (int position : filtered_) {
        if (!selezione_.count(righe_[std::size_t(position)].id())) {
            all = false;
            break;
        }
    }
    selectAll_->setValue(all);
    const int deletable = int(daEliminare().size());
    bulk_->setVisible(deletable > 0);
    bulk_->setLabel(QStringLiteral("Elimina (") + QString::number(deletable) + QLatin1Char(')'));
    count_->setText(QString::number(filtered_.size()) + QStringLiteral(" di ") +
                    QString::number(righe_.size()));
}

void PreventiviScreen::setSelected(qint64 id, bool selected) {
    if (selected)
        selezione_.insert(id);
    else
        selezione_.erase(id);
    if (list_) {
        // Only the rows on screen need the new tick; others read it from selezione_ when they are
        // bound. A negative first row ends the loop at once, and the cast skips a row that has no
        // widget.
        for (int row = list_->firstVisibleRow(); row >= 0 && row <= list_->lastVisibleRow();
             ++row) {
            if (auto* widget = dynamic_cast<QuoteRow*>(list_->rowWidget(row)))
                widget->syncTick();
        }
    }
    refreshToolbar();
}

void PreventiviScreen::selezionaTutti() {
    // The rows are read from the provider's list as it stands, not from what was drawn.
    std::vector<qint64> matching;
    // Without a subscription or a loaded value nothing matches, and the selection ends up empty.
    if (quotesSub_.active()) {
        if (const auto righe = quotesSub_.read().value()) {
            for (const PreventivoInElenco& quote : *righe) {
                if (_corrisponde(quote, search_, filtro_))
                    matching.push_back(quote.id());
            }
        }
    }
    // Acts as a switch: when all matching quotes are ticked they are unticked, otherwise all
    // become ticked. An empty match does not count as "all selected".
    const bool allSelected =
        !matching.empty() && std::all_of(matching.begin(), matching.end(),
                                         [this](qint64 id) { return selezione_.count(id) > 0; });
    // The whole selection is replaced, so ticks on quotes the filter hides are dropped too.
    selezione_.clear();
    if (!allSelected)
        selezione_.insert(matching.begin(), matching.end());
    if (list_)
        list_->updateRows(0, list_->rowCount());
    refreshToolbar();
}

// Called by the status view for each new list and again on a change of form. It takes its own copy
// of the quotes, since rows and filters go on reading righe_ after the call.
QWidget* PreventiviScreen::buildList(const std::vector<PreventivoInElenco>& righe) {
    righe_ = righe;
    // Read at the first search or filter, not when the list opens.
    haystacks_.clear();
    statuses_.clear();

    const bool phone = phone_->isPhone();
    // The value the box reports is ignored: selezionaTutti decides from the selection, and
    // refreshToolbar then sets the box to match. The label beside it calls the same method.
    auto* box = new VCheckbox({.onChanged = [this](bool) {
        selezionaTutti();
    }});
    box->setAccessibleName(QStringLiteral("Seleziona tutti"));
    selectAll_ = box;
    auto* selectAll = new Hoverable({.onTap = [this] {
        selezionaTutti();
    }});
    selectAll->setAccessibleName(QStringLiteral("Seleziona tutti"));
    Row{spacing(8), Align(Qt::AlignVCenter, box),
        Align(Qt::AlignVCenter, _text(QStringLiteral("Seleziona tutti"), text_size::kSmall))}
        .applyTo(selectAll);
    bulk_ = new VButton({.keepLabel = true,
                         .onPressed = [this] { _eliminaSelezione(); },
                         .label = QStringLiteral("Elimina (0)"),
                         .icon = lucide::kTrash2,
                         .variant = VVariant::destructive,
                         .size = VSize::sm});
    QList<VSegment> segments;
    for (const auto& [value, label] : filtri()) segments.append({value, label});
    // Starts from filtro_, so a filter chosen before a rebuild stays chosen and agrees with the
    // rows that refilter picks.
    filterSwitch_ = new VSegmented({.value = filtro_, .options = segments});
    filterSwitch_->setAccessibleName(QStringLiteral("Filtro stato"));
    filterSwitch_->setOnChanged([this](const QVariant& value) { setFiltro(value.toString()); });
    count_ = _text(QString(), text_size::kSmall, QFont::Normal, _listMuted);

    const auto middle = [](QWidget* widget) {
        return Align(Qt::AlignVCenter, widget);
    };
    QWidget* toolbar =
        phone ? Column{spacing(10),
                       Row{spacing(10), middle(selectAll), middle(bulk_), Spacer(), middle(count_)},
                       Row{filterSwitch_.data(), Spacer()}}
                    .build()
              : Row{spacing(12), middle(selectAll),     middle(bulk_),
                    Spacer(),    middle(filterSwitch_), middle(count_)}
                    .build();

    QWidget* header = nullptr;
    // On a phone there are no columns to name, so `header` stays null. On a wide screen it repeats
    // the row's side padding, spacing of 8, tick column, shares and actions width; a change to one
    // side must be made to the other.
    if (!phone) {
        const auto title = [](const QString& label) {
            return _text(label, 12.5, QFont::DemiBold, _listMuted);
        };
        auto* actionsTitle = new QWidget;
        actionsTitle->setFixedWidth(kActionsWidth);
        header = Row{padding(kRowPaddingX, 0, kRowPaddingX, 0),
                     spacing(8),
                     Gap(kTickColumn),
                     Flex(kFlexNumero, title(QStringLiteral("Numero"))),
                     Flex(kFlexCliente, title(QStringLiteral("Cliente"))),
                     Flex(kFlexTitolo, title(QStringLiteral("Titolo"))),
                     Flex(kFlexImporto, title(QStringLiteral("Importo"))),
                     Flex(kFlexStato, title(QStringLiteral("Stato"))),
                     actionsTitle}
                     .build();
    }

    auto* list = new kit::LazyList;
    list->setObjectName(QStringLiteral("preventivi-list"));
    list->setSpacing(kRowGap);
    auto* noMatch = new ToneText(QStringLiteral("Nessun preventivo corrisponde ai filtri."),
                                 {.pixelSize = text_size::kBody,
                                  .colour = _listMuted,
                                  .alignment = Qt::AlignHCenter | Qt::AlignTop});
    noMatch_ = noMatch;

    // The rows are given their builder first; only then does the filter drive the list.
    list_ = nullptr;
    // With list_ null this only fills filtered_, and refreshToolbar returns at once. The new list
    // is stored after it has its rows, and what refilter skipped, visibility and toolbar, is done
    // by hand below.
    refilter();
    list->setRows(rows_->builder(phone), int(filtered_.size()));
    list_ = list;
    list->setVisible(!filtered_.empty());
    noMatch->setVisible(filtered_.empty());
    refreshToolbar();

    // The list and the "no match" text have equal stretch, but just one is visible at a time, so
    // it takes the room of both.
    auto* content = Column{spacing(10), toolbar, header, Flex(1, list),
                           Flex(1, Align(Qt::AlignCenter, noMatch))}
                        .build();
    return new ContentCard(content, QMargins(12, 12, 12, 12));
}

// ---------------------------------------------------------------------------------------------
// "Recupera lavoro"

int PreventiviScreen::workCount() const {
    // A provider that is not watched or has no value yet adds nothing. Two quotes with a draft on
    // the service and one draft on the PC give 3.
    int count = 0;
    if (workSub_.active()) {
        if (const auto righe = workSub_.read().value())
            count += int(righe->size());
    }
    if (localSub_.active()) {
        if (const auto locali = localSub_.read().value())
            count += int(locali->size());
    }
    return count;
}

void PreventiviScreen::refreshViewSwitch() {
    if (!views_)
        return;
    // The options are set again as a whole because the count is part of the second label; the keys
    // stay the same as in showPage.
    views_->setOptions({{QStringLiteral("elenco"), pageTitle()},
                        {QStringLiteral("recupera"), etichettaRecupera(workCount())}});
}

void PreventiviScreen::followRecover() {
    // The label is renewed before any test, so the count follows the data even when the view
    // itself cannot be filled.
    refreshViewSwitch();
    if (!recoverBody_ || !workSub_.active())
        return;
    const kit::AsyncValue<std::vector<PreventivoInElenco>> value = workSub_.read();
    std::optional<StatusError> error;
    if (value.hasError())
        error.emplace(value.error());
    std::optional<LavoroDaRecuperare> data;
    // The view waits for the service's list; the local drafts join it.
    if (const auto righe = value.value()) {
        data = LavoroDaRecuperare{.righe = *righe};
        // Local drafts that are not loaded yet are left out without holding the view back; their
        // own subscription calls this method again when they arrive.
        if (localSub_.active()) {
            if (const auto locali = localSub_.read().value())
                data->locali = *locali;
        }
    }
    recoverBody_->setLoadState(value.isLoading(), std::move(error), std::move(data));
}

QWidget* PreventiviScreen::buildRecover(const LavoroDaRecuperare& lavoro) {
    std::vector<Node> cards{spacing(10),
                            _text(QStringLiteral("Preventivi con modifiche non salvate: "
                                                 "riprendili da dove eri rimasto oppure "
                                                 "scartali."),
                                  text_size::kSmall, QFont::Normal, _listMuted, 0)};
    // Drafts on the PC come first and are shown whatever the search says; the search below narrows
    // only the cards from the service, by number and client.
    for (const BozzaLocale& bozza : lavoro.locali) cards.push_back(localCard(bozza));
    const QString query = search_.trimmed().toLower();
    for (const PreventivoInElenco& quote : lavoro.righe) {
        if (query.isEmpty() || quote.s("numero").toLower().contains(query) ||
            quote.s("cliente_nome").toLower().contains(query))
            cards.push_back(serverCard(quote));
    }
    auto* column = Column(cards).build();
    column->setContentsMargins(0, 0, 0, 12);
    return pageScroll(column);
}

namespace {

// A card of work to recover: its title and line, "Scarta" and "Riprendi"; a tap resumes.
QWidget* _recoverCard(const QString& title, const QString& line, std::function<void()> scarta,
                      std::function<void()> riprendi) {
    auto* discard = new VButton({.keepLabel = true,
                                 .onPressed = std::move(scarta),
                                 .label = QStringLiteral("Scarta"),
                                 .variant = VVariant::outline,
                                 .size = VSize::sm});
    // The action is copied here because it is moved into the card just below; moving it at this
    // point would leave the tap on the card without one.
    auto* resume = new VButton({.keepLabel = true,
                                .onPressed = riprendi,
                                .label = QStringLiteral("Riprendi"),
                                .icon = lucide::kRotateCcw,
                                .variant = VVariant::primary,
                                .size = VSize::sm});
    auto* card = new RowCard(
        {.row = nullptr, .onTap = std::move(riprendi), .padding = QMargins(16, 12, 16, 12)});
    // The buttons stand beside the texts while these keep a readable width, else under them.
    Column{
        new PairRow({.first = Column{spacing(4), _text(title, 15, QFont::DemiBold, {}, 2),
                                     _text(line, text_size::kSmall, QFont::Normal, _listMuted, 2)}
                                  .build(),
                     .second = Row{spacing(12), discard, resume}.build(),
                     .spacing = 12,
                     .lineSpacing = 10,
                     .firstRoom = kRecoverTextRoom,
                     .stackedAlign = Qt::AlignRight})}
        .applyTo(card->content());
    card->setAccessibleName(title);
    return card;
}

}  // namespace

QWidget* PreventiviScreen::localCard(const BozzaLocale& bozza) {
    // A stored form that is not a JSON object is read as an empty one, so the card still appears,
    // with the general title, and can be resumed or discarded.
    const Rec form = Rec::of(bozza.form.is_object() ? bozza.form : Json::object());
    QString title = QStringLiteral("Nuovo preventivo non ancora creato");
    if (!form.s("clienteNome").isEmpty())
        title += QStringLiteral(" — ") + form.s("clienteNome");
    // Built from the parts at hand: title "Sito" and no time give "Sito · Salvato sul PC"; with
    // neither, the line is just "Salvato sul PC".
    QString line;
    if (!form.s("titolo").isEmpty())
        line += form.s("titolo") + QStringLiteral(" · ");
    line += QStringLiteral("Salvato sul PC");
    if (bozza.ts)
        line += QStringLiteral(" il ") + _localTime(bozza.ts);
    // The key, like the draft in the other callback, is copied: `bozza` refers to the list being
    // drawn, which may be replaced before a button is pressed.
    const QString key = bozza.chiave;
    return _recoverCard(
        title, line, [this, bozza] { _scartaLocale(bozza); },
        [this, key] { apri({.mode = QuoteMode::create, .restore = true, .chiaveBozza = key}); });
}

QWidget* PreventiviScreen::serverCard(const PreventivoInElenco& quote) {
    const std::optional<qint64> ts = quote.iN("working_draft_updated_at");
    const QString line =
        QStringLiteral("Ultima bozza salvata: ") + (ts ? _localTime(ts) : QStringLiteral("—"));
    const qint64 id = quote.id();
    return _recoverCard(
        quote.s("numero") + QStringLiteral(" — ") + quote.s("cliente_nome"), line,
        [this, quote] { _scartaServer(quote); },
        [this, id] { apri({.id = id, .mode = QuoteMode::edit, .restore = true}); });
}

// ---------------------------------------------------------------------------------------------
// Changes

QCoro::Task<> PreventiviScreen::_elimina(PreventivoInElenco quote) {
    const QPointer<PreventiviScreen> self(this);
    const bool confirmed = co_await showVConfirm(
        this, QStringLiteral("Elimina"),
        QStringLiteral("Operazione senza possibilità di annullamento. I preventivi già collegati "
                       "a commesse o fatture non si possono eliminare."),
        QStringLiteral("Eliminare il preventivo ") + quote.s("numero") + QLatin1Char('?'),
        {.destructive = true});
    // The page may be closed while the dialog waits. `self` is tested before `this` is used again,
    // here and after the request.
    if (!confirmed || !self)
        co_return;
    // The local handle keeps the client at hand for the whole request, even if the page goes away
    // meanwhile.
    const auto api = kit::ProviderScope::of(this).read(preventiviApiProvider);
    try {
        QCoro::Task<> request = api->elimina(quote.id());
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Impossibile eliminare il preventivo (verifica i vincoli)."),
                  {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    // The row is not taken out by hand; the renewed list no longer holds the quote and is drawn
    // from the service's answer.
    self->refresh();
    toast(self, QStringLiteral("Preventivo eliminato."));
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<> PreventiviScreen::_eliminaSelezione() {
    // Only what the user can see ticked: a quote the filter hides is never deleted unseen.
    const std::vector<qint64> ids = daEliminare();
    // The ids are fixed before the dialog opens, so the number the user confirms is the number of
    // requests sent, even if the filter or the ticks change meanwhile.
    if (ids.empty())
        co_return;
    const int total = int(ids.size());
    const QPointer<PreventiviScreen> self(this);
    const bool confirmed = co_await showVConfirm(
        this, QStringLiteral("Elimina"),
        QStringLiteral("Operazione senza possibilità di annullamento. I preventivi già collegati "
                       "a commesse/fatture non verranno eliminati e saranno segnalati come "
                       "falliti nel riepilogo."),
        countPhrase(total, QStringLiteral("Eliminare %1 preventivo?"),
                    QStringLiteral("Eliminare %1 preventivi?")),
        {.destructive = true});
    if (!confirmed || !self)
        co_return;
    const auto api = kit::ProviderScope::of(this).read(preventiviApiProvider);
    // Every request starts at once; each failure is counted when it ends.
    struct Tally {
        int pending = 0;
        int failed = 0;
    };
    // Shared with each request, so the counts stay valid for as long as any of them runs.
    auto tally = std::make_shared<Tally>();
    tally->pending = total;
    std::vector<QCoro::Task<>> requests;
    requests.reserve(ids.size());
    for (qint64 id : ids) {
        // The lambda captures nothing and receives all it needs as parameters by value. Parameters
        // are copied into the coroutine's frame, whereas captures would live in the lambda object,
        // which is gone at the end of this statement.
        requests.push_back([](std::shared_ptr<const PreventiviApi> client, qint64 quote,
                              std::shared_ptr<Tally> counts) -> QCoro::Task<> {
            try {
                QCoro::Task<> request = client->elimina(quote);
                // A failed deletion is caught and counted here, so one refused quote neither stops
                // the others nor ends the loop that waits for them.
                co_await std::move(request);
            } catch (const std::exception&) {
                ++counts->failed;
            }
            --counts->pending;
        }(api, id, tally));
    }
    // Waiting in order costs no extra time, as the requests already run side by side; the loop
    // ends when the slowest has finished.
    for (QCoro::Task<>& request : requests) co_await std::move(request);
    if (!self)
        co_return;
    // All the ids asked for leave the selection, those that failed included, so the toolbar does
    // not offer them again by itself.
    for (qint64 id : ids) self->selezione_.erase(id);
    self->refresh();
    self->refreshToolbar();
    // list_ is null when the editor was opened during the wait. Otherwise the rows are renewed at
    // once, so their ticks agree with the emptied selection before the new list arrives.
    if (self->list_)
        self->list_->updateRows(0, self->list_->rowCount());
    toast(self, esitoEliminazione(total, tally->failed), {.error = tally->failed > 0});
}
#pragma GCC diagnostic pop

void PreventiviScreen::_scartaLocale(const BozzaLocale& bozza) {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        // Local drafts are kept per owner, worked out from the current sign-in, so the key alone
        // is not enough to find one. No request to the service is made, and only the local
        // provider is invalidated.
        scartaBozzaLocale(titolareBozze(container->read(authProvider)), bozza.chiave);
        container->invalidate(bozzaLocaleProvider);
    }
    toast(this, QStringLiteral("Bozza scartata."));
}

QCoro::Task<> PreventiviScreen::_scartaServer(PreventivoInElenco quote) {
    const QPointer<PreventiviScreen> self(this);
    const qint64 id = quote.id();
    // The draft as it was, for "Annulla".
    const QString draft = quote.s("working_draft");
    const auto api = kit::ProviderScope::of(this).read(preventiviApiProvider);
    try {
        QCoro::Task<> request = api->scartaBozza(id);
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Impossibile scartare la bozza."), {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    self->refresh();
    // "Annulla" may be pressed much later, so the action carries its own copies of id and draft
    // and a guarded pointer to the page.
    toast(self, QStringLiteral("Bozza scartata."),
          {.actionLabel = QStringLiteral("Annulla"), .onAction = [self, id, draft] {
               if (self)
                   self->_ripristinaServer(id, draft);
           }});
}

QCoro::Task<> PreventiviScreen::_ripristinaServer(qint64 id, QString draft) {
    const QPointer<PreventiviScreen> self(this);
    // The draft is kept as text but sent as JSON. Text that cannot be decoded, and the literal
    // null, both become an empty object, so an object is what gets saved in those cases.
    Json content = tryDecodeJson(draft.toUtf8()).value_or(Json());
    if (content.is_null())
        content = Json::object();
    const auto api = kit::ProviderScope::of(this).read(preventiviApiProvider);
    try {
        QCoro::Task<> request = api->salvaBozza(id, std::move(content));
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Impossibile ripristinare la bozza."), {.error = true});
        co_return;
    }
    // Reading the lists again brings the card and the amber badge back.
    if (self)
        self->refresh();
}

}  // namespace vellutara
