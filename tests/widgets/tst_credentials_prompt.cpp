// The credentials prompt over a page, on the manual animation clock, with the enciphered
// store in a scratch folder and fake preferences: when it shows, what it says, its three
// answers and what each leaves behind, and the pointer going through it while it is hidden.

#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "core/cred_store.h"
#include "core/theme.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "pointer_window.h"
#include "state/auth_provider.h"
#include "state/saved_credentials.h"
#include "suite_main.h"
#include "test_wait.h"
#include "widgets/credentials_prompt.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vellutara;
using kit::AnimationDriver;
using test::clickThroughWindow;
using test::runTask;

namespace {

// The preference is read and removed directly under this key, beside the store's own neverAsk(),
// so the key here must match the one the store writes.
const QString kNeverAskKey = QStringLiteral("vn.cred.mai_chiedere");
// The two pairs differ in both fields, so a comparison shows which offer was shown, stored or left
// pending.
const CredPair kMario{QStringLiteral("mario.rossi@edilrossi.it"), QStringLiteral("Cant!ere\"24")};
const CredPair kLucia{QStringLiteral("lucia@bianchicostruzioni.it"), QStringLiteral("ponteggio")};

void runQueuedTurns() {
    test::settle();
}

// The clock moves first and the queued turns follow, so that work queued by the animation step is
// done before the caller checks anything.
void advanceAndRun(int ms) {
    AnimationDriver::instance().advance(ms);
    runQueuedTurns();
}

// A real window with the prompt wrapped round a page that counts presses. Tests drive it from the
// provider side, through offer(), or by clicks sent through the window.
struct PromptWindow {
    VThemeScope scope{VTokens::light()};
    test::PointerPage* page = new test::PointerPage;
    CredentialsPrompt* prompt;

    // The root container goes onto the scope before the prompt is created and shown, so the
    // providers are already there when the prompt comes to look for them.
    PromptWindow() {
        kit::ProviderScope::installRoot(&scope);
        prompt = new CredentialsPrompt(page);
        scope.setChild(prompt);
        scope.resize(900, 640);
        scope.show();
        scope.activateWindow();
    }
    // Tests wrap this in QVERIFY, so a window that never becomes active ends the test before any
    // click is sent. The queued turns run whatever the result.
    bool ready() {
        const bool active = QTest::qWaitForWindowActive(&scope);
        runQueuedTurns();
        return active;
    }
    kit::ProviderContainer& container() { return kit::ProviderScope::of(&scope); }
    // Empty means that no offer stands. The tests wait for that as the sign that an answer has
    // been dealt with.
    std::optional<CredPair> pending() { return container().read(pendingCredSaveProvider); }
    // Sets the pair and lets the prompt react, but leaves the clock alone: the layer is then
    // present at opacity 0.
    void offer(const CredPair& pair) {
        container().notifier(pendingCredSaveProvider).set(pair);
        runQueuedTurns();
    }
    // Goes 20 ms beyond the fade's length, so the prompt is fully in place before a test answers
    // it.
    void shown() {
        offer(kMario);
        advanceAndRun(CredentialsPrompt::kFadeMs + 20);
    }
    // A press on the page beside the dialog, where only the backdrop lies over it.
    void pressBeside() { clickThroughWindow(page, QPoint(20, page->height() - 20)); }
};

class TestCredentialsPrompt : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Sends the store's files into dir_ for as long as it lives, so it must be created after the
    // folder and released before it.
    std::unique_ptr<CredStore::Redirect> redirect_;
    std::unique_ptr<test::FakePlatform> platform_;

private Q_SLOTS:
    // Set once for the whole class: fades then move only when a test advances the clock, which
    // makes an opacity checked halfway repeatable.
    void initTestCase() { AnimationDriver::instance().setManualClock(true); }

    // Each test, and each data row, gets its own folder and preferences, so a pair or a "never
    // ask" choice stored by one is not seen by the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        redirect_ = std::make_unique<CredStore::Redirect>(dir_->filePath(QStringLiteral("V")),
                                                          QStringLiteral("c0ffee"));
        platform_ = std::make_unique<test::FakePlatform>();
    }

    // Queued turns run first, while the redirect and the fake platform still stand, so late work
    // does not outlive them. The rest goes in reverse order of creation, the folder last.
    void cleanup() {
        runQueuedTurns();
        platform_.reset();
        redirect_.reset();
        dir_.reset();
    }

    // Hidden means having no layer at all, not a transparent one. A layer left over the page would
    // take the click and the count would stay at 0.
    void hiddenItLetsThePointerThrough() {
        PromptWindow window;
        QVERIFY(window.ready());
        QVERIFY(!window.prompt->layer());
        clickThroughWindow(window.page, window.page->rect().center());
        QCOMPARE(window.page->presses, 1);
    }

    void aPendingPairFadesThePromptIn() {
        PromptWindow window;
        QVERIFY(window.ready());
        window.offer(kMario);
        QVERIFY(window.prompt->layer());
        QCOMPARE(window.prompt->shownPair(), std::optional<CredPair>(kMario));
        QCOMPARE(window.prompt->opacity(), 0.0);
        // A linear fade would stand at about 0.5 here and fail the lower bound; a jump straight to
        // the end would fail the upper one.
        advanceAndRun(CredentialsPrompt::kFadeMs / 2);
        const double halfway = window.prompt->opacity();
        // Ease-out: more than half way at half the time.
        QVERIFY2(halfway > 0.6 && halfway < 1.0, qPrintable(QString::number(halfway)));
        // Halving an odd length twice loses a millisecond; the extra 20 covers that and carries
        // the clock past the end.
        advanceAndRun(CredentialsPrompt::kFadeMs / 2 + 20);
        QCOMPARE(window.prompt->opacity(), 1.0);
        QVERIFY(window.prompt->layer()->isVisible());

        VDialogFrame* frame = window.prompt->frame();
        QVERIFY(frame && frame->isVisible());
        QVERIFY(frame->card()->width() <= int(CredentialsPrompt::kMaxWidth));
        // One pixel of slack below the maximum allows for rounding; anything narrower means the
        // card was squeezed.
        QVERIFY(frame->card()->width() >= int(CredentialsPrompt::kMaxWidth) - 1);
        const QStringList texts = test::textsIn(frame);
        QVERIFY(texts.contains(QStringLiteral("Salvare le credenziali?")));
        QVERIFY(texts.contains(CredentialsPrompt::subtitle()));
        QVERIFY(CredentialsPrompt::subtitle().contains(QStringLiteral("su questo computer")));
        QVERIFY(!CredentialsPrompt::subtitle().contains(QStringLiteral("Windows")));
        // The accessible name must carry the whole address, while the visible text need only begin
        // with it, which leaves room for shortening.
        QCOMPARE(window.prompt->emailLabel()->accessibleName(), kMario.email);
        QVERIFY(window.prompt->emailLabel()->text().startsWith(QStringLiteral("mario.rossi")));
        // The password is never on show.
        for (const QString& text : test::textsIn(window.prompt))
            QVERIFY(!text.contains(kMario.password));

        const QList<VButton*> order{window.prompt->neverAskButton(), window.prompt->notNowButton(),
                                    window.prompt->saveButton()};
        QStringList labels;
        for (VButton* button : order) {
            QVERIFY(button->isVisible());
            labels << button->options().label;
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("Non chiedere più"), QStringLiteral("Non ora"),
                                      QStringLiteral("Salva")}));
        // x() is relative to the parent, so this comparison relies on the three buttons sharing
        // one row.
        QVERIFY(order[0]->x() < order[1]->x() && order[1]->x() < order[2]->x());
        QCOMPARE(order[0]->options().variant, VVariant::ghost);
        QCOMPARE(order[1]->options().variant, VVariant::outline);
        QCOMPARE(order[2]->options().variant, VVariant::primary);
        // The card ends just under its buttons: the body is not counted twice.
        const int below = frame->card()->height() -
                          order[2]->mapTo(frame->card(), QPoint(0, order[2]->height())).y();
        // The distance runs from the bottom of the last button to the bottom of the card, in card
        // coordinates: a card 300 high with the button ending at 280 leaves 20 and passes, while
        // one ending at 270 leaves 30 and fails.
        QVERIFY2(below <= 24, qPrintable(QString::number(below)));

        // While it stands, the page below is out of reach.
        window.pressBeside();
        QCOMPARE(window.page->presses, 0);
    }

    // The close button expects the same as "Non ora": nothing saved and nothing remembered, so a
    // later sign-in may ask again.
    void eachAnswerClosesThePromptAndStoresWhatItSays_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("neverAsk");
        QTest::newRow("Salva") << "save" << true << false;
        QTest::newRow("Non ora") << "notNow" << false << false;
        QTest::newRow("close button") << "close" << false << false;
        QTest::newRow("Non chiedere più") << "neverAsk" << false << true;
    }
    void eachAnswerClosesThePromptAndStoresWhatItSays() {
        QFETCH(QString, answer);
        QFETCH(bool, saved);
        QFETCH(bool, neverAsk);
        PromptWindow window;
        QVERIFY(window.ready());
        window.shown();
        CredentialsPrompt* prompt = window.prompt;

        // The cast gives the branches a common pointer type. An answer matching none of the first
        // three falls through to the "never ask" button.
        QWidget* control = answer == QLatin1String("save")     ? prompt->saveButton()
                           : answer == QLatin1String("notNow") ? prompt->notNowButton()
                           : answer == QLatin1String("close")
                               ? static_cast<QWidget*>(prompt->frame()->closeButton())
                               : prompt->neverAskButton();
        clickThroughWindow(control);
        // Storing finishes outside this call, so the test waits for the offer to be withdrawn
        // instead of checking straight after the click.
        QVERIFY(test::waitUntil([&] { return !window.pending(); }));
        runQueuedTurns();
        QVERIFY(!prompt->shownPair());
        advanceAndRun(CredentialsPrompt::kFadeMs + 20);
        QVERIFY(!prompt->layer());
        QCOMPARE(prompt->opacity(), 0.0);
        // Nothing of the pair is left in the window.
        for (const QString& text : test::textsIn(&window.scope))
            QVERIFY(!text.contains(kMario.email));

        const std::optional<CredPair> stored = runTask(CredStore::load());
        QCOMPARE(stored, saved ? std::optional<CredPair>(kMario) : std::nullopt);
        // A key that was never written reads as false, so the rows that do not refuse need no
        // stored entry.
        QCOMPARE(platform_->preferences->values.value(kNeverAskKey).toBool(), neverAsk);
        QCOMPARE(runTask(CredStore::neverAsk()), neverAsk);

        // Closed, it lets the pointer through again.
        window.pressBeside();
        // Exactly one press: the click that answered the prompt did not reach the page as well.
        QCOMPARE(window.page->presses, 1);
    }

    void theDialogStaysUntilTheAnswerIsStored() {
        PromptWindow window;
        QVERIFY(window.ready());
        window.shown();
        // Called directly, with no event turn before the next checks, so they see the prompt while
        // the save is still under way.
        window.prompt->saveButton()->activate();
        // Enciphering runs off the event loop; until it has finished the offer stands.
        QVERIFY(window.prompt->isStoring());
        QCOMPARE(window.pending(), std::optional<CredPair>(kMario));
        QVERIFY(window.prompt->layer()->isVisible());
        QVERIFY(test::waitUntil([&] { return !window.pending(); }));
        // Loaded as soon as the offer is gone, with no further turns: the pair must be stored
        // before the offer is withdrawn, not after.
        QCOMPARE(runTask(CredStore::load()), std::optional<CredPair>(kMario));
    }

    void aNewOfferMadeWhileSavingIsKept() {
        PromptWindow window;
        QVERIFY(window.ready());
        window.shown();
        window.prompt->saveButton()->activate();
        // Another sign-in offers its pair before the first save has finished.
        window.container().notifier(pendingCredSaveProvider).set(kLucia);
        // The file's appearance marks the end of the first write. Waiting for an empty offer would
        // not work here, since the second pair keeps it filled.
        const QString file = dir_->filePath(QStringLiteral("V/credenziali.enc"));
        QVERIFY(test::waitUntil([&] { return QFile::exists(file); }));
        runQueuedTurns();
        QCOMPARE(runTask(CredStore::load()), std::optional<CredPair>(kMario));
        // The finished save withdraws only the offer it was made for. Clearing whatever is pending
        // would lose the second pair without asking about it.
        QCOMPARE(window.pending(), std::optional<CredPair>(kLucia));
        QCOMPARE(window.prompt->shownPair(), std::optional<CredPair>(kLucia));
        QVERIFY(!window.prompt->isStoring());
        advanceAndRun(CredentialsPrompt::kFadeMs + 20);
        QCOMPARE(window.prompt->emailLabel()->accessibleName(), kLucia.email);
    }

    void afterNeverAskALaterSignInOffersNothing() {
        PromptWindow window;
        QVERIFY(window.ready());
        window.shown();
        window.prompt->neverAskButton()->activate();
        QVERIFY(test::waitUntil([&] { return !window.pending(); }));
        runQueuedTurns();
        advanceAndRun(CredentialsPrompt::kFadeMs + 20);
        QVERIFY(!window.prompt->layer());

        runTask(offerCredSave(window.container(), kLucia, std::nullopt));
        runQueuedTurns();
        QVERIFY(!window.pending());
        QVERIFY(!window.prompt->layer());
        // Without the choice the same offer is made: the check above is not vacuous.
        platform_->preferences->values.remove(kNeverAskKey);
        // Only the stored choice has changed since the refused call, so the offer appearing now
        // shows that the choice was what held it back.
        runTask(offerCredSave(window.container(), kLucia, std::nullopt));
        runQueuedTurns();
        QCOMPARE(window.pending(), std::optional<CredPair>(kLucia));
        QVERIFY(window.prompt->layer());
    }

    // The clock is not advanced between the answer and the press, so the prompt is still more than
    // half opaque when the page must receive it. Letting the pointer through therefore cannot wait
    // for the layer's removal, which comes at the end of the fade.
    void thePointerGoesThroughAsSoonAsItFadesOut() {
        PromptWindow window;
        QVERIFY(window.ready());
        window.shown();
        clickThroughWindow(window.prompt->notNowButton());
        runQueuedTurns();
        QVERIFY(window.prompt->opacity() > 0.5);
        window.pressBeside();
        QCOMPARE(window.page->presses, 1);
        advanceAndRun(CredentialsPrompt::kFadeMs + 20);
        QVERIFY(!window.prompt->layer());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestCredentialsPrompt)
#include "tst_credentials_prompt.moc"
