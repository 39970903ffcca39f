/*
 * Shows the register of documents with an expiry date, filtered by category and state, and lets
 * the user correct a date, change a state or delete an entry. The status view follows
 * documentiScadenzeProvider and draws its answer through buildContent. The two filters work on the
 * answer already held: their setters store the value and redraw, without a request. Changes take
 * the longer way: _patch and _elimina call the API and, on success, invalidate the provider, so
 * rows are never edited in place. The row callbacks that send a change hold the screen through a
 * QPointer.
 */
#include "screens/scadenze/scadenzario_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_select.h"
#include "controls/v_table.h"
#include "controls/wrap_layout.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/scadenze_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/scadenze.h"
#include "screens/scadenze/scadenze_dialogs.h"
#include "screens/scadenze/scadenze_parts.h"

#include <QPainter>
#include <QPointer>

#include <memory>
#include <vector>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kScadenzarioSectionGap = 12;

// The date cell: underlined under the pointer, a click opens the correction.
class DataCell : public Hoverable {
public:
    // The paint function captures this while the base is still being built, before testo_ and
    // date_ exist. That holds only because it is stored here and first runs when the cell is
    // painted; it must not be called from the base constructor.
    DataCell(const Rec& documento, std::function<void()> onTap)
        : Hoverable({.builder = [this](QPainter& painter, Hoverable&, bool hovered,
                                       bool) { paintUnderline(painter, hovered); },
                     .onTap = std::move(onTap)}),
          testo_(dataIt(documento.s("data_scadenza"))) {
        // Any state other than "attivo" is drawn muted; paintUnderline reads the same flag, so the
        // line matches the colour of the text.
        muted_ = documento.s("stato") != u"attivo";
        date_ = cellText(testo_, 14, QFont::Medium, muted_);
        setAccessibleName(QStringLiteral("Correggi la scadenza ") + testo_);
        QWidget* verifica = nullptr;
        // The warning stands under the date only when daVerificare accepts the source of the date;
        // otherwise the pointer stays null.
        if (daVerificare(documento.s("fonte_scadenza")))
            verifica =
                colouredText(QStringLiteral("da verificare"), scadenze_colours::kDaVerificare, 11);
        Column{spacing(2), date_, verifica}.applyTo(this);
    }

private:
    void paintUnderline(QPainter& painter, bool hovered) {
        if (!hovered)
            return;
        const VTokens& tokens = VThemeScope::of(this);
        // Must be the same font as the one given to cellText for date_, or the line would miss the
        // baseline and the width of the text.
        const QFontMetricsF metrics(interFont(14, QFont::Medium));
        const QRectF text = date_->geometry();
        // Two pixels below the baseline: with the label's top at 4 and an ascent of 13, the line
        // is drawn at 19.
        const double y = text.top() + metrics.ascent() + 2.0;
        painter.setPen(QPen(muted_ ? tokens.mutedForeground : tokens.foreground, 1.0));
        // The length is the advance of the text, not the width of the label, which the column may
        // stretch beyond the last character.
        painter.drawLine(QPointF(text.left(), y),
                         QPointF(text.left() + metrics.horizontalAdvance(testo_), y));
    }

    QString testo_;
    bool muted_ = false;
    QWidget* date_ = nullptr;
};

QWidget* documentoCell(const Rec& documento, bool muted) {
    // The note is optional and may also be present but empty; both cases leave the title alone,
    // without a blank second line.
    const std::optional<QString> note = documento.n("note");
    return Column{spacing(2), cellText(documento.s("titolo"), 14, QFont::Normal, muted, 2),
                  note && !note->isEmpty() ? cellText(*note, 12, QFont::Normal, true, 1) : nullptr}
        .build();
}

}  // namespace

QString ScadenzarioScreen::pageDescription() {
    return QStringLiteral(
        "Corsi, patentini, assicurazioni, visite mediche: l'automazione legge i documenti su "
        "OneDrive e registra le scadenze; ti avviso 3 mesi prima.");
}

ScadenzarioScreen::ScadenzarioScreen(QWidget* parent) : QWidget(parent) {
    body_ = new StatusView<DocumentiScadenze>(
        {.builder = [this](const DocumentiScadenze& registro) { return buildContent(registro); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(documentiScadenzeProvider); },
         .isEmpty = [](const DocumentiScadenze& registro) { return registro.documenti->empty(); },
         .emptyTitle = QStringLiteral("Nessuna scadenza ancora"),
         .emptySubtitle = QStringLiteral(
             "L'automazione sta leggendo i documenti in cartella: le scadenze compariranno qui "
             "man mano. Puoi anche aggiungerne una a mano.")});
    // From here on the provider feeds the view, so this screen has no load method and no serial to
    // keep.
    body_->follow(documentiScadenzeProvider);
    auto* nuova = new VButton({.onPressed = [this] { showNuovoDocumento(this); },
                               .label = QStringLiteral("Nuova scadenza"),
                               .icon = lucide::kPlus,
                               .variant = VVariant::primary});
    scaffold_ = new ModuleScaffold({.title = pageTitle(),
                                    .description = pageDescription(),
                                    .actions = {nuova},
                                    .child = body_},
                                   this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

ScadenzarioScreen::~ScadenzarioScreen() = default;

void ScadenzarioScreen::setCategoria(const QString& categoria) {
    categoria_ = categoria;
    redraw();
}

void ScadenzarioScreen::setAnchePassati(bool on) {
    anchePassati_ = on;
    redraw();
}

void ScadenzarioScreen::redraw() {
    // The same answer drawn again through the filters.
    body_->setParams(body_->params());
}

QWidget* ScadenzarioScreen::buildContent(const DocumentiScadenze& registro) {
    // Taken once, so that the badges of one build are all judged against the same day.
    const QDate today = QDate::currentDate();
    // Where the documents that pass the filters stand in the register, shared by the cells
    // and the actions: a row takes a Rec of its document only when it is made.
    const std::shared_ptr<const std::vector<DocumentoScadenza>> documenti = registro.documenti;
    // Holds positions, not documents. If only the documents at 1 and 4 of a register pass, the
    // list is {1, 4}, and table row 1 leads to document 4.
    auto passing = std::make_shared<std::vector<std::size_t>>();
    for (std::size_t index = 0; index < documenti->size(); ++index) {
        if (documentoVisibile((*documenti)[index], categoria_, anchePassati_))
            passing->push_back(index);
    }
    // From here the list is read-only: the cells and the actions share it, and a change to it
    // would make rows point at the wrong documents.
    const std::shared_ptr<const std::vector<std::size_t>> shown = std::move(passing);

    // The "tutte" entry is put in front by hand, since it is a choice of the filter and not one of
    // the keys from categorieDocumenti().
    QList<VSelectItem> items{{QStringLiteral("tutte"), QStringLiteral("Tutte le categorie")}};
    for (const auto& [key, label] : categorieDocumenti()) items.append({key, label});
    auto* filtro = new VSelect(
        {.value = categoria_, .items = items, .placeholder = QStringLiteral("Categoria")});
    filtro->setFixedWidth(kFilterWidth);
    filtro->setOnChanged([this](const QVariant& chosen) { setCategoria(chosen.toString()); });

    const QString mostra = QStringLiteral("Mostra rinnovati/archiviati");
    // Wraps the checkbox and its text so that a click on the words works as well. The tap reverses
    // the stored value, while the checkbox passes its own; both end in setAnchePassati. The empty
    // builder means that nothing is painted under the pointer.
    auto* toggle = new Hoverable({.builder = [](QPainter&, Hoverable&, bool, bool) {},
                                  .onTap =
                                      [this] {
                                          setAnchePassati(!anchePassati_);
                                      }});
    toggle->setAccessibleName(mostra);
    UiFieldLabel::set(toggle, mostra);
    auto* box = new VCheckbox({.value = anchePassati_, .onChanged = [this](bool on) {
                                   setAnchePassati(on);
                               }});
    Row{spacing(8), Align(Qt::AlignVCenter, box), Align(Qt::AlignVCenter, cellText(mostra))}
        .applyTo(toggle);

    // Built before looking at the result and placed above either outcome, so that filters which
    // let nothing through can still be changed back.
    auto* barra = new QWidget;
    auto* wrap = new WrapLayout(barra, 16, 8);
    wrap->addWidget(filtro);
    wrap->addWidget(toggle);
    // The queue count comes from the same answer as the documents and takes no part in the
    // filters; at zero the phrase is left out.
    if (const qint64 inCoda = registro.inCoda; inCoda > 0) {
        wrap->addWidget(
            cellText(countPhrase(inCoda, QStringLiteral("%1 documento ancora in analisi…"),
                                 QStringLiteral("%1 documenti ancora in analisi…")),
                     13, QFont::Normal, true));
    }

    QWidget* contenuto = nullptr;
    // Cleared before the branch, so that table_ does not keep the table of an earlier build when
    // no document passes.
    table_ = nullptr;
    if (shown->empty()) {
        auto* vuoto = cellText(QStringLiteral("Nessun documento con questi filtri."), 14,
                               QFont::Normal, true);
        contenuto = Column{Spacer(), Align(Qt::AlignHCenter, vuoto), Spacer()}.build();
    } else {
        const QPointer<ScadenzarioScreen> self(this);
        table_ = new VTable(
            {.columns = {{QStringLiteral("Scadenza"), 3},
                         {QStringLiteral("Documento"), 6},
                         {QStringLiteral("Categoria"), 3},
                         {QStringLiteral("Intestatario"), 3},
                         {QStringLiteral("Stato"), 3}},
             .rowCount = int(shown->size()),
             .cells = [self, documenti, shown, today](int row) -> QList<QWidget*> {
                 // Two steps: the row gives a position in shown, and that position gives the
                 // document. The captured pointers keep both lists alive for as long as the table
                 // can ask for cells.
                 const Rec documento = (*documenti)[(*shown)[std::size_t(row)]].rec();
                 const bool muted = documento.s("stato") != u"attivo";
                 const QString intestatario = documento.s("intestatario");
                 return {
                     new DataCell(documento,
                                  [self, documento] {
                                      if (self)
                                          self->_correggi(documento);
                                  }),
                     documentoCell(documento, muted),
                     cellText(categoriaLabel(documento.s("categoria")), 14, QFont::Normal, muted),
                     cellText(intestatario.isEmpty() ? QStringLiteral("—") : intestatario, 14,
                              QFont::Normal, muted, 2),
                     badgeScadenza(badgeDocumento(documento, today))};
             },
             .actions =
                 [this, documenti, shown](int row) {
                     return actions((*documenti)[(*shown)[std::size_t(row)]].rec());
                 },
             .actionsWidth = kActionsWidth,
             .actionsLabel = QStringLiteral("Azioni")});
        table_->setObjectName(QStringLiteral("scadenzario-table"));
        contenuto = table_;
    }
    return Column{spacing(kScadenzarioSectionGap), barra,
                  Flex(1, new ContentCard(contenuto, kSectionPadding))}
        .build();
}

QWidget* ScadenzarioScreen::actions(const Rec& documento) {
    const QPointer<ScadenzarioScreen> self(this);
    // Only the id is kept for the state buttons, as that is all _patch needs to address the
    // document.
    const qint64 id = documento.id();
    // Makes one click handler for each target state. The handler keeps the bare pointer it is
    // given, so the argument must be a string literal or something else that lasts as long as the
    // button.
    const auto patch = [self, id](const char* stato) {
        return [self, id, stato] {
            if (self)
                self->_patch(id, Json{{"stato", stato}});
        };
    };
    std::vector<Node> buttons{spacing(4), Spacer()};
    // The state decides the choices: an active document can become "rinnovato" or "archiviato",
    // and one in any other state can only go back to "attivo". Deletion, added below, is offered
    // in both cases.
    if (documento.s("stato") == u"attivo") {
        buttons.push_back(Align(Qt::AlignVCenter, new VButton({.keepLabel = true,
                                                               .onPressed = patch("rinnovato"),
                                                               .label = QStringLiteral("Rinnovato"),
                                                               .icon = lucide::kCheck,
                                                               .variant = VVariant::outline,
                                                               .size = VSize::sm})));
        buttons.push_back(
            Align(Qt::AlignVCenter, new VIconButton({.icon = lucide::kArchive,
                                                     .onPressed = patch("archiviato"),
                                                     .tooltip = QStringLiteral("Archivia")})));
    } else {
        buttons.push_back(Align(Qt::AlignVCenter, new VButton({.keepLabel = true,
                                                               .onPressed = patch("attivo"),
                                                               .label = QStringLiteral("Riattiva"),
                                                               .icon = lucide::kRotateCcw,
                                                               .variant = VVariant::ghost,
                                                               .size = VSize::sm})));
    }
    buttons.push_back(Align(Qt::AlignVCenter, new VIconButton({.icon = lucide::kTrash2,
                                                               .onPressed =
                                                                   [self, documento] {
                                                                       if (self)
                                                                           self->_elimina(
                                                                               documento);
                                                                   },
                                                               .tooltip = QStringLiteral("Elimina"),
                                                               .destructive = true})));
    return Row(buttons).build();
}

void ScadenzarioScreen::_correggi(const Rec& documento) {
    const QPointer<ScadenzarioScreen> self(this);
    // The dialog answers later, when the reference passed in may no longer be valid, so the
    // callback carries a copy of the id.
    const qint64 id = documento.id();
    showCorreggiDocumento(this, documento, [self, id](QString data) {
        if (self)
            self->_patch(id, Json{{"dataScadenza", data.toStdString()}},
                         QStringLiteral("Data aggiornata: i promemoria ripartono da questa "
                                        "scadenza."));
    });
}

QCoro::Task<> ScadenzarioScreen::_patch(qint64 id, Json body, std::optional<QString> message) {
    // The request outlives the click, and the screen may be closed before the answer. Toasts
    // therefore depend on this pointer, while the rest of the work does not.
    const QPointer<ScadenzarioScreen> self(this);
    // Fetched now, because after the co_await the screen may no longer be there to look it up. The
    // plain pointer requires the container to outlive the request.
    kit::ProviderContainer* container = &kit::ProviderScope::of(this);
    const auto api = container->read(scadenzeApiProvider);
    try {
        QCoro::Task<> request = api->aggiornaDocumento(id, std::move(body));
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Operazione non riuscita."), {.error = true});
        // A failed change leaves the provider alone, so the table keeps showing the state it had
        // before the click.
        co_return;
    }
    // The date correction passes a message; the state buttons pass none, and their success shows
    // only in the refreshed table.
    if (self && message)
        toast(self, *message);
    // Done even when the screen has gone, so that the provider does not keep an answer from before
    // the change.
    container->invalidate(documentiScadenzeProvider);
}

QCoro::Task<> ScadenzarioScreen::_elimina(Rec documento) {
    // Both this pointer and the container are taken before the dialog suspends the coroutine. The
    // Rec is a parameter by value for the same reason: its id is still needed after the answer.
    const QPointer<ScadenzarioScreen> self(this);
    kit::ProviderContainer* container = &kit::ProviderScope::of(this);
    QCoro::Task<bool> asked =
        showVConfirm(this, QStringLiteral("Elimina"),
                     QStringLiteral("Eliminare \"") + documento.s("titolo") +
                         QStringLiteral("\" dallo scadenzario? (il file non viene toccato)"),
                     QStringLiteral("Eliminare dallo scadenzario?"), {.destructive = true});
    const bool confirmed = co_await std::move(asked);
    // A refusal and a closed screen end the same way, before any request is sent.
    if (!confirmed || !self)
        co_return;
    const auto api = container->read(scadenzeApiProvider);
    try {
        QCoro::Task<> request = api->eliminaDocumento(documento.id());
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Impossibile eliminare."), {.error = true});
        co_return;
    }
    // There is no success toast: the new answer comes back without the document, and its row goes
    // with it. A failure returns earlier and leaves the register as it was.
    container->invalidate(documentiScadenzeProvider);
}

}  // namespace vellutara
