#pragma once

// The quote editor's page: the frame, the header with its actions and menu, the notices, the
// two columns (or one, below 1100 pixels) with the quote's data, the lines, the payment plan,
// the discount and total, the status and the extra fields. It draws what the editor state
// holds and sends every edit through it; it keeps no state of its own beyond its widgets.
//
//   auto* page = new PreventivoEditorPage({.id = 101, .mode = QuoteMode::edit},
//                                         {.onClose = [this] { chiudiEditor(); }});

#include "screens/preventivi/preventivo_editor_host.h"
#include "screens/preventivi/preventivo_editor_parts.h"
#include "state/preventivo_editor_state.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace vellutara {

namespace kit {
class ProviderScope;
}

class ClienteCombo;
class ModuleScaffold;
class PhoneObserver;
class PreventivoPiano;
class PreventivoRighe;
class PreventivoEditorPage;
class StatoBadge;
class ToneText;
class VBadge;
class VButton;
class VIconButton;
class VPopover;
class VSwitch;
class VTextController;
class VTextField;
class AddressFields;

// The actions on a saved quote that other files provide (status moves, acceptance, number and
// year, deletion, preview and e-mail). A control whose action is not given stays disabled.
struct PreventivoEditorAzioni {
    std::function<void(PreventivoEditorPage&, const QString& stato)> statoTo;
    std::function<void(PreventivoEditorPage&)> accetta;
    std::function<void(PreventivoEditorPage&)> numeroAnno;
    std::function<void(PreventivoEditorPage&)> elimina;
    std::function<void(PreventivoEditorPage&)> anteprima;
};

class PreventivoEditorPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDueColonne = 1100;
    static constexpr int kColonnaDestra = 340;

    PreventivoEditorPage(RichiestaEditor request, EditorCallbacks callbacks,
                         PreventivoEditorAzioni azioni = {}, EditorClock* clock = nullptr,
                         QWidget* parent = nullptr);
    ~PreventivoEditorPage() override;

    // Null until the page is first shown.
    PreventivoEditorState* state() const { return state_.get(); }
    ModuleScaffold* scaffold() const { return scaffold_; }
    bool dueColonne() const { return twoColumns_; }
    QWidget* colonnaDestra() const { return right_; }
    PreventivoRighe* righe() const { return righe_; }
    PreventivoPiano* piano() const { return piano_; }
    QString titolo() const;

    // Every save of the page, one at a time: leaving the page waits while one is under way.
    // Nothing when it did not save (a save already under way among the reasons).
    QCoro::Task<std::optional<qint64>> salva(bool silent = false);
    // The close button: asks about unsaved work, then leaves.
    QCoro::Task<> chiudi();
    // Whether the editor holds edits the service does not have.
    bool modificheNonSalvate() const;
    // The question about unsaved work, when there is any: true when the page may be left
    // (saved, or left unsaved by choice).
    QCoro::Task<bool> puoUscire();
    // "Clona": a saved quote without unsaved changes opens as a copy.
    void clona();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Vista { attesa, errore, modulo };

    void rebuild();
    void buildForm();
    QWidget* buildHeader();
    QWidget* buildDati();
    QWidget* buildSconto();
    void placeColumns();
    void placeHeader();
    void refresh();
    void refreshNotices();
    void refreshStato();
    void refreshExtra();
    void refreshAddress();
    void followClienti();

    RichiestaEditor request_;
    EditorCallbacks callbacks_;
    PreventivoEditorAzioni azioni_;
    EditorClock* clock_;
    std::unique_ptr<PreventivoEditorState> state_;
    // The scope the state reads its providers from; gone when the window closes around the
    // page.
    QPointer<kit::ProviderScope> scope_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cliente>>> clientiSub_;

    PhoneObserver* phone_ = nullptr;
    ModuleScaffold* scaffold_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    std::optional<Vista> vista_;

    // The form, built once it is ready.
    QWidget* header_ = nullptr;
    QWidget* headerLeft_ = nullptr;
    QWidget* headerRight_ = nullptr;
    QBoxLayout* headerLayout_ = nullptr;
    QWidget* columnsHost_ = nullptr;
    QVBoxLayout* columnsLayout_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    bool twoColumns_ = false;
    ToneText* title_ = nullptr;
    QWidget* statoBadgeHost_ = nullptr;
    StatoBadge* statoBadge_ = nullptr;
    VBadge* unsaved_ = nullptr;
    VPopover* altro_ = nullptr;
    Abilitato<VButton> salva_;
    Abilitato<VButton> anteprima_;
    QVBoxLayout* notices_ = nullptr;
    QString noticesKey_;
    VTextController* numero_ = nullptr;
    VTextController* anno_ = nullptr;
    VTextController* titoloText_ = nullptr;
    VTextField* numeroField_ = nullptr;
    VTextField* annoField_ = nullptr;
    VTextField* titoloField_ = nullptr;
    QWidget* progressivo_ = nullptr;
    Abilitato<VButton> usaProgressivo_;
    class VTooltip* progressivoTip_ = nullptr;
    ClienteCombo* cliente_ = nullptr;
    Abilitato<VIconButton> nuovoCliente_;
    QVBoxLayout* addressHost_ = nullptr;
    AddressFields* address_ = nullptr;
    int addressRevision_ = -1;
    VTextController* scontoPerc_ = nullptr;
    VTextController* scontoEuro_ = nullptr;
    VTextField* scontoPercField_ = nullptr;
    VTextField* scontoEuroField_ = nullptr;
    VSwitch* mostraSconto_ = nullptr;
    ToneText* subtotale_ = nullptr;
    ToneText* scontoLabel_ = nullptr;
    ToneText* sconto_ = nullptr;
    ToneText* totale_ = nullptr;
    QVBoxLayout* statoHost_ = nullptr;
    QString statoKey_;
    QVBoxLayout* extraHost_ = nullptr;
    QString extraKey_;
    PreventivoRighe* righe_ = nullptr;
    PreventivoPiano* piano_ = nullptr;
    QPointer<QScrollArea> scrollA_;
    QPointer<QScrollArea> scrollB_;
};

}  // namespace vellutara
