/*
 * Shows the priced lines of a quote and turns each user action into an edit of the form held by
 * PreventivoEditorState. Field callbacks, the add and remove buttons and the recurring items pass
 * state_.touch a function that changes the form; sync, wired to the state's changed signal by the
 * owner, then reads the form back and updates rows, amounts, count and subtotal. Rows address the
 * form by position, so each one shows whatever line now sits at its index. The recurring items
 * come from a provider that is watched from the first show that finds a container. The editor
 * state must outlive these widgets, which only hold a reference to it.
 */
#include "screens/preventivi/preventivo_righe.h"

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/preventivi_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "screens/preventivi/preventivo_editor_parts.h"
#include "screens/registro_lavori/registro_format.h"
#include "state/preventivo_editor_state.h"

#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {

using namespace kit::tree;

namespace {

// Begins with a control character, so it does not collide with a unit name a person would type or
// read. It is only compared as a whole, in the select's callback in buildUnit.
const QString kAltraValue = QStringLiteral("\x01altra");

ToneText* mutedText(const QString& text, double size) {
    return new ToneText(text, {.pixelSize = size,
                               .maxLines = 1,
                               .colour = [](const VTokens& t) { return t.mutedForeground; },
                               .wrap = QTextOption::NoWrap,
                               .alignment = Qt::AlignLeft | Qt::AlignVCenter});
}

ToneText* headerCell(const QString& text, Qt::Alignment align) {
    return new ToneText(text, {.pixelSize = 11.5,
                               .weight = QFont::Bold,
                               .maxLines = 1,
                               .colour = [](const VTokens& t) { return t.mutedForeground; },
                               .wrap = QTextOption::NoWrap,
                               .alignment = align | Qt::AlignVCenter});
}

// Each unit serves as both value and label. The last entry differs: it shows RigaRow::altra() but
// carries kAltraValue, so the callback does not depend on the visible wording.
QList<VSelectItem> unitItems() {
    QList<VSelectItem> items;
    for (const QString& unit : unitaMisura()) items.push_back({unit, unit});
    items.push_back({kAltraValue, RigaRow::altra()});
    return items;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One line

RigaRow::RigaRow(PreventivoEditorState& state, std::size_t index, bool phone, QWidget* parent)
    : QWidget(parent), state_(state), index_(index), phone_(phone) {
    // The line must already be in the form when its row is built, otherwise at() throws. The
    // card's sync keeps to this by adding rows only while the form has more lines than there are
    // rows.
    const RigaPreventivo& riga = state_.form().righe.at(index_);
    descrizione_ = editorText(riga.descrizione, this);
    quantita_ = editorText(riga.quantita, this);
    prezzo_ = editorText(riga.prezzo, this);
    // unitaC is optional. Unset, the free text starts from unita; set but empty, it stays empty
    // and does not fall back.
    unitaC_ = editorText(riga.unitaC.value_or(riga.unita), this);

    const std::size_t i = index_;
    auto* descrizione =
        new VTextField({.controller = descrizione_,
                        .placeholder = QStringLiteral("Descrizione"),
                        .onChanged =
                            [this, i](const QString& text) {
                                // Writes by position without a bounds check, so it relies on sync
                                // dropping the row once the form no longer has a line at this
                                // index.
                                state_.touch([i, text](PreventivoForm& form) {
                                    form.righe[i].descrizione = text;
                                });
                            },
                        .maxLines = phone_ ? std::optional<int>(4) : std::optional<int>(1),
                        .minLines = phone_ ? std::optional<int>(2) : std::nullopt});
    auto* quantita = editorNumero(quantita_, [this, i](const QString& text) {
        state_.touch([i, text](PreventivoForm& form) { form.righe[i].quantita = text; });
    });
    quantita->setAccessibleLabel(QStringLiteral("Quantità"));
    auto* prezzo = editorNumero(prezzo_, [this, i](const QString& text) {
        state_.touch([i, text](PreventivoForm& form) { form.righe[i].prezzo = text; });
    });
    prezzo->setAccessibleLabel(QStringLiteral("Prezzo"));
    // The unit control is left out because buildUnit can replace it; sync enables or disables that
    // one separately.
    inputs_ = {descrizione, quantita, prezzo};

    // The host keeps its place in the row's layout while buildUnit swaps the control inside it.
    unitHost_ = new QWidget;
    auto* unitLayout = new QVBoxLayout(unitHost_);
    unitLayout->setContentsMargins(0, 0, 0, 0);
    buildUnit();

    amount_ = new ToneText(QString(), {.pixelSize = phone_ ? 16.0 : 14.0,
                                       .weight = QFont::Bold,
                                       .maxLines = 1,
                                       .wrap = QTextOption::NoWrap,
                                       .alignment = Qt::AlignRight | Qt::AlignVCenter});
    amount_->setAccessibleName(QStringLiteral("Importo"));
    amount_->setObjectName(QStringLiteral("Importo"));
    // The size check makes a press for a position that is already gone do nothing. Erasing index 0
    // of three lines moves the other two to 0 and 1: the first two row widgets are refilled by
    // sync and the third widget is the one dropped.
    auto rimuovi = [this, i] {
        state_.touch([i](PreventivoForm& form) {
            if (i < form.righe.size())
                form.righe.erase(form.righe.begin() + std::ptrdiff_t(i));
        });
    };
    auto* removeButton = new VIconButton(
        {.icon = lucide::kTrash2, .onPressed = rimuovi, .tooltip = QStringLiteral("Rimuovi riga")});
    removeAction_ = Abilitato<VIconButton>(removeButton, rimuovi);
    remove_ = removeButton;
    remove_->setAccessibleName(QStringLiteral("Rimuovi riga"));

    QWidget* content = nullptr;
    if (phone_) {
        content =
            Column{
                spacing(8), editorField(QStringLiteral("Descrizione"), descrizione, {}, true),
                Row{spacing(8), Flex(1, editorField(QStringLiteral("Quantità"), quantita)),
                    Flex(1, editorField(QStringLiteral("Unità"), unitHost_)),
                    Flex(1, editorField(QStringLiteral("Prezzo"), prezzo))},
                Row{spacing(8), Align(Qt::AlignVCenter, mutedText(QStringLiteral("Importo"), 12.5)),
                    Flex(1, amount_), remove_}}
                .build();
    } else {
        // Starts at the least width; the card's sync later gives all rows a common one.
        setAmountWidth(kAmountWidth);
        // Hidden while read-only, the button keeps its place: the amounts stay under their
        // heading instead of running into the row's edge.
        auto* removeSlot = Row{Spacer(), remove_, Spacer()}.build();
        content = Row{spacing(0),
                      Flex(1, descrizione),
                      Gap(8),
                      Sized({.width = 84}, quantita),
                      Gap(8),
                      Sized({.width = 108}, unitHost_),
                      Gap(8),
                      Sized({.width = 108}, prezzo),
                      Align(Qt::AlignVCenter, amount_),
                      Sized({.width = 40}, removeSlot)}
                      .build();
    }
    Column{new EditorBox(content, phone_ ? QMargins(12, 12, 12, 12) : QMargins(8, 6, 0, 6))}
        .applyTo(this);
    // Spoken numbers start at 1, so the row at index 0 is "Riga 1".
    setAccessibleName(QStringLiteral("Riga ") + QString::number(index_ + 1));
}

// Has no effect on a phone, where the amount takes the rest of its line instead of a column. An
// unchanged width is not set again, which spares a layout pass on each sync.
void RigaRow::setAmountWidth(int width) {
    if (!phone_ && amount_->width() != width)
        amount_->setFixedWidth(width);
}

// A hint of 90 gives max(108, 98) = 108, so ordinary amounts keep the standard column; a hint of
// 120 gives 128, the text plus its gap.
int RigaRow::amountWidthWanted() const {
    // The amount keeps a gap from the price field before it when it outgrows its column.
    return std::max(kAmountWidth, amount_->sizeHint().width() + kAmountGap);
}

// Puts one of two controls into unitHost_: a text field when the line shows a free unit, otherwise
// a select. The constructor calls it once, and sync calls it again when the form's answer no
// longer matches freeUnit_.
void RigaRow::buildUnit() {
    const RigaPreventivo& riga = state_.form().righe.at(index_);
    freeUnit_ = riga.mostraUnitaLibera();
    if (unit_)
        delete unit_.data();
    const std::size_t i = index_;
    if (freeUnit_) {
        // The controller belongs to the row and not to the field, so it may still hold an older
        // text. It is brought up to date before a new field shows it.
        syncText(unitaC_, riga.unitaC.value_or(riga.unita));
        auto* field = new VTextField({.controller = unitaC_,
                                      .placeholder = QStringLiteral("Unità"),
                                      .onChanged = [this, i](const QString& text) {
                                          state_.touch([i, text](PreventivoForm& form) {
                                              // The typed text goes to unita as well, because that
                                              // is the field read wherever unitaC is unset and by
                                              // the select.
                                              form.righe[i].unitaC = text;
                                              form.righe[i].unita = text;
                                          });
                                      }});
        unit_ = field;
    } else {
        // An empty unit is only displayed as "pz". The form keeps the empty string until the user
        // picks an entry, and sync repeats the same substitution.
        auto* select =
            new VSelect({.value = riga.unita.isEmpty() ? QStringLiteral("pz") : riga.unita,
                         .items = unitItems(),
                         .onChanged =
                             [this, i](const QVariant& value) {
                                 const QString chosen = value.toString();
                                 state_.touch([i, chosen](PreventivoForm& form) {
                                     RigaPreventivo& scelta = form.righe[i];
                                     if (chosen == kAltraValue) {
                                         // The flag records the choice, since an emptied unit
                                         // alone would look the same as one never chosen. unitaC
                                         // becomes an empty string instead of unset, so the field
                                         // that replaces the select starts blank.
                                         scelta.unitaLiberaScelta = true;
                                         scelta.unita.clear();
                                         scelta.unitaC = QString();
                                     } else {
                                         scelta.unita = chosen;
                                     }
                                 });
                             },
                         .placeholder = QStringLiteral("Unità")});
        select->setAccessibleName(QStringLiteral("Unità"));
        unit_ = select;
    }
    unitHost_->layout()->addWidget(unit_);
}

// Brings the controls in line with the form without emitting an edit of its own. It has to run
// after any change in the number or order of lines, because the line at index_ may be a different
// one by then.
void RigaRow::sync(bool readOnly) {
    const RigaPreventivo& riga = state_.form().righe.at(index_);
    syncText(descrizione_, riga.descrizione);
    syncText(quantita_, riga.quantita);
    syncText(prezzo_, riga.prezzo);
    // Done before the unit is filled and enabled below, so that those steps act on the control
    // that matches the line.
    if (riga.mostraUnitaLibera() != freeUnit_)
        buildUnit();
    if (freeUnit_) {
        syncText(unitaC_, riga.unitaC.value_or(riga.unita));
        unit_->setEnabled(!readOnly);
    } else if (auto* select = qobject_cast<VSelect*>(unit_.data())) {
        select->setValue(riga.unita.isEmpty() ? QStringLiteral("pz") : riga.unita);
        select->setSelectEnabled(!readOnly);
    }
    for (QWidget* input : inputs_) input->setEnabled(!readOnly);
    // The line total is rounded to cents before it is formatted, and the label is touched only
    // when its text differs.
    const QString amount = eur(riga.totale().roundedToCents().toDouble());
    if (amount_->text() != amount)
        amount_->setText(amount);
    // Read-only rows keep the slot but show no remove button.
    removeAction_.set(!readOnly);
    // isVisibleTo answers for the button as if the row itself were shown. isVisible would be false
    // for the whole time the card is still hidden, and the comparison would then mislead.
    if (remove_->isVisibleTo(this) == readOnly)
        remove_->setVisible(!readOnly);
}

// ---------------------------------------------------------------------------------------------
// The card

QString PreventivoRighe::conteggio(std::size_t righe) {
    return countPhrase(qint64(righe), QStringLiteral("%1 riga"), QStringLiteral("%1 righe"));
}

PreventivoRighe::PreventivoRighe(PreventivoEditorState& state, bool phone, QWidget* parent)
    : QWidget(parent), state_(state), phone_(phone) {
    auto aggiungi = [this] {
        state_.touch([](PreventivoForm& form) { form.righe.push_back(RigaPreventivo::nuova()); });
    };
    auto* aggiungiButton = new VButton({.onPressed = aggiungi,
                                        .label = QStringLiteral("Aggiungi riga"),
                                        .icon = lucide::kPlus,
                                        .variant = VVariant::primary,
                                        .size = VSize::sm});
    aggiungi_ = Abilitato<VButton>(aggiungiButton, aggiungi);
    // The first function builds the button that opens the menu, the second its content. The
    // anchor's Abilitato is assigned inside the first one, and sync later uses it to block the
    // menu on a read-only quote.
    voci_ = new VPopover(
        [this](VPopoverState& menu) {
            auto* anchor = new VButton({.onPressed = [&menu] { menu.toggle(); },
                                        .label = QStringLiteral("Voci ricorrenti"),
                                        .icon = lucide::kListPlus,
                                        .variant = VVariant::ghost,
                                        .size = VSize::sm});
            vociAnchor_ = Abilitato<VButton>(anchor, [&menu] { menu.toggle(); });
            return anchor;
        },
        [this](std::function<void()> close) {
            // Reads vociList_ at the moment it runs, so content built after followVoci lists the
            // items of that time.
            auto* items = new QWidget;
            auto* column = new QVBoxLayout(items);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (const Rec& voce : vociList_) {
                auto* price =
                    mutedText(itNum(voce.dbl("prezzo_unitario")) + QStringLiteral(" €"), 12);
                auto* item = new VMenuItem({.label = voce.s("descrizione"),
                                            .onTap =
                                                [this, close, voce] {
                                                    // voce was captured by copy, so the item stays valid
                                                    // even if followVoci replaces vociList_ while the
                                                    // menu is open. The menu closes before the edit
                                                    // changes the card around it.
                                                    close();
                                                    aggiungiVoce(voce);
                                                },
                                            .trailing = price});
                column->addWidget(item);
            }
            return items;
        },
        VPopoverOptions{
            .side = PopSide::bottom, .align = PopAlign::end, .width = 380.0, .maxHeight = 320.0});
    voci_->setAccessibleName(QStringLiteral("Voci ricorrenti"));
    // Stays hidden until followVoci finds at least one item to offer.
    voci_->hide();

    auto* body = new QWidget;
    std::vector<kit::Node> column{spacing(0)};
    // On a phone the two buttons stand on a line of their own inside the body; on a desktop they
    // become the card's actions further down. A widget has one parent, so each branch must place
    // them only once.
    if (phone_)
        column.push_back(Column{Row{spacing(8), voci_, aggiungiButton, Spacer()}, Gap(10)});
    if (!phone_) {
        amountHeader_ = headerCell(QStringLiteral("IMPORTO"), Qt::AlignRight);
        amountHeader_->setFixedWidth(RigaRow::kAmountWidth);
        // Counted from the right, heading and row agree: 40 for the remove slot, then the amount
        // column, then 116 here for the row's 8 gap plus its 108 price field, then 108 for the
        // unit. A change to one of these widths in RigaRow has to be repeated here.
        column.push_back(Row{
            padding(8, 0, 0, 0), Flex(1, headerCell(QStringLiteral("DESCRIZIONE"), Qt::AlignLeft)),
            Gap(8), Sized({.width = 84}, headerCell(QStringLiteral("QUANTITÀ"), Qt::AlignRight)),
            Gap(16), Sized({.width = 108}, headerCell(QStringLiteral("UM"), Qt::AlignLeft)),
            Sized({.width = 116}, headerCell(QStringLiteral("PREZZO"), Qt::AlignRight)),
            amountHeader_, Gap(40)});
        column.push_back(Gap(8));
    }
    // list_ receives the layout that sync adds rows to, so this has to come before the sync call
    // at the end.
    column.push_back(Keep(list_, Column{spacing(8)}));
    count_ = mutedText(QString(), 12);
    count_->setAccessibleName(QStringLiteral("Numero di righe"));
    count_->setObjectName(QStringLiteral("Numero di righe"));
    subtotal_ = new ToneText(QString(), {.pixelSize = 15,
                                         .weight = QFont::Bold,
                                         .maxLines = 1,
                                         .wrap = QTextOption::NoWrap,
                                         .alignment = Qt::AlignRight | Qt::AlignVCenter});
    subtotal_->setAccessibleName(QStringLiteral("Subtotale righe"));
    subtotal_->setObjectName(QStringLiteral("Subtotale righe"));
    column.push_back(Gap(10));
    column.push_back(
        Row{padding(4, 0, 4, 0), Align(Qt::AlignVCenter, count_), Spacer(), subtotal_});
    Column(column).applyTo(body);

    auto* card = new SectionCard(
        {.title = titolo(),
         .child = body,
         .actions = phone_ ? QList<QWidget*>{} : QList<QWidget*>{voci_, aggiungiButton}});
    card->setAccessibleName(titolo());
    Column{card}.applyTo(this);
    // Comes last because sync uses list_, the labels and both Abilitato members, which must all
    // exist.
    sync();
}

PreventivoRighe::~PreventivoRighe() = default;

void PreventivoRighe::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once the subscription is active, later shows change nothing. If no container was found, the
    // next show tries again.
    if (vociSub_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        vociSub_ = container->watch(vociRicorrentiProvider, [this] { followVoci(); });
        // Reads the present value straight away; the callback alone would wait for the next
        // change.
        followVoci();
    }
}

// While they load and after a failure there are none to offer.
void PreventivoRighe::followVoci() {
    // Both conditions count: a value that comes together with an error is treated as no value,
    // which empties the list and hides the button.
    const kit::AsyncValue<std::vector<Rec>> value = vociSub_.read();
    vociList_ = value.hasValue() && !value.hasError() ? *value.value() : std::vector<Rec>{};
    voci_->setVisible(!vociList_.empty());
}

void PreventivoRighe::aggiungiVoce(const Rec& voce) {
    const QString descrizione = voce.s("descrizione");
    const double prezzo = voce.dbl("prezzo_unitario");
    // An item without "unita" is counted in pieces; an empty one stays empty.
    const QString unita = voce.s("unita", QStringLiteral("pz"));
    state_.touch([=](PreventivoForm& form) {
        // Only the description decides: a line with spaces for a description goes even if it has a
        // quantity or a price. With lines "" and "Posa", adding "Trasporto" leaves "Posa" and
        // "Trasporto", the new one with quantity 1. Both steps share one touch, so they form a
        // single edit.
        std::erase_if(form.righe, [](const RigaPreventivo& riga) {
            return riga.descrizione.trimmed().isEmpty();
        });
        form.righe.push_back(RigaPreventivo::nuova(descrizione, 1, prezzo, unita));
    });
}

// Makes the card match the form in three steps: the number of rows, each row's content, then what
// depends on all of them together, namely column width, count and subtotal.
void PreventivoRighe::sync() {
    const PreventivoForm& form = state_.form();
    const bool readOnly = state_.readOnly();
    // Rows are bound to positions: only the tail is added or dropped.
    while (rows_.size() > form.righe.size()) {
        // Hidden at once so it leaves the layout, but deleted later, because this can run inside
        // the press of that very row's remove button.
        RigaRow* last = rows_.back();
        rows_.pop_back();
        last->hide();
        last->deleteLater();
    }
    while (rows_.size() < form.righe.size()) {
        // The current size is the index of the row being added: 0 for the first, 1 for the second.
        // The row is made without a parent and gets one from addWidget.
        auto* row = new RigaRow(state_, rows_.size(), phone_);
        list_->addWidget(row);
        rows_.push_back(row);
    }
    for (RigaRow* row : rows_) row->sync(readOnly);
    // The amounts' column is as wide as its widest amount needs, on every row and in the
    // heading alike, so ten million and more is never cut and the column stays straight.
    if (!phone_) {
        // Measured after the rows' own sync, since the hints follow the new texts. Rows wanting
        // 108, 128 and 108 all get 128, and once the wide one is gone the next sync brings the
        // column back to 108.
        int amountWidth = RigaRow::kAmountWidth;
        for (const RigaRow* row : rows_)
            amountWidth = std::max(amountWidth, row->amountWidthWanted());
        for (RigaRow* row : rows_) row->setAmountWidth(amountWidth);
        if (amountHeader_->width() != amountWidth)
            amountHeader_->setFixedWidth(amountWidth);
    }
    const QString count = conteggio(form.righe.size());
    if (count_->text() != count)
        count_->setText(count);
    // Taken from the form's own totals and not added up from the amounts shown in the rows.
    const QString subtotal =
        QStringLiteral("Subtotale ") + eur(form.totali().subtotale.roundedToCents().toDouble());
    if (subtotal_->text() != subtotal)
        subtotal_->setText(subtotal);
    aggiungi_.set(!readOnly);
    vociAnchor_.set(!readOnly);
}

}  // namespace vellutara
