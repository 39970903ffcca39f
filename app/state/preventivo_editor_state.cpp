/*
 * Holds the state behind the quote editor: loading, locking, polling, autosaving, saving, and
 * keeping unsaved work when the editor or the App ends. A form counts as unsaved while its text
 * differs from baseline_. A quote without an id keeps its drafts in local preferences; one with an
 * id sends them to the service and keeps a local copy when that fails. Draft requests and saves of
 * one editor take turns through turni_, which can outlive it. Coroutines that come back to the
 * editor after waiting test a QPointer first. start() must have run, or the ending code keeps
 * nothing.
 */
#include "state/preventivo_editor_state.h"

#include "core/api_client.h"
#include "core/session_scoped.h"
#include "kit/clock_timer.h"
#include "kit/platform_channels.h"
#include "models/app_error.h"
#include "models/json_decode.h"
#include "state/auth_provider.h"
#include "state/preventivi_lists.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <coroutine>
#include <deque>

namespace vellutara {

namespace {

// One preference entry holds a JSON array with the drafts of different owners, both those of new
// quotes and the copies of existing ones. A copy is told apart by its "preventivoId".
constexpr char kBozzaLocaleKey[] = "vn.preventivo.bozza_locale";
// How long closing the App waits for the last server draft to reach the service.
constexpr int kQuitWaitMs = 3000;

// On the App's clock, as its other polls are: the suites that run the whole App move the
// 20 s re-read on as they move the rest of it.
class SystemTimer final : public EditorTimer {
public:
    SystemTimer(qint64 ms, bool repeat, std::function<void()> fire)
        : ms_(ms), repeat_(repeat), fire_(std::move(fire)) {
        arm();
    }

private:
    void arm() {
        timer_.start(ms_, [this] {
            // Rearming comes before the callback because the callback may destroy this object:
            // nothing of it may be touched after fire().
            if (repeat_)
                arm();
            // A copy: what it calls may end this timer.
            const std::function<void()> fire = fire_;
            fire();
        });
    }

    const qint64 ms_;
    const bool repeat_;
    const std::function<void()> fire_;
    kit::ClockTimer timer_;
};

class SystemClock final : public EditorClock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::unique_ptr<EditorTimer> start(qint64 ms, bool repeat,
                                       std::function<void()> fire) override {
        return std::make_unique<SystemTimer>(ms, repeat, std::move(fire));
    }
};

// Gives an array whatever is stored: a missing or empty entry, text that does not decode or a JSON
// value of another kind becomes an empty array, so callers can iterate without checks. The
// elements are not checked here; callers test each for being an object.
Json storedDrafts() {
    try {
        const std::optional<QString> text =
            platform::platformChannel<platform::Preferences>().getString(
                QString::fromLatin1(kBozzaLocaleKey));
        if (!text || text->isEmpty())
            return Json::array();
        const QByteArray bytes = text->toUtf8();
        Json decoded = decodeJson(bytes);
        // One draft written as a single object counts as the only one.
        if (decoded.is_object())
            return Json::array({std::move(decoded)});
        return decoded.is_array() ? decoded : Json::array();
    } catch (const std::exception&) {
        return Json::array();
    }
}

// Replaces the whole entry, or removes it when no draft is left. Exceptions stop here because the
// editor's destructor writes through this function, and one leaving a destructor would end the
// program.
void storeDrafts(const Json& drafts) {
    try {
        platform::Preferences& preferences = platform::platformChannel<platform::Preferences>();
        if (drafts.empty())
            preferences.remove(QString::fromLatin1(kBozzaLocaleKey));
        else
            preferences.setString(QString::fromLatin1(kBozzaLocaleKey),
                                  QString::fromStdString(drafts.dump()));
    } catch (const std::exception&) {
    }
}

}  // namespace

namespace detail {

// Held while one draft request or save runs; its end hands the turn on.
class TurnoBozza {
public:
    explicit TurnoBozza(std::function<void()> end) : end_(std::move(end)) {}
    // The moved-from turn must lose its callback, or both objects would hand the turn on and two
    // requests could run together.
    TurnoBozza(TurnoBozza&& other) noexcept : end_(std::exchange(other.end_, {})) {}
    TurnoBozza(const TurnoBozza&) = delete;
    TurnoBozza& operator=(const TurnoBozza&) = delete;
    TurnoBozza& operator=(TurnoBozza&&) = delete;
    ~TurnoBozza() {
        if (end_)
            end_();
    }

private:
    std::function<void()> end_;
};

}  // namespace detail

using detail::TurnoBozza;

namespace {

// Gives an empty key when "chiave" is missing or not a string. `draft` must be an object; the
// callers here test that first.
QString keyOf(const Json& draft) {
    const Json key = draft.value("chiave", Json(""));
    return key.is_string() ? QString::fromStdString(key.get<std::string>()) : QString();
}

// A draft written before drafts had owners has none, and is nobody's to see.
bool belongsTo(const Json& draft, const QString& titolare) {
    // An empty owner matches nothing, so without a signed-in user no stored draft is found.
    if (titolare.isEmpty() || !draft.is_object())
        return false;
    const Json owner = draft.value("titolare", Json());
    return owner.is_string() && QString::fromStdString(owner.get<std::string>()) == titolare;
}

// A draft without a time stays without one rather than showing up as 1970.
std::optional<QDateTime> localTime(std::optional<qint64> ms) {
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

// The key is fixed per quote, so id 42 gives "preventivo-42" and writing its copy again replaces
// the earlier one.
QString chiaveCopia(qint64 id) {
    return QStringLiteral("preventivo-") + QString::number(id);
}

// Puts `entry` in the place of the stored draft `chiave` of `titolare` (removes it when there
// is none).
void sostituisciBozza(const QString& titolare, const QString& chiave, std::optional<Json> entry) {
    if (titolare.isEmpty())
        return;
    // Reads, filters and writes back with no wait in between. Drafts of other owners pass through;
    // entries that are not objects are dropped. The new entry goes last: with A and B stored,
    // replacing A leaves B, then the new A. leggiBozzeLocali() sorts by time, so that order
    // matters only between equal times.
    Json kept = Json::array();
    for (Json& draft : storedDrafts())
        if (draft.is_object() && !(belongsTo(draft, titolare) && keyOf(draft) == chiave))
            kept.push_back(std::move(draft));
    if (entry)
        kept.push_back(std::move(*entry));
    storeDrafts(kept);
}

// The end of an editor that is gone: the server draft first (after the draft requests still
// on their way), the lock only after it. A draft the service does not take stays here.
QCoro::Task<> endEdit(std::shared_ptr<const PreventiviApi> api, QString titolare, qint64 id,
                      std::optional<Json> draft, bool release, TurnoBozza turno) {
    if (draft) {
        try {
            QCoro::Task<> request = api->salvaBozza(id, *draft);
            co_await std::move(request);
            // The service now holds this work, so an older local copy must go: checkServerDraft()
            // would prefer it to the server's draft.
            scartaCopiaLocale(titolare, id);
        } catch (const std::exception&) {
            scriviCopiaLocale(titolare, id, *draft, QDateTime::currentMSecsSinceEpoch());
        }
    }
    { const TurnoBozza ended = std::move(turno); }
    // The turn has been handed on by now, so the lock request holds up no other draft work. A
    // failed release is ignored, as the editor is ending and has nobody to tell.
    if (release) {
        try {
            QCoro::Task<> request = api->release(id);
            co_await std::move(request);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

QString quoteModeText(QuoteMode mode) {
    switch (mode) {
        case QuoteMode::create:
            return QStringLiteral("QuoteMode.create");
        case QuoteMode::edit:
            return QStringLiteral("QuoteMode.edit");
        case QuoteMode::clone:
            return QStringLiteral("QuoteMode.clone");
    }
    return QString();
}

// One clock serves the whole process. It is built on first use and lasts until exit, so an editor
// can keep the reference.
EditorClock& EditorClock::system() {
    static SystemClock clock;
    return clock;
}

// Names the owner of a draft by user and company: user 7 in a company with slug "sede" becomes
// "7@sede", and "7@" when no company is active. The result is empty without a signed-in user, and
// the local draft functions then read and write nothing.
QString titolareBozze(const AuthState& session) {
    if (session.status() != AuthStatus::authenticated || !session.user())
        return QString();
    const UserCompany* company = session.activeCompany();
    return QString::number(session.user()->id) + u'@' + (company ? company->slug : QString());
}

std::vector<BozzaLocale> leggiBozzeLocali(const QString& titolare) {
    std::vector<BozzaLocale> drafts;
    if (titolare.isEmpty())
        return drafts;
    for (const Json& stored : storedDrafts()) {
        // Entries with "preventivoId" are copies of existing quotes, read by leggiCopiaLocale().
        // Listed here, they would be taken for drafts of new quotes.
        if (!belongsTo(stored, titolare) || !stored.contains("form") ||
            !stored["form"].is_object() || stored.contains("preventivoId"))
            continue;
        drafts.push_back({keyOf(stored), stored["form"], jsonWhole(stored.value("ts", Json()))});
    }
    // Newest first. A draft without a time counts as 0 and sinks below the dated ones; the stable
    // sort keeps the stored order between equal times.
    std::stable_sort(drafts.begin(), drafts.end(), [](const BozzaLocale& a, const BozzaLocale& b) {
        return a.ts.value_or(0) > b.ts.value_or(0);
    });
    return drafts;
}

std::optional<BozzaLocale> leggiBozzaLocale(const QString& titolare) {
    std::vector<BozzaLocale> drafts = leggiBozzeLocali(titolare);
    if (drafts.empty())
        return std::nullopt;
    return std::move(drafts.front());
}

// Writes no "preventivoId": its absence is what marks the entry as the draft of a new quote.
void scriviBozzaLocale(const QString& titolare, const QString& chiave, const Json& form,
                       qint64 ts) {
    sostituisciBozza(titolare, chiave,
                     Json{{"chiave", chiave.toStdString()},
                          {"titolare", titolare.toStdString()},
                          {"form", form},
                          {"ts", ts}});
}

void scartaBozzaLocale(const QString& titolare, const QString& chiave) {
    sostituisciBozza(titolare, chiave, std::nullopt);
}

std::optional<BozzaLocale> leggiCopiaLocale(const QString& titolare, qint64 id) {
    if (titolare.isEmpty())
        return std::nullopt;
    const QString chiave = chiaveCopia(id);
    for (const Json& stored : storedDrafts()) {
        if (belongsTo(stored, titolare) && keyOf(stored) == chiave && stored.contains("form") &&
            stored["form"].is_object())
            return BozzaLocale{chiave, stored["form"], jsonWhole(stored.value("ts", Json()))};
    }
    return std::nullopt;
}

void scriviCopiaLocale(const QString& titolare, qint64 id, const Json& form, qint64 ts) {
    const QString chiave = chiaveCopia(id);
    sostituisciBozza(titolare, chiave,
                     Json{{"chiave", chiave.toStdString()},
                          {"titolare", titolare.toStdString()},
                          {"preventivoId", id},
                          {"form", form},
                          {"ts", ts}});
}

void scartaCopiaLocale(const QString& titolare, qint64 id) {
    // Looks first, because this runs after every draft the service takes: without a copy the
    // preferences are not rewritten.
    if (leggiCopiaLocale(titolare, id))
        sostituisciBozza(titolare, chiaveCopia(id), std::nullopt);
}

// Lets one draft request or save of an editor run at a time. `busy` is true while someone has the
// turn, and `waiting` holds the suspended coroutines in order of arrival. Turns and waiters share
// ownership of it, so it lasts until the last of them is done.
struct PreventivoEditorState::TurniBozza {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;

    // `busy` stays true when someone is waiting. With A running and B and C queued, A's end takes
    // B out of the queue, and a D that asks before B has resumed joins behind C instead of
    // slipping in.
    void passOn() {
        if (waiting.empty()) {
            busy = false;
            return;
        }
        // Straight to the next in line, resumed on its own turn of the event loop rather than
        // inside the frame that ends.
        const std::coroutine_handle<> next = waiting.front();
        waiting.pop_front();
        QTimer::singleShot(0, [next] { next.resume(); });
    }
};

struct PreventivoEditorState::AttesaTurno {
    std::shared_ptr<TurniBozza> turni;

    // A free turn is taken on the spot, without suspending; otherwise await_suspend() queues the
    // caller. When passOn() later resumes it, `busy` is still true, so await_resume() only has to
    // wrap the turn.
    bool await_ready() const noexcept {
        if (turni->busy)
            return false;
        turni->busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> handle) const { turni->waiting.push_back(handle); }
    TurnoBozza await_resume() const {
        // The callback owns a share of the queue, so the turn can be handed on after the editor is
        // gone.
        return TurnoBozza([turni = turni] { turni->passOn(); });
    }
};

PreventivoEditorState::AttesaTurno PreventivoEditorState::turnoBozza() {
    return AttesaTurno{turni_};
}

// Runs the ending without touching the editor. What it needs comes by value, because the
// destructor starts it and returns while it may still be waiting for the turn. The turn moves on
// into endEdit(), which gives it up before releasing the lock.
QCoro::Task<> PreventivoEditorState::endInTurn(std::shared_ptr<const PreventiviApi> api,
                                               QString titolare, qint64 id,
                                               std::optional<Json> draft, bool release,
                                               std::shared_ptr<TurniBozza> turni) {
    // Named awaiters: GCC 12 destroys class temporaries of a co_await expression twice.
    AttesaTurno attesa{std::move(turni)};
    TurnoBozza turno = co_await attesa;
    QCoro::Task<> ending = endEdit(std::move(api), std::move(titolare), id, std::move(draft),
                                   release, std::move(turno));
    co_await std::move(ending);
}

// The value is a snapshot of the preferences, so code that changes a draft has to invalidate this
// provider for the change to be seen.
const kit::FutureProvider<std::vector<BozzaLocale>> bozzaLocaleProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<BozzaLocale>> {
        co_return leggiBozzeLocali(titolareBozze(ref.read(authProvider)));
    },
    {.tags = {kSessionScoped}});

// Sends no request; start() does. quoteId_ is set for an edit alone: a clone keeps its source in
// inputId_, so saving it creates a new quote instead of writing over the source. A clone also
// counts as unsaved from the beginning. Without a key from the caller, a fresh UUID keeps this
// editor's local draft apart from others.
PreventivoEditorState::PreventivoEditorState(kit::ProviderContainer& container, Options options,
                                             QObject* parent)
    : QObject(parent),
      container_(container),
      titolare_(titolareBozze(container.read(authProvider))),
      clock_(options.clock ? *options.clock : EditorClock::system()),
      inputId_(options.id),
      restore_(options.restore),
      mode_(options.mode),
      quoteId_(options.mode == QuoteMode::edit ? options.id : std::nullopt),
      cloneDirty_(options.mode == QuoteMode::clone),
      annoProssimo_(QDateTime::fromMSecsSinceEpoch(clock_.nowMs()).date().year()),
      loaded_(options.mode == QuoteMode::create),
      chiaveBozza_(options.chiaveBozza.isEmpty()
                       ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                       : options.chiaveBozza),
      form_(int(annoProssimo_)) {
    turni_ = std::make_shared<TurniBozza>();
    // Closing the App removes no widget in time to keep the work: keep it here.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this,
                &PreventivoEditorState::keepWorkBeforeQuit);
}

// The timers go first, so neither can call into an editor being taken down. When providersGone()
// or keepWorkBeforeQuit() has run, ended_ is set and nothing is left to do here.
PreventivoEditorState::~PreventivoEditorState() {
    draftTimer_.reset();
    pollTimer_.reset();
    if (!started_ || ended_)
        return;
    const bool keep = dirty() && !readOnly();
    // Without an id there is no server draft and no lock, so unsaved content becomes a local
    // draft. A form without content is not worth one.
    if (!quoteId_) {
        if (keep && form_.haContenuto()) {
            scriviBozzaLocale(titolare_, chiaveBozza_, form_.formMap(), clock_.nowMs());
            container_.invalidate(bozzaLocaleProvider);
        }
        return;
    }
    std::optional<Json> draft;
    if (keep)
        draft = form_.formMap();
    // Queues behind whatever holds the turn. A saveDraft() still waiting finds the editor gone
    // when its turn comes and sends nothing, so an older form cannot follow this one. The task is
    // not awaited: a QCoro task starts when called and runs on by itself when dropped.
    endInTurn(api(), titolare_, *quoteId_, std::move(draft), isEdit(), turni_);
}

std::shared_ptr<const PreventiviApi> PreventivoEditorState::api() const {
    return container_.read(preventiviApiProvider);
}

void PreventivoEditorState::start() {
    if (started_)
        return;
    started_ = true;
    if (mode_ == QuoteMode::create) {
        // The baseline is taken before anything arrives, so the empty form is clean and
        // loadProssimo() can tell whether something has been typed since.
        baseline_ = form_.formMapText();
        loadProssimo();
        checkLocalDraft();
        return;
    }
    loadSource(true);
    if (mode_ == QuoteMode::clone)
        loadProssimo();
    if (mode_ == QuoteMode::edit && quoteId_)
        startEdit();
}

// A quote that has not been loaded or created yet counts as a draft.
QString PreventivoEditorState::stato() const {
    return preventivo_ ? preventivo_->status() : QStringLiteral("bozza");
}

// A clone is unsaved while cloneDirty_ stands, whatever its text. Without a baseline there is
// nothing to compare with, so the form does not count as changed.
bool PreventivoEditorState::dirty() const {
    if (cloneDirty_)
        return true;
    if (!baseline_)
        return false;
    return form_.formMapText() != *baseline_;
}

// A known holder takes precedence over a failed lock request. The text is empty when neither
// stands.
QString PreventivoEditorState::messaggioSolaLettura() const {
    if (lockedBy_)
        return QStringLiteral("Questo preventivo è in modifica da ") + *lockedBy_ +
               QStringLiteral(" in questo momento: puoi consultarlo ma non modificarlo.");
    if (lockError_)
        return *lockError_ + QStringLiteral(" Puoi consultare il preventivo ma non modificarlo.");
    return QString();
}

void PreventivoEditorState::touch(const std::function<void(PreventivoForm&)>& change) {
    change(form_);
    bool whole = false;
    // A new number is asked for only when the year parses whole and differs from the last one
    // used: starting at 2025, "2026" triggers it, while "202x" or an empty field does not.
    const qint64 anno = form_.anno.trimmed().toLongLong(&whole);
    const bool newYear = whole && anno != annoProssimo_;
    if (newYear)
        annoProssimo_ = anno;
    Q_EMIT changed();
    if (!readOnly())
        scheduleAutosave();
    if (newYear)
        loadProssimo();
}

// Replacing the timer drops the previous one, so further edits restart the countdown and the draft
// goes out once kAutosaveMs have passed without one.
void PreventivoEditorState::scheduleAutosave() {
    draftTimer_ = clock_.start(kAutosaveMs, false, [this] { saveDraft(); });
}

void PreventivoEditorState::writeLocalDraft(const Json& map) {
    scriviBozzaLocale(titolare_, chiaveBozza_, map, clock_.nowMs());
    container_.invalidate(bozzaLocaleProvider);
}

QCoro::Task<> PreventivoEditorState::saveDraft() {
    // The form is taken before any wait, and id, owner and api are copied, so the request can
    // finish and its outcome be recorded even if the editor goes away meanwhile.
    const Json map = form_.formMap();
    if (!quoteId_) {
        if (form_.haContenuto())
            writeLocalDraft(map);
        co_return;
    }
    const qint64 id = *quoteId_;
    const QString titolare = titolare_;
    const QPointer<PreventivoEditorState> self(this);
    const auto api = this->api();
    AttesaTurno attesa = turnoBozza();
    // The turn lasts to the end of the coroutine, so the local copy is written or dropped before
    // the next draft request starts.
    const TurnoBozza turno = co_await attesa;
    if (!self)
        co_return;
    bool written = true;
    try {
        QCoro::Task<> request = api->salvaBozza(id, map);
        co_await std::move(request);
    } catch (const std::exception&) {
        written = false;
    }
    if (written) {
        // The service has the newest work again: the copy kept here is behind it.
        scartaCopiaLocale(titolare, id);
        if (self)
            draftFailed_ = false;
        co_return;
    }
    // clock_ belongs to an editor that may be gone, so the time comes straight from the system.
    scriviCopiaLocale(titolare, id, map, QDateTime::currentMSecsSinceEpoch());
    // The exchange lets the notice appear once per run of failures; a draft that gets through, or
    // a full save, arms it again.
    if (self && !std::exchange(draftFailed_, true))
        Q_EMIT avviso(QStringLiteral("Impossibile salvare la bozza sul server: le modifiche "
                                     "restano su questo computer."),
                      true);
}

// `first` is true when opening or retrying and false for the poll. A first load overwrites the
// form, reports a failure in loadError_ and, for an edit, looks for a draft. A poll replaces the
// form only while nothing is unsaved.
QCoro::Task<> PreventivoEditorState::loadSource(bool first) {
    const std::optional<qint64> id = quoteId_ ? quoteId_ : inputId_;
    if (!id)
        co_return;
    const QPointer<PreventivoEditorState> self(this);
    // Reads and finished saves share one sequence. Say a poll takes 5 and a save then ends,
    // setting lastSaveSerial_ to 6: the poll's answer is dropped below, since 5 < 6.
    const quint64 serial = ++requestSerial_;
    // An answer of the wrong shape fails here as much as a failed request does: reading the
    // record is part of the load.
    try {
        QCoro::Task<PreventivoDettaglio> request = api()->preventivo(*id);
        const PreventivoDettaglio detail = co_await std::move(request);
        if (!self)
            co_return;
        // A read that began before the last save finished, or that lands during a save, shows
        // the quote as it was before that save.
        if (!first && (serial < lastSaveSerial_ || saving_))
            co_return;
        const Preventivo& record = detail.preventivo;
        const Json serverForm =
            PreventivoForm::fromPreventivo(record, mode_ == QuoteMode::clone, form_.annoCorrente());
        // Who holds the lock now: another user, this user (in this editor or another of
        // theirs), or nobody.
        std::optional<QString> lockedBy;
        bool ownLock = false;
        if (mode_ == QuoteMode::edit && detail.lock) {
            // Kept whole: the container hands out a copy, and a reference into it would end
            // with this statement and read no user at all.
            const AuthState session = container_.read(authProvider);
            if (session.user() && detail.lock->lockedByUserId == session.user()->id)
                ownLock = true;
            else
                lockedBy = detail.lock->lockedByEmail;
        }
        // A poll does not overwrite unsaved work. A server form that differs from the baseline is
        // set aside in remoteForm_, for caricaModifiche() to take or ignoraModifiche() to drop.
        const bool takeServer = first || !baseline_ || !dirty();
        preventivo_ = record;
        if (takeServer) {
            form_.apply(serverForm);
            remoteForm_.reset();
            baseline_ = form_.formMapText();
        } else if (QString::fromStdString(serverForm.dump()) != *baseline_) {
            remoteForm_ = serverForm;
        }
        loaded_ = true;
        // Must follow the new baseline: a draft restored in there then differs from it and counts
        // as unsaved.
        if (first && mode_ == QuoteMode::edit)
            checkServerDraft(record, serverForm);
        if (lockedBy) {
            lockedBy_ = lockedBy;
        } else if (ownLock) {
            // The lock is this user's: whatever made the editor read-only (a holder since
            // gone, a lock request that did not get through) no longer stands.
            lockedBy_.reset();
            lockError_.reset();
        }
    } catch (const std::exception& error) {
        // A failed poll changes nothing on screen; the timer will try again.
        if (!self || !first)
            co_return;
        loadError_ = QString::fromUtf8(error.what());
        if (const auto* appError = dynamic_cast<const AppError*>(&error))
            loadError_ = appError->message();
    }
    Q_EMIT changed();
}

// Does nothing unless a load has failed. It repeats the load alone, because start() has already
// asked for the lock and set the poll going.
void PreventivoEditorState::riprova() {
    if (!loadError_)
        return;
    loadError_.reset();
    loaded_ = false;
    Q_EMIT changed();
    loadSource(true);
}

// Needs quoteId_, without which lockQuote() returns at once. start() calls it for an existing
// quote, salva() once a new one has been created and updated.
void PreventivoEditorState::startEdit() {
    lockQuote();
    pollTimer_ = clock_.start(kPollMs, true, [this] { loadSource(false); });
}

QCoro::Task<> PreventivoEditorState::lockQuote() {
    if (!quoteId_)
        co_return;
    const QPointer<PreventivoEditorState> self(this);
    try {
        QCoro::Task<> request = api()->lock(*quoteId_);
        co_await std::move(request);
        if (!self)
            co_return;
        lockedBy_.reset();
        lockError_.reset();
    } catch (const ApiError& error) {
        if (!self)
            co_return;
        // A refusal that names a holder makes the quote locked by that user; another refusal is
        // kept as an error text. A holder without an e-mail gets a general name, since
        // messaggioSolaLettura() builds its sentence around one.
        const std::optional<LockPreventivo> held =
            error.data() ? lockDaRifiuto(*error.data()) : std::nullopt;
        if (held)
            lockedBy_ = held->lockedByEmail.isEmpty() ? QStringLiteral("un altro utente")
                                                      : held->lockedByEmail;
        else
            lockError_ = error.message();
    } catch (const std::exception&) {
        if (!self)
            co_return;
        lockError_ = QStringLiteral("Impossibile raggiungere il server.");
    }
    // Something typed before the lock was refused may have started the autosave, which must not
    // run for a read-only editor.
    if (readOnly())
        draftTimer_.reset();
    Q_EMIT changed();
}

// Decides whether a draft is applied, offered or passed over. Number and year are overwritten with
// those of the saved quote before the comparison, so a draft that differs only there counts as no
// difference.
void PreventivoEditorState::checkServerDraft(const Preventivo& record, const Json& serverForm) {
    std::optional<Json> draft = record.workingDraft();
    std::optional<qint64> ts = record.workingDraftUpdatedAt();
    // Work the service did not take, kept here, is newer than any draft it holds: a draft it
    // takes later removes the copy.
    const std::optional<BozzaLocale> copia =
        quoteId_ ? leggiCopiaLocale(titolare_, *quoteId_) : std::nullopt;
    if (copia) {
        draft = copia->form;
        ts = copia->ts;
    }
    if (!draft)
        return;
    (*draft)["numero"] = serverForm.value("numero", Json(""));
    (*draft)["anno"] = serverForm.value("anno", Json());
    // Compared as the form would hold it, so number formats of an older writer do not count.
    PreventivoForm probe(form_.annoCorrente());
    probe.apply(*draft);
    // A draft equal to the saved quote has nothing to offer. A local copy in that state is
    // deleted; a draft on the server is left where it is.
    if (probe.formMapText() == QString::fromStdString(serverForm.dump())) {
        if (copia)
            scartaCopiaLocale(titolare_, *quoteId_);
        return;
    }
    if (restore_) {
        form_.apply(*draft);
        return;
    }
    // Kept as an offer until ripristinaBozza() or scartaBozza() settles it. draftCopia_ tells the
    // latter that a local copy has to go as well.
    draftForm_ = std::move(draft);
    draftLocale_ = false;
    draftCopia_ = copia.has_value();
    draftTs_ = localTime(ts);
}

void PreventivoEditorState::checkLocalDraft() {
    std::optional<BozzaLocale> draft;
    // The list is newest first, so without restore_ the newest draft is taken. With restore_ the
    // draft under this editor's key is wanted, and the newest one stands in when that key is not
    // found.
    for (BozzaLocale& stored : leggiBozzeLocali(titolare_)) {
        if (!restore_ || stored.chiave == chiaveBozza_ || chiaveBozza_.isEmpty()) {
            draft = std::move(stored);
            break;
        }
    }
    if (!draft && restore_)
        draft = leggiBozzaLocale(titolare_);
    if (!draft)
        return;
    if (restore_) {
        // This editor carries on that draft: its later saves replace it, its creation ends it.
        chiaveBozza_ = draft->chiave;
        form_.apply(draft->form);
        Q_EMIT changed();
        return;
    }
    draftForm_ = draft->form;
    draftLocale_ = true;
    draftTs_ = localTime(draft->ts);
    // Remembers which stored draft is on offer, while chiaveBozza_ stays this editor's own until
    // the offer is accepted.
    offeredKey_ = draft->chiave;
    Q_EMIT changed();
}

void PreventivoEditorState::ripristinaBozza() {
    if (!draftForm_)
        return;
    Json draft = std::move(*draftForm_);
    draftForm_.reset();
    // Number and year come from the quote as last read, because the draft may predate a change to
    // them.
    if (mode_ == QuoteMode::edit && preventivo_) {
        draft["numero"] = preventivo_->numero().toStdString();
        draft["anno"] = preventivo_->anno();
    }
    // Taking over the offered key makes later autosaves replace that draft instead of leaving a
    // second one beside it.
    if (draftLocale_ && !offeredKey_.isEmpty())
        chiaveBozza_ = offeredKey_;
    form_.apply(draft);
    Q_EMIT changed();
}

void PreventivoEditorState::scartaBozza() {
    const bool local = draftLocale_;
    draftForm_.reset();
    Q_EMIT changed();
    if (local) {
        scartaBozzaLocale(titolare_, offeredKey_);
        container_.invalidate(bozzaLocaleProvider);
        return;
    }
    if (!quoteId_)
        return;
    if (std::exchange(draftCopia_, false))
        scartaCopiaLocale(titolare_, *quoteId_);
    // This lambda must capture nothing: the lambda object ends with this method, while its
    // coroutine runs on with the parameters held in its own frame.
    const auto discard = [](PreventivoEditorState* self, std::shared_ptr<const PreventiviApi> api,
                            qint64 id) -> QCoro::Task<> {
        const QPointer<PreventivoEditorState> guard(self);
        AttesaTurno attesa = self->turnoBozza();
        // Taking a turn lets a draft request already running finish before the discard, so it
        // cannot put the draft back afterwards.
        const TurnoBozza turno = co_await attesa;
        try {
            QCoro::Task<> request = api->scartaBozza(id);
            co_await std::move(request);
        } catch (const std::exception&) {
            co_return;
        }
        if (guard)
            guard->container_.invalidate(lavoroInCorsoProvider);
    };
    discard(this, api(), *quoteId_);
}

// The newer server form becomes both form and baseline, so local edits are given up and nothing
// counts as unsaved.
void PreventivoEditorState::caricaModifiche() {
    if (!remoteForm_)
        return;
    form_.apply(*remoteForm_);
    baseline_ = form_.formMapText();
    remoteForm_.reset();
    Q_EMIT changed();
}

// The baseline stays as it was, so a later poll can set remoteForm_ again while the quote still
// differs from it and there is unsaved work.
void PreventivoEditorState::ignoraModifiche() {
    remoteForm_.reset();
    Q_EMIT changed();
}

void PreventivoEditorState::usaProgressivo() {
    if (!prossimo_)
        return;
    // The year written below is the one already in annoProssimo_, so touch() sees no new year and
    // asks for no further number.
    const ProssimoNumero next = *prossimo_;
    const qint64 anno = annoProssimo_;
    touch([&](PreventivoForm& form) {
        form.numero = next.numero;
        form.anno = QString::number(anno);
    });
}

QCoro::Task<> PreventivoEditorState::loadProssimo() {
    const QPointer<PreventivoEditorState> self(this);
    ProssimoNumero next;
    try {
        QCoro::Task<ProssimoNumero> request = api()->prossimoNumero(annoProssimo_);
        next = co_await std::move(request);
    } catch (const std::exception&) {
        // The proposed number is only a help: when the request fails, the field and the last
        // proposal stay as they are.
        co_return;
    }
    if (!self)
        co_return;
    prossimo_ = next;
    // Fills an empty number field of a quote not yet created; an existing quote keeps its own. In
    // a new form without changes the baseline moves along, so the filled-in number does not count
    // as unsaved work.
    if (mode_ != QuoteMode::edit && form_.numero.isEmpty()) {
        const bool wasClean = !dirty();
        form_.numero = next.numero;
        if (mode_ == QuoteMode::create && wasClean)
            baseline_ = form_.formMapText();
    }
    Q_EMIT changed();
}

// Gives the quote's id, or nullopt when a required field is empty, a request fails or the editor
// goes away. `silent` holds back the notice of a successful update, but not errors or the notice
// of a creation.
QCoro::Task<std::optional<qint64>> PreventivoEditorState::salva(bool silent) {
    if (form_.clienteNome.trimmed().isEmpty()) {
        Q_EMIT avviso(QStringLiteral("Il cliente è obbligatorio."), true);
        co_return std::nullopt;
    }
    if (!quoteId_ && form_.numero.trimmed().isEmpty()) {
        Q_EMIT avviso(QStringLiteral("Il numero è obbligatorio."), true);
        co_return std::nullopt;
    }
    const QPointer<PreventivoEditorState> self(this);
    const auto api = this->api();
    const bool creating = !quoteId_;
    // While saving_ is set, polls drop their answers. Stopping the timer keeps the form now being
    // saved from also going out as a draft.
    saving_ = true;
    draftTimer_.reset();
    Q_EMIT changed();
    // The baseline is the form as sent: what is typed while the requests run stays unsaved.
    const QString sent = form_.formMapText();
    const Json updateBody = form_.updateBody();
    qint64 id = quoteId_.value_or(0);
    // Held through the update and the draft's discard, so no draft lands between them.
    AttesaTurno attesa = turnoBozza();
    TurnoBozza preso = co_await attesa;
    // An optional lets the turn be given up before the final read, ahead of the end of the
    // coroutine.
    std::optional<TurnoBozza> turno(std::move(preso));
    if (!self)
        co_return std::nullopt;
    try {
        if (creating) {
            QCoro::Task<Preventivo> create = api->crea(form_.createBody());
            const Preventivo created = co_await std::move(create);
            if (!self)
                co_return std::nullopt;
            // The quote exists from here on. With quoteId_ set, a failure in the update below
            // makes a repeated save update this quote instead of creating a second one.
            id = created.id();
            quoteId_ = id;
            mode_ = QuoteMode::edit;
            cloneDirty_ = false;
            QCoro::Task<> update = api->aggiorna(id, updateBody);
            co_await std::move(update);
            if (!self)
                co_return std::nullopt;
            // The local draft goes only after creation and update have both succeeded; an earlier
            // failure leaves it in place.
            scartaBozzaLocale(titolare_, chiaveBozza_);
            container_.invalidate(bozzaLocaleProvider);
            startEdit();
            Q_EMIT avviso(
                QStringLiteral("Preventivo ") + created.numero() + QStringLiteral(" creato."),
                false);
        } else {
            QCoro::Task<> update = api->aggiorna(id, updateBody);
            co_await std::move(update);
            if (!self)
                co_return std::nullopt;
            if (!silent)
                Q_EMIT avviso(QStringLiteral("Preventivo salvato."), false);
        }
        try {
            QCoro::Task<> discard = api->scartaBozza(id);
            co_await std::move(discard);
        } catch (const std::exception&) {
            // The saved quote stands; a draft left behind is offered and can be dropped then.
        }
        // What was typed during the save can go out as a draft now, without waiting for the read
        // below.
        turno.reset();
        if (!self)
            co_return std::nullopt;
        scartaCopiaLocale(titolare_, id);
        draftFailed_ = false;
        QCoro::Task<PreventivoDettaglio> reread = api->preventivo(id);
        const PreventivoDettaglio detail = co_await std::move(reread);
        if (!self)
            co_return std::nullopt;
        preventivo_ = detail.preventivo;
        baseline_ = sent;
        cloneDirty_ = false;
        draftForm_.reset();
        remoteForm_.reset();
        lastSaveSerial_ = ++requestSerial_;
    } catch (const std::exception& error) {
        if (!self)
            co_return std::nullopt;
        QString message = QStringLiteral("Impossibile salvare le modifiche.");
        if (creating) {
            message = QStringLiteral(
                "Impossibile creare il preventivo (numero forse già usato per questo anno).");
            if (const auto* apiError = dynamic_cast<const ApiError*>(&error);
                apiError && !apiError->message().isEmpty())
                message = apiError->message();
        }
        saving_ = false;
        Q_EMIT avviso(message, true);
        Q_EMIT changed();
        co_return std::nullopt;
    }
    invalidate(true);
    saving_ = false;
    Q_EMIT changed();
    co_return id;
}

// Refreshes preventivo_ and the quote list but leaves form and baseline alone. It catches nothing,
// so a failed request throws to whoever awaits it.
QCoro::Task<> PreventivoEditorState::ricarica() {
    if (!quoteId_)
        co_return;
    const QPointer<PreventivoEditorState> self(this);
    QCoro::Task<PreventivoDettaglio> request = api()->preventivo(*quoteId_);
    const PreventivoDettaglio detail = co_await std::move(request);
    if (!self)
        co_return;
    preventivo_ = detail.preventivo;
    container_.invalidate(preventiviProvider);
    Q_EMIT changed();
}

void PreventivoEditorState::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    Q_EMIT changed();
}

// Takes number and year from preventivo_, so the quote must have been read again first, as
// ricarica() does. For example, with number 12 and customer A in the baseline, customer B in the
// form and 13 now on the quote, the baseline becomes 13 with customer A, and B stays unsaved.
void PreventivoEditorState::adottaNumeroAnno() {
    if (!preventivo_)
        return;
    form_.numero = preventivo_->numero();
    form_.anno = QString::number(preventivo_->anno());
    const Json fresh = form_.formMap();
    // A missing or undecodable baseline cannot be merged into; the whole form then becomes the
    // baseline.
    Json map = baseline_ ? tryDecodeJson(baseline_->toUtf8()).value_or(Json()) : Json();
    if (map.is_object()) {
        // Only the two fields the dialog saved join the baseline: the rest of the form keeps
        // whatever it had unsaved.
        map["numero"] = fresh["numero"];
        map["anno"] = fresh["anno"];
        baseline_ = QString::fromStdString(map.dump());
    } else {
        baseline_ = QString::fromStdString(fresh.dump());
    }
    Q_EMIT changed();
}

// Detaches the editor from its quote. The local copy must go while the id is still known. With no
// id and a fresh baseline, the destructor then has nothing to send, release or keep, unless the
// form is changed again.
void PreventivoEditorState::dimenticaPreventivo() {
    draftTimer_.reset();
    pollTimer_.reset();
    if (quoteId_)
        scartaCopiaLocale(titolare_, *quoteId_);
    cloneDirty_ = false;
    baseline_ = form_.formMapText();
    quoteId_.reset();
    Q_EMIT changed();
}

void PreventivoEditorState::invalidate(bool lists) {
    if (lists) {
        container_.invalidate(preventiviProvider);
        container_.invalidate(lavoroInCorsoProvider);
    }
}

// Keeps the draft of a new quote without invalidating a provider or calling api(). Setting ended_
// stops the destructor from doing either later.
void PreventivoEditorState::providersGone() {
    if (!started_ || ended_)
        return;
    ended_ = true;
    draftTimer_.reset();
    pollTimer_.reset();
    if (!quoteId_ && dirty() && !readOnly() && form_.haContenuto())
        scriviBozzaLocale(titolare_, chiaveBozza_, form_.formMap(), clock_.nowMs());
}

// Does the destructor's work while the App can still wait for it. ended_ keeps the destructor from
// sending the draft and releasing the lock a second time.
void PreventivoEditorState::keepWorkBeforeQuit() {
    if (!started_ || ended_)
        return;
    ended_ = true;
    draftTimer_.reset();
    pollTimer_.reset();
    const bool keep = dirty() && !readOnly();
    if (!quoteId_) {
        if (keep && form_.haContenuto())
            scriviBozzaLocale(titolare_, chiaveBozza_, form_.formMap(), clock_.nowMs());
        return;
    }
    std::optional<Json> draft;
    if (keep)
        draft = form_.formMap();
    // The event loop is about to stop: give the last requests a short while of their own.
    struct Wait {
        bool done = false;
        QEventLoop* loop = nullptr;
    };
    // Shared with the coroutine because the wait may give up first: an ending that comes later
    // still writes to a live object.
    const auto wait = std::make_shared<Wait>();
    [](QCoro::Task<> ending, std::shared_ptr<Wait> waiting) -> QCoro::Task<> {
        co_await std::move(ending);
        waiting->done = true;
        if (waiting->loop)
            waiting->loop->quit();
    }(endInTurn(api(), titolare_, *quoteId_, std::move(draft), isEdit(), turni_), wait);
    // The ending may have finished without suspending, before there was a loop to quit; waiting
    // then would only use up the whole time limit.
    if (!wait->done) {
        QEventLoop loop;
        wait->loop = &loop;
        QTimer::singleShot(kQuitWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        // The loop is about to go out of scope, so a later ending must not find a pointer to it.
        wait->loop = nullptr;
    }
}

}  // namespace vellutara
