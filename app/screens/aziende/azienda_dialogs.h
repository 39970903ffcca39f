#pragma once

// The two dialogs of the companies page: a new company (the user becomes its owner, with the
// custom modules of one of the user's companies switched on when one is chosen) and the edit
// of a company's data and logo by its owner. Both re-read the session after saving, so the
// company picker and the frame's logo show the change.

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
class AddressFields;
class LogoPicker;
class VButton;
class VDialogRoute;
class VSelect;

// The body of "Nuova azienda".
class NuovaAzienda : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kFieldGap = 12;

    static QString copyNote();
    // "Azienda creata." or "Azienda creata, 3 moduli copiati.".
    static QString createdMessage(qint64 copiedModules);

    // `owned`: the companies of the list whose role is "owner".
    NuovaAzienda(kit::ProviderContainer& container, std::vector<MyCompany> owned,
                 QWidget* parent = nullptr);

    QString name() const { return name_; }
    QString logo() const { return logo_; }
    std::optional<qint64> copyFrom() const { return copyFrom_; }
    // The request's body: the name as typed, the logo or null, the company to copy or null.
    Json body() const;
    bool isSaving() const { return saving_; }
    // Null when the user owns no company.
    VSelect* copySelect() const { return copy_; }
    LogoPicker* logoPicker() const { return logoPicker_; }
    VButton* createButton() const { return create_; }
    QWidget* actions() const { return actions_; }

    QCoro::Task<> _crea();

private:
    void refreshCreate();

    kit::ProviderContainer* container_;
    QString name_;
    QString logo_;
    std::optional<qint64> copyFrom_;
    bool saving_ = false;
    VSelect* copy_ = nullptr;
    LogoPicker* logoPicker_ = nullptr;
    VButton* create_ = nullptr;
    QWidget* actions_ = nullptr;
};

// The body of "Modifica azienda".
class ModificaAzienda : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kFieldGap = 12;

    // The form keys with the record key each starts from, in the order they are sent.
    static const QList<std::pair<const char*, const char*>>& keys();

    ModificaAzienda(kit::ProviderContainer& container, MyCompany company,
                    QWidget* parent = nullptr);

    const Json& values() const { return values_; }
    bool estero() const { return estero_; }
    // What a save sends: the form as typed, with a country only for a foreign address (null
    // otherwise), so that an address switched back to Italy loses the country it had.
    Json body() const;
    bool isSaving() const { return saving_; }
    AddressFields* address() const { return address_; }
    VButton* saveButton() const { return save_; }
    QWidget* actions() const { return actions_; }

    QCoro::Task<> _salva();

private:
    QWidget* textField(const char* key, const QString& label, bool email = false);
    void refreshAddress();
    void refreshSave();

    kit::ProviderContainer* container_;
    MyCompany company_;
    Json values_ = Json::object();
    bool estero_ = false;
    bool saving_ = false;
    AddressFields* address_ = nullptr;
    LogoPicker* logoPicker_ = nullptr;
    VButton* save_ = nullptr;
    QWidget* actions_ = nullptr;
};

VDialogRoute* showNuovaAzienda(QWidget* context, std::vector<MyCompany> owned);
VDialogRoute* showModificaAzienda(QWidget* context, MyCompany company);

}  // namespace vellutara
