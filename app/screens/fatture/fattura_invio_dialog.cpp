/*
 * Words the final question before an invoice is sent, shows it in a dialog and hands back the
 * answer as a coroutine result. The two checks, invioTardivo and senzaCodiceDestinatario, are not
 * called by the dialog: the caller puts their results in ConfermaInvio, and the body turns each
 * flag into a warning. Nothing is transmitted here.
 */
#include "screens/fatture/fattura_invio_dialog.h"

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "core/formatting.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "screens/fatture/fatture_widgets.h"

#include <QDate>
#include <QLabel>

namespace vellutara {

using namespace kit::tree;

bool invioTardivo(bool td04, const QString& dataEmissione, const QDateTime& now) {
    if (td04 || dataEmissione.isEmpty())
        return false;
    // Only the first ten characters count, so "2025-03-01T09:30:00" is read as 2025-03-01.
    const QDate data = QDate::fromString(dataEmissione.left(10), Qt::ISODate);
    if (!data.isValid())
        return false;
    const QDateTime mezzanotte(data, QTime(0, 0));
    // For 2025-03-01 the limit is 12 days after its midnight, 2025-03-13 at 00:00: exactly then is
    // not late, one second after is. The sum counts elapsed seconds, so a one-hour clock change in
    // between moves the limit to 23:00 or 01:00 local time.
    return mezzanotte.addSecs(qint64(12) * 24 * 3600) < now;
}

bool senzaCodiceDestinatario(const DatiFatturazioneCliente* dati) {
    // The null test comes first, so the fields are read only when there are data. Either a code or
    // a PEC is enough to avoid the warning.
    return dati && dati->cliente.codiceDestinatario.isEmpty() && dati->cliente.pec.isEmpty();
}

QString titoloInvio(bool td04) {
    return QStringLiteral("Inviare davvero ") +
           (td04 ? QStringLiteral("la nota di credito") : QStringLiteral("la fattura")) +
           QStringLiteral("?");
}

QString testoInvio(const ConfermaInvio& c) {
    // The text is joined piece by piece rather than through arg, so a "%1" in a client's name
    // stays as typed.
    return (c.td04 ? QStringLiteral("La nota di credito") : QStringLiteral("La fattura")) +
           QStringLiteral(" n. ") + c.numero + QStringLiteral(" a ") + c.cliente +
           QStringLiteral(" di ") + eur(c.totale.toDouble()) +
           QStringLiteral(
               " verrà trasmessa subito allo SdI tramite Openapi. Non si può annullare.");
}

QString avvisoTardiva() {
    return QStringLiteral(
        "Sono passati più di 12 giorni dalla data della fattura: verrà datata oggi e le scadenze "
        "ripartiranno da oggi.");
}

QString avvisoSenzaCodice() {
    return QStringLiteral(
        "Il cliente non ha codice SdI né PEC: la fattura parte con “0000000” e il cliente la trova "
        "nel cassetto fiscale. Conviene mandargli anche il PDF.");
}

ConfermaInvioBody::ConfermaInvioBody(const ConfermaInvio& c, QWidget* parent) : QWidget(parent) {
    const auto testo = [](const QString& text, std::function<QColor(const VTokens&)> colour = {},
                          QFont::Weight weight = QFont::Normal) {
        auto* label = new ToneText(
            text, {.pixelSize = text_size::kBody, .weight = weight, .colour = std::move(colour)});
        label->setAccessibleName(text);
        return label;
    };
    std::vector<Node> column{spacing(12), testo(testoInvio(c))};
    // The flags are independent: both warnings may appear, the late one first.
    if (c.tardiva) {
        column.push_back(testo(
            avvisoTardiva(),
            [](const VTokens& tokens) {
                return tone::ink(tokens, QColor::fromRgba(fatture_colours::kAmbraScuro));
            },
            QFont::DemiBold));
    }
    if (c.senzaCodice)
        column.push_back(testo(avvisoSenzaCodice()));
    Column(column).applyTo(this);
}

QStringList ConfermaInvioBody::testi() const {
    QStringList texts;
    // The texts come from the child tree, not from a list, so any ToneText added to the body shows
    // up here too.
    for (const ToneText* text : findChildren<ToneText*>()) texts << text->text();
    return texts;
}

QCoro::Task<bool> confermaInvio(QWidget* parent, ConfermaInvio conferma) {
    // The builder holds its own copy of the data, while the button handlers hold the route by
    // reference and must not run once it is gone.
    const VDialogBuilder builder = [conferma](VDialogRoute& route) -> QWidget* {
        auto* title = new QLabel(titoloInvio(conferma.td04));
        // Stops QLabel from guessing the format and reading the title as rich text.
        title->setTextFormat(Qt::PlainText);
        title->setFont(interFont(text_size::kBody, QFont::DemiBold));
        title->setWordWrap(true);
        auto* annulla =
            new VTextButton({.onPressed = [&route] { route.pop(false); }, .child = "Annulla"});
        // What cannot be undone is confirmed by the person at the keyboard only: the button is
        // kept from the assistant, as every confirmation of the system is.
        auto* invia = new VButton({.onPressed = [&route] { route.pop(true); },
                                   .label = QStringLiteral("Sì, invia allo SdI"),
                                   .variant = VVariant::primary,
                                   .offered = false});
        return new VAlertDialog({.title = title,
                                 .content = new ConfermaInvioBody(conferma),
                                 .actions = {annulla, invia},
                                 .maxWidth = ConfermaInvioBody::kMaxWidth});
    };
    QCoro::Task<std::optional<bool>> dialog = showDialog<bool>(parent, builder);
    const std::optional<bool> answer = co_await std::move(dialog);
    // A dialog closed without an answer yields no value, which counts as a refusal.
    co_return answer.value_or(false);
}

}  // namespace vellutara
