/*
 * Shows one chat engine's accounts and carries each one through rename, removal and a browser
 * sign-in that ends with a pasted code. The section watches the account list once it is shown
 * inside a provider scope, and turns each record into a panel kept by id. Panels hold their own
 * state and redraw from it, while their coroutines call the service and then invalidate the list
 * provider, so new data comes back down through the section's refresh to setRecord. A panel can be
 * destroyed while a request is running, so what is needed afterwards is copied or guarded before
 * the wait.
 */
#include "screens/connettori/engine_section.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/v_text_field.h"
#include "core/lucide_icons.h"
#include "core/motori_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "screens/connettori/connettori_parts.h"
#include "screens/connettori/motori.h"
#include "screens/connettori/open_url.h"

#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

// The one status that counts as signed in when a panel is drawn. With any other value, rebuild()
// offers the sign-in, and the difference between "error" and the rest shows in the badge.
const QString kLinked = QStringLiteral("linked");

// Handed to ToneText as a function and not as a finished colour, so the colour is taken from
// whichever tokens it is called with.
QColor _engineMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor _danger(const VTokens& tokens) {
    return tone::destructive(tokens);
}

ToneText* _mutedText(const QString& text, double size = text_size::kBody) {
    return new ToneText(text, {.pixelSize = size, .colour = _engineMuted});
}

// A failure's text inside a sentence that ends with its own full stop.
QString _reason(const std::exception& error) {
    // Callers add their own full stop after the text. "Rete assente." becomes "Rete assente" here
    // and ends with one stop again in the toast; a text ending in "..." loses all three.
    QString text = apiMessage(error);
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

QString _steps() {
    return QStringLiteral(
        "1. Si è aperto un nuovo separatore per accedere — se non si è aperto, apri il link "
        "manualmente.\n2. Accedi e autorizza — alla fine ti verrà mostrato un codice, "
        "copialo.\n3. Incollalo qui sotto e conferma.");
}

QWidget* _stateBadge(const QString& status) {
    if (status == kLinked)
        return new VBadgeUi(QStringLiteral("collegato"));
    // An error and an unknown or empty status both lead to the sign-in, but they read differently:
    // the first gets the destructive badge, the others fall through to "da collegare".
    if (status == u"error")
        return new VBadgeUi(QStringLiteral("errore"), /*destructive=*/true);
    return new VBadge({.label = QStringLiteral("da collegare")});
}

QWidget* _window(const QString& key, const Rec& window) {
    auto* box = new BorderedBox;
    box->setObjectName(QStringLiteral("limite-") + key);
    // The badge text also decides its look: "disponibile" gets the plain badge, and any other text
    // the destructive one. A change to that wording in windowBadge has to be matched in the
    // comparison below.
    const QString badge = motori::windowBadge(window);
    Row{padding(14, 10), spacing(12),
        Flex(1, Column{spacing(2),
                       new ToneText(motori::windowLabel(key),
                                    {.pixelSize = text_size::kBody, .weight = QFont::Medium}),
                       _mutedText(motori::windowLine(window), text_size::kCaption)}
                    .build()),
        Align(Qt::AlignVCenter, new VBadgeUi(badge, badge != u"disponibile"))}
        .applyTo(box);
    return box;
}

// The provider scope above `widget`, kept for work that may outlive the widget.
QPointer<kit::ProviderScope> _scope(const QWidget* widget) {
    return QPointer<kit::ProviderScope>(kit::ProviderScope::above(widget));
}

// Marks the engine's list as stale, which brings the section's refresh() round again through its
// watch. The QPointer is null once the scope has been destroyed, and then there is no list left to
// read again.
void _reread(const QPointer<kit::ProviderScope>& scope, const QString& engine) {
    if (scope)
        scope->container().invalidate(engineInstallationsProvider(engine));
}

}  // namespace

// The usageLimits flag here is what makes follow() watch the rate limits and lets showLimits()
// show its block. The newLabel text is sent by add() for each new account, so two added in a row
// are requested under the same label until renamed.
EngineSectionParams EngineSectionParams::claudeCode() {
    return {.engine = motori::kClaudeCode,
            .title = QStringLiteral("Claude Code (la tua chat AI)"),
            .icon = lucide::kSparkles,
            .intro = QStringLiteral(
                "Login personale — usi il tuo abbonamento Claude, non uno condiviso "
                "dall'azienda. Puoi collegare più account: qualunque installazione usi, la chat "
                "resta la stessa."),
            .codeLabel = QStringLiteral("Incolla qui il codice mostrato dopo l'accesso"),
            .signInLabel = QStringLiteral("Accedi con Claude Code"),
            .newLabel = QStringLiteral("Account Claude Code"),
            .usageLimits = true};
}

// With usageLimits false the rate limits are not watched, and the limits block, though built with
// the rest of the content, stays hidden.
EngineSectionParams EngineSectionParams::antigravity() {
    return {
        .engine = motori::kAntigravity,
        .title = QStringLiteral("Antigravity (Google) — la tua chat AI"),
        .icon = lucide::kRocket,
        .intro = QStringLiteral(
            "Login personale — usi i tuoi account Google, non uno condiviso dall'azienda. "
            "Puoi collegare più account: qualunque installazione usi, la chat resta la "
            "stessa."),
        .codeLabel = QStringLiteral("Incolla qui il codice di autorizzazione mostrato da Google"),
        .signInLabel = QStringLiteral("Accedi con Google"),
        .newLabel = QStringLiteral("Account Antigravity"),
        .usageLimits = false};
}

// ---- Installation -------------------------------------------------------------------------

Installation::Installation(const EngineSectionParams& params, Rec record, QWidget* parent)
    : QWidget(parent), params_(params), record_(std::move(record)) {
    // The id makes the object name distinct, so one panel can be told from another in the widget
    // tree.
    setObjectName(QStringLiteral("installazione-") + QString::number(record_.id()));
    // Created but not started: start() sets it running once there is a deadline to count down to,
    // and clearPending() stops it.
    ticker_ = new QTimer(this);
    ticker_->setInterval(kTickMs);
    connect(ticker_, &QTimer::timeout, this, [this] { tick(); });
    auto* box = new BorderedBox;
    column_ = new QVBoxLayout(box);
    column_->setContentsMargins(14, 12, 14, 12);
    Column{box}.applyTo(this);
    // Comes last because rebuild() adds its content to column_, which has to exist by then.
    rebuild();
}

Installation::~Installation() = default;

// Called for each panel whenever the list is drawn again. An unchanged record returns early, so a
// field being typed in is not replaced under the user's cursor; a changed one redraws, and the
// drafts come back from label_ and code_.
void Installation::setRecord(const Rec& record) {
    if (record.json() == record_.json())
        return;
    record_ = record;
    rebuild();
}

// Without a pending sign-in this is false whatever remaining_ holds, so the 0 left by
// clearPending() is not taken for an expired attempt.
bool Installation::isExpired() const {
    return pending_ && motori::isExpired(remaining_);
}

// Reads the remaining time stored by start() or the last tick, not the clock, so the text and
// isExpired() agree within one redraw.
QString Installation::countdownLine() const {
    if (!pending_)
        return {};
    return isExpired() ? QStringLiteral("Tempo scaduto — riprova dall'inizio.")
                       : QStringLiteral("Scade tra ") + motori::countdownText(remaining_);
}

QString Installation::pendingUrl() const {
    return pending_ ? pending_->s("url") : QString();
}

// Throws away the panel's content and builds it again from the fields, which makes those fields
// the single source of what is shown. Anything that must survive a redraw has to be kept in a
// member, as label_ and code_ are, and not in a widget.
void Installation::rebuild() {
    if (content_) {
        // Often reached from a click on a button inside this very content, so deleting it at once
        // would destroy the button while its handler is running. Deletion waits for the event
        // loop, and hiding keeps the old content from showing beside the new.
        content_->hide();
        content_->deleteLater();
    }
    // These three point into the content just discarded. They are cleared first because the new
    // content may not have them: outside editing there is no save button, and without a pending
    // attempt no countdown or confirm button.
    countdown_ = nullptr;
    confirm_ = nullptr;
    save_ = nullptr;
    // A linked account shows the sign-in too when a new login was asked for. With status "linked"
    // and reLogin_ true the flow appears; once clearPending() resets the flag, the next redraw
    // brings back "Rifai login".
    const bool signIn = record_.s("status") != kLinked || reLogin_;
    QWidget* below = nullptr;
    if (signIn) {
        below = loginFlow();
    } else {
        below = Row{new VButton({.onPressed =
                                     [this] {
                                         // Changes only what the panel shows. The service hears
                                         // nothing until the sign-in button that now appears is
                                         // pressed.
                                         reLogin_ = true;
                                         rebuild();
                                     },
                                 .label = QStringLiteral("Rifai login"),
                                 .icon = lucide::kKeyRound,
                                 .variant = VVariant::outline,
                                 .size = VSize::sm}),
                    Spacer()}
                    .build();
    }
    content_ = Column{spacing(12), topLine(), below}.build();
    column_->addWidget(content_);
}

QWidget* Installation::topLine() {
    QWidget* first = nullptr;
    if (editing_) {
        // The field starts from the draft and not from the record, so a redraw in the middle of
        // editing, such as one caused by setRecord(), keeps what was typed.
        auto* field = new VTextField({.initialValue = label_,
                                      .placeholder = QStringLiteral("Nome dell'account"),
                                      .autofocus = true,
                                      .onSubmitted =
                                          [this](const QString&) {
                                              // Enter bypasses the save button, so the check for a
                                              // blank label that updateSave() makes for the button
                                              // is repeated here.
                                              if (!label_.trimmed().isEmpty())
                                                  rename();
                                          },
                                      .onChanged =
                                          [this](const QString& text) {
                                              label_ = text;
                                              updateSave();
                                          }});
        // Made without a handler; updateSave() below gives it one if the draft allows, and does so
        // again on each keystroke.
        save_ = new VButton(
            {.label = QStringLiteral("Salva"), .variant = VVariant::primary, .size = VSize::sm});
        auto* annulla = new VButton({.onPressed =
                                         [this] {
                                             editing_ = false;
                                             // Drops the draft, so label_ matches the stored label
                                             // again.
                                             label_ = record_.s("label");
                                             rebuild();
                                         },
                                     .label = QStringLiteral("Annulla"),
                                     .variant = VVariant::ghost,
                                     .size = VSize::sm});
        updateSave();
        first = Row{spacing(8), Flex(1, field), Align(Qt::AlignVCenter, save_),
                    Align(Qt::AlignVCenter, annulla)}
                    .build();
    } else {
        auto* label = new ToneText(record_.s("label"), {.pixelSize = text_size::kBody,
                                                        .weight = QFont::Medium,
                                                        .maxLines = 1,
                                                        .wrap = QTextOption::NoWrap});
        label->setObjectName(QStringLiteral("installazione-nome"));
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* pencil = new VIconButton({.icon = lucide::kPencil,
                                        .onPressed =
                                            [this] {
                                                // Has to be set before the redraw, because the field
                                                // built there takes its first text from label_.
                                                label_ = record_.s("label");
                                                editing_ = true;
                                                rebuild();
                                            },
                                        .tooltip = QStringLiteral("Rinomina"),
                                        .size = 26,
                                        .iconSize = 14});
        first = Row{spacing(6), Align(Qt::AlignVCenter, label), Align(Qt::AlignVCenter, pencil),
                    Spacer()}
                    .build();
    }
    auto* second = _mutedText(motori::installationLine(record_), text_size::kSmall);
    second->setObjectName(QStringLiteral("installazione-stato"));
    QWidget* badge = _stateBadge(record_.s("status"));
    badge->setObjectName(QStringLiteral("installazione-badge"));
    auto* removeButton = new VIconButton({.icon = lucide::kTrash2,
                                          .onPressed = [this] { remove(); },
                                          .tooltip = QStringLiteral("Rimuovi"),
                                          .destructive = true});
    return Row{spacing(10), Flex(1, Column{spacing(4), first, second}.build()),
               Align(Qt::AlignTop, Row{spacing(6), Align(Qt::AlignVCenter, badge),
                                       Align(Qt::AlignVCenter, removeButton)}
                                       .build())}
        .build();
}

// Has two forms: a lone sign-in button before an attempt, and afterwards the box with steps, link,
// countdown and code field. It builds from pending_, remaining_ and code_ without changing them.
QWidget* Installation::loginFlow() {
    if (!pending_) {
        return Row{new VButton({.onPressed = [this] { start(); },
                                .label = params_.signInLabel,
                                .icon = lucide::kKeyRound,
                                .variant = VVariant::primary,
                                .size = VSize::sm}),
                   Spacer()}
            .build();
    }
    // Taken once for the whole box: the colour of the countdown and whether the code field is
    // enabled are fixed at construction. That is why tick() rebuilds when this value flips instead
    // of just changing the text.
    const bool expired = isExpired();
    countdown_ =
        expired ? new ToneText(countdownLine(), {.pixelSize = text_size::kSmall, .colour = _danger})
                : _mutedText(countdownLine(), text_size::kSmall);
    countdown_->setObjectName(QStringLiteral("installazione-scadenza"));
    auto* link = new VButton({.onPressed =
                                  [this] {
                                      if (!openUrl(pendingUrl()))
                                          toast(this,
                                                QStringLiteral("Impossibile aprire il link: ") +
                                                    kOpenUrlFailure + QLatin1Char('.'),
                                                {.error = true});
                                  },
                              .label = QStringLiteral("Apri il link"),
                              .icon = lucide::kExternalLink,
                              .variant = VVariant::link,
                              .size = VSize::sm});
    // The code signs an account in: it stays out of the assistant's view of the screen, whose
    // description the service keeps with the conversation.
    auto* code = new VTextField({.initialValue = code_,
                                 .placeholder = QStringLiteral("Codice di autorizzazione"),
                                 .onSubmitted =
                                     [this](const QString&) {
                                         // Enter in the field calls confirm() directly, so it
                                         // needs the same conditions that updateConfirm() applies
                                         // to the button.
                                         if (!isExpired() && !code_.trimmed().isEmpty())
                                             confirm();
                                     },
                                 .onChanged =
                                     [this](const QString& text) {
                                         code_ = text;
                                         updateConfirm();
                                     },
                                 .enabled = !expired,
                                 .offered = false});
    confirm_ = new VButton({.label = QStringLiteral("Conferma codice"),
                            .variant = VVariant::primary,
                            .size = VSize::sm});
    // Run after the button exists and before it is shown, since a redraw may bring back a code
    // already typed.
    updateConfirm();
    auto* annulla = new VButton({.onPressed = [this] { cancel(); },
                                 .label = QStringLiteral("Annulla"),
                                 .variant = VVariant::ghost,
                                 .size = VSize::sm});
    auto* box = new BorderedBox;
    box->setObjectName(QStringLiteral("installazione-accesso"));
    Column{padding(14, 12),
           spacing(10),
           _mutedText(_steps(), text_size::kSmall),
           Row{link, Spacer()},
           countdown_,
           new LField(params_.codeLabel, code),
           Row{spacing(8), confirm_, annulla, Spacer()}}
        .applyTo(box);
    return box;
}

// Gives the button its handler only while an attempt is pending, has time left and has a code that
// is not blank; otherwise an empty function takes the handler away. It runs on each keystroke and
// on ticks, and does nothing when no confirm button is on show.
void Installation::updateConfirm() {
    if (!confirm_)
        return;
    const bool ready = pending_ && !isExpired() && !code_.trimmed().isEmpty();
    confirm_->setOnPressed(ready ? std::function<void()>([this] { confirm(); })
                                 : std::function<void()>());
}

void Installation::updateSave() {
    if (!save_)
        return;
    // A label of blanks would leave the account without a name: it is not sent.
    save_->setOnPressed(label_.trimmed().isEmpty() ? std::function<void()>()
                                                   : std::function<void()>([this] { rename(); }));
}

void Installation::tick() {
    if (!pending_) {
        ticker_->stop();
        return;
    }
    const bool wasExpired = isExpired();
    // Worked out from the current time and not by subtracting a second per tick, so late or
    // skipped ticks do not make the countdown drift.
    remaining_ = motori::remainingMs(*pending_, QDateTime::currentMSecsSinceEpoch());
    // On the tick where the time runs out the whole box is replaced, with the expiry line in the
    // danger colour and the code field disabled. Other ticks change just the text, which leaves
    // the focus and cursor in the code field alone.
    if (isExpired() != wasExpired) {
        rebuild();
        return;
    }
    if (countdown_)
        countdown_->setText(countdownLine());
    updateConfirm();
}

// Ends the attempt in memory only: no request is sent and nothing is redrawn, so callers follow it
// with rebuild(). Resetting reLogin_ as well takes a linked account back to its normal view.
void Installation::clearPending() {
    pending_.reset();
    reLogin_ = false;
    code_.clear();
    remaining_ = 0;
    ticker_->stop();
}

void Installation::changed() {
    _reread(_scope(this), params_.engine);
}

// Asks the service for a sign-in attempt, stores the record it returns, and opens its address. The
// loginId in that record is what confirm() and cancel() later send back.
QCoro::Task<> Installation::start() {
    const QPointer<Installation> self(this);
    const auto api = kit::ProviderScope::of(this).read(motoriApiProvider);
    Rec pending;
    try {
        QCoro::Task<Rec> request = api->avviaAccesso(params_.engine, id());
        pending = co_await std::move(request);
    } catch (const AppError& error) {
        // The panel may have been removed or hidden during the request. The pointer is tested
        // first, since calling shown() on a destroyed panel would be invalid.
        if (self && self->shown())
            toast(self,
                  QStringLiteral("Impossibile avviare l'accesso: ") + _reason(error) +
                      QLatin1Char('.'),
                  {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    self->pending_ = pending;
    // A code typed for an earlier attempt does not belong to the new loginId, so it is dropped.
    self->code_.clear();
    self->ticker_->stop();
    // Set before the redraw, which reads it through isExpired() and countdownLine(); otherwise the
    // box would first be drawn with the time of an earlier attempt, or with 0.
    self->remaining_ = motori::remainingMs(pending, QDateTime::currentMSecsSinceEpoch());
    self->ticker_->start();
    self->rebuild();
    // A refused address is said, and the box stays so that "Apri il link" can be tried again.
    if (!openUrl(pending.s("url")) && self->shown())
        toast(
            self,
            QStringLiteral("Impossibile avviare l'accesso: ") + kOpenUrlFailure + QLatin1Char('.'),
            {.error = true});
}

QCoro::Task<> Installation::confirm() {
    if (!pending_)
        co_return;
    // The panel can go away while the service answers, so the scope and the engine name are taken
    // now. The list can then be read again at the end even without the panel.
    const QPointer<Installation> self(this);
    const QPointer<kit::ProviderScope> scope = _scope(this);
    const QString engine = params_.engine;
    const auto api = kit::ProviderScope::of(this).read(motoriApiProvider);
    try {
        QCoro::Task<> request =
            api->inviaCodice(engine, id(), pending_->raw("loginId"), code_.trimmed());
        co_await std::move(request);
    } catch (const AppError&) {
        if (self && self->shown())
            toast(self,
                  QStringLiteral("Codice non valido o scaduto — verifica di averlo copiato per "
                                 "intero e riprova."),
                  {.error = true});
        // The attempt and the typed code are kept, so the user can correct the code and send it
        // again while there is time left.
        co_return;
    }
    if (self) {
        if (self->shown())
            toast(self, QStringLiteral("Accesso completato."));
        // The record still holds its old status at this point. An account that was not linked
        // therefore shows its sign-in button again until the new list arrives and setRecord()
        // brings "linked".
        self->clearPending();
        self->rebuild();
    }
    _reread(scope, engine);
}

// Runs the same clean-up whether or not the service accepts the cancellation, so the user is not
// held in the sign-in box by a failed request.
QCoro::Task<> Installation::cancel() {
    if (!pending_)
        co_return;
    const QPointer<Installation> self(this);
    const QPointer<kit::ProviderScope> scope = _scope(this);
    const QString engine = params_.engine;
    const auto api = kit::ProviderScope::of(this).read(motoriApiProvider);
    try {
        QCoro::Task<> request = api->annullaAccesso(engine, id(), pending_->raw("loginId"));
        co_await std::move(request);
    } catch (const AppError&) {
        // The attempt expires on the service by itself; the panel lets go of it all the same.
    }
    if (self) {
        self->clearPending();
        self->rebuild();
    }
    _reread(scope, engine);
}

QCoro::Task<> Installation::rename() {
    // Trimmed once here, so "  Lavoro " is sent as "Lavoro", and a label of blanks ends the call
    // before any request.
    const QString label = label_.trimmed();
    if (label.isEmpty())
        co_return;
    const QPointer<Installation> self(this);
    const QPointer<kit::ProviderScope> scope = _scope(this);
    const QString engine = params_.engine;
    const auto api = kit::ProviderScope::of(this).read(motoriApiProvider);
    try {
        QCoro::Task<> request = api->rinominaInstallazione(engine, id(), label);
        co_await std::move(request);
    } catch (const AppError&) {
        if (self && self->shown())
            toast(self, QStringLiteral("Impossibile rinominare."), {.error = true});
        // Editing stays open with the draft intact, so the user can try again or cancel.
        co_return;
    }
    if (self) {
        // The label line is drawn from the record, so the new name appears when the list read
        // again below reaches setRecord().
        self->editing_ = false;
        self->rebuild();
    }
    _reread(scope, engine);
}

QCoro::Task<> Installation::remove() {
    const QPointer<Installation> self(this);
    const QPointer<kit::ProviderScope> scope = _scope(this);
    const QString engine = params_.engine;
    // Copied before the dialog opens, because the panel may be gone by the time the user answers,
    // and id() reads from it.
    const qint64 installation = id();
    const auto api = kit::ProviderScope::of(this).read(motoriApiProvider);
    QCoro::Task<bool> ask = showVConfirm(
        this, QStringLiteral("Rimuovi"),
        QStringLiteral("L'account viene scollegato. Lo storico chat resta invariato (è condiviso "
                       "tra tutte le installazioni di questo motore, non legato a questo "
                       "account)."),
        QStringLiteral("Rimuovere \"") + record_.s("label") + QStringLiteral("\"?"));
    if (!co_await std::move(ask))
        co_return;
    try {
        QCoro::Task<> request = api->rimuoviInstallazione(engine, installation);
        co_await std::move(request);
    } catch (const AppError&) {
        if (self && self->shown())
            toast(self, QStringLiteral("Impossibile rimuovere."), {.error = true});
        co_return;
    }
    // Said before the list is read again: the new list no longer has this account, so the section
    // hides and deletes the panel, and a toast after that would find nothing to show on.
    if (self && self->shown())
        toast(self, QStringLiteral("Installazione rimossa."));
    _reread(scope, engine);
}

// ---- EngineSection ------------------------------------------------------------------------

EngineSection::EngineSection(EngineSectionParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName(QStringLiteral("motore-") + params_.engine);
    spinner_ = new VSpinner(20);
    // The first load has its own spinner outside the status view; refresh() shows one or the
    // other, starting with both the view and its content out of sight.
    spinnerBox_ = Row{padding(0, 12), Spacer(), spinner_, Spacer()}.build();
    body_ = new StatusView<Listed<Rec>>(
        {.builder =
             [this](const Listed<Rec>& installations) { return content(installations.rows); },
         .onRetry =
             [this] {
                 // Only invalidates the provider. The result of the new read arrives through the
                 // watch set up in follow(), like any other change.
                 kit::ProviderScope::of(this).invalidate(
                     engineInstallationsProvider(params_.engine));
             }});
    body_->hide();
    section_ = new VSection({.header = sectionHeader(params_.icon, params_.title),
                             .child = Column{spinnerBox_, body_}.build(),
                             .padding = kSectionPadding});
    Column{section_}.applyTo(this);
}

EngineSection::~EngineSection() = default;

void EngineSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing is when the widget can be expected to sit under a provider scope. Later shows cost
    // nothing, as follow() returns once the list is watched.
    follow();
}

void EngineSection::follow() {
    if (list_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    // Without a scope nothing is recorded as started, so the next show tries again.
    if (!container)
        return;
    list_ = container->watch(engineInstallationsProvider(params_.engine), [this] { refresh(); });
    if (params_.usageLimits)
        rateLimits_ = container->watch(claudeRateLimitsProvider, [this] { refresh(); });
    // Draws the current state at once instead of waiting for the first change. Both watches lead
    // to this same method, so a change in the rate limits also passes through the list's state.
    refresh();
}

Installation* EngineSection::installation(qint64 id) const {
    const auto found = byId_.find(id);
    // Rejects an id that is not listed, a panel already destroyed, and one that exists but is not
    // visible, for example when the section itself is hidden.
    if (found == byId_.end() || !found->second || !found->second->isVisible())
        return nullptr;
    return found->second;
}

std::vector<Installation*> EngineSection::installations() const {
    std::vector<Installation*> panels;
    // The test of content_ guards panels_, a plain pointer into that content which is left
    // dangling when the status view destroys it. With no content the result is empty.
    for (int i = 0; content_ && i < panels_->count(); ++i) {
        if (auto* panel = qobject_cast<Installation*>(panels_->itemAt(i)->widget()))
            panels.push_back(panel);
    }
    return panels;
}

void EngineSection::refresh() {
    const kit::AsyncValue<std::vector<Rec>> list = list_.read();
    // Loading for the first time: the spinner alone. A failed read says so with "Riprova"
    // rather than spinning on; the engine then counts as not linked.
    if (list.isLoading() && !list.value()) {
        body_->hide();
        spinnerBox_->show();
        return;
    }
    spinnerBox_->hide();
    body_->show();
    // An error wins over rows from an earlier read: the status view gets the error and no rows.
    if (list.hasError()) {
        body_->setLoadState(false, StatusError(list.error()), std::nullopt);
        return;
    }
    std::optional<Listed<Rec>> rows;
    if (list.value())
        rows = Listed<Rec>{*list.value()};
    // During a repeat read the loading flag and the earlier rows can both be passed on, so the
    // status view knows of both.
    body_->setLoadState(list.isLoading(), std::nullopt, std::move(rows));
}

QWidget* EngineSection::content(const std::vector<Rec>& installations) {
    if (!content_) {
        // The old panels went with the old content, so their entries are dropped and each record
        // gets a new panel. The plain pointers set below are renewed in the same block, which
        // keeps them in step with content_.
        byId_.clear();
        auto* add = new VButton({.onPressed = [this] { this->add(); },
                                 .label = QStringLiteral("Aggiungi account"),
                                 .icon = lucide::kPlus,
                                 .variant = VVariant::outline,
                                 .size = VSize::sm});
        none_ = _mutedText(QStringLiteral("Nessun account collegato."));
        limits_ = Column{spacing(8), Gap(4),
                         new ToneText(QStringLiteral("Limiti d'uso"),
                                      {.pixelSize = text_size::kBody, .weight = QFont::DemiBold}),
                         Keep(windows_, Column{spacing(8)})}
                      .build();
        limits_->setObjectName(QStringLiteral("limiti-uso"));
        content_ = Column{spacing(12),
                          _mutedText(params_.intro),
                          none_,
                          Keep(panels_, Column{spacing(10)}),
                          Row{add, Spacer()},
                          limits_}
                       .build();
    }
    none_->setVisible(installations.empty());
    // Panels are kept by id, so what one holds (a sign-in under way, a label being edited)
    // survives the list being read again after another one changed.
    std::map<qint64, QPointer<Installation>> kept;
    // Matched panels move from byId_ to kept, so what stays in byId_ is what the list no longer
    // has. With panels 1, 2, 3 and a list of 1, 3, 4, panels 1 and 3 are reused, 4 is created and
    // 2 is left to be removed. Adding each in turn also puts the layout in list order.
    for (const Rec& record : installations) {
        Installation* panel = nullptr;
        if (const auto found = byId_.find(record.id()); found != byId_.end() && found->second) {
            panel = found->second;
            byId_.erase(found);
            panel->setRecord(record);
        } else {
            panel = new Installation(params_, record);
        }
        kept[record.id()] = panel;
        panels_->addWidget(panel);  // moves an existing panel to its place at the end
    }
    for (auto& [id, gone] : byId_) {
        if (!gone)
            continue;
        gone->hide();
        // Deferred because the panel's own code may still be on the call stack. Hiding it first
        // takes it off the page now and makes shown() false, which silences toasts from requests
        // still running.
        gone->deleteLater();
    }
    byId_ = std::move(kept);
    showLimits(installations);
    return content_;
}

void EngineSection::showLimits(const std::vector<Rec>& installations) {
    // Usage belongs to a signed-in account, so the block is hidden when none is linked, even if
    // limits were read earlier.
    if (!params_.usageLimits || !motori::hasLinked(installations)) {
        limits_->hide();
        return;
    }
    // The rows are made afresh on each call; without emptying the layout first, each refresh would
    // add another set below the last.
    kit::discardItems(windows_);
    std::optional<Rec> windows;
    if (rateLimits_.active()) {
        const kit::AsyncValue<std::optional<Rec>> value = rateLimits_.read();
        // A read that is loading without a value, failed or came back with no record leaves
        // windows empty, and all of these end in the same "no data yet" line as an empty record.
        if (value.value() && !value.hasError())
            windows = *value.value();
    }
    if (!windows || windows->json().empty()) {
        windows_->addWidget(_mutedText(
            QStringLiteral("Nessun dato sui limiti ancora — comparirà dopo il primo messaggio "
                           "inviato in chat (il CLI non espone i limiti su richiesta, solo "
                           "durante un turno reale).")));
    } else {
        for (const auto& [key, value] : windows->json().items()) {
            // An entry that is not an object still gets its row, built from an empty record, so
            // one odd value does not hide the other windows.
            const Rec window = value.is_object() ? Rec::of(value) : Rec();
            windows_->addWidget(_window(QString::fromStdString(key), window));
        }
    }
    limits_->show();
}

// Creates no panel itself: the new account appears when the list is read again and content() meets
// an id it does not know. After the wait only local copies are used, so the section may be gone by
// then.
QCoro::Task<> EngineSection::add() {
    const QPointer<kit::ProviderScope> scope = _scope(this);
    const QString engine = params_.engine;
    const auto api = kit::ProviderScope::of(this).read(motoriApiProvider);
    try {
        QCoro::Task<> request = api->aggiungiInstallazione(engine, params_.newLabel);
        co_await std::move(request);
    } catch (const AppError&) {
        // A failed add shows nothing: the list stays as it was.
        co_return;
    }
    _reread(scope, engine);
}

}  // namespace vellutara
