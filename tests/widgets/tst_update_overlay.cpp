// The update overlay with an installer the test drives: what it says for mandatory and
// optional releases, the progress of a download, the failures it shows, and which of its
// controls call which action.

#include "controls/v_button.h"
#include "core/glass.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "pointer_window.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"
#include "widgets/splash_gate.h"
#include "widgets/update_overlay.h"

#include <QLabel>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace vellutara;
using test::clickThroughWindow;

// Downloads nothing: it keeps what it was asked and ends when the test says so.
class FakeInstaller : public QObject {
    Q_OBJECT
public:
    QList<AppRelease> installs;
    QList<AppRelease> opened;
    std::function<void(double)> onProgress;
    // Thrown when the download ends; none: the call returns.
    std::optional<QString> failure;
    bool failWithAppError = true;

    UpdateActions actions() {
        return {
            .downloadAndInstall = [this](AppRelease release,
                                         std::function<void(double)> progress) -> QCoro::Task<> {
                installs << release;
                onProgress = std::move(progress);
                co_await qCoro(this, &FakeInstaller::finish);
                if (failure && failWithAppError)
                    throw AppError(*failure);
                if (failure)
                    throw std::runtime_error(failure->toStdString());
            },
            .openDownloadPage =
                [this](const AppRelease& release) {
                    opened << release;
                }};
    }

    void end() {
        Q_EMIT finish();
        settle();
    }
    void report(double fraction) {
        onProgress(fraction);
        settle();
    }
    static void settle() { test::settle(0, 3); }

Q_SIGNALS:
    void finish();
};

namespace {

AppRelease offeredRelease(bool mandatory, QString notes = QStringLiteral("Correzioni e novità.")) {
    return {.version = QStringLiteral("1.2.0"),
            .notes = std::move(notes),
            .mandatory = mandatory,
            .url = QStringLiteral("https://aggiornamenti.example.it/vellutara/Vellutara-1.2.0.zip"),
            .sha256 = QStringLiteral("ab12")};
}

QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// The overlay shown in a window of its own, as the splash gate shows it over the page.
struct OverlayWindow {
    VThemeScope scope{VTokens::light()};
    UpdateOverlay* overlay;
    int laters = 0;

    OverlayWindow(const AppRelease& offered, FakeInstaller& installer) {
        overlay = new UpdateOverlay(
            offered, [this] { ++laters; }, installer.actions());
        scope.setChild(overlay);
        scope.resize(900, 700);
        scope.show();
        scope.activateWindow();
    }
    bool ready() {
        const bool active = QTest::qWaitForWindowActive(&scope);
        FakeInstaller::settle();
        return active;
    }
};

// A session that stays signed out, so the gate only waits for its minimum time.
class SignedOut : public AuthController {
protected:
    AuthState build() override { return AuthState::signedOut(); }
};

QCoro::Task<std::optional<AppRelease>> feedOffersOptional() {
    co_return offeredRelease(false);
}

const QString kIntegrity = QStringLiteral("Il file scaricato non è integro: riprova.");

class TestUpdateOverlay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheReleaseAndOffersLaterOnlyWhenOptional_data() {
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shownNotes");
        QTest::newRow("optional with notes") << false << "\n  Nuovo registro lavori.  \n"
                                             << "Nuovo registro lavori.";
        QTest::newRow("mandatory with notes") << true << "Correzione urgente."
                                              << "Correzione urgente.";
        QTest::newRow("optional, no notes") << false << ""
                                            << "";
        QTest::newRow("mandatory, blank notes") << true << "   \n\t "
                                                << "";
    }
    void showsTheReleaseAndOffersLaterOnlyWhenOptional() {
        QFETCH(bool, mandatory);
        QFETCH(QString, notes);
        QFETCH(QString, shownNotes);
        FakeInstaller installer;
        OverlayWindow window(offeredRelease(mandatory, notes), installer);
        QVERIFY(window.ready());
        UpdateOverlay* overlay = window.overlay;

        const QStringList texts = labelTexts(overlay);
        QVERIFY(texts.contains(QStringLiteral("Nuova versione disponibile")));
        QVERIFY(texts.contains(QStringLiteral("Vellutara 1.2.0 (hai la 1.0.4)")));
        QCOMPARE(overlay->laterButton() != nullptr, !mandatory);
        if (overlay->laterButton()) {
            QCOMPARE(overlay->laterButton()->options().label, QStringLiteral("Più tardi"));
            QVERIFY(overlay->laterButton()->isVisible());
        }
        QVERIFY(overlay->installButton()->isVisible());
        QVERIFY(overlay->openLinkButton()->isVisible());
        QCOMPARE(overlay->installButton()->options().label, QStringLiteral("Aggiorna ora"));
        QCOMPARE(overlay->openLinkButton()->options().label, QStringLiteral("Apri il link"));
        QVERIFY(!overlay->progressBlock()->isVisible());
        QVERIFY(!overlay->errorLabel()->isVisible());

        QCOMPARE(overlay->notesBox() != nullptr, !shownNotes.isEmpty());
        if (overlay->notesBox()) {
            QVERIFY(overlay->notesBox()->isVisible());
            QVERIFY(overlay->notesBox()->height() <= UpdateOverlay::kNotesMaxHeight);
            const auto named = overlay->notesBox()->findChildren<QWidget*>();
            const bool found = std::any_of(named.begin(), named.end(), [&](QWidget* widget) {
                return widget->accessibleName() == shownNotes;
            });
            QVERIFY(found);
        }

        // The card: centred, at most 400 wide, inside the window with its margin.
        const QRect card = overlay->card()->geometry();
        QVERIFY(card.width() <= UpdateOverlay::kMaxCardWidth);
        QVERIFY(card.width() >= UpdateOverlay::kMaxCardWidth - 1);
        QVERIFY(qAbs(card.center().x() - overlay->width() / 2) <= 1);
        QVERIFY(qAbs(card.center().y() - overlay->height() / 2) <= 1);
    }

    void cardKeepsItsMarginInANarrowWindow() {
        FakeInstaller installer;
        AppRelease offered = offeredRelease(false);
        offered.url = QStringLiteral(
            "https://aggiornamenti.example.it/vellutara/stabile/macos/"
            "universale/Vellutara-1.2.0-build-6-firmato.zip");
        OverlayWindow window(offered, installer);
        QVERIFY(window.ready());
        window.scope.resize(340, 700);
        QVERIFY(test::waitUntil([&] { return window.overlay->width() == 340; }));
        FakeInstaller::settle();
        const QRect card = window.overlay->card()->geometry();
        QCOMPARE(card.left(), UpdateOverlay::kMargin);
        QCOMPARE(card.width(), 340 - 2 * UpdateOverlay::kMargin);
        // The long address takes two lines, the second cut with an ellipsis.
        const QStringList lines = window.overlay->link()->shownLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(offered.url.startsWith(lines.first()));
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QCOMPARE(window.overlay->link()->height(),
                 2 * QFontMetrics(window.overlay->link()->font()).lineSpacing());
    }

    void statusLineAndBarFollowTheProgress_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("fill");
        QTest::newRow("nothing yet") << 0.0 << "Scarico l’aggiornamento… 0%" << 0.02;
        QTest::newRow("a sliver") << 0.004 << "Scarico l’aggiornamento… 0%" << 0.02;
        QTest::newRow("under half") << 0.456 << "Scarico l’aggiornamento… 46%" << 0.456;
        QTest::newRow("almost") << 0.994 << "Scarico l’aggiornamento… 99%" << 0.994;
        QTest::newRow("all") << 1.0 << "Avvio l’installazione: l’app si riapre da sola…" << 1.0;
    }
    void statusLineAndBarFollowTheProgress() {
        QFETCH(double, progress);
        QFETCH(QString, status);
        QFETCH(double, fill);
        FakeInstaller installer;
        OverlayWindow window(offeredRelease(false), installer);
        QVERIFY(window.ready());
        UpdateOverlay* overlay = window.overlay;

        clickThroughWindow(overlay->installButton());
        FakeInstaller::settle();
        QCOMPARE(installer.installs.size(), 1);
        QCOMPARE(installer.installs.first(), offeredRelease(false));
        QVERIFY(overlay->isBusy());
        // Before any report: the bar shows its sliver and the line says 0 %.
        QVERIFY(overlay->progressBlock()->isVisible());
        QVERIFY(!overlay->actionBlock()->isVisible());
        QCOMPARE(overlay->progressBar()->fraction(), 0.02);
        QCOMPARE(overlay->statusLabel()->text(), QStringLiteral("Scarico l’aggiornamento… 0%"));

        installer.report(progress);
        QCOMPARE(overlay->statusLabel()->text(), status);
        QCOMPARE(overlay->progressBar()->fraction(), fill);
        QCOMPARE(overlay->progressBar()->width(),
                 overlay->card()->width() - 2 * UpdateOverlay::kCardPadding);

        // Should the installer return, the buttons come back with no error.
        installer.end();
        QVERIFY(!overlay->isBusy());
        QVERIFY(overlay->actionBlock()->isVisible());
        QVERIFY(!overlay->progressBlock()->isVisible());
        QVERIFY(!overlay->error());
    }

    void barFillIsClampedAndEmptyWithoutProgress_data() {
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<double>("fill");
        QTest::newRow("none") << std::optional<double>() << 0.0;
        QTest::newRow("below the sliver") << std::optional<double>(0.01) << 0.02;
        QTest::newRow("negative") << std::optional<double>(-0.5) << 0.02;
        QTest::newRow("inside") << std::optional<double>(0.3) << 0.3;
        QTest::newRow("past the end") << std::optional<double>(1.7) << 1.0;
    }
    void barFillIsClampedAndEmptyWithoutProgress() {
        QFETCH(std::optional<double>, progress);
        QFETCH(double, fill);
        QCOMPARE(UpdateProgressBar::fillFraction(progress), fill);
    }

    void aFailureIsShownAndTheButtonsComeBack_data() {
        QTest::addColumn<QString>("thrown");
        QTest::addColumn<bool>("asAppError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digest mismatch") << kIntegrity << true << kIntegrity;
        QTest::newRow("network failure")
            << "Impossibile raggiungere il server." << true << UpdateOverlay::downloadFailedText();
        QTest::newRow("installer could not start")
            << "posix_spawn failed" << false << UpdateOverlay::downloadFailedText();
    }
    void aFailureIsShownAndTheButtonsComeBack() {
        QFETCH(QString, thrown);
        QFETCH(bool, asAppError);
        QFETCH(QString, shown);
        FakeInstaller installer;
        installer.failure = thrown;
        installer.failWithAppError = asAppError;
        OverlayWindow window(offeredRelease(true), installer);
        QVERIFY(window.ready());
        UpdateOverlay* overlay = window.overlay;

        overlay->installButton()->activate();
        FakeInstaller::settle();
        installer.report(0.3);
        installer.end();

        QVERIFY(!overlay->isBusy());
        QCOMPARE(overlay->error(), std::optional<QString>(shown));
        QVERIFY(overlay->errorLabel()->isVisible());
        QCOMPARE(overlay->errorLabel()->text(), shown);
        QVERIFY(overlay->installButton()->isVisible());
        QVERIFY(overlay->openLinkButton()->isVisible());
        QVERIFY(!overlay->progressBlock()->isVisible());
        // The error line stands above the buttons.
        QVERIFY(overlay->errorLabel()->mapTo(overlay, QPoint()).y() <
                overlay->installButton()->mapTo(overlay, QPoint()).y());

        // A report that arrives after the end does not bring the bar back.
        installer.report(0.9);
        QVERIFY(!overlay->progressBlock()->isVisible());

        // Trying again clears the error while the new attempt runs.
        installer.failure.reset();
        overlay->installButton()->activate();
        FakeInstaller::settle();
        QCOMPARE(installer.installs.size(), 2);
        QVERIFY(!overlay->error());
        QVERIFY(!overlay->errorLabel()->isVisibleTo(overlay));
        QCOMPARE(overlay->statusLabel()->text(), QStringLiteral("Scarico l’aggiornamento… 0%"));
        installer.end();
    }

    void withoutAnInstallerAttemptsFailWithTheDownloadMessage() {
        VThemeScope scope(VTokens::light());
        auto* overlay = new UpdateOverlay(offeredRelease(false), [] {});
        scope.setChild(overlay);
        scope.resize(800, 600);
        scope.show();
        overlay->installButton()->activate();
        QVERIFY(test::waitUntil([&] { return !overlay->isBusy(); }));
        QCOMPARE(overlay->error(), std::optional<QString>(UpdateOverlay::downloadFailedText()));
        // Opening the link without an opener does nothing at all.
        overlay->openLinkButton()->activate();
    }

    // A copy that cannot replace itself offers the link alone.
    void aCopyThatCannotInstallOffersOnlyTheLink() {
        VThemeScope scope(VTokens::light());
        auto* overlay = new UpdateOverlay(offeredRelease(true), [] {}, {.canInstall = false});
        scope.setChild(overlay);
        scope.resize(800, 600);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        QVERIFY(!overlay->installButton()->isVisible());
        QVERIFY(overlay->openLinkButton()->isVisible());
    }

    void controlsCallTheirActions() {
        FakeInstaller installer;
        OverlayWindow window(offeredRelease(false), installer);
        QVERIFY(window.ready());
        UpdateOverlay* overlay = window.overlay;

        clickThroughWindow(overlay->openLinkButton());
        FakeInstaller::settle();
        QCOMPARE(installer.opened, QList<AppRelease>{offeredRelease(false)});

        clickThroughWindow(overlay->link(), QPoint(4, 4));
        FakeInstaller::settle();
        QCOMPARE(installer.opened.size(), 2);
        QCOMPARE(window.laters, 0);
        QVERIFY(installer.installs.isEmpty());

        overlay->link()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(overlay->link(), Qt::Key_Return);
        QCOMPARE(installer.opened.size(), 3);

        // The two small buttons share their row equally.
        QVERIFY(qAbs(overlay->laterButton()->width() - overlay->openLinkButton()->width()) <= 1);
        clickThroughWindow(overlay->laterButton());
        FakeInstaller::settle();
        QCOMPARE(window.laters, 1);
        QVERIFY(installer.installs.isEmpty());

        // The link stays usable during a download: the user may fetch it by hand instead.
        overlay->installButton()->activate();
        FakeInstaller::settle();
        clickThroughWindow(overlay->link(), QPoint(4, 4));
        FakeInstaller::settle();
        QCOMPARE(installer.opened.size(), 4);
        installer.end();
    }

    void aDownloadOutlivingTheOverlayChangesNothing() {
        FakeInstaller installer;
        auto window = std::make_unique<OverlayWindow>(offeredRelease(false), installer);
        QVERIFY(window->ready());
        window->overlay->installButton()->activate();
        FakeInstaller::settle();
        QCOMPARE(installer.installs.size(), 1);
        window.reset();
        FakeInstaller::settle();
        installer.report(0.5);
        installer.failure = kIntegrity;
        installer.end();
        QCOMPARE(installer.installs.size(), 1);
    }

    void theSplashGateLeavesItOverThePageUntilLater() {
        const QByteArray testRun = qgetenv("VN_TEST");
        qunsetenv("VN_TEST");
        auto& driver = kit::AnimationDriver::instance();
        driver.setManualClock(true);
        FakeInstaller installer;
        {
            VThemeScope scope(VTokens::light());
            kit::ProviderScope::installRoot(
                &scope, {authProvider.overrideWith([] { return std::make_unique<SignedOut>(); }),
                         updateCheckProvider.overrideWithValue(UpdateCheck(feedOffersOptional))});
            auto* page = new test::PointerPage;
            auto* gate = new SplashGate(page);
            gate->setUpdateOverlayBuilder(
                [&installer](const AppRelease& offered, std::function<void()> later) {
                    return new UpdateOverlay(offered, std::move(later), installer.actions());
                });
            scope.setChild(gate);
            scope.resize(1000, 700);
            scope.show();
            scope.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&scope));
            FakeInstaller::settle();
            driver.advance(SplashGate::kMinimumMs + SplashGate::kFadeMs + 100);
            FakeInstaller::settle();
            QVERIFY(gate->isGone());

            auto* overlay = qobject_cast<UpdateOverlay*>(gate->updateOverlay());
            QVERIFY(overlay);
            QVERIFY(overlay->isVisible());
            QCOMPARE(overlay->release(), offeredRelease(false));
            clickThroughWindow(gate, QPoint(10, 10));
            QCOMPARE(page->presses, 0);

            clickThroughWindow(overlay->laterButton());
            QVERIFY(test::waitUntil([&] { return !gate->updateOverlay(); }));
            FakeInstaller::settle();
            clickThroughWindow(gate, QPoint(10, 10));
            QCOMPARE(page->presses, 1);
        }
        driver.setManualClock(false);
        qputenv("VN_TEST", testRun);
    }

    void pressesDoNotReachWhatLiesUnder() {
        VThemeScope scope(VTokens::light());
        auto* page = new test::PointerPage;
        scope.setChild(page);
        scope.resize(800, 600);
        FakeInstaller installer;
        auto* overlay = new UpdateOverlay(
            offeredRelease(true), [] {}, installer.actions(), page);
        overlay->setGeometry(page->rect());
        overlay->show();
        scope.show();
        scope.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&scope));
        clickThroughWindow(page, QPoint(10, 10));
        clickThroughWindow(overlay->card(), QPoint(5, overlay->card()->height() / 2));
        QCOMPARE(page->presses, 0);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestUpdateOverlay)
#include "tst_update_overlay.moc"
