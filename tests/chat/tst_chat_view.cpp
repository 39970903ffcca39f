// The transcript: the rows it derives from the messages, what it shows while a conversation
// loads or fails, and its scrolling: a whole conversation opens at its end, an answer is
// followed only while the reader stays near the bottom, the user's own message always brings
// the end into view, and the jump button appears far from the bottom; and what a screen reader
// hears of the answers and finds of the message box.

#include "accessible_read.h"
#include "chat/activity_group.h"
#include "chat/chat_controller.h"
#include "chat/chat_view.h"
#include "chat/markdown.h"
#include "chat/message_rows.h"
#include "chat_metatypes.h"
#include "chat_state_access.h"
#include "controls/hoverable.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "service_session.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

CMsgPtr user(const QString& text, qint64 ts = 1000) {
    return std::make_shared<ChatMsg>(QStringLiteral("user"), text, ts);
}
CMsgPtr answer(const QString& text, qint64 ts = 2000) {
    return std::make_shared<ChatMsg>(QStringLiteral("assistant"), text, ts);
}
CMsgPtr tool(qint64 ts = 1500) {
    return std::make_shared<ToolMsg>(QStringLiteral("Cerca clienti (Rossi)"),
                                     QStringLiteral("mcp__clienti"), QStringLiteral("(Rossi)"), ts);
}
CMsgPtr result(qint64 ts = 1600) {
    return std::make_shared<ToolResultMsg>(QStringLiteral("Cerca clienti"),
                                           QStringLiteral("2 clienti"), QStringLiteral("2"), ts);
}
CMsgPtr thinking(qint64 ts = 1400) {
    return std::make_shared<ThinkingMsg>(QStringLiteral("Cerco i clienti."), ts);
}

// "U" user, "A" assistant (streaming "A*"), "G" activity (live "G*"), "L" live status.
QString shapeOf(const std::vector<TranscriptRow>& rows) {
    QStringList parts;
    for (const TranscriptRow& row : rows) {
        QString part;
        switch (row.kind) {
            case TranscriptRow::Kind::User:
                part = QStringLiteral("U");
                break;
            case TranscriptRow::Kind::Assistant:
                part = row.streaming ? QStringLiteral("A*") : QStringLiteral("A");
                break;
            case TranscriptRow::Kind::Activity:
                part = QStringLiteral("G") + QString::number(row.items.size()) +
                       (row.live ? QStringLiteral("*") : QString());
                break;
            case TranscriptRow::Kind::Live:
                part = row.lastItem ? QStringLiteral("L+") : QStringLiteral("L");
                break;
        }
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// A long conversation: alternating questions and answers of several paragraphs.
QList<CMsgPtr> longConversation(int pairs, qint64 ts) {
    QList<CMsgPtr> messages;
    for (int i = 0; i < pairs; ++i) {
        messages << user(QStringLiteral("Domanda numero %1 sulle fatture del mese").arg(i), ts);
        messages << answer(QStringLiteral("Risposta %1.\n\nUn paragrafo con qualche riga di testo "
                                          "per dare altezza alla risposta, e un altro ancora.\n\n"
                                          "- punto uno\n- punto due\n- punto tre")
                               .arg(i),
                           ts);
    }
    return messages;
}

struct View {
    std::unique_ptr<ApiClient> client = test::unreachableClient();
    VThemeScope scope;
    ChatView* view;

    explicit View(bool compact = false, QSize size = QSize(900, 700)) : scope(VTokens::light()) {
        kit::ProviderScope::installRoot(&scope,
                                        {apiClientProvider.overrideWithValue(client.get())});
        auto* page = new test::Backdrop;
        scope.setChild(page);
        view = new ChatView(compact, page);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        scope.resize(size);
        scope.show();
        test::settle(0, 4);
    }
    ChatController& chat() { return kit::ProviderScope::of(view).notifier(chatControllerProvider); }
    void set(ChatStateChange change) {
        test::setChatState(chat(), chat().state().copyWith(change));
        test::settle(0, 4);
    }
    void advance(int ms) {
        for (int done = 0; done < ms; done += 16) {
            AnimationDriver::instance().advance(16);
            QCoreApplication::processEvents();
        }
        test::settle(0, 3);
    }
    kit::LazyList* list() { return view->transcript(); }
    int distance() { return list()->maximumScrollPosition() - list()->scrollPosition(); }
};

class TestChatView : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }
    void init() { platform_ = std::make_unique<test::FakePlatform>(); }
    void cleanup() { platform_.reset(); }

    void rows_data() {
        QTest::addColumn<QList<CMsgPtr>>("messages");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("shape");
        QTest::newRow("vuota") << QList<CMsgPtr>() << false << "";
        QTest::newRow("testo, attività, testo")
            << QList<CMsgPtr>{user(QStringLiteral("ciao")), answer(QStringLiteral("uno")), tool(),
                              answer(QStringLiteral("due"))}
            << false << "U A G1 A";
        QTest::newRow("attività consecutive in una riga")
            << QList<CMsgPtr>{user(QStringLiteral("ciao")),
                              thinking(),
                              tool(),
                              result(),
                              tool(),
                              result(),
                              answer(QStringLiteral("fatto"))}
            << false << "U G5 A";
        QTest::newRow("in corso, ultimo è uno strumento")
            << QList<CMsgPtr>{user(QStringLiteral("ciao")), thinking(), tool()} << true
            << "U G2* L+";
        QTest::newRow("in corso, ultimo è l'utente")
            << QList<CMsgPtr>{user(QStringLiteral("ciao"))} << true << "U L";
        QTest::newRow("in corso, il testo scorre: niente stato, gruppo ancora vivo")
            << QList<CMsgPtr>{user(QStringLiteral("ciao")), tool(), answer(QStringLiteral("Ecco"))}
            << true << "U G1* A*";
        QTest::newRow("solo l'ultimo gruppo è vivo")
            << QList<CMsgPtr>{user(QStringLiteral("ciao")), tool(), answer(QStringLiteral("a")),
                              tool(), result()}
            << true << "U G1 A G2* L+";
        QTest::newRow("finita: nessuno vivo")
            << QList<CMsgPtr>{user(QStringLiteral("ciao")), tool(), result()} << false << "U G2";
    }
    void rows() {
        QFETCH(QList<CMsgPtr>, messages);
        QFETCH(bool, loading);
        QFETCH(QString, shape);
        QCOMPARE(shapeOf(transcriptRows(messages, loading)), shape);
    }

    // Identities carry the row number, so the same message in another place is another row,
    // and an activity run keeps its identity while it grows.
    void identities() {
        const QList<CMsgPtr> messages{user(QStringLiteral("a"), 111), tool(),
                                      answer(QStringLiteral("b"), 222)};
        const auto rows = transcriptRows(messages, false);
        QCOMPARE(rows[0].identity, QStringLiteral("m111-0"));
        QCOMPARE(rows[1].identity, QStringLiteral("a1"));
        QCOMPARE(rows[2].identity, QStringLiteral("m222-2"));
        QList<CMsgPtr> grown = messages.mid(0, 2);
        grown << result();
        QCOMPARE(transcriptRows(grown, true)[1].identity, QStringLiteral("a1"));
    }

    void sidePadding_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("padding");
        QTest::newRow("compatta") << true << 1400 << 16;
        QTest::newRow("stretta") << false << 700 << 20;
        QTest::newRow("media") << false << 1100 << 140;
        QTest::newRow("larghissima") << false << 3000 << 600;
    }
    void sidePadding() {
        QFETCH(bool, compact);
        QFETCH(int, width);
        QFETCH(int, padding);
        QCOMPARE(ChatView::sidePadding(compact, width), padding);
    }

    // Loading, failure, empty and filled each show their own face; the failure offers a new
    // chat that clears it.
    void areaStates() {
        View view;
        QCOMPARE(view.view->showing(), ChatView::Showing::Welcome);
        QVERIFY(view.view->welcome() && view.view->welcome()->isVisible());

        view.set({.historyLoading = true});
        QCOMPARE(view.view->showing(), ChatView::Showing::HistoryLoading);

        view.set(
            {.historyLoading = false, .historyError = QStringLiteral("Conversazione sparita")});
        QCOMPARE(view.view->showing(), ChatView::Showing::HistoryError);
        auto* text = view.view->findChild<QLabel*>(QStringLiteral("historyErrorText"));
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->text(), QStringLiteral("Conversazione sparita"));
        QWidget* restart = nullptr;
        for (QWidget* widget : view.view->findChildren<QWidget*>()) {
            if (widget->accessibleName() == QStringLiteral("Inizia una nuova chat") &&
                widget->isVisible())
                restart = widget;
        }
        QVERIFY(restart);
        QTest::mouseClick(restart, Qt::LeftButton);
        test::settle(0, 4);
        QVERIFY(!view.chat().state().historyError);
        QCOMPARE(view.view->showing(), ChatView::Showing::Welcome);

        view.set({.messages = QList<CMsgPtr>{user(QStringLiteral("ciao"))}});
        QCOMPARE(view.view->showing(), ChatView::Showing::Transcript);
        QVERIFY(!view.view->welcome());
        QCOMPARE(view.list()->rowCount(), 1);
    }

    // A conversation that arrives whole opens at its end at once, without a scroll animation.
    void wholeConversationOpensAtItsEnd() {
        View view;
        view.set({.messages = longConversation(30, 1000)});
        QVERIFY(view.list()->maximumScrollPosition() > 0);
        QCOMPARE(view.distance(), 0);
        QVERIFY(view.view->nearBottom());
        QVERIFY(!view.view->farFromBottom());
    }

    // A reader who has scrolled up is not pulled down by a growing answer; the jump button
    // shows far from the bottom and brings the end back; the user's own message always does.
    void followsOnlyNearTheBottom() {
        View view;
        QList<CMsgPtr> messages = longConversation(30, 1000);
        view.set({.messages = messages, .isLoading = true, .requestId = QStringLiteral("r1")});
        QCOMPARE(view.distance(), 0);

        // Near the bottom, a growing answer is followed.
        const auto grow = [&](const QString& more) {
            const auto last = std::static_pointer_cast<const ChatMsg>(messages.last());
            messages.last() = std::make_shared<ChatMsg>(last->withContent(last->content + more));
            view.set({.messages = messages});
            view.advance(ChatView::kScrollMs + 100);
        };
        grow(QStringLiteral("\n\nUn altro paragrafo che allunga la risposta di qualche riga."));
        QCOMPARE(view.distance(), 0);

        view.list()->setScrollPosition(0);
        test::settle(0, 3);
        QVERIFY(!view.view->nearBottom());
        QVERIFY(view.view->farFromBottom());
        view.advance(300);
        QVERIFY(view.view->jumpButton()->isInteractive());

        grow(QStringLiteral("\n\nE ancora un paragrafo, mentre chi legge è in alto."));
        QCOMPARE(view.list()->scrollPosition(), 0);

        QTest::mouseClick(view.view->jumpButton(), Qt::LeftButton, {},
                          view.view->jumpButton()->rect().center());
        view.advance(ChatView::kScrollMs + 100);
        QCOMPARE(view.distance(), 0);
        QVERIFY(!view.view->jumpButton()->isInteractive());

        view.list()->setScrollPosition(0);
        test::settle(0, 3);
        messages << user(QStringLiteral("E le fatture di ottobre?"), 99'000);
        view.set({.messages = messages});
        view.advance(ChatView::kScrollMs + 100);
        QCOMPARE(view.distance(), 0);
    }

    // Rows in the list read their text colours as anywhere else on the page, after a change of
    // theme too: the question's time in the muted colour, the answer's hidden until hovered.
    void timesTakeTheirColours() {
        View view(false, QSize(1200, 780));
        view.advance(600);
        view.chat().debugChatDemo();
        view.advance(600);
        for (const bool dark : {false, true}) {
            view.scope.setTokens(dark ? VTokens::darkTokens() : VTokens::light());
            view.advance(100);
            const QImage picture = view.scope.grab().toImage();
            const auto questions = view.scope.findChildren<UserBubble*>();
            const auto answers = view.scope.findChildren<AssistantMessage*>();
            QVERIFY(!questions.isEmpty() && !answers.isEmpty());
            const QRect asked = test::placeIn(questions.first()->timeLabel(), &view.scope);
            VERIFY_SHOT(test::blankFault(picture, asked));
            VERIFY_SHOT(test::contrastFault(picture, asked, 3.0));
            QVERIFY2(
                test::isBlank(picture, test::placeIn(answers.first()->timeLabel(), &view.scope)),
                dark ? "dark" : "light");
        }
    }

    // The page's chat with an answer, then at work, light and dark; kept when VELLUTARA_SHOTS
    // names a folder.
    void shots() {
        for (const bool dark : {false, true}) {
            View view(false, QSize(1200, 780));
            view.scope.setTokens(dark ? VTokens::darkTokens() : VTokens::light());
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            view.advance(3000);
            QVERIFY(test::saveShot(view.scope.grab().toImage(),
                                   QStringLiteral("chat_welcome_") + theme + ".png"));
            view.chat().debugChatDemo();
            view.advance(600);
            QCOMPARE(view.view->showing(), ChatView::Showing::Transcript);
            QVERIFY(test::saveShot(view.scope.grab().toImage(),
                                   QStringLiteral("chat_answer_") + theme + ".png"));
            view.chat().debugLiveDemo();
            view.advance(600);
            QVERIFY(test::saveShot(view.scope.grab().toImage(),
                                   QStringLiteral("chat_working_") + theme + ".png"));
            view.chat().newChat();
        }
    }

    // A conversation replaced by another whose rows are of other kinds shows every new row,
    // the live status included.
    void replacedConversationShowsEveryRow() {
        View view;
        view.chat().debugChatDemo();
        test::settle(0, 4);
        view.chat().debugLiveDemo();
        view.advance(400);
        QCOMPARE(view.list()->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QWidget* widget = view.list()->rowWidget(row);
            QVERIFY2(widget && widget->isVisible() && widget->height() > 0,
                     qPrintable(QString::number(row)));
        }
        QVERIFY(qobject_cast<LiveStatus*>(view.list()->rowWidget(2)));
    }

    // A screen reader hears each answer's words (not its Markdown marks), a streamed one as it
    // grows (at the pace it is shown), and finds the message box by a name of its own: what is
    // typed there is the turn.
    void readAloud() {
        View view;
        const QString asked = QStringLiteral("Chi è Rossi?");
        view.set({.messages = QList<CMsgPtr>{
                      user(asked), answer(QStringLiteral("**Rossi** ha *2* fatture "
                                                         "aperte:\n\n- n. 12\n- n. 14"))}});
        auto answerHeard = [&] {
            for (const test::AccessibleEntry& entry : test::readAccessibleTree(view.view).entries) {
                if (qobject_cast<MarkdownPart*>(entry.object.data()) && !entry.hidden)
                    return entry.name;
            }
            return QStringLiteral("(no answer read)");
        };
        QCOMPARE(answerHeard(), QStringLiteral("Rossi ha 2 fatture aperte:\nn. 12\nn. 14"));

        view.set({.messages = QList<CMsgPtr>{user(asked), answer(QStringLiteral("Sto cerc"))},
                  .isLoading = true,
                  .requestId = QStringLiteral("r1")});
        QCOMPARE(answerHeard(), QStringLiteral("Sto cerc"));
        view.set({.messages =
                      QList<CMsgPtr>{user(asked), answer(QStringLiteral("Sto cercando *Rossi*."))},
                  .isLoading = true,
                  .requestId = QStringLiteral("r1")});
        // The streamed answer is shown again once its interval has passed.
        view.advance(AssistantMessage::kStreamRenderMs + 16);
        QCOMPARE(answerHeard(), QStringLiteral("Sto cercando Rossi."));

        const test::AccessibleReading reading = test::readAccessibleTree(view.view);
        const test::AccessibleEntry* box =
            reading.find(QAccessible::EditableText, QStringLiteral("Messaggio"));
        QVERIFY(box && box->object && !box->hidden);
        QTest::keyClicks(qobject_cast<QWidget*>(box->object.data()), QStringLiteral("e Bianchi?"));
        QCOMPARE(view.chat().input().text(), QStringLiteral("e Bianchi?"));
    }

    // The empty transcript shows no jump button whatever the scroll flags say.
    void noJumpWithoutMessages() {
        View view;
        QVERIFY(!view.view->jumpButton()->isInteractive());
        QVERIFY(view.view->jumpButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestChatView)
#include "tst_chat_view.moc"
