// The drive file previews against the stand-in service: the kind a name gives, the download by
// id on Google Drive and by path on OneDrive, what each kind and a failed download show, the
// inline OneDrive preview that downloads only when asked and afresh at each opening, its
// full-window view, and the pictures of both, light and dark, on a desktop and on a phone.

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/zoom_image.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "dialogs.h"
#include "drive_window.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "service_session.h"
#include "shots.h"
#include "store.h"
#include "suite_main.h"
#include "test_control.h"
#include "test_wait.h"
#include "widgets/drive_file_preview.h"
#include "widgets/pdf_view.h"

#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using test::waitUntil;
using vellutara::kit::AnimationDriver;

namespace {

using test::kDialogOpenedMs;
// The 3 in this path is the account id that the tests hand to OnedriveFilePreview and
// DriveFileRef. The two have to stay equal, or sent() looks at a path that no request uses.
const QString kOneDriveFileDownload =
    QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive/download");
// The 7 matches the accountId that dialogDownloadsAndShows sets on its Google rows.
const QString kGoogleFileDownload =
    QStringLiteral("/api/webchat/connectors/google-drive/7/drive/download");
// The path ends in .jpg, while the tests pass a display name beside it, such as "Scontrino.JPG" or
// "scontrino". With the second name the same bytes must end as "unavailable", so a preview that
// judged by the path would be caught.
const QString kPhoto = QStringLiteral("Foto cantiere/cantiere_via_bergamo.jpg");

}  // namespace

// Lets the enum travel as a column of kindOfName_data and through QFETCH. The macro has to stand
// at global scope, so the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(DrivePreviewKind)

namespace {

// Each test function, and each data row, runs between its own init() and cleanup(), so request
// counts start afresh and the tests can compare them with exact numbers.
class TestDriveFilePreview : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    // Declared after platform_, so it is also destroyed before it, the same order that cleanup()
    // follows by hand.
    std::unique_ptr<test::ServiceSession> session_;

    // Reads the service's own record: a request counts when it has arrived there, not when the
    // widget believes it has asked. Tests therefore wait for the download to end, or for the
    // request itself, before they look.
    QList<service::ReceivedRequest> sent(const QString& path) const {
        return test::receivedAt(*session_, path);
    }
    // Sums both drives, so a request sent to the wrong one is seen too. When sent() gives 1 for
    // the expected path and this also gives 1, the other drive was not asked.
    int downloads() const {
        return int(sent(kOneDriveFileDownload).size() + sent(kGoogleFileDownload).size());
    }

    using Window = test::SessionWindow;

    // The dialog opened on `file`; false when it never finished loading.
    struct Dialog : Window {
        // Held jointly with the keep() coroutine, so the flag it sets at the end still exists if
        // this struct is gone by then.
        std::shared_ptr<bool> closed = std::make_shared<bool>(false);
        // Holds the task of the running keep() coroutine for as long as the dialog object lives.
        QCoro::Task<> waiting;

        // The base class comes first because showDriveFilePreview() needs its `page`. The
        // constructor returns with the dialog open but the download possibly still running;
        // loaded() waits for that.
        Dialog(test::ServiceSession& session, DriveFileRef file,
               const VTokens& tokens = VTokens::light(), QSize size = QSize(1000, 760))
            : SessionWindow(session, tokens, size) {
            // QCoro tasks start at once: keep() runs up to its first suspension here, then control
            // comes back while the dialog is open.
            waiting = keep(showDriveFilePreview(page, std::move(file)), closed);
            // The animation clock is manual, so the opening transition gets past its start only by
            // this call.
            advance(kDialogOpenedMs);
        }
        // Static, with its parameters taken by value: they live in the coroutine frame, which thus
        // depends on no pointer to the Dialog. The flag is set after the dialog's own task has
        // ended, so it marks a complete close and not just a press.
        static QCoro::Task<> keep(QCoro::Task<> dialog, std::shared_ptr<bool> closed) {
            co_await std::move(dialog);
            *closed = true;
        }
        // Looked up anew at each call, because the route goes away when the dialog closes; the
        // result is then null.
        DrivePreview* body() const {
            VDialogRoute* open = route();
            return open ? open->page()->findChild<DrivePreview*>() : nullptr;
        }
        // Bytes or a failure both end the wait, so true does not mean success. A caller that cares
        // has to check failed() as well.
        bool loaded() {
            return waitFor([&] { return body() && (body()->fileBytes() || body()->failed()); });
        }
    };

    // What a preview area shows: "pdf", "image", "unavailable", "spinner" or "?".
    static QString showing(const QWidget* area) {
        // The first match wins: content widgets are looked for before the text, and the text
        // before the spinner.
        if (area->findChild<PdfView*>())
            return QStringLiteral("pdf");
        // A picture has one more step than a PDF here, since having the widget does not yet mean
        // having the decoded image.
        if (auto* image = area->findChild<ZoomImage*>()) {
            // Decoding can still be running when the bytes are there. Without this wait a good
            // picture could be read too early and be reported as undecoded.
            test::waitUntil([&] { return image->showing() != ZoomImage::Showing::decoding; });
            // "undecoded image" matches no expected value in the tests, so bytes that give no
            // picture fail the comparison with a telling name.
            return image->picture().isNull() ? QStringLiteral("undecoded image")
                                             : QStringLiteral("image");
        }
        if (test::textsIn(area).contains(drivePreviewUnavailable()))
            return QStringLiteral("unavailable");
        if (area->findChild<VSpinner*>())
            return QStringLiteral("spinner");
        // No test expects "?", so an area with none of the known contents fails instead of passing
        // unnoticed.
        return QStringLiteral("?");
    }

private Q_SLOTS:
    void initTestCase() {
        // Runs once before the first test. The fonts are registered before any window exists, so
        // that every window is laid out and grabbed with them.
        QVERIFY(registerBundledFonts());
        // From here on animations move only when a test calls advance(). Waiting in real time, as
        // waitFor() and qWait() do, is for the service and for decoding, not for transitions.
        AnimationDriver::instance().setManualClock(true);
    }
    // The driver is a single shared instance, so the manual clock is switched off again at the
    // end.
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        session_ = std::make_unique<test::ServiceSession>();
        // When this fails, QTest skips the test function and goes on to cleanup().
        QVERIFY(session_->signIn(demo::kOfficeEmail));
        // The two flags stand for OneDrive and Google. Both are linked because the data rows use
        // accounts of both.
        test::linkDemoDrives(*session_, true, true);
    }
    void cleanup() {
        // Reverse of the order in init(): the session goes while the platform it was made under
        // still exists.
        session_.reset();
        platform_.reset();
    }

    // The kind is the text after the last dot, whatever its case; a name without one is its
    // own "kind" and is not shown.
    void kindOfName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<DrivePreviewKind>("kind");
        QTest::newRow("upper-case image") << "Scontrino.JPG" << DrivePreviewKind::image;
        QTest::newRow("upper-case pdf") << "REPORT.PDF" << DrivePreviewKind::pdf;
        QTest::newRow("office") << "offerta.docx" << DrivePreviewKind::none;
        QTest::newRow("no dot") << "scontrino" << DrivePreviewKind::none;
        // Without a dot the whole name is taken as the ending, so a file called just "pdf" counts
        // as a PDF, while "scontrino" above matches no kind.
        QTest::newRow("no dot, named like a kind") << "pdf" << DrivePreviewKind::pdf;
        // The ending is "zip"; the "pdf" in the middle has no say.
        QTest::newRow("last dot counts") << "fattura.pdf.zip" << DrivePreviewKind::none;
        QTest::newRow("two dots, image") << "foto.2024.jpeg" << DrivePreviewKind::image;
        // The text after the last dot is empty here, which is no kind; it does not fall back to
        // "foto".
        QTest::newRow("trailing dot") << "foto." << DrivePreviewKind::none;
        QTest::newRow("png") << "a.png" << DrivePreviewKind::image;
        QTest::newRow("gif") << "a.gif" << DrivePreviewKind::image;
        QTest::newRow("webp") << "a.webp" << DrivePreviewKind::image;
        QTest::newRow("bmp") << "a.bmp" << DrivePreviewKind::image;
        QTest::newRow("tiff is not shown") << "a.tiff" << DrivePreviewKind::none;
    }
    void kindOfName() {
        QFETCH(QString, name);
        QFETCH(DrivePreviewKind, kind);
        QCOMPARE(drivePreviewKind(name), kind);
    }

    // "google-drive" asks by id, anything else by path; every kind is downloaded, and the name
    // alone decides how the bytes are shown; a failed download says the preview is not there.
    void dialogDownloadsAndShows_data() {
        QTest::addColumn<QString>("provider");  // "-": none given
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("shows");
        // The empty path column leaves the file without a path, so the download has to manage with
        // the id alone.
        QTest::newRow("google image by id") << "google-drive"
                                            << "1gFotoIngresso1"
                                            << ""
                                            << "Foto ingresso.jpg" << false << "image";
        QTest::newRow("google pdf by id") << "google-drive"
                                          << "1gOffertaPdf"
                                          << ""
                                          << "Offerta.pdf" << false << "pdf";
        QTest::newRow("onedrive by path") << "onedrive"
                                          << "" << kPhoto << "Scontrino.JPG" << false << "image";
        QTest::newRow("no provider is onedrive")
            << "-"
            << "" << kPhoto << "Scontrino.JPG" << false << "image";
        // Here the bytes do arrive and failed stays false; it is the .docx ending that leaves
        // nothing to show.
        QTest::newRow("office file downloaded, not shown")
            << "onedrive"
            << ""
            << "Documenti/Offerta Condominio Le Betulle.docx"
            << "offerta.docx" << false << "unavailable";
        QTest::newRow("no dot, not shown") << "onedrive"
                                           << "" << kPhoto << "scontrino" << false << "unavailable";
        // The .pdf ending would be shown if bytes came, so "unavailable" can only be due to the
        // failed download.
        QTest::newRow("missing file") << "onedrive"
                                      << ""
                                      << "Documenti/nessuno.pdf"
                                      << "nessuno.pdf" << true << "unavailable";
        QTest::newRow("google missing id") << "google-drive"
                                           << "1gNessuno"
                                           << ""
                                           << "Foto.jpg" << true << "unavailable";
    }
    // Builds a file reference from the row, opens the dialog on it, and then checks three things
    // in turn: the request that reached the service, what is on screen, and that closing ends the
    // dialog's task.
    void dialogDownloadsAndShows() {
        QFETCH(QString, provider);
        QFETCH(QString, fileId);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, failed);
        QFETCH(QString, shows);
        // An exact match: the "-" row, like "onedrive", falls to account 3 and the OneDrive path.
        const bool google = provider == QStringLiteral("google-drive");
        DriveFileRef file{.accountId = google ? 7 : 3, .name = name};
        // An empty column means that the field is not assigned at all, which is a different case
        // from assigning an empty string.
        if (!fileId.isEmpty())
            file.fileId = fileId;
        if (!path.isEmpty())
            file.path = path;
        // For "-" the reference keeps its default provider, which must then lead to OneDrive.
        if (provider != QStringLiteral("-"))
            file.provider = provider;
        Dialog dialog(*session_, file);
        QVERIFY(dialog.body());
        QCOMPARE(dialog.route()->page()->findChild<DrivePreview*>()->file().name, name);
        // Checked before loaded(), so the name has to be on the page without waiting for the
        // bytes.
        QVERIFY(test::textsIn(dialog.route()->page()).contains(name));
        QVERIFY(dialog.loaded());
        const auto asked = sent(google ? kGoogleFileDownload : kOneDriveFileDownload);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(downloads(), 1);
        if (google) {
            // queryValue() gives an optional, so the next check demands that the other drive's key
            // be absent, not merely empty.
            QCOMPARE(asked.first().queryValue(QStringLiteral("fileId")), std::optional(fileId));
            QVERIFY(!asked.first().queryValue(QStringLiteral("path")));
        } else {
            QCOMPARE(asked.first().queryValue(QStringLiteral("path")), std::optional(path));
            QVERIFY(!asked.first().queryValue(QStringLiteral("fileId")));
        }
        // This tells apart the two ways to "unavailable": a failed download, and a file that came
        // but is of no shown kind.
        QCOMPARE(dialog.body()->failed(), failed);
        QCOMPARE(showing(dialog.body()), shows);
        dialog.route()->dismiss();
        // Carries the manual clock past the exit transition, with 50 ms to spare; without it the
        // route would stay in its closing animation and `closed` would not be set.
        dialog.advance(VDialogRoute::kExitMs + 50);
        QVERIFY(dialog.waitFor([&] { return *dialog.closed; }));
    }

    // Nothing is downloaded until "Visualizza e verifica"; then the file shows in the box with
    // its name; folding shows the button alone, and opening again downloads again.
    void inlineDownloadsWhenAsked() {
        Window window(*session_, VTokens::light(), QSize(700, 600));
        // Created without a parent; adding it to the layout of window.page makes the page its
        // owner, so the test does not delete it.
        auto* preview = new OnedriveFilePreview(3, kPhoto, QStringLiteral("Scontrino.JPG"));
        auto* layout = new QVBoxLayout(window.page);
        layout->addWidget(preview);
        layout->addStretch(1);
        window.advance(50);
        // Gives a download started by mistake the chance to reach the service before the count of
        // zero is checked.
        test::settle(0, 6);
        QCOMPARE(downloads(), 0);
        QVERIFY(!preview->isExpanded());
        QVERIFY(!test::labelled<VButton>(preview, QStringLiteral("Schermo intero")));
        VButton* open = test::labelled<VButton>(preview, QStringLiteral("Visualizza e verifica"));
        QVERIFY(open);

        open->activate();
        // Expanded at once, before the bytes are there.
        QVERIFY(preview->isExpanded());
        // This works because loading is already on when activate() returns; were it set later, the
        // wait would end before the download began.
        QVERIFY(window.waitFor([&] { return !preview->isLoading(); }));
        const auto asked = sent(kOneDriveFileDownload);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().queryValue(QStringLiteral("path")), std::optional(kPhoto));
        QCOMPARE(showing(preview), QStringLiteral("image"));
        // The box and the name are found by object name, so renaming "previewBox" or "fileName" in
        // the widget makes findChild() return null here.
        QCOMPARE(preview->findChild<QWidget*>(QStringLiteral("previewBox"))->height(),
                 OnedriveFilePreview::kBoxHeight);
        QCOMPARE(preview->findChild<ToneText*>(QStringLiteral("fileName"))->text(),
                 QStringLiteral("Scontrino.JPG"));
        QVERIFY(!test::labelled<VButton>(preview, QStringLiteral("Visualizza e verifica")));

        // Takes the first icon button found as the one that folds; another one placed before it in
        // the preview would be pressed instead.
        auto* fold = preview->findChild<VIconButton*>();
        QVERIFY(fold);
        fold->activate();
        window.advance(50);
        QVERIFY(!preview->isExpanded());
        // The picture widget has left the tree, so the one that showing() finds after the next
        // opening must be new.
        QVERIFY(!preview->findChild<ZoomImage*>());
        QVERIFY(test::labelled<VButton>(preview, QStringLiteral("Visualizza e verifica")));

        // Looked up again instead of using `open`: that button was gone while the preview was
        // expanded, so the old pointer may be stale.
        test::labelled<VButton>(preview, QStringLiteral("Visualizza e verifica"))->activate();
        QVERIFY(window.waitFor([&] { return !preview->isLoading(); }));
        // Two requests for two openings: the bytes of the first are not kept for the second.
        QCOMPARE(sent(kOneDriveFileDownload).size(), 2);
        QCOMPARE(showing(preview), QStringLiteral("image"));
    }

    // A failed download shows the unavailable text; folding and opening again tries again.
    void inlineFailureRetriesOnReopen() {
        Window window(*session_, VTokens::light(), QSize(700, 600));
        auto* preview = new OnedriveFilePreview(3, kPhoto, QStringLiteral("Scontrino.JPG"));
        (new QVBoxLayout(window.page))->addWidget(preview);
        // Must be in place before expand(). The test counts on the rule being spent by one
        // request, since nothing removes it before the second opening, which has to succeed.
        session_->service.addRule(Json{{"method", "GET"},
                                       {"path", kOneDriveFileDownload.toStdString()},
                                       {"action", "status"},
                                       {"status", 502}});
        preview->expand();
        QVERIFY(window.waitFor([&] { return !preview->isLoading(); }));
        QVERIFY(preview->failed());
        QCOMPARE(showing(preview), QStringLiteral("unavailable"));
        // Folding and opening follow each other with no event loop between them, so the second
        // opening has to clear the failure and ask again by itself.
        preview->collapse();
        preview->expand();
        QVERIFY(window.waitFor([&] { return !preview->isLoading(); }));
        QVERIFY(!preview->failed());
        QCOMPARE(showing(preview), QStringLiteral("image"));
        // The refused request counts as well: one with 502 and one that brought the picture.
        QCOMPARE(sent(kOneDriveFileDownload).size(), 2);
    }

    // Folded while the download runs: the late bytes are dropped and nothing opens by itself.
    void foldingDropsALateDownload() {
        Window window(*session_, VTokens::light(), QSize(700, 600));
        auto* preview = new OnedriveFilePreview(3, kPhoto, QStringLiteral("Scontrino.JPG"));
        (new QVBoxLayout(window.page))->addWidget(preview);
        // Holds the answer back for 300 ms, so that the fold below surely comes while the download
        // is under way.
        session_->service.addRule(Json{{"method", "GET"},
                                       {"path", kOneDriveFileDownload.toStdString()},
                                       {"action", "delay"},
                                       {"ms", 300}});
        preview->expand();
        QVERIFY(preview->isLoading());
        preview->collapse();
        // Makes sure that a request did go out; otherwise the checks below could pass simply
        // because nothing was ever on its way.
        QVERIFY(window.waitFor([&] { return sent(kOneDriveFileDownload).size() == 1; }));
        // Real time, not the animation clock: 500 ms outlast the 300 ms delay, and the event loop
        // runs meanwhile, so the late answer can be delivered and has its chance to do harm.
        QTest::qWait(500);
        test::settle(0, 3);
        QVERIFY(!preview->isExpanded());
        QVERIFY(!preview->fileBytes());
        QVERIFY(!preview->findChild<ZoomImage*>());
    }

    // "Schermo intero": a full-window view, titled with the name, the window's height less
    // 140 tall, that the scrim does not close.
    void fullScreenView() {
        Window window(*session_, VTokens::light(), QSize(1000, 760));
        auto* preview = new OnedriveFilePreview(3, kPhoto, QStringLiteral("Scontrino.JPG"));
        (new QVBoxLayout(window.page))->addWidget(preview);
        preview->expand();
        QVERIFY(window.waitFor([&] { return !preview->isLoading(); }));
        test::labelled<VButton>(preview, QStringLiteral("Schermo intero"))->activate();
        window.advance(kDialogOpenedMs);
        VDialogRoute* route = window.route();
        QVERIFY(route);
        QVERIFY(!route->isBarrierDismissible());
        auto* frame = route->page()->findChild<VFullScreenFrame*>();
        QVERIFY(frame);
        QVERIFY(test::textsIn(frame).contains(QStringLiteral("Scontrino.JPG")));
        // Searched under the frame, because the expanded inline preview behind it has a ZoomImage
        // of its own.
        auto* image = frame->findChild<ZoomImage*>();
        QVERIFY(image && !image->picture().isNull());
        // 760 is the window height given above; with a margin of 140 the picture is 620 tall.
        QCOMPARE(image->height(), 760 - OnedriveFilePreview::kFullHeightMargin);
        // The same bytes, not a second download.
        QCOMPARE(sent(kOneDriveFileDownload).size(), 1);
        // The whole scope is grabbed, dialog included, and placeIn() gives the picture's place
        // within that same scope, so the rectangle fits the shot.
        const QImage shot = window.scope.grab().toImage();
        VERIFY_SHOT(test::blankFault(shot, test::placeIn(image, &window.scope)));
        QVERIFY(test::saveShot(shot, QStringLiteral("onedrive-file-preview-full-light.png")));
    }

    // The pictures: the dialog on an image and the inline preview open, light and dark, on a
    // desktop and on a phone.
    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        QTest::newRow("chiaro desktop") << false << false;
        QTest::newRow("scuro desktop") << true << false;
        QTest::newRow("chiaro telefono") << false << true;
        QTest::newRow("scuro telefono") << true << true;
    }
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        const VTokens tokens = dark ? VTokens::darkTokens() : VTokens::light();
        const QSize size = phone ? QSize(390, 780) : QSize(1000, 700);
        // Goes into both file names, for example "dark-phone", so the four rows do not overwrite
        // each other's pictures.
        const QString suffix =
            QStringLiteral("%1-%2").arg(dark ? "dark" : "light", phone ? "phone" : "desktop");
        {
            // The surrounding block closes this dialog and its window before the inline preview
            // gets a window of its own.
            Dialog dialog(*session_,
                          {.accountId = 3, .name = QStringLiteral("Scontrino.JPG"), .path = kPhoto},
                          tokens, size);
            QVERIFY(dialog.loaded());
            // Gives anything that began to move when the bytes arrived time to finish before the
            // grab.
            dialog.advance(kDialogOpenedMs);
            // The product is cut down to a whole number, not rounded, so the widget has to do the
            // same for heights that do not come out even.
            QCOMPARE(dialog.body()->height(), int(size.height() * DrivePreview::kHeightShare));
            const QImage shot = dialog.scope.grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            const auto* image = dialog.body()->findChild<ZoomImage*>();
            QVERIFY(image);
            VERIFY_SHOT(test::blankFault(shot, test::placeIn(image, &dialog.scope)));
            QVERIFY(test::saveShot(shot, QStringLiteral("drive-file-preview-%1.png").arg(suffix)));
        }
        {
            Window window(*session_, tokens, size);
            auto* preview = new OnedriveFilePreview(3, kPhoto, QStringLiteral("Scontrino.JPG"));
            // Stays folded, to have the closed state in the same picture; its file is therefore
            // not downloaded.
            auto* collapsed = new OnedriveFilePreview(3, QStringLiteral("Documenti/nota.docx"),
                                                      QStringLiteral("nota.docx"));
            auto* layout = new QVBoxLayout(window.page);
            layout->setContentsMargins(24, 24, 24, 24);
            layout->setSpacing(20);
            layout->addWidget(preview);
            layout->addWidget(collapsed);
            layout->addStretch(1);
            preview->expand();
            QVERIFY(window.waitFor([&] { return !preview->isLoading(); }));
            window.advance(100);
            const QImage shot = window.scope.grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            // Measured on the folded preview's button, because the expanded one no longer has a
            // "Visualizza e verifica".
            VERIFY_SHOT(test::contrastFault(
                shot,
                test::placeIn(
                    test::labelled<VButton>(collapsed, QStringLiteral("Visualizza e verifica")),
                    &window.scope),
                3.0));
            QVERIFY(
                test::saveShot(shot, QStringLiteral("onedrive-file-preview-%1.png").arg(suffix)));
        }
    }
};

}  // namespace

// The .moc file included below is generated from this source, as the Q_OBJECT class is defined in
// a .cpp file; without it the class would lack its meta-object and the program would not link.
VELLUTARA_TEST_MAIN(TestDriveFilePreview)
#include "tst_drive_file_preview.moc"
