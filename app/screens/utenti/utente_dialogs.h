#pragma once

// The dialogs of the users page: a new account with its companies and a role in each, and a
// user's access (companies and roles, and which custom modules of the active company the user
// sees). The initial password lives only in its hidden field and in the one request that
// creates the account.

#include "models/rec.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

namespace kit {
class ProviderContainer;
}
class Hoverable;
class VButton;
class VCheckbox;
class VDialogRoute;
class VSelect;
class VTextField;

// The access roles, in the order they are offered; the service gives them their meaning.
const QStringList& accessRoles();
// The role of a company ticked without a choice.
inline const QString kDefaultRole = QStringLiteral("operatore");

// The memberships as the service takes them: one {"companyId", "role"} per id of `order`, in
// that order, with the role chosen for it, else "operatore".
Json membershipsBody(const QList<qint64>& order, const QMap<qint64, QString>& roles);

// One company of a role list: the tick box with the company's name, and the role choice,
// which only a ticked company offers.
class CompanyRoleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSelectWidth = 150;
    static constexpr double kRadius = 12.0;

    CompanyRoleRow(const QString& name, bool ticked, const QString& role,
                   std::function<void(bool)> onTick, std::function<void(const QString&)> onRole,
                   QWidget* parent = nullptr);

    void setState(bool ticked, const QString& role);
    bool isTicked() const { return ticked_; }
    VCheckbox* checkbox() const { return check_; }
    Hoverable* nameArea() const { return area_; }
    VSelect* roleSelect() const { return select_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool ticked_;
    std::function<void(bool)> onTick_;
    Hoverable* area_;
    VCheckbox* check_;
    VSelect* select_;
};

// The ticked companies and their roles, shared by both dialogs: ticking puts a company at the
// end of the order, unticking takes it out; a role chosen stays remembered either way.
class CompanyRoles {
public:
    void tick(qint64 id, bool ticked);
    void choose(qint64 id, const QString& role) { roles_.insert(id, role); }
    bool isTicked(qint64 id) const { return order_.contains(id); }
    QString role(qint64 id) const { return roles_.value(id, kDefaultRole); }
    const QList<qint64>& order() const { return order_; }
    const QMap<qint64, QString>& roles() const { return roles_; }
    Json body() const { return membershipsBody(order_, roles_); }

private:
    QList<qint64> order_;
    QMap<qint64, QString> roles_;
};

// The body of "Nuovo utente".
class NuovoUtente : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kFieldGap = 12;
    static constexpr int kMinPassword = 8;

    static QString description();
    // The sentence for a refused creation, chosen by the service's failure code in `message`.
    static QString failureMessage(const QString& message);

    NuovoUtente(kit::ProviderContainer& container, std::vector<Rec> owned,
                QWidget* parent = nullptr);

    const CompanyRoles& companies() const { return roles_; }
    QList<CompanyRoleRow*> rows() const { return rows_; }
    VTextField* passwordField() const { return password_; }
    VButton* createButton() const { return create_; }
    QWidget* actions() const { return actions_; }
    bool isSaving() const { return saving_; }

    QCoro::Task<> _crea();

private:
    void refresh();

    kit::ProviderContainer* container_;
    std::vector<Rec> owned_;
    QString name_;
    QString email_;
    VTextField* password_ = nullptr;
    CompanyRoles roles_;
    QList<CompanyRoleRow*> rows_;
    bool saving_ = false;
    VButton* create_ = nullptr;
    QWidget* actions_ = nullptr;
};

// The body of "Accesso di …".
class AccessoUtente : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kFieldGap = 12;

    AccessoUtente(kit::ProviderContainer& container, Rec user, std::vector<Rec> owned,
                  QWidget* parent = nullptr);

    // Every membership of the user, shown or not, in the order it will be sent.
    const CompanyRoles& companies() const { return roles_; }
    QList<CompanyRoleRow*> rows() const { return rows_; }
    const std::optional<std::vector<Rec>>& modules() const { return modules_; }
    // One tick box per module while the section is shown.
    QList<VCheckbox*> moduleChecks() const;
    VButton* saveButton() const { return save_; }
    QWidget* actions() const { return actions_; }

    QCoro::Task<> _salva();
    QCoro::Task<> _loadModules();
    QCoro::Task<> _toggleModule(Rec module);

private:
    void refresh();
    void showModules();
    // The module list read again; a failure reaches the caller.
    QCoro::Task<> fetchModules();

    kit::ProviderContainer* container_;
    Rec user_;
    std::vector<Rec> owned_;
    CompanyRoles roles_;
    QList<CompanyRoleRow*> rows_;
    std::optional<std::vector<Rec>> modules_;
    bool saving_ = false;
    VButton* save_ = nullptr;
    QWidget* modulesBox_ = nullptr;
    QVBoxLayout* modulesLayout_ = nullptr;
    // The tick boxes of the module lines drawn now.
    QList<VCheckbox*> checks_;
    QWidget* actions_ = nullptr;
};

VDialogRoute* showNuovoUtente(QWidget* context, std::vector<Rec> owned);
VDialogRoute* showAccessoUtente(QWidget* context, Rec user, std::vector<Rec> owned);

}  // namespace vellutara
