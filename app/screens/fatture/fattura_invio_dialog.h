#pragma once

// The confirmation before a draft goes to the e-invoicing exchange: what is sent, to whom and
// for how much, and two warnings that inform without stopping the send (an invoice dated more
// than 12 days ago, a client with neither recipient code nor certified e-mail).
//
//   const bool si = co_await confermaInvio(this, {.td04 = false, .numero = "2025/7",
//                                                 .cliente = "Alfa", .totale = totale,
//                                                 .tardiva = invioTardivo(false, data, now)});
//   if (!si) co_return;

#include "core/fatture_api.h"
#include "models/money.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace vellutara {

struct ConfermaInvio {
    bool td04 = false;
    QString numero;
    QString cliente;
    Money totale;
    bool tardiva = false;
    bool senzaCodice = false;
};

// An invoice whose date, taken at local midnight, lies more than 12 × 24 hours before `now`;
// never a credit note nor an invoice without a readable date.
bool invioTardivo(bool td04, const QString& dataEmissione, const QDateTime& now);

// The client has billing data loaded and neither a recipient code nor a certified e-mail in
// them; false while they are not loaded.
bool senzaCodiceDestinatario(const DatiFatturazioneCliente* dati);

QString titoloInvio(bool td04);
QString testoInvio(const ConfermaInvio& conferma);
QString avvisoTardiva();
QString avvisoSenzaCodice();

// The dialog's content: the text and the warnings that apply, with its two buttons.
class ConfermaInvioBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;

    explicit ConfermaInvioBody(const ConfermaInvio& conferma, QWidget* parent = nullptr);
    // The texts shown, in order.
    QStringList testi() const;
};

// True only from "Sì, invia allo SdI"; "Annulla" and a tap outside answer false.
QCoro::Task<bool> confermaInvio(QWidget* parent, ConfermaInvio conferma);

}  // namespace vellutara
