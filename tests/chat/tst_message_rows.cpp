// The text rows of the transcript: the time label, the user's bubble showing only what was
// typed, the answer's copy row (hover, streaming, what is copied), the entrance of fresh
// messages that a streaming rebind does not replay, rows in the lazy list (heights, wheel), and
// pictures of both rows in both themes.

#include "chat/markdown.h"
#include "chat/message_rows.h"
#include "controls/html_parts.h"
#include "controls/toast.h"
#include "controls/v_selectable.h"
#include "core/app_fonts.h"
#include "core/screen_context.h"
#include "core/screen_protocol.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/overlay_layer.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::kit::LazyList;
using vellutara::kit::OverlayEntry;
using vellutara::kit::OverlayKind;
using vellutara::kit::OverlayLayer;

namespace {

// Moves the animation clock by hand. init() puts the driver on a manual clock, so fades, entrances
// and the streaming interval can be checked at chosen instants without real waiting.
void advance(qint64 ms) {
    AnimationDriver::instance().advance(ms);
}

// Reads the system clock, which advance() does not move: message timestamps live in wall time,
// animations in driver time.
qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Long enough ago that no row enters.
qint64 old() {
    // One minute back, which has to stay at or beyond kEntryFreshMs for the rows built with it to
    // start at rest.
    return now() - 60'000;
}

// The message is immutable once made, so a test that "changes" one builds a new object and passes
// the same ts to keep it the same message for the row.
std::shared_ptr<const ChatMsg> message(const QString& role, const QString& content, qint64 ts) {
    return std::make_shared<const ChatMsg>(role, content, ts);
}

// A window whose page holds one row at a fixed width, the pointer kept off it.
struct Stage {
    // Member order matters: the layout's initializer uses page, so page has to be declared before
    // column. The scope is built first and destroyed last.
    VThemeScope scope;
    QWidget* page = new QWidget;
    QVBoxLayout* column = new QVBoxLayout(page);

    explicit Stage(const VTokens& tokens = VTokens::light()) : scope(tokens) {
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(0);
        // This stretch stays the last item of the column. It takes the spare height, so rows keep
        // to the top, and add() counts on it being there.
        column->addStretch(1);
        scope.setChild(page);
        scope.resize(800, 700);
        scope.show();
        scope.activateWindow();
    }

    // To be called before a test uses the pointer or reads hover state. It gives false when the
    // window does not become active in time, and the callers' QVERIFY then ends the test.
    bool ready() {
        if (!QTest::qWaitForWindowActive(&scope))
            return false;
        // A pointer that happens to rest where a row is about to appear would count as hovering
        // and bring up the copy row uninvited.
        pointerAway();
        return true;
    }

    // Puts the row just before the closing stretch: with only the stretch present count() is 1 and
    // the index 0, with one row already there it is 1. The layout reparents the row to the page,
    // so tests do not delete it.
    template <class Row>
    Row* add(Row* row) {
        column->insertWidget(column->count() - 1, row);
        test::settle(0, 3);
        return row;
    }

    // The move goes through the window, not straight to the widget, so Qt itself works out what
    // lies under the pointer and sends the enter and leave events that hover depends on. The
    // widget must be inside the scope for mapTo() to hold.
    void pointerOnto(QWidget* widget) {
        QTest::mouseMove(scope.windowHandle(), widget->mapTo(&scope, widget->rect().center()));
    }
    // With the 700 px height this is (2, 698), inside the 20 px margins on the left and at the
    // bottom, so no row lies under it.
    void pointerAway() { QTest::mouseMove(scope.windowHandle(), QPoint(2, scope.height() - 2)); }

    // Collects the toasts from the overlay layer found through the page. The cast gives null for a
    // toast entry with other content, and that null is still counted in the list.
    QList<VToast*> toasts() {
        QList<VToast*> found;
        for (OverlayEntry* entry : OverlayLayer::of(page)->entries()) {
            if (entry->kind() == OverlayKind::Toast)
                found << qobject_cast<VToast*>(entry->content());
        }
        return found;
    }
};

// Uses the protocol's own opening and closing marks, so the tests follow them if they change. Data
// and size are passed together because a string view need not end in a null character.
QString contextBlock() {
    return QString::fromUtf8(screen_protocol::kContextOpen.data(),
                             qsizetype(screen_protocol::kContextOpen.size())) +
           QStringLiteral("\nSchermata: Clienti\nCampi: Cerca = \"Rossi\"\n") +
           QString::fromUtf8(screen_protocol::kContextClose.data(),
                             qsizetype(screen_protocol::kContextClose.size()));
}

// Only the opening of an action block. Callers add the newline and the JSON, and the closing
// backticks when the block is to be a finished one.
QString actionFence() {
    return QString::fromUtf8(screen_protocol::kActionFence.data(),
                             qsizetype(screen_protocol::kActionFence.size()));
}

// All the text a selectable block holds, as its own select-all takes it.
QString wholeText(QWidget* block) {
    // A block that is not selectable yields an empty string, so a comparison with expected text
    // fails instead of crashing. Otherwise the block is left with everything selected.
    VSelectable* selectable = VSelectable::of(block);
    if (!selectable)
        return {};
    selectable->selectAll();
    return selectable->selectedText();
}

// One answer that mixes bold text, a table with a right-aligned last column, a fenced block and
// inline code, so that several kinds of content are laid out in a single row.
const QString kAnswerWithTableAndCode = QStringLiteral(
    "Ecco le **fatture** di marzo:\n\n"
    "| Cliente | Numero | Totale |\n|---|---|--:|\n"
    "| Rossi Costruzioni | 12/2024 | 1.250,00 € |\n| Bianchi Srl | 13/2024 | 980,50 € |\n\n"
    "Per esportarle:\n\n```bash\nvellutara export --mese 2024-03 --formato csv\n```\n\n"
    "Usa `--formato pdf` per i PDF.");

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table and its namesake
// then runs once per table row, with init() and cleanup() around each run.
class TestMessageRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Done once, before any row is measured: wrapping, widths and heights all depend on the font
    // in use.
    void initTestCase() { registerBundledFonts(); }
    void init() {
        AnimationDriver::instance().setManualClock(true);
        // Text left by an earlier run could otherwise make a copy that did nothing look
        // successful.
        QApplication::clipboard()->clear();
    }
    // Runs after a failed test too, so the process-wide driver is not left on the manual clock.
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void timeLabel_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("five past nine") << QTime(9, 5) << QStringLiteral("09:05");
        QTest::newRow("midnight") << QTime(0, 0) << QStringLiteral("00:00");
        // Seconds are dropped, not rounded: 13:07:59 stays 13:07, and in the next row 23:59:59.999
        // must not turn into 00:00.
        QTest::newRow("afternoon, 24-hour clock") << QTime(13, 7, 59) << QStringLiteral("13:07");
        QTest::newRow("last minute") << QTime(23, 59, 59, 999) << QStringLiteral("23:59");
    }

    void timeLabel() {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        // Built as local time and turned into epoch milliseconds, so the expected label is the
        // same in whatever time zone the test runs.
        const QDateTime local(QDate(2024, 3, 5), time);
        QCOMPARE(hhmm(local.toMSecsSinceEpoch()), expected);
    }

    void userBubbleShowsWhatWasTyped_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Mostrami i clienti")
                               << QStringLiteral("Mostrami i clienti");
        // The expected text lacks both the context block and the blank line that parts it from the
        // typed words.
        QTest::newRow("after the screen's context")
            << contextBlock() + QStringLiteral("\n\nMostrami i clienti di Roma")
            << QStringLiteral("Mostrami i clienti di Roma");
        // Tags, quotes and the ampersand have to come out exactly as typed; a label that read them
        // as rich text would lose the tags from its selection.
        QTest::newRow("markup is text")
            << QStringLiteral("Scrivi <b>grassetto</b> & <a href=\"x\">link</a>")
            << QStringLiteral("Scrivi <b>grassetto</b> & <a href=\"x\">link</a>");
    }

    void userBubbleShowsWhatWasTyped() {
        QFETCH(QString, content);
        QFETCH(QString, shown);
        Stage stage;
        QVERIFY(stage.ready());
        const QDateTime at(QDate(2024, 3, 5), QTime(9, 5));
        auto* bubble = stage.add(new UserBubble(false));
        bubble->setMessage(message(QStringLiteral("user"), content, at.toMSecsSinceEpoch()));
        test::settle(0, 3);
        // Two levels are compared: the text the bubble says it shows, and the text that selecting
        // everything in the label really yields. Markup taken as formatting would make only the
        // second differ.
        QCOMPARE(bubble->shownText(), shown);
        QCOMPARE(wholeText(bubble->textLabel()), shown);
        QCOMPARE(bubble->timeLabel()->text(), QStringLiteral("09:05"));
        // The time is not part of any selection.
        QVERIFY(!VSelectable::of(bubble->timeLabel()));
        QCOMPARE(bubble->timeLabel()->textInteractionFlags(), Qt::NoTextInteraction);
        // QRgb is ordered alpha, red, green, blue, so this is white at alpha 0x73, 115 of 255 or
        // about 45 %. The inactive group is the one used when the window loses focus.
        QCOMPARE(
            bubble->textLabel()->palette().color(QPalette::Inactive, QPalette::Highlight).rgba(),
            QRgb(0x73FFFFFF));
    }

    // A message too long to lay out in one step (a long file pasted whole, or one read back so
    // from the history) shows its start and says so; the rest of the bubble is as usual.
    void longUserMessageShowsItsStart_data() {
        QTest::addColumn<QString>("content");
        // 1 << 20 is 1,048,576 characters without a space, so there is no word boundary to wrap
        // at. The other case is the opposite, very many short lines.
        QTest::newRow("a word of 1 MB") << QString(1 << 20, u'a');
        QString lines;
        for (int line = 0; line < 100000; ++line) lines += QStringLiteral("Riga %1\n").arg(line);
        QTest::newRow("100 000 lines") << lines;
    }
    void longUserMessageShowsItsStart() {
        QFETCH(QString, content);
        Stage stage;
        QVERIFY(stage.ready());
        auto* bubble = stage.add(new UserBubble(false));
        bubble->setMessage(message(QStringLiteral("user"), content, old()));
        test::settle(0, 3);
        // Only the label is cut; shownText() still gives the whole message.
        QCOMPARE(bubble->shownText(), content);
        const QString label = bubble->textLabel()->text();
        // The label may exceed the part limit by up to 1024 characters, which leaves room for what
        // is added to the cut text, such as the notice.
        QVERIFY2(label.size() <= html_parts::kMaxPartChars + 1024,
                 qPrintable(QString::number(label.size())));
        // In the case of many lines these 200 characters contain newlines, so the label's text
        // must keep them as they are.
        QVERIFY(label.contains(content.left(200)));
        QVERIFY(label.contains(UserBubble::cutNotice()));
        // Even a word that cannot be wrapped at a space must not push the bubble past its greatest
        // width.
        QVERIFY(bubble->bubbleRect().width() <= UserBubble::kMaxWidth);
    }

    void userBubbleWidth_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expectedBubble");
        QTest::newRow("page") << false << 760 << UserBubble::kMaxWidth;
        QTest::newRow("drawer") << true << 760 << UserBubble::kCompactMaxWidth;
        // Here the window sets the width, not the cap: what remains of 300 px after the free space
        // on the left is less than the greatest width.
        QTest::newRow("narrow window") << false << 300 << 300 - UserBubble::kFreeLeft;
    }

    // A long message fills the bubble's greatest width, right-aligned, with room on the left;
    // a short one keeps the bubble narrow.
    void userBubbleWidth() {
        QFETCH(bool, compact);
        QFETCH(int, width);
        QFETCH(int, expectedBubble);
        // The bubble has no parent and is never shown. Its geometry comes from the explicit
        // resize(), to the height it asks for at that width.
        UserBubble bubble(compact);
        // Sixty repeats of a seven-character word make 420 characters, enough to need wrapping and
        // so to reach the greatest width.
        bubble.setMessage(
            message(QStringLiteral("user"), QStringLiteral("parola ").repeated(60), old()));
        bubble.resize(width, bubble.heightForWidth(width));
        const QRect box = bubble.bubbleRect();
        QCOMPARE(box.width(), expectedBubble);
        // QRect::right() is left + width - 1, so a bubble flush with the right edge of a 760 px
        // row ends at 759.
        QCOMPARE(box.right(), width - 1);
        QVERIFY(box.left() >= UserBubble::kFreeLeft);
        QVERIFY(bubble.heightForWidth(width) >= box.height() + UserBubble::kFreeBelow);

        // The same bubble is used again on purpose: its width must follow the new text and not
        // keep the measure of the long one.
        bubble.setMessage(message(QStringLiteral("user"), QStringLiteral("Ok"), old()));
        bubble.resize(width, bubble.heightForWidth(width));
        QVERIFY(bubble.bubbleRect().width() < 120);
        QCOMPARE(bubble.bubbleRect().right(), width - 1);
    }

    // The copy takes the Markdown source less the action blocks, as shown: not the rendered
    // text, and an unfinished action block ends in "…" in both.
    void copyTakesTheShownSource_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("copied");
        QTest::newRow("markdown source")
            << QStringLiteral("Ecco il **riepilogo**:\n\n- uno\n- due")
            << QStringLiteral("Ecco il **riepilogo**:\n\n- uno\n- due");
        // Everything from the opening fence onwards gives way to a single "…", while the newline
        // before the fence stays.
        QTest::newRow("unfinished action block")
            << QStringLiteral("Compilo il modulo:\n") + actionFence() +
                   QStringLiteral("\n{\"action\": \"ui.fill\", \"label\"")
            << QStringLiteral("Compilo il modulo:\n…");
        // The expected text comes from stripActions() itself, so this case checks that the row and
        // the clipboard agree with that function, not the exact wording of its result.
        QTest::newRow("finished action block")
            << QStringLiteral("Fatto.\n") + actionFence() +
                   QStringLiteral("\n{\"action\": \"ui.click\", \"label\": \"Salva\"}\n```\nAltro.")
            << ScreenContext::stripActions(QStringLiteral("Fatto.\n") + actionFence() +
                                           QStringLiteral("\n{\"action\": \"ui.click\", \"label\": "
                                                          "\"Salva\"}\n```\nAltro."));
    }

    void copyTakesTheShownSource() {
        QFETCH(QString, content);
        QFETCH(QString, copied);
        // Guards the table: an expected text that still held a fence would let an unstripped copy
        // pass.
        QVERIFY(!copied.contains(actionFence()));
        Stage stage;
        QVERIFY(stage.ready());
        auto* row = stage.add(new AssistantMessage);
        row->setMessage(message(QStringLiteral("assistant"), content, old()), false);
        test::settle(0, 3);
        QCOMPARE(row->shownMarkdown(), copied);
        const QString rendered = row->answer()->toPlainText();
        QVERIFY2(!rendered.contains(u"vellutara-ui"), qPrintable(rendered));

        stage.pointerOnto(row);
        // The 20 ms beyond the fade put the clock past its end, so the action is fully shown
        // before it is clicked.
        advance(AssistantMessage::kActionFadeMs + 20);
        QVERIFY(row->copyAction()->isVisible());
        QCOMPARE(row->copyAction()->accessibleName(), QStringLiteral("Copia"));
        // The click is sent to the window at the button's centre, so it lands on whatever is
        // really there; a button that was covered or out of place would not receive it.
        QTest::mouseClick(
            stage.scope.windowHandle(), Qt::LeftButton, {},
            row->copyAction()->mapTo(&stage.scope, row->copyAction()->rect().center()));
        QCOMPARE(QApplication::clipboard()->text(), copied);
        // One click has to give exactly one toast.
        const QList<VToast*> toasts = stage.toasts();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->message(), QStringLiteral("Copiato negli appunti."));
    }

    void copyRowShowsOnHoverOnlyWhenNotStreaming() {
        Stage stage;
        QVERIFY(stage.ready());
        auto* row = stage.add(new AssistantMessage);
        const auto answer =
            message(QStringLiteral("assistant"), QStringLiteral("Sto cercando"), old());
        row->setMessage(answer, true);
        test::settle(0, 3);
        // Taken while the copy row is hidden. The later comparisons require the same height with
        // it shown, so hovering never shifts the rows below.
        const int height = row->heightForWidth(row->width());

        stage.pointerOnto(row);
        // More than twice the 140 ms fade, so an opacity of zero means that no fade started, not
        // that one is still under way.
        advance(300);
        QCOMPARE(row->actionRowOpacity(), 0.0);
        QVERIFY(!row->copyAction()->isVisible());

        // The stream ends under the pointer: the row fades in, in 140 ms.
        row->setMessage(answer, false);
        // 70 ms is half of the 140 ms fade, so the opacity is strictly between its ends; the next
        // 80 ms bring the total to 150, past the end.
        advance(70);
        QVERIFY(row->actionRowOpacity() > 0.0 && row->actionRowOpacity() < 1.0);
        advance(80);
        QCOMPARE(row->actionRowOpacity(), 1.0);
        QVERIFY(row->copyAction()->isVisible());
        QCOMPARE(row->heightForWidth(row->width()), height);

        // Streaming again hides it at once from the pointer's view.
        row->setMessage(answer, true);
        advance(150);
        QCOMPARE(row->actionRowOpacity(), 0.0);
        row->setMessage(answer, false);
        advance(150);
        QCOMPARE(row->actionRowOpacity(), 1.0);

        stage.pointerAway();
        advance(150);
        QCOMPARE(row->actionRowOpacity(), 0.0);
        // Opacity alone is not enough: the action must be really hidden, since a transparent but
        // visible button would still take clicks.
        QVERIFY(!row->copyAction()->isVisible());
        QCOMPARE(row->heightForWidth(row->width()), height);
    }

    void entryIsForFreshMessages_data() {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("enters");
        QTest::newRow("just sent") << qint64(0) << true;
        // The limit is exclusive: an age of kEntryFreshMs - 1 enters, an age of exactly
        // kEntryFreshMs does not.
        QTest::newRow("just under the limit") << kEntryFreshMs - 1 << true;
        QTest::newRow("at the limit") << kEntryFreshMs << false;
        QTest::newRow("from the history") << qint64(3'600'000) << false;
    }

    void entryIsForFreshMessages() {
        QFETCH(qint64, age);
        QFETCH(bool, enters);
        QWidget row;
        EntryFx entry(&row);
        const qint64 at = 1'700'000'000'000;
        // Both the message's time and the present are passed in, so the age is exact and the cases
        // one millisecond apart do not depend on the system clock.
        entry.bind(at - age, at);
        QCOMPARE(entry.isPlaying(), enters);
        // An entrance starts kRise lower and fully transparent; a row that does not enter is at
        // its final place and opacity from the start.
        QCOMPARE(entry.offset(), enters ? EntryFx::kRise : 0.0);
        QCOMPARE(entry.opacity(), enters ? 0.0 : 1.0);
        QCOMPARE(row.graphicsEffect() != nullptr, enters);
        // Exactly the duration, with no extra frame: the entrance has to be over at that instant.
        advance(EntryFx::kDurationMs);
        QVERIFY(!entry.isPlaying());
        QCOMPARE(entry.offset(), 0.0);
        QCOMPARE(entry.opacity(), 1.0);
        // At rest the row is drawn as it is, without an effect.
        QVERIFY(!row.graphicsEffect());
    }

    // A streamed token rebinds the answer's row with the same message: its entrance runs on
    // and is not started again; another fresh message starts its own.
    void streamingRebindDoesNotReplayTheEntry() {
        Stage stage;
        QVERIFY(stage.ready());
        auto* row = stage.add(new AssistantMessage);
        // Kept for all the streamed versions. Each call passes a new object with longer text, so
        // the row cannot tell the message by its address or its content.
        const qint64 ts = now();
        row->setMessage(message(QStringLiteral("assistant"), QStringLiteral("Cer"), ts), true);
        QVERIFY(row->entry()->isPlaying());
        advance(150);
        const double halfway = row->entry()->offset();
        QVERIFY(halfway > 0.0 && halfway < EntryFx::kRise);
        row->setMessage(
            message(QStringLiteral("assistant"), QStringLiteral("Cerco le fatture"), ts), true);
        // No driver time passes between the two readings, so they must be equal; a restarted
        // entrance would be back at kRise.
        QCOMPARE(row->entry()->offset(), halfway);
        advance(150);
        QVERIFY(!row->entry()->isPlaying());
        row->setMessage(
            message(QStringLiteral("assistant"), QStringLiteral("Cerco le fatture di marzo"), ts),
            true);
        QVERIFY(!row->entry()->isPlaying());
        QCOMPARE(row->entry()->offset(), 0.0);
        // The row now shows another message, just sent.
        row->setMessage(message(QStringLiteral("assistant"), QStringLiteral("Nuova"), now()),
                        false);
        QVERIFY(row->entry()->isPlaying());
    }

    // A streamed answer is shown when it starts, then at most every kStreamRenderMs of the App's
    // clock with what has come by then, and whole at once when it ends; what is copied is
    // always the latest text.
    void streamedAnswerShownAtABoundedRate() {
        Stage stage;
        QVERIFY(stage.ready());
        auto* row = stage.add(new AssistantMessage);
        // Taken once, since old() follows the system clock and a new value for each token would
        // look like another message. Being old, it also keeps the entrance out of this test.
        const qint64 ts = old();
        const auto send = [&](const QString& text, bool streaming) {
            row->setMessage(message(QStringLiteral("assistant"), text, ts), streaming);
        };
        send(QStringLiteral("Cerco"), true);
        QCOMPARE(row->answer()->toPlainText(), QStringLiteral("Cerco"));
        send(QStringLiteral("Cerco le"), true);
        send(QStringLiteral("Cerco le fatture"), true);
        // Both tokens fall within the interval and are held back. When it ends only the latest
        // text is drawn, so "Cerco le" never reaches the screen.
        QCOMPARE(row->answer()->toPlainText(), QStringLiteral("Cerco"));
        QCOMPARE(row->shownMarkdown(), QStringLiteral("Cerco le fatture"));
        advance(AssistantMessage::kStreamRenderMs / 2);
        QCOMPARE(row->answer()->toPlainText(), QStringLiteral("Cerco"));
        // The extra frame makes up for the millisecond lost when an odd interval is halved, and
        // for a driver that acts on frame boundaries.
        advance(AssistantMessage::kStreamRenderMs / 2 + AnimationDriver::kFrameIntervalMs);
        QCOMPARE(row->answer()->toPlainText(), QStringLiteral("Cerco le fatture"));
        // Once the interval has passed, the next event shows at once.
        advance(AssistantMessage::kStreamRenderMs);
        send(QStringLiteral("Cerco le fatture di"), true);
        QCOMPARE(row->answer()->toPlainText(), QStringLiteral("Cerco le fatture di"));
        send(QStringLiteral("Cerco le fatture di marzo."), true);
        QCOMPARE(row->answer()->toPlainText(), QStringLiteral("Cerco le fatture di"));
        // The text is the same as the one held back; only the end of streaming differs. It must be
        // drawn at once, with no advance of the clock.
        send(QStringLiteral("Cerco le fatture di marzo."), false);
        QCOMPARE(row->answer()->toPlainText(), QStringLiteral("Cerco le fatture di marzo."));
        // Nothing left to show later.
        advance(2 * AssistantMessage::kStreamRenderMs);
        QCOMPARE(row->answer()->toPlainText(), QStringLiteral("Cerco le fatture di marzo."));
    }

    // The bubble and the answer's content ride the entrance down and back up together.
    void entranceMovesTheRowsContent() {
        Stage stage;
        QVERIFY(stage.ready());
        auto* bubble = stage.add(new UserBubble(false));
        // Sent now, so the entrance begins on binding and the positions read next are those of its
        // first frame.
        bubble->setMessage(message(QStringLiteral("user"), QStringLiteral("Ciao"), now()));
        const int start = bubble->bubbleRect().top();
        const int labelStart = bubble->textLabel()->y();
        advance(EntryFx::kDurationMs);
        // y grows downwards, so the start less the end is positive: the row begins kRise pixels
        // lower and moves up. The label must travel as far as the bubble drawn around it.
        QCOMPARE(start - bubble->bubbleRect().top(), int(EntryFx::kRise));
        QCOMPARE(labelStart - bubble->textLabel()->y(), int(EntryFx::kRise));
    }

    // In the transcript's list: each row as tall as it says, a growing answer measured again,
    // and the wheel over an answer scrolling the list.
    void rowsInTheLazyList() {
        VThemeScope scope(VTokens::light());
        auto* list = new LazyList;
        scope.setChild(list);
        QList<std::shared_ptr<const ChatMsg>> messages;
        // Even rows are the user's and odd ones the assistant's, so the last of the twelve, row
        // 11, is an answer and the one bound as streaming.
        for (int i = 0; i < 12; ++i) {
            messages << message(
                i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                i % 2 ? kAnswerWithTableAndCode : QStringLiteral("Domanda %1").arg(i), old() + i);
        }
        // The callbacks hold the message list by reference, so a message replaced further down is
        // what a later build or rebind of that row shows.
        list->setRows({.build = [&](int row) -> QWidget* {
                           if (messages[row]->role == u"user") {
                               auto* bubble = new UserBubble(false);
                               bubble->setMessage(messages[row]);
                               return bubble;
                           }
                           auto* answer = new AssistantMessage;
                           answer->setMessage(messages[row], row == messages.size() - 1);
                           return answer;
                       },
                       .rebind =
                           [&](QWidget* widget, int row) {
                               // The branch is chosen by the widget's class. The static_cast in
                               // the other one is valid because build makes only these two
                               // classes.
                               if (auto* bubble = qobject_cast<UserBubble*>(widget))
                                   bubble->setMessage(messages[row]);
                               else
                                   static_cast<AssistantMessage*>(widget)->setMessage(
                                       messages[row], row == messages.size() - 1);
                           },
                       .kindOf =
                           [&](int row) {
                               // Must agree with the choice made in build: rebind looks at the
                               // widget and not at the role, so a bubble handed to an answer's row
                               // would show the answer as a user's message.
                               return messages[row]->role == u"user" ? 0 : 1;
                           }},
                      int(messages.size()));
        scope.resize(700, 500);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        test::settle(0, 4);

        auto* first = qobject_cast<AssistantMessage*>(list->rowWidget(1));
        QVERIFY(first);
        QCOMPARE(list->rowRect(1).height(), first->heightForWidth(first->width()));
        QCOMPARE(first->width(), list->viewport()->width());

        // The last answer grows by a paragraph: the list learns its new height.
        list->scrollToRow(11);
        test::settle(0, 4);
        auto* last = qobject_cast<AssistantMessage*>(list->rowWidget(11));
        QVERIFY(last);
        const int before = list->rowRect(11).height();
        // Replaced in the list as well as in the widget, so that a later rebind does not bring
        // back the shorter text. The ts is kept, which makes it the same message grown longer.
        messages[11] =
            message(QStringLiteral("assistant"),
                    kAnswerWithTableAndCode + QStringLiteral("\n\nUn'altra riga.\n\nE un'altra."),
                    messages[11]->ts);
        // The widget is bound directly, without telling the list, which has to find out about the
        // new height by itself.
        last->setMessage(messages[11], true);
        // Shown within the interval of a streamed answer.
        advance(AssistantMessage::kStreamRenderMs + AnimationDriver::kFrameIntervalMs);
        QVERIFY(test::waitUntil([&] { return list->rowRect(11).height() > before; }));
        QCOMPARE(list->rowRect(11).height(), last->heightForWidth(last->width()));

        // The wheel over an answer's text scrolls the list.
        list->setScrollPosition(0);
        test::settle(0, 3);
        // Fetched again and not taken from the earlier pointer, since scrolling to the end and
        // back may have given the row another widget.
        auto* answer = qobject_cast<AssistantMessage*>(list->rowWidget(1));
        QVERIFY(answer);
        // The event goes to the viewport of the answer's first part, the innermost widget, so it
        // has to pass up through the text view before it reaches the list.
        QWidget* text = answer->answer()->parts().front()->viewport();
        const QPointF at(text->rect().center());
        // An angle delta of -120 is one wheel notch towards the user, which scrolls down; the
        // pixel delta is left empty.
        QWheelEvent wheel(at, text->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it, so that Qt passes it up to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(text, &wheel);
        // On the manual clock a smooth scroll would not move without this.
        advance(400);
        QVERIFY(list->scrollPosition() > 0);
    }

    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void pictures() {
        QFETCH(bool, dark);
        Stage stage(dark ? VTokens::darkTokens() : VTokens::light());
        // Automatic filling paints with the palette's Window colour, so that colour is set to the
        // theme's background for the rows to be judged against it.
        stage.page->setAutoFillBackground(true);
        QPalette palette = stage.page->palette();
        palette.setColor(QPalette::Window, stage.scope.tokens().background);
        stage.page->setPalette(palette);
        QVERIFY(stage.ready());
        auto* bubble = stage.add(new UserBubble(false));
        // The context block is put in so that the picture too shows the bubble without it. The
        // fixed 2024 times rule out an entrance and keep the labels the same from run to run.
        bubble->setMessage(
            message(QStringLiteral("user"),
                    contextBlock() + QStringLiteral("\n\nMi fai vedere le fatture di marzo con "
                                                    "il totale per cliente?"),
                    QDateTime(QDate(2024, 3, 5), QTime(9, 5)).toMSecsSinceEpoch()));
        auto* answer = stage.add(new AssistantMessage);
        answer->setMessage(message(QStringLiteral("assistant"), kAnswerWithTableAndCode,
                                   QDateTime(QDate(2024, 3, 5), QTime(9, 6)).toMSecsSinceEpoch()),
                           false);
        // Hovering brings the copy row into the picture; the advance that follows lets its fade
        // finish before the grab.
        stage.pointerOnto(answer);
        advance(AssistantMessage::kActionFadeMs + 20);
        test::settle(0, 3);
        const QImage shot = stage.scope.grab().toImage();
        // Saved before the checks, so the picture is there to look at when one of them fails.
        QVERIFY(test::saveShot(shot, dark ? QStringLiteral("chat_rows_dark.png")
                                          : QStringLiteral("chat_rows_light.png")));
        VERIFY_SHOT(test::blankFault(shot, test::placeIn(bubble, &stage.scope)));
        // The bubble's text is held to an explicit threshold of 3.0, the answer's to the helper's
        // default.
        VERIFY_SHOT(
            test::contrastFault(shot, test::placeIn(bubble->textLabel(), &stage.scope), 3.0));
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(answer->answer(), &stage.scope)));
        VERIFY_SHOT(test::themeFault(shot, dark, test::placeIn(answer->answer(), &stage.scope)));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file; without it the class's meta-object code would be missing at link time.
VELLUTARA_TEST_MAIN(TestMessageRows)
#include "tst_message_rows.moc"
