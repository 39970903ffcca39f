// The drive attachment picker against the stand-in service: which drive it opens on, ticks kept
// across folders and dropped with the drive, the chat's form (everything downloaded), the mail's
// send limit (links with and without a listed size, the ticking order, the question and its
// refusal), failed listings and downloads, display paths, the names of Google exports, and its
// pictures light and dark.

#include "controls/form_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_segmented.h"
#include "controls/v_spinner.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "dialogs.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "manual_clock.h"
#include "service_session.h"
#include "shots.h"
#include "store.h"
#include "suite_main.h"
#include "test_control.h"
#include "test_wait.h"
#include "widgets/drive_attach_picker.h"

#include <QTest>

using namespace vellutara;
using test::kDialogInPlaceMs;
using test::waitUntil;
using vellutara::kit::AnimationDriver;

namespace {

// The 3 in these paths is the id given by msAccount. Changing one without the other would leave
// sent() finding nothing and the rules of failWith() matching nothing.
const QString kOneDriveFolder = QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive");
const QString kOneDriveDownloadPath =
    QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive/download");
// Here the 7 is the id from googleAccount, and again the key under which the tests store that
// drive's items.
const QString kGoogleFolder = QStringLiteral("/api/webchat/connectors/google-drive/7/drive");
const QString kGoogleDownloadPath =
    QStringLiteral("/api/webchat/connectors/google-drive/7/drive/download");

// The id must stay a number: the row with wrong types shows that an account whose id comes as text
// is not counted.
Json msAccount() {
    return Json::array({Json{{"id", 3}, {"label", "Ufficio tecnico"}, {"status", "attivo"}}});
}

Json googleAccount() {
    return Json::array({Json{{"id", 7}, {"email", "archivio.edilferri@gmail.com"}}});
}

// A OneDrive file of `size` bytes (zeros after a short text).
Json sizedOneDriveFile(const char* id, const char* name, qsizetype size, const char* mime) {
    return Json{{"id", id},
                {"name", name},
                {"file", {{"mimeType", mime}}},
                {"content", "demo"},
                {"padTo", size}};
}

// The child count is read before the children are moved away. Elements of a braced list are
// evaluated from left to right, so "folder" has to stay ahead of "children".
Json oneDriveFolderWith(const char* id, const char* name, Json children) {
    return Json{{"id", id},
                {"name", name},
                {"folder", {{"childCount", children.size()}}},
                {"children", std::move(children)}};
}

// The confirmation's button, whose label is drawn but not offered to the assistant.
VButton* confirmButton(const QWidget* page) {
    // Searches by the rich label, because the usual lookup by label does not serve for this
    // button. The result is null while no such button is visible, and callers use it directly, so
    // they wait for the question to open first.
    for (VButton* button : page->findChildren<VButton*>()) {
        if (button->isVisible() &&
            button->options().richLabel.contains(QStringLiteral("OK, usa il link")))
            return button;
    }
    return nullptr;
}

// Keeps the order of the list, so comparing the result also checks the order in which the files
// were returned.
QStringList names(const QList<DriveAttachFile>& files) {
    QStringList shown;
    for (const DriveAttachFile& file : files) shown << file.name;
    return shown;
}

// Puts name, path and provider into one string, such as "Computo.pdf @ Computo.pdf (onedrive)", so
// that a single comparison covers three fields. Account and file id are not in it and need checks
// of their own.
QStringList names(const QList<DriveAttachLink>& links) {
    QStringList shown;
    for (const DriveAttachLink& link : links)
        shown << link.name + QStringLiteral(" @ ") + link.path + QStringLiteral(" (") +
                     link.provider + QStringLiteral(")");
    return shown;
}

// Each test prepares accounts, stored items and rules first, then opens a Picker, because the
// picker starts asking for accounts as it opens. From there a test acts through rows and buttons,
// waits for the outcome, and compares the result with the requests the service received. The
// service session is rebuilt for each test and data row, so stored items, rules and received
// requests do not carry over.
class TestDriveAttachPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    // A Picker holds a plain pointer to this session's client. It is a local of the test function,
    // so it is gone before cleanup() resets the session.
    std::unique_ptr<test::ServiceSession> session_;

    // Returns a reference into the running service's store: what a test assigns through it is what
    // later requests are answered from.
    Json& store(const char* area) {
        return session_->service.service().store().area(QString::fromLatin1(area));
    }
    // Writes both lists on each call, with an empty array for the drive that is not wanted, so
    // accounts already in the store do not count. Inside this class the name hides
    // QObject::connect, which would have to be called with its class name.
    void connect(bool oneDrive, bool google) {
        store("connectors")["microsoft365"]["accounts"]["4"] =
            oneDrive ? msAccount() : Json::array();
        store("connectors")["googleDrive"]["accounts"]["4"] =
            google ? googleAccount() : Json::array();
    }
    // Compares the path without its query, so listings of different folders in one drive are found
    // together, in the order they arrived. Tests rely on that order with first() and last(), and
    // read the folder from the query.
    QList<service::ReceivedRequest> sent(const QString& path) const {
        QList<service::ReceivedRequest> found;
        for (const auto& request : session_->service.received()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }
    // The rule names no folder, since folders differ only in the query: after
    // failWith(kOneDriveFolder, 500) the root and Documenti fail alike. Tests that need a working
    // list first add the rule after listed() has returned true.
    void failWith(const QString& path, int status) {
        session_->service.addRule(Json{{"method", "GET"},
                                       {"path", path.toStdString()},
                                       {"action", "status"},
                                       {"status", status}});
    }
    // The real answer on `path`, its numbers as text, truth values null, records as lists.
    void mistype(const QString& path) {
        session_->service.addRule(Json{{"method", "GET"},
                                       {"path", path.toStdString()},
                                       {"action", "wrongTypes"},
                                       {"mode", "all"}});
    }

    // The picker opened in a window of `tokens`, its result kept once it closes.
    struct Picker {
        // The window is declared first and the waiting task last. Members are destroyed in reverse
        // order, so the task handle goes before the window that the dialog stands in.
        VThemeScope scope;
        test::Backdrop* page = new test::Backdrop;
        // The outer optional tells whether the dialog has closed, the inner one whether it
        // returned anything. Cancelling gives a filled outer and an empty inner value, while an
        // open dialog leaves the outer one empty. The pointer is shared because the waiting
        // coroutine writes through its own copy.
        std::shared_ptr<std::optional<std::optional<DriveAttachResult>>> result =
            std::make_shared<std::optional<std::optional<DriveAttachResult>>>();
        QCoro::Task<> waiting;

        // `used` is the number of bytes already attached to the mail, and `forChat` selects the
        // chat's form, in which the send limit does not apply. The constructor returns once the
        // dialog is in place, not once the folder is listed; tests call listed() before they touch
        // a row.
        Picker(test::ServiceSession& session, qint64 used, bool forChat,
               const VTokens& tokens = VTokens::light())
            : scope(tokens) {
            // The provider root has to be there before the dialog opens, so that the picker finds
            // this session's signed-in client when it asks for its accounts.
            kit::ProviderScope::installRoot(
                &scope, {apiClientProvider.overrideWithValue(session.client.get())});
            scope.setChild(page);
            scope.resize(900, 640);
            scope.show();
            test::settle(0, 3);
            waiting = keep(showDriveAttachPicker(page, used, forChat), result);
            advance(kDialogInPlaceMs);
        }
        // Static, with both parameters by value, so they live in the coroutine's own frame.
        // References to a caller's temporaries, or a use of `this`, could outlive what they point
        // to while the dialog is being awaited.
        static QCoro::Task<> keep(
            QCoro::Task<std::optional<DriveAttachResult>> dialog,
            std::shared_ptr<std::optional<std::optional<DriveAttachResult>>> into) {
            into->emplace(co_await std::move(dialog));
        }
        // Steps the animations, lets the consequences settle, then carries out pending
        // deleteLater() calls. Those wait for a return to the event loop, which a test function
        // does not make, so widgets of a closed dialog could otherwise still be found by
        // findChild.
        void advance(int ms) {
            AnimationDriver::instance().advance(ms);
            test::settle(0, 3);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        VDialogRoute* route() const { return test::openDialog(&scope); }
        // Looked up afresh on each call, since the picker gives way to the question about links
        // and comes back when that is refused. The result is null both with no dialog open and
        // with the question open; tests that must tell these apart check route() as well.
        DriveAttachPicker* body() const {
            VDialogRoute* open = route();
            return open ? open->page()->findChild<DriveAttachPicker*>() : nullptr;
        }
        // Settles before each look at the condition, so that answers which have arrived are also
        // worked into the widgets. It returns false when the time runs out, which is why callers
        // wrap it in QVERIFY.
        bool waitFor(const std::function<bool()>& done) {
            return waitUntil([&] {
                test::settle(0, 2);
                return done();
            });
        }
        // Having items is not enough, because entries of the previous folder can still be there
        // while the next one loads. Not loading is not enough either, because a picker with no
        // account stops loading without a list.
        bool listed() {
            return waitFor([&] { return body() && !body()->isLoading() && body()->items(); });
        }
        // The rows on show, each as its name, with "*" when ticked.
        QStringList rows() const {
            QStringList shown;
            auto* list =
                body() ? body()->findChild<kit::LazyList*>(QStringLiteral("entries")) : nullptr;
            // With no list there are no rows, and the result is empty. A row whose widget is
            // missing or of another kind becomes "?", so a comparison fails with a visible mark
            // and the row count stays right.
            for (int row = 0; list && row < list->rowCount(); ++row) {
                const auto* item = qobject_cast<VMenuItem*>(list->rowWidget(row));
                shown << (item ? item->options().label +
                                     (item->options().selected ? QStringLiteral("*") : QString())
                               : QStringLiteral("?"));
            }
            return shown;
        }
        // Compares the whole bare label, without the "*" that rows() adds, so "Offerta" does not
        // find "Offerta.pdf". It needs the picker to be open, as body() is used unchecked.
        VMenuItem* row(const QString& name) const {
            auto* list = body()->findChild<kit::LazyList*>(QStringLiteral("entries"));
            for (int row = 0; list && row < list->rowCount(); ++row) {
                auto* item = qobject_cast<VMenuItem*>(list->rowWidget(row));
                if (item && item->options().label == name)
                    return item;
            }
            return nullptr;
        }
        // The same tap ticks a file, unticks it or opens a folder, depending on the row. True
        // means that the row was found and activated; the listing of an opened folder comes later
        // and needs listed().
        bool tap(const QString& name) {
            VMenuItem* item = row(name);
            if (!item)
                return false;
            item->activate();
            test::settle(0, 2);
            return true;
        }
        // The attach button's label carries the number of ticks, as in "Allega 2", so finding it
        // by label already checks the count. Whether a button can be used is read from
        // options().onPressed, which is empty when it cannot.
        VButton* button(const QString& label) const {
            VDialogRoute* open = route();
            return open ? test::labelled<VButton>(open->page(), label) : nullptr;
        }
        // Reads through route() unchecked, so it may be called only with the picker's dialog open.
        QString counter() const {
            return route()->page()->findChild<ToneText*>(QStringLiteral("counter"))->text();
        }
        // No value means that no error is shown; tests wait for a value to learn that a request
        // has failed.
        std::optional<QString> error() const { return body()->findChild<FormError*>()->message(); }
        bool closed() const { return result->has_value(); }
    };

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }
    // Qt Test runs this before each test function and again for each data row. If the sign-in
    // fails, the test itself is skipped.
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn(demo::kOfficeEmail));
    }
    // Takes things down in the reverse of the order in init(), so the session ends while the
    // platform it was made under is still there.
    void cleanup() {
        session_.reset();
        platform_.reset();
    }

    // The drive it opens on follows the accounts there are; the switch is there only when both
    // drives have one; an accounts list that cannot be read (or whose ids come as text) counts
    // as none.
    void opensOnTheDriveThereIs_data() {
        QTest::addColumn<bool>("oneDrive");
        QTest::addColumn<bool>("google");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("mistyped");     // the failing list comes of the wrong types
        QTest::addColumn<QString>("provider");  // empty: the no-account message
        QTest::addColumn<bool>("switchShown");
        QTest::newRow("both") << true << true << QString() << false << QStringLiteral("onedrive")
                              << true;
        QTest::newRow("only OneDrive")
            << true << false << QString() << false << QStringLiteral("onedrive") << false;
        QTest::newRow("only Google")
            << false << true << QString() << false << QStringLiteral("google") << false;
        QTest::newRow("none") << false << false << QString() << false << QString() << false;
        // Both accounts exist here, but the list of OneDrive accounts fails. The outcome must be
        // that of the "only Google" row: Google opens and the switch stays hidden.
        QTest::newRow("OneDrive unreadable")
            << true << true << QStringLiteral("/api/webchat/connectors/microsoft365/accounts")
            << false << QStringLiteral("google") << false;
        QTest::newRow("OneDrive of the wrong types")
            << true << true << QStringLiteral("/api/webchat/connectors/microsoft365/accounts")
            << true << QStringLiteral("google") << false;
    }
    void opensOnTheDriveThereIs() {
        QFETCH(bool, oneDrive);
        QFETCH(bool, google);
        QFETCH(QString, failing);
        QFETCH(bool, mistyped);
        QFETCH(QString, provider);
        QFETCH(bool, switchShown);
        // Accounts and rules have to be in place before the Picker is made, since the account
        // lists are read on opening.
        connect(oneDrive, google);
        if (!failing.isEmpty() && mistyped)
            mistype(failing);
        else if (!failing.isEmpty())
            failWith(failing, 500);
        Picker picker(*session_, 0, true);
        // Without an account there will be no items, so listed() would run out of time; the
        // message is what shows that loading is over. No spinner may be left, and no folder may
        // have been asked for.
        if (provider.isEmpty()) {
            QVERIFY(picker.waitFor([&] {
                return test::labelled(picker.body(), DriveAttachPicker::noAccountMessage());
            }));
            QVERIFY(picker.body()->findChildren<VSpinner*>().isEmpty());
            QVERIFY(sent(kOneDriveFolder).isEmpty() && sent(kGoogleFolder).isEmpty());
        } else {
            QVERIFY(picker.listed());
            QCOMPARE(picker.body()->provider(), provider);
            QVERIFY(!picker.rows().isEmpty());
            const QString folder =
                provider == QStringLiteral("google") ? kGoogleFolder : kOneDriveFolder;
            // Opening must cost a single listing. The two drives name their root differently:
            // Google is asked for folderId "root", OneDrive for an empty path. value_or() makes a
            // missing path parameter count as an empty one.
            QCOMPARE(sent(folder).size(), 1);
            QCOMPARE(
                sent(folder)
                    .first()
                    .queryValue(provider == QStringLiteral("google") ? QStringLiteral("folderId")
                                                                     : QStringLiteral("path"))
                    .value_or(QString()),
                provider == QStringLiteral("google") ? QStringLiteral("root") : QString());
        }
        // Holds for all rows, the one without accounts included: the switch exists in each case
        // and is merely hidden, and with nothing ticked the attach button has no action.
        QCOMPARE(picker.body()->findChild<VSegmented*>()->isVisible(), switchShown);
        QCOMPARE(picker.counter(), QStringLiteral("Tocca i file da allegare."));
        QVERIFY(!picker.button(QStringLiteral("Allega"))->options().onPressed);
    }

    // Folders first, then names whatever their case; ticks are kept by folder path and id
    // across moves, and dropped with a change of drive.
    void ticksFollowFoldersNotDrives() {
        connect(true, true);
        Picker picker(*session_, 0, true);
        QVERIFY(picker.listed());
        // "logo.png" before "Note riunione.txt" is what shows that case is ignored: in plain
        // character order the capital N would come ahead of the small l.
        QCOMPARE(picker.rows(),
                 (QStringList{QStringLiteral("Clienti"), QStringLiteral("Documenti"),
                              QStringLiteral("Foto cantiere"), QStringLiteral("Loghi"),
                              QStringLiteral("logo.png"), QStringLiteral("Note riunione.txt")}));
        QVERIFY(picker.tap(QStringLiteral("logo.png")));
        QCOMPARE(picker.counter(), QStringLiteral("1 file selezionato"));
        QVERIFY(picker.tap(QStringLiteral("Documenti")));
        QVERIFY(picker.listed());
        QCOMPARE(picker.route()->page()->findChild<ToneText*>(QStringLiteral("trail"))->text(),
                 QStringLiteral("Drive / Documenti"));
        // Takes the last request because the root was listed before it, on the same path.
        QCOMPARE(
            sent(kOneDriveFolder).last().queryValue(QStringLiteral("path")).value_or(QString()),
            QStringLiteral("Documenti"));
        QVERIFY(picker.tap(QStringLiteral("Visura camerale.pdf")));
        QCOMPARE(picker.counter(), QStringLiteral("2 file selezionati"));
        QCOMPARE(picker.button(QStringLiteral("Allega 2"))->isVisible(), true);

        picker.button(QStringLiteral("Su"))->activate();
        QVERIFY(picker.listed());
        QVERIFY(picker.rows().contains(QStringLiteral("logo.png*")));
        // A file at the root has its bare id as key; one in a folder has the folder's id in front,
        // as in "01GF7DOC/01GF7DOCVISURA". Keys come in the order of ticking. They are made of
        // ids, while pathOf() turns a key into the path of names.
        QCOMPARE(picker.body()->selectedKeys(),
                 (QStringList{QStringLiteral("01GF7ROOTLOGO"),
                              QStringLiteral("01GF7DOC/01GF7DOCVISURA")}));
        QCOMPARE(picker.body()->pathOf(picker.body()->selectedKeys().last()),
                 QStringLiteral("Documenti/Visura camerale.pdf"));
        // At the root "Su" does nothing.
        QVERIFY(!picker.button(QStringLiteral("Su"))->options().onPressed);
        // Unticking leaves the other.
        QVERIFY(picker.tap(QStringLiteral("logo.png")));
        QCOMPARE(picker.counter(), QStringLiteral("1 file selezionato"));

        // Segment 1 is Google. The wait that follows covers the new drive's root, which has to be
        // listed before provider and rows are compared.
        picker.body()->findChild<VSegmented*>()->segments().at(1)->activate();
        QVERIFY(picker.listed());
        QCOMPARE(picker.body()->provider(), QStringLiteral("google"));
        QVERIFY(picker.body()->selectedKeys().isEmpty());
        QCOMPARE(picker.counter(), QStringLiteral("Tocca i file da allegare."));
        // Compares the first four rows only. "modelli" ahead of "Capitolato" shows the folders
        // going first, as by name alone the file would lead; its small m also shows that case does
        // not matter among folders.
        QCOMPARE(picker.rows().mid(0, 4),
                 (QStringList{QStringLiteral("Cantieri"), QStringLiteral("Clienti"),
                              QStringLiteral("modelli"),
                              QStringLiteral("Capitolato d'appalto "
                                             "per la ristrutturazione "
                                             "completa dell'edificio "
                                             "di via dell'Artigianato "
                                             "14 a Calusco d'Adda - "
                                             "revisione finale.pdf")}));
    }

    // From the chat every ticked file is downloaded whatever its size, and nothing is asked;
    // Google documents come exported under their new name.
    void chatTakesEverything() {
        connect(false, true);
        Picker picker(*session_, 0, true);
        QVERIFY(picker.listed());
        QVERIFY(picker.tap(QStringLiteral("Rilievo laser scanner.pdf")));
        QVERIFY(picker.tap(QStringLiteral("Offerta")));
        QVERIFY(picker.tap(QStringLiteral("Costi cantieri 2024")));
        picker.button(QStringLiteral("Allega 3"))->activate();
        QVERIFY(picker.waitFor([&] { return picker.closed(); }));
        // Checks that the dialog returned something, and did not merely close, before the next
        // line dereferences it.
        QVERIFY(picker.result->value());
        const DriveAttachResult result = *picker.result->value();
        QCOMPARE(names(result.files), (QStringList{QStringLiteral("Rilievo laser scanner.pdf"),
                                                   QStringLiteral("Offerta.pdf"),
                                                   QStringLiteral("Costi cantieri 2024.xlsx")}));
        QVERIFY(result.links.isEmpty());
        // This file alone is larger than the 2,8 MB a mail may carry, so its arriving whole, with
        // no link, shows that the limit is left out for the chat.
        QCOMPARE(result.files[0].bytes.size(), 3'500'000);
        QVERIFY(result.files[1].bytes.startsWith("%PDF"));
        QCOMPARE(result.files[1].type, QStringLiteral("application/pdf"));
        // An xlsx file is a zip archive, and those begin with "PK". Together with "%PDF" above,
        // this shows that the exported content was attached and not just a new name.
        QVERIFY(result.files[2].bytes.startsWith("PK"));
        QCOMPARE(
            result.files[2].type,
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        // One download for each file, in the order of ticking; a repeated or missing request would
        // show in this list.
        QStringList asked;
        for (const auto& request : sent(kGoogleDownloadPath))
            asked << request.queryValue(QStringLiteral("fileId")).value_or(QString());
        QCOMPARE(asked, (QStringList{QStringLiteral("1gRilievo"), QStringLiteral("1gOfferta"),
                                     QStringLiteral("1gCosti")}));
    }

    // For a mail with 2,000,000 bytes attached, a 900,000-byte file becomes a link: without
    // its download when the size is listed, after it when not (a Google document). The user
    // is asked first; refusing keeps the dialog and its ticks and returns nothing.
    void mailLimitTurnsFilesIntoLinks_data() {
        // `downloads` is the number of download requests made by the time the question appears,
        // which is where a listed size and an unknown one differ.
        QTest::addColumn<bool>("google");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<int>("downloads");
        QTest::newRow("size listed, agreed") << false << true << 0;
        QTest::newRow("size listed, refused") << false << false << 0;
        QTest::newRow("size unknown, agreed") << true << true << 1;
    }
    void mailLimitTurnsFilesIntoLinks() {
        QFETCH(bool, google);
        QFETCH(bool, agree);
        QFETCH(int, downloads);
        connect(!google, google);
        // Replaces the whole content of the drive, so the file under test is the only row. With
        // 2,000,000 bytes already attached its 900,000 make 2,900,000, which is over the limit.
        store("onedrive")["drives"]["3"] =
            Json::array({sizedOneDriveFile("od-big", "Computo.pdf", 900'000, "application/pdf")});
        // The listing of a Google document gives no size, so the picker learns of the 900,000
        // bytes only by downloading the export. That accounts for the one download expected in
        // this row.
        Json items =
            Json::array({Json{{"id", "g-doc"},
                              {"name", "Computo"},
                              {"mimeType", "application/vnd.google-apps.document"},
                              {"parents", {"root"}},
                              {"exportBase64", QByteArray("%PDF-1.4").toBase64().toStdString()},
                              {"padTo", 900'000}}});
        store("google_drive")["drives"]["7"] = items;
        Picker picker(*session_, 2'000'000, false);
        QVERIFY(picker.listed());
        // The row is named differently in the two drives. A tap on a name that is not there
        // returns false and changes nothing, so exactly one file gets ticked.
        QVERIFY(picker.tap(QStringLiteral("Computo")) || picker.tap(QStringLiteral("Computo.pdf")));
        picker.button(QStringLiteral("Allega 1"))->activate();
        // Waits for an open dialog that does not hold the picker, which is the question. The route
        // is checked too, since a closed dialog would also leave no picker to find.
        QVERIFY(picker.waitFor([&] {
            return picker.route() &&
                   picker.route()->page()->findChild<DriveAttachPicker*>() == nullptr;
        }));
        picker.advance(kDialogInPlaceMs);
        VDialogRoute* question = picker.route();
        // The Google document appears in the question, and later in its link, under its own name
        // "Computo", without the ".pdf" that an attached export would get.
        const QString name = google ? QStringLiteral("Computo") : QStringLiteral("Computo.pdf");
        QVERIFY(test::labelled(question->page(), QStringLiteral("Allegati troppo grandi")));
        QVERIFY(test::labelled(
            question->page(),
            QStringLiteral("Il file \"") + name +
                QStringLiteral("\" supera il limite di invio (2,8 MB in totale). Vuoi inviare un "
                               "link di condivisione al posto del file? Il link è in sola "
                               "visualizzazione e lo potranno aprire solo gli indirizzi in A, Cc "
                               "o Ccn di questa mail.")));
        QCOMPARE(sent(google ? kGoogleDownloadPath : kOneDriveDownloadPath).size(), downloads);

        if (agree) {
            confirmButton(question->page())->activate();
            QVERIFY(picker.waitFor([&] { return picker.closed(); }));
            const DriveAttachResult result = *picker.result->value();
            QVERIFY(result.files.isEmpty());
            // The file lies at the root, so its path is its name and the same text stands on both
            // sides of the "@".
            QCOMPARE(names(result.links), QStringList{name + QStringLiteral(" @ ") + name +
                                                      (google ? QStringLiteral(" (google-drive)")
                                                              : QStringLiteral(" (onedrive)"))});
            QCOMPARE(result.links[0].accountId, google ? 7 : 3);
            QCOMPARE(result.links[0].fileId,
                     google ? QStringLiteral("g-doc") : QStringLiteral("od-big"));
        } else {
            test::labelled<VButton>(question->page(), QStringLiteral("Annulla"))->activate();
            // Allows time for the question to leave and then for the picker to be in place again,
            // before the checks below look for it.
            picker.advance(VDialogRoute::kExitMs + kDialogInPlaceMs);
            QVERIFY(!picker.closed());
            QVERIFY(picker.body());
            // The key is fixed because the one refused row uses OneDrive; a refused Google row
            // would need "g-doc" here.
            QCOMPARE(picker.body()->selectedKeys(), QStringList{QStringLiteral("od-big")});
            QVERIFY(!picker.body()->isBusy());
            QVERIFY(picker.button(QStringLiteral("Allega 1"))->options().onPressed);
            QVERIFY(!picker.error());
        }
    }

    // Two files of 2,000,000 and 1,000,000 bytes and nothing attached: the first ticked is
    // the file, the second the link.
    void tickingOrderDecides_data() {
        // With Grande first, 2,000,000 bytes fit and Piccolo would bring them to 3,000,000, so it
        // becomes the link. With Piccolo first, 1,000,000 fit and Grande reaches the same total.
        // The list shows Grande above Piccolo, so the second row tells ticking order from list
        // order.
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("link");
        QTest::newRow("big first")
            << QStringList{QStringLiteral("Grande.pdf"), QStringLiteral("Piccolo.pdf")}
            << QStringLiteral("Grande.pdf") << QStringLiteral("Piccolo.pdf");
        QTest::newRow("small first")
            << QStringList{QStringLiteral("Piccolo.pdf"), QStringLiteral("Grande.pdf")}
            << QStringLiteral("Piccolo.pdf") << QStringLiteral("Grande.pdf");
    }
    void tickingOrderDecides() {
        QFETCH(QStringList, ticks);
        QFETCH(QString, file);
        QFETCH(QString, link);
        connect(true, false);
        store("onedrive")["drives"]["3"] =
            Json::array({sizedOneDriveFile("g", "Grande.pdf", 2'000'000, "application/pdf"),
                         sizedOneDriveFile("p", "Piccolo.pdf", 1'000'000, "application/pdf")});
        Picker picker(*session_, 0, false);
        QVERIFY(picker.listed());
        for (const QString& tick : ticks) QVERIFY(picker.tap(tick));
        picker.button(QStringLiteral("Allega 2"))->activate();
        QVERIFY(picker.waitFor([&] {
            return picker.route() && !picker.route()->page()->findChild<DriveAttachPicker*>();
        }));
        picker.advance(kDialogInPlaceMs);
        confirmButton(picker.route()->page())->activate();
        QVERIFY(picker.waitFor([&] { return picker.closed(); }));
        const DriveAttachResult result = *picker.result->value();
        QCOMPARE(names(result.files), QStringList{file});
        QCOMPARE(names(result.links),
                 QStringList{link + QStringLiteral(" @ ") + link + QStringLiteral(" (onedrive)")});
        QCOMPARE(result.files[0].type, QStringLiteral("application/pdf"));
        // The file that became a link must not have been downloaded, since its listed size was
        // enough to decide.
        QCOMPARE(sent(kOneDriveDownloadPath).size(), 1);
    }

    // A OneDrive file in Clienti/Cantieri is downloaded by that path, which is also its
    // link's path.
    void displayPathIsTheDownloadPath() {
        connect(true, false);
        // The plus sign and the spaces in "a+b nota.txt" are there on purpose: in a query an
        // unescaped "+" can be read as a space, and the path would then name another file. The
        // 3,000,000 byte file is over the limit by itself, so one run gives both a file and a
        // link.
        store("onedrive")["drives"]["3"] = Json::array({oneDriveFolderWith(
            "c", "Clienti",
            Json::array({oneDriveFolderWith(
                "k", "Cantieri",
                Json::array(
                    {sizedOneDriveFile("s", "Stato avanzamento.pdf", 3'000'000, "application/pdf"),
                     sizedOneDriveFile("n", "a+b nota.txt", 12, "text/plain")}))}))});
        Picker picker(*session_, 0, false);
        QVERIFY(picker.listed());
        // Each folder has to be listed before the next tap, as its rows do not exist until then.
        QVERIFY(picker.tap(QStringLiteral("Clienti")));
        QVERIFY(picker.listed());
        QVERIFY(picker.tap(QStringLiteral("Cantieri")));
        QVERIFY(picker.listed());
        QVERIFY(picker.tap(QStringLiteral("a+b nota.txt")));
        QVERIFY(picker.tap(QStringLiteral("Stato avanzamento.pdf")));
        picker.button(QStringLiteral("Allega 2"))->activate();
        QVERIFY(picker.waitFor([&] {
            return picker.route() && !picker.route()->page()->findChild<DriveAttachPicker*>();
        }));
        picker.advance(kDialogInPlaceMs);
        confirmButton(picker.route()->page())->activate();
        QVERIFY(picker.waitFor([&] { return picker.closed(); }));
        const DriveAttachResult result = *picker.result->value();
        QCOMPARE(sent(kOneDriveDownloadPath).size(), 1);
        // The path is made of folder names and not of the ids "c" and "k", and it has no leading
        // slash.
        QCOMPARE(sent(kOneDriveDownloadPath)
                     .first()
                     .queryValue(QStringLiteral("path"))
                     .value_or(QString()),
                 QStringLiteral("Clienti/Cantieri/a+b nota.txt"));
        QCOMPARE(names(result.files), QStringList{QStringLiteral("a+b nota.txt")});
        QCOMPARE(result.files[0].type, QStringLiteral("text/plain"));
        QCOMPARE(names(result.links),
                 QStringList{QStringLiteral("Stato avanzamento.pdf @ Clienti/Cantieri/Stato "
                                            "avanzamento.pdf (onedrive)")});
    }

    // A download that fails keeps the dialog open with its ticks and says so; a Google form,
    // which cannot be exported, fails the same way.
    void failedDownloadKeepsTheTicks() {
        connect(false, true);
        Picker picker(*session_, 0, true);
        QVERIFY(picker.listed());
        QVERIFY(picker.tap(QStringLiteral("Offerta.pdf")));
        // Added after the file is ticked, so that accounts and listing have already succeeded and
        // the download is the only step left to fail.
        failWith(kGoogleDownloadPath, 500);
        picker.button(QStringLiteral("Allega 1"))->activate();
        QVERIFY(picker.waitFor([&] { return picker.error().has_value(); }));
        QCOMPARE(*picker.error(), DriveAttachPicker::downloadFailedMessage());
        QVERIFY(!picker.closed());
        QVERIFY(!picker.body()->isBusy());
        QCOMPARE(picker.body()->selectedKeys(), QStringList{QStringLiteral("1gOffertaPdf")});
        // Both buttons must have their actions back once the picker is no longer busy, so the user
        // can try again or leave.
        QVERIFY(picker.button(QStringLiteral("Allega 1"))->options().onPressed);
        QVERIFY(picker.button(QStringLiteral("Annulla"))->options().onPressed);

        // Closing it any other way returns nothing.
        picker.button(QStringLiteral("Annulla"))->activate();
        QVERIFY(picker.waitFor([&] { return picker.closed(); }));
        // The dialog has closed, so the outer optional is filled; the inner one is empty, which
        // stands for nothing chosen.
        QVERIFY(!picker.result->value());
    }

    // A folder that cannot be listed leaves the entries shown with their own folder's path,
    // so what is ticked then is what is shown.
    void failedListingKeepsRowsAndPathTogether() {
        connect(true, false);
        Picker picker(*session_, 0, true);
        QVERIFY(picker.listed());
        // Added after the root is listed, so the picker already has rows to keep when the next
        // folder fails.
        failWith(kOneDriveFolder, 500);
        QVERIFY(picker.tap(QStringLiteral("Documenti")));
        // Waits for the message and not for listed(), which is also true with the old rows and
        // would say nothing about the failure.
        QVERIFY(picker.waitFor([&] { return picker.error().has_value(); }));
        QCOMPARE(*picker.error(), DriveAttachPicker::folderFailedMessage());
        QVERIFY(picker.body()->stack().isEmpty());
        QVERIFY(picker.rows().contains(QStringLiteral("logo.png")));
        QVERIFY(picker.tap(QStringLiteral("logo.png")));
        // If the path had moved to Documenti while the root's rows stayed, this would be
        // "Documenti/logo.png", and a file that is not there would be asked for.
        QCOMPARE(picker.body()->pathOf(picker.body()->selectedKeys().first()),
                 QStringLiteral("logo.png"));
    }

    // How the two drives' items are read, and the names and types of what is attached.
    void entries_data() {
        // An empty `size` means unknown. For a mail such a file has to be downloaded before the
        // limit can be applied to it, so reading sizes correctly saves downloads.
        QTest::addColumn<bool>("google");
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<std::optional<double>>("size");
        QTest::addColumn<QString>("mime");
        QTest::newRow("OneDrive file")
            << false << QByteArray(R"({"id":"a","name":"x.pdf","size":12,
                                           "file":{"mimeType":"application/pdf"}})")
            << false << std::optional<double>(12) << QStringLiteral("application/pdf");
        // OneDrive's size counts only as a number, so the text "12" is read as unknown.
        QTest::newRow("OneDrive size as text")
            << false << QByteArray(R"({"id":"a","name":"x","size":"12","file":{}})") << false
            << std::optional<double>() << QString();
        QTest::newRow("OneDrive folder")
            << false << QByteArray(R"({"id":"f","name":"F","folder":{}})") << true
            << std::optional<double>() << QString();
        // Google's size is text and is read as a number: spaces around it are ignored, so " 42 "
        // is 42, and "1.5e3" below is 1500. Text that is no number, like "molti", gives an unknown
        // size and not zero.
        QTest::newRow("Google size text")
            << true << QByteArray(R"({"id":"g","name":"x","mimeType":"text/plain","size":" 42 "})")
            << false << std::optional<double>(42) << QStringLiteral("text/plain");
        QTest::newRow("Google size real")
            << true << QByteArray(R"({"id":"g","name":"x","size":"1.5e3"})") << false
            << std::optional<double>(1500) << QString();
        QTest::newRow("Google size not a number")
            << true << QByteArray(R"({"id":"g","name":"x","size":"molti"})") << false
            << std::optional<double>() << QString();
        QTest::newRow("Google folder")
            << true
            << QByteArray(
                   R"({"id":"g","name":"x","mimeType":"application/vnd.google-apps.folder"})")
            << true << std::optional<double>()
            << QStringLiteral("application/vnd.google-apps.folder");
    }
    void entries() {
        QFETCH(bool, google);
        QFETCH(QByteArray, item);
        QFETCH(bool, folder);
        QFETCH(std::optional<double>, size);
        QFETCH(QString, mime);
        // The items are parsed from raw JSON, so that numbers and texts keep the types written in
        // the rows.
        const Rec record = Rec::of(Json::parse(item.toStdString()));
        const DriveAttachPicker::Entry entry =
            google ? DriveAttachPicker::Entry::fromGoogleDrive(record)
                   : DriveAttachPicker::Entry::fromOneDrive(record);
        QCOMPARE(entry.isFolder, folder);
        QCOMPARE(entry.size, size);
        QCOMPARE(entry.mime, mime);
    }

    void exportedNames_data() {
        QTest::addColumn<bool>("google");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("type");
        const QString sheet =
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        QTest::newRow("document") << true << QStringLiteral("Offerta")
                                  << QStringLiteral("application/vnd.google-apps.document")
                                  << QStringLiteral("Offerta.pdf")
                                  << QStringLiteral("application/pdf");
        // The ending is compared whatever its case: "Offerta.PDF" stays as it is and does not
        // become "Offerta.PDF.pdf".
        QTest::newRow("document named .PDF")
            << true << QStringLiteral("Offerta.PDF")
            << QStringLiteral("application/vnd.google-apps.document")
            << QStringLiteral("Offerta.PDF") << QStringLiteral("application/pdf");
        QTest::newRow("spreadsheet named .XLSX")
            << true << QStringLiteral("Costi.XLSX")
            << QStringLiteral("application/vnd.google-apps.spreadsheet")
            << QStringLiteral("Costi.XLSX") << sheet;
        QTest::newRow("presentation")
            << true << QStringLiteral("Azienda")
            << QStringLiteral("application/vnd.google-apps.presentation")
            << QStringLiteral("Azienda.pptx")
            << QStringLiteral(
                   "application/vnd.openxmlformats-officedocument.presentationml.presentation");
        // A Google kind with no export format keeps both its name and its type.
        QTest::newRow("other Google kind")
            << true << QStringLiteral("Modulo")
            << QStringLiteral("application/vnd.google-apps.form") << QStringLiteral("Modulo")
            << QStringLiteral("application/vnd.google-apps.form");
        // The same Google type as in the first row, but from OneDrive: the drive decides about the
        // renaming, not the type alone.
        QTest::newRow("OneDrive keeps everything")
            << false << QStringLiteral("Offerta")
            << QStringLiteral("application/vnd.google-apps.document") << QStringLiteral("Offerta")
            << QStringLiteral("application/vnd.google-apps.document");
        QTest::newRow("no type") << false << QStringLiteral("dati.bin") << QString()
                                 << QStringLiteral("dati.bin")
                                 << QStringLiteral("application/octet-stream");
    }
    void exportedNames() {
        QFETCH(bool, google);
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, shownName);
        QFETCH(QString, type);
        DriveAttachPicker::Entry entry;
        entry.id = QStringLiteral("x");
        entry.name = name;
        entry.mime = mime;
        // The bytes go through unchanged, here a single "b". This step settles name and type; the
        // content has already been converted by the download.
        const DriveAttachFile file = DriveAttachPicker::exported(entry, QByteArray("b"), google);
        QCOMPARE(file.name, shownName);
        QCOMPARE(file.type, type);
        QCOMPARE(file.bytes, QByteArray("b"));
    }

    // The question for several files gives their count and no names; the form for one file, which
    // does name it, is checked in mailLimitTurnsFilesIntoLinks.
    void limitTexts() {
        QCOMPARE(mbText(), QStringLiteral("2,8 MB"));
        const QList<DriveAttachLink> two{{3, QStringLiteral("a"), QStringLiteral("A.pdf"), {}, {}},
                                         {3, QStringLiteral("b"), QStringLiteral("B.pdf"), {}, {}}};
        QCOMPARE(DriveAttachPicker::linksQuestion(two),
                 QStringLiteral("2 file superano il limite di invio (2,8 MB in totale). Vuoi "
                                "inviare i link di condivisione al posto dei file? Il link è in "
                                "sola visualizzazione e lo potranno aprire solo gli indirizzi in "
                                "A, Cc o Ccn di questa mail."));
    }

    // The pictures: the Google root with ticks, light and dark, and the subtitle of each form.
    void pictures_data() {
        // Two rows are enough to show both themes and both subtitles. The picture's file name
        // depends on `dark` alone, so another row with the same theme would overwrite the earlier
        // picture.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("forChat");
        QTest::newRow("chiaro chat") << false << true;
        QTest::newRow("scuro posta") << true << false;
    }
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(bool, forChat);
        connect(true, true);
        Picker picker(*session_, 0, forChat, dark ? VTokens::darkTokens() : VTokens::light());
        QVERIFY(picker.listed());
        // With both accounts there the picker opens on OneDrive, so the test moves to Google and
        // waits for its root before ticking.
        picker.body()->findChild<VSegmented*>()->segments().at(1)->activate();
        QVERIFY(picker.listed());
        QVERIFY(picker.tap(QStringLiteral("Offerta")));
        QVERIFY(picker.tap(QStringLiteral("Offerta.pdf")));
        picker.advance(kDialogInPlaceMs);
        QVERIFY(test::labelled(picker.route()->page(), picker.body()->subtitle()));
        // 640 is the window height set in Picker's constructor; the two have to change together.
        QCOMPARE(picker.body()->height(), int(640 * DriveAttachPicker::kHeightShare));
        const QImage shot = picker.scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        // The contrast is measured on a ticked row, where the text stands on the colour of the
        // selection.
        VERIFY_SHOT(test::contrastFault(
            shot, test::placeIn(picker.row(QStringLiteral("Offerta.pdf")), &picker.scope)));
        QVERIFY(test::saveShot(
            shot, QStringLiteral("drive-attach-picker-%1.png").arg(dark ? "dark" : "light")));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestDriveAttachPicker)
#include "tst_drive_attach_picker.moc"
