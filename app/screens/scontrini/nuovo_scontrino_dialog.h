#pragma once

// The dialog that registers an expense receipt: client, site, amount, day, category, whether
// it is refunded, what it was for, and the photo or PDF of the receipt. The photo is shrunk on
// this computer before the upload; the service files it in the site's receipts folder.
//
//   apriNuovoScontrino(this, clienti(), [this] { _refresh(); });

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class CappedScroll;
class FormError;
class ToneText;
class VButton;
class VCheckbox;
class VCurrencyField;
class VDateField;
class VSelect;
class VTextController;
class VTextField;
struct FileScontrino;

// The categories offered, in their order; value and label are the same text.
const QStringList& categorieScontrino();

class NuovoScontrinoDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kFieldGap = 12;

    // A file picked in the open panel; read only when the receipt is registered.
    struct FileScelto {
        QString path;
        QString name;
    };

    NuovoScontrinoDialog(kit::ProviderContainer& container, std::vector<Cliente> clienti,
                         std::function<void()> onChanged, QWidget* parent = nullptr);
    ~NuovoScontrinoDialog() override;

    static QString title();
    static QString subtitle();

    std::optional<qint64> clienteId() const { return clienteId_; }
    std::optional<qint64> cantiereId() const { return cantiereId_; }
    std::optional<double> importo() const { return importo_; }
    QString data() const { return data_; }
    std::optional<QString> categoria() const { return categoria_; }
    bool rimborsabile() const { return rimborsabile_; }
    QString descrizione() const;
    const std::optional<FileScelto>& file() const { return file_; }
    bool isSaving() const { return saving_; }
    // Whether "Registra scontrino" would register now.
    bool canSave() const;

    VSelect* clienteSelect() const { return cliente_; }
    VSelect* cantiereSelect() const { return cantiere_; }
    VCurrencyField* importoField() const { return importoField_; }
    VDateField* dataField() const { return dataField_; }
    VSelect* categoriaSelect() const { return categoriaSelect_; }
    VCheckbox* rimborsabileBox() const { return rimborsabileBox_; }
    // The check box with its caption: a press anywhere on it toggles the value.
    QWidget* rimborsabilePair() const { return rimborsabilePair_; }
    VTextField* descrizioneField() const { return descrizioneField_; }
    VButton* fileButton() const { return fileButton_; }
    ToneText* fileLabel() const { return fileLabel_; }
    FormError* errorLine() const { return error_; }
    VButton* saveButton() const { return save_; }

    // The request body for the prepared file, from what the dialog holds now.
    Json _body(const FileScontrino& file) const;
    QCoro::Task<> sceltaFile();
    QCoro::Task<> _save();

private:
    // What the person entered, as one text to compare.
    QString entered() const;
    // "Salva" of the question before leaving: true once the receipt is registered.
    QCoro::Task<bool> saveBeforeLeaving();
    void chooseCliente(qint64 id);
    void chooseCantiere(qint64 id);
    void setRimborsabile(bool value);
    void showError(const QString& message);
    void watchCantieri();
    void refresh();

    kit::ProviderContainer* container_;
    std::vector<Cliente> clienti_;
    std::function<void()> onChanged_;

    std::optional<qint64> clienteId_;
    std::optional<qint64> cantiereId_;
    std::optional<double> importo_;
    QString data_;
    std::optional<QString> categoria_;
    bool rimborsabile_ = true;
    std::optional<FileScelto> file_;
    bool saving_ = false;
    bool saved_ = false;
    QString opened_;

    VTextController* descrizione_;
    VSelect* cliente_ = nullptr;
    VSelect* cantiere_ = nullptr;
    VCurrencyField* importoField_ = nullptr;
    VDateField* dataField_ = nullptr;
    VSelect* categoriaSelect_ = nullptr;
    VCheckbox* rimborsabileBox_ = nullptr;
    QWidget* rimborsabilePair_ = nullptr;
    VTextField* descrizioneField_ = nullptr;
    VButton* fileButton_ = nullptr;
    ToneText* fileLabel_ = nullptr;
    CappedScroll* scroll_ = nullptr;
    FormError* error_ = nullptr;
    VButton* save_ = nullptr;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cantiere>>> siti_;
};

// Opens the dialog over `context`; `onChanged` runs once a receipt is registered, also when
// the dialog's opener has gone meanwhile. Completes when the dialog closes.
QCoro::Task<> apriNuovoScontrino(QWidget* context, std::vector<Cliente> clienti,
                                 std::function<void()> onChanged);

}  // namespace vellutara
