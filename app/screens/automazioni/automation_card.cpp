/*
 * Shows one automation as a card of three parts, the head, the schedule editor and the run
 * history, and sends the user's actions to the service. The state object keeps the record, what
 * was chosen in the editor and the runs that were read, and emits one signal for each part; the
 * card answers by discarding that part and building it again. Requests run as coroutines in the
 * state, and changes that succeed invalidate the list of automations. The state belongs to the
 * page and not to the card, so a new card can be bound to it with the editor and history as they
 * were.
 */
#include "screens/automazioni/automation_card.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_date_field.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_select.h"
#include "controls/v_switch.h"
#include "controls/v_text_field.h"
#include "controls/wrap_layout.h"
#include "core/automazioni_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "screens/automazioni/automazioni_colours.h"
#include "screens/automazioni/automazioni_format.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;
using automazioni::_dt;
using automazioni::alwaysActiveHint;
using automazioni::automationTypeLabel;
using automazioni::plannedInstant;

constexpr int kEditorSelectWidth = 220;
constexpr int kEditorDateWidth = 160;
constexpr int kEditorTimeWidth = 96;
constexpr double kHistoryIcon = 16.0;
constexpr int kDaysBeforeDefault = 3;

QColor _muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor _danger(const VTokens& tokens) {
    return tone::destructive(tokens);
}

// The hint's text; the dot beside it keeps the green itself.
QColor _green(const VTokens& tokens) {
    return tone::ink(tokens, fixed::alwaysActive(tokens.isDark));
}

ToneText* _text(const QString& value, double size,
                std::function<QColor(const VTokens&)> colour = {},
                QFont::Weight weight = QFont::Normal) {
    return new ToneText(value, {.pixelSize = size, .weight = weight, .colour = std::move(colour)});
}

// Only null counts as missing: a 0 or an empty string is still a value that is present.
bool _present(const Rec& record, const char* key) {
    return !record.raw(key).is_null();
}

// "Avvisa da N giorni prima della scadenza.": the setup's days, 3 when it has none.
QString _daysBefore(const Rec& automation) {
    const std::optional<Rec> config = automation.o("config");
    // The conditional yields a temporary, and binding it to a const reference keeps it alive to
    // the end of the function.
    const Json& days = config ? config->raw("daysBefore") : Json();
    const QString shown = days.is_null() ? QString::number(kDaysBeforeDefault) : jsonText(days);
    bool whole = false;
    const qint64 count = shown.toLongLong(&whole);
    // A value that is not a whole number, such as 2.5, is put into the plural sentence as it
    // stands. A whole one goes through countPhrase(), which has both the singular "giorno" and the
    // plural "giorni" to choose from.
    if (!whole)
        return QStringLiteral("Avvisa da ") + shown +
               QStringLiteral(" giorni prima della scadenza.");
    return countPhrase(count, QStringLiteral("Avvisa da %1 giorno prima della scadenza."),
                       QStringLiteral("Avvisa da %1 giorni prima della scadenza."));
}

// The small round dot before the always-active hint.
class Dot : public QWidget {
public:
    explicit Dot(int size) : size_(size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Chosen at each paint, so the dot follows a change between light and dark.
        painter.setBrush(fixed::alwaysActive(VThemeX::v(this).isDark));
        painter.drawEllipse(QRectF(0, 0, size_, size_));
    }

private:
    int size_;
};

}  // namespace

// ----- state -----

AutomationCardState::AutomationCardState(Rec automation, QWidget* page)
    : QObject(page), a_(std::move(automation)), page_(page), date_(isoToday()) {}

// Only the head is drawn again for a new record; an open editor and the history are left as they
// are.
void AutomationCardState::setRecord(Rec automation) {
    a_ = std::move(automation);
    Q_EMIT recordChanged();
}

// The same word serves as the status of an active automation and as the kind "activate" of a plan,
// which is why the two are compared here and sent by setStatus().
bool AutomationCardState::isActive() const {
    return a_.s("status") == kindActivate();
}

// Called by bind() before the first drawing. It proposes the opposite of the present state: an
// active automation gets "deactivate", since activating it again would change nothing. A kind that
// is already set is kept, so the user's choice survives a new card.
void AutomationCardState::drawn() {
    if (kind_.isEmpty())
        kind_ = isActive() ? kindDeactivate() : kindActivate();
}

// Emits nothing, like the setters of date and time below: a redraw would replace the very control
// the user is working in.
void AutomationCardState::setKind(const QString& kind) {
    kind_ = kind;
}

void AutomationCardState::setDate(const QString& isoDate) {
    date_ = isoDate;
}

void AutomationCardState::setTime(const QString& time) {
    time_ = time;
}

// Date, time and kind are kept in the state when the editor closes, so it opens again with the
// last values.
void AutomationCardState::openEditor() {
    editorOpen_ = true;
    Q_EMIT editorChanged();
}

void AutomationCardState::closeEditor() {
    editorOpen_ = false;
    Q_EMIT editorChanged();
}

void AutomationCardState::toggleRuns() {
    runsOpen_ = !runsOpen_;
    // Sent before the read, so the list unfolds at once with the runs already known or with
    // "Carico...". Each unfolding reads anew; folding reads nothing.
    Q_EMIT runsChanged();
    if (runsOpen_)
        _loadRuns();
}

// Shows the message on the page rather than on the card, which may be replaced by the time an
// answer arrives; without a page there is no message.
void AutomationCardState::toastHere(const QString& message, bool error) {
    if (page_)
        toast(page_, message, {.error = error});
}

void AutomationCardState::invalidateList() {
    if (page_)
        kit::ProviderScope::of(page_).invalidate(automationsProvider);
}

// The common path of the changes to an automation: send the body, show one of the two messages,
// and have the list read again after a success. A failure leaves the list untouched.
QCoro::Task<> AutomationCardState::_patch(Json body, QString success, QString failure) {
    // The state can be destroyed during the await, so its members are used afterwards only behind
    // this pointer.
    const QPointer<AutomationCardState> self(this);
    // The list is read again after a success even when the card has gone meanwhile.
    const QPointer<kit::ProviderScope> scope = kit::ProviderScope::above(page_);
    // Without a scope there is no service to reach, so nothing is sent and no message appears.
    if (!scope)
        co_return;
    // The api object is held by the coroutine, so it does not depend on the card while the request
    // runs.
    const auto api = scope->container().read(automazioniApiProvider);
    try {
        QCoro::Task<> request = api->aggiorna(a_.id(), std::move(body));
        co_await std::move(request);
    } catch (const AppError&) {
        if (self)
            toastHere(failure, true);
        co_return;
    }
    if (self)
        toastHere(success);
    // Checked again because the scope, too, may have gone while the request was out. It is
    // independent of `self`: the state alone may have ended.
    if (scope)
        scope->container().invalidate(automationsProvider);
}

// Not a coroutine itself; it only builds the body and passes on the task of _patch(). The record
// here is not changed: a new status arrives through setRecord().
QCoro::Task<> AutomationCardState::setStatus(bool on) {
    return _patch(Json{{"status", (on ? kindActivate() : kindDeactivate()).toStdString()}},
                  QStringLiteral("Stato aggiornato."),
                  QStringLiteral("Impossibile aggiornare lo stato."));
}

QCoro::Task<> AutomationCardState::salva() {
    const std::optional<qint64> instant = plannedInstant(date_, time_);
    // The typed time is not checked until now. On a failure the function returns before
    // closeEditor(), so the values stay in view to be corrected.
    if (!instant) {
        toastHere(QStringLiteral("Data o ora non valide."), true);
        co_return;
    }
    Json body = Json::object();
    // Only the key of the chosen kind goes into the body, the other is left out. Planning a
    // deactivation thus sends {"scheduledDeactivateAt": instant} and says nothing about an
    // activation.
    body[kind_ == kindActivate() ? "scheduledActivateAt" : "scheduledDeactivateAt"] = *instant;
    // The editor closes without waiting for the answer. If saving fails, opening it again shows
    // the same values.
    closeEditor();
    QCoro::Task<> patch = _patch(std::move(body), QStringLiteral("Pianificazione salvata."),
                                 QStringLiteral("Impossibile salvare la pianificazione."));
    co_await std::move(patch);
}

// Both keys are sent as null, so it does not matter which of the two was planned.
QCoro::Task<> AutomationCardState::annullaPianificazione() {
    return _patch(Json{{"scheduledActivateAt", nullptr}, {"scheduledDeactivateAt", nullptr}},
                  QStringLiteral("Pianificazione annullata."),
                  QStringLiteral("Impossibile annullare."));
}

// Asks the service to start a run now. The answer tells only whether it was begun or was already
// going; its outcome is looked for in the history later.
QCoro::Task<> AutomationCardState::eseguiOra() {
    const QPointer<AutomationCardState> self(this);
    if (!page_)
        co_return;
    const auto api = kit::ProviderScope::of(page_).read(automazioniApiProvider);
    Rec answer;
    try {
        QCoro::Task<Rec> request = api->eseguiOra(a_.id());
        answer = co_await std::move(request);
    } catch (const AppError&) {
        if (self)
            toastHere(QStringLiteral("Impossibile avviare l'esecuzione."), true);
        co_return;
    }
    // Everything after this point works on the state, so it ends here if that has gone.
    if (!self)
        co_return;
    // A run already in progress is no error: the service's own message is shown, or a standard one
    // when that is empty.
    if (answer.s("status") == u"in_corso") {
        const QString message = answer.s("message");
        toastHere(message.isEmpty() ? QStringLiteral("Già in esecuzione.") : message);
    } else {
        toastHere(QStringLiteral("Esecuzione avviata — controlla lo storico tra qualche istante."));
    }
    // The run takes a moment to be written: an unfolded history looks again a little later.
    reread_.start(kRunsRereadMs, [this] {
        // Tested when the timer fires, as the history may have been folded meanwhile. A folded one
        // needs no read, for the next unfolding does it.
        if (runsOpen_)
            _loadRuns();
    });
}

// Asks for confirmation, deletes, and has the list read again. The two awaits, dialog and request,
// are each followed by a check of what still exists.
QCoro::Task<> AutomationCardState::elimina() {
    const QPointer<AutomationCardState> self(this);
    if (!page_)
        co_return;
    // Copied before the dialog opens, so the question does not depend on the record while it is on
    // show.
    const QString name = a_.s("name");
    QCoro::Task<bool> asked = showVConfirm(
        page_, QStringLiteral("Cancella"),
        QStringLiteral("Azione irreversibile — verrà cancellato anche lo storico delle "
                       "esecuzioni."),
        QStringLiteral("Cancellare \"") + name + QStringLiteral("\"?"), {.destructive = true});
    const bool confirmed = co_await std::move(asked);
    // Tested right after the dialog, since the next line reads page_ from the state.
    if (!confirmed || !self)
        co_return;
    // Looked up after the confirmation, however long the dialog stayed open, and then held weakly
    // across the request.
    const QPointer<kit::ProviderScope> scope = kit::ProviderScope::above(page_);
    if (!scope)
        co_return;
    const auto api = scope->container().read(automazioniApiProvider);
    try {
        QCoro::Task<> request = api->elimina(a_.id());
        co_await std::move(request);
    } catch (const AppError&) {
        if (self)
            toastHere(QStringLiteral("Impossibile cancellare l'automazione."), true);
        co_return;
    }
    if (self)
        toastHere(QStringLiteral("Automazione cancellata."));
    // The list drops the automation when it is read again, even if this state ended before the
    // answer came.
    if (scope)
        scope->container().invalidate(automationsProvider);
}

// Reads the history and redraws it. What was shown before stays until the new runs are in, so a
// repeated read does not flash "Carico...".
QCoro::Task<> AutomationCardState::_loadRuns() {
    const QPointer<AutomationCardState> self(this);
    if (!page_)
        co_return;
    const auto api = kit::ProviderScope::of(page_).read(automazioniApiProvider);
    // Reads may overlap (an unfold while the re-read after a run is out): the last one asked
    // for is the one shown.
    const quint64 read = ++runsRead_;
    std::vector<Rec> runs;
    try {
        QCoro::Task<std::vector<Rec>> request = api->esecuzioni(a_.id());
        runs = co_await std::move(request);
    } catch (const AppError&) {
        // What was shown stays; only a history that never came says it could not be read,
        // rather than loading for ever.
        if (self && read == runsRead_ && !runs_ && !runsFailed_) {
            // With runs on show, or the failure already reported, a further failure changes
            // nothing and needs no signal.
            runsFailed_ = true;
            Q_EMIT runsChanged();
        }
        co_return;
    }
    // If an unfolding starts read 1 and the timer starts read 2, runsRead_ is 2. An answer to read
    // 1 that comes afterwards finds 1 != 2 and is dropped, so older runs cannot replace newer
    // ones.
    if (!self || read != runsRead_)
        co_return;
    runs_ = std::move(runs);
    // A success takes back an earlier failure, so the error line gives way to the list.
    runsFailed_ = false;
    Q_EMIT runsChanged();
}

// ----- card -----

AutomationCard::AutomationCard(AutomationCardState* state, QWidget* parent) : QWidget(parent) {
    // Three lasting hosts, filled one by one by the draw methods. Redrawing one leaves the others
    // alone: a history that arrives does not disturb the time being typed in the editor.
    QWidget* content = Column{spacing(kGap), Keep(headHost_, Column{}), Keep(editorHost_, Column{}),
                              Keep(runsHost_, Column{})}
                           .build();
    auto* section = new VSection({.child = content, .padding = kSectionPadding});
    Column{section}.applyTo(this);
    // Last, because bind() draws into the hosts made above.
    bind(state);
}

// Moves the card to another state and draws it completely. A null state only lets go of the old
// one: the function returns before any drawing.
void AutomationCard::bind(AutomationCardState* state) {
    // Cut first, so the old state can no longer redraw this card, and binding the same state twice
    // does not make each signal draw twice.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    connections_.clear();
    state_ = state;
    if (!state)
        return;
    // Must come before drawEditor(), which shows the kind chosen here.
    state->drawn();
    setObjectName(QStringLiteral("automazione-") + QString::number(state->a().id()));
    setAccessibleName(state->a().s("name"));
    connections_
        << connect(state, &AutomationCardState::recordChanged, this, &AutomationCard::drawHead)
        << connect(state, &AutomationCardState::editorChanged, this, &AutomationCard::drawEditor)
        << connect(state, &AutomationCardState::runsChanged, this, &AutomationCard::drawRuns);
    // The signals report only later changes, so the present state has to be drawn by hand once.
    drawHead();
    drawEditor();
    drawRuns();
}

QString AutomationCard::runLine(const Rec& run) {
    return _dt(run.raw("ran_at")) + QStringLiteral(" — ") + run.s("summary");
}

// Empties the host before filling it, or the new head would stand below the old one. The editor
// and the runs are drawn in the same way.
void AutomationCard::drawHead() {
    kit::discardItems(headHost_);
    if (state_)
        headHost_->addWidget(head());
}

void AutomationCard::drawEditor() {
    kit::discardItems(editorHost_);
    if (state_)
        editorHost_->addWidget(editor());
}

void AutomationCard::drawRuns() {
    kit::discardItems(runsHost_);
    if (state_)
        runsHost_->addWidget(runs());
}

// Builds the name, badges, hint, buttons and planned line from the record as it is now. The values
// are copied into the widgets, so a new record shows only after recordChanged has the head built
// again.
QWidget* AutomationCard::head() {
    AutomationCardState* state = state_;
    const Rec& a = state->a();
    const QString type = a.s("type");
    const QString status = a.s("status");
    const bool active = state->isActive();

    // The two badges are different classes, and the conditional needs one common pointer type,
    // hence the cast.
    QWidget* statusBadge =
        active ? static_cast<QWidget*>(new VBadgeUi(status)) : new VBadge({.label = status});
    // On a narrow card the state goes under a long kind rather than both being cut.
    auto* badges = new QWidget;
    auto* badgeLine = new WrapLayout(badges, 6, 6);
    badgeLine->addWidget(new VBadge({.label = automationTypeLabel(type)}));
    badgeLine->addWidget(statusBadge);
    QWidget* title =
        Column{spacing(6), _text(a.s("name"), 15, {}, QFont::DemiBold), badges}.build();
    // Only an active automation can show the hint, and only if its type has one; otherwise hintRow
    // stays null.
    const std::optional<QString> hint = active ? alwaysActiveHint(type) : std::nullopt;
    QWidget* hintRow = nullptr;
    if (hint) {
        // The gap of 5 lowers the dot from the top edge towards the first line of the text, where
        // it remains when the hint wraps.
        hintRow = Row{spacing(8), Align(Qt::AlignTop, Column{Gap(5), new Dot(kDotSize)}.build()),
                      Flex(1, _text(*hint, 12.5, _green))}
                      .build();
    }
    QWidget* block =
        Column{spacing(6), title, _text(a.s("description"), 13, _muted),
               type == u"fattura_scadenza_reminder" ? _text(_daysBefore(a), 13) : nullptr, hintRow}
            .build();

    // The callbacks below hold this weak pointer and not the raw one, because a button may still
    // be there when the state has been destroyed; a press then does nothing.
    const QPointer<AutomationCardState> guard(state);
    // An automation that is not active gets an empty function, so its button has no action.
    auto* run = new VButton({.onPressed = active ? std::function<void()>([guard] {
                                 if (guard)
                                     guard->eseguiOra();
                             })
                                                 : std::function<void()>(),
                             .label = QStringLiteral("Esegui ora"),
                             .icon = lucide::kPlay,
                             .variant = VVariant::outline,
                             .size = VSize::sm});
    // The value is the status in the record, not a state of its own: a change goes to the service
    // and comes back with the next record.
    auto* toggle = new VSwitch({.value = active, .onChanged = [guard](bool on) {
                                    if (guard)
                                        guard->setStatus(on);
                                }});
    auto* switchHost = Row{toggle}.build();
    UiFieldLabel::set(switchHost, a.s("name"));
    auto* remove = new VIconButton({.icon = lucide::kTrash2,
                                    .onPressed =
                                        [guard] {
                                            if (guard)
                                                guard->elimina();
                                        },
                                    .tooltip = QStringLiteral("Cancella"),
                                    .destructive = true});
    QWidget* top = phoneStack(Row{spacing(12), Flex(1, block),
                                  Align(Qt::AlignTop, Row{spacing(8), Align(Qt::AlignVCenter, run),
                                                          Align(Qt::AlignVCenter, switchHost),
                                                          Align(Qt::AlignVCenter, remove)}
                                                          .build())}
                                  .build());

    QWidget* planned = nullptr;
    // An activation comes first: if both instants are set, only that one is worded. The button
    // beside it cancels both.
    const bool activation = _present(a, "scheduled_activate_at");
    if (activation || _present(a, "scheduled_deactivate_at")) {
        const QString text = activation ? QStringLiteral("Attivazione pianificata: ") +
                                              _dt(a.raw("scheduled_activate_at"))
                                        : QStringLiteral("Disattivazione pianificata: ") +
                                              _dt(a.raw("scheduled_deactivate_at"));
        auto* cancel = new VButton({.onPressed =
                                        [guard] {
                                            if (guard)
                                                guard->annullaPianificazione();
                                        },
                                    .label = QStringLiteral("Annulla pianificazione"),
                                    .variant = VVariant::ghost,
                                    .size = VSize::sm});
        auto* badge = new VBadge({.label = text, .icon = lucide::kCalendarClock});
        auto* line = new QWidget;
        // Wraps, so the button moves below a long badge on a narrow card.
        auto* wrap = new WrapLayout(line, 8, 6);
        wrap->addWidget(badge);
        wrap->addWidget(cancel);
        planned = line;
    }
    return Column{spacing(kGap), top, planned}.build();
}

// Builds either the button that opens the editor or the editor's row of controls. Their starting
// values come from the state, so a redraw or a new card brings back what was chosen.
QWidget* AutomationCard::editor() {
    AutomationCardState* state = state_;
    const QPointer<AutomationCardState> guard(state);
    if (!state->editorOpen()) {
        auto* open = new VButton({.onPressed =
                                      [guard] {
                                          if (guard)
                                              guard->openEditor();
                                      },
                                  .label = QStringLiteral("Pianifica attivazione/disattivazione"),
                                  .icon = lucide::kCalendarClock,
                                  .variant = VVariant::outline,
                                  .size = VSize::sm});
        // The spacer takes the rest of the width, so the button keeps its own size at the left.
        return Row{open, Spacer()}.build();
    }

    auto* kind = new VSelect(
        {.value = state->kind(),
         .items = {
             {AutomationCardState::kindActivate(), QStringLiteral("Pianifica attivazione")},
             {AutomationCardState::kindDeactivate(), QStringLiteral("Pianifica disattivazione")}}});
    // The raw `kind` may be captured because the callback belongs to that same select; the state
    // has a life of its own and needs the guard.
    kind->setOnChanged([guard, kind](const QVariant& value) {
        if (!guard)
            return;
        guard->setKind(value.toString());
        // The choice goes to the state first and is then handed back to the control, since nothing
        // redraws the editor for it. The date field does the same.
        kind->setValue(value);
    });
    kind->setFixedWidth(kEditorSelectWidth);
    auto* kindHost = Row{kind}.build();
    UiFieldLabel::set(kindHost, QStringLiteral("Tipo di pianificazione"));

    auto* date = new VDateField({.value = state->date()});
    date->setOnChanged([guard, date](const QString& iso) {
        if (!guard)
            return;
        guard->setDate(iso);
        date->setValue(iso);
    });
    date->setFixedWidth(kEditorDateWidth);
    auto* dateHost = Row{date}.build();
    UiFieldLabel::set(dateHost, QStringLiteral("Data"));

    // Each keystroke is stored unchecked, because a half-typed time such as "1" is normal here.
    // Enter saves like the button, and salva() does the checking.
    auto* time = new VTextField({.initialValue = state->time(),
                                 .placeholder = QStringLiteral("HH:MM"),
                                 .onSubmitted =
                                     [guard](const QString&) {
                                         if (guard)
                                             guard->salva();
                                     },
                                 .onChanged =
                                     [guard](const QString& text) {
                                         if (guard)
                                             guard->setTime(text);
                                     }});
    time->setFixedWidth(kEditorTimeWidth);

    auto* save = new VButton({.onPressed =
                                  [guard] {
                                      if (guard)
                                          guard->salva();
                                  },
                              .label = QStringLiteral("Salva"),
                              .variant = VVariant::primary,
                              .size = VSize::sm});
    auto* cancel = new VButton({.onPressed =
                                    [guard] {
                                        if (guard)
                                            guard->closeEditor();
                                    },
                                .label = QStringLiteral("Annulla"),
                                .variant = VVariant::ghost,
                                .size = VSize::sm});
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("pianificazione"));
    auto* wrap = new WrapLayout(line, 8, 8);
    // The order is the one on screen. The casts give all entries the one type that a braced list
    // in a range-for needs.
    for (QWidget* item : {kindHost, dateHost, static_cast<QWidget*>(time),
                          static_cast<QWidget*>(save), static_cast<QWidget*>(cancel)})
        wrap->addWidget(item);
    return line;
}

// Builds the foldable history: a clickable heading and, when unfolded, the lines below it. Both
// the chevron and the list follow runsOpen() at the time of building, so each toggle builds this
// part again.
QWidget* AutomationCard::runs() {
    AutomationCardState* state = state_;
    const QPointer<AutomationCardState> guard(state);
    const bool open = state->runsOpen();
    auto* label = _text(QStringLiteral("Storico esecuzioni"), 13, {}, QFont::Medium);
    auto* toggle = new Hoverable({.onTap = [guard] {
        if (guard)
            guard->toggleRuns();
    }});
    toggle->setAccessibleName(QStringLiteral("Storico esecuzioni"));
    Row{spacing(6),
        Align(Qt::AlignVCenter, new LucideGlyph(open ? lucide::kChevronDown : lucide::kChevronRight,
                                                kHistoryIcon, _muted)),
        Align(Qt::AlignVCenter, label)}
        .applyTo(toggle);
    QWidget* toggleRow = Row{toggle, Spacer()}.build();
    // Folded, only the heading is built; runs already read stay in the state for the next
    // unfolding.
    if (!open)
        return toggleRow;

    // The spacing goes in as the first entry, just as it does in the braced lists elsewhere.
    std::vector<Node> lines{spacing(4)};
    // Known runs win over a failure, matching _loadRuns(), which keeps the old list when a later
    // read fails. With neither runs nor a failure the first read is still out.
    if (const std::optional<std::vector<Rec>>& runs = state->runs()) {
        if (runs->empty())
            lines.push_back(_text(QStringLiteral("Nessuna esecuzione ancora."), 12.5, _muted));
        for (const Rec& run : *runs) {
            // Only the status "errore" is drawn in the danger colour; any other one is muted.
            const bool failed = run.s("status") == u"errore";
            lines.push_back(_text(runLine(run), 12.5, failed ? _danger : _muted));
        }
    } else if (state->runsFailed()) {
        lines.push_back(_text(QStringLiteral("Impossibile caricare lo storico."), 12.5, _danger));
    } else {
        lines.push_back(_text(QStringLiteral("Carico..."), 12.5, _muted));
    }
    QWidget* list = Column(lines).build();
    list->setObjectName(QStringLiteral("storico"));
    // The indent of 22 is the chevron's 16 plus the heading's spacing of 6, so the lines start
    // exactly below the heading's text.
    return Column{spacing(8), toggleRow, Column{padding(22, 0, 0, 0), list}}.build();
}

}  // namespace vellutara
