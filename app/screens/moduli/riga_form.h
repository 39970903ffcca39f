#pragma once

// The form of one row of a custom module: one control per field, following the field's type,
// over a copy of the row's data that is sent whole on saving (keys of no field included).

#include "models/rec.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

namespace kit {
class ProviderContainer;
}
class FormError;
class VButton;
class VDialogRoute;
class VTextController;

// The body of the row dialog with its state: the values, a text controller per text field
// (kept while the dialog is open), the saving flag and the number fields' refusals.
//
//   showRigaForm(this, instance, std::nullopt, [this] { ricarica(); });
class RigaForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kFieldGap = 12;
    static constexpr double kCheckboxSize = 20.0;

    // `record` absent: a new row. `onSaved` runs after a successful save.
    RigaForm(kit::ProviderContainer& container, Rec instance, std::optional<Rec> record,
             std::function<void()> onSaved, QWidget* parent = nullptr);
    ~RigaForm() override;

    bool isNew() const { return !record_.has_value(); }
    QString title() const;
    QString subtitle() const;
    // The values sent on saving.
    const Json& values() const { return values_; }
    bool isSaving() const { return saving_; }
    // "Aggiungi" or "Salva"; disabled while saving or while a number is refused.
    VButton* saveButton() const { return save_; }
    VButton* cancelButton() const { return cancel_; }
    // The row of buttons under the fields, for the dialog frame.
    QWidget* actions() const { return actions_; }
    // The control of the field with `key`, or null.
    QWidget* control(const QString& key) const { return controls_.value(key); }
    // The refusal shown under a number field, or nothing.
    std::optional<QString> fieldError(const QString& key) const;

    // The refusal of a number text that does not read as one.
    static QString numberError();

    QCoro::Task<> _save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _control(const Rec& field);
    VTextController* controllerFor(const QString& key, const QString& initial);
    void numberEdited(const QString& key, const QString& text);
    void refreshSave();

    kit::ProviderContainer* container_;
    Rec instance_;
    std::optional<Rec> record_;
    std::function<void()> onSaved_;
    Json values_;
    QHash<QString, VTextController*> controllers_;
    QHash<QString, QWidget*> controls_;
    QHash<QString, FormError*> errors_;
    bool saving_ = false;
    VButton* save_;
    VButton* cancel_;
    QWidget* actions_;
    QWidget* fields_;
    QWidget* scroll_;
};

// The initial text of a number field: empty for no value, a whole number without its
// fraction (12.0 gives "12"), anything else written as text (12.5 gives "12.5").
QString _numberText(const Json& value);

// Opens the row dialog over `context`'s window: "Nuova riga" when `record` is absent,
// "Modifica riga" otherwise, described by the module's name.
VDialogRoute* showRigaForm(QWidget* context, const Rec& instance, std::optional<Rec> record,
                           std::function<void()> onSaved);

}  // namespace vellutara
