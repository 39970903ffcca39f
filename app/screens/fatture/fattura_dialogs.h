#pragma once

// The invoice editor's small dialogs and its payment-terms control: the client's billing data
// (ClienteDialog), the work-register month to turn into lines (RegistroMesiDialog), the preset
// lines to add (AggiungiRigaDialog), and the terms picker (TerminiPicker) that the client
// dialog and the editor's own form both embed. Each dialog opens with showDialog, so a tap
// outside closes it with no result:
//
//   const std::optional<bool> salvati = co_await apriClienteDialog(this, clienteId, dati);
//   const std::optional<QString> mese =
//       co_await apriRegistroMesiDialog(this, clienteId, cantiereId, haVoci);
//   const auto righe = co_await apriAggiungiRigaDialog(this, [this](const FatturaRiga& r) {
//       return prezzoTariffa(r);
//   });

#include "controls/v_button.h"
#include "core/fatture_api.h"
#include "models/fatture.h"
#include "models/money.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class VDialogRoute;
class VSelect;
class VTextFormField;

namespace kit {
class ProviderContainer;
}

namespace detail {
// A dialog's two buttons as the alert dialog takes them, "Annulla" first.
inline QList<QWidget*> buttons(QWidget* annulla, QWidget* conferma) {
    return QList<QWidget*>() << annulla << conferma;
}
}  // namespace detail

// A payment-terms expression as the service reads it: upper case, no blanks, "," and ";" written
// as "/" ("30, 60" gives "30/60", "60fm + 10" gives "60FM+10"). Defined with the editor's state,
// which sends it.
QString normTermini(const QString& text);

struct TerminiPickerOptions {
    QString termini;
    // The new terms text: a preset's value, or what the user types in manual entry.
    std::function<void(const QString&)> onChanged;
    // Empty: the built-in presets.
    std::vector<TerminiPreset> presets;
    bool enabled = true;
};

// A select of payment-terms presets with "Manuale…" last; in manual entry a text field under
// it takes any expression. Manual entry shows when the user asked for it or when no preset
// matches the terms.
class TerminiPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSelectWidth = 360;
    static inline const QString kManuale = QStringLiteral("__manuale");

    // "Alla ricezione (data fattura)" to "30 giorni + 10".
    static const std::vector<TerminiPreset>& presetPredefiniti();

    explicit TerminiPicker(TerminiPickerOptions options, QWidget* parent = nullptr);

    // The terms changed from outside. A manual entry the user asked for stays.
    void setTermini(const QString& termini);
    void setPickerEnabled(bool enabled);

    QString termini() const { return termini_; }
    const std::vector<TerminiPreset>& presets() const { return presets_; }
    bool isManualEntry() const;
    VSelect* select() const { return select_; }
    // The text field of manual entry; null while it is not shown.
    VTextFormField* campoManuale() const { return campo_; }

private:
    void choose(const QString& value);
    void refresh();

    TerminiPickerOptions options_;
    std::vector<TerminiPreset> presets_;
    QString termini_;
    bool manuale_ = false;
    VSelect* select_;
    QWidget* slot_;
    QPointer<VTextFormField> campo_;
};

// The content of the billing-data dialog: the fields over a working copy of the client's
// data, with the dialog's title and buttons. It never touches the editor's record.
class ClienteDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;

    ClienteDialog(kit::ProviderContainer& container, VDialogRoute& route, qint64 clienteId,
                  const DatiFatturazioneCliente& dati, QWidget* parent = nullptr);

    QString title() const;
    QList<QWidget*> actions() const { return detail::buttons(annulla_, salva_); }
    const ClienteFatturazione& copia() const { return copia_; }
    bool isSaving() const { return saving_; }
    TerminiPicker* termini() const { return termini_; }

private:
    QCoro::Task<> salva();
    void refresh();

    kit::ProviderContainer& container_;
    QPointer<VDialogRoute> route_;
    qint64 clienteId_;
    ClienteFatturazione copia_;
    bool saving_ = false;
    TerminiPicker* termini_;
    VButton* annulla_;
    VButton* salva_;
};

// True after a save, false from "Annulla", nothing when closed from outside.
QCoro::Task<std::optional<bool>> apriClienteDialog(QWidget* context, qint64 clienteId,
                                                   DatiFatturazioneCliente dati);

// The content of the work-register dialog: the client's months, loaded when it opens, one to
// choose; months already invoiced cannot be chosen.
class RegistroMesiDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMaxHeight = 460;
    static constexpr double kFatturatoOpacity = 0.55;

    RegistroMesiDialog(kit::ProviderContainer& container, VDialogRoute& route, qint64 clienteId,
                       std::optional<qint64> cantiereId, bool haVoci, QWidget* parent = nullptr);

    QList<QWidget*> actions() const { return detail::buttons(annulla_, importa_); }
    bool isLoading() const { return !mesi_ && !errore_; }
    const std::optional<QString>& scelto() const { return scelto_; }
    // The sentence over the list.
    static QString intro(bool conCantiere);

private:
    QCoro::Task<> carica();
    // Reads the months again after a failure.
    void riprova();
    void rebuild();
    QWidget* riga(const MeseRegistro& mese);

    kit::ProviderContainer& container_;
    QPointer<VDialogRoute> route_;
    qint64 clienteId_;
    std::optional<qint64> cantiereId_;
    bool haVoci_;
    std::optional<std::vector<MeseRegistro>> mesi_;
    std::optional<QString> errore_;
    std::optional<QString> scelto_;
    QWidget* body_;
    VButton* annulla_;
    VButton* importa_;
};

// The chosen month ("2025-03"); nothing from "Annulla" or from outside.
QCoro::Task<std::optional<QString>> apriRegistroMesiDialog(QWidget* context, qint64 clienteId,
                                                           std::optional<qint64> cantiereId,
                                                           bool haVoci);

// The price that applies to a line, or none.
using PrezzoRiga = std::function<std::optional<Money>(const FatturaRiga&)>;

// The preset lines the editor offers to add, all of kind "voce": work hours, travel hours,
// mileage and expenses.
const std::vector<FatturaRiga>& presetRighe();

// The content of the add-lines dialog: one ticked row per preset line.
class AggiungiRigaDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;

    AggiungiRigaDialog(VDialogRoute& route, PrezzoRiga prezzo, QWidget* parent = nullptr);

    QList<QWidget*> actions() const { return detail::buttons(annulla_, aggiungi_); }
    // The chosen positions in the preset list, in list order.
    QList<int> scelte() const;
    VButton* confirmButton() const { return aggiungi_; }

private:
    void toggle(int position, bool chosen);
    void refresh();

    QPointer<VDialogRoute> route_;
    std::vector<bool> scelte_;
    QList<QWidget*> righe_;
    VButton* annulla_;
    VButton* aggiungi_;
};

// New copies of the chosen preset lines, in list order; nothing from "Annulla" or from
// outside.
QCoro::Task<std::optional<std::vector<FatturaRiga>>> apriAggiungiRigaDialog(QWidget* context,
                                                                            PrezzoRiga prezzo);

}  // namespace vellutara
