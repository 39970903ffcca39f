#pragma once

// The invoice editor's page: the header with its actions and check chips, the invoice's data,
// its lines, the summary and the client, in two columns from 1100 pixels or one below. It draws
// what the editor state holds and sends every edit through it.
//
//   auto* editor = new FatturaEditor(std::nullopt, QStringLiteral("TD01"), [this] { chiudi(); });

#include "state/fattura_editor_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vellutara {

class FatturaChipsRow;
class FatturaClienteCard;
class FatturaRiepilogoCard;
class FatturaRigheCard;
class ModuleScaffold;
class PhoneObserver;
class TerminiPicker;
class ToneText;
class VBadge;
class VButton;
class VDateField;
class VSelect;
class VTextController;
class VTextField;

class FatturaEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDueColonne = 1100;
    static constexpr int kColonnaDestra = 340;

    // bozzaId: the draft to open, none for a new document; tipoDoc "TD04" opens a credit note,
    // anything else an invoice; onClose: called on close, after a deletion and after a
    // successful transmission.
    FatturaEditor(std::optional<qint64> bozzaId, QString tipoDoc, std::function<void()> onClose,
                  QWidget* parent = nullptr);
    // The same with the instalment pause on `clock` (tests move it by hand).
    FatturaEditor(std::optional<qint64> bozzaId, QString tipoDoc, std::function<void()> onClose,
                  EditorClock* clock, QWidget* parent = nullptr);
    ~FatturaEditor() override;

    // Null until the page is first shown.
    FatturaEditorState* state() const { return state_.get(); }
    ModuleScaffold* scaffold() const { return scaffold_; }
    bool dueColonne() const { return twoColumns_; }
    FatturaRigheCard* righe() const { return righe_; }
    FatturaChipsRow* chips() const { return chips_; }
    QString titolo() const;

    // The close button: asks before unsaved changes are dropped, then leaves.
    QCoro::Task<> chiudi();
    // Whether the editor holds changes not saved yet (a sent invoice holds none).
    bool modificheNonSalvate() const;
    // The question about unsaved changes, when there are any: true when the page may be left.
    QCoro::Task<bool> puoUscire();
    QCoro::Task<> elimina();
    QCoro::Task<> anteprima();
    QCoro::Task<> invia();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Vista { attesa, errore, modulo };

    void creaStato();
    void riprova();
    void rebuild();
    void buildForm();
    QWidget* buildHeader();
    QWidget* buildDati();
    void placeColumns();
    void refresh();
    void refreshRighe();
    void refreshRiga(int key);
    void refreshRiepilogo();
    QCoro::Task<> aggiungiRighe();
    QCoro::Task<> importaRegistro();
    QCoro::Task<> modificaCliente();
    QCoro::Task<> salvaSuDrive(QByteArray pdf, QString nomeFile);
    // Runs a save of the state (a save, a check that saves first) as a save under way of the
    // page, which leaving waits for.
    QCoro::Task<> inVolo(QCoro::Task<> salvataggio);

    std::optional<qint64> bozzaId_;
    QString tipoDoc_;
    std::function<void()> onClose_;
    EditorClock* clock_ = nullptr;
    std::unique_ptr<FatturaEditorState> state_;

    PhoneObserver* phone_ = nullptr;
    ModuleScaffold* scaffold_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    std::optional<Vista> vista_;

    QWidget* columnsHost_ = nullptr;
    QVBoxLayout* columnsLayout_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    bool twoColumns_ = false;
    QPointer<QScrollArea> scrollA_;
    QPointer<QScrollArea> scrollB_;

    ToneText* title_ = nullptr;
    QWidget* numeroHost_ = nullptr;
    VBadge* numero_ = nullptr;
    VBadge* tipo_ = nullptr;
    VBadge* unsaved_ = nullptr;
    FatturaChipsRow* chips_ = nullptr;
    QWidget* buttons_ = nullptr;
    VButton* elimina_ = nullptr;
    VButton* salva_ = nullptr;
    VButton* anteprima_ = nullptr;
    VButton* verifica_ = nullptr;
    VButton* invia_ = nullptr;

    VSelect* cliente_ = nullptr;
    VSelect* cantiere_ = nullptr;
    VSelect* modalita_ = nullptr;
    VDateField* data_ = nullptr;
    VDateField* dal_ = nullptr;
    VDateField* al_ = nullptr;
    VDateField* collegataData_ = nullptr;
    TerminiPicker* termini_ = nullptr;
    VTextController* rif_ = nullptr;
    VTextField* rifField_ = nullptr;
    VTextController* collegataNumero_ = nullptr;
    VTextField* collegataNumeroField_ = nullptr;
    ToneText* rate_ = nullptr;
    ToneText* rateErrore_ = nullptr;
    QString listsKey_;

    FatturaRigheCard* righe_ = nullptr;
    FatturaRiepilogoCard* riepilogo_ = nullptr;
    FatturaClienteCard* clienteCard_ = nullptr;
};

}  // namespace vellutara
