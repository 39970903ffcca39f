// The composer against the stand-in service: the keys of its field under both Enter choices,
// the send button's four forms (a turn typed while a reply runs is queued and counted), the
// controller's text edited both ways, the field's growth, the mode and model chips, the
// attachment row, the three sources of the attach menu (a dismissed drive picker uploads
// nothing), and its pictures light and dark, in the page and in the drawer.

#include "chat/chat_attachments.h"
#include "chat/chat_controller.h"
#include "chat/chat_input.h"
#include "chat_session.h"
#include "controls/tone_text.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_spinner.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "dialogs.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "service_session.h"
#include "shots.h"
#include "store.h"
#include "suite_main.h"
#include "test_control.h"
#include "test_wait.h"
#include "widgets/drive_attach_picker.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using test::waitUntil;
using vellutara::kit::AnimationDriver;

namespace {

// Ceiling for waits that cover a whole turn, its stop or a full upload. Calls to waitUntil() and
// runTask() that leave it out rely on the helper's own default.
constexpr int kTurnWaitMs = 15000;
// Clock time to pass to advance() after starting pickDrive() or pickMail(): the dialog's entry
// animation plus three frames. Without it the manual clock stands still and the route is looked up
// before its entry has run.
constexpr int kPickerOpenedMs = 3 * AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs;
// Shared by the rule that delays uploads and by the checks that count them, so both speak of the
// same endpoint.
const QString kAttachRoute = QStringLiteral("/api/webchat/claude-code/attach");

}  // namespace

// init() and cleanup() run around each test function and each of its data rows, so each row gets
// its own session and the exact request counts below start from nothing. A test builds a Composer
// on that session, acts through keys, buttons or the controller, and then compares the field, the
// controller's state and the requests the service received.
class TestChatInput : public QObject, test::ChatSession {
    Q_OBJECT

    Json& store(const char* area) {
        // Returns a reference into the running service's store, so a test can seed data in place.
        // The seeding has to come before the composer asks for that data.
        return session_->service.service().store().area(QString::fromLatin1(area));
    }
    // The path is matched by its beginning, which lets "/api/abort/" count stops whatever follows
    // the last slash. A longer path with the same start is counted too.
    QList<service::ReceivedRequest> sent(const char* method, const QString& prefix) const {
        return receivedWhere([&](const auto& request) {
            return request.method == QLatin1String(method) && request.path.startsWith(prefix);
        });
    }

    // The composer at the foot of a page of `width`, over its own scope on the session's
    // client; the chat it edits is that scope's.
    struct Composer {
        // Composer deletes neither page nor input itself: the layout gives input to page and
        // setChild() gives page to scope. Keep scope a direct member, since it is what takes the
        // whole tree down when a test's block ends.
        VThemeScope scope;
        test::Backdrop* page = new test::Backdrop;
        ChatInput* input;

        // The provider scope is installed before the tree is built and shown, so the first lookup
        // made by the input already finds the session's client. The drawer form gets a taller
        // window, 520 against 420.
        Composer(test::ServiceSession& session, bool compact, int width = 720,
                 const VTokens& tokens = VTokens::light())
            : scope(tokens), input(new ChatInput(compact)) {
            kit::ProviderScope::installRoot(
                &scope, {apiClientProvider.overrideWithValue(session.client.get())});
            using namespace kit::tree;
            // The spacer takes the free height and pushes the input to the bottom. That leaves the
            // room above it into which modelChip() expects its menu to open.
            Column{padding(16), Spacer(), input}.applyTo(page);
            scope.setChild(page);
            scope.resize(width, compact ? 520 : 420);
            scope.show();
            // No animation time passes here; the call is made for the event handling that
            // advance() does after the clock.
            advance(0);
        }
        // Moves the manual clock, lets the resulting events run, then flushes deferred deletions
        // by hand. Qt does not deliver deleteLater() from an ordinary nested processEvents() call,
        // so without the last step closed surfaces could still be found by findChildren().
        void advance(int ms) {
            AnimationDriver::instance().advance(ms);
            test::settle(0, 3);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Looked up from page, so it is the same controller the input edits. Changes made through
        // it must show up in the field, and the other way round.
        ChatController& chat() {
            return kit::ProviderScope::of(page).notifier(chatControllerProvider);
        }
        // A snapshot by value, not a live view. Conditions passed to waitUntil() therefore call it
        // again on each check.
        ChatState state() { return kit::ProviderScope::of(page).read(chatControllerProvider); }
        QString field() const { return input->editor()->toPlainText(); }
        void type(const QString& text) { QTest::keyClicks(input->editor(), text); }
        // Goes to the editor widget as a real press and release, so the whole path from the field
        // to the composer is exercised. Tests that need to know whether a key was consumed call
        // handleKey() directly instead.
        void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(input->editor(), key, modifiers);
            test::settle(0, 2);
        }
        // A reply that runs until it is stopped.
        void startReply() {
            // The text is set through the controller and sent without touching the keyboard. QCoro
            // starts a coroutine at the call and lets it run on after its Task object is dropped,
            // so this returns before the reply is under way; callers wait for running() next.
            chat().input().setText(QStringLiteral("Aspetta #attesa"));
            QCoro::Task<> running = chat().send();
            Q_UNUSED(running);
        }
        // Both halves are required: a turn counts as running once it is loading and also has a
        // request id.
        bool running() { return state().isLoading && state().requestId.has_value(); }
        // Waits for the stop itself and then for loading to end, so that the composer can be
        // destroyed afterwards without a reply still writing to its state.
        void stopReply() {
            test::runTask(chat().abort(), kTurnWaitMs);
            waitUntil([&] { return !state().isLoading; }, kTurnWaitMs);
        }
        // The items of the open popover.
        QList<VMenuItem*> menuItems(VPopover* menu) const {
            // A popover without a surface yields an empty list instead of a crash. Open the menu
            // and advance the clock before asking for its items.
            QWidget* surface = menu->state().surface();
            return surface ? surface->findChildren<VMenuItem*>() : QList<VMenuItem*>();
        }
        // The label must match exactly, and a missing item gives nullptr. The tests use the result
        // at once, so the menu has to be open by then.
        VMenuItem* menuItem(VPopover* menu, const QString& label) const {
            for (VMenuItem* item : menuItems(menu)) {
                if (item->options().label == label)
                    return item;
            }
            return nullptr;
        }
    };

    // The turns that reached the service, in the order the log holds them. A queued turn is absent
    // until it is really sent, which is how the queue is told apart from a send.
    QList<Json> chatBodies() const {
        QList<Json> bodies;
        for (const auto& request : sent("POST", QStringLiteral("/api/chat")))
            bodies << Json::parse(request.body.toStdString());
        return bodies;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // With the clock under manual control, an animation stands where advance() put it, so a
        // value halfway through can be checked without depending on the speed of the machine.
        AnimationDriver::instance().setManualClock(true);
    }
    // The driver is one shared instance, so its clock is handed back when the tests are done.
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }
    void init() { QVERIFY(startSession()); }
    void cleanup() { endSession(); }

    // Enter and Shift+Enter under both choices: only Shift matters, keypad Enter is Enter, and
    // a key that sends never leaves a line break behind.
    void enterKeys_data() {
        // The key and modifiers travel as plain ints and are cast back in enterKeys(). The last
        // column is the expected text of both the field and the controller.
        QTest::addColumn<bool>("enterSends");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("fieldAfter");
        const int none = Qt::NoModifier;
        const QString hi = QStringLiteral("Ciao");
        QTest::newRow("send: Enter")
            << true << hi << int(Qt::Key_Return) << none << true << QString();
        // A keypad press carries its own modifier as well as its own key code. A handler that
        // demanded no modifiers at all would fail this row.
        QTest::newRow("send: keypad Enter")
            << true << hi << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << QString();
        QTest::newRow("send: Control+Enter")
            << true << hi << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << QString();
        QTest::newRow("send: Shift+Enter")
            << true << hi << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false
            << QStringLiteral("Ciao\n");
        // Enter on an empty field is still swallowed: the field stays empty instead of gaining a
        // line break, and no request is made.
        QTest::newRow("send: Enter on nothing")
            << true << QString() << int(Qt::Key_Return) << none << false << QString();
        QTest::newRow("newline: Enter")
            << false << hi << int(Qt::Key_Return) << none << false << QStringLiteral("Ciao\n");
        QTest::newRow("newline: Shift+Enter")
            << false << hi << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << QString();
        // A key sends when exactly one of the two holds: Enter is set to send, or Shift is down.
        // Here the choice is false and Shift is down, so it sends, and the added Control changes
        // nothing.
        QTest::newRow("newline: Control+Shift+Enter")
            << false << hi << int(Qt::Key_Return) << int(Qt::ShiftModifier | Qt::ControlModifier)
            << true << QString();
    }
    void enterKeys() {
        QFETCH(bool, enterSends);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, sends);
        QFETCH(QString, fieldAfter);
        Composer composer(*session_, false);
        composer.chat().setEnterSends(enterSends);
        composer.type(typed);
        // Checked before the key is pressed, so a later mismatch can be blamed on the key and not
        // on typing that failed to reach the controller.
        QCOMPARE(composer.chat().input().text(), typed);
        composer.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Compared before waiting for the request: the field is emptied as the turn is handed
        // over, not when the service answers.
        QCOMPARE(composer.field(), fieldAfter);
        QCOMPARE(composer.chat().input().text(), fieldAfter);
        if (sends) {
            QVERIFY(waitUntil([&] { return chatBodies().size() == 1; }));
            // Only the end of the message is compared, which leaves room for text placed ahead of
            // what was typed.
            QVERIFY(QString::fromStdString(chatBodies().first()["message"].get<std::string>())
                        .endsWith(typed));
            // The reply is allowed to finish before the composer goes out of scope and cleanup()
            // ends the session.
            QVERIFY(waitUntil([&] { return !composer.state().isLoading; }, kTurnWaitMs));
        } else {
            // A request that must not happen gives nothing to wait for, so the event loop is
            // turned a few times to give a wrong send the chance to appear.
            test::settle(0, 4);
            QVERIFY(chatBodies().isEmpty());
            QVERIFY(composer.state().messages.isEmpty());
        }
    }

    // Control+Shift+M cycles the mode, also while a reply runs; Control+M and Shift+M reach
    // the field. Escape stops a reply only while one runs, and otherwise reaches the field.
    void modeAndEscapeKeys() {
        Composer composer(*session_, false);
        QCOMPARE(composer.state().permissionMode, QStringLiteral("default"));
        composer.startReply();
        QVERIFY(waitUntil([&] { return composer.running(); }));
        // The cycle is default, plan, acceptEdits and back to default. Two presses reach
        // acceptEdits here; the third comes after Control+M and Shift+M have been shown to leave
        // the mode alone.
        composer.key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(composer.state().permissionMode, QStringLiteral("plan"));
        composer.key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(composer.state().permissionMode, QStringLiteral("acceptEdits"));
        composer.key(Qt::Key_M, Qt::ControlModifier);
        QTest::keyClick(composer.input->editor(), 'M', Qt::ShiftModifier);
        QCOMPARE(composer.state().permissionMode, QStringLiteral("acceptEdits"));
        // One letter is expected from two presses: Shift+M types it, while Control+M adds no text.
        QCOMPARE(composer.field(), QStringLiteral("M"));
        composer.key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(composer.state().permissionMode, QStringLiteral("default"));

        // Built by hand because the return value of handleKey() matters: true means the composer
        // used the key, false leaves it to the field. The same event is used again once the reply
        // has ended.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(composer.input->handleKey(&escape));
        QVERIFY(waitUntil([&] { return !composer.state().isLoading; }, kTurnWaitMs));
        QCOMPARE(sent("POST", QStringLiteral("/api/abort/")).size(), 1);
        QVERIFY(!composer.input->handleKey(&escape));
        composer.key(Qt::Key_Escape);
        // Still one stop request after two more Escapes, one given straight to handleKey() and one
        // through the editor, both with no reply running.
        QCOMPARE(sent("POST", QStringLiteral("/api/abort/")).size(), 1);

        // A held key's repeats are the field's.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                         /*autorep=*/true);
        // Because the repeat is refused, holding Enter down cannot send one turn after another.
        QVERIFY(!composer.input->handleKey(&repeat));
    }

    // The send button's four forms; a character typed while a reply runs turns stop into
    // send, which queues the turn, and the notice counts what waits.
    void sendButtonForms() {
        Composer composer(*session_, false);
        ChatSendButton* button = composer.input->sendButton();
        QVERIFY(!button->isStop() && !button->isEnabled());
        // Spaces alone do not count as a message, so the button stays disabled although the field
        // is not empty.
        composer.type(QStringLiteral("   "));
        QVERIFY(!button->isEnabled());
        composer.chat().input().clear();
        // An attachment is enough to send even with no text, and removing it disables the button
        // again.
        composer.chat().addAttachment(std::make_shared<MailAttachment>(
            ChatController::_uid(), QStringLiteral("m1"), QStringLiteral("Sollecito")));
        test::settle(0, 2);
        QVERIFY(!button->isStop() && button->isEnabled());
        composer.chat().removeAttachment(composer.state().attachments.first()->id);
        test::settle(0, 2);
        QVERIFY(!button->isEnabled());
        QCOMPARE(composer.input->placeholder(), QStringLiteral("Scrivi un messaggio..."));

        composer.startReply();
        QVERIFY(waitUntil([&] { return composer.running(); }));
        test::settle(0, 2);
        QVERIFY(button->isStop() && button->isEnabled());
        QCOMPARE(composer.input->placeholder(),
                 QStringLiteral("Sto ancora rispondendo — scrivi pure, parte appena finisco…"));
        // Gives the change from send to stop time to complete, so its value can be compared with
        // exactly 1.0.
        composer.advance(400);
        QCOMPARE(button->stopValue(), 1.0);

        composer.type(QStringLiteral("a"));
        QVERIFY(!button->isStop() && button->isEnabled());
        // Typing changes the button but queues nothing yet; the notice appears only after the turn
        // is handed over.
        QCOMPARE(composer.input->queueNotice(), QString());
        // With a reply running, the send form puts the turn in the queue. That empties the field,
        // and an empty field during a reply turns the button back into stop.
        button->activate();
        QVERIFY(waitUntil([&] { return composer.state().queued == 1; }));
        QCOMPARE(composer.field(), QString());
        QCOMPARE(composer.input->queueNotice(),
                 QStringLiteral("1 messaggio in coda — parte appena questo turno finisce"));
        QVERIFY(button->isStop());
        // The second turn is queued with Enter, showing that key and button lead to the same
        // queue. It also moves the notice from its singular wording to the plural one.
        composer.type(QStringLiteral("b"));
        composer.key(Qt::Key_Return);
        QVERIFY(waitUntil([&] { return composer.state().queued == 2; }));
        QCOMPARE(composer.input->queueNotice(),
                 QStringLiteral("2 messaggi in coda — partiranno in ordine"));
        // Three turns have been given, but only the one that is running has reached the service.
        QCOMPARE(chatBodies().size(), 1);

        // The stop form stops the reply; the queued turns then go.
        button->activate();
        QVERIFY(waitUntil([&] { return sent("POST", QStringLiteral("/api/abort/")).size() == 1; }));
        // Three bodies are the stopped turn plus the two queued ones. The count and the loading
        // flag are tested together because loading may pause between turns, and the flag alone
        // could end the wait too early.
        QVERIFY(waitUntil([&] { return chatBodies().size() == 3 && !composer.state().isLoading; },
                          kTurnWaitMs));
        QCOMPARE(composer.input->queueNotice(), QString());
    }

    // The field and the controller's text follow each other; the field grows with its lines
    // up to its limit.
    void fieldFollowsTheControllerAndGrows_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("limit");
        // The limit is in lines of text, and the drawer allows fewer than the page.
        QTest::newRow("page") << false << 18;
        QTest::newRow("drawer") << true << 12;
    }
    void fieldFollowsTheControllerAndGrows() {
        QFETCH(bool, compact);
        QFETCH(int, limit);
        Composer composer(*session_, compact, compact ? 428 : 720);
        QCOMPARE(composer.input->maxLines(), limit);
        // The field has focus as soon as the composer is shown, with no click or call from the
        // test.
        QVERIFY(composer.input->editor()->hasFocus());
        QVERIFY(composer.input->isFocusHighlighted());
        // Height of the empty field, the base for the sums below and the height it must return to
        // after clearing.
        const int oneLine = composer.input->editor()->height();
        composer.chat().input().setText(QStringLiteral("riga\nriga\nriga"));
        test::settle(0, 2);
        QCOMPARE(composer.field(), QStringLiteral("riga\nriga\nriga"));
        QCOMPARE(composer.input->editor()->lineCount(), 3);
        const int threeLines = composer.input->editor()->height();
        QVERIFY(threeLines > 2 * oneLine);
        // Forty repeats make 41 lines, counting the empty one after the last break, which is past
        // both limits. The 61 lines set next must leave the height unchanged.
        composer.chat().input().setText(QStringLiteral("x\n").repeated(40));
        test::settle(0, 2);
        const int capped = composer.input->editor()->height();
        QVERIFY(capped > threeLines);
        composer.chat().input().setText(QStringLiteral("x\n").repeated(60));
        test::settle(0, 2);
        QCOMPARE(composer.input->editor()->height(), capped);
        // Two extra lines separate the two heights, so halving the difference gives one line and
        // cancels any fixed margin. If one line measured 24 and three measured 68, a line would be
        // 22, and the page's cap of 18 lines would be 24 + 17 * 22 = 398.
        const int lineHeight = (threeLines - oneLine) / 2;
        QCOMPARE(capped, oneLine + (limit - 1) * lineHeight);
        composer.chat().input().clear();
        test::settle(0, 2);
        QCOMPARE(composer.input->editor()->height(), oneLine);

        // A paste brings its text only.
        auto* rich = new QMimeData;
        // The clipboard offers the same word as bold HTML and as plain text, so the field has to
        // pick between them.
        rich->setHtml(QStringLiteral("<b>Grassetto</b>"));
        rich->setText(QStringLiteral("Grassetto"));
        // The clipboard takes ownership of the mime data, so it must not be deleted here.
        QGuiApplication::clipboard()->setMimeData(rich);
        composer.input->editor()->paste();
        QCOMPARE(composer.chat().input().text(), QStringLiteral("Grassetto"));
        // The plain text would read the same with or without formatting; the document's HTML is
        // where a bold weight would show.
        QVERIFY(!composer.input->editor()->toHtml().contains(QStringLiteral("font-weight:700")));
    }

    // The mode chip: its label and tooltip by the table, no label in the drawer, a tap cycles.
    void modeChip_data() {
        QTest::addColumn<bool>("compact");
        QTest::newRow("page") << false;
        QTest::newRow("drawer") << true;
    }
    void modeChip() {
        QFETCH(bool, compact);
        Composer composer(*session_, compact, compact ? 428 : 720);
        // The first label is repeated at the end so that the fourth pass proves the cycle wraps
        // round.
        const QStringList labels{QStringLiteral("Normale"), QStringLiteral("Pianifica"),
                                 QStringLiteral("Accetta modifiche"), QStringLiteral("Normale")};
        for (const QString& label : labels) {
            QCOMPARE(composer.input->modeLabel(), compact ? QString() : label);
            // The drawer hides the label, but the accessible name keeps it in both forms.
            QCOMPARE(composer.input->modeChip()->accessibleName(), label);
            composer.input->modeChip()->activate();
            test::settle(0, 2);
        }
        // The loop taps four times in a cycle of three, so it ends one step past the default, on
        // plan. That is why the planning description is expected here.
        QCOMPARE(composer.input->modeChip()->accessibleDescription(),
                 QStringLiteral("Modalità pianificazione: prima propone un piano, senza eseguire"));
        // A mode that is not in the table falls back to the default's label.
        QCOMPARE(ChatInput::modeLabelOf(QStringLiteral("ignota")), QStringLiteral("Normale"));
    }

    // The model chip shows the stored model's label, or "Modello predefinito" with no item
    // marked when the engine's table lacks it; choosing an item sets it.
    void modelChip() {
        Composer composer(*session_, false);
        composer.chat().setModel(QStringLiteral("gemini-3.7-flash-high"));
        test::settle(0, 2);
        QCOMPARE(composer.input->modelLabel(), QStringLiteral("Modello predefinito"));
        // Opened through its state, not by a tap on the chip. The surface is looked up only after
        // the clock has moved.
        composer.input->modelMenu()->state().open();
        composer.advance(400);
        QWidget* surface = composer.input->modelMenu()->state().surface();
        QVERIFY(surface);
        QVERIFY(composer.input->modelMenu()->state().opensAbove());
        QVERIFY(test::labelled(surface, QStringLiteral("Modello")) ||
                surface->findChild<VMenuLabel*>()->text() == QStringLiteral("Modello"));
        QStringList items;
        for (VMenuItem* item : composer.menuItems(composer.input->modelMenu())) {
            QVERIFY(item->options().checkable);
            // The tick is added by the test, so one list comparison checks the labels, their order
            // and which item is selected. None carries it here, because the stored model matches
            // no entry.
            items << item->options().label +
                         (item->options().selected ? QStringLiteral(" ✓") : QString());
        }
        QCOMPARE(items, (QStringList{QStringLiteral("Modello predefinito"),
                                     QStringLiteral("Sonnet"), QStringLiteral("Opus"),
                                     QStringLiteral("Haiku (veloce)"), QStringLiteral("Fable")}));
        composer.menuItem(composer.input->modelMenu(), QStringLiteral("Opus"))->activate();
        composer.advance(400);
        QCOMPARE(composer.state().model, QStringLiteral("opus"));
        QCOMPARE(composer.input->modelLabel(), QStringLiteral("Opus"));
        QVERIFY(!composer.input->modelMenu()->state().isOpen());
        // Opened a second time to see the mark on the chosen item, since choosing closed the menu.
        composer.input->modelMenu()->state().open();
        composer.advance(400);
        QVERIFY(composer.menuItem(composer.input->modelMenu(), QStringLiteral("Opus"))
                    ->options()
                    .selected);
    }

    // The attachment row opens over 200 ms with one chip per attachment, the upload under way
    // and its failures; a chip's close removes only its own attachment.
    void attachmentRow() {
        Composer composer(*session_, false);
        QCOMPARE(composer.input->attachmentRowValue(), 0.0);
        // Slows the upload's answer so that the state in progress lasts long enough to be
        // inspected.
        session_->service.addRule(Json{{"method", "POST"},
                                       {"path", kAttachRoute.toStdString()},
                                       {"action", "delay"},
                                       {"ms", 300}});
        // Two files in one call: the first is accepted and the second refused, which shows that
        // one failure does not drop the other. The task is kept, unlike in startReply(), because
        // its end is awaited below.
        QCoro::Task<> uploading =
            composer.chat().uploadLocal({{QByteArrayLiteral("uno"), QStringLiteral("verbale.txt")},
                                         {QByteArray("\x89PNG", 4), QStringLiteral("foto.bin")}});
        test::settle(0, 2);
        QVERIFY(composer.state().uploading);
        QVERIFY(test::labelled(composer.input, QStringLiteral("Carico il file…")));
        composer.advance(ChatInput::kAttachmentRowMs / 2);
        const double halfway = composer.input->attachmentRowValue();
        // Only asks for a value strictly between closed and open at half the duration, so the
        // easing curve can change without breaking the test.
        QVERIFY(halfway > 0.0 && halfway < 1.0);
        test::runTask(std::move(uploading), kTurnWaitMs);
        composer.advance(ChatInput::kAttachmentRowMs);
        QCOMPARE(composer.input->attachmentRowValue(), 1.0);
        // The refused file gets no chip; it shows up in the failure line instead.
        QCOMPARE(composer.input->chipLabels(), QStringList{QStringLiteral("verbale.txt")});
        // Open, the row is as tall as its chips and its failure line.
        const QWidget* row = composer.input->findChild<QWidget*>(QStringLiteral("attachments"));
        QVERIFY(row->isVisible() && row->height() >= 28 + 12);
        auto* error = composer.input->findChild<ToneText*>(QStringLiteral("uploadError"));
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("foto.bin: Formato non supportato."));

        composer.chat().addAttachment(std::make_shared<MailAttachment>(
            ChatController::_uid(), QStringLiteral("m1"),
            QStringLiteral("Richiesta di preventivo per il rifacimento completo della copertura")));
        test::settle(0, 2);
        // The labels are compared in full, while the loop below limits the drawn width. A long
        // subject is thus shortened on screen but not in the data.
        QCOMPARE(composer.input->chipLabels(),
                 (QStringList{QStringLiteral("verbale.txt"),
                              QStringLiteral("Richiesta di preventivo per il rifacimento "
                                             "completo della copertura")}));
        for (const ToneText* label :
             composer.input->findChildren<ToneText*>(QStringLiteral("chipLabel")))
            QVERIFY(label->width() <= ChatInput::kChipLabelWidth);

        // Copied before the chip is closed, as the entry it comes from is about to leave the list.
        const QString mailId = composer.state().attachments.last()->id;
        QWidget* mailChip = nullptr;
        for (QWidget* chip : composer.input->findChildren<QWidget*>(QStringLiteral("chip"))) {
            if (chip->accessibleName().startsWith(QStringLiteral("Richiesta")))
                mailChip = chip;
        }
        QVERIFY(mailChip);
        mailChip->findChild<Hoverable*>()->activate();
        test::settle(0, 2);
        QCOMPARE(composer.state().attachments.size(), 1);
        // The count alone would also pass if the wrong attachment had gone, so the one left is
        // checked by its id.
        QVERIFY(composer.state().attachments.first()->id != mailId);
    }

    // "File dal computer": several files, no filter, each measured before it is read; one
    // too large is reported with the others and never sent.
    void filesFromTheComputer() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        {
            QFile note(folder.filePath(QStringLiteral("nota.txt")));
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write("Chiamare il geometra.");
            QFile huge(folder.filePath(QStringLiteral("enorme.txt")));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // Sets the length without writing any content: one byte over the limit is enough to be
            // refused. Leaving the block closes both files before the composer reads them.
            QVERIFY(huge.resize(kMaxUploadBytes + 1));
        }
        // The oversized file comes first, so the test also shows that its refusal does not stop
        // the file after it.
        platform_->filePanels->openPaths = {folder.filePath(QStringLiteral("enorme.txt")),
                                            folder.filePath(QStringLiteral("nota.txt"))};
        Composer composer(*session_, false);
        composer.input->attachMenu()->state().open();
        composer.advance(400);
        QStringList entries;
        for (VMenuItem* item : composer.menuItems(composer.input->attachMenu()))
            entries << item->options().label;
        QCOMPARE(entries, (QStringList{QStringLiteral("File dal computer"),
                                       QStringLiteral("Da Drive"), QStringLiteral("Una mail")}));
        composer.menuItem(composer.input->attachMenu(), QStringLiteral("File dal computer"))
            ->activate();
        // Not uploading is also true before the work starts, so the wait asks for an attachment as
        // well.
        QVERIFY(waitUntil([&] {
            return !composer.state().uploading && !composer.state().attachments.isEmpty();
        }));
        QVERIFY(!composer.input->attachMenu()->state().isOpen());
        QCOMPARE(platform_->filePanels->openRequests.size(), size_t(1));
        QVERIFY(platform_->filePanels->openRequests.front().multiple);
        QVERIFY(platform_->filePanels->openRequests.front().types.empty());
        // One request for two chosen files: the oversized one was turned away before being sent.
        QCOMPARE(sent("POST", kAttachRoute).size(), 1);
        QCOMPARE(composer.input->chipLabels(), QStringList{QStringLiteral("nota.txt")});
        QCOMPARE(composer.state().uploadError,
                 QStringLiteral("enorme.txt: File troppo grande: il limite è di 20 MB."));

        // A panel closed without a choice changes nothing.
        platform_->filePanels->openPaths.clear();
        test::runTask(composer.input->pickLocal());
        QCOMPARE(sent("POST", kAttachRoute).size(), 1);
        // The failure from the earlier choice is still there, since an empty choice leaves even
        // the old message in place.
        QVERIFY(composer.state().uploadError.has_value());
    }

    // "Da Drive": the chat's picker; its files go to the upload by name and bytes, and closing
    // it without a choice uploads nothing.
    void filesFromADrive_data() {
        QTest::addColumn<bool>("choose");
        QTest::newRow("closed") << false;
        QTest::newRow("chosen") << true;
    }
    void filesFromADrive() {
        QFETCH(bool, choose);
        // Seeds a connected account before the picker is opened, as the picker loads its entries
        // from the service.
        store("connectors")["googleDrive"]["accounts"]["4"] =
            Json::array({Json{{"id", 7}, {"email", "archivio.edilferri@gmail.com"}}});
        Composer composer(*session_, false);
        // The coroutine stays suspended while the dialog is open and ends once the dialog has
        // closed, so it is kept and awaited after the choice.
        QCoro::Task<> picking = composer.input->pickDrive();
        composer.advance(kPickerOpenedMs);
        VDialogRoute* route = test::openDialog(&composer.scope);
        QVERIFY(route);
        auto* picker = route->page()->findChild<DriveAttachPicker*>();
        QVERIFY(picker && picker->forChat() && picker->usedBytes() == 0);
        // Asks for both, entries present and loading over, because the loop below dereferences
        // items() without a check.
        QVERIFY(waitUntil([&] {
            test::settle(0, 2);
            return picker->items() && !picker->isLoading();
        }));
        if (choose) {
            for (const DriveAttachPicker::Entry& entry : *picker->items()) {
                if (entry.name == QStringLiteral("note sopralluogo.txt"))
                    picker->toggle(entry);
            }
            // This task is dropped on purpose: its result is seen through pickDrive(), which is
            // awaited below and carries the chosen file on to the upload.
            QCoro::Task<> attaching = picker->attach();
            Q_UNUSED(attaching);
        } else {
            route->dismiss();
        }
        test::runTask(std::move(picking), kTurnWaitMs);
        if (choose) {
            QCOMPARE(sent("POST", kAttachRoute).size(), 1);
            const Json body = Json::parse(sent("POST", kAttachRoute).first().body.toStdString());
            QCOMPARE(body["name"].get<std::string>(), std::string("note sopralluogo.txt"));
            QCOMPARE(composer.input->chipLabels(),
                     QStringList{QStringLiteral("note sopralluogo.txt")});
        } else {
            // Nothing can be waited for when no upload is expected, so a few turns of the event
            // loop come before the checks.
            test::settle(0, 4);
            QVERIFY(sent("POST", kAttachRoute).isEmpty());
            QVERIFY(!composer.state().uploading && composer.state().attachments.isEmpty());
        }
    }

    // "Una mail" opens the mail picker over the composer.
    void mailFromTheMenu() {
        Composer composer(*session_, false);
        // Same order as for the drive picker: start, advance past the entry, find the route,
        // dismiss it, then await the task. The dismissed picker must add no attachment.
        QCoro::Task<> picking = composer.input->pickMail();
        composer.advance(kPickerOpenedMs);
        VDialogRoute* route = test::openDialog(&composer.scope);
        QVERIFY(route);
        QVERIFY(test::labelled(route->page(), QStringLiteral("Allega una mail")));
        route->dismiss();
        test::runTask(std::move(picking));
        QVERIFY(composer.state().attachments.isEmpty());
    }

    // The pictures: empty, with chips and an upload failure, running with a queued turn, and
    // in the drawer's width; light and dark.
    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("chiaro") << false;
        QTest::newRow("scuro") << true;
    }
    void pictures() {
        QFETCH(bool, dark);
        const VTokens tokens = dark ? VTokens::darkTokens() : VTokens::light();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            Composer composer(*session_, false, 720, tokens);
            // Lets the opening animations finish so that the grabbed image shows a settled state;
            // the same is done before each picture below.
            composer.advance(600);
            const QImage empty = composer.scope.grab().toImage();
            VERIFY_SHOT(test::themeFault(empty, dark));
            // The button's rectangle is translated into the scope's coordinates because the image
            // was grabbed from the scope.
            QVERIFY(!test::isBlank(empty,
                                   test::placeIn(composer.input->sendButton(), &composer.scope)));
            QVERIFY(test::saveShot(empty, QStringLiteral("composer-empty-%1.png").arg(theme)));

            // Attachments are added straight to the controller, so these chips need no upload.
            composer.chat().addAttachment(std::make_shared<LocalAttachment>(
                ChatController::_id(),
                QStringLiteral("Computo metrico estimativo lotto B - "
                               "revisione definitiva.xlsx"),
                QStringLiteral("x"), false, 1));
            composer.chat().addAttachment(std::make_shared<MailAttachment>(
                ChatController::_uid(), QStringLiteral("m1"), QStringLiteral("Offerta ponteggio")));
            // A refused file brings up the failure line without adding a third chip.
            test::runTask(composer.chat().uploadLocal(
                {{QByteArray("\x89PNG", 4), QStringLiteral("foto.bin")}}));
            composer.type(QStringLiteral("Confronta i due allegati"));
            composer.advance(600);
            const QImage chips = composer.scope.grab().toImage();
            VERIFY_SHOT(test::themeFault(chips, dark));
            // Contrast is measured only inside the failure line's rectangle, as the rest of the
            // picture would hide a faint text.
            VERIFY_SHOT(test::contrastFault(
                chips,
                test::placeIn(composer.input->findChild<ToneText*>(QStringLiteral("uploadError")),
                              &composer.scope),
                3.0));
            QVERIFY(test::saveShot(chips, QStringLiteral("composer-chips-%1.png").arg(theme)));
        }
        {
            Composer composer(*session_, false, 720, tokens);
            // A mode other than the default, so the picture shows the chip in a changed state.
            composer.chat().setPermissionMode(QStringLiteral("plan"));
            composer.startReply();
            QVERIFY(waitUntil([&] { return composer.running(); }));
            composer.type(QStringLiteral("Poi prepara la mail"));
            composer.key(Qt::Key_Return);
            // The notice exists only once the turn is queued, and the contrast check below needs
            // it in the picture.
            QVERIFY(waitUntil([&] { return composer.state().queued == 1; }));
            composer.advance(600);
            const QImage running = composer.scope.grab().toImage();
            VERIFY_SHOT(test::themeFault(running, dark));
            VERIFY_SHOT(test::contrastFault(
                running,
                test::placeIn(composer.input->findChild<ToneText*>(QStringLiteral("queueNotice")),
                              &composer.scope),
                3.0));
            QVERIFY(test::saveShot(running, QStringLiteral("composer-running-%1.png").arg(theme)));
            // Stops the endless reply before this composer is destroyed and the next one is built
            // on the same session.
            composer.stopReply();
        }
        {
            Composer composer(*session_, true, 428, tokens);
            composer.chat().setModel(QStringLiteral("haiku"));
            composer.advance(600);
            // The content must fit the drawer and not force the input wider than it.
            QVERIFY(composer.input->width() <= 428);
            const QImage drawer = composer.scope.grab().toImage();
            VERIFY_SHOT(test::themeFault(drawer, dark));
            QVERIFY(test::saveShot(drawer, QStringLiteral("composer-compact-%1.png").arg(theme)));

            // The long hint of a running reply, cut on its one line in the drawer's width.
            composer.startReply();
            QVERIFY(waitUntil([&] { return composer.running(); }));
            composer.advance(600);
            const QImage running = composer.scope.grab().toImage();
            VERIFY_SHOT(test::themeFault(running, dark));
            QVERIFY(test::saveShot(running,
                                   QStringLiteral("composer-compact-running-%1.png").arg(theme)));
            composer.stopReply();
        }
    }
};

// The .moc include that follows is required because the Q_OBJECT class is defined in this source
// file and not in a header.
VELLUTARA_TEST_MAIN(TestChatInput)
#include "tst_chat_input.moc"
