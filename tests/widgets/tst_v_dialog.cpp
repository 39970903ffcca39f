/*
 * Drives modal dialogs, confirmations and module panels in a shown window and checks what they
 * answer, how they move, where focus goes and what they refuse to drop. The dialog tests start a
 * coroutine that waits for the dialog, step the animation clock until it is in place, look up the
 * open route, act on it by button, mouse or key, and then read the stored answer. The panel tests
 * build their own host around a ModuleScaffold and look at its panel state instead. Animation time
 * is shared through one driver, which is put on a manual clock for the length of a test, so input
 * must come after the clock has been stepped.
 */
#include "assistant_offers.h"
#include "controls/common_blocks.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "core/glass.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "dialogs.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceAndSettle;
using vellutara::test::kDialogInPlaceMs;
using vellutara::test::kFrameMs;
using vellutara::test::offeredButtons;
using vellutara::test::PointerWindow;

namespace {

// Matches the accessible name exactly, searching nested children too, and gives the first hit or
// null when no button carries the name.
VButton* buttonLabelled(QWidget* in, const QString& name) {
    const auto buttons = in->findChildren<VButton*>();
    for (VButton* button : buttons) {
        if (button->accessibleName() == name)
            return button;
    }
    return nullptr;
}

// The cast gives QCOMPARE the same type as the literal 0 it is compared with.
int openEntries(QWidget* window) {
    return int(kit::OverlayLayer::of(window)->entries().size());
}

// What an awaited dialog answered. Shared with the waiting coroutine, which may resume after
// the test has ended (a dialog that goes with its window still answers).
template <class T>
struct DialogAnswer {
    // Empty means not answered yet. With T = std::optional<QString> there are three states: outer
    // empty is still waiting, outer set with inner empty is closed without a result, and both set
    // is a value.
    std::shared_ptr<std::optional<T>> kept = std::make_shared<std::optional<T>>();
    explicit operator bool() const { return kept->has_value(); }
    // Valid only once the bool conversion is true, because it dereferences the optional unchecked.
    T& operator*() const { return **kept; }
    // Reaches through to T, so `answer->has_value()` asks about the dialog's result, while
    // `!answer` asks whether the dialog has answered at all.
    T* operator->() const { return &**kept; }
};

// Starts running when called and stops at the co_await, so the caller gets control back with the
// dialog opening and the answer still empty.
QCoro::Task<> keepConfirm(QCoro::Task<bool> task, DialogAnswer<bool>* answer) {
    // `answer` points at a local of the test, which may be gone on resumption. The copied
    // shared_ptr lives in the coroutine frame and keeps the target of the write alive.
    auto kept = answer->kept;
    *kept = co_await std::move(task);
}

// Assigning the awaited optional fills the outer one even when the result is std::nullopt, so a
// dialog closed without a result still counts as answered.
QCoro::Task<> keepDialog(QCoro::Task<std::optional<QString>> task,
                         DialogAnswer<std::optional<QString>>* answer) {
    // Taken before the wait for the same reason as in keepConfirm: the pointer may not be followed
    // afterwards.
    auto kept = answer->kept;
    *kept = co_await std::move(task);
}

// Qt Test runs the private slots as tests, except that a slot ending in `_data` supplies the rows
// for its namesake, and init and cleanup run around every row.
class TestVDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With real time the half-way opacities checked below would depend on the speed of the
    // machine; here they depend on the milliseconds a test steps.
    void init() { AnimationDriver::instance().setManualClock(true); }
    // Runs after a failed test as well, so the shared driver does not stay on the manual clock.
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // The `how` strings select the branch in confirmAnswers and must match it letter for letter.
    void confirmAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm button") << "confirm" << true;
        QTest::newRow("Annulla") << "cancel" << false;
        QTest::newRow("scrim") << "scrim" << false;
        QTest::newRow("room beside the card") << "room" << false;
        QTest::newRow("Escape") << "escape" << false;
    }

    // Opens one confirmation per row, dismisses it in the row's way and checks the bool, that the
    // page below was not pressed, and that the overlay is empty after the exit.
    void confirmAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        PointerWindow window;
        QVERIFY(window.ready());
        DialogAnswer<bool> answer;
        auto task = keepConfirm(
            confirmDialog(window.page, "La fattura sarà eliminata.", "Eliminare la fattura?"),
            &answer);
        // Input has to wait for this: while the dialog moves its page is hidden and a snapshot is
        // drawn in its place.
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        QVERIFY(route);
        // Shows that the coroutine is still waiting, so the answer read later can only come from
        // the action below.
        QVERIFY(!answer);
        if (how == "confirm") {
            // Found by object name, which does not depend on the label; the cancel button is
            // looked up by its accessible name.
            route->page()->findChild<VButton*>("confirm")->activate();
        } else if (how == "cancel") {
            buttonLabelled(route->page(), "Annulla")->activate();
        } else if (how == "scrim") {
            // Sent to the native window, not to a chosen widget, so normal hit testing decides who
            // gets it. The point is 4 px from the top left corner, clear of the centred card.
            QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
        } else if (how == "room") {
            // A press on the card itself is not a dismissal; the shadow's room beside it is.
            auto* card = route->page()->findChild<GlassSurface*>("confirm-card");
            // Half the card's width across and 12 px below its top edge, converted to window
            // coordinates for the click.
            const QPoint onCard = card->mapTo(&window.scope, QPoint(card->width() / 2, 12));
            QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, onCard);
            window.settle();
            QVERIFY(!answer);
            // x is -8 in the card's own coordinates: with its left edge at 210 in the window, the
            // press lands at 202.
            const QPoint beside = card->mapTo(&window.scope, QPoint(-8, card->height() / 2));
            QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, beside);
        } else {
            // Also the fallback for a `how` not named above. The key goes to whatever holds the
            // focus, so the dialog must have taken it while opening.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        // Lets the waiting coroutine resume. The answer is due now, before the exit animation is
        // stepped.
        window.settle();
        QVERIFY(answer);
        QCOMPARE(*answer, expected);
        // A dismissing click must be swallowed by the dialog and not fall through to the page
        // beneath.
        QCOMPARE(window.page->presses, 0);
        // The extra frame carries the clock past the end of the exit, after which the entry must
        // be gone from the overlay.
        advanceAndSettle(window, VDialogRoute::kExitMs + kFrameMs);
        QCOMPARE(openEntries(&window.scope), 0);
    }

    // Steps one confirmation through its whole life: two idle frames, half the entry, the end of
    // the entry, half the exit, and removal.
    void entersAfterTwoFramesAndLeavesIn180Ms() {
        PointerWindow window;
        QVERIFY(window.ready());
        DialogAnswer<bool> answer;
        // The first string is the confirm button's label, the second the text and the last the
        // title.
        auto task = keepConfirm(showVConfirm(window.page, "Salva", "Testo.", "Salvare?"), &answer);
        VDialogRoute* route = test::openDialog(&window.scope);
        QVERIFY(route);
        // These two frames do not count towards the entry, so the run is measured from here on.
        advanceAndSettle(window, 2 * kFrameMs);
        QCOMPARE(route->scrimOpacity(), 0.0);
        QVERIFY(!route->hasEntryStarted());

        // Half the run should put the scrim near 0.5; the check accepts values between 0.43 and
        // 0.57.
        advanceAndSettle(window, VDialogRoute::kEntryMs / 2);
        QVERIFY2(qAbs(route->scrimOpacity() - 0.5) < 0.07,
                 qPrintable(QString::number(route->scrimOpacity())));
        // The content leads: eased, and done at 70 % of the run.
        QVERIFY(route->contentOpacity() > route->scrimOpacity());
        QVERIFY(route->motion() > route->scrimOpacity());
        QVERIFY(!route->page()->isVisible());  // drawn by its snapshot while moving

        // The second half plus one frame ends the run, and the live page must replace the
        // snapshot.
        advanceAndSettle(window, VDialogRoute::kEntryMs / 2 + kFrameMs);
        QCOMPARE(route->scrimOpacity(), 1.0);
        QCOMPARE(route->motion(), 1.0);
        QVERIFY(route->page()->isVisible());

        // The route is deleted when its exit ends. A QPointer turns null at that moment, which is
        // what the last checks rely on; `route` itself must not be used after that.
        QPointer<VDialogRoute> leaving = route;
        route->pop(false);
        advanceAndSettle(window, VDialogRoute::kExitMs / 2);
        QVERIFY(leaving);
        QVERIFY(qAbs(leaving->scrimOpacity() - 0.5) < 0.1);
        // On the way out content and scrim fade together, unlike the entry, where the content
        // leads.
        QCOMPARE(leaving->contentOpacity(), leaving->scrimOpacity());
        advanceAndSettle(window, VDialogRoute::kExitMs / 2 + kFrameMs);
        QVERIFY(!leaving);
        QCOMPARE(openEntries(&window.scope), 0);
    }

    // A full-window dialog must survive a stray click and Escape; here its close button ends it,
    // and the answer is an empty result.
    void fullDialogIgnoresScrimAndEscapeAndClosesWithChiudi() {
        PointerWindow window;
        QVERIFY(window.ready());
        DialogAnswer<std::optional<QString>> answer;
        auto task = keepDialog(
            showVFull<QString>(window.page,
                               [](VDialogRoute&) {
                                   return new VFullScreenFrame(
                                       {.title = "Anteprima", .body = new QLabel("Corpo")});
                               }),
            &answer);
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        QVERIFY(route);
        auto* frame = route->page()->findChild<VFullScreenFrame*>();
        // The same frame class also serves as a panel inside a module; opened as a dialog it must
        // not take that form.
        QVERIFY(frame && !frame->isPanel());
        QCOMPARE(frame->size(), window.scope.size());

        // The frame is as large as the window, so this point near the left edge lies on the frame
        // itself.
        QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, QPoint(4, 200));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!answer);
        QVERIFY(route->isOpen());
        QCOMPARE(window.page->presses, 0);

        frame->closeButton()->activate();
        window.settle();
        QVERIFY(answer);
        // The outer optional is set and the inner one empty: closed, with nothing chosen.
        QVERIFY(!answer->has_value());
    }

    void dialogFrameCloseButtonPopsWithNoResult() {
        PointerWindow window;
        QVERIFY(window.ready());
        DialogAnswer<std::optional<QString>> answer;
        auto task = keepDialog(
            showVDialog<QString>(window.page,
                                 [](VDialogRoute&) {
                                     return new VDialogFrame({.title = "Scegli",
                                                              .subtitle = "Un sottotitolo",
                                                              .body = new QLabel("Corpo"),
                                                              .maxWidth = 480});
                                 }),
            &answer);
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        auto* frame = route->page()->findChild<VDialogFrame*>();
        // For this frame maxWidth includes the shadow's room on both sides: a room of 16 would
        // leave a card of 480 - 32 = 448. In showVConfirm the same option limits the card itself.
        QCOMPARE(frame->card()->width(), 480 - 2 * DialogCardPage::kRoom);
        // An upper bound only, since a short body may leave the card lower than the window allows.
        QVERIFY(frame->card()->height() <=
                window.scope.height() - VDialogFrame::kWindowMargin - 2 * DialogCardPage::kRoom);
        frame->closeButton()->activate();
        window.settle();
        QVERIFY(answer);
        QVERIFY(!answer->has_value());
    }

    // At 800 the margins would allow 768, so the maximum of 380 decides. At 400 they allow 400 -
    // 32 = 368, which is below 380, so the margins decide.
    void confirmCardIsAtMostMaxWidthInsideItsMargin_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("cardWidth");
        QTest::newRow("wide window") << 800 << 380;
        QTest::newRow("narrow window") << 400 << 400 - 32;
    }

    void confirmCardIsAtMostMaxWidthInsideItsMargin() {
        QFETCH(int, windowWidth);
        QFETCH(int, cardWidth);
        PointerWindow window(windowWidth);
        QVERIFY(window.ready());
        DialogAnswer<bool> answer;
        auto task = keepConfirm(
            showVConfirm(window.page, "Invia", "Testo.", "Inviare?", {.maxWidth = 380}), &answer);
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        auto* card = route->page()->findChild<GlassSurface*>("confirm-card");
        QVERIFY(card);
        QCOMPARE(card->width(), cardWidth);
        const int left = card->mapTo(&window.scope, QPoint(0, 0)).x();
        // Centred: (800 - 380) / 2 = 210 in the wide window and (400 - 368) / 2 = 16 in the narrow
        // one.
        QCOMPARE(left, (windowWidth - cardWidth) / 2);
        // The shadow must fit beside the card. The narrow row is the tight one: a room above 16
        // would fail here.
        QVERIFY(left >= DialogCardPage::kRoom);
    }

    void theConfirmButtonIsNeverOffered_data() {
        QTest::addColumn<bool>("destructive");
        QTest::newRow("primary") << false;
        QTest::newRow("destructive") << true;
    }

    // Confirming is left to the user: the button must be missing from the offers, and a click
    // requested by its label must be refused, whichever variant it has.
    void theConfirmButtonIsNeverOffered() {
        QFETCH(bool, destructive);
        PointerWindow window;
        QVERIFY(window.ready());
        DialogAnswer<bool> answer;
        auto task = keepConfirm(showVConfirm(window.page, "Conferma", "Testo.", "Procedere?",
                                             {.destructive = destructive}),
                                &answer);
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        auto* confirm = route->page()->findChild<VButton*>("confirm");
        QCOMPARE(confirm->accessibleName(), QStringLiteral("Conferma"));
        QCOMPARE(confirm->options().variant,
                 destructive ? VVariant::destructive : VVariant::primary);
        QVERIFY(!confirm->isOffered());
        // The whole list is compared, so a further offered button would fail the test as well.
        QCOMPARE(offeredButtons(), QStringList{"Annulla"});
        // Being absent from the list is not enough; asking for the button by name must fail too.
        QVERIFY(!UiFields::apply({{"action", "ui.click"}, {"pulsante", "Conferma"}}));
        // The refused request must not have answered the dialog on the way.
        QVERIFY(!answer);
    }

    // Puts the focus in a page field, opens a dialog over it, tabs around inside, and expects the
    // field to have the focus again once the dialog has left.
    void focusStaysInsideAndComesBack() {
        PointerWindow window;
        QVERIFY(window.ready());
        auto* field = window.add(new QLineEdit);
        field->setFocus();
        QVERIFY(field->hasFocus());
        DialogAnswer<std::optional<QString>> answer;
        auto task = keepDialog(
            showVDialog<QString>(
                window.page,
                [](VDialogRoute& route) {
                    // The buttons capture the route by reference, which holds because they sit in
                    // that route's own page. The argument of pop becomes the awaited result, so
                    // "Salva" yields "ok".
                    auto* actions = new DialogActions(
                        {new VButton({.onPressed = [&route] { route.pop(); }, .label = "Annulla"}),
                         new VButton(
                             {.onPressed = [&route] { route.pop("ok"); }, .label = "Salva"})},
                        true);
                    return new VDialogFrame(
                        {.title = "Modifica", .body = new QLabel("Corpo"), .actions = actions});
                }),
            &answer);
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        kit::OverlayEntry* entry = route->overlayEntry();
        // The check comes before each press, so the first pass shows that opening took the focus
        // from the field. The presses outnumber the dialog's three known buttons, so the focus has
        // to wrap round without leaving the entry.
        for (int press = 0; press < 6; ++press) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus == entry || entry->isAncestorOf(focus));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        buttonLabelled(route->page(), "Salva")->activate();
        window.settle();
        QCOMPARE(answer->value(), QStringLiteral("ok"));
        // Focus is checked after the exit has run to its end, not straight after the answer.
        advanceAndSettle(window, VDialogRoute::kExitMs + kFrameMs);
        QVERIFY(field->hasFocus());
    }

    // A theme switch while a dialog is open reaches the page but not the dialog, which stays on
    // the tokens it opened with.
    void anOpenDialogKeepsItsTokens() {
        PointerWindow window;
        QVERIFY(window.ready());
        DialogAnswer<bool> answer;
        auto task = keepConfirm(showVConfirm(window.page, "Ok", "Testo.", "Titolo"), &answer);
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        QWidget* inside = route->page()->findChild<VButton*>("confirm");
        QVERIFY(!VThemeScope::of(inside).isDark);
        window.scope.setTokens(VTokens::darkTokens());
        QVERIFY(VThemeScope::of(window.page).isDark);
        QVERIFY(!VThemeScope::of(inside).isDark);
    }

    // What was typed into a dialog is asked about before its close button, the scrim or
    // Escape drops it: "Annulla" keeps the dialog and the text, "Chiudi senza salvare" closes
    // it. Text the dialog filled in by itself, or typed and taken back, is nothing to lose.
    void typedInputAsksBeforeTheDialogCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typing");
        QTest::addColumn<bool>("asks");
        // Gives three rows, "close typed", "scrim typed" and "escape typed". Qt Test copies the
        // row name, so the temporary string may go at the end of the statement.
        for (const char* how : {"close", "scrim", "escape"})
            QTest::newRow(qPrintable(QString::fromLatin1(how) + QStringLiteral(" typed")))
                << how << "typed" << true;
        QTest::newRow("scrim untouched") << "scrim"
                                         << "none" << false;
        QTest::newRow("escape filled by the dialog") << "escape"
                                                     << "filled" << false;
        QTest::newRow("close typed then erased") << "close"
                                                 << "erased" << false;
    }
    // Rows that should not ask end after the first attempt to leave. The others go through both
    // replies to the question in one run.
    void typedInputAsksBeforeTheDialogCloses() {
        QFETCH(QString, how);
        QFETCH(QString, typing);
        QFETCH(bool, asks);
        PointerWindow window;
        QVERIFY(window.ready());
        // Set by the builder and owned by the dialog afterwards, so it is held in a pointer that
        // clears itself when the dialog goes.
        QPointer<QLineEdit> editor;
        DialogAnswer<std::optional<QString>> answer;
        auto task = keepDialog(
            showVDialog<QString>(window.page,
                                 [&editor](VDialogRoute&) {
                                     editor = new QLineEdit;
                                     return new VDialogFrame(
                                         {.title = "Nota", .body = editor, .maxWidth = 480});
                                 }),
            &answer);
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        QVERIFY(route && editor);
        editor->setFocus();
        // setText changes the content without key events and without textEdited, as when the
        // dialog fills in its own field.
        if (typing == u"filled")
            editor->setText(QStringLiteral("Letto dal servizio"));
        if (typing == u"typed" || typing == u"erased")
            QTest::keyClicks(editor, QStringLiteral("Impresa"));
        if (typing == u"erased") {
            // "Impresa" has seven letters, so seven presses bring the field back to the empty text
            // it began with.
            for (int i = 0; i < 7; ++i) QTest::keyClick(editor, Qt::Key_Backspace);
        }
        const QString before = editor->text();
        // One attempt to close in the row's way. The time stepped afterwards lets either the
        // question come into place or the dialog finish leaving.
        const auto leave = [&] {
            if (how == u"close") {
                route->page()->findChild<VDialogFrame*>()->closeButton()->activate();
            } else if (how == u"scrim") {
                QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
            advanceAndSettle(window, kDialogInPlaceMs);
        };
        leave();
        if (!asks) {
            QVERIFY(answer);
            QVERIFY(!answer->has_value());
            QCOMPARE(test::openDialog(&window.scope), nullptr);
            return;
        }
        // The order matters: "Annulla" keeps the dialog open, so a second attempt can raise the
        // question again for the closing reply.
        for (const char* reply : {"Annulla", "Chiudi senza salvare"}) {
            QVERIFY(!answer);
            VDialogRoute* question = test::openDialog(&window.scope);
            // Two routes are open now, and the lookup must return the question on top, not the
            // dialog beneath.
            QVERIFY(question && question != route);
            QVERIFY(test::textsIn(question->page())
                        .contains(QStringLiteral("Chiudere senza salvare?")));
            // Compares the characters; `==` on two char pointers would compare addresses.
            if (qstrcmp(reply, "Annulla") == 0) {
                buttonLabelled(question->page(), reply)->activate();
                advanceAndSettle(window, kDialogInPlaceMs);
                QVERIFY(route->isOpen());
                QCOMPARE(editor->text(), before);
                // Raises the question that the next pass of the loop answers.
                leave();
            } else {
                question->page()->findChild<VButton*>("confirm")->activate();
                advanceAndSettle(window, kDialogInPlaceMs);
            }
        }
        QVERIFY(answer);
        // Closing without saving must not hand the typed text back as a result.
        QVERIFY(!answer->has_value());
    }

    // A panel's own close control asks as a dialog's does before typed text goes; a panel
    // closed by its page (after a save) goes at once.
    void typedInputAsksBeforeThePanelCloses() {
        QWidget host;
        kit::ProviderScope::installRoot(&host);
        auto* layout = new QVBoxLayout(&host);
        auto* scope = new VThemeScope(VTokens::light());
        layout->addWidget(scope);
        auto* page = new ModuleScaffold({.title = "Preventivi", .child = new QWidget});
        scope->setChild(page);
        host.resize(900, 600);
        host.show();
        host.activateWindow();
        // setFocus gives a widget the real keyboard focus only in an active window, so the test
        // waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QPointer<VFullScreenFrame> frame;
        QPointer<QLineEdit> editor;
        ModulePanel::open(page->content(), [&](QWidget*, const std::function<void()>&) {
            editor = new QLineEdit;
            frame = new VFullScreenFrame({.title = "Invia", .body = editor});
            return frame.data();
        });
        AnimationDriver::instance().advance(400);
        test::settle(0, 3);
        QVERIFY(frame && frame->isPanel() && editor);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Gentile cliente"));
        frame->closeButton()->activate();
        test::settle(0, 3);
        // The question comes first; the panel must not start to leave before it is answered.
        QVERIFY(!page->isPanelClosing());
        VDialogRoute* question = test::openDialog(&host);
        QVERIFY(question);
        QVERIFY(
            test::textsIn(question->page()).contains(QStringLiteral("Chiudere senza salvare?")));
        buttonLabelled(question->page(), "Annulla")->activate();
        AnimationDriver::instance().advance(400);
        test::settle(0, 3);
        QVERIFY(page->isPanelOpen());
        QCOMPARE(editor->text(), QStringLiteral("Gentile cliente"));

        frame->closeButton()->activate();
        test::settle(0, 3);
        question = test::openDialog(&host);
        QVERIFY(question);
        question->page()->findChild<VButton*>("confirm")->activate();
        // Just 100 ms, where complete moves get 400, so the check meets the panel while it is
        // still on its way out.
        AnimationDriver::instance().advance(100);
        test::settle(0, 3);
        QVERIFY(page->isPanelClosing());

        // Closed by its page: no question.
        ModulePanel::open(page->content(), [&](QWidget*, const std::function<void()>&) {
            // From here on `editor` means the new panel's field, while `frame` still refers to the
            // first panel and must not be used for this one.
            editor = new QLineEdit;
            return new VFullScreenFrame({.title = "Invia", .body = editor});
        });
        AnimationDriver::instance().advance(400);
        test::settle(0, 3);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Inviato"));
        // Any typed text is ignored on this path. The panel is named by a widget inside it, here
        // its editor.
        ModulePanel::close(editor);
        test::settle(0, 3);
        QVERIFY(page->isPanelClosing());

        // A second panel over a typed one: the first is asked about before it goes.
        AnimationDriver::instance().advance(400);
        test::settle(0, 3);
        ModulePanel::open(page->content(), [&](QWidget*, const std::function<void()>&) {
            editor = new QLineEdit;
            return new VFullScreenFrame({.title = "Invia", .body = editor});
        });
        AnimationDriver::instance().advance(400);
        test::settle(0, 3);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Gentile cliente"));
        // Keeps hold of the first panel's field; it would turn null if that panel were deleted
        // while the second is being asked for.
        const QPointer<QLineEdit> typed = editor;
        QPointer<QLineEdit> second;
        // Used once for each reply. The builder may run after this lambda has returned, once the
        // question is confirmed, so it may refer to the test's locals but not to anything declared
        // in here.
        const auto openSecond = [&] {
            ModulePanel::open(page->content(), [&](QWidget*, const std::function<void()>&) {
                second = new QLineEdit;
                return new VFullScreenFrame({.title = "Allegati", .body = second});
            });
            test::settle(0, 3);
        };
        openSecond();
        question = test::openDialog(&host);
        QVERIFY(question);
        // Still null, which shows that the new panel is not even built while the question is open.
        QVERIFY(!second);
        buttonLabelled(question->page(), "Annulla")->activate();
        AnimationDriver::instance().advance(400);
        test::settle(0, 3);
        QVERIFY(typed && typed->isVisible());
        QCOMPARE(typed->text(), QStringLiteral("Gentile cliente"));
        // Refusing drops the request altogether: the builder is not run later.
        QVERIFY(!second);

        openSecond();
        question = test::openDialog(&host);
        QVERIFY(question);
        question->page()->findChild<VButton*>("confirm")->activate();
        AnimationDriver::instance().advance(400);
        test::settle(0, 3);
        // Confirming lets the held request go on, so the second field exists and a panel is open
        // again.
        QVERIFY(second);
        QVERIFY(page->isPanelOpen());
    }

    // The frame adapts to where it is placed: inside a module it takes the panel's bar, and its
    // close button closes the panel, not a dialog route.
    void fullScreenFrameInAModulePanelShowsThePanelBar() {
        QWidget host;
        kit::ProviderScope::installRoot(&host);
        auto* layout = new QVBoxLayout(&host);
        auto* scope = new VThemeScope(VTokens::light());
        layout->addWidget(scope);
        auto* page = new ModuleScaffold({.title = "Preventivi", .child = new QWidget});
        scope->setChild(page);
        host.resize(900, 600);
        host.show();
        QPointer<VFullScreenFrame> frame;
        ModulePanel::open(page->content(), [&](QWidget*, const std::function<void()>&) {
            frame = new VFullScreenFrame({.title = "Anteprima", .body = new QLabel("Corpo")});
            return frame.data();
        });
        AnimationDriver::instance().advance(400);
        QVERIFY(frame && frame->isPanel());
        QVERIFY(frame->findChild<PanelBar*>());
        QCOMPARE(frame->closeButton()->accessibleName(), QStringLiteral("Chiudi"));
        // The body is a plain label with nothing typed, so the panel starts to close at once
        // without a question.
        frame->closeButton()->activate();
        QVERIFY(page->isPanelClosing());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestVDialog)
#include "tst_v_dialog.moc"
