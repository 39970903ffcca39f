// What goes with a chat turn, against the stand-in service: files read to text one after the
// other (chips one by one, refusals, failed requests and unreadable answers collected into one
// line, the cut text's note, the size cap, a new chat during an upload), reading a file from
// disk measured first, the block the attachments put before the user's words, removal by id,
// and the mail picker with none, one and two Microsoft 365 accounts, failed reads, and its
// pictures light and dark.

#include "chat/attach_picker.h"
#include "chat/chat_attachments.h"
#include "chat/chat_controller.h"
#include "chat_session.h"
#include "controls/tone_text.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_spinner.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "dialogs.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "service_session.h"
#include "shots.h"
#include "store.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "test_control.h"
#include "test_wait.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;
using vellutara::kit::AnimationDriver;

namespace {

const QString kAttach = QStringLiteral("/api/webchat/claude-code/attach");
const QString kAccounts = QStringLiteral("/api/webchat/connectors/microsoft365/accounts");
// The number in the path is the account's id, so the requests received on each path tell which
// mailbox has been read, or that none has.
const QString kMailOf3 = QStringLiteral("/api/webchat/connectors/microsoft365/3/mail");
const QString kMailOf4 = QStringLiteral("/api/webchat/connectors/microsoft365/4/mail");
// Three frames and the dialog's entry time: advancing by this leaves the dialog at rest in its
// final place.
constexpr int kOpened = 3 * AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs;

ChatUploadFile file(const char* name, const QByteArray& bytes) {
    return {bytes, QString::fromUtf8(name)};
}

// Writes an attachment out as one line, so that whole lists compare at once and a failure prints
// what was attached. The id is left out because it differs at each run; tests that care about it
// check it apart.
QString attachmentText(const ChatAttachmentPtr& attachment) {
    if (const auto* local = dynamic_cast<const LocalAttachment*>(attachment.get()))
        return QStringLiteral("%1 | %2 | %3 | %4")
            .arg(local->name, local->text,
                 local->truncated ? QStringLiteral("cut") : QStringLiteral("whole"))
            .arg(local->totalChars);
    // What is not a LocalAttachment is taken for a mail without a check, so a further kind of
    // attachment needs a branch of its own before this line.
    const auto* mail = static_cast<const MailAttachment*>(attachment.get());
    return QStringLiteral("mail %1 | %2").arg(mail->mailId, mail->subject);
}

QStringList attachmentText(const QList<ChatAttachmentPtr>& attachments) {
    QStringList lines;
    for (const ChatAttachmentPtr& attachment : attachments) lines << attachmentText(attachment);
    return lines;
}

// Lowercase digits only, and exactly as many as asked: the tests expect 16 for a file and 12 for a
// mail. The expression is compiled once and kept.
bool isHexId(const QString& id, int digits) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    return id.size() == digits && hex.match(id).hasMatch();
}

// The shape in which the service stores an account: the address sits inside "config", not beside
// the label.
Json account(qint64 id, const char* label, const char* email) {
    return Json{{"id", id}, {"label", label}, {"config", {{"email", email}}}, {"status", "attivo"}};
}

}  // namespace

// Each test, and each row of a table, gets its own signed-in session from init(), so stored data,
// rules and received requests do not pass from one to the next. The upload tests call the
// session's controller and read state() afterwards; the picker tests first fill the service's
// store, then open a Picker, whose window has a provider scope of its own. Only the animation
// clock is shared, and it is manual until cleanupTestCase().
class TestAttachments : public QObject, test::ChatSession {
    Q_OBJECT

    QList<service::ReceivedRequest> sent(const QString& path) const {
        // The path is compared without the query, whose values are read through queryValue().
        return receivedWhere([&](const auto& request) { return request.path == path; });
    }
    // Gives a reference into the running service's data: what a test writes here is what the
    // service answers from then on, so it has to be written before the request it is meant for.
    Json& store(const char* area) {
        return session_->service.service().store().area(QString::fromLatin1(area));
    }

    // The picker opened in a window of `tokens` over the session's client.
    struct Picker {
        VThemeScope scope;
        test::Backdrop* page = new test::Backdrop;

        Picker(test::ServiceSession& session, const VTokens& tokens) : scope(tokens) {
            kit::ProviderScope::installRoot(
                &scope, {apiClientProvider.overrideWithValue(session.client.get())});
            scope.setChild(page);
            scope.resize(900, 640);
            scope.show();
            test::settle(0, 3);
            // The task is not awaited: the dialog has to stay open while the test works it, and
            // the constructor must return in the meantime.
            QCoro::Task<> picking = showAttachPicker(page);
            Q_UNUSED(picking);
            advance(kOpened);
        }
        void advance(int ms) {
            AnimationDriver::instance().advance(ms);
            test::settle(0, 3);
            // Qt does not always deliver deferred deletions while it processes other events, so
            // they are sent explicitly. Otherwise a dialog already closed could still be found by
            // route().
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        VDialogRoute* route() const { return test::openDialog(&scope); }
        QWidget* dialog() const { return route() ? route()->page() : nullptr; }
        // Read through the window's own scope, where the picker puts the chosen mail; the suite's
        // state() reads the session's container instead.
        ChatState state() { return kit::ProviderScope::of(page).read(chatControllerProvider); }

        QStringList accountEntries() const {
            QStringList labels;
            if (!dialog())
                return labels;
            // Hidden entries are left out, so an empty list means that no account menu is on view,
            // whether or not its widgets still exist.
            for (const VMenuItem* item : dialog()->findChildren<VMenuItem*>()) {
                if (item->isVisible())
                    labels << item->options().label;
            }
            return labels;
        }
        // Needs an open dialog; gives null when no visible entry has this label.
        VMenuItem* accountEntry(const QString& label) const {
            for (VMenuItem* item : dialog()->findChildren<VMenuItem*>()) {
                if (item->isVisible() && item->options().label == label)
                    return item;
            }
            return nullptr;
        }
        QList<VListRow*> mailRows() const {
            QList<VListRow*> rows;
            auto* list =
                dialog() ? dialog()->findChild<kit::LazyList*>(QStringLiteral("mails")) : nullptr;
            // Keeps one element for each row of the list, null where the row has no widget at the
            // moment, so positions match those of the mails. Without a dialog or before the list
            // exists the result is empty, which is what the waits for mails rely on.
            for (int row = 0; list && row < list->rowCount(); ++row)
                rows << qobject_cast<VListRow*>(list->rowWidget(row));
            return rows;
        }
        // Each mail as its subject, and its sender when one is shown under it.
        QStringList mails() const {
            QStringList shown;
            for (const VListRow* row : mailRows()) {
                // A row without a widget is shown as "?", so it spoils a comparison in its place
                // instead of shifting the mails after it.
                if (!row) {
                    shown << QStringLiteral("?");
                    continue;
                }
                const QString sender = row->accessibleDescription();
                shown << (sender.isEmpty()
                              ? row->accessibleName()
                              : row->accessibleName() + QStringLiteral(" / ") + sender);
            }
            return shown;
        }
        bool spinning() const {
            // Only a visible spinner counts: one may remain in the tree, hidden, after the reading
            // has ended. The dialog must be open.
            for (const VSpinner* spinner : dialog()->findChildren<VSpinner*>()) {
                if (spinner->isVisible())
                    return true;
            }
            return false;
        }
        bool shows(const QString& text) const {
            // dialog() is tested first so that a closed dialog gives false. After that both
            // lookups must find the text.
            return dialog() && test::textsIn(dialog()).contains(text) &&
                   test::labelled(dialog(), text) != nullptr;
        }
        bool waitFor(const std::function<bool()>& done) {
            return waitUntil([&] {
                // The service's answers come in through the event loop, so the window is settled
                // at each attempt before the condition is read.
                test::settle(0, 2);
                return done();
            });
        }
    };

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }
    // The driver outlives this suite in the process, so the real clock is put back for whatever
    // runs after it.
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }
    void init() { QVERIFY(startSession()); }
    void cleanup() { endSession(); }

    // Files go one at a time with their base64 content; each read file becomes a chip at once,
    // a refused one leaves its name and the service's reason, and the others still attach.
    void uploadAttachesEachFileAsItIsRead() {
        QList<int> chipsWhileUploading;
        const auto watching = session_->container->listen(
            chatControllerProvider,
            [&chipsWhileUploading](const std::optional<ChatState>&, const ChatState& next) {
                // Other changes (the stored preferences arriving) may come in between.
                const int chips = int(next.attachments.size());
                // Keeps a count only when it differs from the one before, and only during the
                // upload. The three files below give 0 at the start, 1 after the first, nothing
                // new for the refused one, and 2 after the last.
                if (next.uploading &&
                    (chipsWhileUploading.isEmpty() || chipsWhileUploading.constLast() != chips))
                    chipsWhileUploading << chips;
            });
        const QByteArray computo = QByteArrayLiteral("Voce;Quantità\nScavo;120 m³\n");
        runTask(chat().uploadLocal({file("computo.csv", computo),
                                    file("foto.bin", QByteArray("\x89PNG\r\n", 6)),
                                    file("note.txt", QByteArrayLiteral("Portare il DURC."))}));

        const ChatState after = state();
        // The total is in characters, not bytes: the accented letter and the raised 3 of the first
        // file take two bytes each in UTF-8 but count as one, so the expected number is taken from
        // the decoded text.
        QCOMPARE(attachmentText(after.attachments),
                 (QStringList{QStringLiteral("computo.csv | %1 | whole | %2")
                                  .arg(QString::fromUtf8(computo))
                                  .arg(QString::fromUtf8(computo).size()),
                              QStringLiteral("note.txt | Portare il DURC. | whole | 16")}));
        QCOMPARE(after.uploadError, QStringLiteral("foto.bin: Formato non supportato."));
        QVERIFY(!after.uploading);
        QCOMPARE(chipsWhileUploading, (QList<int>{0, 1, 2}));
        for (const ChatAttachmentPtr& chip : after.attachments) QVERIFY(isHexId(chip->id, 16));
        QVERIFY(after.attachments[0]->id != after.attachments[1]->id);

        const auto requests = sent(kAttach);
        // Three requests for two chips: the refusal of the second file comes from the service,
        // which did receive it.
        QCOMPARE(requests.size(), 3);
        const Json first = Json::parse(requests[0].body.toStdString());
        QCOMPARE(QString::fromStdString(first["name"].get<std::string>()),
                 QStringLiteral("computo.csv"));
        QCOMPARE(QByteArray::fromStdString(first["contentBase64"].get<std::string>()),
                 computo.toBase64());
        QCOMPARE(Json::parse(requests[1].body.toStdString())["name"].get<std::string>(),
                 std::string("foto.bin"));
    }

    // A long text comes back cut; its block ends with the note of how much of it there is.
    void truncatedTextCarriesItsNote() {
        // Lowers the service's own cap for this test, so that a short text is already too long.
        store("chat_attachments")["maxChars"] = 100;
        // Twelve characters 21 times make 252, cut to 250. They are all ASCII, so cutting bytes,
        // as left(100) does below, is the same as cutting characters.
        const QByteArray text = QByteArray("Capitolato. ").repeated(21).left(250);
        runTask(chat().uploadLocal({file("capitolato.md", text)}));
        const ChatState after = state();
        QCOMPARE(after.attachments.size(), 1);
        const auto* local = dynamic_cast<const LocalAttachment*>(after.attachments[0].get());
        QVERIFY(local);
        QVERIFY(local->truncated);
        QCOMPARE(local->text, QString::fromUtf8(text.left(100)));
        QCOMPARE(local->totalChars, qint64(250));
        const QStringList lines =
            ChatController::_preamble(after.attachments).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("[File allegato: capitolato.md]"));
        // The block, a blank line, "---", a blank line, and where the user's text begins.
        QCOMPARE(lines.mid(lines.size() - 5),
                 (QStringList{QStringLiteral("[NOTA: testo troncato a 100 di 250 caratteri "
                                             "totali]"),
                              QString(), QStringLiteral("---"), QString(), QString()}));
        // A cut text is still a file that was read, so it does not count as a failure.
        QVERIFY(!after.uploadError);
    }

    // Whatever fails, the line names the file and says why; the next file is still read.
    void uploadFailures_data() {
        // The rules leave out the method and the path, which are the same for all rows and are
        // added by the test.
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("line");
        QTest::newRow("service error") << QByteArray(R"({"action":"status","status":500,
                              "body":{"message":"Errore interno del server"}})")
                                       << QStringLiteral("a.txt: Errore interno del server");
        QTest::newRow("refused without a reason")
            << QByteArray(R"({"action":"status","status":200,"body":{"ok":false}})")
            << QStringLiteral("a.txt: Lettura del file fallita.");
        // Only a true boolean counts as success: the string "yes" is a failure even with a text
        // beside it. Since the error is null, the general sentence takes the place of the reason.
        QTest::newRow("ok is not true") << QByteArray(R"({"action":"status","status":200,
                              "body":{"ok":"yes","text":"x","error":null}})")
                                        << QStringLiteral("a.txt: Lettura del file fallita.");
        QTest::newRow("answer not an object")
            << QByteArray(R"({"action":"status","status":200,"body":[1,2]})")
            << QStringLiteral("a.txt: Lettura del file fallita.");
        // A number given as the reason is written out as text.
        QTest::newRow("a reason that is not text")
            << QByteArray(R"({"action":"status","status":200,"body":{"ok":false,"error":404}})")
            << QStringLiteral("a.txt: 404");
    }
    void uploadFailures() {
        QFETCH(QByteArray, rule);
        QFETCH(QString, line);
        Json control = Json::parse(rule.toStdString());
        control["method"] = "POST";
        control["path"] = kAttach.toStdString();
        // The rule is meant for the first upload alone: b.txt goes to the same path and is
        // expected to be read as usual.
        session_->service.addRule(control);
        runTask(chat().uploadLocal(
            {file("a.txt", QByteArrayLiteral("uno")), file("b.txt", QByteArrayLiteral("due"))}));
        const ChatState after = state();
        QCOMPARE(after.uploadError, line);
        QCOMPARE(attachmentText(after.attachments),
                 QStringList{QStringLiteral("b.txt | due | whole | 3")});

        // A new upload starts without the old failures.
        runTask(chat().uploadLocal({file("c.txt", QByteArrayLiteral("tre"))}));
        QVERIFY(!state().uploadError);
        // The chips add up from one upload to the next, b.txt and then c.txt, while the failure
        // line belongs to the latest upload.
        QCOMPARE(state().attachments.size(), 2);
    }

    // Several failures in one line, in the files' order; a file over the cap is never encoded
    // nor sent.
    void failureLinesAndTheSizeCap() {
        // One byte over the limit, and otherwise readable text, so the size is the one reason left
        // to refuse it.
        QByteArray large(kMaxUploadBytes + 1, 'x');
        runTask(chat().uploadLocal({file("vuoto.txt", QByteArray()), file("enorme.txt", large),
                                    file("ok.txt", QByteArrayLiteral("ok"))}));
        // The two refusals come from different places but read alike: the empty file was sent and
        // refused by the service, the large one was stopped before sending. The names gathered
        // below show the difference.
        QCOMPARE(state().uploadError,
                 QStringLiteral("vuoto.txt: Il file è vuoto. — enorme.txt: File troppo grande: "
                                "il limite è di 20 MB."));
        QCOMPARE(attachmentText(state().attachments),
                 QStringList{QStringLiteral("ok.txt | ok | whole | 2")});
        QStringList names;
        for (const auto& request : sent(kAttach))
            names << QString::fromStdString(
                Json::parse(request.body.toStdString())["name"].get<std::string>());
        QCOMPARE(names, (QStringList{QStringLiteral("vuoto.txt"), QStringLiteral("ok.txt")}));
    }

    // What the stand-in's reader makes of a file: plain text as it is, a page without its
    // markup, and refusals for what it cannot read.
    void readerOfTheStandIn_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("chip");  // empty when refused
        QTest::addColumn<QString>("error");
        // The extension is recognised in capitals too. The heading and the paragraph come out on
        // lines of their own, the entity is decoded, and the script disappears with its content.
        QTest::newRow("page") << QStringLiteral("pagina.HTML")
                              << QByteArray(
                                     "<h1>Offerta</h1><p>Ciao <b>Giulia</b> &amp; "
                                     "co.</p><script>alert(1)</script>")
                              << QStringLiteral("Offerta\nCiao Giulia & co.") << QString();
        // The literal is in two pieces because "c" is a hexadecimal digit: written in one, the
        // escape before it would take in the "c" of "ciao". The three bytes of the mark must not
        // show up in the text.
        QTest::newRow("byte order mark") << QStringLiteral("bom.txt")
                                         << QByteArray(
                                                "\xEF\xBB\xBF"
                                                "ciao")
                                         << QStringLiteral("ciao") << QString();
        // The last byte is an accented letter in Latin-1. In UTF-8 it would announce two more
        // bytes, which are not there, so the file is refused as unreadable.
        QTest::newRow("not UTF-8")
            << QStringLiteral("vecchio.txt") << QByteArray("caff\xe8") << QString()
            << QStringLiteral("Il file non contiene testo leggibile.");
        QTest::newRow("only blanks") << QStringLiteral("vuoto.md") << QByteArray(" \n\t ")
                                     << QString() << QStringLiteral("Il file è vuoto.");
        QTest::newRow("no extension") << QStringLiteral("LEGGIMI") << QByteArray("testo")
                                      << QString() << QStringLiteral("Formato non supportato.");
    }
    void readerOfTheStandIn() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, chip);
        QFETCH(QString, error);
        runTask(chat().uploadLocal({{bytes, name}}));
        const auto* local =
            state().attachments.isEmpty()
                ? nullptr
                : dynamic_cast<const LocalAttachment*>(state().attachments[0].get());
        // No chip and an empty text compare alike, so the column is left empty for a refused file;
        // the error checked next tells the two cases apart.
        QCOMPARE(local ? local->text : QString(), chip);
        QCOMPARE(state().uploadError.value_or(QString()),
                 error.isEmpty() ? QString() : name + QStringLiteral(": ") + error);
    }

    // A new chat while files are being read: nothing more reaches the new conversation.
    void newChatStopsTheUpload() {
        // Holding back the answer for 300 ms leaves the time to start a new chat while the first
        // file is still being read.
        session_->service.addRule(Json{
            {"method", "POST"}, {"path", kAttach.toStdString()}, {"action", "delay"}, {"ms", 300}});
        QCoro::Task<> uploading = chat().uploadLocal(
            {file("a.txt", QByteArrayLiteral("uno")), file("b.txt", QByteArrayLiteral("due"))});
        // The task runs as soon as it is called, up to its first wait, so the flag is already set
        // when the call returns.
        QVERIFY(state().uploading);
        // The new chat must come after the first request has reached the service; otherwise the
        // count of one at the end would not be certain.
        QVERIFY(waitUntil([this] { return !sent(kAttach).isEmpty(); }));
        chat().newChat();
        // The old upload is run to its end. It is then that a late answer, or a request for b.txt,
        // would show in the new conversation.
        runTask(std::move(uploading));
        QVERIFY(state().attachments.isEmpty());
        QVERIFY(!state().uploading);
        QVERIFY(!state().uploadError);
        QCOMPARE(sent(kAttach).size(), 1);
    }

    // Read from disk with its name; measured before it is read, so an enormous file is
    // refused at once.
    void readLocalUpload() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const auto write = [&folder](const QString& name, qint64 size) {
            QFile out(folder.filePath(name));
            if (!out.open(QIODevice::WriteOnly))
                return false;
            // Sparse where the system allows: the disk is not filled.
            return out.resize(size);
        };
        // The limit itself is allowed: this file is read whole further down, while the one with a
        // single byte more is refused.
        QVERIFY(write(QStringLiteral("al limite.txt"), kMaxUploadBytes));
        QVERIFY(write(QStringLiteral("oltre.txt"), kMaxUploadBytes + 1));
        // 64 GiB, far more than could be read into memory here, so the refusal must come from the
        // file's size. The first factor is a qint64 because the product does not fit in an int.
        QVERIFY(write(QStringLiteral("enorme.iso"), qint64(64) * 1024 * 1024 * 1024));
        {
            // The inner block closes the file, and with that writes it out, before it is read back
            // below.
            QFile note(folder.filePath(QStringLiteral("nota.txt")));
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write("Chiamare il geometra.");
        }

        const LocalUpload note = vellutara::readLocalUpload(folder.filePath("nota.txt"));
        QVERIFY(note.file);
        QCOMPARE(note.file->name, QStringLiteral("nota.txt"));
        QCOMPARE(note.file->bytes, QByteArrayLiteral("Chiamare il geometra."));

        const LocalUpload atLimit = vellutara::readLocalUpload(folder.filePath("al limite.txt"));
        QVERIFY(atLimit.file);
        QCOMPARE(atLimit.file->bytes.size(), kMaxUploadBytes);

        const QString tooLarge = QStringLiteral(": File troppo grande: il limite è di 20 MB.");
        const LocalUpload over = vellutara::readLocalUpload(folder.filePath("oltre.txt"));
        QVERIFY(!over.file);
        QCOMPARE(over.failure, QStringLiteral("oltre.txt") + tooLarge);
        const LocalUpload huge = vellutara::readLocalUpload(folder.filePath("enorme.iso"));
        QVERIFY(!huge.file);
        QCOMPARE(huge.failure, QStringLiteral("enorme.iso") + tooLarge);

        const QString unreadable = QStringLiteral(": Impossibile leggere il file.");
        QCOMPARE(vellutara::readLocalUpload(folder.filePath("manca.txt")).failure,
                 QStringLiteral("manca.txt") + unreadable);
        // A folder fails with the same sentence as a missing file, under its own last name.
        QCOMPARE(vellutara::readLocalUpload(folder.path()).failure,
                 QFileInfo(folder.path()).fileName() + unreadable);
    }

    void preamble_data() {
        QTest::addColumn<QList<ChatAttachmentPtr>>("attachments");
        QTest::addColumn<QString>("wire");
        const auto local = [](const char* name, const char* text) {
            // The length is in bytes, which equals the characters for the plain ASCII texts used
            // below.
            return ChatAttachmentPtr(std::make_shared<LocalAttachment>(
                QStringLiteral("0123456789abcdef"), QString::fromUtf8(name),
                QString::fromUtf8(text), false, qint64(qstrlen(text))));
        };
        // The id has a slash, a plus and equals signs, and the subject has quotes of its own; both
        // are expected in the block exactly as they are, with no escaping.
        const ChatAttachmentPtr mail = std::make_shared<MailAttachment>(
            QStringLiteral("0123456789ab"), QStringLiteral("AAMk/Rz+1Bw=="),
            QStringLiteral("Offerta \"ponteggio\""));
        // With nothing attached there is no separator either, so the user's words would go out
        // unchanged.
        QTest::newRow("none") << QList<ChatAttachmentPtr>() << QString();
        // One blank line between blocks, and the "---" once, after the last.
        QTest::newRow("two files")
            << QList<ChatAttachmentPtr>{local("a.txt", "uno"), local("b.csv", "x;y\n1;2")}
            << QStringLiteral(
                   "[File allegato: a.txt]\nuno\n\n[File allegato: b.csv]\nx;y\n1;2"
                   "\n\n---\n\n");
        QTest::newRow("a mail")
            << QList<ChatAttachmentPtr>{mail}
            << QStringLiteral(
                   "[Email allegata: \"Offerta \"ponteggio\"\"] — se serve leggerne il "
                   "contenuto usa lo strumento vellutara_read_mail con id "
                   "\"AAMk/Rz+1Bw==\".\n\n---\n\n");
        // The note belongs to its file and comes before the next block. Its 3 is the length of the
        // text that was kept, its 9 the total given with the attachment.
        QTest::newRow("a cut file and a mail")
            << QList<ChatAttachmentPtr>{std::make_shared<LocalAttachment>(
                                            QStringLiteral("fedcba9876543210"),
                                            QStringLiteral("c.txt"), QStringLiteral("abc"), true,
                                            9),
                                        mail}
            << QStringLiteral(
                   "[File allegato: c.txt]\nabc\n[NOTA: testo troncato a 3 di 9 "
                   "caratteri totali]\n\n[Email allegata: \"Offerta \"ponteggio\"\"] — "
                   "se serve leggerne il contenuto usa lo strumento "
                   "vellutara_read_mail con id \"AAMk/Rz+1Bw==\".\n\n---\n\n");
    }
    void preamble() {
        QFETCH(QList<ChatAttachmentPtr>, attachments);
        QFETCH(QString, wire);
        QCOMPARE(ChatController::_preamble(attachments), wire);
    }

    // Two files of the same name: only the one with the id goes.
    void removeByIdNotByName() {
        const auto first = std::make_shared<LocalAttachment>(
            ChatController::_id(), QStringLiteral("verbale.txt"), QStringLiteral("uno"), false, 3);
        const auto second = std::make_shared<LocalAttachment>(
            ChatController::_id(), QStringLiteral("verbale.txt"), QStringLiteral("due"), false, 3);
        const auto mail = std::make_shared<MailAttachment>(
            ChatController::_uid(), QStringLiteral("m1"), QStringLiteral("Verbale"));
        chat().addAttachment(first);
        chat().addAttachment(second);
        chat().addAttachment(mail);
        // A copy taken before the removal: it must still hold three attachments afterwards, since
        // a state that has been handed out is not altered.
        const ChatState before = state();
        const ChatState after = chat().removeAttachment(first->id);
        QCOMPARE(attachmentText(after.attachments),
                 (QStringList{QStringLiteral("verbale.txt | due | whole | 3"),
                              QStringLiteral("mail m1 | Verbale")}));
        QCOMPARE(before.attachments.size(), 3);
        // An id that nobody has removes nothing, and the two that remain stay.
        QCOMPARE(chat().removeAttachment(QStringLiteral("nessuno")).attachments.size(), 2);
    }

    // With no account the picker points to Connettori and reads no mail.
    void pickerWithoutAccounts() {
        Picker picker(*session_, VTokens::light());
        QVERIFY(picker.waitFor([&] { return picker.shows(AttachPicker::noAccountMessage()); }));
        QCOMPARE(picker.accountEntries(), QStringList());
        QVERIFY(!picker.spinning());
        // Both mailboxes are checked because the rest of the suite uses accounts 3 and 4; without
        // an account neither may be asked.
        QVERIFY(sent(kMailOf3).isEmpty() && sent(kMailOf4).isEmpty());
        QCOMPARE(sent(kAccounts).size(), 1);
        // The content may have changed while waiting, so the window is brought to rest before it
        // is measured and drawn.
        picker.advance(kOpened);
        // 640 is the window height that Picker sets; the two must change together.
        QCOMPARE(picker.dialog()->findChild<AttachPicker*>()->height(),
                 int(640 * AttachPicker::kHeightShare));
        const QImage shot = picker.scope.grab().toImage();
        VERIFY_SHOT(test::contrastFault(
            shot,
            test::placeIn(test::labelled(picker.dialog(), AttachPicker::noAccountMessage()),
                          &picker.scope),
            3.0));
        QVERIFY(test::saveShot(shot, QStringLiteral("attach-picker-none-light.png")));
    }

    // One account is taken at once: its 25 latest mails, never the account menu; a mail chosen
    // becomes the attachment and closes the dialog.
    void pickerWithOneAccount() {
        // The accounts are stored by user, and "4" is the key of the user this suite signs in as.
        // It has to be filled before the Picker is made, because its constructor opens the dialog.
        store("connectors")["microsoft365"]["accounts"]["4"] =
            Json::array({account(3, "Ufficio tecnico", "giulia.ferri@edilferri.it")});
        Picker picker(*session_, VTokens::light());
        QVERIFY(picker.waitFor([&] { return !picker.mailRows().isEmpty(); }));
        QCOMPARE(picker.accountEntries(), QStringList());
        QCOMPARE(sent(kMailOf3).size(), 1);
        QCOMPARE(sent(kMailOf3).first().queryValue(QStringLiteral("top")), QStringLiteral("25"));
        QCOMPARE(picker.mails(),
                 (QStringList{
                     QStringLiteral("Varianti lotto B / Studio Tecnico Adda"),
                     QStringLiteral("Sopralluogo di venerdì / Condominio Le Betulle"),
                     QStringLiteral("Richiesta di preventivo per il rifacimento completo della "
                                    "copertura, delle lattonerie e dei pluviali del capannone di "
                                    "via dell'Artigianato 14 a Calusco d'Adda / Officine "
                                    "Meccaniche Bergamasche"),
                     QStringLiteral("(nessun oggetto) / Marco Rinaldi"),
                     QStringLiteral("Offerta ponteggio via Roma / preventivi@noleggiorobici.it"),
                     QStringLiteral("(nessun oggetto) / Ufficio Tributi Comune di Merate"),
                     QStringLiteral("DURC in scadenza / Cassa Edile Bergamo")}));

        // The fifth mail of the list above. The check guards against a row that has no widget, for
        // which mailRows() holds null.
        VListRow* offer = picker.mailRows().at(4);
        QVERIFY(offer);
        QTest::mouseClick(offer, Qt::LeftButton);
        // The time of the exit and two frames more. advance() then delivers the pending deletions,
        // and route() can find the dialog gone.
        picker.advance(VDialogRoute::kExitMs + 2 * AnimationDriver::kFrameIntervalMs);
        QVERIFY(!picker.route());
        const ChatState after = picker.state();
        QCOMPARE(attachmentText(after.attachments),
                 QStringList{QStringLiteral("mail AAMkAGI2TG95AAA/Rz+1Bw== | Offerta ponteggio via "
                                            "Roma")});
        QVERIFY(isHexId(after.attachments[0]->id, 12));
    }

    // Two accounts: a menu first, each entry by its label, else its address, else its id; the
    // chosen one's mails follow, and a mail without subject keeps "(nessun oggetto)".
    void pickerWithTwoAccounts() {
        // Taken by value, so the account added below does not reach the list it was copied from.
        Json accounts = store("connectors")["microsoft365"]["accounts"]["1"];
        // An empty label and no address leave only the id to name the account by, hence "Account
        // 9" in the menu.
        accounts.push_back(Json{{"id", 9}, {"label", ""}, {"config", Json::object()}});
        store("connectors")["microsoft365"]["accounts"]["4"] = accounts;
        // This "4" is an account's id, the one in kMailOf4, and not the user's key of the line
        // before. The mail has a null subject and a bare word as sender, and the row is expected
        // to show the placeholder and no sender.
        store("connectors")["microsoft365"]["mail"]["4"] =
            Json::array({Json{{"id", "m-4"}, {"subject", nullptr}, {"from", "nessuno"}}});
        Picker picker(*session_, VTokens::light());
        QVERIFY(picker.waitFor([&] { return !picker.accountEntries().isEmpty(); }));
        QCOMPARE(picker.accountEntries(), (QStringList{QStringLiteral("Ufficio tecnico"),
                                                       QStringLiteral("archivio@edilferri.it"),
                                                       QStringLiteral("Account 9")}));
        // As long as there is a choice to make, no mailbox is read.
        QVERIFY(sent(kMailOf3).isEmpty() && sent(kMailOf4).isEmpty());

        picker.accountEntry(QStringLiteral("archivio@edilferri.it"))->activate();
        QVERIFY(picker.waitFor([&] { return !picker.mailRows().isEmpty(); }));
        // The menu is gone once the account is chosen: the mails take its place.
        QCOMPARE(picker.accountEntries(), QStringList());
        QCOMPARE(picker.mails(), QStringList{QStringLiteral("(nessun oggetto)")});
        QVERIFY(sent(kMailOf3).isEmpty());
        picker.mailRows().first()->activate();
        QCOMPARE(attachmentText(picker.state().attachments),
                 QStringList{QStringLiteral("mail m-4 | (nessun oggetto)")});
    }

    // A failed read shows its sentence in the danger colour; an empty mailbox says so.
    void pickerReadStates_data() {
        QTest::addColumn<QString>("failing");  // the path that answers 500, or empty
        QTest::addColumn<bool>("emptyMailbox");
        QTest::addColumn<QString>("shown");
        QTest::newRow("accounts") << kAccounts << false << AttachPicker::accountsFailedMessage();
        QTest::newRow("mails") << kMailOf3 << false << AttachPicker::mailFailedMessage();
        QTest::newRow("no mails") << QString() << true << QStringLiteral("Nessuna mail trovata.");
    }
    void pickerReadStates() {
        QFETCH(QString, failing);
        QFETCH(bool, emptyMailbox);
        QFETCH(QString, shown);
        // With a single account the picker goes on to the mails by itself, so the rows about mails
        // need no step to choose one.
        store("connectors")["microsoft365"]["accounts"]["4"] =
            Json::array({account(3, "Ufficio tecnico", "giulia.ferri@edilferri.it")});
        if (emptyMailbox)
            store("connectors")["microsoft365"]["mail"]["3"] = Json::array();
        // The rule has to be in place before the Picker opens and sends its first request.
        if (!failing.isEmpty())
            session_->service.addRule(Json{{"method", "GET"},
                                           {"path", failing.toStdString()},
                                           {"action", "status"},
                                           {"status", 500}});
        Picker picker(*session_, VTokens::light());
        QVERIFY(picker.waitFor([&] { return picker.shows(shown); }));
        QVERIFY(!picker.spinning());
        QVERIFY(picker.mailRows().isEmpty());
        // The message must be a ToneText for its colour to be read.
        const auto* text = qobject_cast<ToneText*>(test::labelled(picker.dialog(), shown));
        QVERIFY(text);
        const VTokens tokens = VTokens::light();
        // An empty mailbox is not a failure, so its sentence is muted where the two failed reads
        // use the danger colour.
        QCOMPARE(text->inkColor(),
                 emptyMailbox ? tokens.mutedForeground : tone::destructive(tokens));
        QVERIFY(picker.state().attachments.isEmpty());
    }

    // The pictures: the account menu and the mails, light and dark, sized to 55 % of the
    // window's height.
    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("chiaro") << false;
        QTest::newRow("scuro") << true;
    }
    void pictures() {
        QFETCH(bool, dark);
        const VTokens tokens = dark ? VTokens::darkTokens() : VTokens::light();
        store("connectors")["microsoft365"]["accounts"]["4"] =
            store("connectors")["microsoft365"]["accounts"]["1"];
        Picker picker(*session_, tokens);
        // Waits for both entries, so that the picture does not catch the dialog while it is still
        // reading.
        QVERIFY(picker.waitFor([&] { return picker.accountEntries().size() == 2; }));
        picker.advance(kOpened);
        const auto* body = picker.dialog()->findChild<AttachPicker*>();
        QVERIFY(body);
        QCOMPARE(body->height(), int(640 * AttachPicker::kHeightShare));
        QVERIFY(placeWithin(body, picker));
        const QImage menu = picker.scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(menu, dark));
        VERIFY_SHOT(test::contrastFault(
            menu,
            test::placeIn(picker.accountEntry(QStringLiteral("Ufficio tecnico")), &picker.scope)));
        QVERIFY(test::saveShot(
            menu, QStringLiteral("attach-picker-accounts-%1.png").arg(dark ? "dark" : "light")));

        picker.accountEntry(QStringLiteral("Ufficio tecnico"))->activate();
        QVERIFY(picker.waitFor([&] { return picker.mailRows().size() >= 3; }));
        // The change from the menu to the mails is left to finish before the second picture.
        picker.advance(kOpened);
        const QImage mails = picker.scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(mails, dark));
        VERIFY_SHOT(
            test::contrastFault(mails, test::placeIn(picker.mailRows().first(), &picker.scope)));
        QVERIFY(test::saveShot(
            mails, QStringLiteral("attach-picker-mails-%1.png").arg(dark ? "dark" : "light")));
    }

private:
    // The body lies inside the dialog's card, under its title.
    static bool placeWithin(const QWidget* body, const Picker& picker) {
        // In the window's coordinates, as the body's own position is relative to its parent. The
        // body must lie wholly inside the window and start more than 40 px from its top, which
        // leaves room for the title.
        const QRect inWindow = test::placeIn(body, &picker.scope);
        return picker.scope.rect().contains(inWindow) && inWindow.top() > 40;
    }
};

VELLUTARA_TEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
