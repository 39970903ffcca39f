#include "controls/fixed_colours.h"
#include "controls/v_tooltip.h"
#include "core/app_fonts.h"
#include "core/springs.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "manual_clock.h"
#include "pixel_colours.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QLineEdit>
#include <QPushButton>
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
using vellutara::test::pointerOnto;
using vellutara::test::PointerWindow;

namespace {

// A window with a text field that has the focus, a wide button above the target that a tip
// shown above the target lies over, and the target with its tooltip.
struct TipWindow : PointerWindow {
    explicit TipWindow(VTooltipOptions options = {}, const VTokens& tokens = VTokens::light(),
                       const QString& message = QStringLiteral("Riduci"))
        : PointerWindow(800, tokens) {
        field = add(new QLineEdit);
        under = add(new QPushButton(QStringLiteral("Sotto")), Qt::Alignment());
        under->setFixedHeight(60);
        target = add(new QPushButton(QStringLiteral("Zoom")), Qt::AlignHCenter);
        tooltip = new VTooltip(message, target, options);
    }

    bool ready() {
        if (!PointerWindow::ready())
            return false;
        field->setFocus();
        pointerAway(&scope);
        return field->hasFocus();
    }

    QList<OverlayEntry*> entries() { return OverlayLayer::of(&scope)->entries(); }

    // Rests the pointer on the target through the whole wait.
    void showTip() {
        pointerOnto(target);
        advanceClock(VTooltip::kShowDelayMs);
    }

    QLineEdit* field;
    QPushButton* under;
    QPushButton* target;
    VTooltip* tooltip;
};

QRect targetRect(TipWindow& window) {
    return QRect(test::inWindow(window.target, QPoint()), window.target->size());
}

class TestVTooltip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }

    // The tip appears 450 ms after the pointer comes to rest, in the window's own overlay
    // layer, and leaves the focus where it was.
    void showsInTheOverlayAfterTheDelay() {
        TipWindow window;
        QVERIFY(window.ready());
        QCOMPARE(window.tooltip->state(), VTooltip::State::Idle);

        pointerOnto(window.target);
        QCOMPARE(window.tooltip->state(), VTooltip::State::Waiting);
        advanceClock(VTooltip::kShowDelayMs - 1);
        QVERIFY(window.entries().isEmpty());
        advanceClock(1);
        QCOMPARE(window.tooltip->state(), VTooltip::State::Shown);

        QCOMPARE(window.entries().size(), 1);
        OverlayEntry* entry = window.entries().first();
        QCOMPARE(window.tooltip->entry(), entry);
        QCOMPARE(entry->kind(), OverlayKind::Popover);
        QCOMPARE(entry->anchor(), window.target);
        QCOMPARE(entry->window(), &window.scope);  // not a window of its own
        QVERIFY(!entry->content()->isWindow());
        QVERIFY(entry->content()->isVisible());
        QVERIFY(window.field->hasFocus());
        QCOMPARE(QApplication::focusWidget(), window.field);
    }

    // Passing over the target for less than the delay shows nothing; leaving and coming back
    // starts the wait again.
    void shortVisitsShowNothing() {
        TipWindow window;
        QVERIFY(window.ready());
        pointerOnto(window.target);
        advanceClock(300);
        pointerAway(&window.scope);
        QCOMPARE(window.tooltip->state(), VTooltip::State::Idle);
        advanceClock(VTooltip::kShowDelayMs);
        QVERIFY(window.entries().isEmpty());

        pointerOnto(window.target);
        advanceClock(300);
        pointerAway(&window.scope);
        pointerOnto(window.target);
        advanceClock(300);
        QVERIFY(window.entries().isEmpty());
        advanceClock(VTooltip::kShowDelayMs - 300 - 1);
        QVERIFY(window.entries().isEmpty());
        advanceClock(1);
        QCOMPARE(window.entries().size(), 1);
    }

    void leavingOrPressingTakesTheTipAway_data() {
        QTest::addColumn<bool>("press");
        QTest::newRow("leave") << false;
        QTest::newRow("press") << true;
    }
    void leavingOrPressingTakesTheTipAway() {
        QFETCH(bool, press);
        TipWindow window;
        QVERIFY(window.ready());
        QSignalSpy clicked(window.target, &QPushButton::clicked);
        window.showTip();
        QPointer<OverlayEntry> entry = window.tooltip->entry();
        QVERIFY(entry);
        if (press) {
            clickThroughWindow(window.target);
            QCOMPARE(clicked.count(), 1);  // the press itself still reaches the target
        } else {
            pointerAway(&window.scope);
        }
        QCOMPARE(window.tooltip->state(), VTooltip::State::Idle);
        QVERIFY(window.entries().isEmpty());
        QVERIFY(!entry || !entry->isVisible());

        // After a press the pointer must leave and come back for the tip to return.
        advanceClock(VTooltip::kShowDelayMs * 2);
        QVERIFY(window.entries().isEmpty());
        pointerAway(&window.scope);
        window.showTip();
        QCOMPARE(window.entries().size(), 1);
    }

    // Above the target by default, below with `below`, beside it with `right` (which wins).
    // The tip's body sits 6 pixels above or below and 8 to the right, centred on the target;
    // the content around the body has the same room on every side for the shadow, so the
    // differences of the gaps tell the body's place.
    void placement() {
        QRect above;
        QRect below;
        QRect right;
        QRect anchor;
        for (const VTooltipOptions options : {VTooltipOptions{}, VTooltipOptions{.below = true},
                                              VTooltipOptions{.below = true, .right = true}}) {
            TipWindow window(options);
            QVERIFY(window.ready());
            window.showTip();
            QVERIFY(window.tooltip->entry());
            const QRect content = window.tooltip->entry()->content()->geometry();
            anchor = window.tooltip->entry()->anchorRect();
            QCOMPARE(anchor, targetRect(window));
            (options.right ? right : options.below ? below : above) = content;
        }
        QVERIFY(above.isValid() && below.isValid() && right.isValid());
        QCOMPARE(above.size(), below.size());
        QVERIFY(qAbs(above.center().x() - anchor.center().x()) <= 1);
        QVERIFY(qAbs(below.center().x() - anchor.center().x()) <= 1);
        QVERIFY(qAbs(right.center().y() - anchor.center().y()) <= 1);
        const int gapAbove = anchor.top() - (above.bottom() + 1);
        const int gapBelow = below.top() - (anchor.bottom() + 1);
        const int gapRight = right.left() - (anchor.right() + 1);
        QCOMPARE(gapAbove, gapBelow);
        QCOMPARE(gapRight - gapBelow, VTooltip::kRightGap - VTooltip::kVerticalGap);
        // The room around the body is what the gaps lack of 6.
        const int room = VTooltip::kVerticalGap - gapBelow;
        QVERIFY(room > 0);
        QVERIFY(above.height() - 2 * room >= 12 + 10);  // text of 12 px and 5 + 5 of padding
    }

    // The shown tip moves with its target.
    void followsItsTarget() {
        TipWindow window({.below = true});
        QVERIFY(window.ready());
        window.showTip();
        OverlayEntry* entry = window.tooltip->entry();
        QVERIFY(entry);
        const QPoint before = entry->content()->geometry().topLeft();
        window.under->setFixedHeight(100);
        window.settle();
        QCOMPARE(entry->content()->geometry().topLeft(), before + QPoint(0, 40));
        QCOMPARE(window.tooltip->state(), VTooltip::State::Shown);
    }

    // The pointer passes through the tip to what lies under it.
    void takesNoPointer() {
        TipWindow window;
        QVERIFY(window.ready());
        QSignalSpy clicked(window.under, &QPushButton::clicked);
        window.showTip();
        OverlayEntry* entry = window.tooltip->entry();
        QVERIFY(entry);
        const QRect tip = entry->content()->geometry();
        QVERIFY(QRect(test::inWindow(window.under, QPoint()), window.under->size())
                    .contains(tip.center()));
        QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, tip.center());
        QCOMPARE(clicked.count(), 1);
        QVERIFY(window.field->hasFocus() || window.under->hasFocus());
    }

    // The tip fades in on the bouncy spring, and its body is the theme's near-black.
    void fadesInWithTheThemeFill_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void fadesInWithTheThemeFill() {
        QFETCH(bool, dark);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        // A blank message: the body's centre shows the fill, not the text.
        TipWindow window({}, tokens, QStringLiteral(" "));
        QVERIFY(window.ready());
        const QImage before = window.shot();
        window.showTip();
        OverlayEntry* entry = window.tooltip->entry();
        QVERIFY(entry);
        const QPoint centre = entry->content()->geometry().center();
        const QColor page = before.pixelColor(centre);
        const QColor start = window.shot().pixelColor(centre);
        advanceClock(VSpring::bouncy.duration() / 4);
        const QColor early = window.shot().pixelColor(centre);
        advanceClock(VSpring::bouncy.duration());
        const QColor end = window.shot().pixelColor(centre);

        const QColor darkFill = QColor::fromRgba(fixed::kTooltipFillDark);
        const QColor lightFill = QColor::fromRgba(fixed::kTooltipFillLight);
        const QColor own = blendOver(dark ? darkFill : lightFill, page);
        const QColor other = blendOver(dark ? lightFill : darkFill, page);
        QVERIFY2(colourDistance(start, page) < 6, qPrintable(start.name() + u' ' + page.name()));
        QVERIFY(colourDistance(early, page) > 6 && colourDistance(early, end) > 6);
        QVERIFY2(colourDistance(end, own) < colourDistance(end, other),
                 qPrintable(end.name() + u' ' + own.name() + u' ' + other.name()));
        QVERIFY(colourDistance(end, own) < 24);
    }

    // The tip goes with its target or its own VTooltip, and a target hidden during the wait
    // shows none.
    void endsWithItsTarget() {
        {
            TipWindow window;
            QVERIFY(window.ready());
            window.showTip();
            QPointer<OverlayEntry> entry = window.tooltip->entry();
            delete window.tooltip;
            QVERIFY(window.entries().isEmpty());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!entry);
        }
        {
            TipWindow window;
            QVERIFY(window.ready());
            window.showTip();
            QPointer<VTooltip> tooltip = window.tooltip;
            delete window.target;
            QVERIFY(!tooltip);
            QVERIFY(window.entries().isEmpty());
        }
        {
            TipWindow window;
            QVERIFY(window.ready());
            pointerOnto(window.target);
            advanceClock(200);
            window.target->hide();
            advanceClock(VTooltip::kShowDelayMs);
            QVERIFY(window.entries().isEmpty());
            QCOMPARE(window.tooltip->state(), VTooltip::State::Idle);
        }
    }

    void messageChangesReachTheShownTip() {
        TipWindow window;
        QVERIFY(window.ready());
        window.showTip();
        QWidget* content = window.tooltip->entry()->content();
        const int before = content->sizeHint().width();
        window.tooltip->setMessage(QStringLiteral("Riduci lo zoom della pagina"));
        QVERIFY(content->sizeHint().width() > before);
        window.settle();
        QCOMPARE(content->size(), content->sizeHint());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestVTooltip)
#include "tst_v_tooltip.moc"
