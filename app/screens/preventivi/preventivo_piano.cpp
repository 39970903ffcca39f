/*
 * Shows a quote's payment plan as a card: the instalment rows, whether they cover the total, and
 * the payment terms. The form inside the editor state is the one source of the plan: handlers
 * change it through touch(), and sync() copies it back into the widgets, so a change made
 * elsewhere shows only once sync() runs. A row is bound to a position in the list and not to a
 * particular instalment, which is why sync() adds or drops rows at the end only and then refills
 * them all. Switching between preset and free text terms writes the form directly and syncs by
 * itself.
 */
#include "screens/preventivi/preventivo_piano.h"

#include "controls/common_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_date_field.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "screens/preventivi/preventivo_editor_parts.h"
#include "state/preventivo_editor_state.h"

#include <QVBoxLayout>

namespace vellutara {

using namespace kit::tree;

namespace {

// The vertical centring is added here, so callers pass the horizontal part only.
ToneText* mutedLine(const QString& text, double size, Qt::Alignment align = Qt::AlignLeft) {
    return new ToneText(text, {.pixelSize = size,
                               .colour = [](const VTokens& t) { return t.mutedForeground; },
                               .alignment = align | Qt::AlignVCenter});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One instalment

RataRow::RataRow(PreventivoEditorState& state, std::size_t index, bool phone, QWidget* parent)
    : QWidget(parent), state_(state), index_(index) {
    // at() throws when the position has no instalment, so a row may be created only after its
    // instalment is in the form.
    const RataPreventivo& rata = state_.form().rate.at(index_);
    tipo_ = editorText(rata.tipo, this);
    percentuale_ = editorText(rata.percentuale, this);
    importo_ = editorText(rata.importo, this);
    // The handlers capture the position by value and it stays fixed for the row's life. With three
    // instalments, removing the first leaves rows 0 and 1 showing the former second and third, and
    // row 2 is the one dropped at the next sync.
    const std::size_t i = index_;
    tipoField_ = new VTextField(
        {.controller = tipo_,
         .placeholder = QStringLiteral("Tipo (acconto, saldo…)"),
         .onChanged = [this, i](const QString& text) {
             state_.touch([i, text](PreventivoForm& form) { form.rate[i].tipo = text; });
         }});
    // The linked side is rewritten inside the same edit, so it never counts as an edit itself.
    percField_ = editorNumero(percentuale_, [this, i](const QString& text) {
        state_.touch([i, text](PreventivoForm& form) { form.setPercentualeRata(i, text); });
    });
    percField_->setAccessibleLabel(QStringLiteral("Percentuale"));
    // The amount goes through the form's own setter, as the percentage does, and not through a
    // plain assignment, because the two are linked. The other field shows its new value when
    // sync() copies it from the form.
    importoField_ = editorNumero(importo_, [this, i](const QString& text) {
        state_.touch([i, text](PreventivoForm& form) { form.setImportoRata(i, text); });
    });
    importoField_->setAccessibleLabel(QStringLiteral("Importo rata"));
    scadenza_ = new VDateField(
        {.value = rata.scadenza, .onChanged = [this, i](const QString& iso) {
             state_.touch([i, iso](PreventivoForm& form) { form.rate[i].scadenza = iso; });
         }});
    scadenza_->setAccessibleName(QStringLiteral("Scadenza"));
    remove_ =
        new VIconButton({.icon = lucide::kTrash2,
                         .onPressed =
                             [this, i] {
                                 // The bound is checked because the row can outlive its instalment
                                 // until the next sync: a second press on the last row then finds
                                 // nothing at its position, and erasing there would be undefined.
                                 state_.touch([i](PreventivoForm& form) {
                                     if (i < form.rate.size())
                                         form.rate.erase(form.rate.begin() + std::ptrdiff_t(i));
                                 });
                             },
                         .tooltip = QStringLiteral("Rimuovi rata")});
    remove_->setAccessibleName(QStringLiteral("Rimuovi rata"));

    // Makes a new label at each call, so only the layout chosen below creates one, in its own
    // size.
    auto percent = [](double size) {
        return new ToneText(QStringLiteral("%"), {.pixelSize = size,
                                                  .maxLines = 1,
                                                  .wrap = QTextOption::NoWrap,
                                                  .alignment = Qt::AlignCenter});
    };
    QWidget* content = nullptr;
    // On a phone the row becomes three lines, with the percentage and the amount sharing the free
    // width 2 to 3: 200 px left over give 80 and 120. In the wide form everything but the type has
    // a set width, so the columns line up from one instalment to the next; the gaps and sized
    // cells take 430 px, the percent sign its own width, and the type the rest.
    if (phone) {
        content = Column{spacing(8), Row{spacing(8), Flex(1, tipoField_), remove_},
                         Row{spacing(6), Flex(2, percField_), Align(Qt::AlignVCenter, percent(14)),
                             Flex(3, importoField_)},
                         scadenza_}
                      .build();
    } else {
        content = Row{spacing(0), Flex(1, tipoField_),
                      Gap(8),     Sized({.width = 84}, percField_),
                      Gap(4),     Align(Qt::AlignVCenter, percent(13)),
                      Gap(8),     Sized({.width = 118}, importoField_),
                      Gap(8),     Sized({.width = 160}, scadenza_),
                      Gap(6),     Sized({.width = 34}, Align(Qt::AlignCenter, remove_))}
                      .build();
    }
    Column{new EditorBox(content, phone ? QMargins(12, 12, 12, 12) : QMargins(8, 6, 4, 6))}.applyTo(
        this);
    // Positions count from 0 and the spoken name from 1: index 0 is "Rata 1".
    setAccessibleName(QStringLiteral("Rata ") + QString::number(index_ + 1));
}

// Refills the row from whatever instalment now sits at its position, which may not be the one it
// showed before. The position must still exist, so the card drops surplus rows before calling
// this.
void RataRow::sync(bool readOnly) {
    const RataPreventivo& rata = state_.form().rate.at(index_);
    syncText(tipo_, rata.tipo);
    syncText(percentuale_, rata.percentuale);
    syncText(importo_, rata.importo);
    if (scadenza_->value() != rata.scadenza)
        scadenza_->setValue(rata.scadenza);
    tipoField_->setEnabled(!readOnly);
    percField_->setEnabled(!readOnly);
    importoField_->setEnabled(!readOnly);
    scadenza_->setFieldEnabled(!readOnly);
    // isVisibleTo(this) tells whether the button was hidden explicitly, even while the page is not
    // on screen, when isVisible() would be false regardless. The two flags being equal means a
    // change is due: shown while read-only, or hidden while editable.
    if (remove_->isVisibleTo(this) == readOnly)
        remove_->setVisible(!readOnly);
}

// ---------------------------------------------------------------------------------------------
// The card

PreventivoPiano::PreventivoPiano(PreventivoEditorState& state, bool phone, QWidget* parent)
    : QWidget(parent), state_(state), phone_(phone) {
    modelli_ = new VPopover(
        [this](VPopoverState& menu) {
            auto* anchor = new VButton({.onPressed = [&menu] { menu.toggle(); },
                                        .label = QStringLiteral("Modelli"),
                                        .icon = lucide::kWand2,
                                        .variant = VVariant::ghost,
                                        .size = VSize::sm});
            // The wrapper is filled in by the anchor's builder, so it refers to the anchor built
            // last. Until then it holds no button, and setting it does nothing.
            modelliAnchor_ = Abilitato<VButton>(anchor, [&menu] { menu.toggle(); });
            return anchor;
        },
        [this](std::function<void()> close) {
            auto* items = new QWidget;
            auto* column = new QVBoxLayout(items);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            // Each item's handler keeps its own copy of the template and of the close function,
            // since it runs long after this loop has ended.
            for (const ModelloPiano& modello : modelliPiano())
                column->addWidget(
                    new VMenuItem({.label = modello.nome, .onTap = [this, close, modello] {
                                       close();
                                       state_.touch([&modello](PreventivoForm& form) {
                                           form.applicaModello(modello);
                                       });
                                   }}));
            return items;
        },
        VPopoverOptions{.side = PopSide::bottom, .align = PopAlign::end, .width = 250.0});
    modelli_->setAccessibleName(QStringLiteral("Modelli"));
    auto aggiungi = [this] {
        // A new instalment goes at the end, so the positions held by the existing rows stay valid.
        state_.touch([](PreventivoForm& form) { form.rate.push_back(RataPreventivo::nuova()); });
    };
    auto* aggiungiButton = new VButton({.onPressed = aggiungi,
                                        .label = QStringLiteral("Aggiungi rata"),
                                        .icon = lucide::kPlus,
                                        .variant = VVariant::outline,
                                        .size = VSize::sm});
    // The same action is given to the button and to its wrapper: the wrapper takes it off the
    // button when the quote is read-only and needs its own copy to put it back.
    aggiungi_ = Abilitato<VButton>(aggiungiButton, aggiungi);

    empty_ =
        new EditorBox(mutedLine(nessunaRata(), 13, Qt::AlignHCenter), QMargins(14, 16, 14, 16));
    empty_->setAccessibleName(nessunaRata());

    // The coverage's sign, in the shade of its colour that reads on the glass.
    coveredIcon_ = new LucideGlyph(lucide::kCheckCircle2, 15, [](const VTokens& tokens) {
        return tone::ink(tokens, QColor::fromRgba(fixed::kPianoCoperto));
    });
    uncoveredIcon_ = new LucideGlyph(lucide::kAlertTriangle, 15, [](const VTokens& tokens) {
        return tone::ink(tokens, QColor::fromRgba(fixed::kAmbra));
    });
    // Starts empty; sync() writes the text once there is at least one instalment.
    coverage_ = mutedLine(QString(), 12.5);
    coverage_->setAccessibleName(QStringLiteral("Copertura del piano"));
    coverage_->setObjectName(QStringLiteral("Copertura del piano"));
    // Both icons are in the row, and sync() shows one of them according to the coverage.
    coverageRow_ = Row{spacing(6), Align(Qt::AlignVCenter, coveredIcon_),
                       Align(Qt::AlignVCenter, uncoveredIcon_), Flex(1, coverage_)}
                       .build();

    // Payment terms: the presets, or a text of one's own.
    QList<VSelectItem> presets;
    // Value and label are the same string, so the form stores the terms as plain text, and a
    // preset is recognised later by comparing that text.
    for (const QString& preset : modalitaPagamentoPreset()) presets.push_back({preset, preset});
    preset_ = new VSelect(
        {.value = QVariant(),
         .items = presets,
         .onChanged =
             [this](const QVariant& value) {
                 const QString text = value.toString();
                 state_.touch([text](PreventivoForm& form) { form.modalitaPagamentoTesto = text; });
             },
         .placeholder = QStringLiteral("Scegli una modalità...")});
    preset_->setAccessibleName(etichettaModalita());
    // Switching between presets and an own text only changes what is shown: not an edit.
    auto personalizza = [this] {
        // Writing the form directly bypasses touch(), so the call to sync() is what swaps the two
        // blocks on screen.
        state_.form().modalitaPersonalizzata = true;
        sync();
    };
    auto* personalizzato = new VButton({.onPressed = personalizza,
                                        .label = QStringLiteral("Personalizzato"),
                                        .variant = VVariant::outline});
    personalizzato_ = Abilitato<VButton>(personalizzato, personalizza);
    presetMode_ = Row{spacing(8), Flex(1, preset_), personalizzato}.build();
    testo_ = editorText(state_.form().modalitaPagamentoTesto, this);
    custom_ = new VTextField(
        {.controller = testo_,
         .onChanged =
             [this](const QString& text) {
                 state_.touch([text](PreventivoForm& form) { form.modalitaPagamentoTesto = text; });
             },
         .maxLines = 3,
         .minLines = 2});
    custom_->setAccessibleLabel(etichettaModalita());
    auto tornaPreset = [this] {
        // The text is left as it was. If it matches no preset, the select comes back without a
        // value while the form keeps the text until a preset is chosen.
        state_.form().modalitaPersonalizzata = false;
        sync();
    };
    auto* predefinite = new VButton({.onPressed = tornaPreset,
                                     .label = QStringLiteral("Torna alle modalità predefinite"),
                                     .variant = VVariant::ghost,
                                     .size = VSize::sm});
    predefinite_ = Abilitato<VButton>(predefinite, tornaPreset);
    customMode_ = Column{spacing(6), custom_, Row{predefinite, Spacer()}}.build();
    // Both blocks sit under one caption, with one visible at a time. The control passed here is a
    // column, which editorField does not label, so the select and the text field were named one by
    // one above.
    auto* modalita = editorField(etichettaModalita(), Column{presetMode_, customMode_}.build());

    auto* body = new QWidget;
    std::vector<kit::Node> column{spacing(0)};
    // The card's header has no actions on a phone, so the same two buttons go at the top of the
    // body instead. They are placed in one spot or the other, as a widget has a single parent.
    if (phone_)
        column.push_back(Column{Row{spacing(8), modelli_, aggiungiButton, Spacer()}, Gap(10)});
    // Keeps hold of the rows' layout, which starts empty and to which sync() adds the rows.
    column.push_back(Keep(list_, Column{spacing(8)}));
    column.push_back(empty_);
    column.push_back(Column{padding(0, 8, 0, 0), coverageRow_});
    column.push_back(Gap(12));
    column.push_back(modalita);
    Column(column).applyTo(body);

    auto* card = new SectionCard(
        {.title = titolo(),
         .child = body,
         .actions = phone_ ? QList<QWidget*>{} : QList<QWidget*>{modelli_, aggiungiButton}});
    card->setAccessibleName(titolo());
    Column{card}.applyTo(this);
    // Comes last because sync() uses the widgets and the layout made above. This first pass
    // creates the rows for the instalments the form already holds.
    sync();
}

// Matches the number of rows to the form, then refills them all. When a template with two
// instalments replaces a plan of four, the last two rows go and the first two take the new values.
// Surplus rows must go first, since refilling a row without an instalment would throw.
void PreventivoPiano::sync() {
    const PreventivoForm& form = state_.form();
    const bool readOnly = state_.readOnly();
    while (rows_.size() > form.rate.size()) {
        RataRow* last = rows_.back();
        rows_.pop_back();
        // Hiding takes the row off the screen at once, while deletion waits for the event loop, so
        // a sync started by a row's own remove button does not destroy the button while it is
        // still handling the press.
        last->hide();
        last->deleteLater();
    }
    while (rows_.size() < form.rate.size()) {
        // The row count before the push is the new row's position: with two rows and three
        // instalments, the new row gets index 2.
        auto* row = new RataRow(state_, rows_.size(), phone_);
        list_->addWidget(row);
        rows_.push_back(row);
    }
    for (RataRow* row : rows_) row->sync(readOnly);
    // The empty notice and the coverage line exclude each other: without instalments there is no
    // coverage to state, and its old text stays hidden.
    empty_->setVisible(form.rate.empty());
    coverageRow_->setVisible(!form.rate.empty());
    if (!form.rate.empty()) {
        const CoperturaRate copertura = form.copertura();
        coveredIcon_->setVisible(copertura.copre);
        uncoveredIcon_->setVisible(!copertura.copre);
        const QString text = copertura.testo();
        if (coverage_->text() != text)
            coverage_->setText(text);
    }
    modelliAnchor_.set(!readOnly);
    aggiungi_.set(!readOnly);
    syncModalita();
}

// Shows the block for the current mode and fills both, so the hidden one is already up to date
// when the user switches.
void PreventivoPiano::syncModalita() {
    const PreventivoForm& form = state_.form();
    const bool readOnly = state_.readOnly();
    presetMode_->setVisible(!form.modalitaPersonalizzata);
    customMode_->setVisible(form.modalitaPersonalizzata);
    // Only an exact match selects a preset; with other text the select is cleared, so it does not
    // go on showing an earlier choice.
    const bool isPreset = modalitaPagamentoPreset().contains(form.modalitaPagamentoTesto);
    preset_->setValue(isPreset ? QVariant(form.modalitaPagamentoTesto) : QVariant());
    preset_->setSelectEnabled(!readOnly);
    personalizzato_.set(!readOnly);
    // Runs in preset mode too, so "Personalizzato" opens the text field with the chosen preset's
    // words ready to be edited.
    syncText(testo_, form.modalitaPagamentoTesto);
    custom_->setEnabled(!readOnly);
}

}  // namespace vellutara
