// The mailbox page over the stand-in mailbox: the first page and the reader it opens, paging
// and the merges of later and quiet reads, the read rule, drafts, deep links, single and bulk
// actions (the bin deleting for good only after asking, failed messages kept), the search
// debounce, the inbox badge, composing from the page's header, the phone layout, a mailbox
// list that fails or is empty, and a whole round of reading, replying, archiving and sending.

#include "controls/skeleton_list.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_text_field.h"
#include "fake_channels.h"
#include "kit/lazy_list.h"
#include "kit/url_encoding.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "mail_window.h"
#include "screens/mail/compose_window.h"
#include "screens/mail/mail_folder_pane.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/mail_rows.h"
#include "screens/mail/mail_screen.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "widgets/drive_attach_picker.h"

#include <QLineEdit>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

const QString kScreenMailbox = QStringLiteral("/api/webchat/connectors/microsoft365/3");
const QString kList = kScreenMailbox + QStringLiteral("/mail");
const QString kMarkByMail = QStringLiteral("/api/webchat/notifications/mark-read-by-mail");

// The inbox of "Ufficio tecnico", newest first.
const QString kVarianti = QStringLiteral("AAMkAGI2TG93AAA=");     // unread, notified
const QString kSopralluogo = QStringLiteral("AAMkAGI2TG94AAA=");  // unread, notified
const QString kCopertura = QStringLiteral("AAMkAGI2TG96AAA=");    // unread
const QString kSenzaOggetto = QStringLiteral("AAMkAGI2TG97AAA=");
const QString kPonteggio = QStringLiteral("AAMkAGI2TG95AAA/Rz+1Bw==");  // its notice read
const QString kVuoto = QStringLiteral("AAMkAGI2TG98AAA=");              // not important
const QString kDurc = QStringLiteral("AAMkAGI2TG99AAA=");

QString messagePath(const QString& id, const QString& tail = {}) {
    return kList + QLatin1Char('/') + kit::percentEncoded(id) + tail;
}

QStringList idsOf(const std::vector<Rec>& messages) {
    QStringList ids;
    for (const Rec& message : messages) ids << message.s("id");
    return ids;
}

QStringList screenToasts(QWidget* window) {
    QStringList toasts;
    for (const VToast* toast : window->findChildren<VToast*>())
        toasts << (toast->isError() ? QStringLiteral("!") : QString()) + toast->message();
    return toasts;
}

Json messageJson(const QString& id, const QString& subject, bool read = true) {
    return Json{{"id", id.toStdString()},
                {"subject", subject.toStdString()},
                {"from", Json{{"emailAddress",
                               Json{{"name", "Cantiere Nord"}, {"address", "nord@cantiere.it"}}}}},
                {"receivedDateTime", "2026-11-02T09:00:00Z"},
                {"bodyPreview", "Anteprima"},
                {"isRead", read}};
}

}  // namespace

class TestMailScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    std::unique_ptr<test::MailWindow> window_;

    service::Json& mailboxArea() { return window_->service.service().store().area("mailbox"); }
    service::Json& folderOf(const char* folder) { return mailboxArea()["folders"]["3"][folder]; }
    service::Json& inbox() {
        return window_->service.service().store().area("connectors")["microsoft365"]["mail"]["3"];
    }
    // A folder of `count` messages, newest first, ids "M0", "M1", ...
    void fillFolder(const char* folder, int count) {
        Json list = Json::array();
        for (int at = 0; at < count; ++at)
            list.push_back(
                messageJson(QStringLiteral("M%1").arg(at), QStringLiteral("Oggetto %1").arg(at)));
        folderOf(folder) = std::move(list);
    }

    MailScreen* open(MailScreenOptions options = {}) {
        auto* screen = window_->add(new MailScreen(std::move(options)));
        waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            return screen->accounts() && !screen->isLoading();
        });
        window_->playOut();
        return screen;
    }
    // The screen once a read it started has come back.
    bool listed(MailScreen* screen) {
        return waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            return !screen->isLoading() && !screen->isLoadingMore();
        });
    }
    QStringList toasts() const { return screenToasts(window_->scope.get()); }
    // Waits with the App's clock running, so fades and springs end.
    template <class Condition>
    bool onClock(Condition condition) {
        return waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            return bool(condition());
        });
    }
    // The compose window on show, its signature and document lists in.
    Compose* composeReady(MailScreen* screen) {
        onClock([&] {
            return screen->compose() && screen->compose()->isVisible() &&
                   !screen->compose()->isLoading() && !screen->compose()->preventivi().empty();
        });
        window_->playOut();
        return screen->compose();
    }
    // The reader of the open message once its conversation is in.
    MailReader* readerReady(MailScreen* screen) {
        onClock([&] { return screen->reader() && !screen->reader()->isLoading(); });
        window_->playOut();
        return screen->reader();
    }
    void fail(const char* method, const QString& path, int status = 500) {
        window_->service.addRule(Json{{"method", method},
                                      {"path", path.toStdString()},
                                      {"action", "status"},
                                      {"status", status}});
    }
    VButton* button(QWidget* root, const QString& label) const {
        return test::labelled<VButton>(root, label);
    }
    void press(QWidget* control) {
        QVERIFY(control);
        test::clickThroughWindow(control);
        window_->settle();
    }
    // Scrolled into view first, as a person would.
    void pressRow(MailScreen* screen, const QString& id) {
        // A toast in the corner would take the press.
        bool toasted = false;
        for (VToast* toast : window_->scope->findChildren<VToast*>()) {
            toast->dismiss();
            toasted = true;
        }
        if (toasted)
            window_->playOut();
        kit::LazyList* lazy = screen->list()->lazyList();
        MailRow* row = nullptr;
        for (int tries = 0; tries < 4; ++tries) {
            waitUntil([&] {
                window_->settle();
                return (row = screen->list()->rowFor(id)) != nullptr;
            });
            if (!row)
                lazy->setScrollPosition(tries == 0 ? 0 : lazy->maximumScrollPosition());
            else if (row->visibleRegion().boundingRect().height() < row->height())
                lazy->setScrollPosition(lazy->scrollPosition() + row->mapTo(lazy, QPoint()).y() -
                                        8);
            else
                break;
        }
        QVERIFY2(row, qPrintable(id));
        test::clickThroughWindow(row, QPoint(row->width() / 2, row->height() / 2));
        window_->settle();
    }
    // A confirmation's own button has a styled label, so it is matched by its text too.
    void pressInDialog(const QString& label) {
        window_->playOut();
        VDialogRoute* route = window_->openDialog();
        QVERIFY(route);
        VButton* pressed = nullptr;
        for (VButton* button : route->page()->findChildren<VButton*>()) {
            if (button->isVisible() &&
                (button->options().label == label || button->options().richLabel.contains(label)))
                pressed = button;
        }
        QVERIFY2(pressed, qPrintable(label));
        pressed->activate();
        window_->playOut();
    }
    int pageReads() const { return window_->sent("GET", kList).size(); }
    // Reads whose query has `key` = `value`; a null value counts those without the key.
    int readsOf(const QString& key, const QString& value) const {
        int reads = 0;
        for (const auto& request : window_->sent("GET", kList))
            reads += request.queryValue(key).value_or(QString()) == value ? 1 : 0;
        return reads;
    }

private Q_SLOTS:
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start(QSize(1280, 800)));
    }
    void cleanup() {
        window_.reset();
        platform_.reset();
    }

    // The first page of the inbox, 25 at a time; on a desktop its first message shows in the
    // reader without being marked read.
    void firstPage() {
        MailScreen* screen = open();
        QCOMPARE(screen->activeAccount(), std::optional<qint64>(test::MailWindow::kUfficio));
        const auto reads = window_->sent("GET", kList);
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().queryValue(QStringLiteral("folder")), QStringLiteral("inbox"));
        QCOMPARE(reads.first().queryValue(QStringLiteral("top")), QStringLiteral("25"));
        QCOMPARE(reads.first().queryValue(QStringLiteral("skip")), QStringLiteral("0"));
        QVERIFY(!reads.first().queryValue(QStringLiteral("search")));
        QCOMPARE(idsOf(screen->messages()).first(), kVarianti);
        QVERIFY(screen->openMessage());
        QVERIFY(screen->openMessage());
        QCOMPARE(screen->openMessage()->s("id"), kVarianti);
        QVERIFY(screen->reader() && screen->reader()->isVisible());
        QVERIFY(!screen->messages().front().b("isRead"));
        test::settle(300);
        QVERIFY(window_->sent(kMarkByMail).isEmpty());
        QVERIFY(window_->sent("POST", messagePath(kVarianti, QStringLiteral("/read"))).isEmpty());
        // The folder pane, the header's actions, the list title.
        QVERIFY(screen->folderPane() && screen->folderPane()->isVisible());
        QVERIFY(button(screen, QStringLiteral("Firma")));
        QVERIFY(button(screen, QStringLiteral("Nuovo messaggio")));
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("Arrivata")));
        QVERIFY(!button(screen, QStringLiteral("Carica altre email")));
    }

    // A sender, a subject and a preview of megabytes, as a hostile sender can make them: the
    // list lays out its rows and the open message shows, each line cut to its room.
    void hugeLinesInTheList() {
        const QString id = QStringLiteral("AAMkHugeLines=");
        Json huge = messageJson(id, QStringLiteral("Oggetto ").repeated(500'000), false);
        huge["from"]["emailAddress"]["name"] =
            QStringLiteral("Mittente ").repeated(250'000).toStdString();
        huge["bodyPreview"] = QStringLiteral("Anteprima ").repeated(400'000).toStdString();
        huge["body"] = Json{{"contentType", "text"}, {"content", "Corpo breve."}};
        inbox().insert(inbox().begin(), std::move(huge));
        MailScreen* screen = open();
        QVERIFY(listed(screen));
        MailRow* row = nullptr;
        QVERIFY(waitUntil([&] {
            window_->settle();
            return (row = screen->list()->rowFor(id)) != nullptr;
        }));
        QVERIFY(!row->grab().isNull());
        QVERIFY(row->accessibleName().startsWith(QStringLiteral("Mittente Mittente")));
        pressRow(screen, id);
        QVERIFY(readerReady(screen));
        QCOMPARE(screen->openMessage()->s("id"), id);
        QVERIFY(!window_->scope->grab().isNull());
    }

    // The "load more" button follows whether the last page was full; a next page that
    // repeats listed messages keeps one copy of each, where the new page puts it.
    void paging_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("more");
        QTest::newRow("25") << 25 << true;
        QTest::newRow("24") << 24 << false;
        QTest::newRow("none") << 0 << false;
    }
    void paging() {
        QFETCH(int, count);
        QFETCH(bool, more);
        fillFolder("archive", count);
        MailScreen* screen = open();
        screen->chooseFolder(QStringLiteral("archive"));
        QVERIFY(listed(screen));
        window_->playOut();
        QCOMPARE(int(screen->messages().size()), count);
        QCOMPARE(screen->moreAvailable(), more);
        QCOMPARE(bool(button(screen, QStringLiteral("Carica altre email"))), more);
        if (count == 0)
            QVERIFY(test::textsIn(screen).contains(QStringLiteral("Nessun messaggio qui.")));
        if (!more)
            return;

        // New mail arrives: the 25th message moves to the second page.
        Json& archive = folderOf("archive");
        archive.insert(archive.begin(),
                       messageJson(QStringLiteral("NEW"), QStringLiteral("Nuovo")));
        for (int at = 0; at < 10; ++at)
            archive.push_back(messageJson(QStringLiteral("X%1").arg(at), QStringLiteral("Altro")));
        // At the end of the list, where a person finds it.
        kit::LazyList* lazy = screen->list()->lazyList();
        lazy->setScrollPosition(lazy->maximumScrollPosition());
        window_->settle();
        press(button(screen, QStringLiteral("Carica altre email")));
        QVERIFY(listed(screen));
        QCOMPARE(window_->sent("GET", kList).last().queryValue(QStringLiteral("skip")),
                 QStringLiteral("25"));
        const QStringList ids = idsOf(screen->messages());
        QCOMPARE(ids.count(QStringLiteral("M24")), 1);
        QCOMPARE(ids.indexOf(QStringLiteral("M24")), 24);
        QCOMPARE(ids.size(), 24 + 11);
        QVERIFY(!screen->moreAvailable());

        // A quiet refresh with more than the first page: the fresh page on top, the rest kept
        // below it.
        archive.insert(archive.begin(),
                       messageJson(QStringLiteral("NEW2"), QStringLiteral("Nuovo")));
        window_->advance(MailScreen::kRefreshMs);
        QVERIFY(
            waitUntil([&] { return idsOf(screen->messages()).first() == QStringLiteral("NEW2"); }));
        QStringList after = idsOf(screen->messages());
        QCOMPARE(after.size(), int(archive.size()));
        QCOMPARE(after.last(), QStringLiteral("X9"));
        QCOMPARE(after.removeDuplicates(), 0);
    }

    // With only the first page loaded a quiet refresh makes the list exactly the fresh page;
    // it does nothing while a read runs.
    void quietRefresh() {
        MailScreen* screen = open();
        inbox().erase(inbox().begin() + 2);  // kCopertura, moved away on another device
        inbox().insert(inbox().begin(), messageJson(QStringLiteral("N1"), QStringLiteral("Nuova")));
        window_->advance(MailScreen::kRefreshMs);
        QVERIFY(
            waitUntil([&] { return idsOf(screen->messages()).first() == QStringLiteral("N1"); }));
        QVERIFY(!idsOf(screen->messages()).contains(kCopertura));
        QVERIFY(screen->openMessage());
        QCOMPARE(screen->openMessage()->s("id"), kVarianti);

        window_->service.addRule(Json{
            {"method", "GET"}, {"path", kList.toStdString()}, {"action", "delay"}, {"ms", 1500}});
        const int asked = pageReads();
        screen->chooseFolder(QStringLiteral("sentitems"));
        QVERIFY(waitUntil([&] { return pageReads() == asked + 1; }));
        QVERIFY(screen->isLoading());
        window_->advance(MailScreen::kRefreshMs);
        test::settle(100);
        QCOMPARE(pageReads(), asked + 1);
        QVERIFY(listed(screen));
    }

    // An answer for a folder no longer shown never reaches the list.
    void staleAnswerDropped() {
        MailScreen* screen = open();
        window_->service.addRule(Json{
            {"method", "GET"}, {"path", kList.toStdString()}, {"action", "delay"}, {"ms", 800}});
        screen->chooseFolder(QStringLiteral("junkemail"));
        screen->chooseFolder(QStringLiteral("sentitems"));
        QVERIFY(listed(screen));
        // The junk folder's answer, held back, arrives after the sent items'.
        QTest::qWait(1200);
        window_->settle();
        QCOMPARE(screen->folder(), QStringLiteral("sentitems"));
        const QStringList sent = idsOf(screen->messages());
        QCOMPARE(sent.size(), int(folderOf("sentitems").size()));
        for (const Json& junk : folderOf("junkemail"))
            QVERIFY(!sent.contains(QString::fromStdString(junk.value("id", std::string()))));
    }

    // Who gets marked read when opened: unread mail, read mail with an unread notice, mail
    // already marked in this run; read mail with nothing unread about it stays quiet.
    void readRule_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("marked");
        QTest::newRow("unread") << kCopertura << true;
        QTest::newRow("read, unread notice") << kSenzaOggetto << true;
        QTest::newRow("read, notice read") << kPonteggio << false;
        QTest::newRow("read, marked in this run") << kDurc << true;
        QTest::newRow("read, nothing") << kVuoto << false;
    }
    void readRule() {
        QFETCH(QString, id);
        QFETCH(bool, marked);
        Json& notices = window_->service.service().store().area("notifications")["notifications"];
        notices.push_back(Json{{"id", 9901},
                               {"type", "mail_ricevuta"},
                               {"category", "mail"},
                               {"payload", Json{{"mailId", kSenzaOggetto.toStdString()}}},
                               {"created_at", 1797237000000},
                               {"read_at", nullptr}});
        // The bells watch the mail notices wherever the page is shown.
        auto bells = window_->container().watch(mailNotificationsProvider, [] {});
        QVERIFY(waitUntil([&] { return bells.read().value().has_value(); }));
        window_->container().notifier(readMailIdsProvider).add(kDurc);
        MailScreen* screen = open();
        window_->service.clearReceived();
        pressRow(screen, id);
        QCOMPARE(screen->openMessage()->s("id"), id);
        const auto row = std::find_if(screen->messages().begin(), screen->messages().end(),
                                      [&](const Rec& m) { return m.s("id") == id; });
        QVERIFY(row->b("isRead"));
        const QString readPath = messagePath(id, QStringLiteral("/read"));
        if (marked) {
            QVERIFY(waitUntil([&] { return !window_->sent("POST", readPath).isEmpty(); }));
            QCOMPARE(window_->lastBody(kMarkByMail)["mailId"].get<std::string>(), id.toStdString());
            QVERIFY(window_->lastBody(readPath) == (Json{{"isRead", true}}));
            QVERIFY(window_->container().read(readMailIdsProvider).contains(id));
        } else {
            test::settle(400);
            QVERIFY(window_->sent(kMarkByMail).isEmpty());
            QVERIFY(window_->sent(readPath).isEmpty());
        }
    }

    // Drafts open nothing by themselves; a tapped draft opens the compose window on it and
    // is not marked read.
    void drafts() {
        MailScreen* screen = open();
        screen->chooseFolder(QStringLiteral("drafts"));
        QVERIFY(listed(screen));
        QVERIFY(!screen->openMessage());
        const QString draft =
            QString::fromStdString(folderOf("drafts")[0]["id"].get<std::string>());
        window_->service.clearReceived();
        pressRow(screen, draft);
        QVERIFY(screen->isComposing());
        QVERIFY(screen->compose() && screen->compose()->isDraft());
        QVERIFY(!screen->openMessage());
        test::settle(300);
        QVERIFY(window_->sent(kMarkByMail).isEmpty());
        // The header is the compose header now.
        QVERIFY(button(screen, QStringLiteral("Salva come bozza")));
        QVERIFY(!button(screen, QStringLiteral("Nuovo messaggio")));
    }

    // A link with a recipient and a message: the compose window first, the linked message in
    // the reader once it is closed; a link to a message that cannot be read says so.
    void deepLinks() {
        MailScreen* screen = open({.to = QStringLiteral("mario.rossi@esempio.it"),
                                   .openMailId = kSopralluogo,
                                   .accountId = test::MailWindow::kUfficio});
        QVERIFY(waitUntil([&] {
            return screen->openMessage() && screen->openMessage()->s("id") == kSopralluogo;
        }));
        QVERIFY(screen->isComposing());
        QVERIFY(onClock([&] { return screen->compose() && screen->compose()->isVisible(); }));
        QCOMPARE(screen->compose()->to()->text(), QStringLiteral("mario.rossi@esempio.it"));
        // The linked message was unread: opening it by link marks it.
        QVERIFY(waitUntil([&] {
            return !window_->sent("POST", messagePath(kSopralluogo, QStringLiteral("/read")))
                        .isEmpty();
        }));
        // Nothing typed beyond the link's recipient: "Chiudi" closes at once.
        press(button(screen, QStringLiteral("Chiudi")));
        QVERIFY(waitUntil([&] { return !screen->isComposing(); }));
        window_->playOut();
        QVERIFY(screen->reader() && screen->reader()->isVisible());
        QVERIFY(test::textsIn(screen->reader()).contains(QStringLiteral("Sopralluogo di venerdì")));

        fail("GET", messagePath(QStringLiteral("nessuna")), 404);
        MailScreen* broken = open({.openMailId = QStringLiteral("nessuna")});
        QVERIFY(waitUntil(
            [&] { return toasts().contains(QStringLiteral("!Impossibile aprire questa mail.")); }));
        QVERIFY(!broken->isComposing());
    }

    // One message from the reader: moved to the bin, or archived, each said; a failure says so
    // and keeps it listed.
    void singleActions() {
        MailScreen* screen = open();
        fail("POST", messagePath(kVarianti, QStringLiteral("/archive")));
        press(button(readerReady(screen), QStringLiteral("Archivia")));
        QVERIFY(waitUntil(
            [&] { return toasts().contains(QStringLiteral("!Archiviazione non riuscita.")); }));
        QVERIFY(idsOf(screen->messages()).contains(kVarianti));

        press(button(readerReady(screen), QStringLiteral("Archivia")));
        QVERIFY(
            waitUntil([&] { return toasts().contains(QStringLiteral("Messaggio archiviato.")); }));
        QVERIFY(!idsOf(screen->messages()).contains(kVarianti));
        QVERIFY(!screen->openMessage());
        QCOMPARE(QString::fromStdString(folderOf("archive")[0]["id"].get<std::string>()),
                 kVarianti);

        pressRow(screen, kSopralluogo);
        press(button(readerReady(screen), QStringLiteral("Elimina")));
        QVERIFY(
            waitUntil([&] { return toasts().contains(QStringLiteral("Spostata nel cestino.")); }));
        QVERIFY(!idsOf(screen->messages()).contains(kSopralluogo));
        QCOMPARE(QString::fromStdString(folderOf("deleteditems")[0]["id"].get<std::string>()),
                 kSopralluogo);
    }

    // In the bin a delete is for good: the page asks first, nothing is sent when the user
    // declines, and the toast says the message is gone for good, alone or in bulk.
    void binDeletesForGood() {
        for (const char* id : {"B1", "B2", "B3"})
            folderOf("deleteditems")
                .push_back(messageJson(QString::fromLatin1(id), QStringLiteral("Cestinata")));
        MailScreen* screen = open();
        screen->chooseFolder(QStringLiteral("deleteditems"));
        QVERIFY(listed(screen));
        pressRow(screen, QStringLiteral("B1"));
        press(button(readerReady(screen), QStringLiteral("Elimina")));
        pressInDialog(QStringLiteral("Annulla"));
        test::settle(200);
        QVERIFY(window_->sent("DELETE", messagePath(QStringLiteral("B1"))).isEmpty());

        press(button(readerReady(screen), QStringLiteral("Elimina")));
        pressInDialog(QStringLiteral("Elimina definitivamente"));
        QVERIFY(waitUntil([&] {
            return toasts().contains(QStringLiteral("Messaggio eliminato definitivamente."));
        }));
        QVERIFY(!toasts().contains(QStringLiteral("Spostata nel cestino.")));
        QVERIFY(!idsOf(screen->messages()).contains(QStringLiteral("B1")));
        QCOMPARE(int(folderOf("deleteditems").size()), 2);

        screen->toggleSelected(QStringLiteral("B2"));
        screen->toggleSelected(QStringLiteral("B3"));
        window_->playOut();
        press(test::labelled<VIconButton>(screen, QStringLiteral("Elimina")));
        pressInDialog(QStringLiteral("Elimina definitivamente"));
        QVERIFY(waitUntil([&] {
            return toasts().contains(QStringLiteral("2 messaggi eliminati definitivamente."));
        }));
        QCOMPARE(int(folderOf("deleteditems").size()), 0);
        QVERIFY(screen->selection().isEmpty());
    }

    // A bulk action sends one request per selected message that is loaded; those the service
    // refused stay listed and selected, the rest leave; the toast counts the failures.
    void bulkActions() {
        MailScreen* screen = open();
        for (const QString& id : {kVarianti, kSopralluogo, kCopertura}) {
            MailRow* row = screen->list()->rowFor(id);
            QVERIFY(row);
            test::clickThroughWindow(row->avatar());
            window_->settle();
        }
        window_->playOut();
        QCOMPARE(screen->selection().size(), 3);
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("3 selezionati")));
        fail("DELETE", messagePath(kSopralluogo));
        press(test::labelled<VIconButton>(screen, QStringLiteral("Elimina")));
        QVERIFY(waitUntil([&] {
            return toasts().contains(QStringLiteral("!Operazione non riuscita per 1 messaggio."));
        }));
        QCOMPARE(window_->sent("DELETE", messagePath(kVarianti)).size(), 1);
        QCOMPARE(window_->sent("DELETE", messagePath(kCopertura)).size(), 1);
        QStringList ids = idsOf(screen->messages());
        QVERIFY(!ids.contains(kVarianti) && !ids.contains(kCopertura));
        QVERIFY(ids.contains(kSopralluogo));
        QCOMPARE(screen->selection(), QSet<QString>{kSopralluogo});

        // Tried again, it goes.
        window_->playOut();
        press(test::labelled<VIconButton>(screen, QStringLiteral("Elimina")));
        QVERIFY(waitUntil(
            [&] { return toasts().contains(QStringLiteral("1 messaggio spostato nel cestino.")); }));
        QVERIFY(screen->selection().isEmpty());

        // The bulk check box: some selected → exactly the visible ones; all → none.
        screen->toggleSelected(kDurc);
        window_->playOut();
        press(test::labelled<VCheckbox>(screen, QStringLiteral("Seleziona tutti")));
        window_->playOut();
        QCOMPARE(screen->selection().size(), int(screen->visible().size()));
        press(test::labelled<VCheckbox>(screen, QStringLiteral("Seleziona tutti")));
        window_->playOut();
        QVERIFY(screen->selection().isEmpty());

        // A selection survives a change of folder; the action counts only loaded messages.
        screen->toggleSelected(kDurc);
        screen->chooseFolder(QStringLiteral("sentitems"));
        QVERIFY(listed(screen));
        window_->playOut();
        QCOMPARE(screen->selection(), QSet<QString>{kDurc});
        window_->service.clearReceived();
        press(test::labelled<VIconButton>(screen, QStringLiteral("Archivia")));
        QVERIFY(
            waitUntil([&] { return toasts().contains(QStringLiteral("0 messaggi archiviati.")); }));
        QVERIFY(screen->selection().isEmpty());
        QVERIFY(window_->sent("POST", messagePath(kDurc, QStringLiteral("/archive"))).isEmpty());
    }

    // One read 400 ms after the last keystroke, trimmed; an emptied box reads without search.
    void searchDebounce() {
        MailScreen* screen = open();
        // The quiet refresh may read meanwhile; only searched reads and reloads count here.
        const QString search = QStringLiteral("search");
        const int plain = readsOf(search, QString());
        const int total = pageReads();
        QWidget* editor = screen->scaffold()->searchBox()->editor();
        QTest::keyClicks(editor, QStringLiteral("  ponte"));
        window_->advance(MailScreen::kSearchMs - 100);
        QTest::keyClicks(editor, QStringLiteral("ggio "));
        window_->advance(MailScreen::kSearchMs - 1);
        window_->settle();
        QCOMPARE(pageReads() - total, readsOf(search, QString()) - plain);
        window_->advance(2);
        QVERIFY(listed(screen));
        QCOMPARE(readsOf(search, QStringLiteral("ponteggio")), 1);
        QCOMPARE(pageReads() - total - (readsOf(search, QString()) - plain), 1);
        QCOMPARE(screen->searchText(), QStringLiteral("ponteggio"));
        QVERIFY(idsOf(screen->messages()).contains(kPonteggio));
        QVERIFY(screen->messages().size() < inbox().size());

        press(screen->scaffold()->searchBox()->clearButton());
        window_->advance(MailScreen::kSearchMs);
        QVERIFY(listed(screen));
        QVERIFY(!window_->sent("GET", kList).last().queryValue(search));
        QVERIFY(screen->searchText().isEmpty());
        QCOMPARE(int(screen->messages().size()), int(inbox().size()));
    }

    // The inbox badge counts the inbox, from the mailbox's own count, whichever folder is
    // listed, and drops once a message is read.
    void inboxBadge() {
        folderOf("junkemail") =
            Json::array({messageJson(QStringLiteral("J1"), QStringLiteral("Spam"), false),
                         messageJson(QStringLiteral("J2"), QStringLiteral("Spam"), false)});
        MailScreen* screen = open();
        FolderPane* pane = screen->folderPane();
        QVERIFY(waitUntil([&] { return pane->inputs().unreadCount == 3; }));
        screen->chooseFolder(QStringLiteral("junkemail"));
        QVERIFY(listed(screen));
        test::settle(200);
        QCOMPARE(pane->inputs().unreadCount, 3);
        QCOMPARE(pane->entry(QStringLiteral("Arrivata"))->count(), 3);

        screen->chooseFolder(QStringLiteral("inbox"));
        QVERIFY(listed(screen));
        pressRow(screen, kCopertura);
        QVERIFY(waitUntil([&] { return pane->inputs().unreadCount == 2; }));
    }

    // The compose window from the header; "Chiudi" over typed text asks first; a sent message
    // lists the sent items at once and again, quietly, 2.5 s later unless the user moved on.
    void composing() {
        MailScreen* screen = open();
        press(button(screen, QStringLiteral("Nuovo messaggio")));
        Compose* compose = composeReady(screen);
        QVERIFY(compose);
        QVERIFY(!button(screen, QStringLiteral("Nuovo messaggio")));
        compose->subject()->setText(QStringLiteral("Consegna materiali"));
        window_->settle();
        press(button(screen, QStringLiteral("Chiudi")));
        pressInDialog(QStringLiteral("Annulla"));
        QVERIFY(screen->isComposing());
        QCOMPARE(compose->subject()->text(), QStringLiteral("Consegna materiali"));

        QVERIFY(!button(screen, QStringLiteral("Invia"))->options().onPressed);
        compose->to()->setText(QStringLiteral("magazzino@edilferri.it"));
        window_->settle();
        QVERIFY(onClock([&] {
            return button(screen, QStringLiteral("Invia")) &&
                   button(screen, QStringLiteral("Invia"))->options().onPressed;
        }));
        press(button(screen, QStringLiteral("Invia")));
        QVERIFY(waitUntil([&] {
            return !screen->isComposing() && screen->folder() == QStringLiteral("sentitems");
        }));
        QVERIFY(listed(screen));
        QCOMPARE(folderOf("sentitems")[0]["subject"].get<std::string>(),
                 std::string("Consegna materiali"));
        QCOMPARE(screen->messages().front().s("subject"), QStringLiteral("Consegna materiali"));
        const QString folder = QStringLiteral("folder");
        const QString sentItems = QStringLiteral("sentitems");
        int reads = readsOf(folder, sentItems);
        window_->advance(MailScreen::kAfterComposeMs + 50);
        QVERIFY(waitUntil([&] { return readsOf(folder, sentItems) == reads + 1; }));

        // Moved to another folder meanwhile: no late refresh.
        press(button(screen, QStringLiteral("Nuovo messaggio")));
        QVERIFY(composeReady(screen));
        screen->compose()->to()->setText(QStringLiteral("magazzino@edilferri.it"));
        screen->compose()->subject()->setText(QStringLiteral("Ritiro bancali"));
        window_->settle();
        QVERIFY(onClock([&] {
            return button(screen, QStringLiteral("Invia")) &&
                   button(screen, QStringLiteral("Invia"))->options().onPressed;
        }));
        press(button(screen, QStringLiteral("Invia")));
        QVERIFY(waitUntil([&] { return !screen->isComposing(); }));
        QVERIFY(listed(screen));
        screen->chooseFolder(QStringLiteral("inbox"));
        QVERIFY(listed(screen));
        reads = readsOf(folder, sentItems);
        window_->advance(MailScreen::kAfterComposeMs + 50);
        test::settle(200);
        QCOMPARE(readsOf(folder, sentItems), reads);
    }

    // The phone: no folder pane, no header actions, nothing opened by itself; a tapped message
    // replaces the list until the back button named after the folder.
    void phone() {
        window_.reset();
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start(QSize(390, 800)));
        MailScreen* screen = open();
        QVERIFY(!screen->folderPane());
        QVERIFY(!button(screen, QStringLiteral("Firma")));
        QVERIFY(!button(screen, QStringLiteral("Nuovo messaggio")));
        QVERIFY(!screen->openMessage());
        QVERIFY(button(screen, QStringLiteral("Scrivi")));
        pressRow(screen, kVarianti);
        window_->playOut();
        QVERIFY(screen->openMessage());
        QCOMPARE(screen->openMessage()->s("id"), kVarianti);
        VButton* back = button(screen, QStringLiteral("Arrivata"));
        QVERIFY(back);
        QVERIFY(!screen->list()->isVisible());
        QVERIFY(!button(screen, QStringLiteral("Scrivi")));
        press(back);
        window_->playOut();
        QVERIFY(!screen->openMessage());
        QVERIFY(screen->list()->isVisible());

        // The folder picker lists the folders and the signature.
        VButton* picker = button(screen, QStringLiteral("Arrivata"));
        QVERIFY(picker);
        press(picker);
        window_->playOut();
        QStringList items;
        for (VMenuItem* item : window_->scope->findChildren<VMenuItem*>())
            if (item->isVisible())
                items << item->options().label;
        QCOMPARE(items, (QStringList{"Arrivata", "Inviata", "Bozze", "Archiviate",
                                     "Posta indesiderata", "Cestino", "Firma"}));
    }

    // The mailbox list: a failure with its retry, then an empty list that says how to link one
    // and leaves the timer idle.
    void accounts() {
        const QString path = QStringLiteral("/api/webchat/connectors/microsoft365/accounts");
        fail("GET", path);
        auto* screen = window_->add(new MailScreen);
        QVERIFY(waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            return screen->accountsView()->shown() == StatusViewBase::Shown::error;
        }));
        QVERIFY(!button(screen, QStringLiteral("Nuovo messaggio")));
        window_->service.service().store().area("connectors")["microsoft365"]["accounts"]["1"] =
            Json::array();
        window_->playOut();
        press(screen->accountsView()->retryButton());
        QVERIFY(waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            return screen->accountsView()->shown() == StatusViewBase::Shown::empty;
        }));
        window_->playOut();
        QVERIFY(
            test::textsIn(screen).contains(QStringLiteral("Nessuna casella Outlook collegata")));
        QVERIFY(!button(screen, QStringLiteral("Nuovo messaggio")));
        QVERIFY(!button(screen, QStringLiteral("Firma")));
        window_->advance(MailScreen::kRefreshMs + 100);
        test::settle(200);
        QCOMPARE(pageReads(), 0);
    }

    // The whole round: a message read (and marked), answered with a drive file attached and
    // kept as a draft, one archived, the draft sent from the drafts; the service holds it all.
    void wholeRound() {
        MailScreen* screen = open();
        pressRow(screen, kCopertura);
        QVERIFY(waitUntil([&] {
            return window_->service.service().store().area(
                       "connectors")["microsoft365"]["readMails"]["3"][kCopertura.toStdString()] ==
                   true;
        }));
        QVERIFY(screen->messages().at(2).b("isRead"));

        press(button(screen, QStringLiteral("Nuovo messaggio")));
        Compose* compose = composeReady(screen);
        QVERIFY(compose);
        // To the sender of the message read.
        const QString sender = screen->openMessage()->o("from")->o("emailAddress")->s("address");
        QVERIFY(!sender.isEmpty());
        compose->to()->setText(sender);
        compose->subject()->setText(QStringLiteral("RE: copertura capannone"));
        compose->body()->setText(QStringLiteral("In allegato le note del sopralluogo."));
        press(button(compose, QStringLiteral("Da Drive")));
        DriveAttachPicker* picker = nullptr;
        QVERIFY(waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            VDialogRoute* route = window_->openDialog();
            picker = route ? route->page()->findChild<DriveAttachPicker*>() : nullptr;
            return picker && !picker->isLoading() && picker->items();
        }));
        window_->playOut();
        auto* entries = picker->findChild<kit::LazyList*>(QStringLiteral("entries"));
        bool ticked = false;
        for (int row = 0; entries && row < entries->rowCount(); ++row) {
            auto* item = qobject_cast<VMenuItem*>(entries->rowWidget(row));
            if (item && item->options().label == QStringLiteral("Note riunione.txt")) {
                item->activate();
                ticked = true;
            }
        }
        QVERIFY(ticked);
        window_->settle();
        test::labelled<VButton>(window_->openDialog()->page(), QStringLiteral("Allega 1"))
            ->activate();
        QVERIFY(waitUntil([&] {
            window_->advance(test::StandInApp::kFrame);
            return compose->files().size() == 1;
        }));
        window_->playOut();
        press(button(screen, QStringLiteral("Salva come bozza")));
        QVERIFY(waitUntil([&] {
            return !screen->isComposing() && screen->folder() == QStringLiteral("drafts");
        }));
        QVERIFY(listed(screen));
        const std::string draftId = folderOf("drafts")[0]["id"].get<std::string>();
        QCOMPARE(folderOf("drafts")[0]["subject"].get<std::string>(),
                 std::string("RE: copertura capannone"));
        QCOMPARE(mailboxArea()["attachments"][draftId][0]["name"].get<std::string>(),
                 std::string("Note riunione.txt"));

        // Archived from the inbox meanwhile.
        screen->chooseFolder(QStringLiteral("inbox"));
        QVERIFY(listed(screen));
        pressRow(screen, kDurc);
        press(button(readerReady(screen), QStringLiteral("Archivia")));
        QVERIFY(
            waitUntil([&] { return toasts().contains(QStringLiteral("Messaggio archiviato.")); }));
        QCOMPARE(QString::fromStdString(folderOf("archive")[0]["id"].get<std::string>()), kDurc);

        // The draft, continued and sent.
        screen->chooseFolder(QStringLiteral("drafts"));
        QVERIFY(listed(screen));
        pressRow(screen, QString::fromStdString(draftId));
        QVERIFY(onClock([&] {
            return screen->compose() && !screen->compose()->isLoading() &&
                   screen->compose()->to()->text() == sender;
        }));
        window_->settle();
        QVERIFY(onClock([&] {
            return button(screen, QStringLiteral("Invia")) &&
                   button(screen, QStringLiteral("Invia"))->options().onPressed;
        }));
        press(button(screen, QStringLiteral("Invia")));
        QVERIFY(waitUntil([&] {
            return !screen->isComposing() && screen->folder() == QStringLiteral("sentitems");
        }));
        QVERIFY(listed(screen));
        bool sent = false;
        for (const Json& message : folderOf("sentitems"))
            sent = sent || message.value("id", std::string()) == draftId;
        QVERIFY(sent);
        for (const Json& message : folderOf("drafts"))
            QVERIFY(message.value("id", std::string()) != draftId);
        QVERIFY(idsOf(screen->messages()).contains(QString::fromStdString(draftId)));
    }
};

VELLUTARA_TEST_MAIN(TestMailScreen)
#include "tst_mail_screen.moc"
