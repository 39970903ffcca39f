/*
 * Signs a known user in again inside a dialog, by password and, if asked, a six digit code. The
 * buttons and fields call submit, submitCode or retrySession, which hand a step to start; run
 * awaits it and showResult turns the outcome into sessionUnread_, pendingId_ and error_. The
 * widgets are derived from these and from busy_ by showStep and refresh, so a change of state has
 * to be followed by one of the two. While busy_ is set no further step can begin.
 */
#include "widgets/session_prompt.h"

#include "controls/common_blocks.h"
#include "controls/otp_field.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_form_field.h"
#include "controls/v_icon_button.h"
#include "controls/v_text_field.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

using namespace kit::tree;

QString promptSignInFailed() {
    return QStringLiteral("Accesso non riuscito: riprova.");
}

// The accessible name is set apart from the text, so whoever changes the text later, as refresh
// does for the error, has to set both.
ToneText* promptText(const QString& text, std::function<QColor(const VTokens&)> colour) {
    auto* label = new ToneText(text, {.pixelSize = text_size::kSmall, .colour = std::move(colour)});
    label->setAccessibleName(text);
    return label;
}

}  // namespace

// The controllers are children of the prompt and exist before the fields that are given them.
SessionPrompt::SessionPrompt(QString email, QWidget* parent)
    : QWidget(parent),
      email_(std::move(email)),
      password_(new VTextController({}, this)),
      code_(new VTextController({}, this)) {
    // The e-mail is the ended session's: somebody else signs in from the sign-in page.
    auto* emailField = new VFormField(
        {.label = QStringLiteral("Email"),
         .field = new VTextField({.initialValue = email_, .enabled = false, .offered = false})});
    passwordField_ = new VFormField(
        {.label = QStringLiteral("Password"),
         .field = new VTextField({.controller = password_,
                                  .placeholder = QStringLiteral("••••••••"),
                                  .obscure = true,
                                  .autofocus = true,
                                  .onSubmitted = [this](const QString&) { submit(); },
                                  .offered = false})});
    passwordStep_ = Column{emailField, Gap(12), passwordField_}.build();

    // The sixth digit submits by itself; at other lengths refresh gives the main button its action
    // or takes it away.
    codeField_ = new OtpField({.controller = code_, .onChanged = [this](const QString& text) {
                                   if (text.size() == 6)
                                       submitCode();
                                   else
                                       refresh();
                               }});
    codeStep_ = Column{promptText(QStringLiteral("Inserisci il codice a 6 cifre della tua app "
                                                 "authenticator."),
                                  tone::muted),
                       Gap(12), Align(Qt::AlignLeft, codeField_)}
                    .build();

    errorText_ = promptText({}, tone::destructive);
    // Both steps sit in the same column, and showStep leaves one of them visible.
    Column{promptText(explanation(), tone::muted),
           Gap(16),
           passwordStep_,
           codeStep_,
           Gap(12),
           errorText_}
        .applyTo(this);

    leaveButton_ = new VButton({.onPressed = [this] { leave(); },
                                .label = QStringLiteral("Esci"),
                                .variant = VVariant::outline,
                                .offered = false});
    // Created without an action: refresh assigns the one that fits the current state.
    mainButton_ = new VButton({.label = QStringLiteral("Accedi"),
                               .icon = lucide::kLogIn,
                               .variant = VVariant::primary,
                               .offered = false});
    // Not part of this widget's layout: openSessionPrompt hands the row to the dialog frame.
    actions_ = new DialogActions({leaveButton_, mainButton_}, true);
    // Has to come last, as refresh uses the error text, both fields and both buttons.
    showStep();
}

SessionPrompt::~SessionPrompt() = default;

// The Enter key gets here without passing through the main button, so the state is checked again.
// A pending id means the password was already accepted.
void SessionPrompt::submit() {
    if (busy_ || sessionUnread_ || pendingId_)
        return;
    const QString password = password_->text();
    // An empty password is reported at the field and sends nothing; error_ is left for the outcome
    // of a sign-in.
    if (password.isEmpty()) {
        passwordField_->setError(QStringLiteral("Inserisci la password."));
        return;
    }
    passwordField_->setError(std::nullopt);
    // The step owns copies of its values, and run keeps the step in its coroutine frame, so they
    // last until the sign-in ends even if the fields change or the prompt goes.
    start([email = email_, password](AuthController& auth) { return auth.login(email, password); });
}

void SessionPrompt::submitCode() {
    if (busy_ || sessionUnread_ || !pendingId_ || code_->text().size() < 6)
        return;
    start([pendingId = *pendingId_, code = code_->text()](AuthController& auth) {
        return auth.loginTotp(pendingId, code, false);
    });
}

// Reads the session again without sending the password or the code a second time.
void SessionPrompt::retrySession() {
    if (busy_ || !sessionUnread_)
        return;
    start([](AuthController& auth) { return auth.resumeSession(); });
}

void SessionPrompt::leave() {
    if (busy_)
        return;
    // Not cleared again here: both buttons stay without an action until the prompt is closed.
    busy_ = true;
    refresh();
    // The session's end closes the prompt, and the router goes to the sign-in page.
    QCoro::Task<> logout = kit::ProviderScope::of(this).notifier(authProvider).logout();
    Q_UNUSED(logout);
}

// busy_ is set before run is called, because a QCoro task starts at once and could finish within
// the call. Set afterwards, it would undo the release made by showResult and lock the prompt.
void SessionPrompt::start(SignInStep step) {
    busy_ = true;
    error_.reset();
    refresh();
    QCoro::Task<> running = run(std::move(step));
    // Dropping the handle doesn't stop the coroutine, which delivers its result through
    // showResult.
    Q_UNUSED(running);
}

QCoro::Task<> SessionPrompt::run(SignInStep step) {
    // The dialog may be closed during the wait; the result is then dropped.
    const QPointer<SessionPrompt> self(this);
    // The starting value is the answer for an exception that isn't an AppError, as that handler
    // leaves it untouched.
    LoginResult result = LoginFailed{promptSignInFailed()};
    try {
        QCoro::Task<LoginResult> signIn = step(kit::ProviderScope::of(this).notifier(authProvider));
        result = co_await std::move(signIn);
    } catch (const AppError& error) {
        result = LoginFailed{error.message()};
    } catch (...) {
        // The general message given above.
    }
    if (self)
        self->showResult(result);
}

void SessionPrompt::showResult(const LoginResult& result) {
    busy_ = false;
    if (std::holds_alternative<LoginOk>(result)) {
        // The session is resumed (the prompt is about to close) or, for anybody else, ended.
        sessionUnread_ = false;
        // Set again so that no second step starts in the time left before the dialog closes.
        busy_ = true;
    } else if (const auto* code = std::get_if<LoginTotp>(&result)) {
        // The presence of this id is what makes the code step current, for showStep as for the
        // checks in submit and submitCode.
        pendingId_ = code->pendingId;
        code_->clear();
    } else if (std::holds_alternative<LoginTotpSetup>(result)) {
        // Enrolling an authenticator is the sign-in page's: nothing of it is kept here.
        error_ = QStringLiteral(
            "Per questo account va configurata la verifica in due passaggi: esci e accedi "
            "dalla pagina di accesso.");
    } else if (const auto* unread = std::get_if<LoginSessionUnread>(&result)) {
        // From here on the main button runs retrySession and both fields are locked, whichever
        // step was on show.
        sessionUnread_ = true;
        error_ = unread->message;
    } else {
        // std::get throws for another alternative, so a kind added to LoginResult needs its own
        // branch above this one.
        const LoginFailed& failure = std::get<LoginFailed>(result);
        error_ = failure.message;
        // Starting over leads back to the password step. Otherwise the state stays: after a failed
        // retry the button still retries, and after a wrong code the pending id is still good for
        // another.
        if (failure.startOver) {
            sessionUnread_ = false;
            pendingId_.reset();
        }
        // A failure empties the code in any case, but the password only when the password step is
        // the one to be shown.
        code_->clear();
        if (!pendingId_)
            password_->clear();
    }
    showStep();
}

void SessionPrompt::showStep() {
    const bool code = pendingId_.has_value();
    passwordStep_->setVisible(!code);
    codeStep_->setVisible(code);
    if (code)
        codeField_->setFocus();
    refresh();
}

// Derives texts, actions and locks from the state alone, so it can be called at any time once the
// widgets exist.
void SessionPrompt::refresh() {
    errorText_->setText(error_.value_or(QString()));
    errorText_->setAccessibleName(error_.value_or(QString()));
    errorText_->setVisible(error_.has_value());
    // Stays empty at the code step until six digits are in: "12345" leaves the button without an
    // action. sessionUnread_ is tested first because a pending id may still be set along with it.
    std::function<void()> action;
    if (sessionUnread_)
        action = [this] {
            retrySession();
        };
    else if (!pendingId_)
        action = [this] {
            submit();
        };
    else if (code_->text().size() >= 6)
        action = [this] {
            submitCode();
        };
    mainButton_->setOnPressed(busy_ ? std::function<void()>() : action);
    mainButton_->setLabel(sessionUnread_ ? QStringLiteral("Riprova")
                          : pendingId_   ? QStringLiteral("Verifica e accedi")
                                         : QStringLiteral("Accedi"));
    mainButton_->setLoading(busy_);
    leaveButton_->setOnPressed(busy_ ? std::function<void()>() : [this] { leave(); });
    passwordField_->field()->setEnabled(!busy_ && !sessionUnread_);
    codeField_->setEnabled(!busy_ && !sessionUnread_);
}

// The builder captures the e-mail by value, so it doesn't depend on the caller's string.
VDialogRoute* openSessionPrompt(QWidget* context, const QString& email) {
    return openVDialog(
        context,
        [email](VDialogRoute&) -> QWidget* {
            // Built before the frame, which needs both the prompt as its body and the action row
            // the prompt has made.
            auto* prompt = new SessionPrompt(email);
            auto* frame = new VDialogFrame({.title = SessionPrompt::title(),
                                            .body = prompt,
                                            .maxWidth = SessionPrompt::kMaxWidth,
                                            .actions = prompt->actions()});
            // Only a sign-in or "Esci" ends it: a close button would have to pick one.
            frame->closeButton()->hide();
            return frame;
        },
        /*barrierDismissible=*/false);
}

}  // namespace vellutara
