// Pictures of the update overlay (optional, mandatory after a failed download, downloading)
// and of the credentials prompt over a page, light and dark, saved when VELLUTARA_SHOTS
// names a folder. Each picture is also checked for what must be in it.

#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/cred_store.h"
#include "core/glass.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"
#include "widgets/credentials_prompt.h"
#include "widgets/update_overlay.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

using namespace vellutara;
using kit::AnimationDriver;

// Ends the download when told, failing with the integrity message.
class Download : public QObject {
    Q_OBJECT
public:
    // Empty until the download coroutine has started and moved the overlay's callback in here, so
    // a test may call it only after the install button was activated.
    std::function<void(double)> onProgress;
    // Read when the coroutine resumes after finish(), not when the download starts.
    bool fail = false;

    // The first action is a coroutine that reaches its members through the captured this. That
    // capture lives in the closure, not in the coroutine frame, so both this object and the stored
    // function must outlive a suspended download.
    UpdateActions actions() {
        return {.downloadAndInstall =
                    [this](AppRelease, std::function<void(double)> progress) -> QCoro::Task<> {
                    onProgress = std::move(progress);
                    // Suspends here until finish() is emitted. A signal is not remembered, so one
                    // emitted before this point would leave the download waiting.
                    co_await qCoro(this, &Download::finish);
                    if (fail)
                        throw AppError(QStringLiteral("Il file scaricato non è integro: riprova."));
                },
                .openDownloadPage =
                    [](const AppRelease&) {
                    }};
    }

Q_SIGNALS:
    void finish();
};

namespace {

// With the default 0 the animation clock stays where it is. With a positive value the clock moves
// on in one step, and the second settle lets the widgets take up what that step changed.
void settleFor(int ms = 0) {
    test::settle(0, 3);
    if (ms > 0) {
        AnimationDriver::instance().advance(ms);
        test::settle(0, 3);
    }
}

QString promptShotName(const QString& what, bool dark) {
    return what + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
}

// The mandatory offer has empty notes. The caller passes download.fail, so the failing state is
// also the mandatory one, while "optional" and "downloading" share the offer with notes.
AppRelease offered(bool mandatory) {
    return {.version = QStringLiteral("1.2.0"),
            .notes = mandatory
                         ? QString()
                         : QStringLiteral("• Registro lavori: nuova vista mensile.\n"
                                          "• Preventivi: sconto per riga e piano dei pagamenti.\n"
                                          "• Fatture: invio allo SdI più rapido.\n"
                                          "• Correzioni nella posta e nel calendario."),
            .mandatory = mandatory,
            .url = QStringLiteral("https://aggiornamenti.vellutara.it/macos/Vellutara-1.2.0.zip"),
            .sha256 = QStringLiteral("00")};
}

// A page with a few lines on the aurora, as a module page under the prompt.
QWidget* samplePage(const VTokens& tokens) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(12);
    for (const QString& line :
         {QStringLiteral("Clienti"), QStringLiteral("Edilnova S.r.l."),
          QStringLiteral("Rossi Costruzioni"), QStringLiteral("Bianchi & Figli")}) {
        auto* label = new QLabel(line);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(line == QLatin1String("Clienti") ? 26 : 15);
        label->setFont(font);
        QPalette palette = label->palette();
        // The colour is set on the label itself, so the text follows the tokens passed in, light
        // or dark.
        palette.setColor(QPalette::WindowText, tokens.foreground);
        label->setPalette(palette);
        column->addWidget(label);
    }
    // Pushes the lines to the top and leaves the lower part of the page free of text;
    // credentialsPrompt reads its backdrop pixel there.
    column->addStretch(1);
    return new AuroraBackground(content);
}

// The card's middle differs from the aurora's edge: something is drawn there.
bool cardDrawn(const QImage& shot, const QWidget* card, const QWidget* root) {
    // mapTo needs an ancestor, so card has to lie inside root, and shot has to be a picture of
    // that same root.
    const QPoint centre = card->mapTo(root, card->rect().center());
    const QPoint corner(4, 4);
    return shot.pixelColor(centre) != shot.pixelColor(corner);
}

class TestUpdatePromptShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs before each data row too. From here animations move only when settleFor advances the
    // clock, which keeps the pictures repeatable.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void updateOverlay_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void updateOverlay() {
        QFETCH(bool, dark);
        for (const QString& state : {QStringLiteral("optional"), QStringLiteral("mandatory-failed"),
                                     QStringLiteral("downloading")}) {
            // Declared before scope and so destroyed after it: the overlay's actions point into
            // this object.
            Download download;
            download.fail = state == QLatin1String("mandatory-failed");
            VThemeScope scope(test::paletteTokens(u"indaco", dark));
            auto* overlay = new UpdateOverlay(
                offered(download.fail), [] {}, download.actions());
            scope.setChild(overlay);
            scope.resize(1000, 700);
            scope.show();
            QVERIFY(QTest::qWaitForWindowExposed(&scope));
            // Waits past the aurora's resize debounce, so the background has caught up with the
            // 1000 by 700 size before a picture is taken.
            settleFor(AuroraBackground::kResizeDebounceMs + 100);
            if (state != QLatin1String("optional")) {
                // Activating the button starts the coroutine that fills onProgress; the progress
                // call below depends on it.
                overlay->installButton()->activate();
                settleFor();
                download.onProgress(0.456);
                settleFor();
            }
            // The failing download ends before its picture, which has to show the error. The
            // "downloading" one is pictured while still suspended.
            if (download.fail) {
                Q_EMIT download.finish();
                settleFor();
                QVERIFY(overlay->errorLabel()->isVisible());
            }
            settleFor(100);
            const QImage shot = scope.grab().toImage();
            QVERIFY(cardDrawn(shot, overlay->card(), &scope));
            VERIFY_SHOT(test::contrastFault(shot, test::placeIn(overlay->card(), &scope)));
            QVERIFY(test::saveShot(shot, promptShotName(QStringLiteral("update-") + state, dark)));
            // Lets the suspended coroutine run to its end while scope and download still exist.
            // The failed one has already resumed, and "optional" never started one.
            if (!download.fail && state != QLatin1String("optional"))
                Q_EMIT download.finish();
            settleFor();
        }
    }

    void credentialsPrompt_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void credentialsPrompt() {
        QFETCH(bool, dark);
        VThemeScope scope(test::paletteTokens(u"indaco", dark));
        // Has to come before ProviderScope::of(&scope) below, which looks up the scope installed
        // here.
        kit::ProviderScope::installRoot(&scope);
        auto* prompt = new CredentialsPrompt(samplePage(scope.tokens()));
        scope.setChild(prompt);
        scope.resize(1000, 700);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        settleFor(AuroraBackground::kResizeDebounceMs + 100);
        // Taken while no credentials are pending, as the reference for the backdrop check.
        const QImage before = scope.grab().toImage();

        // Setting pending credentials is what opens the prompt; no button is pressed.
        kit::ProviderScope::of(&scope)
            .notifier(pendingCredSaveProvider)
            .set({QStringLiteral("mario.rossi@edilrossi.it"), QStringLiteral("segreta")});
        settleFor(CredentialsPrompt::kFadeMs + 50);
        QVERIFY(prompt->frame());
        const QImage shot = scope.grab().toImage();
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(prompt->frame(), &scope)));
        QVERIFY(test::saveShot(shot, promptShotName(QStringLiteral("credentials-prompt"), dark)));
        // The backdrop darkens the page beside the dialog.
        const QPoint beside(20, 680);
        // The point (20, 680) lies inside the page's 48-pixel left margin and near the bottom of
        // the 700-pixel window, so no text can upset the comparison.
        QVERIFY(shot.pixelColor(beside).lightness() < before.pixelColor(beside).lightness());
        QVERIFY(cardDrawn(shot, prompt->frame()->card(), &scope));
        // Withdraws the credentials and waits out the fade, so the prompt closes while its scope
        // is still alive.
        kit::ProviderScope::of(&scope).notifier(pendingCredSaveProvider).clear();
        settleFor(CredentialsPrompt::kFadeMs + 50);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestUpdatePromptShots)
#include "tst_update_prompt_shots.moc"
