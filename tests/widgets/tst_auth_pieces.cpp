// The pieces the sign-in pages share: the code field's hidden editor (digits only, six at
// most, pasting, deleting), its active box, ring and caret on the manual clock; the inline
// link's hover and tap; the sign-in layout's padding, centring and scrolling.

#include "controls/inline_link.h"
#include "controls/otp_field.h"
#include "controls/v_card.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "suite_main.h"
#include "widgets/auth_layout.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceClock;
using vellutara::test::waitUntil;

namespace {

// A code field in a shown window, with what its onChanged received.
struct CodeWindow : test::PointerWindow {
    VTextController controller;
    // One entry for each onChanged call, holding the whole text and not the key: typing 12 leaves
    // "1" and "12".
    QStringList changes;
    OtpField* field;

    // The field is given the controller's address and its callback captures this, so a CodeWindow
    // must stay where it was built.
    explicit CodeWindow(const VTokens& tokens = VTokens::light()) : PointerWindow(480, tokens) {
        field = add(new OtpField({.controller = &controller, .onChanged = [this](const QString& t) {
                                      changes << t;
                                  }}));
    }
    QLineEdit* editor() const { return field->editor(); }
    // The boxes drawn in the ring colour now.
    QList<int> ringed() const {
        QList<int> boxes;
        for (int index = 0; index < field->length(); ++index) {
            // The match is exact, so callers first run the clock on by kLookMs to let the look
            // settle.
            if (field->borderColor(index) == VThemeX::v(field).ring)
                boxes << index;
        }
        return boxes;
    }
};

// Each test builds its own window, so what carries over from one to the next is process-wide: the
// fonts, the animation driver and the clipboard.
class TestAuthPieces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Qt Test runs this before each test function and each data row.
    void init() { AnimationDriver::instance().setManualClock(true); }

    void theCodeFieldTakesTheFocusAsItAppears() {
        CodeWindow window;
        QVERIFY(window.ready());
        // Nothing here sets the focus; the field takes it by itself once the event loop runs, so
        // the test polls for it.
        QVERIFY(waitUntil([&] { return window.field->hasInputFocus(); }));
        QCOMPARE(window.field->activeBox(), 0);
        // Six boxes of 36 make 216, plus kGlowRoom at the left and again at the right.
        QCOMPARE(window.field->sizeHint().width(), 6 * 36 + 2 * OtpField::kGlowRoom);
    }

    void typingKeepsDigitsOnly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // The changes column pins the calls as well as the text: "1a-2 " is five keys but two
        // calls, since a refused key must not report anything.
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("digits") << "1234"
                                << "1234" << QStringList{"1", "12", "123", "1234"};
        QTest::newRow("letters and signs dropped") << "1a-2 "
                                                   << "12" << QStringList{"1", "12"};
        QTest::newRow("a seventh digit refused")
            << "1234567"
            << "123456" << QStringList{"1", "12", "123", "1234", "12345", "123456"};
    }
    void typingKeepsDigitsOnly() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QStringList, changes);
        CodeWindow window;
        QVERIFY(window.ready());
        // Keys arrive one at a time, so each accepted digit makes its own entry in changes.
        QTest::keyClicks(window.editor(), typed);
        QCOMPARE(window.controller.text(), kept);
        // The controller and the hidden editor must agree; a refused character may not linger in
        // either.
        QCOMPARE(window.editor()->text(), kept);
        QCOMPARE(window.changes, changes);
    }

    void pastingKeepsTheSixDigits() {
        CodeWindow window;
        QVERIFY(window.ready());
        // Eight characters but six digits: the signs must go before the limit applies. Cutting to
        // six characters first would leave only 2468.
        QApplication::clipboard()->setText(QStringLiteral("24 68-10"));
        QTest::keySequence(window.editor(), QKeySequence::Paste);
        QCOMPARE(window.controller.text(), QStringLiteral("246810"));
        // A paste reports once with the final text, not once for each digit.
        QCOMPARE(window.changes, QStringList{"246810"});

        // Pasting into a full code changes nothing.
        QApplication::clipboard()->setText(QStringLiteral("9"));
        QTest::keySequence(window.editor(), QKeySequence::Paste);
        QCOMPARE(window.controller.text(), QStringLiteral("246810"));
        QCOMPARE(window.changes.size(), 1);

        // A long paste into a short code keeps its first digits.
        window.controller.setText(QStringLiteral("1"));
        // The "1" leaves room for five more, so 23456 goes in and 78 is dropped.
        QApplication::clipboard()->setText(QStringLiteral("2345678"));
        QTest::keySequence(window.editor(), QKeySequence::Paste);
        QCOMPARE(window.controller.text(), QStringLiteral("123456"));
    }

    void theActiveBoxFollowsTheTextAndTheFocus() {
        CodeWindow window;
        QVERIFY(window.ready());
        QVERIFY(waitUntil([&] { return window.field->hasInputFocus(); }));
        // The active box changes at once but its colour moves on the manual clock, so the clock
        // must run before the ring is read.
        advanceClock(OtpField::kLookMs);
        QCOMPARE(window.ringed(), QList<int>{0});

        QTest::keyClicks(window.editor(), QStringLiteral("123456"));
        advanceClock(OtpField::kLookMs);
        // Six digits: the sixth box is the active one and shows its digit, no caret.
        QCOMPARE(window.field->activeBox(), 5);
        QCOMPARE(window.ringed(), QList<int>{5});

        QTest::keyClick(window.editor(), Qt::Key_Backspace);
        QCOMPARE(window.controller.text(), QStringLiteral("12345"));
        QCOMPARE(window.changes.last(), QStringLiteral("12345"));
        // The active box is the next one to fill, held at the last. Six digits and five digits
        // both give 5, so the first Backspace does not move it; the second leaves four digits and
        // gives 4.
        QCOMPARE(window.field->activeBox(), 5);
        QTest::keyClick(window.editor(), Qt::Key_Backspace);
        QCOMPARE(window.field->activeBox(), 4);
        // The look moves over 120 ms, not at once.
        advanceClock(OtpField::kLookMs / 2);
        QVERIFY(window.field->activeLook(4) > 0.0 && window.field->activeLook(4) < 1.0);
        advanceClock(OtpField::kLookMs);
        QCOMPARE(window.ringed(), QList<int>{4});

        // Another widget that can hold the focus, so that the field loses it while its window
        // stays open.
        auto* elsewhere = window.add(new QLineEdit);
        elsewhere->setFocus();
        QVERIFY(waitUntil([&] { return !window.field->hasInputFocus(); }));
        // Without the focus no box is active, although four digits are still there.
        QCOMPARE(window.field->activeBox(), -1);
        advanceClock(OtpField::kLookMs);
        QCOMPARE(window.ringed(), QList<int>{});

        // A tap on any box gives the focus back.
        test::clickThroughWindow(window.field, window.field->boxRect(1).center().toPoint());
        QVERIFY(waitUntil([&] { return window.field->hasInputFocus(); }));
        // The tap was on box 1, yet box 4 becomes active: the position comes from the four digits
        // entered, not from where the tap landed.
        QCOMPARE(window.field->activeBox(), 4);
    }

    void theCaretBlinksOncePerSecond() {
        CodeWindow window;
        QVERIFY(window.ready());
        QVERIFY(waitUntil([&] { return window.field->hasInputFocus(); }));
        // Two digits make box 2 the active one and leave it empty, so the caret stands alone at
        // its centre.
        QTest::keyClicks(window.editor(), QStringLiteral("12"));
        QVERIFY(window.field->caretShown());
        // 600 ms falls in the half of the one-second cycle without a caret; 500 more makes 1100,
        // which is 100 into the next cycle, where it shows again.
        advanceClock(600);
        QVERIFY(!window.field->caretShown());
        advanceClock(500);
        QVERIFY(window.field->caretShown());

        // The caret is drawn in the active box only, in the foreground colour.
        advanceClock(OtpField::kLookMs);
        const QImage shot = window.field->grab().toImage();
        // The grabbed image is in device pixels while boxRect is in widget units, hence the
        // scaling.
        const QPointF caret = window.field->boxRect(2).center() * shot.devicePixelRatio();
        // Box 3 is empty and not active. Boxes 0 and 1 would not do for this comparison, as their
        // digits are drawn in them.
        const QPointF empty = window.field->boxRect(3).center() * shot.devicePixelRatio();
        const QColor ink = VThemeX::v(window.field).foreground;
        QCOMPARE(shot.pixelColor(caret.toPoint()).rgb(), ink.rgb());
        QVERIFY(shot.pixelColor(empty.toPoint()).rgb() != ink.rgb());
    }

    void theScreenOwnsTheText() {
        CodeWindow window;
        QVERIFY(window.ready());
        QTest::keyClicks(window.editor(), QStringLiteral("111111"));
        // Drops the six entries from typing, so any entry found below could only come from
        // clear().
        window.changes.clear();
        // The page empties a refused code: the field follows without calling back.
        window.controller.clear();
        QCOMPARE(window.editor()->text(), QString());
        QCOMPARE(window.changes, QStringList{});
        QCOMPARE(window.field->activeBox(), 0);

        // The controller outlives the field here. The setText that follows also exercises it with
        // the field gone, so it must not still call into it.
        delete window.field;
        // The field never deletes the page's controller.
        window.controller.setText(QStringLiteral("1"));
        QCOMPARE(window.controller.text(), QStringLiteral("1"));
    }

    void screenReadersHearTheStripsLabel() {
        CodeWindow window;
        QVERIFY(window.ready());
        // The strip and the editor inside it are separate widgets, each with its own accessible
        // interface, so both are asked for the name.
        for (QWidget* widget :
             {static_cast<QWidget*>(window.field), static_cast<QWidget*>(window.editor())}) {
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(access);
            QCOMPARE(access->text(QAccessible::Name),
                     QStringLiteral("Codice di verifica a 6 cifre"));
        }
    }

    void theInlineLinkHoversAndTaps() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        int taps = 0;
        auto* link = window.add(new InlineLink(QStringLiteral("Recuperala qui"), [&] { ++taps; }));
        const VTokens& tokens = VThemeX::v(link);
        QCOMPARE(link->inkColor(), tokens.mutedForeground);
        test::pointerOnto(link);
        // Hover arrives as an event, so the colour may be read only after the link reports it.
        QVERIFY(waitUntil([&] { return link->isHovered(); }));
        QCOMPARE(link->inkColor(), tone::link(tokens));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        test::clickThroughWindow(link);
        QCOMPARE(taps, 1);
        test::pointerAway(&window.scope);
        QVERIFY(waitUntil([&] { return !link->isHovered(); }));
        QCOMPARE(link->inkColor(), tokens.mutedForeground);

        // One line at the phrase's own width, 20 high; a link for screen readers.
        QCOMPARE(link->height(), InlineLink::kLineHeight);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(link);
        QCOMPARE(access->role(), QAccessible::Link);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Recuperala qui"));
    }

    // The step is at 640: 639 still gets 32 at each side and 640 already gets 64. Top and bottom
    // stay at 32.
    void theLayoutPadsBySide_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("side");
        QTest::newRow("600 wide") << 600 << 32;
        QTest::newRow("639 wide") << 639 << 32;
        QTest::newRow("640 wide") << 640 << 64;
        QTest::newRow("1440 wide") << 1440 << 64;
    }
    void theLayoutPadsBySide() {
        QFETCH(int, width);
        QFETCH(int, side);
        VThemeScope scope(VTokens::light());
        auto* card = new QWidget;
        // The limit of 384 is set on the card itself; the layout has to respect it and not stretch
        // the card to the space between the paddings.
        card->setMaximumWidth(384);
        card->setMinimumHeight(200);
        auto* layout = new AuthLayout(card);
        scope.setChild(layout);
        scope.resize(width, 700);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        QCOMPARE(layout->contentPadding(), QMargins(side, 32, side, 32));
        // The card is centred across, at most 384 wide, and down when it fits.
        const QRect placed(card->mapTo(layout, QPoint(0, 0)), card->size());
        // Even the narrowest row leaves 600 - 64 = 536, so all four rows expect 384.
        QCOMPARE(placed.width(), std::min(384, width - 2 * side));
        // One pixel of slack for whole-number rounding: a 384 card in 640 spans 128 to 511, whose
        // QRect centre is 319, not 320.
        QVERIFY(std::abs(placed.center().x() - width / 2) <= 1);
        // A range of 0 means that nothing scrolls at a height of 700.
        QCOMPARE(layout->scrollArea()->verticalScrollBar()->maximum(), 0);
    }

    void theCardGetsTheHeightOfItsWrappedLines() {
        VThemeScope scope(VTokens::light());
        auto* field = new QWidget;
        field->setFixedHeight(36);
        auto* card = new VCard({new VCardHeader(QStringLiteral("Accedi"),
                                                QStringLiteral("Una descrizione lunga che va a "
                                                               "capo più volte in una finestra "
                                                               "stretta come quella del "
                                                               "telefono.")),
                                new VCardContent(field)});
        auto* layout = new AuthLayout(card);
        scope.setChild(layout);
        scope.resize(402, 860);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        // 402 is under the 640 step, so 32 goes at each side and the card gets 338.
        QCOMPARE(card->width(), 402 - 2 * 32);
        // Makes sure the description really wraps at this width. If it did not, the next check
        // would pass even for a layout that ignores heightForWidth.
        QVERIFY(card->heightForWidth(card->width()) > card->sizeHint().height());
        QCOMPARE(card->height(), card->heightForWidth(card->width()));
        QCOMPARE(field->height(), 36);
    }

    void thePageIsTheBarColourEverywhere() {
        VTokens tokens = VTokens::darkTokens();
        // A colour unlikely to occur in any default palette, so a match can only come from the bar
        // token.
        tokens.bar = QColor(0x12, 0x34, 0x56);
        VThemeScope scope(tokens);
        auto* card = new QWidget;
        // At 300 wide and centred in 640, the card starts at 170, so the point at x 80 lies on the
        // page beside it.
        card->setFixedSize(300, 200);
        scope.setChild(new AuthLayout(card));
        scope.resize(640, 600);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        const QImage shot = scope.grab().toImage();
        // Corners, and beside the card: no opaque fill of the scroll area's own palette.
        for (const QPoint& point : {QPoint(2, 2), QPoint(638, 598), QPoint(80, 300)})
            QCOMPARE(shot.pixelColor(point * shot.devicePixelRatio()).rgb(), tokens.bar.rgb());
    }

    void aShortWindowScrollsTheCard() {
        VThemeScope scope(VTokens::light());
        auto* card = new QWidget;
        // Taller than the 400 window by itself, so the page must scroll instead of squeezing the
        // card.
        card->setFixedSize(300, 600);
        auto* layout = new AuthLayout(card);
        scope.setChild(layout);
        scope.resize(402, 400);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        QScrollBar* bar = layout->scrollArea()->verticalScrollBar();
        // Tile 40, 24 of space, the card, 32 above and below.
        QCOMPARE(bar->maximum(), 32 + 40 + 24 + 600 + 32 - 400);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestAuthPieces)
#include "tst_auth_pieces.moc"
