#pragma once

// The dialogs of the deadline and ledger pages: a new document deadline and the correction of
// its date, a new tax deadline and its payment, a new manual bank movement. Each that saves
// is idle or saving; while saving its button shows the spinner and takes no press, so one
// press sends one request. A failed save keeps the dialog open with what was typed.

#include "models/money.h"
#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

namespace kit {
class ProviderContainer;
}
class VButton;
class VDialogRoute;

// "Nuova scadenza documento".
class NuovoDocumentoDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    explicit NuovoDocumentoDialog(kit::ProviderContainer& container, QWidget* parent = nullptr);

    VButton* saveButton() const { return save_; }
    QCoro::Task<> _salva();

private:
    void refresh();

    kit::ProviderContainer* container_;
    QString titolo_;
    QString categoria_ = QStringLiteral("corso");
    QString intestatario_;
    QString data_;
    bool saving_ = false;
    VButton* save_;
};
VDialogRoute* showNuovoDocumento(QWidget* context);

// "Correggi la scadenza": hands the new date to `onSave` and closes at once.
class CorreggiDocumentoDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    CorreggiDocumentoDialog(const Rec& documento, std::function<void(QString)> onSave,
                            QWidget* parent = nullptr);

    VButton* saveButton() const { return save_; }

private:
    void refresh();

    QString data_;
    std::function<void(QString)> onSave_;
    VButton* save_;
};
VDialogRoute* showCorreggiDocumento(QWidget* context, const Rec& documento,
                                    std::function<void(QString)> onSave);

// "Nuova scadenza fiscale".
class NuovaScadenzaFiscaleDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    explicit NuovaScadenzaFiscaleDialog(kit::ProviderContainer& container,
                                        QWidget* parent = nullptr);

    VButton* saveButton() const { return save_; }
    QCoro::Task<> _salva();

private:
    void refresh();

    kit::ProviderContainer* container_;
    QString tipo_ = QStringLiteral("inps");
    QString descrizione_;
    QString data_;
    std::optional<Money> importo_;
    bool saving_ = false;
    VButton* save_;
};
VDialogRoute* showNuovaScadenzaFiscale(QWidget* context);

// "Segna come pagata": the payment date; the service puts the outflow in the ledger.
class PagaScadenzaDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    PagaScadenzaDialog(kit::ProviderContainer& container, Rec scadenza,
                       std::function<void()> onPaid, QWidget* parent = nullptr);

    VButton* saveButton() const { return save_; }
    QCoro::Task<> _conferma();

private:
    void refresh();

    kit::ProviderContainer* container_;
    Rec scadenza_;
    std::function<void()> onPaid_;
    QString data_;
    bool saving_ = false;
    VButton* save_;
};
VDialogRoute* showPagaScadenza(QWidget* context, const Rec& scadenza, std::function<void()> onPaid);
// "<descrizione> — <importo>. Verrà registrata …".
QString pagaSottotitolo(const Rec& scadenza);

// "Nuovo movimento manuale".
class NuovoMovimentoDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    NuovoMovimentoDialog(kit::ProviderContainer& container, std::function<void()> onSaved,
                         QWidget* parent = nullptr);

    VButton* saveButton() const { return save_; }
    bool entrata() const { return entrata_; }
    QCoro::Task<> _salva();

private:
    void refresh();

    kit::ProviderContainer* container_;
    std::function<void()> onSaved_;
    bool entrata_ = false;
    QString data_;
    QString descrizione_;
    std::optional<Money> importo_;
    bool saving_ = false;
    VButton* entrataButton_;
    VButton* uscitaButton_;
    VButton* save_;
};
VDialogRoute* showNuovoMovimento(QWidget* context, std::function<void()> onSaved);

}  // namespace vellutara
