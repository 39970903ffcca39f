#pragma once

// The "Impostazioni account" section that heads the settings page: the account's name and
// e-mail, the password, two-factor authentication with its enrolment, passkeys and the e-mail
// notification preference. The security blocks stay away from the assistant: none of their
// fields or buttons joins its registry.
//
//   auto* account = new AccountSettings(profile, [this] {
//       kit::ProviderScope::of(this).invalidate(profileProvider);
//   });
//   ...
//   account->setRecord(newProfile);  // after a reload: what is typed stays

#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class PhoneObserver;
class ProfiloApi;
class StatusViewBase;
class VButton;
class VSwitch;
class VTextController;

// The message of a failed account operation: the first code of the table, in table order,
// whose text occurs anywhere in the error's text form (an AppError's message, else what()),
// or `fallback` when none does.
QString _err(const std::exception& error, const QString& fallback);

// A passkey's creation day as dd/mm/yyyy in local time. "created_at" counts milliseconds from
// 100 000 000 000 on and seconds below; an absent value is 0.
QString passkeyDay(const Rec& passkey);
// The text of a passkey's row: its label ("Passkey" when absent or empty), " — ", its day.
QString passkeyLine(const Rec& passkey);

// What the section holds while it is on screen. Nothing of it is stored; the texts typed live
// in the section's text controllers.
struct AccountSettingsState {
    // The answer to the two-factor setup.
    std::optional<QString> otpauthUrl;
    std::optional<QString> secretBase32;
    // The setup form is open.
    bool setup = false;
    // An operation started through _run is under way.
    bool busy = false;
    std::vector<Rec> passkeys;
    // The message of the last read of the passkeys when it failed; shown in the list's place
    // with "Riprova".
    std::optional<QString> passkeyError;
    bool passkeyBusy = false;
    // The e-mail notification switch.
    bool notify = false;
};

class AccountSettings : public QWidget {
    Q_OBJECT
public:
    // The width of the fields and of the button groups.
    static constexpr int kFieldWidth = 380;
    static constexpr int kQrSide = 168;
    static constexpr int kSubGap = 20;

    enum class TotpView { enabled, off, setup };

    // `onChanged` runs after every successful change of the account data or of the
    // two-factor state (the settings page invalidates the profile with it).
    AccountSettings(Rec record, std::function<void()> onChanged, QWidget* parent = nullptr);
    ~AccountSettings() override;

    // A reloaded profile: the two-factor block and the comparison of "Salva dati account"
    // follow it; the values typed stay as they are.
    void setRecord(Rec record);
    const Rec& record() const { return record_; }
    const AccountSettingsState& state() const { return state_; }
    TotpView totpView() const;
    // The failed read of the passkeys with its "Riprova", while shown.
    StatusViewBase* passkeyErrorView() const { return passkeyErrorView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _run(std::function<QCoro::Task<>()> action, QString fallback);
    QCoro::Task<> _addPasskey(QString kind);
    QCoro::Task<> _loadPasskeys();

    QCoro::Task<> saveAccountData();
    QCoro::Task<> changePassword();
    QCoro::Task<> initTotp();
    QCoro::Task<> confirmTotp();
    QCoro::Task<> disableTotp();
    QCoro::Task<> removePasskey(qint64 id);
    QCoro::Task<> setNotify(bool value);

    void pressChangePassword();
    void refresh();
    void buildTotp();
    void buildPasskeys();
    void retryPasskeys();
    void changed();
    std::shared_ptr<const ProfiloApi> api() const;

    QWidget* accountBlock();
    QWidget* passwordBlock();
    QWidget* passkeyBlock();
    QWidget* notifyBlock();

    Rec record_;
    std::function<void()> onChanged_;
    AccountSettingsState state_;
    bool loaded_ = false;

    VTextController* name_;
    VTextController* email_;
    VTextController* currentPassword_;
    VTextController* newPassword_;
    VTextController* confirmPassword_;
    VTextController* code_;
    VTextController* disablePassword_;
    PhoneObserver* phone_;

    VButton* saveAccount_ = nullptr;
    VButton* updatePassword_ = nullptr;
    VButton* totpAction_ = nullptr;  // the one button of the two-factor block's state
    VButton* platformPasskey_ = nullptr;
    VButton* crossPlatformPasskey_ = nullptr;
    VSwitch* notifySwitch_ = nullptr;
    QVBoxLayout* totpHost_ = nullptr;
    QWidget* totpBody_ = nullptr;
    std::optional<TotpView> totpShown_;
    QVBoxLayout* passkeyList_ = nullptr;
    QWidget* passkeyHost_ = nullptr;
    QVBoxLayout* passkeyErrorHost_ = nullptr;
    StatusViewBase* passkeyErrorView_ = nullptr;
};

}  // namespace vellutara
