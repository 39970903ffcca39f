/*
 * Builds the account settings: name and email, password change, two-factor authentication,
 * passkeys and email notifications. The constructor lays out the blocks with buttons that have no
 * handler yet; refresh then decides from record_, state_ and the typed texts which of them can be
 * pressed. The handlers start coroutines that call ProfiloApi and come back to refresh or
 * buildPasskeys to show the result. Each coroutine holds a QPointer to the widget and checks it
 * after waiting, before it touches members. record_ is replaced only by setRecord; after a change
 * the service accepted, the onChanged callback tells the owner that its data is out of date.
 */
#include "screens/profile/account_settings.h"

#include "controls/accessible_role.h"
#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/lucide_icon.h"
#include "controls/qr_code.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_icon_button.h"
#include "controls/v_switch.h"
#include "controls/v_text_field.h"
#include "controls/wrap_layout.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/passkey_service.h"
#include "core/profilo_api.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "models/shared_records.h"
#include "screens/auth/auth_text.h"
#include "state/auth_provider.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr char32_t kPasskeyIcon = lucide::kKeyRound;
constexpr char32_t kRemoveIcon = lucide::kTrash2;
constexpr char32_t kPlatformIcon = lucide::kMonitor;
constexpr char32_t kCrossPlatformIcon = lucide::kSmartphone;
constexpr int kSettingsTitleSize = 14;
constexpr int kSettingsTextSize = 14;

// Pairs a code to look for inside an error's text with the sentence shown in its place. The
// message is kept as UTF-8 bytes and decoded by _err.
struct KnownError {
    const char* code;
    const char* message;
};

// Tried in this order: the first code found in the error's text gives the message.
const KnownError _codes[] = {
    {"wrong_current_password", "Password attuale errata."},
    {"wrong_password", "Password attuale errata."},
    {"new_password_too_short", "La nuova password deve avere almeno 8 caratteri."},
    {"invalid_totp", "Codice non valido, riprova."},
    {"email_taken", "Questa email è già usata da un altro account."},
    {"invalid_email", "Email non valida."},
    {"name_required", "Il nome non può essere vuoto."},
};

QColor mutedColour(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor foregroundColour(const VTokens& tokens) {
    return tokens.foreground;
}

ToneText* sectionNote(const QString& text) {
    return new ToneText(text, {.pixelSize = kSettingsTextSize, .colour = mutedColour});
}

// Holds a field or a button group at the section's field width, or narrower when the
// section is: its height is the child's at the width the child really gets, so a group of
// buttons that wraps inside that width is as tall as its lines.
class Limited : public QWidget {
public:
    // There is no layout here: resizeEvent places the child by hand. The size policy therefore has
    // to announce height-for-width itself, or a parent layout would not ask for it.
    explicit Limited(QWidget* child) : child_(child) {
        child_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The width is capped before the child is asked, because that is the width resizeEvent will
    // give it. Asking with the full width would report too few lines for a wrapping group.
    int heightForWidth(int width) const override {
        const int inner = std::min(width, AccountSettings::kFieldWidth);
        return child_->hasHeightForWidth() ? child_->heightForWidth(inner)
                                           : child_->sizeHint().height();
    }
    QSize sizeHint() const override {
        return {AccountSettings::kFieldWidth, heightForWidth(AccountSettings::kFieldWidth)};
    }
    // The child's least width is capped as well, so a child that asks for more than the field
    // width cannot widen the section.
    QSize minimumSizeHint() const override {
        const QSize least = child_->minimumSizeHint();
        return {std::min(least.width(), AccountSettings::kFieldWidth), least.height()};
    }

protected:
    // Without a layout of its own, the widget has to pass the child's request on to the layout
    // above it, otherwise the old height would remain.
    bool event(QEvent* event) override {
        // The child's hints changed (a wider label, a field that grew).
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::event(event);
    }
    // Only the width is capped. The child gets the full height, which matches what heightForWidth
    // reported for it.
    void resizeEvent(QResizeEvent*) override {
        child_->setGeometry(0, 0, std::min(width(), AccountSettings::kFieldWidth), height());
    }

private:
    QWidget* child_;
};

QWidget* limited(QWidget* widget) {
    return new Limited(widget);
}

// One line of buttons that wraps when the width runs out.
QWidget* buttonGroup(QList<QWidget*> buttons) {
    // The group goes through limited so that its buttons wrap at the field width, in line with the
    // fields above, and not at the full width of the section.
    auto* group = new QWidget;
    auto* layout = new WrapLayout(group, 8, 8);
    for (QWidget* button : buttons) layout->addWidget(button);
    return limited(group);
}

QLabel* plainLabel(const QString& text, double pixelSize, QFont::Weight weight,
                   std::function<QColor(const VTokens&)> colour) {
    auto* label = new QLabel(text);
    // Plain text keeps Qt from reading a text with angle brackets as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(interFont(pixelSize, weight));
    // The colour is passed as a function of the tokens, not as a value, so the palette can be
    // worked out again for another theme.
    followTokens(label, [label, colour = std::move(colour)](const VTokens& tokens) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour(tokens));
        label->setPalette(palette);
    });
    return label;
}

// A block of the section: its title over its body.
QWidget* Sub(const QString& title, QWidget* body) {
    return Named(title,
                 Column{spacing(12),
                        plainLabel(title, kSettingsTitleSize, QFont::DemiBold, foregroundColour),
                        body})
        .build();
}

// A Lucide glyph in the muted colour.
class PasskeyGlyph : public QWidget {
public:
    explicit PasskeyGlyph(char32_t codePoint) : codePoint_(codePoint) {
        setFixedSize(16, 16);
        setAccessibleRole(this, QAccessible::Graphic);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at paint time, so a theme change needs only a repaint.
        paintLucide(painter, QRectF(rect()), codePoint_, 16, VThemeX::v(this).mutedForeground);
    }

private:
    char32_t codePoint_;
};

// The otpauth address as text: muted fill, 6-px corners, "Consolas" at 12 px, wrapping
// anywhere since the address has no spaces.
class UriBox : public QWidget {
public:
    explicit UriBox(const QString& uri) {
        setObjectName(QStringLiteral("otpauth-uri"));
        auto* text = new AuthText(uri, {.family = monospaceFamily(),
                                        .pixelSize = 12,
                                        .lineHeight = 16,
                                        .color = foregroundColour});
        Column{padding(10, 8), text}.applyTo(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VThemeX::v(this).muted);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// One passkey: its glyph, label and day, and the button that removes it at once.
class PasskeyRow : public QWidget {
public:
    PasskeyRow(const Rec& passkey, std::function<void()> onRemove) {
        setAccessibleRole(this, QAccessible::ListItem);
        // The visible text is held to one line and may be cut; the accessible name carries all of
        // it.
        setAccessibleName(passkeyLine(passkey));
        text_ = new ToneText(
            passkeyLine(passkey),
            {.pixelSize = kSettingsTextSize, .maxLines = 1, .colour = foregroundColour});
        remove_ = new VIconButton({.icon = kRemoveIcon,
                                   .onPressed = std::move(onRemove),
                                   .tooltip = QStringLiteral("Rimuovi passkey"),
                                   .size = 28,
                                   .iconSize = 15,
                                   .destructive = true});
        Row{padding(12, 6, 6, 6), spacing(10),
            Align(Qt::AlignVCenter, new PasskeyGlyph(kPasskeyIcon)),
            Flex(1, Align(Qt::AlignVCenter, text_)), Align(Qt::AlignVCenter, remove_)}
            .applyTo(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VThemeX::v(this).border, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path. Moving the path in by half a pixel makes the
        // stroke of a 300-pixel row cover 0 to 1 and 299 to 300, inside the widget instead of half
        // outside it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    ToneText* text_;
    VIconButton* remove_;
};

// The line that gives the secret for typing by hand, the secret in "Consolas".
QWidget* secretLine(const QString& secret) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("totp-secret"));
    // Neither text wraps by itself, so the secret is never broken in the middle: when both do not
    // fit side by side, the layout moves it whole to the next line.
    auto* layout = new WrapLayout(line, 0, 4);
    layout->addWidget(new AuthText(QStringLiteral("Oppure inserisci manualmente questo codice: "),
                                   {.pixelSize = 13, .lineHeight = 18, .wrap = false}));
    layout->addWidget(new AuthText(secret, {.family = monospaceFamily(),
                                            .pixelSize = 13,
                                            .lineHeight = 18,
                                            .weight = QFont::DemiBold,
                                            .color = foregroundColour,
                                            .wrap = false}));
    return line;
}

// The code beside the address and the secret; on a phone the code stands above them, each a
// line of the block's own column.
void addEnrolment(std::vector<Node>& body, const QString& uri, const QString& secret, bool phone) {
    // The code is drawn from the same address that UriBox prints, so scanning and copying lead to
    // the same enrolment.
    const Node qr = Align(Qt::AlignTop, new QrCode(uri, AccountSettings::kQrSide));
    const QString name = QStringLiteral("totp-enrolment");
    if (phone) {
        body.push_back(Named(name, Row{spacing(16), qr, Spacer()}));
        body.push_back(new UriBox(uri));
        body.push_back(secretLine(secret));
        return;
    }
    // The trailing Spacer takes the height left over beside the code, which keeps the address and
    // the secret together at the top.
    body.push_back(Named(
        name,
        Row{spacing(16), qr,
            Flex(1, Column{spacing(10), new UriBox(uri), secretLine(secret), Spacer()}.build())}));
}

}  // namespace

// Looks for the codes in an AppError's message(), or in what() for any other exception. A match
// anywhere is enough: "request failed: invalid_totp" gives "Codice non valido, riprova.". A text
// without a known code is not shown at all; the caller's fallback takes its place.
QString _err(const std::exception& error, const QString& fallback) {
    const auto* known = dynamic_cast<const AppError*>(&error);
    const QString text = known ? known->message() : QString::fromUtf8(error.what());
    for (const KnownError& entry : _codes) {
        if (text.contains(QLatin1String(entry.code)))
            return QString::fromUtf8(entry.message);
    }
    return fallback;
}

QString passkeyDay(const Rec& passkey) {
    // When created_at yields no whole number, 0 is converted instead, so a missing value does not
    // stop the row from being built.
    return epochTime(jsonWhole(passkey.raw("created_at")).value_or(0))
        .date()
        .toString(QStringLiteral("dd/MM/yyyy"));
}

QString passkeyLine(const Rec& passkey) {
    // An empty label is replaced by "Passkey", so the line does not begin with the dash.
    const QString label = passkey.s("label");
    return (label.isEmpty() ? QStringLiteral("Passkey") : label) + QStringLiteral(" — ") +
           passkeyDay(passkey);
}

AccountSettings::AccountSettings(Rec record, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent),
      record_(std::move(record)),
      onChanged_(std::move(onChanged)),
      name_(new VTextController(record_.s("name"), this)),
      email_(new VTextController(record_.s("email"), this)),
      currentPassword_(new VTextController({}, this)),
      newPassword_(new VTextController({}, this)),
      confirmPassword_(new VTextController({}, this)),
      code_(new VTextController({}, this)),
      disablePassword_(new VTextController({}, this)),
      phone_(new PhoneObserver(this)) {
    // Read from the record once. setRecord leaves this flag alone, so from here on the switch
    // follows setNotify.
    state_.notify = record_.b("notifyEmailEnabled");
    // The enrolment lays itself out anew when the window crosses the phone width.
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        // The view itself has not changed, so buildTotp would return early. Clearing totpShown_
        // makes it build the body again with the other arrangement.
        if (totpShown_ == TotpView::setup) {
            totpShown_.reset();
            refresh();
        }
    });
    for (VTextController* typed : {name_, email_, currentPassword_, newPassword_, confirmPassword_,
                                   code_, disablePassword_}) {
        // Any typed character may change which buttons can be pressed. refresh uses widgets that
        // are created further down, so no text may change before the constructor is done.
        connect(typed, &VTextController::changed, this, [this] { refresh(); });
    }

    // Only an empty column for now; buildTotp fills it when refresh first runs.
    QWidget* totp = Keep(totpHost_, Column{}).build();
    const QList<QWidget*> subs{
        Sub(QStringLiteral("Dati account"), accountBlock()),
        Sub(QStringLiteral("Cambio password"), passwordBlock()),
        Sub(QStringLiteral("Autenticazione a due fattori"), totp),
        Sub(QStringLiteral("Passkey"), passkeyBlock()),
        Sub(QStringLiteral("Notifiche"), notifyBlock()),
    };
    std::vector<Node> blocks;
    for (QWidget* sub : subs) {
        // The separator goes before every block but the first, so five blocks get four dividers
        // and none stands at either end.
        if (sub != subs.first()) {
            blocks.push_back(Gap(kSubGap));
            blocks.push_back(new VDivider);
            blocks.push_back(Gap(kSubGap));
        }
        blocks.push_back(sub);
    }
    Column{Flex(1, new VSection({.title = QStringLiteral("Impostazioni account"),
                                 .child = Column(blocks).build(),
                                 .padding = kSectionPadding}))}
        .applyTo(this);
    // Runs on an empty state and so hides the passkey list, while refresh builds the two-factor
    // body and installs the first handlers. Both need the blocks above to exist.
    buildPasskeys();
    refresh();
}

AccountSettings::~AccountSettings() = default;

// The record has priority over an enrolment in progress: once it says two-factor is enabled, the
// setup view goes away even if state_.setup is still true.
AccountSettings::TotpView AccountSettings::totpView() const {
    if (record_.b("totpEnabled"))
        return TotpView::enabled;
    return state_.setup ? TotpView::setup : TotpView::off;
}

// The typed texts are left as they are and only compared again. After a save, a record equal to
// the two fields leaves "Salva dati account" without a handler.
void AccountSettings::setRecord(Rec record) {
    record_ = std::move(record);
    refresh();
}

void AccountSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The list is loaded on the first show only, and not in the constructor, because api() finds
    // its provider through the widget's place in the window.
    if (loaded_)
        return;
    loaded_ = true;
    _loadPasskeys();
}

// Looked up at each call instead of being stored, so the widget must already sit under a
// ProviderScope when an action starts.
std::shared_ptr<const ProfiloApi> AccountSettings::api() const {
    return kit::ProviderScope::of(this).read(profiloApiProvider);
}

void AccountSettings::changed() {
    // The copy keeps the function alive for the whole call, even if the owner replaces or destroys
    // the member from inside it.
    const std::function<void()> callback = onChanged_;
    if (callback)
        callback();
}

QWidget* AccountSettings::accountBlock() {
    // Made without a handler, like the other buttons of the section: refresh is the one place that
    // decides when a press is possible.
    saveAccount_ = new VButton({.label = QStringLiteral("Salva dati account"),
                                .variant = VVariant::primary,
                                .offered = false});
    return Column{
        spacing(12),
        limited(new LField(QStringLiteral("Nome"),
                           new VTextField({.controller = name_, .offered = false}))),
        limited(new LField(QStringLiteral("Email"),
                           new VTextField({.controller = email_,
                                           .keyboardType = Qt::ImhEmailCharactersOnly,
                                           .offered = false}))),
        sectionNote(QStringLiteral("L'email è anche il tuo indirizzo di login — cambiarla "
                                   "non richiede riconferma.")),
        buttonGroup({saveAccount_})}
        .build();
}

QWidget* AccountSettings::passwordBlock() {
    std::vector<Node> body{spacing(10)};
    const std::pair<VTextController*, QString> fields[] = {
        {currentPassword_, QStringLiteral("Password attuale")},
        {newPassword_, QStringLiteral("Nuova password")},
        {confirmPassword_, QStringLiteral("Conferma nuova password")},
    };
    for (const auto& [controller, placeholder] : fields) {
        body.push_back(limited(new VTextField({.controller = controller,
                                               .placeholder = placeholder,
                                               .obscure = true,
                                               .offered = false})));
    }
    updatePassword_ = new VButton({.label = QStringLiteral("Aggiorna password"),
                                   .variant = VVariant::primary,
                                   .offered = false});
    body.push_back(Gap(2));
    body.push_back(buttonGroup({updatePassword_}));
    return Column(body).build();
}

void AccountSettings::buildTotp() {
    const TotpView view = totpView();
    // refresh comes through here on every typed character. Rebuilding each time would destroy the
    // field being typed in and lose its focus, so an unchanged view is left alone.
    if (totpShown_ == view)
        return;
    totpShown_ = view;
    if (totpBody_) {
        // Hidden at once, deleted later: the rebuild can be started by an action of the button
        // inside this body, whose press may still be on the stack.
        totpBody_->hide();
        totpBody_->deleteLater();
    }
    // The old button goes away with the old body. Each case below assigns a new one, which
    // buttonGroup and refresh then rely on; a new TotpView value would have to do the same.
    totpAction_ = nullptr;
    std::vector<Node> body{spacing(10)};
    switch (view) {
        case TotpView::enabled:
            body.push_back(sectionNote(QStringLiteral("2FA attiva su questo account.")));
            body.push_back(limited(
                new VTextField({.controller = disablePassword_,
                                .placeholder = QStringLiteral("Password attuale (per disattivare)"),
                                .obscure = true,
                                .offered = false})));
            totpAction_ = new VButton({.label = QStringLiteral("Disattiva 2FA"),
                                       .variant = VVariant::outline,
                                       .offered = false});
            break;
        case TotpView::off:
            body.push_back(
                sectionNote(QStringLiteral("Non attiva. Aggiunge un codice usa-e-getta "
                                           "(app authenticator) al login.")));
            totpAction_ = new VButton({.label = QStringLiteral("Attiva 2FA"),
                                       .variant = VVariant::primary,
                                       .offered = false});
            break;
        case TotpView::setup:
            body.push_back(sectionNote(
                QStringLiteral("Inquadra questo codice con la tua app authenticator (Google "
                               "Authenticator, Authy, ecc.), poi inserisci il codice a 6 cifre "
                               "generato.")));
            addEnrolment(body, state_.otpauthUrl.value_or(QString()),
                         state_.secretBase32.value_or(QString()), phone_->isPhone());
            // The controller belongs to the section and not to the field, so digits already typed
            // survive when the body is rebuilt at the phone width.
            body.push_back(
                limited(new VTextField({.controller = code_,
                                        .placeholder = QStringLiteral("Codice a 6 cifre"),
                                        .keyboardType = Qt::ImhDigitsOnly,
                                        .offered = false})));
            totpAction_ = new VButton({.label = QStringLiteral("Conferma e attiva"),
                                       .variant = VVariant::primary,
                                       .offered = false});
            break;
    }
    body.push_back(buttonGroup({totpAction_}));
    totpBody_ = Column(body).build();
    totpHost_->addWidget(totpBody_);
}

QWidget* AccountSettings::passkeyBlock() {
    QWidget* list =
        Named(QStringLiteral("passkey-list"), Keep(passkeyList_, Column{spacing(6)})).build();
    setAccessibleRole(list, QAccessible::List);
    list->setAccessibleName(QStringLiteral("Passkey"));
    // Kept so that buildPasskeys can hide the list together with its wrapper when there is nothing
    // in it.
    passkeyHost_ = limited(list);
    platformPasskey_ = new VButton({.label = QStringLiteral("Salva su questo computer (Linux)"),
                                    .icon = kPlatformIcon,
                                    .variant = VVariant::outline,
                                    .size = VSize::sm,
                                    .offered = false});
    crossPlatformPasskey_ = new VButton({.label = QStringLiteral("Chiave di sicurezza o telefono"),
                                         .icon = kCrossPlatformIcon,
                                         .variant = VVariant::outline,
                                         .size = VSize::sm,
                                         .offered = false});
    return Column{spacing(10),
                  sectionNote(QStringLiteral(
                      "Accedi senza password usando l'impronta digitale, il riconoscimento "
                      "facciale o la chiave di sicurezza del tuo dispositivo. Puoi averne più di "
                      "una (es. telefono e computer).")),
                  passkeyHost_, limited(Keep(passkeyErrorHost_, Column{}).build()),
                  buttonGroup({platformPasskey_, crossPlatformPasskey_})}
        .build();
}

QWidget* AccountSettings::notifyBlock() {
    const QString caption = QStringLiteral("Ricevi notifiche via email");
    // Starts from state_.notify, which the constructor has to set before it builds this block.
    notifySwitch_ = new VSwitch({.value = state_.notify});
    QWidget* row =
        Row{spacing(10), notifySwitch_,
            Flex(1, plainLabel(caption, kSettingsTextSize, QFont::Normal, foregroundColour))}
            .build();
    UiFieldLabel::set(row, caption);
    return row;
}

// Shows state_.passkeys and state_.passkeyError from scratch: old rows and the old failure go,
// then new ones are made. It loads nothing itself, so callers change the state first.
void AccountSettings::buildPasskeys() {
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The item can go at once; the row is deleted later because its own remove button may have led
    // here.
    while (QLayoutItem* item = passkeyList_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const Rec& passkey : state_.passkeys) {
        // Only the id is captured. The loop's record belongs to state_.passkeys, which the next
        // load replaces.
        const qint64 id = passkey.i("id");
        passkeyList_->addWidget(new PasskeyRow(passkey, [this, id] { removePasskey(id); }));
    }
    // Hides the wrapper too, so an empty list takes no place between the note and the buttons.
    passkeyHost_->setVisible(!state_.passkeys.empty());

    if (passkeyErrorView_) {
        // Later: its "Riprova" may be the press running now.
        passkeyErrorView_->hide();
        passkeyErrorView_->deleteLater();
        passkeyErrorView_ = nullptr;
    }
    if (!state_.passkeyError)
        return;
    // Kept from the assistant like every other control of the security blocks.
    passkeyErrorView_ = new StatusView<Rec>({.error = StatusError(*state_.passkeyError),
                                             .builder = [](const Rec&) { return new QWidget; },
                                             .onRetry = [this] { retryPasskeys(); },
                                             .retryOffered = false});
    // Against the left edge, in line with the text above and the buttons below.
    passkeyErrorHost_->addWidget(passkeyErrorView_, 0, Qt::AlignLeft);
}

void AccountSettings::retryPasskeys() {
    // Clearing the error and rebuilding first takes the failure off the screen while the new
    // request runs; _loadPasskeys rebuilds again with its result.
    state_.passkeyError.reset();
    buildPasskeys();
    _loadPasskeys();
}

// Every control that depends on the flags or on what is typed, after any change of them.
void AccountSettings::refresh() {
    // Has to come first, because the code below reads totpShown_ and sets the handler on
    // totpAction_, and both may be replaced here.
    buildTotp();
    const bool idle = !state_.busy;
    const QString name = name_->text();
    const QString email = email_->text();
    // The comparison uses the text as typed, while the emptiness test below trims it. A space
    // added at the end therefore counts as an edit, but a name made only of spaces cannot be
    // saved.
    const bool edited = name != record_.s("name") || email != record_.s("email");
    const bool filled = !name.trimmed().isEmpty() && !email.trimmed().isEmpty();
    saveAccount_->setOnPressed(idle && edited && filled ? std::function<void()>([this] {
        _run([this] { return saveAccountData(); },
             QStringLiteral("Impossibile aggiornare i dati account."));
    })
                                                        : nullptr);

    // Only checks that all three are filled. Whether the two new ones agree is tested on the
    // press, where the user can be told about it.
    const bool passwords = !currentPassword_->text().isEmpty() && !newPassword_->text().isEmpty() &&
                           !confirmPassword_->text().isEmpty();
    updatePassword_->setOnPressed(
        idle && passwords ? std::function<void()>([this] { pressChangePassword(); }) : nullptr);

    std::function<void()> totp;
    // Dereferencing is valid because buildTotp has just given totpShown_ a value. When a case's
    // condition fails, totp stays empty and the button loses its handler.
    switch (*totpShown_) {
        case TotpView::enabled:
            if (idle && !disablePassword_->text().isEmpty()) {
                totp = [this] {
                    _run([this] { return disableTotp(); },
                         QStringLiteral("Impossibile disattivare la 2FA."));
                };
            }
            break;
        case TotpView::off:
            if (idle) {
                totp = [this] {
                    _run([this] { return initTotp(); },
                         QStringLiteral("Impossibile avviare l'attivazione 2FA."));
                };
            }
            break;
        case TotpView::setup:
            // Five characters leave the button without a handler and six give it one. Whether the
            // code is right is for confermaTotp to answer.
            if (idle && code_->text().size() == 6) {
                totp = [this] {
                    _run([this] { return confirmTotp(); }, QStringLiteral("Codice non valido."));
                };
            }
            break;
    }
    totpAction_->setOnPressed(std::move(totp));

    // Passkeys have a flag of their own, so waiting for one does not block the account, password
    // and two-factor buttons, nor the other way round.
    const bool passkeyIdle = !state_.passkeyBusy;
    platformPasskey_->setLoading(state_.passkeyBusy);
    platformPasskey_->setOnPressed(
        passkeyIdle ? std::function<void()>([this] { _addPasskey(QStringLiteral("platform")); })
                    : nullptr);
    crossPlatformPasskey_->setOnPressed(passkeyIdle ? std::function<void()>([this] {
        _addPasskey(QStringLiteral("cross-platform"));
    })
                                                    : nullptr);

    notifySwitch_->setValue(state_.notify);
    notifySwitch_->setOnChanged(
        idle ? std::function<void(bool)>([this](bool value) { setNotify(value); }) : nullptr);
}

// Wraps one action in the shared busy state: sets the flag, waits, reports a failure with the
// fallback wording, then clears the flag. Both parameters are taken by value because the coroutine
// goes on after the caller's temporaries are gone. While it waits, refresh gives no handler to the
// other _run actions, so they do not overlap.
QCoro::Task<> AccountSettings::_run(std::function<QCoro::Task<>()> action, QString fallback) {
    const QPointer<AccountSettings> self(this);
    // Lives in the coroutine's frame, so it covers the whole wait and ends with the coroutine on
    // every path.
    const kit::SaveInFlight inFlight(this);
    state_.busy = true;
    refresh();
    try {
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (const std::exception& error) {
        // Comes before the check on self and reports through inFlight instead of this, so a
        // failure is still told when the section has been closed meanwhile.
        tellSaveEnded(inFlight, _err(error, fallback), true);
    }
    if (!self)
        co_return;
    // Reached after success and after a caught failure alike, so an error does not leave the
    // buttons blocked.
    state_.busy = false;
    refresh();
}

// Catches nothing itself: an exception from the request passes through the co_await to _run, which
// words it. The lines after the wait therefore run only on success. The other actions given to
// _run work the same way.
QCoro::Task<> AccountSettings::saveAccountData() {
    const QPointer<AccountSettings> self(this);
    // As typed: a space the user put in is theirs to keep.
    QCoro::Task<> request = api()->aggiornaDati(name_->text(), email_->text());
    co_await std::move(request);
    if (!self)
        co_return;
    toast(this, QStringLiteral("Dati account aggiornati."));
    changed();
    // The session's user (the top bar's name) follows the new data.
    QCoro::Task<> session = kit::ProviderScope::of(this).notifier(authProvider).refresh();
    co_await std::move(session);
}

void AccountSettings::pressChangePassword() {
    // Tested before _run, so a mismatch sends no request and never sets the busy flag.
    if (newPassword_->text() != confirmPassword_->text()) {
        toast(this, QStringLiteral("Le due password non coincidono."), {.error = true});
        return;
    }
    _run([this] { return changePassword(); }, QStringLiteral("Impossibile cambiare la password."));
}

QCoro::Task<> AccountSettings::changePassword() {
    const QPointer<AccountSettings> self(this);
    QCoro::Task<> request = api()->cambiaPassword(currentPassword_->text(), newPassword_->text());
    co_await std::move(request);
    if (!self)
        co_return;
    toast(this, QStringLiteral("Password aggiornata."));
}

QCoro::Task<> AccountSettings::initTotp() {
    const QPointer<AccountSettings> self(this);
    QCoro::Task<Rec> request = api()->avviaTotp();
    const Rec setup = co_await std::move(request);
    if (!self)
        co_return;
    // The address and the secret are stored before refresh, because buildTotp reads both while it
    // builds the setup view. Setting the flag alone first would draw an empty code.
    state_.otpauthUrl = setup.s("otpauthUrl");
    state_.secretBase32 = setup.s("secretBase32");
    state_.setup = true;
    refresh();
}

QCoro::Task<> AccountSettings::confirmTotp() {
    const QPointer<AccountSettings> self(this);
    QCoro::Task<> request = api()->confermaTotp(code_->text());
    co_await std::move(request);
    if (!self)
        co_return;
    toast(this, QStringLiteral("2FA attivata."));
    // With the flag off, totpView depends on record_ alone. "2FA attiva" appears once changed()
    // has led the owner to pass in a record with totpEnabled set.
    state_.setup = false;
    // Enrolled: the secret has no further use here.
    state_.otpauthUrl.reset();
    state_.secretBase32.reset();
    refresh();
    changed();
}

// Touches no local state on success. The view stays on "enabled" until the owner, told by
// changed(), hands over a record that says otherwise.
QCoro::Task<> AccountSettings::disableTotp() {
    const QPointer<AccountSettings> self(this);
    QCoro::Task<> request = api()->disattivaTotp(disablePassword_->text());
    co_await std::move(request);
    if (!self)
        co_return;
    toast(this, QStringLiteral("2FA disattivata."));
    changed();
}

QCoro::Task<> AccountSettings::_addPasskey(QString kind) {
    // Registering a passkey needs an exchange with the service that this platform's passkey
    // service cannot start; the kind would travel with it.
    Q_UNUSED(kind);
    const QPointer<AccountSettings> self(this);
    state_.passkeyBusy = true;
    refresh();
    QCoro::Task<std::optional<QString>> asking = PasskeyService::accedi();
    const std::optional<QString> refusal = co_await std::move(asking);
    if (!self)
        co_return;
    state_.passkeyBusy = false;
    refresh();
    if (refusal) {
        toast(this, *refusal, {.error = true});
        co_return;
    }
    toast(this, QStringLiteral("Passkey aggiunta."));
    _loadPasskeys();
}

// Started directly and not through _run, so it deals with its own failures and leaves the busy
// flag alone.
QCoro::Task<> AccountSettings::_loadPasskeys() {
    const QPointer<AccountSettings> self(this);
    std::vector<Rec> passkeys;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<Rec>> request = api()->passkeys();
        passkeys = co_await std::move(request);
    } catch (...) {
        // Kept as a pointer so that success and failure share the check on self and the rebuild
        // below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A list that could not be read is not shown as empty: the failure takes its place.
    state_.passkeys = std::move(passkeys);
    state_.passkeyError.reset();
    // On a failure the local vector is still empty, so the list is hidden and the error view
    // appears; on success the reset above removes an earlier error.
    if (failure)
        state_.passkeyError = StatusError(failure).text();
    buildPasskeys();
}

// The row stays in place until the service has answered. A failure only shows a toast and leaves
// the list as it was.
QCoro::Task<> AccountSettings::removePasskey(qint64 id) {
    const QPointer<AccountSettings> self(this);
    try {
        QCoro::Task<> request = api()->eliminaPasskey(id);
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Impossibile rimuovere la passkey."), {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    toast(this, QStringLiteral("Passkey rimossa."));
    // Reads the list again instead of erasing one entry here, so the rows show what the service
    // now holds.
    _loadPasskeys();
}

QCoro::Task<> AccountSettings::setNotify(bool value) {
    const QPointer<AccountSettings> self(this);
    // The switch moves at once, before the service answers, and is turned back if the request
    // fails: switching on sets true here, and a failure puts false back together with the toast.
    state_.notify = value;
    refresh();
    try {
        QCoro::Task<> request = api()->impostaNotificheEmail(value);
        co_await std::move(request);
    } catch (const std::exception&) {
        // The wait may have ended in the exception, so the widget has to be checked here as well
        // as on the normal path.
        if (!self)
            co_return;
        state_.notify = !value;
        refresh();
        toast(this, QStringLiteral("Impossibile aggiornare la preferenza."), {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    toast(this, value ? QStringLiteral("Notifiche email attivate.")
                      : QStringLiteral("Notifiche email disattivate."));
}

}  // namespace vellutara
