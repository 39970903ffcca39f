#pragma once

// The dialog in which the user sees every company of the session (logo, VAT number, office,
// contacts, role) and switches the active one; the sidebar's switcher and the phone bar's
// "Azienda" entry open it.
//
//   auto task = showCompanyPicker(this);
//   co_await std::move(task);

#include "controls/hoverable.h"
#include "controls/v_dialog.h"
#include "kit/providers.h"
#include "models/session.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vellutara {

namespace kit {
class AnimationController;
class ProviderScope;
}  // namespace kit
class ToneText;

// Shows the picker over `context`'s window; completes when the dialog has closed (a change of
// company it started goes on by itself).
QCoro::Task<> showCompanyPicker(QWidget* context);

// What follows a change of company made in the picker, once the session has been read again:
// the sidebar preferences of the new company are fetched. A provider, so tests can watch it.
using CompanySwitchFollowUp = std::function<void(kit::ProviderContainer& container)>;
extern const kit::Provider<CompanySwitchFollowUp> companySwitchFollowUpProvider;

// One company of the picker: a pressable card whose fill answers the pointer in 140 ms and
// whose edge marks the active company.
class CompanyCard : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 140;
    static constexpr double kRadius = 18.0;

    CompanyCard(const UserCompany& company, bool active, std::function<void()> onChoose,
                QWidget* parent = nullptr);

    const UserCompany& company() const { return company_; }
    bool isActiveCompany() const { return active_; }
    // The texts of the column, top to bottom, as shown.
    QStringList lines() const;
    double hoverValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UserCompany company_;
    bool active_;
    kit::AnimationController* hover_;
    QList<ToneText*> texts_;
};

// The picker's content; it follows the session while open.
class CompanyPicker : public VDialogFrame {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 560.0;
    static constexpr double kListShare = 0.6;
    static constexpr int kCardGap = 10;

    explicit CompanyPicker(kit::ProviderContainer& container, QWidget* parent = nullptr);
    ~CompanyPicker() override;

    QString title() const;
    QList<CompanyCard*> cards() const;
    VButton* manageButton() const { return manage_; }

private:
    struct Parts;
    CompanyPicker(kit::ProviderContainer& container, Parts parts);
    void rebuild();
    void choose(const UserCompany& company);

    kit::ProviderContainer& container_;
    ToneText* title_;
    QWidget* list_;
    VButton* manage_;
    kit::ProviderSubscription<AuthState> session_;
};

}  // namespace vellutara
