#pragma once

// The dialog that creates or edits a supplier: the ten texts of the record as typed, the
// address in its Italian or foreign form, and the save.

#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

namespace kit {
class ProviderContainer;
}
class AddressFields;
class FormError;
class VButton;
class VDialogRoute;

//   showFornitoreForm(this, std::nullopt);    // "Nuovo fornitore"
//   showFornitoreForm(this, fornitore);       // "Modifica fornitore"
class FornitoreForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kFieldGap = 12;

    // The body keys in the order they are sent, with the record key each starts from.
    static const QList<std::pair<const char*, const char*>>& keys();

    FornitoreForm(kit::ProviderContainer& container, std::optional<Rec> record,
                  QWidget* parent = nullptr);

    bool _isEdit() const { return record_.has_value(); }
    QString title() const;
    // The field map as typed.
    const Json& values() const { return values_; }
    bool estero() const { return estero_; }
    // What a save sends: every key as typed, except that an Italian address carries no country,
    // so that switching an address back to Italy clears the one it had.
    Json body() const;
    bool isSaving() const { return saving_; }
    VButton* saveButton() const { return save_; }
    FormError* errorLine() const { return error_; }
    AddressFields* address() const { return address_; }

    QCoro::Task<> _salva();

private:
    QWidget* textField(const char* key, const QString& label, bool email = false,
                       bool multiLine = false);
    void set(const char* key, const QString& value);
    void refreshAddress();
    void refreshSave();

    kit::ProviderContainer* container_;
    std::optional<Rec> record_;
    Json values_ = Json::object();
    bool estero_ = false;
    bool saving_ = false;
    AddressFields* address_ = nullptr;
    FormError* error_ = nullptr;
    VButton* save_ = nullptr;
};

VDialogRoute* showFornitoreForm(QWidget* context, std::optional<Rec> record);

}  // namespace vellutara
