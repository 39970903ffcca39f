// The assistant at work on a page of the whole App: the user opens the drawer over a custom
// module's page and asks the scripted assistant, whose answer presses the page's "Nuova riga",
// fills the form's first field and presses its "Aggiungi" through the screen protocol; the row
// is saved on the service and the page reads its rows again. And the chat of one user never
// reaches the next one who signs in on the same App.

#include "chat/chat_controller.h"
#include "chat/chat_input.h"
#include "chat/chat_overlay.h"
#include "chat/chat_view.h"
#include "chat/markdown.h"
#include "chat/message_rows.h"
#include "controls/html_parts.h"
#include "controls/safe_html_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "labelled.h"
#include "layout/top_bar.h"
#include "screens/auth/sign_in_screen.h"
#include "screens/chat/chat_screen.h"
#include "screens/moduli/modulo_screen.h"
#include "shots.h"
#include "state/ui_state.h"
#include "watched_main.h"
#include "whole_app.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

constexpr char kRecords[] = "/api/webchat/custom-modules/11/records";
constexpr char kFilled[] = "Compilato dall'assistente";
constexpr char kChatPath[] = "/api/chat";
const QString kLineTooLong = QStringLiteral(
    "La risposta è stata interrotta: conteneva un messaggio troppo grande (oltre 8 MB). Riprova "
    "con una richiesta più mirata.");
const QString kUsualEnd =
    QStringLiteral("Vuoi che prepari un riepilogo delle ore per ciascun cantiere?");

// Opens the assistant's drawer with its round button, pressed and released through the window
// as a person's are, so the overlay layer's pointer routing sees them too; its chat, or null.
ChatView* openDrawer(test::WholeApp& app) {
    ChatOverlay* overlay = app.shell() ? app.shell()->findChild<ChatOverlay*>() : nullptr;
    if (!overlay || !overlay->button()->isVisible())
        return nullptr;
    const QPoint fab =
        overlay->button()->mapTo(&app.view, overlay->button()->circle().center().toPoint());
    QTest::mouseMove(app.view.windowHandle(), fab);
    QTest::mousePress(app.view.windowHandle(), Qt::LeftButton, {}, fab);
    QTest::mouseRelease(app.view.windowHandle(), Qt::LeftButton, {}, fab);
    if (!app.passUntil([&] { return overlay->panel() && overlay->panel()->isVisible(); }))
        return nullptr;
    app.pass(400);
    return overlay->panel()->chat();
}

// The chat on show: the drawer on a desktop; on a phone, which has no drawer, the assistant's
// page of its own. Null when it did not come.
ChatView* openChat(test::WholeApp& app, bool phone) {
    if (!phone)
        return openDrawer(app);
    app.app->router()->go(QStringLiteral("/chat"));
    ChatView* view = nullptr;
    const bool shown = app.passUntil([&] {
        ChatScreen* page = app.page<ChatScreen>();
        view = page ? page->findChild<ChatView*>() : nullptr;
        return view && view->isVisible();
    });
    app.pass(400);
    return shown ? view : nullptr;
}

// The entry of the menu on show whose label is `label`, or null.
VMenuItem* menuEntry(const VPopoverState& menu, const QString& label) {
    QWidget* surface = menu.surface();
    for (VMenuItem* item : surface ? surface->findChildren<VMenuItem*>() : QList<VMenuItem*>()) {
        if (item->options().label == label)
            return item;
    }
    return nullptr;
}

// Signs out from the user menu, confirming, as a person does; true once on the sign-in page.
bool signOutFromTheMenu(test::WholeApp& app) {
    NavUser* user = app.shell()->topBar()->navUser();
    user->trigger()->activate();
    if (!app.passUntil([&] { return user->popover().isOpen(); }))
        return false;
    VMenuItem* esci = menuEntry(user->popover(), QStringLiteral("Esci"));
    if (!esci)
        return false;
    esci->activate();
    VDialogRoute* confirm = nullptr;
    if (!app.passUntil([&] { return (confirm = app.openDialog()); }))
        return false;
    confirm->page()->findChild<VButton*>(QStringLiteral("confirm"))->activate();
    return app.passUntil([&] {
        return app.status() == AuthStatus::unauthenticated && app.page<SignInScreen>() != nullptr;
    });
}

// The assistant's texts in the chat, in order.
QStringList assistantTexts(const ChatState& state) {
    QStringList texts;
    for (const CMsgPtr& item : state.messages) {
        const auto* chat = dynamic_cast<const ChatMsg*>(item.get());
        if (chat && chat->role == QStringLiteral("assistant"))
            texts << chat->content;
    }
    return texts;
}

// Types `words` in the open drawer's composer and sends them with Enter; true once the turn
// has ended.
bool sendTurn(test::WholeApp& app, ChatView* view, const QString& words) {
    ChatController& chat = app.container().notifier(chatControllerProvider);
    const qsizetype before = chat.state().messages.size();
    ChatInputEditor* editor = view->composer()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, words);
    QTest::keyClick(editor, Qt::Key_Return);
    return app.passUntil([&] {
        const ChatState state = chat.state();
        return !state.isLoading && state.messages.size() >= before + 2;
    });
}

// The last answer of the assistant in the transcript, or null.
AssistantMessage* lastAnswer(ChatView* view) {
    kit::LazyList* list = view->transcript();
    for (int row = list->rowCount() - 1; row >= 0; --row) {
        if (auto* answer = qobject_cast<AssistantMessage*>(list->rowWidget(row)))
            return answer;
    }
    return nullptr;
}

// The text views of an answer, in order, and the text they show together.
QList<SafeHtmlView*> textViews(const QWidget* answer) {
    return answer->findChildren<SafeHtmlView*>();
}
QString shownText(const QWidget* answer) {
    QStringList texts;
    for (const SafeHtmlView* view : textViews(answer)) texts << view->toPlainText();
    return texts.join(u'\n');
}

// Counts into `count` the changes of the documents of the text views under `root` not yet in
// `watched`, from now on, for as long as `context` lives.
void countDocumentChanges(const QWidget* root, QSet<const QTextDocument*>& watched, int& count,
                          QObject* context) {
    for (SafeHtmlView* view : root->findChildren<SafeHtmlView*>()) {
        if (watched.contains(view->document()))
            continue;
        watched.insert(view->document());
        QObject::connect(view->document(), &QTextDocument::contentsChanged, context,
                         [&count] { ++count; });
    }
}

// How the stand-in's answer to the last chat turn ended, once it has: "end", "drop", "stop"
// or "client" (the App left), with the bytes it wrote.
std::optional<service::Json> lastStreamEnd(test::WholeApp& app) {
    const auto turns = app.sent(QStringLiteral("POST"), QString::fromLatin1(kChatPath));
    if (turns.isEmpty())
        return std::nullopt;
    const std::string id =
        service::Json::parse(turns.last().body.toStdString())["requestId"].get<std::string>();
    std::optional<service::Json> found;
    app.passUntil([&] {
        const service::Json& ends =
            app.service.service().store().area(QStringLiteral("chat_streams"));
        if (ends.contains(id))
            found = ends[id];
        return found.has_value();
    });
    return found;
}

}  // namespace

class TestChatJourney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void assistantFillsAndPresses() {
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/moduli/11"));
        ModuloScreen* page = nullptr;
        QVERIFY(app.passUntil([&] {
            page = app.page<ModuloScreen>();
            return page && page->newRowButton() && page->newRowButton()->isVisible();
        }));
        app.pass(600);

        ChatView* view = openDrawer(app);
        QVERIFY(view);
        ChatInputEditor* editor = view->composer()->editor();
        editor->setFocus();
        QTest::keyClicks(editor,
                         QStringLiteral("Aggiungi una riga per Rossi "
                                        "#passi:click=Nuova_riga;set=Operaio;click=Aggiungi"));
        app.service.clearReceived();
        QTest::keyClick(editor, Qt::Key_Return);

        ChatController& chat = app.container().notifier(chatControllerProvider);
        QVERIFY(app.passUntil([&] {
            const ChatState state = chat.state();
            return !state.isLoading && state.messages.size() >= 2;
        }));
        // The page's description went with the turn: its button, offered to the assistant.
        const auto turns = app.service.received();
        QVERIFY(std::any_of(turns.begin(), turns.end(), [](const service::ReceivedRequest& r) {
            return r.path == QStringLiteral("/api/chat") &&
                   r.body.contains(QStringLiteral("Nuova riga"));
        }));
        app.pass(800);

        // The button the answer pressed saved the row the answer filled in.
        const auto received = app.service.received();
        qsizetype saved = -1;
        for (qsizetype i = 0; i < received.size(); ++i) {
            if (received[i].method == QStringLiteral("POST") &&
                received[i].path == QLatin1String(kRecords))
                saved = i;
        }
        QVERIFY(saved >= 0);
        QVERIFY(received[saved].body.contains(QString::fromUtf8(kFilled)));

        // The page read its rows again after the save, and shows the new one.
        bool reread = false;
        for (qsizetype i = saved + 1; i < received.size(); ++i) {
            reread = reread || (received[i].method == QStringLiteral("GET") &&
                                received[i].path == QLatin1String(kRecords));
        }
        QVERIFY(reread);
        QVERIFY(app.passUntil([&] {
            for (QWidget* cell : page->findChildren<QWidget*>()) {
                if (cell->isVisible() && cell->accessibleName() == QString::fromUtf8(kFilled))
                    return true;
            }
            return false;
        }));
    }

    // A line of the stream past its bound ends the turn with its own message: what came before
    // it stays, nothing after it is shown, a line that never ends is not waited for (the App
    // leaves the stream long before the stand-in would give up), and the chat takes the next
    // turn as usual.
    void overlongLineEndsTheTurn_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("before");
        QTest::newRow("a line of 9 MB") << "#rigalunga"
                                        << "Ecco il registro completo:";
        QTest::newRow("a line that never ends") << "#senzafine"
                                                << "Preparo l'elenco di tutte le voci:";
    }
    void overlongLineEndsTheTurn() {
        QFETCH(QString, keyword);
        QFETCH(QString, before);
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        ChatController& chat = app.container().notifier(chatControllerProvider);
        ChatView* view = openDrawer(app);
        QVERIFY(view);
        QVERIFY(sendTurn(app, view, QStringLiteral("Mostrami il registro ") + keyword));
        QCOMPARE(assistantTexts(chat.state()), (QStringList{before, kLineTooLong}));
        QVERIFY(chat.state().requestId == std::nullopt);

        if (keyword == QStringLiteral("#senzafine")) {
            const std::optional<service::Json> end = lastStreamEnd(app);
            QVERIFY(end);
            QCOMPARE(QString::fromStdString((*end)["how"].get<std::string>()),
                     QStringLiteral("client"));
            QVERIFY2((*end)["written"].get<qint64>() < 32 * 1024 * 1024, (*end).dump().c_str());
        }

        QVERIFY(sendTurn(app, view, QStringLiteral("Come vanno i cantieri?")));
        const QStringList texts = assistantTexts(chat.state());
        QVERIFY2(texts.last().endsWith(kUsualEnd), qPrintable(texts.last()));
        QCOMPARE(texts.count(kLineTooLong), 1);
    }

    // An answer streamed as 2 000 small events, all arriving within one interval of the App's
    // clock (frozen here), is laid out when it starts and when it ends, not once an event; it
    // ends whole.
    void streamedAnswerLaidOutAtABoundedRate() {
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        ChatController& chat = app.container().notifier(chatControllerProvider);
        ChatView* view = openDrawer(app);
        QVERIFY(view);
        ChatInputEditor* editor = view->composer()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Raccontami tutto #ostile:fiume"));
        QTest::keyClick(editor, Qt::Key_Return);
        QObject context;
        QSet<const QTextDocument*> watched;
        int changes = 0;
        QVERIFY(test::waitUntil(
            [&] {
                countDocumentChanges(view, watched, changes, &context);
                return !chat.state().isLoading && chat.state().messages.size() >= 2;
            },
            120000));
        AssistantMessage* answer = lastAnswer(view);
        QVERIFY(answer);
        // Its parts are laid out one per turn of the event loop.
        QVERIFY(test::waitUntil([&] {
            return shownText(answer).trimmed().endsWith(QStringLiteral("Fine della risposta."));
        }));
        countDocumentChanges(view, watched, changes, &context);
        const QString shown = shownText(answer);
        QVERIFY(shown.startsWith(QStringLiteral("Ecco la risposta:")));
        QVERIFY2(shown.contains(QStringLiteral("Frase 1999 della risposta")),
                 qPrintable(shown.right(200)));
        QVERIFY(shown.trimmed().endsWith(QStringLiteral("Fine della risposta.")));
        // Two showings of a few parts each, a handful of changes a view: far from one per event.
        QVERIFY2(changes <= 60, qPrintable(QString::number(changes)));
    }

    // Answers Qt would take seconds (and hundreds of megabytes) to lay out in one view stop
    // after a few parts with a line that says how much is on show; each part is bounded as a
    // mail's is, whatever the answer holds; the line's button shows the next parts.
    void hostileAnswerStopsWithALine_data() {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("1 000 000 [") << "#ostile:quadre";
        QTest::newRow("1 000 000 <") << "#ostile:minori";
        QTest::newRow("a word of 1 MB") << "#ostile:parola";
        QTest::newRow("a table of 10 000 rows") << "#ostile:righe";
        QTest::newRow("a table of 2 000 rows of 128 cells") << "#ostile:larga";
        QTest::newRow("50 000 bare addresses") << "#ostile:indirizzi";
    }
    void hostileAnswerStopsWithALine() {
        QFETCH(QString, keyword);
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        ChatView* view = openDrawer(app);
        QVERIFY(view);
        QVERIFY(sendTurn(app, view, QStringLiteral("Mostrami tutto ") + keyword));
        AssistantMessage* answer = lastAnswer(view);
        QVERIFY(answer);
        const auto cutText = [answer]() -> ToneText* {
            const auto* line = answer->findChild<QWidget*>(QStringLiteral("taglio"));
            auto* text = line && line->isVisible() ? line->findChild<ToneText*>() : nullptr;
            return text;
        };
        // The line comes once the parts before it are laid out, or the answer ends whole.
        app.passUntil([&] {
            return cutText() || shownText(answer).contains(QStringLiteral("Fine della risposta."));
        });
        QVERIFY2(cutText(), "the answer was shown whole, with no line saying it was cut");
        QVERIFY2(cutText()->text().startsWith(QStringLiteral(
                     "La risposta è troppo lunga per essere mostrata per intero: ne è mostrato")),
                 qPrintable(cutText()->text()));
        const QString first = shownText(answer);
        QVERIFY(first.startsWith(QStringLiteral("Ecco la risposta:")));
        QVERIFY(!first.contains(QStringLiteral("Fine della risposta.")));
        const QList<SafeHtmlView*> views = textViews(answer);
        QVERIFY2(views.size() <= html_parts::kPartsPerStep,
                 qPrintable(QString::number(views.size())));
        for (const SafeHtmlView* part : views) {
            const QTextDocument* document = part->document();
            QVERIFY2(document->characterCount() <= html_parts::kMaxPartChars + 1024,
                     qPrintable(QString::number(document->characterCount())));
            // A block a cell, and Qt fills out the row a cut falls in with empty cells.
            QVERIFY2(document->blockCount() <= html_parts::kMaxPartElements + 256,
                     qPrintable(QString::number(document->blockCount())));
            for (QTextFrame* frame : document->rootFrame()->childFrames()) {
                if (const auto* table = qobject_cast<QTextTable*>(frame))
                    QVERIFY2(table->rows() <= html_parts::kMaxPartRows,
                             qPrintable(QString::number(table->rows())));
            }
        }

        VButton* more = test::labelled<VButton>(answer, html_parts::showMoreLabel());
        QVERIFY(more);
        QVERIFY(app.press(more));
        QVERIFY(app.passUntil([&] {
            return cutText() || shownText(answer).contains(QStringLiteral("Fine della risposta."));
        }));
        QVERIFY(shownText(answer).size() > first.size());
        QVERIFY(shownText(answer).startsWith(first.left(200)));
        QVERIFY(textViews(answer).size() <= 2 * html_parts::kPartsPerStep);
    }

    // The message in the drawer, in both themes, on a desktop and on a phone.
    void overlongLinePictures_data() { test::addThemeRows(); }
    void overlongLinePictures() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        test::WholeApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        ChatView* view = openChat(app, phone);
        QVERIFY(view);
        QVERIFY(sendTurn(app, view, QStringLiteral("Dammi tutte le voci #senzafine")));
        app.pass(1200);
        // The message is drawn in the drawer, in a bubble on show.
        const QList<Markdown*> bubbles = view->findChildren<Markdown*>();
        QVERIFY(std::any_of(bubbles.begin(), bubbles.end(), [](const Markdown* bubble) {
            return bubble->isVisible() && bubble->toPlainText().contains(kLineTooLong);
        }));
        const QImage shot = app.view.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("chat-riga-troppo-lunga-%1-%2.png")
                                   .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    // A long answer cut with its line, in the drawer (the chat page on a phone), in both themes:
    // the line and its button are drawn under the last part on show, within the bubble.
    void hostileAnswerPictures_data() { test::addThemeRows(); }
    void hostileAnswerPictures() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        test::WholeApp app(phone ? QSize(390, 844) : QSize(1440, 900));
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        ChatView* view = openChat(app, phone);
        QVERIFY(view);
        QVERIFY(sendTurn(app, view, QStringLiteral("Mostrami le voci #ostile:righe")));
        AssistantMessage* answer = lastAnswer(view);
        QVERIFY(answer);
        auto* line = answer->findChild<QWidget*>(QStringLiteral("taglio"));
        QVERIFY(line);
        QVERIFY(app.passUntil([&] { return line->isVisible(); }));
        // The line in view, as the reader scrolled to the end of the answer.
        view->transcript()->setScrollPosition(view->transcript()->maximumScrollPosition());
        app.pass(400);
        const QImage shot = app.view.grab().toImage();
        const QRect lineArea = test::placeIn(line, &app.view);
        QVERIFY2(QRect(QPoint(), app.view.size()).contains(lineArea.center()),
                 "the line under the answer is out of view");
        QVERIFY(lineArea.right() <= test::placeIn(answer, &app.view).right());
        VERIFY_SHOT(test::themeFault(shot, dark));
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("chat-risposta-tagliata-%1-%2.png")
                                   .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    // One user talks with the assistant, leaves a file and some words pending and signs out;
    // the next user who signs in finds an empty chat with an engine of their own, and their
    // first turn carries neither the file, nor the words, nor the first user's conversation.
    void theNextUserStartsFromNothing() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString listino = folder.filePath(QStringLiteral("listino_riservato.txt"));
        {
            QFile file(listino);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Sconto riservato ai soci: 18%");
        }
        test::WholeApp app;
        app.platform.filePanels->openPaths = {listino};
        // The second user has no conversation of their own, so whatever the chat shows them
        // could only have come from the first.
        app.service.service().store().area(QStringLiteral("conversations"))["conversations"]["4"] =
            service::Json::array();

        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        ChatController& chat = app.container().notifier(chatControllerProvider);
        ChatView* view = openDrawer(app);
        QVERIFY(view);
        QVERIFY(app.passUntil([&] { return chat.state().engine == u"claude-code"; }));
        ChatInputEditor* editor = view->composer()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Come vanno i cantieri?"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(app.passUntil([&] {
            return !chat.state().isLoading && chat.state().sessionId &&
                   !app.sent(QStringLiteral("POST"), QString::fromLatin1(kChatPath)).isEmpty();
        }));
        const QString firstSession = *chat.state().sessionId;
        const int firstItems = int(chat.state().messages.size());
        QVERIFY(firstItems >= 2);

        view->composer()->attachMenu()->state().open();
        app.pass(400);
        VMenuItem* fromComputer =
            menuEntry(view->composer()->attachMenu()->state(), QStringLiteral("File dal computer"));
        QVERIFY(fromComputer);
        fromComputer->activate();
        QVERIFY(app.passUntil(
            [&] { return !chat.state().uploading && chat.state().attachments.size() == 1; }));
        QTest::keyClicks(editor, QStringLiteral("Confronta con il preventivo"));
        QCOMPARE(chat.input().text(), QStringLiteral("Confronta con il preventivo"));

        QVERIFY(signOutFromTheMenu(app));
        QVERIFY(app.signInPastSplash(demo::kOfficeEmail));

        const ChatState fresh = app.container().read(chatControllerProvider);
        QVERIFY(fresh.messages.isEmpty());
        QVERIFY(fresh.attachments.isEmpty());
        QCOMPARE(fresh.sessionId, std::nullopt);
        QCOMPARE(fresh.engine, std::nullopt);
        QCOMPARE(fresh.queued, 0);
        QVERIFY(chat.input().text().isEmpty());

        app.service.clearReceived();
        view = openDrawer(app);
        QVERIFY(view);
        QVERIFY(app.passUntil([&] { return chat.state().engine == u"mirasco"; }));
        app.pass(400);
        QVERIFY(chat.state().messages.isEmpty());
        QVERIFY(view->composer()->chipLabels().isEmpty());
        editor = view->composer()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Buongiorno"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(app.passUntil([&] {
            return !chat.state().isLoading &&
                   !app.sent(QStringLiteral("POST"), QString::fromLatin1(kChatPath)).isEmpty();
        }));
        const auto turns = app.sent(QStringLiteral("POST"), QString::fromLatin1(kChatPath));
        QCOMPARE(turns.size(), 1);
        const service::Json body = service::Json::parse(turns.first().body.toStdString());
        QVERIFY(!body.contains("sessionId"));
        const QString wire = QString::fromStdString(body["message"].get<std::string>());
        QVERIFY(wire.endsWith(QStringLiteral("Buongiorno")));
        QVERIFY(!wire.contains(QStringLiteral("Sconto riservato")));
        QVERIFY(!wire.contains(QStringLiteral("listino_riservato")));
        QVERIFY(!wire.contains(QStringLiteral("Confronta con il preventivo")));
        QVERIFY(chat.state().sessionId && *chat.state().sessionId != firstSession);
    }
};

VELLUTARA_WATCHED_TEST_MAIN(TestChatJourney, "chat journey")
#include "tst_chat_journey.moc"
