#pragma once

// The sign-in over the pages of a session the service ended (it answered 401): the e-mail of
// the user whose session it was, fixed; the password, then the one-time code when the account
// asks for one. Signing in again as that user keeps every page as it was, with what was typed
// in it, so a save refused meanwhile can simply be made again; "Esci" leaves for the sign-in
// page instead. The root element opens it when the session ends and closes it when the session
// is no longer ended (resumed or signed out).
//
//   prompt_ = openSessionPrompt(context, session.user()->email);
//   ...
//   if (prompt_) prompt_->pop();

#include "state/auth_provider.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

class OtpField;
class ToneText;
class VButton;
class VDialogRoute;
class VFormField;
class VTextController;

class SessionPrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 440.0;

    static QString title() { return QStringLiteral("Sessione scaduta"); }
    static QString explanation() {
        return QStringLiteral(
            "La sessione è scaduta: accedi di nuovo per continuare. Le modifiche non salvate "
            "restano dove sono: dopo l'accesso potrai salvarle. Uscendo andranno perse.");
    }

    explicit SessionPrompt(QString email, QWidget* parent = nullptr);
    ~SessionPrompt() override;

    bool isBusy() const { return busy_; }
    bool isCodeStep() const { return pendingId_.has_value(); }
    std::optional<QString> errorMessage() const { return error_; }

    // The frame's action row: "Esci" and the main button.
    QWidget* actions() const { return actions_; }

private:
    using SignInStep = std::function<QCoro::Task<LoginResult>(AuthController&)>;

    void submit();
    void submitCode();
    void retrySession();
    void leave();
    void start(SignInStep step);
    QCoro::Task<> run(SignInStep step);
    void showResult(const LoginResult& result);
    void showStep();
    void refresh();

    QString email_;
    VTextController* password_;
    VTextController* code_;
    bool busy_ = false;
    // The service took the sign-in but its session is still to be read: "Riprova" reads it.
    bool sessionUnread_ = false;
    std::optional<QString> pendingId_;
    std::optional<QString> error_;

    QWidget* passwordStep_ = nullptr;
    QWidget* codeStep_ = nullptr;
    VFormField* passwordField_ = nullptr;
    OtpField* codeField_ = nullptr;
    ToneText* errorText_ = nullptr;
    VButton* mainButton_ = nullptr;
    VButton* leaveButton_ = nullptr;
    QWidget* actions_ = nullptr;
};

// Opens the prompt over the whole window of `context` (not dismissible: only signing in or
// "Esci" ends the ended session).
VDialogRoute* openSessionPrompt(QWidget* context, const QString& email);

}  // namespace vellutara
