// The drive folder picker against the stand-in service: the drive it opens on and the switch
// between drives, the walk down and up, the place and name it answers with, folder creation,
// failed reads of accounts and folders, the upload to the place chosen on both drives, and its
// pictures light and dark, on a desktop and on a phone.

#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_segmented.h"
#include "controls/v_spinner.h"
#include "controls/v_text_field.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "dialogs.h"
#include "drive_window.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "service_session.h"
#include "shots.h"
#include "store.h"
#include "suite_main.h"
#include "test_control.h"
#include "test_wait.h"
#include "widgets/drive_folder_picker.h"

#include <QTest>

using namespace vellutara;
using test::waitUntil;
using vellutara::kit::AnimationDriver;

namespace {

using test::kDialogOpenedMs;
// The picker reads this list first and the Google one second, and opensOnTheDriveThereIs checks
// that order.
const QString kMsAccounts = QStringLiteral("/api/webchat/connectors/microsoft365/accounts");
const QString kGoogleAccounts = QStringLiteral("/api/webchat/connectors/google-drive/accounts");
// A GET on this path lists a folder; the tests append "/folder" and "/upload" for the two POST
// requests. The Google path below works the same way, with account 7 in place of 3.
const QString kOneDrive = QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive");
const QString kGoogleDrive = QStringLiteral("/api/webchat/connectors/google-drive/7/drive");

// The "folder" entry marks the item as a folder. Its double braces matter: with single ones the
// pair would become a two-element array and not an object with one key. Json::array() is written
// out because a bare {} would not make an empty list.
Json emptyOneDriveFolder(const char* id, const char* name) {
    return Json{
        {"id", id}, {"name", name}, {"folder", {{"childCount", 0}}}, {"children", Json::array()}};
}

// Carries "file" where a folder has "folder", whatever its name: the "Zzz.txt" made with it is as
// much a file to the picker as "aaa.pdf".
Json oneDrivePdf(const char* id, const char* name) {
    return Json{
        {"id", id}, {"name", name}, {"file", {{"mimeType", "application/pdf"}}}, {"content", "x"}};
}

// init() signs in but links no drive, so each test calls connect() with the drives it needs. That,
// and any rule meant for the opening reads, has to come before the Picker, which reads the
// accounts as it opens.
class TestDriveFolderPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    // Declared after platform_ and so destroyed before it, as cleanup() does too.
    std::unique_ptr<test::ServiceSession> session_;

    // Returns a reference into the service's live data: an assignment through it changes what the
    // service answers next, so it is done before the picker lists the folder.
    Json& store(const char* area) {
        return session_->service.service().store().area(QString::fromLatin1(area));
    }
    // This name hides QObject::connect inside the class; a signal connection written here would
    // have to spell out QObject::connect.
    void connect(bool oneDrive, bool google) { test::linkDemoDrives(*session_, oneDrive, google); }
    // The method matters because listing, creating and uploading are told apart by it; checks on a
    // creation or an upload must pass "POST".
    QList<service::ReceivedRequest> sent(const QString& path,
                                         const QString& method = QStringLiteral("GET")) const {
        return test::receivedAt(*session_, path, method);
    }
    // Applies to the next matching request and not to later ones. failedFolderStaysSavable relies
    // on this when it goes back up and the read works again.
    void failWith(const QString& path, int status, const char* method = "GET") {
        test::failNext(*session_, path, status, method);
    }

    // The picker opened in a window of `tokens` and `size`, its answer kept once it closes.
    struct Picker : test::SessionWindow {
        // The two levels hold three states. Outer empty: the dialog has not answered yet. Outer
        // set, inner empty: it closed without a choice. Both set: the chosen target. The shared
        // pointer keeps the place alive for the keep() coroutine.
        std::shared_ptr<std::optional<std::optional<DriveTarget>>> result =
            std::make_shared<std::optional<std::optional<DriveTarget>>>();
        QCoro::Task<> waiting;

        // Returns with the dialog open and its transition done, but the account and folder reads
        // may still be running, so tests call settled() next.
        Picker(test::ServiceSession& session, const QString& defaultName,
               const VTokens& tokens = VTokens::light(), QSize size = QSize(900, 640))
            : SessionWindow(session, tokens, size) {
            // The task starts at once and suspends while the dialog is open; `result` was set up
            // before the constructor body, so the coroutine receives a valid pointer.
            waiting = keep(showDriveFolderPicker(page, defaultName,
                                                 QStringLiteral("Salva la fattura sul Drive")),
                           result);
            advance(kDialogOpenedMs);
        }
        // Static and with parameters by value, so the coroutine frame holds what it needs without
        // pointing at the Picker.
        static QCoro::Task<> keep(QCoro::Task<std::optional<DriveTarget>> dialog,
                                  std::shared_ptr<std::optional<std::optional<DriveTarget>>> into) {
            // emplace() fills the outer optional even when the dialog answers nothing, which is
            // how a cancel differs from a dialog that is still open.
            into->emplace(co_await std::move(dialog));
        }
        // Null once the dialog is closed. The helpers below, apart from settled(), use it or
        // route() without a check, so they are for an open dialog.
        DriveFolderPicker* body() const {
            VDialogRoute* open = route();
            return open ? open->page()->findChild<DriveFolderPicker*>() : nullptr;
        }
        // The listing of the folder shown has ended, well or not.
        bool settled() {
            // Covers a creation as well as a listing. It is satisfied at once when neither is
            // running, so the action to wait for has to be started before the call.
            return waitFor([&] { return body() && !body()->isLoading() && !body()->isCreating(); });
        }
        // The labels in the order of the list. A folder that could not be read gives an empty
        // result, not a failure.
        QStringList rows() const {
            QStringList shown;
            auto* list = body()->findChild<kit::LazyList*>(QStringLiteral("folders"));
            for (int row = 0; list && row < list->rowCount(); ++row) {
                const auto* item = qobject_cast<VMenuItem*>(list->rowWidget(row));
                // A row that is not a menu item is kept as "?", so a comparison with the expected
                // names fails instead of passing over it.
                shown << (item ? item->options().label : QStringLiteral("?"));
            }
            return shown;
        }
        // Presses the first row with this label and waits for the new listing to end. False means
        // that there is no such row or that the wait ran out; a listing that failed still gives
        // true.
        bool enter(const QString& name) {
            auto* list = body()->findChild<kit::LazyList*>(QStringLiteral("folders"));
            for (int row = 0; list && row < list->rowCount(); ++row) {
                auto* item = qobject_cast<VMenuItem*>(list->rowWidget(row));
                if (item && item->options().label == name) {
                    item->activate();
                    // Leaves the loop right after the press, because the list is about to be
                    // refilled and `list` and `item` may not outlast that.
                    return settled();
                }
            }
            return false;
        }
        // Searches the whole dialog page, so it also reaches buttons outside the picker's body.
        VButton* button(const QString& label) const {
            return test::labelled<VButton>(route()->page(), label);
        }
        // A button counts as enabled when it has a press handler. One that is not there counts as
        // not enabled, so a negative check alone does not prove that the button exists.
        bool enabled(const QString& label) const {
            VButton* found = button(label);
            return found && bool(found->options().onPressed);
        }
        VTextField* field(const QString& placeholder) const {
            for (VTextField* field : body()->findChildren<VTextField*>()) {
                if (field->options().placeholder == placeholder)
                    return field;
            }
            return nullptr;
        }
        // The name field is recognised by having no placeholder, unlike the one for a new folder.
        // Giving it a placeholder would make this return null.
        VTextField* nameField() const { return field(QString()); }
        QString place() const {
            return body()->findChild<ToneText*>(QStringLiteral("trail"))->text();
        }
        // Looks just inside the box that holds the folder list, so the same text in a toast or
        // elsewhere in the dialog does not count.
        bool shows(const QString& text) const {
            return test::textsIn(body()->findChild<QWidget*>(QStringLiteral("box"))).contains(text);
        }
        VSegmented* driveSwitch() const { return body()->findChild<VSegmented*>(); }
        // Presses "Salva qui" and waits for the answer.
        std::optional<DriveTarget> save() {
            // "Salva qui" has to be enabled for this to lead anywhere. If no answer comes, the
            // result is nullopt, the same as for a cancel, so callers verify it before use.
            button(QStringLiteral("Salva qui"))->activate();
            // The exit transition needs the manual clock moved past its end before the dialog's
            // task can finish; 50 ms are added as a margin.
            advance(VDialogRoute::kExitMs + 50);
            if (!waitFor([&] { return result->has_value(); }))
                return std::nullopt;
            // One star for the shared pointer and one for the outer optional, known to be set by
            // now; what is returned is the inner one.
            return **result;
        }
    };

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // Transitions now move only through advance(), so a dialog opens and closes when the test
        // says so, however slow the machine.
        AnimationDriver::instance().setManualClock(true);
    }
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        session_ = std::make_unique<test::ServiceSession>();
        // No drive is linked here; a test that forgot connect() would see the picker without any
        // drive.
        QVERIFY(session_->signIn(demo::kOfficeEmail));
    }
    void cleanup() {
        // The session is released first, while the platform it was created under is still there.
        session_.reset();
        platform_.reset();
    }

    // The drive it opens on follows the accounts there are, read OneDrive first; the switch is
    // there only when both drives have an account; an account list that cannot be read (or
    // whose ids come as text) says so unless the other drive can be offered.
    void opensOnTheDriveThereIs_data() {
        QTest::addColumn<bool>("oneDrive");
        QTest::addColumn<bool>("google");
        // Holds the path of the account list that is to fail; empty when both can be read.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("mistyped");     // the failing list comes of the wrong types
        QTest::addColumn<QString>("provider");  // empty: no drive at all
        // Looked at only in the rows with an empty provider, where the box shows a message in
        // place of folders.
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<bool>("switchShown");
        QTest::newRow("both") << true << true << QString() << false << QStringLiteral("onedrive")
                              << QString() << true;
        QTest::newRow("only OneDrive") << true << false << QString() << false
                                       << QStringLiteral("onedrive") << QString() << false;
        QTest::newRow("only Google") << false << true << QString() << false
                                     << QStringLiteral("google") << QString() << false;
        QTest::newRow("none") << false << false << QString() << false << QString()
                              << DriveFolderPicker::noDriveMessage() << false;
        // Both accounts exist, but an unreadable OneDrive list leaves a single drive to offer: the
        // picker opens on Google and the switch stays hidden.
        QTest::newRow("OneDrive unreadable, Google offered")
            << true << true << kMsAccounts << false << QStringLiteral("google") << QString()
            << false;
        QTest::newRow("OneDrive of the wrong types, Google offered")
            << true << true << kMsAccounts << true << QStringLiteral("google") << QString()
            << false;
        // No drive can be offered here either, but the message differs from the "none" row: a list
        // that failed does not prove that there is no account.
        QTest::newRow("Google unreadable, no OneDrive")
            << false << true << kGoogleAccounts << false << QString()
            << DriveFolderPicker::accountsFailedMessage() << false;
        QTest::newRow("Google of the wrong types, no OneDrive")
            << false << true << kGoogleAccounts << true << QString()
            << DriveFolderPicker::accountsFailedMessage() << false;
    }
    void opensOnTheDriveThereIs() {
        QFETCH(bool, oneDrive);
        QFETCH(bool, google);
        QFETCH(QString, failing);
        QFETCH(bool, mistyped);
        QFETCH(QString, provider);
        QFETCH(QString, boxText);
        QFETCH(bool, switchShown);
        connect(oneDrive, google);
        if (!failing.isEmpty() && mistyped) {
            // This answer does arrive, with values of the wrong types, and has to end like the
            // plain refusal in the other branch.
            session_->service.addRule(Json{{"method", "GET"},
                                           {"path", failing.toStdString()},
                                           {"action", "wrongTypes"},
                                           {"mode", "all"}});
        } else if (!failing.isEmpty()) {
            failWith(failing, 500);
        }
        Picker picker(*session_, QStringLiteral("Fattura 12.pdf"));
        QVERIFY(picker.settled());
        // Both lists are read, one after the other, before any folder.
        const auto all = session_->service.received();
        // The size is checked first so that at(0) and at(1) exist. The positions hold because
        // signing in and linking leave nothing in this record; a request made before the picker
        // opens would shift them.
        QVERIFY(all.size() >= 2);
        QCOMPARE(all.at(0).path, kMsAccounts);
        QCOMPARE(all.at(1).path, kGoogleAccounts);
        QCOMPARE(picker.driveSwitch()->isVisible(), switchShown);
        // Without a drive there is nothing to list or save, so this branch makes its own checks
        // and returns before those that need a listing.
        if (provider.isEmpty()) {
            QVERIFY(picker.shows(boxText));
            // The two messages exclude each other, so whichever is not expected must be absent.
            QVERIFY(!picker.shows(boxText == DriveFolderPicker::noDriveMessage()
                                      ? DriveFolderPicker::accountsFailedMessage()
                                      : DriveFolderPicker::noDriveMessage()));
            // The box must not be left waiting: a spinner here would promise a listing that is not
            // coming.
            QVERIFY(picker.body()->findChildren<VSpinner*>().isEmpty());
            QVERIFY(sent(kOneDrive).isEmpty() && sent(kGoogleDrive).isEmpty());
            QVERIFY(!picker.enabled(QStringLiteral("Crea")));
            QVERIFY(!picker.enabled(QStringLiteral("Salva qui")));
            QVERIFY(picker.enabled(QStringLiteral("Annulla")));
            QVERIFY(!picker.body()->target());
            return;
        }
        QCOMPARE(picker.body()->provider(), provider);
        const bool isGoogle = provider == QStringLiteral("google");
        // Taken after settled(): exactly one listing, that of the top folder, has gone to the
        // drive chosen.
        const auto listings = sent(isGoogle ? kGoogleDrive : kOneDrive);
        QCOMPARE(listings.size(), 1);
        // "absent" stands in for a missing key, which tells it from an empty value. OneDrive asks
        // for its top with a `path` that is present but empty, Google with the folder id "root".
        QCOMPARE(listings.first()
                     .queryValue(isGoogle ? QStringLiteral("folderId") : QStringLiteral("path"))
                     .value_or(QStringLiteral("absent")),
                 isGoogle ? QStringLiteral("root") : QString());
        QVERIFY(!picker.enabled(QStringLiteral("Su")));
        QCOMPARE(picker.place(), QStringLiteral("Drive"));
        if (switchShown)
            QCOMPARE(picker.driveSwitch()->selectedIndex(), 0);
        // Saving straight away shows that the top of a drive is a valid answer, in the form its
        // own listing uses: an empty folder for OneDrive, "root" for Google.
        const std::optional<DriveTarget> target = picker.save();
        QVERIFY(target);
        QCOMPARE(target->provider, provider);
        QCOMPARE(target->accountId, isGoogle ? 7 : 3);
        QCOMPARE(target->folder, isGoogle ? QStringLiteral("root") : QString());
        QCOMPARE(target->folderLabel, QStringLiteral("Drive"));
        QCOMPARE(target->name, QStringLiteral("Fattura 12.pdf"));
    }

    // Only folders are listed, by their names whatever the case; a change of drive starts at
    // its top again, and the way back to OneDrive does too.
    void listsFoldersAndSwitchesDrive() {
        connect(true, true);
        // Replaces the whole content of account 3 before the picker opens, with the names out of
        // order and files mixed in.
        store("onedrive")["drives"]["3"] =
            Json::array({oneDrivePdf("f1", "aaa.pdf"), emptyOneDriveFolder("d1", "beta"),
                         emptyOneDriveFolder("d2", "Zeta"), emptyOneDriveFolder("d3", "alfa"),
                         emptyOneDriveFolder("d4", "Gamma"), oneDrivePdf("f2", "Zzz.txt")});
        Picker picker(*session_, QStringLiteral("x.pdf"));
        QVERIFY(picker.settled());
        // Ordering by character code would put capitals first and give Gamma, Zeta, alfa, beta.
        // The two files must be missing from the list.
        QCOMPARE(picker.rows(), (QStringList{QStringLiteral("alfa"), QStringLiteral("beta"),
                                             QStringLiteral("Gamma"), QStringLiteral("Zeta")}));
        // Gamma has no children, so the box shows its message about sub-folders and not an empty
        // list.
        QVERIFY(picker.enter(QStringLiteral("Gamma")));
        QCOMPARE(picker.place(), QStringLiteral("Drive / Gamma"));
        QVERIFY(picker.shows(DriveFolderPicker::noSubfolderMessage()));

        // Segment 0 is OneDrive and segment 1 is Google, as the selected index confirms in both
        // directions.
        picker.driveSwitch()->segments().at(1)->activate();
        QVERIFY(picker.settled());
        QCOMPARE(picker.body()->provider(), QStringLiteral("google"));
        QCOMPARE(picker.driveSwitch()->selectedIndex(), 1);
        // The walk into Gamma is not carried over to the other drive.
        QVERIFY(picker.body()->trail().empty());
        QCOMPARE(picker.place(), QStringLiteral("Drive"));
        QCOMPARE(
            sent(kGoogleDrive).last().queryValue(QStringLiteral("folderId")).value_or(QString()),
            QStringLiteral("root"));
        QCOMPARE(picker.rows(), (QStringList{QStringLiteral("Cantieri"), QStringLiteral("Clienti"),
                                             QStringLiteral("modelli")}));
        QVERIFY(picker.enter(QStringLiteral("Clienti")));
        // Google names a folder by id, not by path, so the id is read from the trail and then
        // compared with the one in the request and in the target.
        const QString clientiId = picker.body()->trail().back().id;
        QCOMPARE(
            sent(kGoogleDrive).last().queryValue(QStringLiteral("folderId")).value_or(QString()),
            clientiId);
        // target() can be read at any time without pressing "Salva qui"; it follows the folder
        // being shown.
        std::optional<DriveTarget> inClienti = picker.body()->target();
        QVERIFY(inClienti);
        QCOMPARE(inClienti->folder, clientiId);
        QCOMPARE(inClienti->folderLabel, QStringLiteral("Drive / Clienti"));

        picker.driveSwitch()->segments().at(0)->activate();
        QVERIFY(picker.settled());
        QCOMPARE(picker.body()->provider(), QStringLiteral("onedrive"));
        QCOMPARE(picker.place(), QStringLiteral("Drive"));
        // Back at the top of OneDrive: the key is there and empty, and not "Gamma", where the
        // drive was left.
        QCOMPARE(sent(kOneDrive)
                     .last()
                     .queryValue(QStringLiteral("path"))
                     .value_or(QStringLiteral("absent")),
                 QString());
    }

    // A folder made in Documenti is listed there and the user stays there with the field
    // cleared; entering it, the answer names Documenti/Fatture, and the upload goes to
    // Documenti/Fatture/<name>; at the top the upload path is the name alone.
    void createsEntersAndUploadsOnOneDrive() {
        connect(true, false);
        // The blanks around the name are there to be trimmed: the target further down has "Fattura
        // 12.pdf".
        Picker picker(*session_, QStringLiteral("  Fattura 12.pdf "));
        QVERIFY(picker.settled());
        QVERIFY(picker.enter(QStringLiteral("Documenti")));
        QCOMPARE(sent(kOneDrive).last().queryValue(QStringLiteral("path")).value_or(QString()),
                 QStringLiteral("Documenti"));
        QVERIFY(picker.enabled(QStringLiteral("Su")));

        // Kept and used again after the folder is created, so the picker has to hold on to this
        // same field while it lists again.
        VTextField* newFolder = picker.field(QStringLiteral("Nuova cartella qui dentro..."));
        QVERIFY(newFolder);
        // Blanks make nothing.
        newFolder->replaceText(QStringLiteral("   "));
        QTest::keyClick(newFolder->editor(), Qt::Key_Return);
        // Leaves time for a request sent by mistake to reach the service; checking at once could
        // miss it.
        test::settle(0, 3);
        QVERIFY(sent(kOneDrive + QStringLiteral("/folder"), QStringLiteral("POST")).isEmpty());

        newFolder->replaceText(QStringLiteral("Fatture"));
        QTest::keyClick(newFolder->editor(), Qt::Key_Return);
        // The row is the visible end of the creation, so it is awaited first; settled() then makes
        // sure that nothing is still running before the checks.
        QVERIFY(picker.waitFor([&] { return picker.rows().contains(QStringLiteral("Fatture")); }));
        QVERIFY(picker.settled());
        const auto created = sent(kOneDrive + QStringLiteral("/folder"), QStringLiteral("POST"));
        QCOMPARE(created.size(), 1);
        // Compared as parsed Json, so the order of the keys and the spacing in the body do not
        // matter.
        QVERIFY(Json::parse(created.first().body.toStdString()) ==
                (Json{{"path", "Documenti"}, {"name", "Fatture"}}));
        QCOMPARE(picker.place(), QStringLiteral("Drive / Documenti"));
        QCOMPARE(newFolder->text(), QString());
        // An exact list: the new folder takes its place by name after Archivio, and the files in
        // Documenti stay out of it.
        QCOMPARE(picker.rows(),
                 (QStringList{QStringLiteral("Archivio"), QStringLiteral("Fatture")}));

        QVERIFY(picker.enter(QStringLiteral("Fatture")));
        QCOMPARE(sent(kOneDrive).last().queryValue(QStringLiteral("path")).value_or(QString()),
                 QStringLiteral("Documenti/Fatture"));
        // Closes the dialog, so from here on picker.body() has nothing to return; the rest of the
        // test works on the target alone.
        const std::optional<DriveTarget> target = picker.save();
        QVERIFY(target);
        QCOMPARE(target->folder, QStringLiteral("Documenti/Fatture"));
        QCOMPARE(target->folderLabel, QStringLiteral("Drive / Documenti / Fatture"));
        QCOMPARE(target->name, QStringLiteral("Fattura 12.pdf"));
        QCOMPARE(target->provider, QStringLiteral("onedrive"));

        // The picker merely answers where to save; the upload is a separate call that takes that
        // answer.
        const QByteArray pdf("%PDF-1.4 fattura");
        const Json answer = test::runTask(
            salvaSuDrive(session_->client.get(), *target, pdf, QStringLiteral("application/pdf")));
        QCOMPARE(answer.value("name", std::string()), std::string("Fattura 12.pdf"));
        const auto uploads = sent(kOneDrive + QStringLiteral("/upload"), QStringLiteral("POST"));
        QCOMPARE(uploads.size(), 1);
        // The folder, a "/" and the name: "Documenti/Fatture" and "Fattura 12.pdf" give one path,
        // with no key for the name alone.
        QCOMPARE(uploads.first().queryValue(QStringLiteral("path")).value_or(QString()),
                 QStringLiteral("Documenti/Fatture/Fattura 12.pdf"));
        QCOMPARE(uploads.first().header(QStringLiteral("content-type")),
                 QStringLiteral("application/pdf"));
        // 16 for this sample: 8 characters for "%PDF-1.4", a space, and 7 for "fattura".
        QCOMPARE(uploads.first().header(QStringLiteral("content-length")),
                 QString::number(pdf.size()));
        // The service keeps the body as text, so the comparison is exact because the sample is
        // plain ASCII; arbitrary bytes might not survive the way there and back.
        QCOMPARE(uploads.first().body.toUtf8(), pdf);

        // The top of the drive: the name alone, with no leading "/".
        DriveTarget top = *target;
        top.folder.clear();
        test::runTask(
            salvaSuDrive(session_->client.get(), top, pdf, QStringLiteral("application/pdf")));
        QCOMPARE(sent(kOneDrive + QStringLiteral("/upload"), QStringLiteral("POST"))
                     .last()
                     .queryValue(QStringLiteral("path"))
                     .value_or(QString()),
                 QStringLiteral("Fattura 12.pdf"));
        // Reads the top folder of account 3 back through the app's own drive backend, which proves
        // that the file landed there and not just that a request was sent.
        const std::vector<DItem> root =
            test::runTask(session_->container->read(driveBackendProvider(false))->items(3, {}));
        QVERIFY(std::any_of(root.begin(), root.end(), [](const DItem& item) {
            return item.name == QStringLiteral("Fattura 12.pdf") && !item.isFolder;
        }));
    }

    // Google: the folder's id and the name travel as query keys; the bytes land in that folder.
    // A refused upload is raised to the caller, not answered as done.
    void uploadsToGoogleAndRaisesFailures() {
        connect(false, true);
        // Filled by position: account, folder, folder label, name, provider. The last four are all
        // strings, so two swapped values would still compile.
        const DriveTarget target{7, QStringLiteral("root"), QStringLiteral("Drive"),
                                 QStringLiteral("Preventivo.pdf"), QStringLiteral("google")};
        // Only Google is linked in this test, so the target is written by hand and no picker is
        // opened.
        const Json answer = test::runTask(salvaSuDrive(
            session_->client.get(), target, QByteArray("%PDF"), QStringLiteral("application/pdf")));
        QVERIFY(!answer.value("id", std::string()).empty());
        const auto uploads = sent(kGoogleDrive + QStringLiteral("/upload"), QStringLiteral("POST"));
        QCOMPARE(uploads.size(), 1);
        // The folder and the name are two separate keys here, unlike the single joined path of
        // OneDrive.
        QCOMPARE(uploads.first().queryValue(QStringLiteral("folderId")).value_or(QString()),
                 QStringLiteral("root"));
        QCOMPARE(uploads.first().queryValue(QStringLiteral("name")).value_or(QString()),
                 QStringLiteral("Preventivo.pdf"));
        QCOMPARE(uploads.first().header(QStringLiteral("content-type")),
                 QStringLiteral("application/pdf"));

        // An unknown folder: the service's refusal comes back as ApiError.
        DriveTarget missing = target;
        missing.folder = QStringLiteral("no-such-folder");
        // Written by hand and not with the QTest macro because the status matters too: an ApiError
        // other than 404 leaves this false and fails the test.
        bool raised = false;
        try {
            test::runTask(salvaSuDrive(session_->client.get(), missing, QByteArray("%PDF"),
                                       QStringLiteral("application/pdf")));
        } catch (const ApiError& error) {
            raised = error.status() == 404;
        }
        QVERIFY(raised);

        // The target is a good one this time, so the error can come only from this rule.
        failWith(kGoogleDrive + QStringLiteral("/upload"), 500, "POST");
        QVERIFY_THROWS_EXCEPTION(
            ApiError, test::runTask(salvaSuDrive(session_->client.get(), target, QByteArray("%PDF"),
                                                 QStringLiteral("application/pdf"))));
    }

    // "Salva qui" follows the name field: blanks keep it off, a name turns it on.
    void nameFieldGuardsSaving() {
        connect(true, false);
        Picker picker(*session_, QStringLiteral("Fattura.pdf"));
        QVERIFY(picker.settled());
        VTextField* name = picker.nameField();
        QVERIFY(name);
        // The field starts with the name handed to the picker.
        QCOMPARE(name->text(), QStringLiteral("Fattura.pdf"));
        QVERIFY(picker.enabled(QStringLiteral("Salva qui")));
        name->replaceText(QStringLiteral("   "));
        QVERIFY(!picker.enabled(QStringLiteral("Salva qui")));
        // The target itself is empty too, so it is not just the button that is held back.
        QVERIFY(!picker.body()->target());
        // Pressing anyway answers nothing and keeps the dialog.
        picker.body()->save();
        test::settle(0, 3);
        QVERIFY(picker.route() && picker.route()->isOpen());
        // The leading blank is trimmed, and the answer below is "Nota.pdf".
        name->replaceText(QStringLiteral(" Nota.pdf"));
        QVERIFY(picker.enabled(QStringLiteral("Salva qui")));
        const std::optional<DriveTarget> target = picker.save();
        QVERIFY(target);
        QCOMPARE(target->name, QStringLiteral("Nota.pdf"));
    }

    // "Annulla" answers nothing.
    void cancelAnswersNothing() {
        connect(true, true);
        Picker picker(*session_, QStringLiteral("Fattura.pdf"));
        QVERIFY(picker.settled());
        picker.button(QStringLiteral("Annulla"))->activate();
        picker.advance(VDialogRoute::kExitMs + 50);
        // Waits for the outer optional, that is, for the dialog to have answered at all.
        QVERIFY(picker.waitFor([&] { return picker.result->has_value(); }));
        // value() gives the inner optional, which must be empty: closed without a target.
        QVERIFY(!picker.result->value());
    }

    // A folder that cannot be read says so in the box; "Su", "Crea" and "Salva qui" stay, and
    // the answer is that folder. Going up reads the parent again.
    void failedFolderStaysSavable() {
        connect(true, false);
        Picker picker(*session_, QStringLiteral("Fattura.pdf"));
        QVERIFY(picker.settled());
        // Set after the top folder has been listed. Any earlier, that first listing would use the
        // failure up and Documenti would be read without trouble.
        failWith(kOneDrive, 500);
        // True although the read fails, since enter() waits for the listing to end and not for it
        // to succeed.
        QVERIFY(picker.enter(QStringLiteral("Documenti")));
        QCOMPARE(picker.body()->error(), DriveFolderPicker::folderFailedMessage());
        QVERIFY(picker.shows(DriveFolderPicker::folderFailedMessage()));
        QVERIFY(picker.rows().isEmpty());
        QVERIFY(picker.enabled(QStringLiteral("Su")));
        QVERIFY(picker.enabled(QStringLiteral("Crea")));
        QVERIFY(picker.enabled(QStringLiteral("Salva qui")));
        // The walk into the folder has counted even though its content is unknown, so the target
        // is Documenti and not the folder above.
        QCOMPARE(picker.body()->target()->folder, QStringLiteral("Documenti"));

        // The failure was spent on Documenti, so this fresh read of the top succeeds and clears
        // the error.
        picker.button(QStringLiteral("Su"))->activate();
        QVERIFY(picker.settled());
        QVERIFY(!picker.body()->error());
        QVERIFY(picker.rows().contains(QStringLiteral("Documenti")));
    }

    // A folder the service refuses to make: its message in an error toast, the typed name
    // kept, the user where they were.
    void refusedFolderKeepsTheName() {
        connect(false, true);
        Picker picker(*session_, QStringLiteral("Fattura.pdf"));
        QVERIFY(picker.settled());
        VTextField* newFolder = picker.field(QStringLiteral("Nuova cartella qui dentro..."));
        newFolder->replaceText(QStringLiteral("Nuova"));
        // The body carries its own "error" text, which must reach the user word for word in the
        // toast below.
        session_->service.addRule(
            Json{{"method", "POST"},
                 {"path", (kGoogleDrive + QStringLiteral("/folder")).toStdString()},
                 {"action", "status"},
                 {"status", 403},
                 {"body", {{"error", "Permesso negato."}}}});
        picker.button(QStringLiteral("Crea"))->activate();
        // This relies on isCreating() being on as soon as the button is pressed; set any later,
        // the wait would end before the refusal.
        QVERIFY(picker.waitFor([&] { return !picker.body()->isCreating(); }));
        // Looked for in the whole scope, because toasts need not sit inside the dialog. Exactly
        // one also rules out a second, general message.
        const auto toasts = picker.scope.findChildren<VToast*>();
        QCOMPARE(toasts.size(), 1);
        QVERIFY(toasts.first()->isError());
        QCOMPARE(toasts.first()->message(), QStringLiteral("Permesso negato."));
        QCOMPARE(newFolder->text(), QStringLiteral("Nuova"));
        QVERIFY(picker.body()->trail().empty());
        // With the name kept and the button on, the user can try again at once.
        QVERIFY(picker.enabled(QStringLiteral("Crea")));
    }

    // The pictures: both drives at the top, inside a folder, a folder without sub-folders and
    // no drive at all, light and dark, on a desktop and on a phone.
    void pictures_data() {
        // Names the scene that pictures() sets up. Not every scene is taken in all four looks, but
        // each look, light or dark and desktop or phone, appears at least once.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        QTest::newRow("due drive chiaro") << QStringLiteral("both") << false << false;
        QTest::newRow("due drive scuro telefono") << QStringLiteral("both") << true << true;
        QTest::newRow("cartella scuro") << QStringLiteral("folder") << true << false;
        QTest::newRow("cartella chiaro telefono") << QStringLiteral("folder") << false << true;
        QTest::newRow("vuota chiaro") << QStringLiteral("empty") << false << false;
        QTest::newRow("nessun drive scuro") << QStringLiteral("none") << true << false;
        QTest::newRow("nessun drive chiaro telefono") << QStringLiteral("none") << false << true;
        QTest::newRow("account illeggibili chiaro") << QStringLiteral("unread") << false << false;
    }
    void pictures() {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        // "unread" links both drives as well; its failures come from the rules below and not from
        // missing accounts.
        connect(state != QStringLiteral("none"), state != QStringLiteral("none"));
        if (state == QStringLiteral("unread")) {
            // Both lists have to fail, since one readable account would be enough for the picker
            // to offer that drive.
            failWith(kMsAccounts, 500);
            failWith(kGoogleAccounts, 503);
        }
        const QSize size = phone ? QSize(390, 780) : QSize(900, 640);
        Picker picker(*session_, QStringLiteral("Fattura 2024-031.pdf"),
                      dark ? VTokens::darkTokens() : VTokens::light(), size);
        QVERIFY(picker.settled());
        // Found once and used again after entering a folder, so the box must be the same widget
        // before and after a listing.
        QWidget* focus = picker.body()->findChild<QWidget*>(QStringLiteral("box"));
        // "both" has no branch of its own: its picture is the picker just as it opened, at the top
        // of OneDrive.
        if (state == QStringLiteral("folder")) {
            QVERIFY(picker.enter(QStringLiteral("Loghi")));
            QCOMPARE(picker.rows(), (QStringList{QStringLiteral("2019"), QStringLiteral("2024")}));
        } else if (state == QStringLiteral("empty")) {
            QVERIFY(picker.enter(QStringLiteral("Foto cantiere")));
            QVERIFY(picker.shows(DriveFolderPicker::noSubfolderMessage()));
        } else if (state == QStringLiteral("none")) {
            QVERIFY(picker.shows(DriveFolderPicker::noDriveMessage()));
        } else if (state == QStringLiteral("unread")) {
            QVERIFY(picker.shows(DriveFolderPicker::accountsFailedMessage()));
        }
        picker.advance(kDialogOpenedMs);
        // Cut down to a whole number by the cast, so the picker has to compute its height in the
        // same way.
        QCOMPARE(picker.body()->height(), int(size.height() * DriveFolderPicker::kHeightShare));
        const QImage shot = picker.scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        // "Annulla" is measured because it is there and enabled with or without a drive, so one
        // check serves all the scenes.
        VERIFY_SHOT(test::contrastFault(
            shot, test::placeIn(picker.button(QStringLiteral("Annulla")), &picker.scope)));
        VERIFY_SHOT(test::blankFault(shot, test::placeIn(focus, &picker.scope)));
        // Scene, theme and device all go into the name, for example
        // "drive-folder-picker-folder-dark-desktop.png", so each row writes its own file.
        QVERIFY(test::saveShot(
            shot, QStringLiteral("drive-folder-picker-%1-%2-%3.png")
                      .arg(state, dark ? "dark" : "light", phone ? "phone" : "desktop")));
    }
};

}  // namespace

// As in any .cpp file that defines a Q_OBJECT class, the .moc generated from it is included at the
// end, after the class is complete.
VELLUTARA_TEST_MAIN(TestDriveFolderPicker)
#include "tst_drive_folder_picker.moc"
