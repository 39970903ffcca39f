#pragma once

// What the quote editor does over time, apart from its widgets: it starts in one of three
// modes, loads the quote, takes the service's edit lock and re-reads the quote every 20 s
// (which also tells whether the lock is, after all, this user's own),
// tells unsaved changes from the service's version, keeps unsaved work as a draft 1.5 s after
// the last edit (on the service for a saved quote, in a local preference for a new one),
// offers drafts back, saves, and ends by keeping unsaved work and giving the lock back.
//
//   PreventivoEditorState state(container, {.mode = QuoteMode::edit, .id = 101});
//   connect(&state, &PreventivoEditorState::changed, page, &EditorPage::rebuild);
//   state.touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Bagno"); });
//   const std::optional<qint64> id = co_await state.salva();

#include "core/preventivi_api.h"
#include "core/preventivo_form.h"
#include "kit/providers.h"
#include "models/session.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellutara {

enum class QuoteMode { create, edit, clone };
// "QuoteMode.create", …
QString quoteModeText(QuoteMode mode);

// A started wait of an EditorClock; destroying it cancels the wait.
class EditorTimer {
public:
    virtual ~EditorTimer() = default;
};

// The editor's time and timers. The App uses the system clock; tests move a manual one.
class EditorClock {
public:
    virtual ~EditorClock() = default;
    virtual qint64 nowMs() const = 0;
    // Calls `fire` once after `ms`, or every `ms` when `repeat`, until the handle goes.
    virtual std::unique_ptr<EditorTimer> start(qint64 ms, bool repeat,
                                               std::function<void()> fire) = 0;
    // Wall-clock time and QTimer; lives for the process.
    static EditorClock& system();
};

// One unsaved new quote kept on this computer. Every editor of a quote without id writes its
// own draft, so opening another new quote never overwrites earlier work.
struct BozzaLocale {
    QString chiave;
    Json form;
    // When it was written, milliseconds since the epoch.
    std::optional<qint64> ts;
};

// Whose the drafts kept on this computer are: the signed-in user in the company in use; empty
// when nobody is signed in. A draft is read back only under the owner it was written for, so
// another user of the computer (or of another company) never sees it.
QString titolareBozze(const AuthState& session);

// Each call acts on the drafts of `titolare` alone; an empty one has none, and writes nothing.
//
// The local drafts, most recent first; none when the preference is absent or unreadable.
std::vector<BozzaLocale> leggiBozzeLocali(const QString& titolare);
// The most recent local draft, if any.
std::optional<BozzaLocale> leggiBozzaLocale(const QString& titolare);
// Writes (or replaces) the draft `chiave`; failures of the store are ignored.
void scriviBozzaLocale(const QString& titolare, const QString& chiave, const Json& form, qint64 ts);
// Removes the draft `chiave`; failures of the store are ignored.
void scartaBozzaLocale(const QString& titolare, const QString& chiave);
// The copy of a saved quote's unsaved work kept on this computer when the service could not
// take it as a draft; never listed among the new quotes' drafts.
std::optional<BozzaLocale> leggiCopiaLocale(const QString& titolare, qint64 id);
void scriviCopiaLocale(const QString& titolare, qint64 id, const Json& form, qint64 ts);
void scartaCopiaLocale(const QString& titolare, qint64 id);
// The signed-in owner's leggiBozzeLocali(); invalidated after every write and removal, and
// read again for every other user or company. The quotes screen shows them under "Recupera
// lavoro".
extern const kit::FutureProvider<std::vector<BozzaLocale>> bozzaLocaleProvider;

class PreventivoEditorState : public QObject {
    Q_OBJECT
public:
    struct Options {
        QuoteMode mode = QuoteMode::create;
        // The quote to edit (edit) or to copy (clone).
        std::optional<qint64> id;
        // Opened from "Recupera lavoro": a pending draft goes into the form at once.
        bool restore = false;
        // Create mode: the local draft to take up (the most recent one when empty).
        QString chiaveBozza;
        EditorClock* clock = nullptr;
    };

    static constexpr qint64 kAutosaveMs = 1500;
    static constexpr qint64 kPollMs = 20'000;

    PreventivoEditorState(kit::ProviderContainer& container, Options options,
                          QObject* parent = nullptr);
    // Cancels both timers; keeps unsaved work as a draft (unless read-only) and then gives the
    // lock back, without waiting and without touching this object again.
    ~PreventivoEditorState() override;

    // Starts the mode's loads, lock and poll. Call once, when the editor is first shown.
    void start();
    // After a failed first load: reads the quote again.
    void riprova();

    PreventivoForm& form() { return form_; }
    const PreventivoForm& form() const { return form_; }

    // Every user edit of the form: applies it, announces the change and restarts the autosave
    // (unless read-only). Display-only switches change form() directly instead.
    void touch(const std::function<void(PreventivoForm&)>& change);

    // Keeps the current form as a draft now. A saved quote's draft the service does not take
    // is kept on this computer instead, and the user is told once.
    QCoro::Task<> saveDraft();
    // Saves; the quote's id, or nothing when nothing was saved (a toast says why).
    QCoro::Task<std::optional<qint64>> salva(bool silent = false);
    // Reads the quote again into the record (the form is left alone). Failures reach the caller.
    QCoro::Task<> ricarica();

    // The offered draft: "Ripristina" and "Scarta".
    void ripristinaBozza();
    void scartaBozza();
    // The newer service version: "Carica le modifiche" and "Ignora".
    void caricaModifiche();
    void ignoraModifiche();
    // "Usa progressivo": the next free number and its year, as an edit.
    void usaProgressivo();
    // The App is closing: keeps unsaved work (a pending autosave included) and gives the lock
    // back now, waiting a short while for the service. Runs on QCoreApplication::aboutToQuit.
    void keepWorkBeforeQuit();
    // The providers ended before the editor (its window closed without the App quitting
    // first): the work is kept where no provider is needed, in the local draft of a new quote,
    // and nothing more is asked of the service, which can no longer be reached.
    void providersGone();

    // An action on the saved quote is running (a status move, the acceptance): the status
    // controls, the acceptance and the preview wait for it.
    bool busy() const { return busy_; }
    void setBusy(bool busy);
    // After "Modifica numero/anno" and the reload: Numero and Anno take the record's values
    // and count as saved, while other unsaved edits stay unsaved.
    void adottaNumeroAnno();
    // The quote was deleted: nothing counts as unsaved, and there is no draft to keep nor
    // lock to give back when the editor ends.
    void dimenticaPreventivo();

    QuoteMode mode() const { return mode_; }
    bool isEdit() const { return mode_ == QuoteMode::edit; }
    std::optional<qint64> quoteId() const { return quoteId_; }
    const std::optional<Preventivo>& preventivo() const { return preventivo_; }
    // The record's "status"; "bozza" while none has been read.
    QString stato() const;
    bool dirty() const;
    bool saving() const { return saving_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    // The e-mail of the other user who holds the lock ("un altro utente" when not given).
    const std::optional<QString>& lockedBy() const { return lockedBy_; }
    // Why the lock request failed when the service gave no lock (it could not be reached).
    const std::optional<QString>& lockError() const { return lockError_; }
    // Inputs, saving, preview, status and acceptance are off.
    bool readOnly() const { return lockedBy_.has_value() || lockError_.has_value(); }
    // The read-only banner's sentence; empty when editable.
    QString messaggioSolaLettura() const;

    const std::optional<Json>& draftForm() const { return draftForm_; }
    bool draftLocale() const { return draftLocale_; }
    const std::optional<QDateTime>& draftTs() const { return draftTs_; }
    const std::optional<Json>& remoteForm() const { return remoteForm_; }
    const std::optional<ProssimoNumero>& prossimo() const { return prossimo_; }
    qint64 annoProssimo() const { return annoProssimo_; }
    // The key of this editor's local draft.
    const QString& chiaveBozza() const { return chiaveBozza_; }

Q_SIGNALS:
    // The state changed: redraw.
    void changed();
    // A toast to show.
    void avviso(const QString& text, bool errore);

private:
    // Draft writes, draft discards and saves reach the service one at a time, in the order
    // they began: a draft still on its way must not land after the save that replaced it.
    struct TurniBozza;
    struct AttesaTurno;
    // Awaited, it answers the turn once the requests before it are done; the turn passes on
    // when what it answered is destroyed.
    AttesaTurno turnoBozza();
    // endEdit once the draft requests before it are done.
    static QCoro::Task<> endInTurn(std::shared_ptr<const PreventiviApi> api, QString titolare,
                                   qint64 id, std::optional<Json> draft, bool release,
                                   std::shared_ptr<TurniBozza> turni);
    QCoro::Task<> loadSource(bool first);
    QCoro::Task<> lockQuote();
    QCoro::Task<> loadProssimo();
    void startEdit();
    void checkServerDraft(const Preventivo& record, const Json& serverForm);
    void checkLocalDraft();
    void scheduleAutosave();
    void writeLocalDraft(const Json& map);
    void invalidate(bool lists);
    std::shared_ptr<const PreventiviApi> api() const;

    kit::ProviderContainer& container_;
    // Whose the drafts this editor keeps on this computer are: the session it was opened in,
    // so work kept after a sign-out still goes to the user who typed it.
    const QString titolare_;
    EditorClock& clock_;
    const std::optional<qint64> inputId_;
    const bool restore_;

    QuoteMode mode_;
    std::optional<qint64> quoteId_;
    std::optional<Preventivo> preventivo_;
    std::optional<QString> lockedBy_;
    std::optional<QString> lockError_;
    bool saving_ = false;
    bool busy_ = false;
    bool cloneDirty_ = false;
    std::optional<QString> baseline_;
    std::optional<Json> remoteForm_;
    std::optional<Json> draftForm_;
    std::optional<QDateTime> draftTs_;
    bool draftLocale_ = false;
    // The draft on offer is this computer's copy of a saved quote's work.
    bool draftCopia_ = false;
    // The last server draft failed: the user has been told, the local copy holds the work.
    bool draftFailed_ = false;
    std::shared_ptr<TurniBozza> turni_;
    qint64 annoProssimo_;
    std::optional<ProssimoNumero> prossimo_;
    bool loaded_ = false;
    std::optional<QString> loadError_;
    std::unique_ptr<EditorTimer> draftTimer_;
    std::unique_ptr<EditorTimer> pollTimer_;
    QString chiaveBozza_;
    // The key of the local draft on offer.
    QString offeredKey_;
    PreventivoForm form_;

    // Reads and saves are numbered as they start; a read that started before the last save
    // finished describes the quote before it and must not overwrite the form.
    quint64 requestSerial_ = 0;
    quint64 lastSaveSerial_ = 0;
    bool started_ = false;
    // The App closed: the work is kept and the lock given back already.
    bool ended_ = false;
};

}  // namespace vellutara
