/*
 * Builds the editable table of invoice lines: a card with its buttons, an empty text, a list of
 * row widgets and a totals band. Data goes round in a loop. A keystroke or a click leaves a row
 * through a callback that carries the line's key, the owner changes its own data, and the result
 * comes back through aggiorna or aggiornaRiga. Both compare before they write, so what the user is
 * typing isn't replaced by its own echo. Rows hold a pointer to the card's callbacks, so the
 * card's copy has to outlive them.
 */
#include "screens/fatture/fattura_righe.h"

#include "controls/common_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_text_field.h"
#include "controls/wrap_layout.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "screens/fatture/fatture_widgets.h"
#include "screens/preventivi/preventivo_editor_parts.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vellutara {

using namespace kit::tree;

namespace {

// A one-line field starts with its cursor after the text, so a long description would show its
// end; it shows its beginning until the user moves into it.
void dallInizio(VTextField* field) {
    // Only an editor that is a QLineEdit is touched; with any other kind the cast gives null and
    // the cursor stays where it was.
    if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
        line->setCursorPosition(0);
}

// The same gap serves the header band and the item rows; with the shared column widths it keeps
// the titles over their fields.
constexpr int kRigaGap = FatturaRigheCard::kGap;

ToneText* rigaCaption(const QString& text, double size = text_size::kCaption) {
    auto* label = new ToneText(
        text,
        {.pixelSize = size, .colour = tone::muted, .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    label->setAccessibleName(text);
    return label;
}

ToneText* headerCell(const QString& text, Qt::Alignment align) {
    auto* cell = new ToneText(text, {.pixelSize = 11.5,
                                     .weight = QFont::Bold,
                                     .maxLines = 1,
                                     .colour = tone::muted,
                                     .wrap = QTextOption::NoWrap,
                                     .alignment = align | Qt::AlignVCenter});
    cell->setAccessibleName(text);
    return cell;
}

// A label over its field, muted, as the phone form writes every field.
QWidget* sopra(const QString& label, QWidget* field) {
    auto* block = Column{spacing(4), rigaCaption(label), field}.build();
    block->setAccessibleName(label);
    return block;
}

// The band fill under the column titles and the totals.
class Banda : public QWidget {
public:
    static constexpr double kRadius = 12.0;

    Banda(QWidget* child, QMargins inner) {
        // The child sits inside the padding, while the fill painted below covers the whole widget,
        // so the inner margins are the rim of colour around the content.
        Column{padding(inner.left(), inner.top(), inner.right(), inner.bottom()), child}.applyTo(
            this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the theme at each paint and not stored, so a repaint picks up
        // the theme in force at that moment.
        painter.fillPath(squircle(QRectF(rect()), kRadius), VThemeScope::of(this).bandFill());
    }
};

VTextInputFormatter soloNumeri() {
    // The text before the edit is ignored: the new text is filtered as a whole, so a paste with
    // stray characters is stripped rather than refused.
    return [](const QString&, const QString& after) {
        return filtraNumero(after);
    };
}

VTextField* campoNumero(VTextController* controller, const QString& hint, const QString& label,
                        std::function<void(const QString&)> onChanged) {
    auto* field = new VTextField({.controller = controller,
                                  .placeholder = hint,
                                  .onChanged = std::move(onChanged),
                                  .keyboardType = Qt::ImhFormattedNumbersOnly,
                                  .textAlign = Qt::AlignRight,
                                  .inputFormatters = {soloNumeri()}});
    field->setAccessibleLabel(label);
    return field;
}

void setControllerText(VTextController* controller, const QString& text) {
    // Writing only on a difference leaves a field alone when it already shows the text. A null
    // controller is ignored.
    if (controller && controller->text() != text)
        controller->setText(text);
}

// The price a field's text stands for, as the line stores it.
Money prezzoDi(const QString& text) {
    // Text that can't be parsed gives a default Money and not an absent price.
    // FatturaRigaRow::aggiorna reads the field through this same function, so both sides of its
    // comparison treat an empty field alike.
    const std::optional<double> value = parseDecimal(text);
    return value ? Money::fromDouble(*value) : Money();
}

}  // namespace

bool bolloVirtuale(const Money& totale, bool td04) {
    // The comparison is strict: a total of 7747 cents carries no stamp duty, one of 7748 does.
    // With td04 set the total isn't looked at.
    return !td04 && totale > Money::fromCents(kSogliaBolloCents);
}

QString notaTotali(const Money& totale, bool td04) {
    // Builds wording only, the total is left as it is. For 100,00 € without td04 it reads "Riga
    // M02 (forfettario) e bollo virtuale 2,00 € (non sommato) aggiunti dal sistema"; for 50,00 €
    // the middle part drops out.
    QString nota = QStringLiteral("Riga M02 (forfettario)");
    if (bolloVirtuale(totale, td04))
        nota += QStringLiteral(" e bollo virtuale 2,00 € (non sommato)");
    return nota + QStringLiteral(" aggiunti dal sistema");
}

QString testoNumero(std::optional<double> value) {
    // NaN and the infinities are shown as an empty field, like a missing value.
    if (!value || !std::isfinite(*value))
        return QString();
    // The bound keeps the cast to qint64 within range. A whole value of 1e15 or more takes the
    // branch below and is written without the two decimals.
    if (std::trunc(*value) == *value && std::abs(*value) < 1e15)
        return QString::number(qint64(*value)) + QStringLiteral(",00");
    // The 'f' format avoids an exponent, and QString::number ignores the locale, so the dot is the
    // decimal point and the one character to replace: 2.5 gives "2.5" and then "2,5", 0.125 gives
    // "0,125".
    QString text = QString::number(*value, 'f', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString testoNumero(const std::optional<Money>& value) {
    if (!value)
        return QString();
    // Works on the text of the amount and not on a double, so no rounding comes in here. A text
    // without a dot counts as whole: "120" becomes "120,00", while "12.5" becomes "12,5".
    QString text = value->text();
    if (!text.contains(QLatin1Char('.')))
        return text + QStringLiteral(",00");
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString filtraNumero(const QString& text) {
    // Characters are judged one at a time, without regard to position or number: "1.234,50 €"
    // becomes "1.234,50", but "--1,,2" passes unchanged. Whether the result is a number is decided
    // later by parseDecimal.
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
            c == QLatin1Char(',') || c == QLatin1Char('-'))
            kept.append(c);
    }
    return kept;
}

// ---------------------------------------------------------------------------------------------
// One row

FatturaRigaRow::FatturaRigaRow(int key, const FatturaRiga& riga, bool phone,
                               const FatturaRigheCallbacks& callbacks, QWidget* parent)
    : QWidget(parent), key_(key), voce_(riga.isVoce()) {
    // The layout is chosen once, from the line's type at construction, and aggiorna doesn't
    // rebuild it. A key therefore has to keep its kind of line for as long as its row lives.
    if (voce_)
        buildVoce(riga, phone, callbacks);
    else
        buildTesto(riga, phone, callbacks);
    // Completes the row. Both inviata_ and importoMostrato_ are still empty here and differ from
    // any value, so this first call always sets the enabled state and, on an item row, writes the
    // amount, even a zero one.
    aggiorna(riga, false);
}

void FatturaRigaRow::buildVoce(const FatturaRiga& riga, bool phone,
                               const FatturaRigheCallbacks& callbacks) {
    // A pointer and not a copy: the handlers look the callback up when they run, so the struct
    // passed in must outlive the row. The card passes its own member.
    const FatturaRigheCallbacks* cb = &callbacks;
    const int key = key_;
    // An edit is sent as a function to apply to the line stored under the key. The row doesn't
    // change the line it was given; it sees the result when aggiorna is called.
    const auto modifica = [cb, key](std::function<void(FatturaRiga&)> change) {
        if (cb->modifica)
            cb->modifica(key, std::move(change));
    };

    // The controllers come before the fields because each field is given a pointer to its own. The
    // row keeps the pointers too, since aggiorna reads and writes the texts through them.
    descrizioneC_ = new VTextController(riga.descrizione, this);
    quantitaC_ = new VTextController(testoNumero(riga.quantita), this);
    unitaC_ = new VTextController(riga.unita.value_or(QString()), this);
    prezzoC_ = new VTextController(testoNumero(riga.prezzo), this);

    // On a phone the description takes two to four lines; elsewhere it is limited to one, so that
    // the row keeps the shape of a table line.
    descrizione_ =
        new VTextField({.controller = descrizioneC_,
                        .placeholder = QStringLiteral("Descrizione"),
                        .onChanged =
                            [modifica](const QString& text) {
                                modifica([text](FatturaRiga& r) { r.descrizione = text; });
                            },
                        .maxLines = phone ? std::optional<int>(4) : std::optional<int>(1),
                        .minLines = phone ? std::optional<int>(2) : std::nullopt});
    dallInizio(descrizione_);
    quantita_ = campoNumero(quantitaC_, QStringLiteral("Qtà"), QStringLiteral("Quantità"),
                            [modifica](const QString& text) {
                                // Empty or unreadable: no quantity, which counts as one.
                                const std::optional<double> value = parseDecimal(text);
                                modifica([value](FatturaRiga& r) { r.quantita = value; });
                            });
    unita_ = new VTextField({.controller = unitaC_,
                             .placeholder = QStringLiteral("UM"),
                             .onChanged = [modifica](const QString& text) {
                                 // An emptied unit is stored as an empty string, not as an absent
                                 // one. aggiorna reads an absent unit as empty text as well, so
                                 // neither case rewrites the field.
                                 modifica([text](FatturaRiga& r) { r.unita = text; });
                             }});
    prezzo_ = campoNumero(prezzoC_, QStringLiteral("Prezzo"), QStringLiteral("Prezzo"),
                          [modifica](const QString& text) {
                              // Clearing the price stores Money(). On the way back aggiorna reads
                              // the empty field as Money() too, finds no difference and leaves it
                              // empty, so the user can go on typing without a "0,00" appearing.
                              const Money value = prezzoDi(text);
                              modifica([value](FatturaRiga& r) { r.prezzo = value; });
                          });

    // Created without text: the amount is written by aggiorna, which the constructor calls once
    // the row is built.
    importo_ = new ToneText(QString(), {.pixelSize = phone ? 16.0 : 14.0,
                                        .weight = QFont::Bold,
                                        .maxLines = 1,
                                        .wrap = QTextOption::NoWrap,
                                        .alignment = Qt::AlignRight | Qt::AlignVCenter});
    importo_->setAccessibleName(QStringLiteral("Importo"));
    importo_->setObjectName(QStringLiteral("importo"));

    rimuovi_ = new IconBtn(
        lucide::kTrash2, QStringLiteral("Rimuovi riga"),
        [cb, key] {
            if (cb->rimuovi)
                cb->rimuovi(key);
        },
        QColor::fromRgba(fatture_colours::kRosso));
    rimuovi_->setAccessibleName(QStringLiteral("Rimuovi riga"));

    QWidget* content = nullptr;
    if (phone) {
        content =
            Column{spacing(8), sopra(QStringLiteral("Descrizione"), descrizione_),
                   Row{spacing(kRigaGap), Flex(3, sopra(QStringLiteral("Quantità"), quantita_)),
                       Flex(2, sopra(QStringLiteral("UM"), unita_)),
                       Flex(3, sopra(QStringLiteral("Prezzo"), prezzo_))},
                   Row{spacing(kRigaGap),
                       Align(Qt::AlignVCenter, rigaCaption(QStringLiteral("Importo"))),
                       Flex(1, importo_), new Slot(40, rimuovi_)}}
                .build();
    } else {
        // The fixed widths are those of the header band, and the description takes what is left.
        // The box's left margin of 8 and right margin of 0 equal the band's too; changing one side
        // alone would shift the columns against their titles.
        content =
            Row{spacing(kRigaGap),
                Flex(1, descrizione_),
                Sized({.width = FatturaRigheCard::kQuantita}, quantita_),
                Sized({.width = FatturaRigheCard::kUnita}, unita_),
                Sized({.width = FatturaRigheCard::kPrezzo}, prezzo_),
                Sized({.width = FatturaRigheCard::kImporto}, Align(Qt::AlignVCenter, importo_)),
                new Slot(FatturaRigheCard::kAzioni, rimuovi_)}
                .build();
    }
    Column{new EditorBox(content, phone ? QMargins(12, 12, 12, 12) : QMargins(8, 6, 0, 6))}.applyTo(
        this);
}

void FatturaRigaRow::buildTesto(const FatturaRiga& riga, bool phone,
                                const FatturaRigheCallbacks& callbacks) {
    // An "art15" line is read-only: its field is disabled, it has no change handler, and a lock
    // takes the place of the bin. Its rimuovi_ stays null, and aggiorna relies on that to
    // recognise the row.
    const bool art15 = riga.tipo == QLatin1String("art15");
    const FatturaRigheCallbacks* cb = &callbacks;
    const int key = key_;

    badge_ =
        new VBadge({.label = art15 ? QStringLiteral("Art. 15 · fissa") : QStringLiteral("Testo")});
    descrizioneC_ = new VTextController(riga.descrizione, this);
    // The fixed line is held to one text line, the free text may grow from one to two.
    VTextFieldOptions options{.controller = descrizioneC_,
                              .placeholder = QStringLiteral("Testo"),
                              .enabled = !art15,
                              .maxLines = art15 ? 1 : 2,
                              .minLines = art15 ? std::nullopt : std::optional<int>(1)};
    if (!art15) {
        options.onChanged = [cb, key](const QString& text) {
            if (cb->modifica)
                cb->modifica(key, [text](FatturaRiga& r) { r.descrizione = text; });
        };
    }
    descrizione_ = new VTextField(options);
    dallInizio(descrizione_);
    descrizione_->setAccessibleLabel(art15 ? QStringLiteral("Riga art. 15")
                                           : QStringLiteral("Testo"));

    QWidget* end = nullptr;
    if (art15) {
        end = new LucideGlyph(lucide::kLock, 16, tone::muted);
        end->setAccessibleName(QStringLiteral("Riga fissa"));
    } else {
        // The icon button names itself after its tooltip, so the text row's bin carries one
        // too: without it screen readers would hear nothing.
        rimuovi_ = new IconBtn(
            lucide::kTrash2, QStringLiteral("Rimuovi riga"),
            [cb, key] {
                if (cb->rimuovi)
                    cb->rimuovi(key);
            },
            QColor::fromRgba(fatture_colours::kRosso));
        rimuovi_->setAccessibleName(QStringLiteral("Rimuovi riga"));
        end = rimuovi_;
    }
    // The lock and the bin share a slot as wide as the item rows' last column, so the ends of both
    // kinds of row line up.
    auto* line =
        Row{spacing(kRigaGap), Flex(1, descrizione_), new Slot(FatturaRigheCard::kAzioni, end)}
            .build();
    // On a phone the badge takes a line of its own, so the text keeps the width.
    auto* content =
        phone ? Column{spacing(6), Align(Qt::AlignLeft, badge_), line}.build()
              : Row{spacing(kRigaGap), Align(Qt::AlignVCenter, badge_), Flex(1, line)}.build();
    Column{new EditorBox(content, phone ? QMargins(12, 10, 0, 10) : QMargins(8, 6, 0, 6))}.applyTo(
        this);
}

void FatturaRigaRow::aggiorna(const FatturaRiga& riga, bool inviata) {
    // After an edit the line comes back with the text the field already holds, so nothing is
    // written. Writing it regardless would disturb the field at every keystroke.
    if (descrizioneC_ && descrizioneC_->text() != riga.descrizione)
        descrizioneC_->setText(riga.descrizione);
    if (voce_) {
        setControllerText(unitaC_, riga.unita.value_or(QString()));
        // A field whose text reads as the stored value keeps it as typed ("2,50", "-"); only
        // a value changed from outside (the price list) is written again.
        if (parseDecimal(quantitaC_->text()) != riga.quantita)
            quantitaC_->setText(testoNumero(riga.quantita));
        // An absent price and Money() count as equal here. Without value_or a new line with no
        // price would differ from its own empty field at every update.
        if (prezzoDi(prezzoC_->text()) != riga.prezzo.value_or(Money()))
            prezzoC_->setText(testoNumero(riga.prezzo));
        // Only a changed amount is formatted and drawn again: an edit in one row of a long
        // invoice leaves every other row untouched.
        const Money importo = riga.importoCalcolato();
        if (importoMostrato_ != importo) {
            importoMostrato_ = importo;
            importo_->setText(eur(importo.toDouble()));
        }
    }
    // Enabled states and the bin are touched only when the sent state changes. Whatever must run
    // at every update belongs above this return.
    if (inviata_ == inviata)
        return;
    inviata_ = inviata;
    if (voce_) {
        for (VTextField* field : {descrizione_, quantita_, unita_, prezzo_})
            field->setEnabled(!inviata);
    } else if (rimuovi_) {
        descrizione_->setEnabled(!inviata);
    }
    if (rimuovi_)
        rimuovi_->setVisible(!inviata);
}

// ---------------------------------------------------------------------------------------------
// The card

FatturaRigheCard::FatturaRigheCard(FatturaRigheCallbacks callbacks, bool phone, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), phone_(phone) {
    // Takes a pointer to the member and not the function itself, so the callback is looked up in
    // callbacks_ at the time of the press. An unset callback makes the press do nothing.
    const auto run = [this](std::function<void()> FatturaRigheCallbacks::*which) {
        return [this, which] {
            if (callbacks_.*which)
                (callbacks_.*which)();
        };
    };
    const VSize size = phone_ ? VSize::sm : VSize::normal;
    // This handler is only the starting one: aggiorna takes it away and puts it back as the client
    // and the busy state change.
    importa_ = new VButton({.onPressed = run(&FatturaRigheCallbacks::importa),
                            .label = QStringLiteral("Importa dal registro"),
                            .icon = lucide::kCalendarDays,
                            .variant = VVariant::outline,
                            .size = VSize::sm});
    tariffario_ = new VButton({.onPressed = run(&FatturaRigheCallbacks::tariffario),
                               .label = QStringLiteral("Tariffario"),
                               .icon = lucide::kCalculator,
                               .variant = phone_ ? VVariant::outline : VVariant::ghost,
                               .size = size});
    aggiungi_ = new VButton({.onPressed = run(&FatturaRigheCallbacks::aggiungi),
                             .label = QStringLiteral("Aggiungi riga"),
                             .icon = lucide::kPlus,
                             .variant = VVariant::primary,
                             .size = size});
    if (phone_) {
        // Small buttons keep their words: an icon alone would not say which list it changes.
        for (VButton* button : {importa_, tariffario_, aggiungi_}) button->setKeepLabel(true);
    }

    std::vector<Node> column{spacing(0)};
    if (phone_) {
        // The buttons get a container of their own, so they can wrap on a narrow screen and be
        // hidden together once the draft is sent.
        phoneActions_ = new QWidget;
        auto* wrap = new WrapLayout(phoneActions_, 8, 8);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (VButton* button : {importa_, tariffario_, aggiungi_}) wrap->addWidget(button);
        column.push_back(phoneActions_);
        column.push_back(Gap(12));
    } else {
        // The last cell is an empty widget as wide as the bin's slot; without it the flexible
        // description would take that space and push the titles out of line with the rows.
        header_ = new Banda(
            Row{spacing(kRigaGap),
                Flex(1, headerCell(QStringLiteral("DESCRIZIONE"), Qt::AlignLeft)),
                Sized({.width = kQuantita}, headerCell(QStringLiteral("QUANTITÀ"), Qt::AlignRight)),
                Sized({.width = kUnita}, headerCell(QStringLiteral("UM"), Qt::AlignLeft)),
                Sized({.width = kPrezzo}, headerCell(QStringLiteral("PREZZO"), Qt::AlignRight)),
                Sized({.width = kImporto}, headerCell(QStringLiteral("IMPORTO"), Qt::AlignRight)),
                Sized({.width = kAzioni}, new QWidget)}
                .build(),
            QMargins(8, 9, 0, 9));
        header_->setAccessibleName(QStringLiteral("Intestazione righe"));
        column.push_back(header_);
        column.push_back(Gap(8));
    }

    auto* vuotaText = new ToneText(
        vuota(),
        {.pixelSize = text_size::kSmall, .colour = tone::muted, .alignment = Qt::AlignCenter});
    empty_ = new EditorBox(vuotaText, QMargins(16, 22, 16, 22));
    empty_->setAccessibleName(vuota());
    column.push_back(empty_);
    // Keep hands the layout of the rows to list_, through which aggiorna inserts, moves and
    // removes them. It must be set before the first aggiorna at the end of this constructor.
    column.push_back(Keep(list_, Column{spacing(8)}));
    column.push_back(Gap(10));

    nota_ = new ToneText(QString(), {.pixelSize = text_size::kCaption,
                                     .colour = tone::muted,
                                     .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    nota_->setObjectName(QStringLiteral("nota"));
    if (phone_) {
        totale_ = new ToneText(QString(), {.pixelSize = 20,
                                           .weight = QFont::ExtraBold,
                                           .maxLines = 1,
                                           .wrap = QTextOption::NoWrap,
                                           .alignment = Qt::AlignRight | Qt::AlignVCenter});
        auto* etichetta =
            new ToneText(QStringLiteral("Totale"), {.pixelSize = text_size::kBody,
                                                    .weight = QFont::DemiBold,
                                                    .maxLines = 1,
                                                    .wrap = QTextOption::NoWrap,
                                                    .alignment = Qt::AlignLeft | Qt::AlignVCenter});
        column.push_back(new Banda(
            Column{spacing(4),
                   Row{spacing(kRigaGap), Align(Qt::AlignVCenter, etichetta), Flex(1, totale_)},
                   nota_}
                .build(),
            QMargins(12, 10, 12, 10)));
    } else {
        totale_ = new ToneText(QString(), {.pixelSize = 15,
                                           .weight = QFont::Bold,
                                           .maxLines = 1,
                                           .wrap = QTextOption::NoWrap,
                                           .alignment = Qt::AlignRight | Qt::AlignVCenter});
        column.push_back(
            new Banda(Row{spacing(12), Flex(1, nota_), Align(Qt::AlignVCenter, totale_)}.build(),
                      QMargins(12, 10, 12, 10)));
    }
    totale_->setObjectName(QStringLiteral("totale"));
    totale_->setAccessibleName(QStringLiteral("Totale"));

    auto* body = new QWidget;
    Column(column).applyTo(body);
    // On a phone the buttons already sit in the body, so the card gets no actions. Each button has
    // one place only, as a widget can have a single parent.
    auto* card =
        new SectionCard({.title = titolo(),
                         .child = body,
                         .actions = phone_ ? QList<QWidget*>{}
                                           : QList<QWidget*>{importa_, tariffario_, aggiungi_}});
    Column{card}.applyTo(this);
    setAccessibleName(titolo());
    // Puts the card in its empty state: no rows, the empty text shown, no price list button, and
    // an import button without a handler because no client is chosen. It writes to the widgets
    // made above, so it has to stay last.
    aggiorna({});
}

FatturaRigheCard::~FatturaRigheCard() = default;

std::vector<FatturaRigaRow*> FatturaRigheCard::rows() const {
    std::vector<FatturaRigaRow*> shown;
    shown.reserve(order_.size());
    // The lookup throws on an unknown key. That can't happen as long as order_ and byKey_ hold the
    // same keys, which aggiorna restores whenever the order changes.
    for (int key : order_) shown.push_back(byKey_.at(key));
    return shown;
}

FatturaRigaRow* FatturaRigheCard::row(int key) const {
    const auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : found->second;
}

void FatturaRigheCard::aggiorna(const FatturaRigheView& view) {
    // A static empty vector gives the reference below something to refer to when the view has no
    // rows.
    static const std::vector<FatturaEditorRow> kNone;
    const std::vector<FatturaEditorRow>& rows = view.rows ? *view.rows : kNone;

    std::vector<int> order;
    order.reserve(rows.size());
    for (const FatturaEditorRow& row : rows) order.push_back(row.key);

    // Rows are created, moved or dropped only when the sequence of keys changes; a plain edit
    // skips all of this and goes straight to the refresh. Keys must be unique, since two lines
    // under one key would share one widget.
    if (order != order_) {
        // Rows whose key is gone go; the others stay the same widgets, only moved.
        std::map<int, bool> present;
        // The map serves as a set of the keys still wanted; the value stored has no meaning.
        for (int key : order) present[key] = true;
        for (auto it = byKey_.begin(); it != byKey_.end();) {
            if (present.count(it->first)) {
                ++it;
                continue;
            }
            FatturaRigaRow* gone = it->second;
            list_->removeWidget(gone);
            gone->hide();
            // The update may have been started by this very row's bin, whose handler is then still
            // running. deleteLater leaves the widget alive until control is back in the event
            // loop, and hide removes it from view meanwhile.
            gone->deleteLater();
            it = byKey_.erase(it);
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A reference into the map: for a new key the lookup inserts a null pointer, and the
            // assignment below fills that same entry.
            FatturaRigaRow*& widget = byKey_[rows[i].key];
            if (!widget) {
                widget = new FatturaRigaRow(rows[i].key, rows[i].riga, phone_, callbacks_);
                widget->setAccessibleName(QStringLiteral("Riga"));
                list_->insertWidget(int(i), widget);
                continue;
            }
            // Positions before i are already final, so one pass is enough. With rows 1, 2, 3 shown
            // and 3, 1, 2 wanted, row 3 moves to the front at i = 0, and the other two are then
            // found in place and left alone.
            QLayoutItem* at = list_->itemAt(int(i));
            if (!at || at->widget() != widget) {
                list_->removeWidget(widget);
                list_->insertWidget(int(i), widget);
            }
        }
        order_ = std::move(order);
    }
    empty_->setVisible(order_.empty());
    // New rows were built as not sent, so this pass also gives them the real state. It follows the
    // step above because it needs a widget for every key.
    for (const FatturaEditorRow& row : rows) byKey_.at(row.key)->aggiorna(row.riga, view.inviata);
    aggiornaTotali(view.totale, view.td04);

    // A sent draft has no actions; the price list only when the client's rates come from it.
    importa_->setVisible(!view.inviata);
    aggiungi_->setVisible(!view.inviata);
    tariffario_->setVisible(!view.inviata && view.clienteScelto && view.tariffario);
    if (phoneActions_)
        phoneActions_->setVisible(!view.inviata);
    // Importing needs a chosen client and no work in progress.
    const bool importa = view.clienteScelto && !view.busy;
    // Whether a handler is set is itself the record of the current state, so the button is changed
    // only when the answer differs.
    if (bool(importa_->options().onPressed) != importa) {
        importa_->setOnPressed(importa ? std::function<void()>([this] {
            if (callbacks_.importa)
                callbacks_.importa();
        })
                                       : std::function<void()>());
    }
}

bool FatturaRigheCard::aggiornaRiga(int key, const FatturaRiga& riga, bool inviata,
                                    const Money& totale, bool td04) {
    const auto found = byKey_.find(key);
    if (found == byKey_.end())
        return false;
    // Refreshes one row and the totals. Order, buttons and empty text aren't touched, so a change
    // of the sent state, of the client or of the set of lines has to go through aggiorna.
    found->second->aggiorna(riga, inviata);
    aggiornaTotali(totale, td04);
    return true;
}

void FatturaRigheCard::aggiornaTotali(const Money& totale, bool td04) {
    // The phone band has a label of its own beside the amount; the wide one has a single text, so
    // the word goes into it.
    const QString testo =
        phone_ ? eur(totale.toDouble()) : QStringLiteral("Totale ") + eur(totale.toDouble());
    if (totale_->text() != testo)
        totale_->setText(testo);
    const QString nota = notaTotali(totale, td04);
    if (nota_->text() != nota)
        nota_->setText(nota);
}

}  // namespace vellutara
