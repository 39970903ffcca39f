#pragma once

// The card "Righe della fattura" of the invoice editor: its actions, the header band, one row
// per line kept by the line's key, and the totals band. It takes plain data and callbacks and
// never reads the editor's state, so the page hands it the lines after every change:
//
//   auto* righe = new FatturaRigheCard({.modifica = [this](int key, auto change) { ... },
//                                       .rimuovi = [this](int key) { ... },
//                                       .aggiungi = ..., .tariffario = ..., .importa = ...},
//                                      phone);
//   righe->aggiorna({.rows = &state.rows(), .inviata = ..., .totale = state.totale()});
//
// A row widget lives as long as its key: an update creates the rows of new keys, deletes those
// of gone keys, puts the rest in order and refreshes amounts and enabled states, so the fields
// of every other row keep their text, their caret and their focus.

#include "models/money.h"
#include "state/fattura_editor_rows.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class IconBtn;
class ToneText;
class VBadge;
class VButton;
class VTextController;
class VTextField;

// Over this total an invoice carries the virtual stamp duty, which the service adds.
inline constexpr qint64 kSogliaBolloCents = 7747;
// A credit note never carries it; an invoice does when its total is over 77.47 €.
bool bolloVirtuale(const Money& totale, bool td04);
// The muted remark of the totals band: the flat-rate line and, when due, the stamp duty.
QString notaTotali(const Money& totale, bool td04);

// A quantity or price as its field shows it when the row is made: empty for none, a whole
// value with two decimals ("3,00"), any other in its shortest form ("2,5"), with a comma and
// no thousands separator.
QString testoNumero(std::optional<double> value);
QString testoNumero(const std::optional<Money>& value);
// What a quantity or price field keeps of a typed or pasted text: the digits, ".", "," and "-".
QString filtraNumero(const QString& text);

struct FatturaRigheView {
    // The lines in order; null shows none.
    const std::vector<FatturaEditorRow>* rows = nullptr;
    bool inviata = false;
    bool td04 = false;
    bool busy = false;
    bool clienteScelto = false;
    // The chosen client's rates come from the price list ("Tariffario" is offered).
    bool tariffario = false;
    Money totale;
};

struct FatturaRigheCallbacks {
    // An edit of the line under `key`, applied to the editor's own line.
    std::function<void(int key, std::function<void(FatturaRiga&)>)> modifica;
    std::function<void(int key)> rimuovi;
    std::function<void()> aggiungi;
    std::function<void()> tariffario;
    std::function<void()> importa;
};

// One row of the table: the item row of a "voce" line, the text row of any other.
class FatturaRigaRow : public QWidget {
    Q_OBJECT
public:
    FatturaRigaRow(int key, const FatturaRiga& riga, bool phone,
                   const FatturaRigheCallbacks& callbacks, QWidget* parent = nullptr);

    int key() const { return key_; }
    bool isVoce() const { return voce_; }
    // Follows the line: a text changed from outside replaces the field's text (one that reads
    // as the same value stays as the user typed it), the amount, and what a sent draft allows.
    void aggiorna(const FatturaRiga& riga, bool inviata);

    VTextField* descrizione() const { return descrizione_; }
    VTextField* quantita() const { return quantita_; }
    VTextField* unita() const { return unita_; }
    VTextField* prezzo() const { return prezzo_; }
    ToneText* importo() const { return importo_; }
    // Null where the row has none (the Article 15 line).
    IconBtn* rimuovi() const { return rimuovi_; }
    VBadge* badge() const { return badge_; }

private:
    void buildVoce(const FatturaRiga& riga, bool phone, const FatturaRigheCallbacks& callbacks);
    void buildTesto(const FatturaRiga& riga, bool phone, const FatturaRigheCallbacks& callbacks);

    const int key_;
    const bool voce_;
    std::optional<bool> inviata_;
    std::optional<Money> importoMostrato_;
    VTextController* descrizioneC_ = nullptr;
    VTextController* quantitaC_ = nullptr;
    VTextController* unitaC_ = nullptr;
    VTextController* prezzoC_ = nullptr;
    VTextField* descrizione_ = nullptr;
    VTextField* quantita_ = nullptr;
    VTextField* unita_ = nullptr;
    VTextField* prezzo_ = nullptr;
    ToneText* importo_ = nullptr;
    IconBtn* rimuovi_ = nullptr;
    VBadge* badge_ = nullptr;
};

class FatturaRigheCard : public QWidget {
    Q_OBJECT
public:
    static QString titolo() { return QStringLiteral("Righe della fattura"); }
    static QString vuota() {
        return QStringLiteral("Nessuna riga: importale dal registro oppure usa “Aggiungi riga”.");
    }

    // Column widths of the header band and the item rows.
    static constexpr int kQuantita = 92;
    static constexpr int kUnita = 76;
    static constexpr int kPrezzo = 116;
    static constexpr int kImporto = 116;
    static constexpr int kAzioni = 40;
    static constexpr int kGap = 8;

    explicit FatturaRigheCard(FatturaRigheCallbacks callbacks, bool phone,
                              QWidget* parent = nullptr);
    ~FatturaRigheCard() override;

    void aggiorna(const FatturaRigheView& view);
    // One line edited in place: its row and the totals band, the other rows left alone. False
    // when no row shows `key` (the caller then updates the whole card).
    bool aggiornaRiga(int key, const FatturaRiga& riga, bool inviata, const Money& totale,
                      bool td04);

    bool isPhone() const { return phone_; }
    int rowCount() const { return int(order_.size()); }
    // The rows in the order shown.
    std::vector<FatturaRigaRow*> rows() const;
    FatturaRigaRow* row(int key) const;
    // Null on phones.
    QWidget* headerBand() const { return header_; }
    QWidget* emptyText() const { return empty_; }
    ToneText* totale() const { return totale_; }
    ToneText* nota() const { return nota_; }
    VButton* importaButton() const { return importa_; }
    VButton* tariffarioButton() const { return tariffario_; }
    VButton* aggiungiButton() const { return aggiungi_; }

private:
    void aggiornaTotali(const Money& totale, bool td04);

    FatturaRigheCallbacks callbacks_;
    const bool phone_;
    std::map<int, FatturaRigaRow*> byKey_;
    std::vector<int> order_;
    QVBoxLayout* list_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* phoneActions_ = nullptr;
    ToneText* totale_ = nullptr;
    ToneText* nota_ = nullptr;
    VButton* importa_ = nullptr;
    VButton* tariffario_ = nullptr;
    VButton* aggiungi_ = nullptr;
};

}  // namespace vellutara
