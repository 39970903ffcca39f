#include "controls/fixed_colours.h"
#include "controls/hoverable.h"
#include "controls/toast.h"
#include "core/app_fonts.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "manual_clock.h"
#include "pixel_colours.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::kit::OverlayEntry;
using vellutara::kit::OverlayKind;
using vellutara::kit::OverlayLayer;
using vellutara::test::advanceClock;
using vellutara::test::blendOver;
using vellutara::test::clickThroughWindow;
using vellutara::test::colourDistance;
using vellutara::test::pointerAway;

namespace {

// A window tall enough for twelve stacked toasts.
struct ToastWindow : test::PointerWindow {
    explicit ToastWindow(const VTokens& tokens = VTokens::light(), int width = 900)
        : PointerWindow(width, tokens) {
        scope.resize(width, 760);
    }

    bool ready() {
        if (!PointerWindow::ready() || !test::waitUntil([&] { return scope.height() == 760; }))
            return false;
        pointerAway(&scope);
        return true;
    }

    OverlayLayer* layer() { return OverlayLayer::of(page); }

    // The toasts in the layer, bottom to top, leaving ones included.
    QList<VToast*> toasts() {
        QList<VToast*> found;
        for (OverlayEntry* entry : layer()->entries()) {
            if (entry->kind() == OverlayKind::Toast)
                found << qobject_cast<VToast*>(entry->content());
        }
        return found;
    }

    VToast* show(const QString& message, ToastOptions options = {}) {
        const int before = int(toasts().size());
        toast(page, message, std::move(options));
        const QList<VToast*> now = toasts();
        return now.size() == before + 1 ? now.last() : nullptr;
    }

    // From the body to the layer's bottom and right edges.
    int bottomOf(const VToast* toast) { return layer()->height() - toast->geometry().bottom() - 1; }
    int rightOf(const VToast* toast) { return layer()->width() - toast->geometry().right() - 1; }
};

// Pixels of the icon's 18-pixel box near `color`.
int iconPixelsNear(const QImage& shot, const VToast* toast, const QColor& color) {
    const QRect box(toast->mapTo(toast->window(), QPoint(16, toast->height() / 2 - 9)),
                    QSize(18, 18));
    int near = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            near += colourDistance(shot.pixelColor(x, y), color) < 60;
    }
    return near;
}

class TestToast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }
    void init() { AnimationDriver::instance().setReduceMotion(false); }

    // Three toasts shown one after another sit 20, 82 and 144 pixels from the bottom, 20 from
    // the right, above every other entry of the window's one overlay layer. The oldest leaves
    // at the end of its 4 s and is removed 260 ms later; then the others move down a slot.
    void threeStackAndMoveDownWhenTheOldestGoes() {
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* first = window.show(QStringLiteral("Cliente salvato."));
        advanceClock(500);
        VToast* second = window.show(QStringLiteral("Fornitore salvato."));
        advanceClock(500);
        VToast* third = window.show(QStringLiteral("Commessa salvata."));
        QVERIFY(first && second && third);
        QVERIFY(first->id() < second->id() && second->id() < third->id());
        advanceClock(VSpring::bouncy.duration());

        QCOMPARE(window.toasts(), (QList<VToast*>{first, second, third}));
        for (VToast* each : {first, second, third}) {
            QCOMPARE(each->window(), &window.scope);  // in the window, not a window of its own
            QCOMPARE(window.rightOf(each), VToast::kEdge);
        }
        QCOMPARE(window.bottomOf(first), 20);
        QCOMPARE(window.bottomOf(second), 82);
        QCOMPARE(window.bottomOf(third), 144);
        QCOMPARE(first->slot(), 0);
        QCOMPARE(third->slot(), 2);

        // The oldest was shown 1000 + 621 ms ago.
        advanceClock(VToast::kLifeMs - 1000 - VSpring::bouncy.duration() - 1);
        QVERIFY(first->isShown());
        advanceClock(1);
        QVERIFY(!first->isShown());
        QVERIFY(second->isShown());
        advanceClock(VToast::kRemovalDelayMs - 1);
        QCOMPARE(window.toasts().size(), 3);
        QCOMPARE(window.bottomOf(second), 82);
        advanceClock(1);
        QCOMPARE(window.toasts(), (QList<VToast*>{second, third}));
        QCOMPARE(window.bottomOf(second), 20);
        QCOMPARE(window.bottomOf(third), 82);
        QCOMPARE(second->slot(), 0);
    }

    // The eleventh and twelfth live toasts share the top slot, 640 pixels from the bottom.
    void twelveShareTheTopSlot() {
        ToastWindow window;
        QVERIFY(window.ready());
        for (int i = 1; i <= 12; ++i) QVERIFY(window.show(QStringLiteral("Avviso %1").arg(i)));
        advanceClock(VSpring::bouncy.duration());
        const QList<VToast*> toasts = window.toasts();
        QCOMPARE(toasts.size(), 12);
        QCOMPARE(window.bottomOf(toasts[9]), 20 + 62 * 9);
        QCOMPARE(window.bottomOf(toasts[10]), 640);
        QCOMPARE(window.bottomOf(toasts[11]), 640);
        // Later ones lie on top.
        QCOMPARE(window.layer()->entries().last()->content(), toasts[11]);
    }

    // A normal toast lives 4 s, an error toast 6 s; each is removed 260 ms after it hides.
    void lifetimes_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("life");
        QTest::newRow("normal") << false << VToast::kLifeMs;
        QTest::newRow("error") << true << VToast::kErrorLifeMs;
    }
    void lifetimes() {
        QFETCH(bool, error);
        QFETCH(int, life);
        ToastWindow window;
        QVERIFY(window.ready());
        QPointer<VToast> shown = window.show(QStringLiteral("Fatto."), {.error = error});
        QVERIFY(shown);
        QCOMPARE(shown->isError(), error);
        QSignalSpy hidden(shown.data(), &VToast::shownChanged);
        advanceClock(life - 1);
        QVERIFY(shown->isShown());
        advanceClock(1);
        QVERIFY(!shown->isShown());
        QCOMPARE(hidden.count(), 1);
        advanceClock(VToast::kRemovalDelayMs - 1);
        QCOMPARE(window.toasts().size(), 1);
        advanceClock(1);
        QVERIFY(window.toasts().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shown);
        QCOMPARE(hidden.count(), 1);
    }

    // A tap on either kind hides it at once and removes it 260 ms later; the timer still ends
    // later and changes nothing. Once leaving, the toast lets the pointer through to the page.
    void tapRemovesAfterTheExit_data() {
        QTest::addColumn<bool>("error");
        QTest::newRow("normal") << false;
        QTest::newRow("error") << true;
    }
    void tapRemovesAfterTheExit() {
        QFETCH(bool, error);
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* shown = window.show(QStringLiteral("Salvato."), {.error = error});
        QVERIFY(shown);
        QSignalSpy hidden(shown, &VToast::shownChanged);
        advanceClock(VSpring::bouncy.duration());
        QCOMPARE(window.page->presses, 0);

        clickThroughWindow(shown);
        QVERIFY(!shown->isShown());
        QCOMPARE(window.page->presses, 0);  // the toast took the tap
        clickThroughWindow(shown);
        QCOMPARE(window.page->presses, 1);  // leaving, it takes no more
        QCOMPARE(hidden.count(), 1);
        advanceClock(VToast::kRemovalDelayMs - 1);
        QCOMPARE(window.toasts().size(), 1);
        advanceClock(1);
        QVERIFY(window.toasts().isEmpty());
        advanceClock(VToast::kErrorLifeMs);
        QCOMPARE(hidden.count(), 1);
    }

    // The shadow around a toast is drawn but takes no pointer: a press just below a toast
    // reaches the page, or the toast below it.
    void pressesBesideTheBodyReachWhatIsUnder() {
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* older = window.show(QStringLiteral("Primo."));
        VToast* newer = window.show(QStringLiteral("Secondo."));
        QVERIFY(older && newer);
        advanceClock(VSpring::bouncy.duration());
        const QPoint belowOlder(older->width() / 2, older->height() + 6);
        clickThroughWindow(older, belowOlder);
        QCOMPARE(window.page->presses, 1);
        QVERIFY(older->isShown());
        // The top edge of the older toast lies under the newer one's shadow.
        clickThroughWindow(older, QPoint(older->width() / 2, 4));
        QVERIFY(!older->isShown());
        QVERIFY(newer->isShown());
    }

    // The action runs once and hides the toast; screen readers see it as a button named by its
    // label. An action label without a callback still hides the toast.
    void actionRunsOnceAndHides() {
        ToastWindow window;
        QVERIFY(window.ready());
        int undone = 0;
        VToast* shown =
            window.show(QStringLiteral("Bozza scartata."),
                        {.actionLabel = QStringLiteral("Annulla"), .onAction = [&undone] {
                             ++undone;
                         }});
        QVERIFY(shown && shown->actionButton());
        advanceClock(VSpring::bouncy.duration());
        Hoverable* action = shown->actionButton();
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(action);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Annulla"));
        // After the message, inside the body.
        QVERIFY(action->geometry().left() > 16 + 18 + 10);
        QVERIFY(shown->rect().contains(action->geometry()));

        clickThroughWindow(action);
        QCOMPARE(undone, 1);
        QVERIFY(!shown->isShown());
        clickThroughWindow(action);
        action->activate();
        QCOMPARE(undone, 1);

        VToast* plain =
            window.show(QStringLiteral("Copiato."), {.actionLabel = QStringLiteral("Chiudi")});
        QVERIFY(plain && plain->actionButton());
        advanceClock(VSpring::bouncy.duration());
        clickThroughWindow(plain->actionButton());
        QVERIFY(!plain->isShown());
    }

    // The error look: the alert glyph in the destructive colour instead of the green check.
    void errorIconColour() {
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* done = window.show(QStringLiteral("Cliente salvato."));
        VToast* failed =
            window.show(QStringLiteral("Impossibile eliminare il movimento."), {.error = true});
        QVERIFY(done && failed);
        advanceClock(VSpring::bouncy.duration());
        const QImage shot = window.shot();
        const QColor green = QColor::fromRgba(fixed::kToastSuccess);
        const QColor red = VTokens::light().destructive;
        QVERIFY(iconPixelsNear(shot, done, green) > 10);
        QCOMPARE(iconPixelsNear(shot, done, red), 0);
        QVERIFY(iconPixelsNear(shot, failed, red) > 10);
        QCOMPARE(iconPixelsNear(shot, failed, green), 0);
    }

    // At least 220 and at most 420 pixels wide; a long message wraps onto more lines.
    void widthBoundsAndWrapping() {
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* shortOne = window.show(QStringLiteral("Ok."));
        VToast* oneLine = window.show(QStringLiteral("Preventivo inviato al cliente."));
        VToast* longOne = window.show(QStringLiteral(
            "Il server non risponde: riprova tra poco. Se il problema continua controlla la "
            "connessione e la configurazione dell’azienda attiva."));
        QVERIFY(shortOne && oneLine && longOne);
        QCOMPARE(shortOne->width(), VToast::kMinWidth);
        QVERIFY(oneLine->width() > VToast::kMinWidth && oneLine->width() < VToast::kMaxWidth);
        QCOMPARE(longOne->width(), VToast::kMaxWidth);
        QCOMPARE(shortOne->height(), oneLine->height());
        QVERIFY(longOne->height() > oneLine->height() + 15);
    }

    // In a window narrower than the widest toast (a phone), the body keeps its 20 pixels from
    // both edges and wraps its message onto more lines rather than running off the left edge.
    void narrowWindowKeepsItWhole() {
        ToastWindow window(VTokens::light(), 390);
        QVERIFY(window.ready());
        VToast* plain = window.show(
            QStringLiteral("Link non aperto: si aprono solo indirizzi web e di posta."));
        VToast* withAction = window.show(QStringLiteral("Bozza eliminata dal registro lavori."),
                                         {.actionLabel = QStringLiteral("Annulla")});
        QVERIFY(plain && withAction);
        advanceClock(VSpring::bouncy.duration());
        for (VToast* toast : {plain, withAction}) {
            QVERIFY2(toast->geometry().left() >= VToast::kEdge, qPrintable(toast->message()));
            QCOMPARE(window.rightOf(toast), VToast::kEdge);
        }
        QCOMPARE(plain->width(), 390 - 2 * VToast::kEdge);
        QVERIFY(plain->height() > window.show(QStringLiteral("Ok."))->height());
    }

    // It enters from 40 pixels to the right, fading in on the bouncy spring, which overshoots
    // to the left before it settles; the exit springs back out.
    void entranceOvershootsAndSettles() {
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* shown = window.show(QStringLiteral("Salvato."));
        QVERIFY(shown);
        QCOMPARE(shown->motion(), 0.0);
        QCOMPARE(window.rightOf(shown), VToast::kEdge - 40);
        const QImage start = window.shot();
        // Transparent at first.
        const QPoint edge = shown->mapTo(&window.scope, QPoint(8, shown->height() / 2));
        QVERIFY(colourDistance(start.pixelColor(edge), VTokens::light().background) < 4);

        int furthestLeft = window.rightOf(shown);
        for (int elapsed = 0; elapsed < VSpring::bouncy.duration(); elapsed += 16) {
            advanceClock(16);
            furthestLeft = std::max(furthestLeft, window.rightOf(shown));
        }
        QVERIFY2(furthestLeft > VToast::kEdge, qPrintable(QString::number(furthestLeft)));
        advanceClock(16);
        QCOMPARE(shown->motion(), 1.0);
        QCOMPARE(window.rightOf(shown), VToast::kEdge);

        shown->dismiss();
        advanceClock(120);
        QVERIFY(window.rightOf(shown) < VToast::kEdge);
        QVERIFY(shown->motion() < 1.0);
    }

    // Toasts lie above dialogs and stay usable under a dialog's barrier; a toast shown from a
    // dialog outlives it.
    void aboveDialogsAndOutlivesThem() {
        ToastWindow window;
        QVERIFY(window.ready());
        auto* dialogContent = new QLabel(QStringLiteral("Dialogo"));
        dialogContent->resize(200, 100);
        QPointer<OverlayEntry> dialog =
            window.layer()->insert(OverlayKind::Dialog, dialogContent, {.opener = window.page});
        QVERIFY(window.show(QStringLiteral("Dalla pagina.")));
        toast(dialogContent, QStringLiteral("Salvato dal dialogo."));
        QCOMPARE(window.toasts().size(), 2);
        VToast* fromDialog = window.toasts().last();
        // Another dialog opened later still lies below the toasts.
        auto* second = new QLabel(QStringLiteral("Altro"));
        window.layer()->insert(OverlayKind::Dialog, second, {.opener = window.page});
        QCOMPARE(window.layer()->entries().last()->content(), fromDialog);
        QVERIFY(!window.layer()->isBlocked(fromDialog));

        advanceClock(VSpring::bouncy.duration());
        dialog->remove();
        delete second;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QCOMPARE(window.toasts().size(), 2);
        QVERIFY(fromDialog->isShown() && fromDialog->isVisible());
        clickThroughWindow(fromDialog);
        QVERIFY(!fromDialog->isShown());
    }

    // It keeps the tokens of the screen that showed it when the theme changes.
    void keepsTheTokensItWasShownWith() {
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* shown = window.show(QStringLiteral("Salvato."));
        QVERIFY(shown);
        advanceClock(VSpring::bouncy.duration());
        const QPoint padding =
            shown->mapTo(&window.scope, QPoint(shown->width() - 6, shown->height() / 2));
        window.scope.setTokens(VTokens::darkTokens());
        const QImage after = window.shot();
        const QColor page = VTokens::darkTokens().background;
        QVERIFY(colourDistance(after.pixelColor(2, 2), page) < 4);
        // The light body, opaque as over the light page it was shown on, over the now dark
        // page; not the dark body.
        const QColor kept =
            blendOver(QColor::fromRgba(fixed::kToastFillLight), VTokens::light().background);
        const QColor other = blendOver(QColor::fromRgba(fixed::kToastFillDark), page);
        const QColor seen = after.pixelColor(padding);
        QVERIFY2(colourDistance(seen, kept) < 12, qPrintable(seen.name() + u' ' + kept.name()));
        QVERIFY(colourDistance(seen, other) > 200);
    }

    // Screen readers read a toast as an alert holding its message.
    void readableAsAnAlert() {
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* shown =
            window.show(QStringLiteral("Richiesta non riuscita (500)."), {.error = true});
        QVERIFY(shown);
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(alert);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("Richiesta non riuscita (500)."));
    }

    // Without a context, or without tokens above it, nothing is shown and nothing fails.
    void nothingWithoutAContextOrTokens() {
        toast(nullptr, QStringLiteral("Niente."));
        QWidget bare;
        bare.resize(300, 200);
        toast(&bare, QStringLiteral("Niente."));
        for (QObject* child : bare.children()) QVERIFY(!qobject_cast<OverlayLayer*>(child));

        ToastWindow window;
        QVERIFY(window.ready());
        VToast* shown = window.show(QStringLiteral("Uno."));
        QVERIFY(shown);
        QCOMPARE(shown->slot(), 0);  // nothing left behind by the calls above
    }

    // With reduced motion it appears in place at once and goes at once when hidden.
    void reducedMotion() {
        AnimationDriver::instance().setReduceMotion(true);
        ToastWindow window;
        QVERIFY(window.ready());
        VToast* shown = window.show(QStringLiteral("Salvato."));
        QVERIFY(shown);
        QCOMPARE(shown->motion(), 1.0);
        QCOMPARE(window.rightOf(shown), VToast::kEdge);
        advanceClock(VToast::kLifeMs);
        QVERIFY(window.toasts().isEmpty());
        AnimationDriver::instance().setReduceMotion(false);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestToast)
#include "tst_toast.moc"
