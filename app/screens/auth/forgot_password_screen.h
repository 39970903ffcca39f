#pragma once

// The page of "/forgot-password": the user gives the account's e-mail, the service answers
// with a password-reset link (delivered here until real mail is configured), and the page
// shows it in place of the form, with a way back to the sign-in page.

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

class AuthText;
class InlineLink;
class VButton;
class VFormField;
class VTextController;

//   Route{"/forgot-password", [](const kit::RouteState&) { return new ForgotPasswordScreen; }}
class ForgotPasswordScreen : public QWidget {
    Q_OBJECT
public:
    // The result when the answer carries no link.
    static QString okMarker() { return QStringLiteral("ok"); }

    explicit ForgotPasswordScreen(QWidget* parent = nullptr);
    ~ForgotPasswordScreen() override;

    bool isBusy() const { return busy_; }
    std::optional<QString> emailError() const { return emailError_; }
    // None while the form is shown; then the reset link, or okMarker().
    std::optional<QString> result() const { return result_; }

    VTextController* emailText() const { return email_; }
    // The form's controls, null once the result is shown.
    VFormField* emailField() const { return emailField_; }
    VButton* continueButton() const { return continueButton_; }
    // "Torna al login", under the form or under the result.
    InlineLink* backLink() const { return backLink_; }
    // The result's sentence and link line; null while the form is shown or without a link.
    AuthText* resultText() const { return resultText_; }
    AuthText* linkText() const { return linkText_; }

private:
    void showContent();
    void refresh();
    void _submit();
    QCoro::Task<> _post(QString email);
    InlineLink* makeBackLink();

    VTextController* email_;
    bool busy_ = false;
    std::optional<QString> emailError_;
    std::optional<QString> result_;

    QWidget* body_ = nullptr;
    QWidget* content_ = nullptr;
    VFormField* emailField_ = nullptr;
    VButton* continueButton_ = nullptr;
    InlineLink* backLink_ = nullptr;
    AuthText* resultText_ = nullptr;
    AuthText* linkText_ = nullptr;
};

}  // namespace vellutara
