#pragma once

// The two cards at the side of the invoice editor: "Riepilogo" (number, date, payment, count
// of priced lines, stamp duty, total) and "Cliente" (the chosen client's billing data and the
// way to change them). Both take plain values and are told again after every change:
//
//   auto* riepilogo = new FatturaRiepilogoCard;
//   riepilogo->aggiorna({.numero = numero, .dataEmissione = data, .modalita = "MP05",
//                        .modalitaLabel = "Bonifico", .righeVoce = 3, .totale = totale});
//   auto* cliente = new FatturaClienteCard([this] { modificaCliente(); });
//   cliente->aggiorna({.dati = dati ? &*dati : nullptr, .clienteScelto = true});

#include "core/fatture_api.h"
#include "models/money.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

class ToneText;
class VButton;

struct FatturaRiepilogo {
    QString numero;         // the number shown
    QString dataEmissione;  // ISO; empty for none
    QString modalita;       // payment-method code
    // The code's label in the method map in use; none when the code is not in it.
    std::optional<QString> modalitaLabel;
    int righeVoce = 0;  // lines of kind "voce"
    bool td04 = false;
    Money totale;
};

// "MP05 · Bonifico"; empty when the code has no label.
QString pagamentoTesto(const QString& modalita, const std::optional<QString>& label);

class FatturaRiepilogoCard : public QWidget {
    Q_OBJECT
public:
    static QString titolo() { return QStringLiteral("Riepilogo"); }

    explicit FatturaRiepilogoCard(QWidget* parent = nullptr);
    void aggiorna(const FatturaRiepilogo& riepilogo);

    // The value beside `label` ("Numero", "Data", "Pagamento", "Righe", "Bollo virtuale",
    // "Totale"); null for another label.
    ToneText* valore(const QString& label) const;

private:
    ToneText* numero_;
    ToneText* data_;
    ToneText* pagamento_;
    ToneText* righe_;
    ToneText* bollo_;
    ToneText* totale_;
};

// "Via Roma 1, 20100 Milano (MI)"; "Indirizzo —" when the client has none of its parts.
QString indirizzoCliente(const ClienteFatturazione& cliente);

struct FatturaClienteView {
    // The chosen client's billing data; null while there are none.
    const DatiFatturazioneCliente* dati = nullptr;
    bool clienteScelto = false;
    bool inviata = false;
};

class FatturaClienteCard : public QWidget {
    Q_OBJECT
public:
    static QString titolo() { return QStringLiteral("Cliente"); }

    explicit FatturaClienteCard(std::function<void()> onModifica, QWidget* parent = nullptr);
    void aggiorna(const FatturaClienteView& view);

    VButton* modificaButton() const { return modifica_; }
    // The lines shown, in order, for tests and screen readers.
    QStringList righe() const;

private:
    VButton* modifica_;
    ToneText* vuoto_;
    QWidget* dati_;
    ToneText* denominazione_;
    ToneText* piva_;
    ToneText* indirizzo_;
    ToneText* sdi_;
    ToneText* scadenze_;
    ToneText* mancano_;
};

}  // namespace vellutara
