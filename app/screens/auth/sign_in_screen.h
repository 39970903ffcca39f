#pragma once

// The page of "/sign-in": e-mail and password, then the one-time code of an authenticator app
// or its first enrolment when the service asks for them, and passkey sign-in. It pre-fills the
// form from the saved credentials, can forget them, and after a sign-in leaves the offer to
// save the typed pair to the session and goes to the page that was asked for.

#include "models/session.h"
#include "state/auth_provider.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

class AuthNoticeBox;
class AuthText;
class Hoverable;
class InlineLink;
class OtpField;
class VButton;
class VFormField;
class VTextController;

//   Route{"/sign-in", [](const kit::RouteState& state) {
//       return new SignInScreen(state.queryValue(QStringLiteral("redirect")));
//   }}
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    enum class Step { password, totp, totpSetup };

    explicit SignInScreen(std::optional<QString> redirect = std::nullopt,
                          QWidget* parent = nullptr);
    ~SignInScreen() override;

    // Where a sign-in leads: the requested location, or "/" when there is none, it is empty or
    // it is the chat's.
    static QString destinationFor(const std::optional<QString>& redirect);

    Step step() const { return step_; }
    bool isBusy() const { return busy_; }
    // The service accepted the sign-in but its session is still to be read: the main button
    // ("Riprova") reads it again and the fields rest until it is.
    bool isSessionUnread() const { return sessionUnread_; }
    bool isFromSaved() const { return fromSaved_; }
    bool isPasswordShown() const { return passwordShown_; }
    std::optional<QString> errorMessage() const { return error_; }
    std::optional<QString> pendingId() const { return pendingId_; }
    std::optional<QString> enrolmentAddress() const { return enrolmentAddress_; }

    // The code typed so far, kept while the page is on another step.
    VTextController* codeText() const { return code_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildPasswordStep();
    QWidget* buildCodeStep();
    QWidget* errorSlot(int gap);
    void showStep(Step step);
    void refresh();
    void showFieldErrors();

    // One request of the sign-in, begun on the session's controller.
    using SignInStep = std::function<QCoro::Task<LoginResult>(AuthController&)>;

    QString mainLabel() const;
    void _submitCredentials();
    void _submitTotp();
    void _passkey();
    void _retrySession();
    // Sets busy and runs `step`; with `offersSave`, a sign-in that succeeds offers to save the
    // typed pair.
    void _start(SignInStep step, bool offersSave);
    QCoro::Task<> _run(SignInStep step, bool offersSave);
    void _showResult(const LoginResult& result, bool offersSave);
    void _goToDestination();
    void _toggleReveal();
    void _back();
    QCoro::Task<> _loadSaved();
    QCoro::Task<> _forget();

    std::optional<QString> redirect_;
    VTextController* email_;
    VTextController* password_;
    VTextController* code_;
    Step step_ = Step::password;
    bool busy_ = false;
    bool sessionUnread_ = false;
    // The sign-in whose session is unread offers to save the typed pair once it is read.
    bool unreadOffersSave_ = false;
    bool passwordShown_ = false;
    bool fromSaved_ = false;
    // The password field still holds the saved password, as it was loaded.
    bool savedUntouched_ = false;
    bool loadStarted_ = false;
    std::optional<CredPair> savedPair_;
    std::optional<QString> error_;
    std::optional<QString> emailError_;
    std::optional<QString> passwordError_;
    std::optional<QString> pendingId_;
    std::optional<QString> enrolmentAddress_;

    QWidget* body_ = nullptr;
    QWidget* stepWidget_ = nullptr;
    InlineLink* recoverLink_ = nullptr;
    VFormField* emailField_ = nullptr;
    VFormField* passwordField_ = nullptr;
    Hoverable* revealToggle_ = nullptr;
    OtpField* codeField_ = nullptr;
    QWidget* errorSlot_ = nullptr;
    AuthText* errorText_ = nullptr;
    VButton* mainButton_ = nullptr;
    VButton* passkeyButton_ = nullptr;
    QWidget* forgetSlot_ = nullptr;
    VButton* forgetButton_ = nullptr;
    VButton* backButton_ = nullptr;
};

}  // namespace vellutara
