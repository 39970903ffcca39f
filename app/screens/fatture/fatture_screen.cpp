/*
 * Shows the invoices of one kind, sales or purchases, as a searchable, sortable table, with a
 * drafts view for sales and an editor that takes the page's place. An answer from the list
 * provider goes through followList to the status view, whose builder, buildList, stores it in
 * `fatture_`; resort then gives `ordered_`, refilter gives `filtered_` and `voci_`, and the lazy
 * list's rows look themselves up in `voci_`. These hold positions in `fatture_` rather than
 * copies, so a new list has to renew them in that order. The row actions are coroutines that end
 * by invalidating providers, which sends fresh data down the same path.
 */
#include "screens/fatture/fatture_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/pair_row.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_switch.h"
#include "core/fatture_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/background_pool.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/fatture/fatture_widgets.h"
#include "state/fatture_list.h"

#include <QBoxLayout>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>

namespace vellutara {

using namespace kit::tree;

namespace {

// Weights shared by the header and the rows, so a change here moves both together. A sales table
// adds up to 115 (17 + 23 + 13 + 15 + 17 + 15 + 15); a purchases table has no period column and
// adds up to 100, so the same weight gives a slightly wider share there.
constexpr int kListFlexNumero = 17;
constexpr int kListFlexControparte = 23;
constexpr int kListFlexImporto = 13;
constexpr int kListFlexEmissione = 15;
constexpr int kListFlexScadenza = 17;
constexpr int kListFlexPeriodo = 15;
constexpr int kListFlexStato = 15;
constexpr int kListRowGap = 6;
constexpr int kGutter = 8;
constexpr double kListCellSize = 13.5;
const QString kNotaDiCredito = QStringLiteral("Nota di credito");

// A text in a colour of meaning: the shade of it that reads on the glass of the theme.
std::function<QColor(const VTokens&)> _fixed(QRgb colour) {
    // The colour is kept by value and the shade worked out when the function is called, so one
    // function serves whichever theme's tokens it is handed.
    return [colour](const VTokens& tokens) {
        return tone::ink(tokens, QColor::fromRgba(colour));
    };
}

ToneText* _listCell(const QString& value, QFont::Weight weight = QFont::Normal,
                    std::function<QColor(const VTokens&)> colour = {}, int lines = 1) {
    auto* text = new ToneText(
        value, {.pixelSize = kListCellSize, .weight = weight, .maxLines = lines, .colour = colour});
    return text;
}

// The least widths of the columns that show the App's own texts, alike in the header and in
// every row: a work period of the longest month's name and every state badge stay whole at
// the default window size, whatever the weights leave them.
struct ColumnRooms {
    int numero = 0;
    int importo = 0;
    int scadenza = 0;
    int periodo = 0;
    int stato = 0;

    static ColumnRooms of(bool acquisto) {
        // Measured on throwaway texts in the cells' own size, and without wrapping, so that the
        // hint is the width of one whole line. Changing the cells' font size or weight without
        // these would leave the columns too narrow or too wide.
        const ToneText longest(QStringLiteral("settembre 0000"),
                               {.pixelSize = kListCellSize, .wrap = QTextOption::NoWrap});
        // A credit note's amount is bold: up to hundreds of thousands, sign included.
        const ToneText importo(
            eur(-888888.88),
            {.pixelSize = kListCellSize, .weight = QFont::Bold, .wrap = QTextOption::NoWrap});
        // The number column is sized by the credit-note badge and not by a number, which may wrap.
        // The gutter is added to each room because the cell's minimum width is set on the box that
        // holds the gutter as well.
        return {.numero = VBadge({.label = kNotaDiCredito}).sizeHint().width() + kGutter,
                .importo = importo.sizeHint().width() + kGutter,
                .scadenza = ScadenzaCell::widestNote() + kGutter,
                .periodo = longest.sizeHint().width() + kGutter,
                .stato = StatoCell::widestKnownBadge(acquisto) + kGutter};
    }
};

// Text values in descending order of their characters, absent ones last: negative when `a`
// goes first.
int _descAbsentLast(const std::optional<QString>& a, const std::optional<QString>& b) {
    // Two absent values compare equal, which lets the next criterion decide; with one absent, the
    // present one goes first whatever its text.
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    // The sign is turned to get descending order: "2025-03-31" against "2025-04-30" compares
    // negative, becomes positive, and the April one goes first. This is an order by date only as
    // long as the text is written year first with padded months and days.
    return -QString::compare(*a, *b);
}

// The leading decimal digits of an invoice number; 0 when it does not begin with one.
qint64 _leadingNumber(const QString& numero) {
    // "12/2025" gives 12, while "FT-7" stops at its first character and gives 0.
    qint64 value = 0;
    for (const QChar c : numero) {
        // QChar::isDigit also accepts the decimal digits of other scripts, for which subtracting
        // u'0' would give nonsense; the second test keeps to ASCII.
        if (!c.isDigit() || c.unicode() > 0x7F)
            break;
        // Past eighteen digits the number stops growing rather than wrapping round.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        // Cannot overflow: the test above runs before the multiplication and leaves room for a
        // last digit of 9.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The positions of `list` in `mode`'s order; the list itself is never reordered. Every order
// ends on the id, higher first, so two reads of one list come out the same.
std::vector<int> _ordine(const std::vector<Fattura>& list, SortMode mode) {
    // Sorting positions instead of invoices moves small integers around and lets the caller keep
    // using the shared list, its keys and its search texts by one and the same index.
    std::vector<int> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // Parsed once per invoice before sorting, since the comparison runs many more times than there
    // are invoices. The other orders leave this vector empty, so it may be read only in the
    // `numero` case.
    std::vector<qint64> numbers;
    if (mode == SortMode::numero) {
        numbers.resize(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) numbers[i] = _leadingNumber(list[i].numero);
    }
    // Chains criteria: a non-zero comparison decides, and a tie calls `next`. The later criteria
    // are passed as functions so that they are evaluated on a tie alone.
    const auto then = [](int compared, auto&& next) {
        return compared != 0 ? compared < 0 : next();
    };
    std::sort(order.begin(), order.end(), [&](int ia, int ib) {
        const Fattura& a = list[std::size_t(ia)];
        const Fattura& b = list[std::size_t(ib)];
        // The position breaks a tie between equal ids. std::sort does not keep the order of equal
        // elements, so without a last criterion the result could change from one run to another.
        const auto byId = [&] {
            return a.id != b.id ? a.id > b.id : ia < ib;
        };
        switch (mode) {
            case SortMode::periodo:
                // For two invoices both starting on "2025-03-01", the one due "2025-05-31" goes
                // before the one due "2025-04-30"; those without a start come after all that have
                // one.
                return then(_descAbsentLast(a.periodoInizio, b.periodoInizio), [&] {
                    return then(_descAbsentLast(a.dataScadenza, b.dataScadenza), byId);
                });
            case SortMode::scadenza:
                return then(_descAbsentLast(a.dataScadenza, b.dataScadenza), byId);
            case SortMode::emissione:
                return then(_descAbsentLast(a.dataEmissione, b.dataEmissione), byId);
            case SortMode::numero:
                // The year decides first, then the number as a value: within one year 10 goes
                // before 9, where a descending comparison of texts would put "9" first.
                if (a.anno != b.anno)
                    return a.anno > b.anno;
                if (numbers[std::size_t(ia)] != numbers[std::size_t(ib)])
                    return numbers[std::size_t(ia)] > numbers[std::size_t(ib)];
                return byId();
        }
        return ia < ib;
    });
    return order;
}

// From this many invoices a new answer is ordered on the background pool: a hundred thousand
// take the window's thread a second and more to sort.
constexpr std::size_t kOrderAwayCount = 2'000;

// May run on a pool thread, so it works from its arguments alone and touches no widget or page
// state. The keys follow the positions of `list`, not the sorted order, and stay good when the
// sort changes; the mode is stored beside the order so that buildList can tell whether that order
// still applies.
OrdineFatture _ordineFatture(const std::vector<Fattura>& list, SortMode mode) {
    OrdineFatture ordine{.mode = mode, .order = _ordine(list, mode)};
    ordine.keys.reserve(list.size());
    for (const Fattura& fattura : list) ordine.keys.push_back(periodoGroupKey(fattura));
    return ordine;
}

// Lowercased once here because refilter lowercases the search term. It joins the same four fields
// that corrisponde tests one by one; a field added to one belongs in the other too, or the two
// would disagree on a match.
QString _haystack(const Fattura& fattura) {
    // A search box holds one line, so a newline never joins two fields into a match.
    return (fattura.numero + QLatin1Char('\n') + fattura.clienteNome.value_or(QString()) +
            QLatin1Char('\n') + fattura.fornitoreNome.value_or(QString()) + QLatin1Char('\n') +
            fattura.periodoLavori.value_or(QString()))
        .toLower();
}

QString _errorText(const std::exception_ptr& error) {
    return StatusError(error).text();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows

namespace {

// What a row can ask of the page. `busy` is asked while a row is being bound, so a change in the
// set of running requests shows only once the row is bound again, which is what refreshRowsInView
// is for.
struct RowActions {
    bool acquisto = false;
    std::function<void(const Fattura&)> open;
    std::function<void(const Fattura&)> mark;
    std::function<void(const Fattura&)> correct;
    std::function<void(const Fattura&)> remove;
    std::function<bool(qint64)> busy;
};

// One invoice of the table; rebound to other invoices as the list scrolls.
class FatturaRow : public HoverRow {
public:
    // Static because the finished row goes to HoverRow's constructor, before the FatturaRow
    // exists. The cells come back through `made`, which the constructor reads by position.
    static QWidget* cells(bool acquisto, const Fattura& first, const ColumnRooms& rooms,
                          std::vector<QWidget*>& made) {
        // A number longer than its column takes a second line, so every row keeps the
        // header's columns; the credit-note badge goes under the number when the column has
        // no room for both.
        auto* numero = new ToneText(QString(), {.pixelSize = kListCellSize,
                                                .weight = QFont::DemiBold,
                                                .maxLines = 2,
                                                .wrap = QTextOption::WordWrap});
        auto* nota = new VBadge(
            {.label = kNotaDiCredito, .color = QColor::fromRgba(fatture_colours::kRosso)});
        auto* controparte = _listCell(QString());
        auto* importo = _listCell(QString());
        auto* emissione = _listCell(QString(), QFont::Normal, tone::muted);
        auto* scadenza = new ScadenzaCell(first);
        // A period longer than a month's name takes a second line rather than being cut.
        auto* periodo = acquisto ? nullptr : _listCell(QString(), QFont::Normal, tone::muted, 2);
        auto* stato = new StatoCell(acquisto);
        auto* actions = new QWidget;
        // The same width is given to the header, which keeps the flexible columns of both over the
        // same remaining space.
        actions->setFixedWidth(FattureScreen::kActionsWidth);
        // The order is a contract with the constructor, which casts each position without a check.
        // On a purchases page `periodo` stays in as a null, so the positions after it do not
        // shift.
        made = {numero, nota, controparte, importo, emissione, scadenza, periodo, stato, actions};
        // Each cell keeps a gutter on its right, so a cut text never touches the next one.
        const auto cell = [](QWidget* widget, int minWidth = 0) {
            // The minimum width defaults to 0, so the counterpart and issue date columns, which
            // pass none, give way first when the window is narrow.
            QWidget* box =
                Row{padding(0, 0, kGutter, 0), Flex(1, Align(Qt::AlignVCenter, widget))}.build();
            box->setMinimumWidth(minWidth);
            return box;
        };
        std::vector<Node> row{
            Flex(kListFlexNumero,
                 cell(new PairRow({.first = numero, .second = nota, .spacing = 6}), rooms.numero)),
            Flex(kListFlexControparte, cell(controparte)),
            Flex(kListFlexImporto, cell(importo, rooms.importo)),
            Flex(kListFlexEmissione, cell(emissione)),
            Flex(kListFlexScadenza, cell(scadenza, rooms.scadenza))};
        if (periodo)
            row.push_back(Flex(kListFlexPeriodo, cell(periodo, rooms.periodo)));
        row.push_back(Flex(kListFlexStato, cell(stato, rooms.stato)));
        row.push_back(Align(Qt::AlignVCenter, actions));
        return Row(row).build();
    }

    // One label per cell in the order of cells(), left empty for the number, the counterpart and
    // the state: seven for sales, six for purchases. The period must be left out under the same
    // condition as the cell, or the labels after it would slip by one.
    static QStringList labels(bool acquisto) {
        QStringList labels{QString(), QString(), QStringLiteral("Importo"),
                           QStringLiteral("Emissione"), QStringLiteral("Scadenza")};
        if (!acquisto)
            labels << QStringLiteral("Periodo");
        labels << QString();
        return labels;
    }

    FatturaRow(RowActions actions, std::vector<QWidget*> made, QWidget* row)
        : HoverRow(row, labels(actions.acquisto)), actions_(std::move(actions)) {
        // The casts rely on the order in which cells() filled `made`. Position 6 may be null, and
        // `periodo_` is tested before use for that reason.
        numero_ = static_cast<ToneText*>(made[0]);
        nota_ = made[1];
        controparte_ = static_cast<ToneText*>(made[2]);
        importo_ = static_cast<ToneText*>(made[3]);
        emissione_ = static_cast<ToneText*>(made[4]);
        scadenza_ = static_cast<ScadenzaCell*>(made[5]);
        periodo_ = static_cast<ToneText*>(made[6]);
        stato_ = static_cast<StatoCell*>(made[7]);
        // The buttons' functions read `fattura_` when pressed instead of capturing an invoice, so
        // after a rebind they act on the invoice now in the row.
        mark_ = new VOutlineButton({.onPressed = [this] { actions_.mark(fattura_); },
                                    .child = actions_.acquisto ? QStringLiteral("Segna pagata")
                                                               : QStringLiteral("Segna incassata"),
                                    .icon = lucide::kCheck});
        view_ = new IconBtn(lucide::kEye, QStringLiteral("Visualizza"),
                            [this] { actions_.open(fattura_); });
        correct_ = new IconBtn(lucide::kPencil,
                               QStringLiteral("Modifica (nota di credito + nuova fattura)"),
                               [this] { actions_.correct(fattura_); });
        remove_ = new IconBtn(
            lucide::kTrash2, QStringLiteral("Elimina"), [this] { actions_.remove(fattura_); },
            QColor::fromRgba(fatture_colours::kRosso));
        Row{Spacer(), new Slot(FattureScreen::kSlotMark, mark_),
            new Slot(FattureScreen::kSlotIcon, view_), new Slot(FattureScreen::kSlotIcon, correct_),
            new Slot(FattureScreen::kSlotIcon, remove_)}
            .applyTo(made[8]);
        setOnTap([this] { actions_.open(fattura_); });
    }

    // Puts an invoice into the row, either freshly built or reused from another one, so whatever
    // depends on the invoice has to be set here both ways: a button shown for the last invoice
    // must be hidden again for this one.
    void bind(const Fattura& fattura) {
        // A copy, so a press still has a whole invoice to work with after the page has replaced
        // its list.
        fattura_ = fattura;
        // A negative amount is what makes the row a credit note: it shows the badge, turns the
        // amount bold and red and withholds the mark and correct buttons.
        const bool negative = fattura.importo.isNegative();
        if (numero_->text() != fattura.numero || !bound_)
            numero_->setText(fattura.numero);
        nota_->setVisible(negative);
        controparte_->setText(fattura.controparte());
        // A row scrolled onto another invoice makes again only the cells whose look changed.
        if (negative != negative_ || !bound_) {
            // The first bind has to come through here even for a positive amount: `negative_`
            // starts as false, so comparing signs alone would see no change.
            importo_->setOptions({.pixelSize = kListCellSize,
                                  .weight = negative ? QFont::Bold : QFont::Normal,
                                  .maxLines = 1,
                                  .colour = negative ? _fixed(fatture_colours::kRosso)
                                                     : std::function<QColor(const VTokens&)>()});
            negative_ = negative;
        }
        importo_->setText(eur(fattura.importo.toDouble()));
        emissione_->setText(dataIt(fattura.dataEmissione));
        scadenza_->setFattura(fattura);
        if (periodo_)
            periodo_->setText(fattura.periodoLavori.value_or(QStringLiteral("—")));
        stato_->setFattura(fattura);
        bound_ = true;

        // An open invoice of 100 can be marked and deleted; an open credit note of -100 can be
        // deleted but not marked. The correction depends on the sign and not on being open: a
        // settled sale of 100 offers it, an amount of exactly zero does not.
        const bool open = fattura.daIncassare();
        const bool busy = actions_.busy(fattura.id);
        mark_->setVisible(open && !negative);
        // Set on every bind, to false as well, since a reused row may still carry the spinner of
        // the invoice it showed before.
        mark_->setLoading(busy);
        correct_->setVisible(!actions_.acquisto && fattura.importo > Money());
        remove_->setVisible(open);
        setAccessibleName(QStringLiteral("Fattura ") + fattura.numero);
    }

    qint64 id() const { return fattura_.id; }
    VButton* markButton() const { return mark_; }

private:
    RowActions actions_;
    Fattura fattura_;
    // False until the first bind, which then fills the cells without trusting comparisons with the
    // defaults below.
    bool bound_ = false;
    bool negative_ = false;
    ToneText* numero_;
    QWidget* nota_;
    ToneText* controparte_;
    ToneText* importo_;
    ToneText* emissione_;
    ScadenzaCell* scadenza_;
    // Null on the purchases page, which has no period column.
    ToneText* periodo_;
    StatoCell* stato_;
    VButton* mark_;
    IconBtn* view_;
    IconBtn* correct_;
    IconBtn* remove_;
};

// A month band of the table; rebound to other bands as the list scrolls.
class BandHolder : public QWidget {
public:
    // Starts as an empty column so that a layout is already there when the first bind adds the
    // band to it.
    BandHolder() { Column{}.applyTo(this); }
    void bind(const VoceElenco& voce) {
        if (band_) {
            // Later binds change the band in place, which keeps scrolling from making a new widget
            // for each month that passes.
            band_->setBand(voce.label, voce.summary, voce.rowsAbove);
        } else {
            band_ = new GroupBand(voce.label, voce.summary, voce.rowsAbove);
            layout()->addWidget(band_);
        }
        setAccessibleName(band_->accessibleName());
    }

private:
    GroupBand* band_ = nullptr;
};

}  // namespace

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that the rows' lambdas keep a type local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
class FattureScreen::Rows {
public:
    // Nested in the page to reach its private state. It keeps no data of its own: rows are looked
    // up in the page's `voci_` at the time of the call.
    explicit Rows(FattureScreen* page) : page_(page) {}

    // The functions handed to the list look up `voci_` whenever a row is built or rebound. The row
    // count given to the list therefore has to match `voci_` at that time, and refilter and
    // buildList pass the new size right after replacing it.
    kit::RowBuilder builder() {
        RowActions actions{
            .acquisto = page_->acquisto_,
            .open = [page = page_](const Fattura& fattura) { page->apriDettaglio(fattura.id); },
            .mark = [page = page_](const Fattura& fattura) { page->segna(fattura); },
            .correct = [page = page_](const Fattura& fattura) { page->modifica(fattura); },
            .remove = [page = page_](const Fattura& fattura) { page->elimina(fattura); },
            .busy = [page = page_](qint64 id) { return page->inCorso_.count(id) > 0; },
        };
        // Measured once per builder and captured by value, rather than laying out the sample texts
        // again for each row built.
        const ColumnRooms rooms = ColumnRooms::of(page_->acquisto_);
        return {.build = [this, actions, rooms](int row) -> QWidget* {
                    const VoceElenco& voce = at(row);
                    if (voce.band) {
                        auto* band = new BandHolder;
                        band->bind(voce);
                        return band;
                    }
                    std::vector<QWidget*> made;
                    // Refers into the page's list and is good for this call alone; bind takes the
                    // copy that the row keeps.
                    const Fattura& first = fattura(voce);
                    QWidget* cells = FatturaRow::cells(actions.acquisto, first, rooms, made);
                    auto* widget = new FatturaRow(actions, made, cells);
                    widget->bind(first);
                    return widget;
                },
                .rebind =
                    [this](QWidget* widget, int row) {
                        const VoceElenco& voce = at(row);
                        if (voce.band)
                            static_cast<BandHolder*>(widget)->bind(voce);
                        else
                            static_cast<FatturaRow*>(widget)->bind(fattura(voce));
                    },
                .kindOf =
                    [this](int row) {
                        // The two kinds are separate widget classes. Rebind casts according to the
                        // new entry, so a widget may be reused only for a row of its own kind;
                        // merging the kinds would make that cast wrong.
                        return at(row).band ? 0 : 1;
                    }};
    }

private:
    const VoceElenco& at(int row) const { return page_->voci_[std::size_t(row)]; }
    // For invoice entries alone: a band has no position in the list, so callers test `band` first.
    const Fattura& fattura(const VoceElenco& voce) const {
        return (*page_->fatture_)[std::size_t(voce.fattura)];
    }
    FattureScreen* page_;
};
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------------------------
// Pure rules

QString EditorTarget::chiave() const {
    // Draft 12 of type TD01 gives "ed-12-TD01"; a new credit note gives "ed-null-TD04". showEditor
    // uses it as the editor's object name.
    return QStringLiteral("ed-") + (bozzaId ? QString::number(*bozzaId) : QStringLiteral("null")) +
           QLatin1Char('-') + tipoDoc;
}

// The choices in the order the toolbar lists them. The first is the one the page starts with: the
// work period for sales, the due date for purchases, where setSort refuses the period too.
QList<std::pair<SortMode, QString>> FattureScreen::ordini(bool acquisto) {
    QList<std::pair<SortMode, QString>> modes;
    if (!acquisto)
        modes.append({SortMode::periodo, QStringLiteral("Periodo lavori → Scadenza")});
    modes.append({SortMode::scadenza, QStringLiteral("Scadenza")});
    modes.append({SortMode::emissione, QStringLiteral("Emissione")});
    modes.append({SortMode::numero, QStringLiteral("Numero")});
    return modes;
}

// Returns sorted copies by the same rule the table uses, while the page itself keeps to positions.
std::vector<Fattura> FattureScreen::ordinaLista(const std::vector<Fattura>& list, SortMode mode) {
    std::vector<Fattura> sorted;
    sorted.reserve(list.size());
    for (int index : _ordine(list, mode)) sorted.push_back(list[std::size_t(index)]);
    return sorted;
}

// `term` must come in lowercase already, as only the fields are lowered here. Fields are tested
// separately, so a term cannot match across the end of one and the start of the next; an empty
// term matches everything.
bool FattureScreen::corrisponde(const Fattura& fattura, const QString& term) {
    if (term.isEmpty())
        return true;
    for (const QString& field :
         {fattura.numero, fattura.clienteNome.value_or(QString()),
          fattura.fornitoreNome.value_or(QString()), fattura.periodoLavori.value_or(QString())}) {
        if (field.toLower().contains(term))
            return true;
    }
    return false;
}

QString FattureScreen::riepilogoBanda(int count, const Money& somma) {
    return countPhrase(count, QStringLiteral("%1 fattura"), QStringLiteral("%1 fatture")) +
           QStringLiteral(" · ") + eur(somma.toDouble());
}

namespace {

// Works in two passes, since a band shows its month's totals above the invoices they are made of.
// `shown` holds positions in `list`, and `keyOf` is indexed by those positions, not by place in
// the table. Keys A, A, B, A give runs starting at 0, 2 and 3, so three bands and seven entries,
// and both A bands count three invoices.
std::vector<VoceElenco> _voci(const std::vector<Fattura>& list, const std::vector<QString>& keyOf,
                              const std::vector<int>& shown, bool grouped) {
    std::vector<VoceElenco> voci;
    // `keyOf` is not read on this path, so callers may leave it empty when nothing is grouped.
    if (!grouped) {
        voci.reserve(shown.size());
        for (int index : shown) voci.push_back({.fattura = index});
        return voci;
    }
    // The count and sum of a band cover every shown invoice of its month, wherever it stands.
    struct Totale {
        int count = 0;
        Money somma;
    };
    // Sorted by period, a month's invoices stand together: the hash is met once per run of
    // one month rather than once per invoice, which a keystroke over thousands would feel.
    QHash<QString, Totale> totali;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < shown.size();) {
        const QString& key = keyOf[std::size_t(shown[i])];
        Totale run;
        std::size_t end = i;
        // The first turn compares a key with itself, so a run holds at least one invoice and the
        // outer loop moves on.
        for (; end < shown.size() && keyOf[std::size_t(shown[end])] == key; ++end) {
            ++run.count;
            run.somma += list[std::size_t(shown[end])].importo;
        }
        // A key met for the first time starts from a zero total; one met before adds this run to
        // the earlier ones.
        Totale& totale = totali[key];
        totale.count += run.count;
        totale.somma += run.somma;
        starts.push_back(i);
        i = end;
    }
    voci.reserve(shown.size() + starts.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (next < starts.size() && starts[next] == i) {
            ++next;
            const QString& key = keyOf[std::size_t(shown[i])];
            const Totale& totale = totali[key];
            // The summary is taken after the first pass has finished, so it includes runs further
            // down. `rowsAbove` is false just for a band that opens the table.
            voci.push_back({.band = true,
                            .label = periodoGroupLabel(key),
                            .summary = FattureScreen::riepilogoBanda(totale.count, totale.somma),
                            .rowsAbove = i > 0});
        }
        voci.push_back({.fattura = shown[i]});
    }
    return voci;
}

}  // namespace

// Works the keys out from the list for callers that have none at hand; the page goes to _voci
// directly with the keys it keeps, so that typing in the search box does not compute them again.
std::vector<VoceElenco> FattureScreen::voci(const std::vector<Fattura>& list,
                                            const std::vector<int>& shown, bool grouped) {
    std::vector<QString> keys;
    if (grouped) {
        keys.reserve(list.size());
        for (const Fattura& fattura : list) keys.push_back(periodoGroupKey(fattura));
    }
    return _voci(list, keys, shown, grouped);
}

// "create" is looked at only when "nuove" is absent, not when it is zero: nuove = 0 with create =
// 3 still reports no news. With neither field the count stays 0.
QString FattureScreen::esitoSync(const Rec& answer) {
    qint64 count = 0;
    if (const std::optional<qint64> nuove = answer.iN("nuove"))
        count = *nuove;
    else if (const std::optional<qint64> create = answer.iN("create"))
        count = *create;
    if (count > 0)
        return QStringLiteral("Aggiornato da Openapi: ") +
               countPhrase(count, QStringLiteral("%1 nuova fattura."),
                           QStringLiteral("%1 nuove fatture."));
    return QStringLiteral("Aggiornato da Openapi: nessuna novità.");
}

// ---------------------------------------------------------------------------------------------
// The page

FattureScreen::FattureScreen(FattureParams params, FatturePages pages, QWidget* parent)
    : QWidget(parent),
      pages_(pages.editor && pages.detail ? std::move(pages) : fattureDefaultPages()),
      tipo_(params.tipo == u"acquisto" ? QStringLiteral("acquisto") : QStringLiteral("vendita")),
      acquisto_(params.tipo == u"acquisto"),
      openId_(params.openId),
      sortMode_(acquisto_ ? SortMode::scadenza : SortMode::periodo),
      grouped_(!acquisto_) {
    // Made before showPage, because the list built there takes its row builder from it.
    rows_ = new Rows(this);
    phone_ = new PhoneObserver(this);
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        // The rows and the toolbar take the other form: both views are built again.
        if (listBody_ && listBody_->params().data)
            listBody_->setParams(listBody_->params());
        buildDrafts();
    });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // A page opened on a draft goes straight to the editor. The drafts view is chosen beforehand
    // so that closing the editor leads back to it; a purchases page ignores the draft.
    if (params.bozza && !acquisto_) {
        showDrafts_ = true;
        editorTarget_ = EditorTarget{.bozzaId = params.bozza, .tipoDoc = QStringLiteral("TD01")};
        showEditor();
    } else {
        showPage();
    }
}

FattureScreen::~FattureScreen() {
    // Rows is not a QObject and has no parent to delete it.
    delete rows_;
}

void FattureScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With the editor open nothing is watched, and an invoice to open stays pending, since
    // `openIdDone_` is not set yet.
    if (editorTarget_)
        return;
    watch();
    if (openId_ && !openIdDone_) {
        // Set before the timer is started, so a second show event in the meantime does not open
        // the panel twice.
        openIdDone_ = true;
        // After the first frame: the panel needs the module frame placed in the window.
        QTimer::singleShot(0, this, [this, id = *openId_] {
            // The editor may have taken the page's place before the timer fires, in which case
            // there is no frame to hold the panel.
            if (scaffold_)
                apriDettaglio(id);
        });
    }
}

void FattureScreen::watch() {
    // The list subscription stands for all three: they are started and dropped together, so
    // repeated show events add no second set.
    if (listSub_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    listSub_ = container->watch(fattureListProvider(tipo_), [this] { followList(); });
    statusSub_ = container->watch(fatturazioneStatoProvider, [this] { followStatus(); });
    if (!acquisto_)
        draftsSub_ = container->watch(bozzeListProvider, [this] { followDrafts(); });
    // Run once by hand to show what the providers already hold, without waiting for the next
    // change.
    followList();
    followStatus();
    followDrafts();
}

// While the editor is shown the page watches none of its providers.
void FattureScreen::unwatch() {
    listSub_ = {};
    statusSub_ = {};
    draftsSub_ = {};
}

// The toolbar makes the button on a phone and the labelled switch otherwise. Null on a purchases
// page, or before a list has been built.
QWidget* FattureScreen::groupControl() const {
    if (groupButton_)
        return groupButton_;
    return groupSwitchBox_;
}

// `grouped_` keeps the user's choice while another order is on, so going back to the work period
// brings the bands back without asking again.
bool FattureScreen::groupingApplies() const {
    return grouped_ && !acquisto_ && sortMode_ == SortMode::periodo;
}

// Builds the frame with its views from scratch. The pointers are cleared first because the toolbar
// and the list come later, when data arrives; until then the other methods find null and skip
// those parts.
void FattureScreen::showPage() {
    editor_ = nullptr;
    list_ = nullptr;
    draftList_ = nullptr;
    count_ = nullptr;
    sort_ = nullptr;
    groupSwitch_ = nullptr;
    groupSwitchBox_ = nullptr;
    groupButton_ = nullptr;
    views_ = nullptr;

    listBody_ = new StatusView<ElencoFatture>(
        {.builder = [this](const ElencoFatture& elenco) { return buildList(elenco); },
         .onRetry = [this] { refresh(); },
         .isEmpty = [](const ElencoFatture& elenco) { return elenco.fatture->empty(); },
         .emptyTitle = QStringLiteral("Nessuna fattura ancora"),
         .emptySubtitle =
             acquisto_
                 ? QStringLiteral("Le fatture di acquisto arrivano da Openapi.")
                 : QStringLiteral("Crea la prima fattura per iniziare a tracciare gli incassi.")});
    listBody_->setObjectName(QStringLiteral("fatture-elenco"));

    QWidget* body = nullptr;
    if (acquisto_) {
        body = Column{Flex(1, listBody_)}.build();
    } else {
        draftsBody_ = new QWidget;
        draftsBody_->setObjectName(QStringLiteral("fatture-bozze"));
        auto* draftsColumn = new QVBoxLayout(draftsBody_);
        draftsColumn->setContentsMargins(0, 0, 0, 0);
        views_ = new VSegmented(
            {.value = showDrafts_,
             .options = {{false, QStringLiteral("Fatture")}, {true, QStringLiteral("Bozze")}},
             .switchesView = true});
        views_->setAccessibleName(QStringLiteral("Vista"));
        views_->setOnChanged([this](const QVariant& value) { setShowDrafts(value.toBool()); });
        body = Column{spacing(12), Row{views_.data(), Spacer()}, Flex(1, listBody_),
                      Flex(1, draftsBody_.data())}
                   .build();
        // Both views sit in the same column and exactly one is visible; setShowDrafts keeps it
        // that way.
        listBody_->setVisible(!showDrafts_);
        draftsBody_->setVisible(showDrafts_);
    }

    std::vector<QWidget*> actions;
    sync_ = new VButton({.onPressed = [this] { aggiornaDaOpenapi(); },
                         .label = QStringLiteral("Aggiorna da Openapi"),
                         .icon = lucide::kRefreshCw,
                         .variant = VVariant::outline});
    // A sync may have begun under the previous frame and still be running, so the new button takes
    // over its spinner and the last known link state.
    sync_->setLoading(syncing_);
    sync_->setVisible(collegata_);
    QList<QWidget*> header{sync_.data()};
    if (!acquisto_) {
        auto* nota = new VOutlineButton(
            {.onPressed = [this] { apriEditor({.tipoDoc = QStringLiteral("TD04")}); },
             .child = QStringLiteral("Nota di credito"),
             .icon = lucide::kFileText});
        nota->setKeepLabel(true);
        header.append(nota);
    }
    header.append(new VFilledButton(
        {.onPressed =
             [this] {
                 if (acquisto_)
                     toast(this, QStringLiteral("La creazione manuale di una fattura di acquisto "
                                                "arriverà nella prossima fase."));
                 else
                     apriEditor({.tipoDoc = QStringLiteral("TD01")});
             },
         .child = acquisto_ ? QStringLiteral("Nuova fattura di acquisto")
                            : QStringLiteral("Nuova fattura"),
         .icon = lucide::kPlus}));

    auto* scaffold = new ModuleScaffold(
        {.title = acquisto_ ? QStringLiteral("Fatture di Acquisto")
                            : QStringLiteral("Fatture di Vendita"),
         .description =
             acquisto_ ? QStringLiteral("Fatture ricevute dai fornitori — segnare una fattura "
                                        "pagata la sposta in uscita nel Conto Bancario.")
                       : QStringLiteral("Numerazione progressiva per anno; segnare una fattura "
                                        "incassata alimenta il salvadanaio tasse."),
         .actions = header,
         .onSearch = [this](const QString& text) { setQuery(text); },
         .searchHint = QStringLiteral("Cerca fatture..."),
         .child = body});
    if (scaffold_) {
        // Hidden at once because deleteLater waits for the event loop, and until then the old
        // frame would share the column with the new one.
        scaffold_->hide();
        scaffold_->deleteLater();
    }
    scaffold_ = scaffold;
    column_->addWidget(scaffold_);
    // The frame's box starts empty; the search the page still holds goes back into it, so the
    // box and the filter always agree.
    if (!query_.isEmpty() && scaffold_->searchBox())
        scaffold_->searchBox()->setText(query_);
    buildDrafts();
    // After the editor closes the page is already on screen and no show event follows, so watching
    // restarts here. From the constructor the page is not visible yet, and showEvent does it.
    if (isVisible())
        watch();
}

// Expects `editorTarget_` to be set. Subscriptions end first, so no provider change reaches
// widgets that are about to be deleted, and the pointers are cleared because requests still on
// their way test them when they return.
void FattureScreen::showEditor() {
    unwatch();
    if (scaffold_) {
        scaffold_->hide();
        scaffold_->deleteLater();
    }
    scaffold_ = nullptr;
    listBody_ = nullptr;
    draftsBody_ = nullptr;
    views_ = nullptr;
    list_ = nullptr;
    draftList_ = nullptr;
    sync_ = nullptr;
    // An editor may already be open on another target; it is replaced, not kept behind the new
    // one.
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
    }
    editor_ = pages_.editor(*editorTarget_, [self = QPointer<FattureScreen>(this)] {
        if (self)
            self->chiudiEditor();
    });
    editor_->setObjectName(editorTarget_->chiave());
    column_->addWidget(editor_);
}

void FattureScreen::apriEditor(const EditorTarget& target) {
    // Asking for the target already open leaves that editor and whatever has been typed in it
    // alone.
    if (editorTarget_ && *editorTarget_ == target)
        return;
    // Set at once, ahead of the queued replacement, so a show event or a second request in between
    // already sees the editor as open.
    editorTarget_ = target;
    // Replaced after the current call stack: a button of the page may be running it.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<FattureScreen>(this)] {
            // If the editor was closed before this call ran, the target is gone and the page
            // stays.
            if (self && self->editorTarget_)
                self->showEditor();
        },
        Qt::QueuedConnection);
}

// Called by the editor itself, which is why it is removed with deleteLater and not deleted on the
// spot. A second call finds no target and does nothing.
void FattureScreen::chiudiEditor() {
    if (!editorTarget_)
        return;
    editorTarget_.reset();
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
    }
    editor_ = nullptr;
    showPage();
    // Follows showPage so that the new page is watching when its providers are marked for another
    // read and picks up what the editor saved.
    refresh();
}

// Used after changes that can touch more than the list: marking, deleting, syncing and closing the
// editor. Changes reported by the detail panel go through invalidateList, which leaves the drafts
// and the link status alone.
void FattureScreen::refresh() {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    container->invalidate(fattureListProvider(tipo_));
    container->invalidate(bozzeListProvider);
    container->invalidate(fatturazioneStatoProvider);
}

void FattureScreen::invalidateList() {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        container->invalidate(fattureListProvider(tipo_));
}

void FattureScreen::invalidateDrafts() {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        container->invalidate(bozzeListProvider);
}

void FattureScreen::setShowDrafts(bool drafts) {
    if (acquisto_)
        return;
    // Stored even when the editor is open and there are no views to switch; showPage reads it when
    // the page comes back.
    showDrafts_ = drafts;
    if (!views_)
        return;
    views_->setValue(drafts);
    listBody_->setVisible(!drafts);
    draftsBody_->setVisible(drafts);
}

void FattureScreen::setQuery(const QString& text) {
    // showPage puts the held search back into a new box; should the box report that text, it ends
    // here without filtering again.
    if (text == query_)
        return;
    query_ = text;
    refilter();
}

void FattureScreen::setSort(SortMode mode) {
    if (mode == sortMode_)
        return;
    // A purchases table has neither a period column nor this choice in its toolbar.
    if (acquisto_ && mode == SortMode::periodo)
        return;
    sortMode_ = mode;
    if (sort_)
        sort_->setValue(int(mode));
    // Sorting must come before filtering, because `filtered_` takes its order from `ordered_`.
    resort();
    refilter();
}

void FattureScreen::setGrouped(bool grouped) {
    if (grouped == grouped_)
        return;
    grouped_ = grouped;
    // Grouping adds or removes bands but moves no invoice, so the order is kept and only the
    // entries are made again.
    refilter();
}

// ---------------------------------------------------------------------------------------------
// The invoices view

void FattureScreen::followList() {
    if (!listBody_ || !listSub_.active())
        return;
    kit::AsyncValue<FattureLista> value = listSub_.read();
    // Error and value are read independently, so an answer that carries both reaches the view with
    // both.
    std::optional<StatusError> error;
    if (value.hasError())
        error.emplace(value.error());
    std::optional<ElencoFatture> data;
    if (value.hasValue()) {
        const FattureLista& fatture = *value.value();
        // While the list is read again the provider keeps the answer already shown: the same
        // list is handed on, so the table is not built again until a new answer arrives.
        if (listBody_->params().data && listBody_->params().data->fatture == fatture) {
            data = listBody_->params().data;
        } else if (fatture->size() >= kOrderAwayCount) {
            showOrderedAway(fatture, value.isLoading(), std::move(error));
            return;
        } else {
            data = ElencoFatture{fatture};
        }
    }
    // Also counts answers shown directly, so that a sort still running on the pool for an older
    // one finds itself outdated. The path above returns before this line because showOrderedAway
    // takes its own number.
    ++answers_;
    listBody_->setLoadState(value.isLoading(), std::move(error), std::move(data));
}

// The list comes as a shared pointer by value: the coroutine and the pool task each hold it, so it
// survives a provider that moves on to another answer, or the page closing, during the sort.
QCoro::Task<> FattureScreen::showOrderedAway(std::shared_ptr<const std::vector<Fattura>> lista,
                                             bool loading, std::optional<StatusError> error) {
    const int answer = ++answers_;
    const QPointer<FattureScreen> self(this);
    // The sort mode is copied for the pool thread, as the user may change it meanwhile; buildList
    // compares the two and sorts again if they differ.
    QFuture<OrdineFatture> ordering = QtConcurrent::run(
        &kit::backgroundPool(), [lista, mode = sortMode_] { return _ordineFatture(*lista, mode); });
    OrdineFatture ordine = co_await std::move(ordering);
    // If this call took number 5 and a later answer took 6, the result is dropped, so a slow sort
    // cannot overwrite newer data. `self` is tested first because the other tests read the page.
    if (!self || answer != self->answers_ || !self->listBody_)
        co_return;
    self->listBody_->setLoadState(
        loading, std::move(error),
        ElencoFatture{std::move(lista), std::make_shared<const OrdineFatture>(std::move(ordine))});
}

void FattureScreen::followStatus() {
    // Starts from false, so the sync button stays hidden without a subscription, without an
    // answer, or when the field is absent or not a boolean.
    collegata_ = false;
    if (statusSub_.active()) {
        if (const auto stato = statusSub_.read().value()) {
            const Json& value =
                stato->json().is_object() ? stato->json().value("collegata", Json()) : Json();
            collegata_ = value.is_boolean() && value.get<bool>();
        }
    }
    if (sync_)
        sync_->setVisible(collegata_);
}

// The invoices that pass the search, in table order and without bands, as copies that do not
// depend on the page's list.
std::vector<Fattura> FattureScreen::shown() const {
    std::vector<Fattura> rows;
    if (!fatture_)
        return rows;
    rows.reserve(filtered_.size());
    for (int index : filtered_) rows.push_back((*fatture_)[std::size_t(index)]);
    return rows;
}

// Leaves `filtered_` and `voci_` in the old order, so callers follow it with refilter.
void FattureScreen::resort() {
    ordered_ = fatture_ ? _ordine(*fatture_, sortMode_) : std::vector<int>();
}

// Rebuilds what the table shows from `ordered_`, `keys_` and the search. Going through `ordered_`
// keeps the sort order without sorting again, which is what makes it cheap enough to run on each
// keystroke.
void FattureScreen::refilter() {
    // A search for "  Rossi " becomes "rossi"; blanks alone count as no search.
    const QString term = query_.trimmed().toLower();
    filtered_.clear();
    filtered_.reserve(ordered_.size());
    // The texts are empty after a new answer and complete once made, so the sizes tell whether
    // they are still to be built.
    if (!term.isEmpty() && fatture_ && haystacks_.size() != fatture_->size()) {
        // Made on the first search of an answer: opening the page does not wait for them.
        haystacks_.reserve(fatture_->size());
        for (const Fattura& fattura : *fatture_) haystacks_.push_back(_haystack(fattura));
    }
    for (int index : ordered_) {
        if (term.isEmpty() || haystacks_[std::size_t(index)].contains(term))
            filtered_.push_back(index);
    }
    voci_ = fatture_ ? _voci(*fatture_, keys_, filtered_, groupingApplies())
                     : std::vector<VoceElenco>();
    // After `voci_` has been replaced, since the rows look themselves up there. While buildList
    // runs `list_` is null, and the new list gets its size from setRows instead.
    if (list_)
        list_->reset(int(voci_.size()));
    refreshToolbar();
}

// Brings the toolbar in line with the page's state, whichever form it has. The grouping control
// shows only under the period order, the one in which bands can appear.
void FattureScreen::refreshToolbar() {
    const bool periodo = !acquisto_ && sortMode_ == SortMode::periodo;
    if (groupSwitchBox_)
        groupSwitchBox_->setVisible(periodo);
    if (groupSwitch_)
        groupSwitch_->setValue(grouped_);
    if (groupButton_) {
        groupButton_->setVisible(periodo);
        groupButton_->setVariant(grouped_ ? VVariant::secondary : VVariant::outline);
    }
    if (!count_)
        return;
    // Counts invoices that pass the search, not table entries: four invoices under two bands make
    // six entries and a count of four.
    const qint64 count = qint64(filtered_.size());
    if (phone_->isPhone())
        count_->setText(
            countPhrase(count, QStringLiteral("%1 fattura"), QStringLiteral("%1 fatture")) +
            (groupingApplies() ? QStringLiteral(" · raggruppate per periodo") : QString()));
    else
        count_->setText(countPhrase(count, QStringLiteral("%1 fattura totale"),
                                    QStringLiteral("%1 fatture totali")));
}

void FattureScreen::refreshRowsInView() {
    if (!list_)
        return;
    const int first = list_->firstVisibleRow();
    const int last = list_->lastVisibleRow();
    // A negative first row means that none is in view. Both ends are included, so rows 4 to 9 make
    // six.
    if (first >= 0)
        list_->updateRows(first, last - first + 1);
}

// Makes either the phone form or the wide one and sets just the grouping pointers of that form, so
// buildList clears them beforehand. The count label starts empty and is filled by refreshToolbar.
QWidget* FattureScreen::buildToolbar(bool phone) {
    QList<VSelectItem> items;
    for (const auto& [mode, label] : ordini(acquisto_)) items.append({int(mode), label});
    sort_ = new VSelect(
        {.value = int(sortMode_), .items = items, .placeholder = QStringLiteral("Ordina per")});
    sort_->setAccessibleName(QStringLiteral("Ordina per"));
    sort_->setOnChanged([this](const QVariant& value) {
        // An empty selection carries no mode; converted, it would read as 0 and pass for a real
        // one.
        if (value.isValid())
            setSort(SortMode(value.toInt()));
    });
    count_ = new ToneText(QString(), {.pixelSize = text_size::kSmall,
                                      .maxLines = 1,
                                      .colour = tone::muted,
                                      .wrap = QTextOption::NoWrap});
    count_->setObjectName(QStringLiteral("fatture-conteggio"));
    const auto middle = [](QWidget* widget) {
        return Align(Qt::AlignVCenter, widget);
    };
    if (phone) {
        QWidget* group = nullptr;
        if (!acquisto_) {
            groupButton_ = new VButton({.onPressed = [this] { setGrouped(!grouped_); },
                                        .label = QStringLiteral("Raggruppa per periodo"),
                                        .icon = lucide::kLayers3,
                                        .variant = VVariant::outline,
                                        .size = VSize::sm});
            group = groupButton_;
        }
        return Column{spacing(8), Row{spacing(8), Flex(1, sort_.data()), middle(group)},
                      count_.data()}
            .build();
    }
    sort_->setFixedWidth(kSortWidth);
    QWidget* group = nullptr;
    if (!acquisto_) {
        groupSwitch_ = new VSwitch({.value = grouped_});
        groupSwitch_->setAccessibleName(QStringLiteral("Raggruppa per periodo"));
        groupSwitch_->setOnChanged([this](bool on) { setGrouped(on); });
        group = groupSwitchBox_ =
            Row{spacing(8), middle(groupSwitch_),
                middle(new ToneText(
                    QStringLiteral("Raggruppa per periodo"),
                    {.pixelSize = text_size::kSmall, .maxLines = 1, .wrap = QTextOption::NoWrap}))}
                .build();
    }
    return Row{spacing(12),
               middle(new ToneText(QStringLiteral("Ordina per"), {.pixelSize = text_size::kSmall,
                                                                  .weight = QFont::Medium,
                                                                  .maxLines = 1,
                                                                  .colour = tone::muted,
                                                                  .wrap = QTextOption::NoWrap})),
               middle(sort_.data()),
               middle(group),
               Spacer(),
               middle(count_.data())}
        .build();
}

// Runs when the status view builds its content: for a new answer, and again when the page changes
// between phone and wide form. The list, keys and order are put in place first, because refilter
// further down reads all three.
QWidget* FattureScreen::buildList(const ElencoFatture& elenco) {
    fatture_ = elenco.fatture;
    // Has to be cleared here: refilter checks these texts by size alone, so a new list with as
    // many invoices as the old one would be searched with the old texts.
    haystacks_.clear();
    if (elenco.ordine) {
        // The keys do not depend on the sort mode and can be used even when the order from the
        // pool is out of date.
        keys_ = elenco.ordine->keys;
        if (elenco.ordine->mode == sortMode_)
            ordered_ = elenco.ordine->order;
        else
            resort();
    } else {
        keys_.clear();
        keys_.reserve(fatture_->size());
        for (const Fattura& fattura : *fatture_) keys_.push_back(periodoGroupKey(fattura));
        resort();
    }

    const bool phone = phone_->isPhone();
    // They point into the previous toolbar, and buildToolbar sets only those of the form it
    // builds.
    groupSwitch_ = nullptr;
    groupSwitchBox_ = nullptr;
    groupButton_ = nullptr;
    QWidget* toolbar = buildToolbar(phone);

    // The same measure that the row builder takes, which keeps the header over its columns. The
    // columns below must also follow the order of the row's cells.
    const ColumnRooms rooms = ColumnRooms::of(acquisto_);
    QList<TableColumn> columns{
        {QStringLiteral("Numero"), kListFlexNumero, rooms.numero},
        {acquisto_ ? QStringLiteral("Fornitore") : QStringLiteral("Cliente"), kListFlexControparte},
        {QStringLiteral("Importo"), kListFlexImporto, rooms.importo},
        {QStringLiteral("Emissione"), kListFlexEmissione},
        {QStringLiteral("Scadenza"), kListFlexScadenza, rooms.scadenza}};
    if (!acquisto_)
        columns.append({QStringLiteral("Periodo lavori"), kListFlexPeriodo, rooms.periodo});
    columns.append({QStringLiteral("Stato"), kListFlexStato, rooms.stato});
    auto* header = new TableHeaderRow(columns, kActionsWidth);

    auto* list = new kit::LazyList;
    list->setObjectName(QStringLiteral("fatture-list"));
    list->setSpacing(kListRowGap);
    // Kept null during refilter so that the previous list is not reset with entries meant for the
    // new one; it is set once the new list has its rows.
    list_ = nullptr;
    refilter();
    list->setRows(rows_->builder(), int(voci_.size()));
    list_ = list;
    refreshToolbar();

    auto* content = Column{spacing(10), toolbar, header, Flex(1, list)}.build();
    return new ContentCard(content, QMargins(12, 12, 12, 12));
}

// ---------------------------------------------------------------------------------------------
// Row actions

void FattureScreen::apriDettaglio(qint64 id) {
    if (!scaffold_)
        return;
    // The panel's functions hold a guarded pointer, since they may be called after the page has
    // gone.
    const QPointer<FattureScreen> self(this);
    auto onChanged = [self] {
        if (self)
            self->invalidateList();
    };
    auto onOpenDraft = [self](qint64 bozzaId) {
        if (!self)
            return;
        // Before the editor opens, so that closing it brings the user to the drafts.
        self->setShowDrafts(true);
        self->apriEditor({.bozzaId = bozzaId, .tipoDoc = QStringLiteral("TD01")});
    };
    ModulePanel::open(scaffold_, [this, id, onChanged, onOpenDraft](QWidget*, const auto&) {
        return pages_.detail(id, onChanged, onOpenDraft);
    });
    invalidateList();
}

// The invoice is taken by value: the row passes its own copy by reference and may be rebound to
// another invoice while the request is on its way.
QCoro::Task<> FattureScreen::segna(Fattura fattura) {
    // A mark books money in the ledger: a second press while the first is on its way would
    // book it twice, so the row's button waits for the answer.
    if (inCorso_.count(fattura.id))
        co_return;
    inCorso_.insert(fattura.id);
    // The rows learn about running requests when bound, so those in view are bound again to show
    // the spinner, and once more after the answer to remove it.
    refreshRowsInView();
    const QPointer<FattureScreen> self(this);
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    const bool acquisto = acquisto_;
    std::exception_ptr failure;
    try {
        QCoro::Task<> request =
            acquisto ? api->segnaPagata(fattura.id) : api->segnaIncassata(fattura.id);
        co_await std::move(request);
    } catch (...) {
        // Kept for later instead of being handled here, so that success and failure both pass
        // through the lines that release the invoice. Left in `inCorso_`, it could not be marked
        // again from this page.
        failure = std::current_exception();
    }
    // The page may have been closed during the request; from here on its members are reached
    // through `self` after this test.
    if (!self)
        co_return;
    self->inCorso_.erase(fattura.id);
    self->refreshRowsInView();
    if (failure) {
        toast(self, _errorText(failure), {.error = true});
        co_return;
    }
    toast(self, acquisto ? QStringLiteral("Fattura di acquisto segnata come pagata.")
                         : QStringLiteral("Fattura incassata."));
    self->refresh();
}

// Takes the invoice by value, as its row can be rebound while the dialog waits for an answer.
QCoro::Task<> FattureScreen::elimina(Fattura fattura) {
    const QPointer<FattureScreen> self(this);
    // Named first: GCC 12 destroys the temporaries of a co_await expression twice.
    QCoro::Task<bool> asking = confirmDialog(
        this, QStringLiteral("La fattura ") + fattura.numero + QStringLiteral(" verrà eliminata."),
        QStringLiteral("Eliminare la fattura?"));
    const bool confirmed = co_await std::move(asking);
    // The page can also go away while the dialog is open, so the test comes before the service is
    // looked up through `this`.
    if (!confirmed || !self)
        co_return;
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    try {
        QCoro::Task<> request = api->elimina(fattura.id);
        co_await std::move(request);
    } catch (...) {
        if (self)
            toast(self, _errorText(std::current_exception()), {.error = true});
        // A refused deletion leaves the list as it is, with nothing to read again.
        co_return;
    }
    if (!self)
        co_return;
    toast(self, QStringLiteral("Fattura eliminata."));
    self->refresh();
}

QCoro::Task<> FattureScreen::aggiornaDaOpenapi() {
    if (syncing_)
        co_return;
    // Kept in the page and not just in the button, which is made anew whenever the page returns
    // from the editor; showPage passes it on to the new one.
    syncing_ = true;
    if (sync_)
        sync_->setLoading(true);
    const QPointer<FattureScreen> self(this);
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    std::optional<Rec> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<Rec> request = api->sync();
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        toast(self, _errorText(failure), {.error = true});
    } else {
        // `answer` is filled whenever there is no failure, so it can be read here without a test.
        toast(self, esitoSync(*answer));
        self->refresh();
    }
    // Reached after success and failure alike, otherwise no further sync could start. The button
    // is tested because the editor may have replaced the page in the meantime.
    self->syncing_ = false;
    if (self->sync_)
        self->sync_->setLoading(false);
}

}  // namespace vellutara
