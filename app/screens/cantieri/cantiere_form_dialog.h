#pragma once

// The dialog that creates or edits a building site: the client (new sites only), the name,
// the address, the status and the notes. The start of works and the client of an existing
// site are never changed here.

#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellutara {

namespace kit {
class ProviderContainer;
}
class FormError;
class VButton;
class VDialogRoute;

//   showCantiereForm(this, std::nullopt, clienti);   // "Nuova commessa"
class CantiereFormDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kFieldGap = 12;

    // The status words with their labels, in the order the choice offers them.
    static const QList<std::pair<QString, QString>>& stati();
    // The label of a status word; the word itself when it is not one of the table's.
    static QString statoLabel(const QString& word);

    CantiereFormDialog(kit::ProviderContainer& container, std::optional<Cantiere> cantiere,
                       std::vector<Cliente> clienti, QWidget* parent = nullptr);

    bool _isEdit() const { return cantiere_.has_value(); }
    QString title() const;
    static QString description();
    // "nome", "via", "citta", "provincia", "cap", "stato", "note", as typed.
    const Json& values() const { return values_; }
    std::optional<qint64> clienteId() const { return clienteId_; }
    bool isSaving() const { return saving_; }
    VButton* saveButton() const { return save_; }
    FormError* errorLine() const { return error_; }

    QCoro::Task<> _salva();

private:
    QWidget* textField(const char* key, const QString& label, const QString& placeholder = {},
                       bool multiLine = false);
    void refreshSave();

    kit::ProviderContainer* container_;
    std::optional<Cantiere> cantiere_;
    std::vector<Cliente> clienti_;
    Json values_ = Json::object();
    std::optional<qint64> clienteId_;
    bool saving_ = false;
    FormError* error_ = nullptr;
    VButton* save_ = nullptr;
};

VDialogRoute* showCantiereForm(QWidget* context, std::optional<Cantiere> cantiere,
                               std::vector<Cliente> clienti);

}  // namespace vellutara
