// The quote editor over time, against the stand-in service on a manual clock: the edit lock
// held by another user or not reachable, the 20 s re-read, the 1.5 s autosave, drafts offered
// and kept per new quote, saving (the baseline is the form as sent) and the end of the editor.

#include "core/preventivi_api.h"
#include "demo_accounts.h"
#include "fake_channels.h"
#include "service_session.h"
#include "state/auth_provider.h"
#include "state/preventivo_editor_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

// The three ids pick the starting state of a test: 103 opens read-only, 102 can be edited and
// brings no draft, 101 already has a draft on the service. Tests that count requests or look for
// drafts depend on that difference.
constexpr qint64 kHeldQuote = 103;  // the demo holds it for luca.bassi@edilbassi.it
constexpr qint64 kFreeQuote = 102;
constexpr qint64 kWithDraft = 101;

// Time that moves only when told.
class ManualClock final : public EditorClock {
public:
    // A period of 0 marks a one-shot timer. Cancelling only sets the flag; the entry stays in the
    // list until advance() has finished its round.
    struct Entry {
        qint64 due = 0;
        qint64 period = 0;
        std::function<void()> fire;
        bool cancelled = false;
    };
    class Handle final : public EditorTimer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        // Dropping the handle is how an editor stops a timer. The entry is shared, so the flag can
        // be set even when the clock has already let go of it.
        ~Handle() override { entry_->cancelled = true; }

    private:
        std::shared_ptr<Entry> entry_;
    };

    // Milliseconds since the epoch, a moment in 2026. The tests may also move it directly, which
    // changes the time without firing any timer.
    qint64 now = 1'796'000'000'000;

    qint64 nowMs() const override { return now; }
    std::unique_ptr<EditorTimer> start(qint64 ms, bool repeat,
                                       std::function<void()> fire) override {
        // The first firing is one full interval away: started at time 0 with 20000, a repeating
        // timer is due at 20000 and has period 20000, a one-shot is due at 20000 with period 0.
        auto entry = std::make_shared<Entry>(Entry{now + ms, repeat ? ms : 0, std::move(fire)});
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }
    // Moves time on by `ms`, firing what falls due on the way, in order.
    void advance(qint64 ms) {
        // The end is fixed first because `now` moves during the loop.
        const qint64 end = now + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            // The whole list is searched again after each firing, since a callback may start or
            // cancel timers. One started on the way and due before the end fires in the same call.
            // With equal due times the strict comparison lets the timer started first go first.
            for (const auto& entry : entries_)
                if (!entry->cancelled && entry->due <= end && (!next || entry->due < next->due))
                    next = entry;
            if (!next)
                break;
            // The callback must see the moment it was due, not the end of the jump; a timer it
            // starts is counted from here.
            now = next->due;
            // Settled before the callback runs, so the same firing cannot be picked twice. The
            // next due time builds on the last one and does not drift: after 20000 comes 40000,
            // however far the jump goes.
            if (next->period > 0)
                next->due += next->period;
            else
                next->cancelled = true;
            // Callbacks may start timers and so make the list reallocate. The shared pointer and
            // this copy of the function do not depend on the list's storage.
            const auto fire = next->fire;
            fire();
        }
        // Time reaches the end even when nothing was due, so 1000 followed by 1499 adds up to
        // 2499.
        now = end;
        // Entries are removed only here, once the loop no longer walks the list.
        std::erase_if(entries_, [](const auto& entry) { return entry->cancelled; });
    }

private:
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Gives the JSON text, so a string value comes back with its quotes: the title Inviato is compared
// as "\"Inviato\"".
QString bodyText(const Json& value) {
    return QString::fromStdString(value.dump());
}

class TestPreventivoLifecycle : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    std::unique_ptr<test::ServiceSession> session_;
    // Not reset between tests: time runs on from one test to the next, so tests count from the
    // moment they start an editor and not from a fixed date.
    ManualClock clock_;
    QStringList toasts_;

    // The caller owns the editor, and destroying it is part of what is tested: that is when the
    // last draft is written and the lock given back. `id` stays empty for a new quote; edit and
    // clone pass one.
    std::unique_ptr<PreventivoEditorState> editor(QuoteMode mode, std::optional<qint64> id = {},
                                                  bool restore = false) {
        auto state = std::make_unique<PreventivoEditorState>(
            *session_->container,
            PreventivoEditorState::Options{
                .mode = mode, .id = id, .restore = restore, .clock = &clock_});
        // Connected before start(), so a notice raised while starting is collected too. Only the
        // text is kept.
        connect(state.get(), &PreventivoEditorState::avviso, this,
                [this](const QString& text, bool) { toasts_ << text; });
        // Returns before the quote has been read, which is why the tests wait for loaded() before
        // they touch an existing quote.
        state->start();
        return state;
    }

    // Matches method and path exactly and keeps the order of arrival. Each call asks the service
    // again, so it can be polled inside waitUntil.
    QList<service::ReceivedRequest> requests(const QString& method, const QString& path) const {
        QList<service::ReceivedRequest> found;
        for (const auto& request : session_->service.received())
            if (request.method == method && request.path == path)
                found << request;
        return found;
    }

    // Goes through the same container as the editor, so reads and drafts sent this way reach the
    // same service and are recorded with the editor's own requests.
    std::shared_ptr<const PreventiviApi> api() {
        return session_->container->read(preventiviApiProvider);
    }
    // Whose the drafts kept on this computer are: the signed-in user in the company in use.
    QString titolare() const { return titolareBozze(session_->container->read(authProvider)); }

    // A change made elsewhere (the assistant, another window of the same user).
    void changeElsewhere(qint64 id, const QString& titolo) {
        // Writes straight into the service's store through references, so no request is recorded.
        // Only the title changes; an id that is not there changes nothing.
        Json& quotes = session_->service.service().store().area("preventivi")["preventivi"];
        for (Json& quote : quotes)
            if (quote["id"] == id)
                quote["titolo"] = titolo.toStdString();
    }

private Q_SLOTS:
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        session_ = std::make_unique<test::ServiceSession>();
        // Drafts on this computer are filed under the signed-in user, so without a session
        // titolare() would have no owner to look under. A failure here keeps the test itself from
        // running.
        QVERIFY(session_->signIn(demo::kOfficeEmail));
        toasts_.clear();
    }
    void cleanup() {
        // Taken down in the reverse order of init().
        session_.reset();
        platform_.reset();
    }

    void aLockHeldByAnotherUserMakesTheEditorReadOnly() {
        auto state = editor(QuoteMode::edit, kHeldQuote);
        // Both conditions are needed: the quote and the answer about the lock are waited for
        // together, because the editor is not read-only merely by having loaded.
        QVERIFY(waitUntil([&] { return state->loaded() && state->readOnly(); }));
        QCOMPARE(state->lockedBy(),
                 std::optional<QString>(QStringLiteral("luca.bassi@edilbassi.it")));
        QCOMPARE(state->messaggioSolaLettura(),
                 QStringLiteral("Questo preventivo è in modifica da luca.bassi@edilbassi.it in "
                                "questo momento: puoi consultarlo ma non modificarlo."));
        // An edit on a read-only quote must leave no trace: 5000 ms is well past the 1500 ms
        // autosave, and ending the editor gives it a second chance to send a draft.
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Mio"); });
        clock_.advance(5000);
        test::settle();
        state.reset();
        // Waiting for the release shows that the ending has reached the service; only then does an
        // empty list of drafts mean anything.
        QVERIFY(waitUntil(
            [&] { return !requests("POST", "/api/webchat/preventivi/103/release").isEmpty(); }));
        QVERIFY(requests("POST", "/api/webchat/preventivi/103/draft").isEmpty());
    }

    void aLockThatCannotBeAskedForIsNotBlamedOnAnotherUser() {
        // Three requests are dropped, so asking again after the first failure would not get the
        // lock either.
        session_->service.addRule(service::ControlRule{.method = "POST",
                                                       .path = "/api/webchat/preventivi/102/lock",
                                                       .action = service::ControlRule::Action::Drop,
                                                       .times = 3});
        auto state = editor(QuoteMode::edit, kFreeQuote);
        QVERIFY(waitUntil([&] { return state->loaded() && state->readOnly(); }));
        // Read-only without a holder: the failure shows in lockError(), and the message must still
        // say the quote cannot be changed while naming no other user.
        QVERIFY(!state->lockedBy());
        QVERIFY(state->lockError());
        QVERIFY(!state->messaggioSolaLettura().contains(QStringLiteral("altro utente")));
        QVERIFY(state->messaggioSolaLettura().contains(QStringLiteral("non modificarlo")));
    }

    void thePollTakesTheServerVersionOnlyWithoutUnsavedChanges() {
        auto state = editor(QuoteMode::edit, kFreeQuote);
        QVERIFY(waitUntil([&] { return state->loaded(); }));
        QVERIFY(waitUntil(
            [&] { return !requests("POST", "/api/webchat/preventivi/102/lock").isEmpty(); }));
        QVERIFY(!state->readOnly());

        changeElsewhere(kFreeQuote, QStringLiteral("Bagno rifatto dall'assistente"));
        // One millisecond short of the interval, counted from the editor's start because the clock
        // has not moved since. The next single millisecond brings the read.
        clock_.advance(19'999);
        test::settle();
        QVERIFY(state->form().titolo != QStringLiteral("Bagno rifatto dall'assistente"));
        clock_.advance(1);
        QVERIFY(waitUntil([&] {
            return state->form().titolo == QStringLiteral("Bagno rifatto dall'assistente");
        }));
        // With nothing unsaved, the new version goes straight into the form and becomes the
        // baseline as well, so nothing is set aside and the form stays clean.
        QVERIFY(!state->remoteForm());
        QVERIFY(!state->dirty());

        // Now there is an edit to protect, so the next read is kept in remoteForm() and the form
        // keeps the user's title.
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Il mio titolo"); });
        changeElsewhere(kFreeQuote, QStringLiteral("Ancora un altro"));
        clock_.advance(20'000);
        QVERIFY(waitUntil([&] { return state->remoteForm().has_value(); }));
        QCOMPARE(state->form().titolo, QStringLiteral("Il mio titolo"));
        // Accepting the remote version drops the local title and moves the baseline with it, hence
        // no unsaved changes afterwards.
        state->caricaModifiche();
        QCOMPARE(state->form().titolo, QStringLiteral("Ancora un altro"));
        QVERIFY(!state->dirty());
    }

    void autosaveFollowsTheLastEditOfABurst() {
        auto state = editor(QuoteMode::edit, kFreeQuote);
        QVERIFY(waitUntil([&] { return state->loaded(); }));
        const QString draftPath = QStringLiteral("/api/webchat/preventivi/102/draft");
        // Traced from here: A at 0, AB at 1000, nothing sent at 2499, one draft at 2500. A timer
        // not restarted by the second edit would have sent A at 1500.
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("A"); });
        clock_.advance(1000);
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("AB"); });
        clock_.advance(1499);
        test::settle();
        QVERIFY(requests("POST", draftPath).isEmpty());
        clock_.advance(1);
        QVERIFY(waitUntil([&] { return requests("POST", draftPath).size() == 1; }));
        const Json body = Json::parse(requests("POST", draftPath).front().body.toStdString());
        QCOMPARE(bodyText(body["content"]), state->form().formMapText());
        // The server now holds work to recover.
        const PreventivoDettaglio detail = runTask(api()->preventivo(kFreeQuote));
        QCOMPARE(detail.preventivo.workingDraft().value_or(Json()).value("titolo", ""), "AB");
    }

    void editsTypedDuringASaveStayUnsaved() {
        auto state = editor(QuoteMode::edit, kFreeQuote);
        QVERIFY(waitUntil([&] { return state->loaded(); }));
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Inviato"); });
        // The delay keeps the save open long enough to type into the form while it is on its way.
        session_->service.addRule(
            service::ControlRule{.method = "PATCH",
                                 .path = "/api/webchat/preventivi/102",
                                 .action = service::ControlRule::Action::Delay,
                                 .ms = 300});
        // The outer optional says the save has finished, the inner one is its result: an id, or
        // empty when the save was refused.
        std::optional<std::optional<qint64>> result;
        // The pointers are parameters and not captures: parameters are copied into the coroutine
        // frame, while the lambda object is gone at the end of this statement, with the coroutine
        // still suspended.
        [](PreventivoEditorState* editor,
           std::optional<std::optional<qint64>>* out) -> QCoro::Task<> {
            *out = co_await editor->salva();
        }(state.get(), &result);
        // The coroutine runs at once up to its first real wait, so the save is already under way
        // here.
        QVERIFY(state->saving());
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Scritto dopo"); });
        QVERIFY(waitUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, std::optional<qint64>(kFreeQuote));
        QCOMPARE(toasts_, QStringList{QStringLiteral("Preventivo salvato.")});
        const Json sent = Json::parse(
            requests("PATCH", "/api/webchat/preventivi/102").front().body.toStdString());
        QCOMPARE(bodyText(sent["titolo"]), QStringLiteral("\"Inviato\""));
        // The service holds Inviato and the form says Scritto dopo. Typing Inviato again makes the
        // form clean, so the state comes from comparing with what was sent and not from a flag set
        // by each edit.
        QVERIFY(state->dirty());
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Inviato"); });
        QVERIFY(!state->dirty());
    }

    void aPollOlderThanTheLastSaveNeverOverwritesTheForm() {
        auto state = editor(QuoteMode::edit, kFreeQuote);
        QVERIFY(waitUntil([&] { return state->loaded(); }));
        test::settle();
        // The poll's read leaves before the save and comes back after it, with the quote as
        // it was then.
        const PreventivoDettaglio before = runTask(api()->preventivo(kFreeQuote));
        // Answers a read after 400 ms with the quote as it was before the save, standing in for a
        // slow reply that has been overtaken.
        session_->service.addRule(service::ControlRule{
            .method = "GET",
            .path = "/api/webchat/preventivi/102",
            .action = service::ControlRule::Action::Status,
            .ms = 400,
            .status = 200,
            .body = Json{{"preventivo", before.preventivo.json()}, {"lockStatus", Json::array()}}});
        clock_.advance(20'000);
        QVERIFY(
            waitUntil([&] { return requests("GET", "/api/webchat/preventivi/102").size() == 2; }));
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Salvato ora"); });
        QVERIFY(runTask(state->salva(true)).has_value());
        QVERIFY(!state->dirty());
        const int reads = requests("GET", "/api/webchat/preventivi/102").size();
        // Real time, since the service's delays do not follow the manual clock; 600 ms outlasts
        // the 400 ms answer.
        QTest::qWait(600);  // the stale answer lands
        QCOMPARE(requests("GET", "/api/webchat/preventivi/102").size(), reads);
        QCOMPARE(state->form().titolo, QStringLiteral("Salvato ora"));
        QVERIFY(!state->remoteForm());
        QVERIFY(!state->dirty());
    }

    void newQuotesKeepOneDraftEach() {
        {
            // No timer fires for this editor: its draft is written only because the editor ends
            // with the scope.
            auto first = editor(QuoteMode::create);
            first->touch([](PreventivoForm& form) { form.clienteNome = QStringLiteral("Rossi"); });
        }
        // Sets the two drafts a minute apart without firing anything, so newest first has one
        // possible order.
        clock_.now += 60'000;
        {
            auto second = editor(QuoteMode::create);
            second->touch(
                [](PreventivoForm& form) { form.clienteNome = QStringLiteral("Bianchi"); });
            clock_.advance(1500);  // the autosave writes it, the end writes it again
        }
        {
            // Only a price: nothing worth keeping.
            auto third = editor(QuoteMode::create);
            third->touch([](PreventivoForm& form) { form.righe[0].prezzo = QStringLiteral("90"); });
            clock_.advance(1500);
        }
        const std::vector<BozzaLocale> drafts = leggiBozzeLocali(titolare());
        // Two drafts from three editors: the second editor's two writes go to the same draft, and
        // the third wrote none, neither on autosave nor at its end.
        QCOMPARE(drafts.size(), std::size_t(2));
        QCOMPARE(drafts[0].form.value("clienteNome", ""), "Bianchi");
        QCOMPARE(drafts[1].form.value("clienteNome", ""), "Rossi");

        // A new editor offers the latest one, with when it was written.
        auto fourth = editor(QuoteMode::create);
        QVERIFY(fourth->draftForm());
        QVERIFY(fourth->draftLocale());
        QCOMPARE(fourth->draftTs(), std::optional<QDateTime>(
                                        QDateTime::fromMSecsSinceEpoch(drafts[0].ts.value_or(0))));
        // Discards only the draft on offer, Bianchi; the older one, Rossi, must survive.
        fourth->scartaBozza();
        QCOMPARE(leggiBozzeLocali(titolare()).size(), std::size_t(1));
        QCOMPARE(leggiBozzeLocali(titolare())[0].form.value("clienteNome", ""), "Rossi");
    }

    void aPendingAutosaveIsKeptWhenTheAppCloses() {
        auto state = editor(QuoteMode::create);
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Tetto"); });
        // The clock has not moved, so the autosave is still pending. The checks follow without a
        // wait because the work must be stored by the time this call returns.
        state->keepWorkBeforeQuit();
        QCOMPARE(leggiBozzeLocali(titolare()).size(), std::size_t(1));
        QCOMPARE(leggiBozzeLocali(titolare())[0].form.value("titolo", ""), "Tetto");

        auto edit = editor(QuoteMode::edit, kFreeQuote);
        QVERIFY(waitUntil([&] { return edit->loaded(); }));
        edit->touch(
            [](PreventivoForm& form) { form.titolo = QStringLiteral("Prima di chiudere"); });
        edit->keepWorkBeforeQuit();
        // Waited for: the draft is on the service, then the lock is given back.
        const auto draft = requests("POST", "/api/webchat/preventivi/102/draft");
        QCOMPARE(draft.size(), 1);
        QCOMPARE(requests("POST", "/api/webchat/preventivi/102/release").size(), 1);
    }

    void serverDraftsAreOfferedUnlessTheyMatch() {
        auto state = editor(QuoteMode::edit, kWithDraft);
        QVERIFY(waitUntil([&] { return state->loaded(); }));
        QVERIFY(state->draftForm());
        // False here means the offered draft came from the service and not from this computer.
        QVERIFY(!state->draftLocale());
        QVERIFY(state->draftTs());
        // Restoring fills the form but not the baseline, so the recovered work counts as unsaved.
        state->ripristinaBozza();
        QCOMPARE(state->form().titolo,
                 QStringLiteral("Rifacimento facciate nord ed est con cappotto termico"));
        QCOMPARE(state->form().numero, QStringLiteral("2026/041"));
        QVERIFY(state->dirty());
        state.reset();

        // A draft equal to the quote but for number and year is not offered.
        const PreventivoDettaglio detail = runTask(api()->preventivo(kFreeQuote));
        // Built from the quote itself, so number and year are the only differences; the draft is
        // then stored through the API as an editor's would be.
        Json same = PreventivoForm::fromPreventivo(detail.preventivo, false, 2026);
        same["numero"] = "1999/1";
        same["anno"] = 1999;
        runTask(api()->salvaBozza(kFreeQuote, same));
        auto other = editor(QuoteMode::edit, kFreeQuote);
        QVERIFY(waitUntil([&] { return other->loaded(); }));
        QVERIFY(!other->draftForm());

        // From "Recupera lavoro" the draft goes straight into the form.
        auto restored = editor(QuoteMode::edit, kWithDraft, /*restore=*/true);
        QVERIFY(waitUntil([&] { return restored->loaded(); }));
        QVERIFY(!restored->draftForm());
        QVERIFY(restored->dirty());
        QCOMPARE(restored->form().righe.size(), std::size_t(5));
    }

    void creatingANewQuote() {
        auto state = editor(QuoteMode::create);
        QVERIFY(waitUntil([&] { return !state->form().numero.isEmpty(); }));
        QCOMPARE(state->form().numero, QStringLiteral("2026/047"));
        QVERIFY(!state->dirty());  // the number the program filled in is no change

        // No customer yet, so the save returns empty. takeLast() removes each message, so a later
        // check cannot be met by an earlier one.
        QVERIFY(!runTask(state->salva()).has_value());
        QCOMPARE(toasts_.takeLast(), QStringLiteral("Il cliente è obbligatorio."));

        state->touch([](PreventivoForm& form) {
            form.clienteNome = QStringLiteral("Verdi Anna");
            form.numero = QStringLiteral("2026/041");  // already used this year
            form.righe[0].descrizione = QStringLiteral("Pittura");
            form.righe[0].prezzo = QStringLiteral("12,5");
        });
        QVERIFY(!runTask(state->salva()).has_value());
        QCOMPARE(toasts_.takeLast(), QStringLiteral("Il numero 2026/041 è già usato nel 2026."));
        // A refused creation leaves the editor as it was: still a new quote, still unsaved, ready
        // for another number.
        QCOMPARE(state->mode(), QuoteMode::create);
        QVERIFY(state->dirty());

        state->touch([](PreventivoForm& form) { form.numero = QStringLiteral("2026/047"); });
        const std::optional<qint64> id = runTask(state->salva());
        QVERIFY(id);
        QCOMPARE(toasts_.takeLast(), QStringLiteral("Preventivo 2026/047 creato."));
        // The same editor carries on with the quote it has just created: it turns to edit mode,
        // drops the local draft and asks for the lock under the new id.
        QCOMPARE(state->mode(), QuoteMode::edit);
        QVERIFY(!state->dirty());
        QVERIFY(leggiBozzeLocali(titolare()).empty());
        const QString path = QStringLiteral("/api/webchat/preventivi/%1").arg(*id);
        QVERIFY(waitUntil([&] { return !requests("POST", path + "/lock").isEmpty(); }));
        const PreventivoDettaglio saved = runTask(api()->preventivo(*id));
        QCOMPARE(saved.preventivo.righe().size(), std::size_t(1));
        // The price typed as "12,5" with a decimal comma is stored as 12.5.
        QCOMPARE(saved.preventivo.importo(), std::optional<double>(12.5));
    }

    void aCloneIsUnsavedFromTheStart() {
        auto state = editor(QuoteMode::clone, kFreeQuote);
        // Checked straight after start(), before the source quote has been read.
        QVERIFY(state->dirty());
        QVERIFY(waitUntil([&] { return state->loaded() && !state->form().numero.isEmpty(); }));
        // The clone gets the next free number, the same one a new quote would get, while the
        // customer comes from the source.
        QCOMPARE(state->form().numero, QStringLiteral("2026/047"));
        QCOMPARE(state->form().clienteNome, QStringLiteral("Rossi Marco"));
        test::settle();
        // No lock and no poll before its first save.
        clock_.advance(20'000);
        test::settle();
        QVERIFY(requests("POST", "/api/webchat/preventivi/102/lock").isEmpty());
        // The one read is the loading of the source; a poll at 20 s would have made it two.
        QCOMPARE(requests("GET", "/api/webchat/preventivi/102").size(), 1);
    }

    // The service cannot take the autosaved draft: the work stays on this computer, the user is
    // told once, and reopening the quote offers that work rather than the older server draft.
    void aDraftTheServiceRefusesIsKeptHere() {
        const QString draftPath = QStringLiteral("/api/webchat/preventivi/101/draft");
        // The three refusals are used up by the first autosave, the second autosave and the draft
        // sent at the end; the fourth draft is accepted.
        session_->service.addRule(
            service::ControlRule{.method = "POST",
                                 .path = draftPath.toUtf8(),
                                 .action = service::ControlRule::Action::Status,
                                 .status = 503,
                                 .times = 3});
        auto state = editor(QuoteMode::edit, kWithDraft);
        QVERIFY(waitUntil([&] { return state->loaded() && !state->readOnly(); }));
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Prima prova"); });
        clock_.advance(PreventivoEditorState::kAutosaveMs);
        // Waits until the first refusal has been dealt with, so that the second edit is a separate
        // draft and a separate refusal.
        QVERIFY(waitUntil([&] { return leggiCopiaLocale(titolare(), kWithDraft).has_value(); }));
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Tetto e gronde"); });
        clock_.advance(PreventivoEditorState::kAutosaveMs);
        QVERIFY(waitUntil([&] {
            const auto copy = leggiCopiaLocale(titolare(), kWithDraft);
            return copy && copy->form["titolo"] == "Tetto e gronde";
        }));
        QCOMPARE(requests("POST", draftPath).size(), 2);
        const QString said = QStringLiteral(
            "Impossibile salvare la bozza sul server: le modifiche restano su questo computer.");
        // Two refusals, one message: the notice is not repeated while the service keeps refusing.
        QCOMPARE(toasts_.count(said), 1);
        // Never among the new quotes' drafts.
        QVERIFY(leggiBozzeLocali(titolare()).empty());

        // The editor ends; its last draft is refused too.
        state.reset();
        QVERIFY(waitUntil(
            [&] { return !requests("POST", "/api/webchat/preventivi/101/release").isEmpty(); }));
        test::settle(50, 2);
        QCOMPARE(requests("POST", draftPath).size(), 3);

        auto again = editor(QuoteMode::edit, kWithDraft);
        QVERIFY(waitUntil([&] { return again->loaded() && !again->readOnly(); }));
        QVERIFY(again->draftForm());
        again->ripristinaBozza();
        // Quote 101 has a server draft with another title, so this one can only come from the copy
        // kept here.
        QCOMPARE(again->form().titolo, QStringLiteral("Tetto e gronde"));

        // Once the service takes a draft again, the copy here is behind it and goes.
        again->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Tetto nuovo"); });
        clock_.advance(PreventivoEditorState::kAutosaveMs);
        QVERIFY(waitUntil([&] { return requests("POST", draftPath).size() == 4; }));
        QVERIFY(waitUntil([&] { return !leggiCopiaLocale(titolare(), kWithDraft).has_value(); }));
    }

    // "Salva" pressed while an autosaved draft is still on its way: the draft reaches the
    // service before the save, so no stale draft outlives the save to be offered later.
    void aSaveWaitsForTheDraftOnItsWay() {
        const QString quotePath = QStringLiteral("/api/webchat/preventivi/102");
        // Holds the draft for 600 ms, so the save below starts while it is still unanswered.
        session_->service.addRule(
            service::ControlRule{.method = "POST",
                                 .path = (quotePath + "/draft").toUtf8(),
                                 .action = service::ControlRule::Action::Delay,
                                 .ms = 600});
        auto state = editor(QuoteMode::edit, kFreeQuote);
        QVERIFY(waitUntil([&] { return state->loaded() && !state->readOnly(); }));
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Bozza lenta"); });
        clock_.advance(PreventivoEditorState::kAutosaveMs);
        // The draft must have reached the service before the save begins, otherwise the two would
        // not overlap.
        QVERIFY(waitUntil([&] { return !requests("POST", quotePath + "/draft").isEmpty(); }));
        state->touch([](PreventivoForm& form) { form.titolo = QStringLiteral("Salvato"); });
        QVERIFY(runTask(state->salva()).has_value());
        // A read sent now and held as long as the draft is answered after the draft landed.
        session_->service.addRule(
            service::ControlRule{.method = "GET",
                                 .path = quotePath.toUtf8(),
                                 .action = service::ControlRule::Action::Delay,
                                 .ms = 600});
        runTask(api()->preventivo(kFreeQuote));

        // The quote is read from the store itself, which shows what the service really holds. It
        // stays null if the id is not found.
        Json quote;
        for (const Json& stored :
             session_->service.service().store().area("preventivi")["preventivi"])
            if (stored["id"] == kFreeQuote)
                quote = stored;
        QCOMPARE(bodyText(quote["titolo"]), QStringLiteral("\"Salvato\""));
        // A draft that landed after the save would still be here, holding Bozza lenta; on failure
        // the message prints it.
        QVERIFY2(!quote.contains("working_draft"),
                 quote.value("working_draft", Json()).dump().c_str());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestPreventivoLifecycle)
#include "tst_preventivo_lifecycle.moc"
