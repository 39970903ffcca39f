/*
 * Asks the service for a password reset and replaces the form with the outcome on the same page.
 * `result_` decides which of the two showContent builds, while refresh carries `busy_` and
 * `emailError_` into the controls that exist. A submit goes through _submit, which checks the
 * address and sets `busy_`, then _post, which waits for the answer. Success stores `result_` and
 * rebuilds the content; failure leaves the form in place and only ends the busy state.
 */
#include "screens/auth/forgot_password_screen.h"

#include "controls/inline_link.h"
#include "controls/v_button.h"
#include "controls/v_card.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/profilo_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "models/rec.h"
#include "screens/auth/auth_text.h"
#include "widgets/auth_layout.h"

#include <QBoxLayout>
#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

// The label "Continua", 8 of space, then the arrow in the label's colour.
QString _continueLabel() {
    // The icon goes in as a decimal character reference, hence the cast to uint: a code point
    // 0xE001 would be written as 57345.
    return QStringLiteral(
               "Continua<span style=\"font-size:8px\">&nbsp;&nbsp;</span>"
               "<span style=\"font-family:'lucide'; font-size:16px\">&#%1;</span>")
        .arg(uint(lucide::kArrowRight));
}

// Built outside the coroutine: g++ 12 cannot keep a braced JSON initialiser in its frame.
Json _body(const QString& email) {
    return Json{{"email", email.toStdString()}};
}

}  // namespace

ForgotPasswordScreen::ForgotPasswordScreen(QWidget* parent)
    : QWidget(parent), email_(new VTextController({}, this)) {
    auto* header = new VCardHeader(
        QStringLiteral("Password dimenticata"),
        QStringLiteral("Inserisci la tua email: se corrisponde a un account esistente ti "
                       "mostreremo (per ora qui, in attesa di SMTP reale) il link per "
                       "reimpostare la password."));
    // The form in the card's body gives way to the result.
    QBoxLayout* bodyLayout = nullptr;
    // This outer column stays for the life of the page and only its content is swapped. It must
    // exist before showContent, which adds to its layout.
    body_ = kit::Keep(bodyLayout, Column{}).build();
    auto* card = new VCard({header, new VCardContent(body_)});
    Column{kit::Flex(1, new AuthLayout(card))}.applyTo(this);
    showContent();
}

ForgotPasswordScreen::~ForgotPasswordScreen() = default;

// Without a router above the page, a press does nothing.
InlineLink* ForgotPasswordScreen::makeBackLink() {
    return new InlineLink(QStringLiteral("Torna al login"), [this] {
        if (kit::Router* router = kit::Router::of(this))
            router->go(QStringLiteral("/sign-in"));
    });
}

// Rebuilds the content from `result_`. The control pointers are cleared first, so those of the
// branch not taken stay null and refresh skips them instead of reaching widgets about to be
// deleted.
void ForgotPasswordScreen::showContent() {
    emailField_ = nullptr;
    continueButton_ = nullptr;
    resultText_ = nullptr;
    linkText_ = nullptr;
    backLink_ = makeBackLink();
    QWidget* next = nullptr;
    if (!result_) {
        auto* email = new VTextField({.controller = email_,
                                      .placeholder = emailPlaceholder(),
                                      .onSubmitted = [this](const QString&) {
                                          _submit();
                                      }});
        emailField_ = new VFormField({.label = QStringLiteral("Email"), .field = email});
        continueButton_ = new VButton({.richLabel = _continueLabel(),
                                       .variant = VVariant::primary,
                                       .size = VSize::normal,
                                       .expand = true});
        next = Column{emailField_, Gap(16), continueButton_, Gap(8),
                      Align(Qt::AlignHCenter, backLink_)}
                   .build();
    } else {
        resultText_ = new AuthText(
            QStringLiteral("Se l'email corrisponde a un account, ecco il link di reset (SMTP "
                           "reale non ancora configurato, per ora va consegnato così): "));
        QList<QWidget*> lines{resultText_};
        // The marker stands for an answer without a link: the box then holds the sentence alone
        // and `linkText_` stays null.
        if (*result_ != okMarker()) {
            linkText_ = new AuthText(*result_, {.family = monospaceFamily(),
                                                .pixelSize = 13,
                                                .lineHeight = 18,
                                                .color = [](const VTokens& t) {
                                                    return t.foreground;
                                                }});
            lines << Column{Gap(4), linkText_}.build();
        }
        // The way back stays after the result, so the page never ends in a dead end.
        next = Column{new AuthNoticeBox(lines), Gap(8), Align(Qt::AlignHCenter, backLink_)}.build();
    }
    // deleteLater keeps the old content alive until control is back in the event loop; hiding it
    // now keeps it from sharing the column with the new one.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = next;
    body_->layout()->addWidget(content_);
    // At once, not on the next turn as a layout would: the page is complete when it returns.
    content_->show();
    // New controls know nothing of the current state until this call, which also gives the button
    // its handler.
    refresh();
    relayoutUpTo(content_, this);
}

// Call after each change of `busy_` or `emailError_`. While busy the button gets an empty handler,
// so it has nothing to run.
void ForgotPasswordScreen::refresh() {
    if (emailField_)
        emailField_->setError(emailError_);
    if (continueButton_) {
        continueButton_->setOnPressed(busy_ ? std::function<void()>()
                                            : std::function<void()>([this] { _submit(); }));
        continueButton_->setLoading(busy_);
    }
}

void ForgotPasswordScreen::_submit() {
    // The Enter key also leads here, and refresh does not switch it off, so this check is what
    // stops a second request while one is running.
    if (busy_ || result_)
        return;
    const QString email = email_->text().trimmed();
    emailError_ =
        matchesEmailRe(email)
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("Inserisci un indirizzo email valido."));
    // Runs before the return so that a new error appears, and on a valid address an earlier one
    // goes away.
    refresh();
    if (emailError_)
        return;
    // Must be set before _post: a QCoro task starts running at once, and if the request fails
    // without waiting, _post has already cleared `busy_` by the time it returns.
    busy_ = true;
    result_.reset();
    refresh();
    _post(email);
}

// `email` is taken by value, so the coroutine has its own copy once _submit has returned.
QCoro::Task<> ForgotPasswordScreen::_post(QString email) {
    // The page can be destroyed during the wait; this pointer then turns null, and no member may
    // be touched before it is checked.
    const QPointer<ForgotPasswordScreen> self(this);
    const Json body = _body(email);
    // Stays empty only when something threw; an answer without a link still fills it, with the
    // marker.
    std::optional<QString> result;
    try {
        const auto api = kit::ProviderScope::of(this).read(profiloApiProvider);
        QCoro::Task<Json> request = api->passwordDimenticata(body);
        const Json answer = co_await std::move(request);
        // An answer that is not an object, such as [], counts as one without a link and ends as
        // "ok".
        const std::optional<QString> link =
            answer.is_object() ? Rec::of(answer).n("resetLink") : std::nullopt;
        result = link.value_or(okMarker());
    } catch (...) {
        // No message, whatever failed: busy ends, and the form stays as it was and can be sent
        // again.
    }
    if (!self)
        co_return;
    busy_ = false;
    if (result) {
        // showContent calls refresh itself, so only the failure branch has to do so to make the
        // button usable again.
        result_ = result;
        showContent();
    } else {
        refresh();
    }
}

}  // namespace vellutara
