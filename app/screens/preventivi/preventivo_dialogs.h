#pragma once

// The quote editor's small elements: the client field that chooses among the company's
// clients or keeps a typed name, and the three dialogs the editor opens — a new client put on
// the quote, a saved quote's number and year, and the question asked when the editor closes
// with unsaved changes.
//
//   auto* cliente = new ClienteCombo({.clienti = clienti,
//                                     .clienteNome = form.clienteNome,
//                                     .clienteId = form.clienteId,
//                                     .onText = [this](const QString& nome) { ... },
//                                     .onPick = [this](const Cliente& c) { ... }});
//   showNuovoCliente(this, [this](const Cliente& c) { ... });
//   showNumeroAnno(this, {.id = 12, .anno = 2026, .numero = u"7"_s, .onSaved = ...});
//   const std::optional<QString> answer = co_await chiediModificheNonSalvate(this);

#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace vellutara {

namespace kit {
class ProviderContainer;
}
class ToneText;
class VButton;
class VDialogRoute;
class VFieldBox;
class VPopover;
class VTextController;

struct ClienteComboOptions {
    std::vector<Cliente> clienti;
    QString clienteNome;
    // None for a typed name.
    std::optional<qint64> clienteId;
    bool enabled = true;
    // Every change of the typed text.
    std::function<void(const QString&)> onText;
    // A client picked from the list; the popover closes.
    std::function<void(const Cliente&)> onPick;
};

// A field-like box showing the client name; a tap opens a popover with a search field, whose
// text is the client name itself, over the clients whose name holds it. The owner answers
// onText and onPick by giving the new name (and id) back through setCliente.
class ClienteCombo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kMaxPopHeight = 320;
    static constexpr int kPopGap = 6;

    static QString hint() { return QStringLiteral("Seleziona o digita un cliente..."); }
    static QString searchHint() { return QStringLiteral("Cerca o digita un nuovo nome..."); }
    static QString noMatch() {
        return QStringLiteral("Nessun cliente esistente — verrà usato il nome digitato.");
    }

    // The clients whose name contains the text (trimmed, any case), in the order given; all of
    // them for an empty text.
    static std::vector<Cliente> corrispondenti(const std::vector<Cliente>& clienti,
                                               const QString& text);

    explicit ClienteCombo(ClienteComboOptions options, QWidget* parent = nullptr);
    ~ClienteCombo() override;

    const ClienteComboOptions& options() const { return options_; }
    void setClienti(std::vector<Cliente> clienti);
    // The name and id the owner holds now; the search text follows a name that differs.
    void setCliente(const QString& nome, std::optional<qint64> id);
    void setComboEnabled(bool enabled);

    VFieldBox* box() const { return box_; }
    VPopover* popover() const { return popover_; }
    // Made with the client name on first use.
    VTextController* controller();
    // The rows listed in the open popover: the clients' names, in order, the checked one
    // after "✓ "; empty while closed.
    QStringList listed() const;

private:
    void refreshBox();
    void refreshList();
    QWidget* buildContent(std::function<void()> close);

    ClienteComboOptions options_;
    VTextController* controller_ = nullptr;
    VFieldBox* box_ = nullptr;
    ToneText* boxText_ = nullptr;
    VPopover* popover_ = nullptr;
    QGraphicsOpacityEffect* dim_ = nullptr;
    QPointer<QWidget> list_;
    std::function<void()> close_;
};

// The body of the "Nuovo cliente" dialog; its buttons go in the frame's action row.
class NuovoClienteForm : public QWidget {
    Q_OBJECT
public:
    static QString createLabel() { return QStringLiteral("Crea e usa nel preventivo"); }

    // What creating a client sends: the name as typed, and each other field as typed only
    // when it is not empty.
    static Json corpo(const QString& nome, const QString& cfPiva, const QString& telefono,
                      const QString& email);

    NuovoClienteForm(kit::ProviderContainer& container,
                     std::function<void(const Cliente&)> onCreated, QWidget* parent = nullptr);

    QWidget* actions() const { return actions_; }
    VButton* createButton() const { return create_; }
    bool isSaving() const { return saving_; }

    QCoro::Task<> _crea();

private:
    void refresh();

    kit::ProviderContainer* container_;
    std::function<void(const Cliente&)> onCreated_;
    VTextController* nome_;
    VTextController* cfPiva_;
    VTextController* telefono_;
    VTextController* email_;
    VButton* create_;
    QWidget* actions_;
    bool saving_ = false;
};

// The dialog "Nuovo cliente", 480 pixels wide at most; `onCreated` gets the created client.
VDialogRoute* showNuovoCliente(QWidget* context, std::function<void(const Cliente&)> onCreated);

struct NumeroAnnoOptions {
    qint64 id = 0;
    qint64 anno = 0;
    QString numero;
    // After a successful change, before the dialog closes.
    std::function<void()> onSaved;
};

// The body of the "Modifica numero e anno" dialog.
class NumeroAnnoForm : public QWidget {
    Q_OBJECT
public:
    static QString fallback() {
        return QStringLiteral("Impossibile aggiornare numero/anno (probabile conflitto).");
    }
    // The year field as a whole number, else `current`.
    static qint64 annoDa(const QString& text, qint64 current);

    NumeroAnnoForm(kit::ProviderContainer& container, NumeroAnnoOptions options,
                   QWidget* parent = nullptr);

    QWidget* actions() const { return actions_; }
    VButton* saveButton() const { return save_; }
    bool isSaving() const { return saving_; }

    QCoro::Task<> _salva();

private:
    void refresh();

    kit::ProviderContainer* container_;
    NumeroAnnoOptions options_;
    VTextController* numero_;
    VTextController* anno_;
    VButton* save_;
    QWidget* actions_;
    bool saving_ = false;
};

VDialogRoute* showNumeroAnno(QWidget* context, NumeroAnnoOptions options);

// "save", "leave" or "stay", or nothing when the dialog is closed without a choice.
QCoro::Task<std::optional<QString>> chiediModificheNonSalvate(QWidget* context);
// The same dialog, opened without waiting for it.
VDialogRoute* openModificheNonSalvate(QWidget* context);

}  // namespace vellutara
