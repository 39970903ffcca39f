/*
 * Puts the sign-in form in a card and swaps the card's body between a password step and a code
 * step as the service's answers come in. Buttons and Enter lead to a submit method, which checks
 * its input and hands a request to _start(); _run() awaits it and _showResult() turns the answer
 * into a new step, a message or a navigation. The step's widgets are built anew at each swap,
 * while the text controllers and the flags live as long as the page. So state is changed first,
 * and showStep() or refresh() then copies it into the widgets.
 */
#include "screens/auth/sign_in_screen.h"

#include "controls/accessible_role.h"
#include "controls/hoverable.h"
#include "controls/inline_link.h"
#include "controls/lucide_icon.h"
#include "controls/otp_field.h"
#include "controls/v_button.h"
#include "controls/v_card.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "models/app_error.h"
#include "screens/auth/auth_text.h"
#include "state/auth_provider.h"
#include "state/saved_credentials.h"
#include "widgets/auth_layout.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>

#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr char32_t kIconShown = lucide::kEye;      // while the password is in the clear
constexpr char32_t kIconHidden = lucide::kEyeOff;  // while it is hidden
constexpr char32_t kIconSignIn = lucide::kLogIn;
constexpr char32_t kIconPasskey = lucide::kKeyRound;
constexpr char32_t kIconCode = lucide::kShieldCheck;
constexpr int kToggleSize = 24;
// Over half of the 24-pixel side; Qt limits a corner radius to that half, 12, so the hover fill
// comes out as a circle.
constexpr double kToggleRadius = 13.0;
constexpr int kToggleIconSize = 18;

QString _invalidEmail() {
    return QStringLiteral("Inserisci un indirizzo email valido.");
}

// For a fault of the App itself: the controller turns every failure of the service into its
// own message.
QString _accessoNonRiuscito() {
    return QStringLiteral("Accesso non riuscito: riprova.");
}

// The header's sentence with the link "Recuperala qui" on its last line, as running text: the
// lead wraps at the card's width and the link follows where the lead ends.
class RecoverSentence : public QWidget {
public:
    // Takes the link over as a child widget. The painted text is no widget of its own, so the
    // accessible name joins lead, link and full stop into the one sentence a screen reader can
    // speak.
    RecoverSentence(InlineLink* link) : link_(link) {
        link_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on where the text wraps, so a layout has to settle the width first
        // and then ask heightForWidth().
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(lead() + link_->text() + trail());
    }

    // The space at the end is measured with the last line and so becomes the gap before the link.
    static QString lead() {
        return QStringLiteral("Email e password del tuo account. Hai dimenticato la password? ");
    }
    static QString trail() { return QStringLiteral("."); }

    // The preferred width is that of the whole sentence on a single line, rounded up so that a
    // fraction of a pixel does not force a wrap.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(InlineLink::linkFont());
        const double width =
            metrics.horizontalAdvance(lead() + trail()) + link_->sizeHint().width();
        return {int(std::ceil(width)), InlineLink::kLineHeight};
    }
    // A least width of 0 lets the card squeeze the sentence below its preferred width, which is
    // what makes it wrap.
    QSize minimumSizeHint() const override { return {0, InlineLink::kLineHeight}; }
    bool hasHeightForWidth() const override { return true; }
    // Height, link position and painting all come from arrange(), so they agree for a given width.
    int heightForWidth(int width) const override { return arrange(width).height; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const Arrangement at = arrange(width());
        // The link is a real child placed over the spot the painted text leaves free, at its own
        // preferred size.
        link_->setGeometry(QRect(at.link, link_->sizeHint()));
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(VThemeX::v(this).mutedForeground);
        painter.setFont(InlineLink::linkFont());
        const Arrangement at = arrange(width());
        // Laid out a second time for painting, through the same layOutLead() that arrange() uses,
        // so the lines break at the same places as when the link was positioned.
        QTextLayout layout(lead(), InlineLink::linkFont(), this);
        layOutLead(layout, width());
        layout.draw(&painter, QPointF(0, 0));
        // The full stop starts where the link ends. The width of 20 is only room to draw in: the
        // text is aligned left.
        const QRectF dot(at.link.x() + link_->sizeHint().width(), at.link.y(), 20,
                         InlineLink::kLineHeight);
        painter.drawText(dot, Qt::AlignLeft | Qt::AlignVCenter, trail());
    }

private:
    struct Arrangement {
        QPoint link;
        int height = 0;
    };

    // The distance from the top of a line box to its baseline, sharing the fixed line height in
    // the proportion of ascent to descent. With a line height of 20, an ascent of 12 and a descent
    // of 4 it would be 20 * 12 / 16 = 15.
    static double baseline() {
        const QFontMetricsF metrics(InlineLink::linkFont());
        return InlineLink::kLineHeight * metrics.ascent() / (metrics.ascent() + metrics.descent());
    }

    // Lays the lead out into `layout`, which must have been made with lead() and linkFont().
    static void layOutLead(QTextLayout& layout, int width) {
        QTextOption option;
        // Breaks between words, and inside a word only when the word alone is wider than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (int index = 0;; ++index) {
            // Qt answers with an invalid line once the whole text has been placed, which ends the
            // loop.
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width may still be 0 before the first layout; at least 1 keeps the line width
            // positive.
            line.setLineWidth(std::max(width, 1));
            // Moves each line so that its own ascent ends on the common baseline: the lines stand
            // exactly kLineHeight apart whatever height the font reports.
            line.setPosition(
                QPointF(0, index * InlineLink::kLineHeight + baseline() - line.ascent()));
        }
        layout.endLayout();
    }

    // Wraps the lead at `width` and finds where the link goes and how tall the sentence becomes.
    // It changes nothing in the widget, so heightForWidth() can try out widths freely.
    Arrangement arrange(int width) const {
        QTextLayout layout(lead(), InlineLink::linkFont());
        layOutLead(layout, width);
        const int lines = std::max(layout.lineCount(), 1);
        const QTextLine last = layout.lineAt(lines - 1);
        const QFontMetricsF metrics(InlineLink::linkFont());
        const double lastWidth =
            metrics.horizontalAdvance(lead().mid(last.textStart(), last.textLength()));
        // The full stop counts together with the link, so the two stay on the same line.
        const double after = link_->sizeHint().width() + metrics.horizontalAdvance(trail());
        // Say the lead takes two lines, the last 90 wide, and link and full stop need 85. At a
        // width of 200 the 175 fit: the link goes to x 90 on the second line and the height is two
        // lines. At 160 they do not: the link starts a third line at x 0 and the height is three.
        if (lastWidth + after <= width) {
            return {QPoint(int(std::round(lastWidth)), (lines - 1) * InlineLink::kLineHeight),
                    lines * InlineLink::kLineHeight};
        }
        return {QPoint(0, lines * InlineLink::kLineHeight), (lines + 1) * InlineLink::kLineHeight};
    }

    InlineLink* link_;
};

// A Lucide glyph in the muted colour, as the code step's lead icon.
class MutedIcon : public QWidget {
public:
    MutedIcon(char32_t codePoint, int size) : codePoint_(codePoint), size_(size) {
        setFixedSize(size, size);
        setAccessibleRole(this, QAccessible::Graphic);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLucide(painter, QRectF(rect()), codePoint_, size_, VThemeX::v(this).mutedForeground);
    }

private:
    char32_t codePoint_;
    int size_;
};

// The enrolment address: muted fill, radius 4, 8 of padding, one line scrolling sideways.
class AddressBox : public QWidget {
public:
    // Builds one unwrapped line of monospaced text inside a scroll area without bars; the box
    // itself paints the rounded fill, so each layer above it has to stay transparent.
    explicit AddressBox(const QString& address) {
        text_ = new AuthText(address, {.family = monospaceFamily(),
                                       .pixelSize = 12,
                                       .lineHeight = 16,
                                       .color = [](const VTokens& t) { return t.foreground; },
                                       .wrap = false});
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The line scrolls sideways without a bar, which would cover it in a box this low.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The text keeps its own width instead of being fitted to the box. Being wider than the
        // viewport is what makes it scroll.
        scroll->setWidgetResizable(false);
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // With a widget that is not resizable the scroll area keeps the size the widget has, so it
        // needs its natural size beforehand.
        text_->adjustSize();
        scroll->setWidget(text_);
        // Has to come after setWidget(), which switches the background fill of its widget on; that
        // fill would cover the muted box.
        text_->setAutoFillBackground(false);
        // Exactly as tall as the text, so nothing is left to scroll vertically. The padding adds 8
        // above and 8 below.
        scroll->setFixedHeight(text_->sizeHint().height());
        Column{kit::padding(8), scroll}.applyTo(this);
    }

    AuthText* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VThemeX::v(this).muted);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }

private:
    AuthText* text_;
};

}  // namespace

// The three text controllers belong to the page and not to a field, so what was typed outlives the
// widgets of a step.
SignInScreen::SignInScreen(std::optional<QString> redirect, QWidget* parent)
    : QWidget(parent),
      redirect_(std::move(redirect)),
      email_(new VTextController({}, this)),
      password_(new VTextController({}, this)),
      code_(new VTextController({}, this)) {
    // Found by name by the start-up benchmark.
    setObjectName(QStringLiteral("sign-in"));
    recoverLink_ = new InlineLink(QStringLiteral("Recuperala qui"), [this] {
        // The router is looked up at the press; without one above the page the link does nothing.
        if (kit::Router* router = kit::Router::of(this))
            router->go(QStringLiteral("/forgot-password"));
    });
    auto* header = new VCardHeader(QStringLiteral("Accedi"), new RecoverSentence(recoverLink_));
    // The step in the card's body is swapped as the sign-in goes on.
    QBoxLayout* bodyLayout = nullptr;
    body_ = kit::Keep(bodyLayout, Column{}).build();
    auto* card = new VCard({header, new VCardContent(body_)});
    Column{kit::Flex(1, new AuthLayout(card))}.applyTo(this);
    // The code may also change without typing (emptied after a refusal, set by the assistant).
    connect(code_, &VTextController::changed, this, [this] {
        // The main button of a code step depends on how many digits there are. Nothing on the
        // password step does, so a change of the code needs no refresh there.
        if (step_ != Step::password)
            refresh();
    });
    // Comes last because showStep() puts its widget into body_ and lays out up to the page, so
    // both must be in place.
    showStep(Step::password);
}

SignInScreen::~SignInScreen() = default;

// Only the prefix decides: "/chat" and "/chat/7" both lead to "/", while "/automazioni" is
// returned unchanged.
QString SignInScreen::destinationFor(const std::optional<QString>& redirect) {
    if (!redirect || redirect->isEmpty() || redirect->startsWith(QLatin1String("/chat")))
        return QStringLiteral("/");
    return *redirect;
}

void SignInScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!loadStarted_) {
        // The scope is reachable only once the page sits in the window.
        loadStarted_ = true;
        // A page can be shown again after being hidden. The flag, set before the load begins,
        // keeps a second load from writing over what the user has typed since.
        _loadSaved();
    }
}

// Makes the message box of a step and sets errorText_ and errorSlot_, which refresh() fills and
// shows. The gap lies inside the slot, so it vanishes together with the message.
QWidget* SignInScreen::errorSlot(int gap) {
    errorText_ = new AuthText({}, {.color = tone::destructive, .opacity = 0.9});
    errorSlot_ = Column{kit::padding(0, gap, 0, 0), new AuthNoticeBox({errorText_})}.build();
    return errorSlot_;
}

// Builds the form and stores the pointers that refresh() works on. The main and passkey buttons
// are made without an action; refresh() gives them one according to the state, so it must follow
// every build, as it does in showStep().
QWidget* SignInScreen::buildPasswordStep() {
    auto* email = new VTextField({.controller = email_,
                                  .placeholder = emailPlaceholder(),
                                  .onSubmitted = [this](const QString&) {
                                      _submitCredentials();
                                  }});
    emailField_ = new VFormField({.label = QStringLiteral("Email"), .field = email});

    revealToggle_ = new Hoverable(
        {.builder =
             [this](QPainter& painter, Hoverable& surface, bool hovered, bool) {
                 // Runs at each paint and reads passwordShown_ then, so a change of the flag shows
                 // only after an update(), which refresh() asks for.
                 const VTokens& tokens = VThemeX::v(&surface);
                 painter.setRenderHint(QPainter::Antialiasing);
                 if (hovered) {
                     QPainterPath shape;
                     shape.addRoundedRect(QRectF(surface.rect()), kToggleRadius, kToggleRadius);
                     painter.fillPath(shape, tokens.accent);
                 }
                 paintLucide(painter, QRectF(surface.rect()),
                             passwordShown_ ? kIconShown : kIconHidden, kToggleIconSize,
                             tokens.mutedForeground);
             },
         .onTap =
             [this] {
                 _toggleReveal();
             }});
    revealToggle_->setFixedSize(kToggleSize, kToggleSize);
    auto* suffix = Row{kit::padding(0, 0, 4, 0), revealToggle_}.build();
    auto* password =
        new VTextField({.controller = password_,
                        .placeholder = QStringLiteral("••••••••"),
                        .obscure = !passwordShown_,
                        .onSubmitted = [this](const QString&) { _submitCredentials(); },
                        .onChanged =
                            [this](const QString&) {
                                // Typing ends the protection of the saved password.
                                if (savedUntouched_) {
                                    // Only the first change after a load gets here. The refresh
                                    // makes the reveal toggle usable again.
                                    savedUntouched_ = false;
                                    refresh();
                                }
                            },
                        .suffix = suffix});
    passwordField_ = new VFormField({.label = QStringLiteral("Password"), .field = password});

    mainButton_ = new VButton({.label = mainLabel(),
                               .icon = kIconSignIn,
                               .variant = VVariant::primary,
                               .size = VSize::normal,
                               .expand = true});
    passkeyButton_ = new VButton({.label = QStringLiteral("Accedi con passkey"),
                                  .icon = kIconPasskey,
                                  .variant = VVariant::outline,
                                  .size = VSize::normal,
                                  .expand = true});
    // Keeps its action even while a request runs; what changes is whether its slot is shown, which
    // follows fromSaved_.
    forgetButton_ = new VButton({.onPressed = [this] { _forget(); },
                                 .label = QStringLiteral("Dimentica le credenziali salvate"),
                                 .variant = VVariant::ghost,
                                 .size = VSize::sm});
    // Like the error slot, it carries its own gap above, so a hidden button leaves no empty space.
    forgetSlot_ = Column{kit::padding(0, 8, 0, 0), Align(Qt::AlignHCenter, forgetButton_)}.build();

    return Column{emailField_, Gap(12), passwordField_, errorSlot(12), Gap(20),
                  mainButton_, Gap(12), passkeyButton_, forgetSlot_}
        .build();
}

// Serves both totp and totpSetup. It reads step_, directly and through mainLabel(), so step_ has
// to be set before the call.
QWidget* SignInScreen::buildCodeStep() {
    const bool enrolling = step_ == Step::totpSetup;
    kit::Node intro;
    if (enrolling) {
        auto* explanation = new AuthText(QStringLiteral(
            "Prima configurazione della verifica in due passaggi (obbligatoria per il tuo "
            "account). Aggiungi questo indirizzo nella tua app authenticator (Google "
            "Authenticator, Aegis…), poi inserisci il codice generato:"));
        // _showResult() stores the enrolment address before it asks for this step; otherwise the
        // box would be built empty.
        intro = Column{explanation, Gap(16), new AddressBox(enrolmentAddress_.value_or(QString()))};
    } else {
        auto* hint = new AuthText(
            QStringLiteral("Inserisci il codice a 6 cifre della tua app authenticator."));
        intro =
            Row{Align(Qt::AlignVCenter, new MutedIcon(kIconCode, 16)), Gap(8), kit::Flex(1, hint)};
    }
    codeField_ = new OtpField({.controller = code_, .onChanged = [this](const QString& text) {
                                   // The sixth digit sends the code without a press of the button.
                                   // _submitTotp() ignores the call if a request is already
                                   // running.
                                   if (text.size() == 6)
                                       _submitTotp();
                               }});
    mainButton_ = new VButton({.label = mainLabel(),
                               .icon = kIconCode,
                               .variant = VVariant::primary,
                               .size = VSize::normal,
                               .expand = true});
    kit::Node back;
    // An enrolment has no way back: the button is missing here, and _back() accepts only the totp
    // step.
    if (!enrolling) {
        backButton_ = new VButton({.onPressed = [this] { _back(); },
                                   .label = QStringLiteral("Torna indietro"),
                                   .variant = VVariant::ghost,
                                   .size = VSize::sm});
        back = Column{Gap(16), Align(Qt::AlignHCenter, backButton_)};
    }
    return Column{intro,       Gap(16), Align(Qt::AlignLeft, codeField_), errorSlot(16), Gap(20),
                  mainButton_, back}
        .build();
}

// Replaces the widget in the card's body. The order matters: step_ first, as the builders read it,
// then the new widget, then the old one's removal, and refresh() once the new pointers are set.
void SignInScreen::showStep(Step step) {
    step_ = step;
    // These point into the step that is going away. Widgets the next step does not have must read
    // as null, since refresh() and showFieldErrors() test some of them.
    emailField_ = nullptr;
    passwordField_ = nullptr;
    revealToggle_ = nullptr;
    codeField_ = nullptr;
    errorSlot_ = nullptr;
    errorText_ = nullptr;
    mainButton_ = nullptr;
    passkeyButton_ = nullptr;
    forgetSlot_ = nullptr;
    forgetButton_ = nullptr;
    backButton_ = nullptr;
    QWidget* next = step == Step::password ? buildPasswordStep() : buildCodeStep();
    if (stepWidget_) {
        // The call may come from a button inside the old step, such as "Torna indietro", so that
        // widget cannot be destroyed while its handler is still running. It is hidden at once and
        // deleted from the event loop.
        stepWidget_->hide();
        stepWidget_->deleteLater();
    }
    stepWidget_ = next;
    body_->layout()->addWidget(stepWidget_);
    // At once, not on the next turn as a layout would: the page is complete when it returns.
    stepWidget_->show();
    // The form was built without its messages; any that are still kept are put back into the new
    // fields.
    if (step == Step::password)
        showFieldErrors();
    refresh();
    // After refresh(), which decides which slots are visible and with that how tall the step is.
    relayoutUpTo(stepWidget_, this);
}

// The two fields exist only on the password step. An empty optional is handed on as well, when a
// check has passed.
void SignInScreen::showFieldErrors() {
    if (emailField_)
        emailField_->setError(emailError_);
    if (passwordField_)
        passwordField_->setError(passwordError_);
}

// An unread session comes before the step: on every step the button then stands for reading it
// again.
QString SignInScreen::mainLabel() const {
    if (sessionUnread_)
        return QStringLiteral("Riprova");
    switch (step_) {
        case Step::password:
            return QStringLiteral("Accedi");
        case Step::totp:
            return QStringLiteral("Verifica e accedi");
        case Step::totpSetup:
            return QStringLiteral("Conferma e attiva");
    }
    return QString();
}

// Brings the widgets of the current step in line with the flags. Call it after any change of
// state; it can be repeated without harm, but needs a built step, because mainButton_ is used
// unchecked.
void SignInScreen::refresh() {
    bool resized = false;
    if (errorSlot_) {
        errorText_->setText(error_.value_or(QString()));
        // True when the slot is about to appear or disappear. Hidden with an error set gives true
        // == true, so it will open; already visible with an error gives false == true, so only the
        // text changes.
        resized = errorSlot_->isHidden() == error_.has_value();
        errorSlot_->setVisible(error_.has_value());
    }
    // The main button has no action while busy, nor for a code of fewer than six digits.
    void (SignInScreen::*action)() = nullptr;
    // The order is a priority: with an unread session the button retries, even if six digits are
    // still in the code field. With a shorter code `action` stays null.
    if (sessionUnread_)
        action = &SignInScreen::_retrySession;
    else if (step_ == Step::password)
        action = &SignInScreen::_submitCredentials;
    else if (code_->text().size() >= 6)
        action = &SignInScreen::_submitTotp;
    // An empty function is how a button is told that it has no action.
    mainButton_->setOnPressed(busy_ || !action
                                  ? std::function<void()>()
                                  : std::function<void()>([this, action] { (this->*action)(); }));
    mainButton_->setLabel(mainLabel());
    // Code point 0 stands for no icon while busy.
    mainButton_->setIcon(busy_ ? 0 : step_ == Step::password ? kIconSignIn : kIconCode);
    mainButton_->setLoading(busy_);
    if (step_ == Step::password) {
        // Passkey sign-in also rests while an accepted sign-in waits for its session.
        passkeyButton_->setOnPressed(busy_ || sessionUnread_
                                         ? std::function<void()>()
                                         : std::function<void()>([this] { _passkey(); }));
        // The pair was accepted: it stays as sent while its session is read.
        emailField_->field()->setEnabled(!sessionUnread_);
        passwordField_->field()->setEnabled(!sessionUnread_);
        // Same test as for the error slot: hidden while fromSaved_ is true means it is about to
        // open.
        resized = resized || forgetSlot_->isHidden() == fromSaved_;
        forgetSlot_->setVisible(fromSaved_);
        // The saved password stays hidden until the user has typed in the field.
        revealToggle_->setInteractive(!savedUntouched_);
        revealToggle_->setAccessibleName(passwordShown_ ? QStringLiteral("Nascondi la password")
                                                        : QStringLiteral("Mostra la password"));
        // The eye is drawn by the toggle's builder from passwordShown_, so it has to be repainted
        // by hand.
        revealToggle_->update();
    } else {
        // The accepted code stays on show; the service would refuse it a second time.
        codeField_->setEnabled(!sessionUnread_);
    }
    // Laying out again is kept for a slot that opened or closed; refresh() also runs on each
    // change of the code.
    if (resized)
        relayoutUpTo(stepWidget_, this);
}

void SignInScreen::_submitCredentials() {
    // Enter in a field while a request runs does nothing: the buttons have no action either.
    if (busy_ || sessionUnread_ || step_ != Step::password)
        return;
    // Spaces around the address are dropped, but the password is sent exactly as typed.
    const QString email = email_->text().trimmed();
    const QString password = password_->text();
    // Both fields are checked before returning, so an invalid address and an empty password are
    // reported together.
    emailError_ = matchesEmailRe(email) ? std::nullopt : std::optional<QString>(_invalidEmail());
    passwordError_ = password.isEmpty()
                         ? std::optional<QString>(QStringLiteral("Inserisci la password."))
                         : std::nullopt;
    showFieldErrors();
    if (emailError_ || passwordError_)
        return;
    // The lambda holds copies, so the request carries the values that were checked here.
    _start([email, password](AuthController& auth) { return auth.login(email, password); },
           /*offersSave=*/true);
}

void SignInScreen::_submitTotp() {
    if (busy_ || sessionUnread_ || step_ == Step::password || !pendingId_ ||
        code_->text().size() < 6)
        return;
    // `enrolling` tells the controller whether the code confirms a first setup or an ordinary
    // sign-in. Saving can still be offered: the address and password from the first step are kept
    // in their controllers, where _run() reads them.
    _start([pendingId = *pendingId_, code = code_->text(), enrolling = step_ == Step::totpSetup](
               AuthController& auth) { return auth.loginTotp(pendingId, code, enrolling); },
           /*offersSave=*/true);
}

void SignInScreen::_passkey() {
    if (busy_ || sessionUnread_)
        return;
    // No offer to save: no password was typed.
    _start([](AuthController& auth) { return auth.loginPasskey(); }, /*offersSave=*/false);
}

// Reads the session of a sign-in already accepted, without sending credentials again. The
// remembered flag makes the retry offer saving just as the first attempt did, so one begun with a
// passkey still offers nothing.
void SignInScreen::_retrySession() {
    if (busy_ || !sessionUnread_)
        return;
    _start([](AuthController& auth) { return auth.resumeSession(); }, unreadOffersSave_);
}

void SignInScreen::_start(SignInStep step, bool offersSave) {
    busy_ = true;
    error_.reset();
    // Takes the main button's action away before the request begins, so a second press cannot
    // start another.
    refresh();
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and carries on
    // without its Task object.
    _run(std::move(step), offersSave);
}

// `step` is taken by value, so whatever the lambda captured stays alive in the coroutine's frame
// until the request has ended.
QCoro::Task<> SignInScreen::_run(SignInStep step, bool offersSave) {
    // The page may be destroyed while the request is out. After the await nothing of `this` may be
    // touched before this pointer has been checked.
    const QPointer<SignInScreen> self(this);
    LoginResult result = LoginFailed{_accessoNonRiuscito()};
    // Busy ends whatever happens: the controller answers every failure of the service, and a
    // fault of the App still ends as a message here.
    try {
        kit::ProviderContainer& container = kit::ProviderScope::of(this);
        // Looking up the container and starting the request lie inside the try as well, so a throw
        // there also ends as a message.
        QCoro::Task<LoginResult> signIn = step(container.notifier(authProvider));
        if (offersSave) {
            // Read before the await and trimmed like the address that is sent, so the pair matches
            // the request. In a retry the fields are disabled and still hold the accepted pair.
            const CredPair typed{email_->text().trimmed(), password_->text()};
            signIn = offeringSave(container, std::move(signIn), typed, savedPair_);
        }
        result = co_await std::move(signIn);
    } catch (const AppError& error) {
        result = LoginFailed{error.message()};
    } catch (...) {
        // The general message it was given above.
    }
    if (!self)
        co_return;
    _showResult(result, offersSave);
}

// Ends the busy state and acts on the kind of answer. Each branch comes to a refresh(), directly
// or through showStep(), so the buttons get their actions back in all of them.
void SignInScreen::_showResult(const LoginResult& result, bool offersSave) {
    busy_ = false;
    if (std::holds_alternative<LoginOk>(result)) {
        sessionUnread_ = false;
        refresh();
        _goToDestination();
    } else if (const auto* code = std::get_if<LoginTotp>(&result)) {
        // Needed before any code can be sent: _submitTotp() does nothing without a pending id.
        pendingId_ = code->pendingId;
        showStep(Step::totp);
    } else if (const auto* setup = std::get_if<LoginTotpSetup>(&result)) {
        pendingId_ = setup->pendingId;
        enrolmentAddress_ = setup->otpauthUri;
        showStep(Step::totpSetup);
    } else if (const auto* unread = std::get_if<LoginSessionUnread>(&result)) {
        sessionUnread_ = true;
        // Kept for _retrySession(), which no longer knows how the sign-in began.
        unreadOffersSave_ = offersSave;
        error_ = unread->message;
        refresh();
    } else {
        const LoginFailed& failure = std::get<LoginFailed>(result);
        error_ = failure.message;
        if (failure.startOver) {
            // The pending sign-in went with the session: only the first step can go on.
            sessionUnread_ = false;
            pendingId_.reset();
            // Emptied while step_ is still the code step, so the controller's signal refreshes
            // widgets that still exist.
            code_->clear();
            // showStep() ends with its own refresh, hence the return. A failure that already
            // happened on the password step keeps its widgets and goes on to the refresh below.
            if (step_ != Step::password) {
                showStep(Step::password);
                return;
            }
        } else if (step_ != Step::password && !sessionUnread_) {
            // A refused code is emptied for the next try. While the session is unread the code had
            // been accepted, so it is left alone.
            code_->clear();
        }
        refresh();
    }
}

void SignInScreen::_goToDestination() {
    if (kit::Router* router = kit::Router::of(this))
        router->go(destinationFor(redirect_));
}

void SignInScreen::_toggleReveal() {
    // The saved password must not be revealed, so this holds even if the call does not come
    // through the toggle that refresh() has disabled.
    if (savedUntouched_)
        return;
    // The choice outlives a change of step: buildPasswordStep() reads it when it makes the field
    // again.
    passwordShown_ = !passwordShown_;
    if (passwordField_)
        passwordField_->field()->setObscure(!passwordShown_);
    refresh();
}

void SignInScreen::_back() {
    if (step_ != Step::totp)
        return;
    // A new sign-in replaces the session that could not be read.
    sessionUnread_ = false;
    error_.reset();
    // Emptied so that the next code step does not open with digits from this one.
    code_->clear();
    showStep(Step::password);
}

// Fills the form from the store if it holds a pair. The frame keeps its own shared pointer, so the
// store lives through the await even if the page does not.
QCoro::Task<> SignInScreen::_loadSaved() {
    const QPointer<SignInScreen> self(this);
    const std::shared_ptr<SavedCredentials> store =
        kit::ProviderScope::of(this).read(savedCredentialsProvider);
    const std::optional<CredPair> pair = co_await store->load();
    if (!self || !pair)
        co_return;
    // Written to the controllers, not to the fields, so this works even if another step is on show
    // by now.
    email_->setText(pair->email);
    password_->setText(pair->password);
    fromSaved_ = true;
    // Set after the texts: the password field's change handler clears this flag, so a change
    // reported by setText() could not undo it.
    savedUntouched_ = true;
    // Kept so that _run() can hand it to offeringSave() beside the typed pair.
    savedPair_ = pair;
    if (step_ == Step::password)
        refresh();
}

// Clears the store first and the page after it. The address stays in its field; only the password
// is removed.
QCoro::Task<> SignInScreen::_forget() {
    const QPointer<SignInScreen> self(this);
    const std::shared_ptr<SavedCredentials> store =
        kit::ProviderScope::of(this).read(savedCredentialsProvider);
    co_await store->clear();
    if (!self)
        co_return;
    fromSaved_ = false;
    // Nothing saved is left to protect, so the reveal toggle becomes usable again.
    savedUntouched_ = false;
    savedPair_.reset();
    password_->clear();
    if (step_ == Step::password)
        refresh();
}

}  // namespace vellutara
