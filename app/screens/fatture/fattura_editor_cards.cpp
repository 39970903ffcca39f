/*
 * Builds the two side cards of the invoice editor and rewrites their texts when the editor has new
 * values. Each constructor lays out its labels once and ends with an empty aggiorna, so a blank
 * card comes from the same path as a filled one. Later calls to aggiorna change texts and
 * visibility but create no widgets. The cards keep no copy of the data they are given, so valore
 * and righe read the labels themselves.
 */
#include "screens/fatture/fattura_editor_cards.h"

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "screens/fatture/fattura_righe.h"
#include "screens/fatture/fatture_widgets.h"

#include <QPainter>

namespace vellutara {

using namespace kit::tree;

namespace {

ToneText* valoreText(QFont::Weight weight = QFont::Normal, QString family = {}) {
    return new ToneText(QString(), {.pixelSize = text_size::kSmall,
                                    .weight = weight,
                                    .maxLines = 2,
                                    .family = std::move(family),
                                    .alignment = Qt::AlignRight | Qt::AlignVCenter});
}

QWidget* riga(const QString& label, ToneText* valore) {
    auto* etichetta = new ToneText(label, {.pixelSize = text_size::kSmall,
                                           .maxLines = 1,
                                           .colour = tone::muted,
                                           .wrap = QTextOption::NoWrap,
                                           .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    // The row's label is also the key valore searches by, so rewording a label changes what
    // callers must ask for.
    valore->setObjectName(label);
    valore->setAccessibleName(label);
    return Row{spacing(12), Align(Qt::AlignVCenter, etichetta), Flex(1, valore)}.build();
}

ToneText* lineaCliente(QFont::Weight weight = QFont::Normal,
                       std::function<QColor(const VTokens&)> colour = tone::muted) {
    return new ToneText(
        QString(), {.pixelSize = text_size::kSmall, .weight = weight, .colour = std::move(colour)});
}

// Keeps text and accessible name in step, which suits lines that carry their own caption. An
// update with the same value leaves the label untouched.
void setLabelText(ToneText* text, const QString& value) {
    if (text->text() != value) {
        text->setText(value);
        text->setAccessibleName(value);
    }
}

// The rounded band that holds the total.
class BandaTotale : public QWidget {
public:
    explicit BandaTotale(QWidget* child) { Column{padding(12, 10, 12, 10), child}.applyTo(this); }

protected:
    // Paints the background only; the child widgets draw themselves above it. The fill is looked
    // up at each paint, so no stored colour can go stale when the theme changes.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(squircle(QRectF(rect()), 12.0), VThemeScope::of(this).bandFill());
    }
};

}  // namespace

QString pagamentoTesto(const QString& modalita, const std::optional<QString>& label) {
    if (!label)
        return QString();
    return modalita + QStringLiteral(" · ") + *label;
}

// FatturaRiepilogoCard

FatturaRiepilogoCard::FatturaRiepilogoCard(QWidget* parent) : QWidget(parent) {
    // The number is set in a typewriter face so provisional and final numbers line up.
    numero_ = valoreText(QFont::Bold, QStringLiteral("Consolas"));
    data_ = valoreText();
    pagamento_ = valoreText();
    righe_ = valoreText();
    bollo_ = valoreText();
    totale_ = new ToneText(QString(), {.pixelSize = 20,
                                       .weight = QFont::ExtraBold,
                                       .maxLines = 1,
                                       .wrap = QTextOption::NoWrap,
                                       .alignment = Qt::AlignRight | Qt::AlignVCenter});
    // This label does not go through riga, so its object name is set by hand; without it valore
    // would return null for "Totale".
    totale_->setObjectName(QStringLiteral("Totale"));
    totale_->setAccessibleName(QStringLiteral("Totale"));
    auto* totaleLabel =
        new ToneText(QStringLiteral("Totale"), {.pixelSize = text_size::kBody,
                                                .weight = QFont::DemiBold,
                                                .maxLines = 1,
                                                .wrap = QTextOption::NoWrap,
                                                .alignment = Qt::AlignLeft | Qt::AlignVCenter});

    auto* body =
        Column{
            spacing(10),
            riga(QStringLiteral("Numero"), numero_),
            riga(QStringLiteral("Data"), data_),
            riga(QStringLiteral("Pagamento"), pagamento_),
            riga(QStringLiteral("Righe"), righe_),
            riga(QStringLiteral("Bollo virtuale"), bollo_),
            Gap(2),
            new BandaTotale(
                Row{spacing(12), Align(Qt::AlignVCenter, totaleLabel), Flex(1, totale_)}.build())}
            .build();
    Column{new SectionCard({.title = titolo(), .child = body})}.applyTo(this);
    setAccessibleName(titolo());
    // With default values the number and payment are blank, the date shows a dash and the line
    // count is 0.
    aggiorna({});
}

ToneText* FatturaRiepilogoCard::valore(const QString& label) const {
    for (ToneText* text : {numero_, data_, pagamento_, righe_, bollo_, totale_}) {
        // The match is exact, case included: "Numero" finds its value, "numero" gives null.
        if (text->objectName() == label)
            return text;
    }
    return nullptr;
}

void FatturaRiepilogoCard::aggiorna(const FatturaRiepilogo& r) {
    // Writes only values that differ, and leaves the accessible name as the row's label, unlike
    // setLabelText.
    const auto put = [](ToneText* text, const QString& value) {
        if (text->text() != value)
            text->setText(value);
    };
    put(numero_, r.numero);
    put(data_, r.dataEmissione.isEmpty() ? QStringLiteral("—") : dataIt(r.dataEmissione));
    put(pagamento_, pagamentoTesto(r.modalita, r.modalitaLabel));
    put(righe_, QString::number(r.righeVoce));
    // The amount is fixed text; bolloVirtuale decides only whether it appears, from the total and
    // the credit-note flag. Nothing is added to the total shown below.
    put(bollo_, bolloVirtuale(r.totale, r.td04) ? QStringLiteral("2,00 €") : QStringLiteral("no"));
    // The conversion to double serves the formatting only; no sum is done on it here.
    put(totale_, eur(r.totale.toDouble()));
}

// FatturaClienteCard

QString indirizzoCliente(const ClienteFatturazione& c) {
    QStringList parti;
    if (!c.indirizzo.isEmpty())
        parti << c.indirizzo;
    // Postcode and town form one part joined by a space, added only when at least one is present,
    // so a missing piece leaves no stray separator: with no street, no postcode and town "Milano"
    // the result is just "Milano".
    QStringList luogo;
    if (!c.cap.isEmpty())
        luogo << c.cap;
    if (!c.comune.isEmpty())
        luogo << c.comune;
    if (!luogo.isEmpty())
        parti << luogo.join(QLatin1Char(' '));
    if (!c.provincia.isEmpty())
        parti << QStringLiteral("(") + c.provincia + QStringLiteral(")");
    return parti.isEmpty() ? QStringLiteral("Indirizzo —") : parti.join(QStringLiteral(", "));
}

FatturaClienteCard::FatturaClienteCard(std::function<void()> onModifica, QWidget* parent)
    : QWidget(parent) {
    modifica_ = new VButton({.keepLabel = true,
                             .onPressed = std::move(onModifica),
                             .label = QStringLiteral("Modifica"),
                             .icon = lucide::kEdit,
                             .variant = VVariant::ghost,
                             .size = VSize::sm});
    vuoto_ = lineaCliente();
    vuoto_->setText(QStringLiteral("Scegli il cliente."));
    vuoto_->setAccessibleName(vuoto_->text());
    denominazione_ = lineaCliente(QFont::Bold, tone::foreground);
    piva_ = lineaCliente();
    indirizzo_ = lineaCliente();
    sdi_ = lineaCliente();
    scadenze_ = lineaCliente();
    // The colour is a function of the theme tokens rather than a fixed value, so the amber is
    // worked out from the theme in use.
    mancano_ = lineaCliente(QFont::DemiBold, [](const VTokens& tokens) {
        return tone::ink(tokens, QColor::fromRgba(fatture_colours::kAmbra));
    });
    // Grouping these lines in one widget lets aggiorna swap them all for the prompt with a single
    // visibility change.
    dati_ =
        Column{spacing(6), denominazione_, piva_, indirizzo_, sdi_, scadenze_, mancano_}.build();
    auto* body = Column{spacing(0), vuoto_, dati_}.build();
    Column{new SectionCard({.title = titolo(), .child = body, .actions = {modifica_}})}.applyTo(
        this);
    setAccessibleName(titolo());
    aggiorna({});
}

// The texts are taken out of view.dati during this call and the pointer is not kept, so it need
// not stay valid afterwards.
void FatturaClienteCard::aggiorna(const FatturaClienteView& view) {
    // Depends on a client being chosen, not on the data being there: with clienteScelto true and
    // dati null, the button and the prompt show together. A sent invoice hides the button.
    modifica_->setVisible(view.clienteScelto && !view.inviata);
    vuoto_->setVisible(view.dati == nullptr);
    dati_->setVisible(view.dati != nullptr);
    // The lines keep the previous client's texts here, but they sit inside the hidden dati_, so
    // righe leaves them out.
    if (!view.dati)
        return;
    const ClienteFatturazione& c = view.dati->cliente;
    const auto oppure = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("—") : text;
    };
    setLabelText(denominazione_, c.denominazione);
    setLabelText(piva_, QStringLiteral("P.IVA / C.F. ") + oppure(c.piva));
    setLabelText(indirizzo_, indirizzoCliente(c));
    setLabelText(sdi_, QStringLiteral("SdI ") + oppure(c.codiceDestinatario) +
                           QStringLiteral(" · PEC ") + oppure(c.pec));
    setLabelText(scadenze_, QStringLiteral("Scadenze ") + c.terminiPagamento);
    const QStringList& mancanti = view.dati->mancanti;
    // This line has its own switch inside dati_, so a client with nothing missing gets no empty
    // row.
    mancano_->setVisible(!mancanti.isEmpty());
    setLabelText(mancano_, mancanti.isEmpty()
                               ? QString()
                               : QStringLiteral("Mancano: ") + mancanti.join(QStringLiteral(", ")));
}

QStringList FatturaClienteCard::righe() const {
    QStringList shown;
    for (const ToneText* text :
         {vuoto_, denominazione_, piva_, indirizzo_, sdi_, scadenze_, mancano_}) {
        // isVisibleTo asks whether the line would show if the card did, so the answer holds before
        // the card is on screen, when isVisible would be false. A hidden dati_ still rules out its
        // lines.
        if (text->isVisibleTo(this))
            shown << text->text();
    }
    return shown;
}

}  // namespace vellutara
