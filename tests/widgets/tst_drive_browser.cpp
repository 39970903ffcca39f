// The drive pages over the stand-in's fake drives: accounts and their select, the trail from a
// route's path, opening files in the viewer panel (with OneDrive's PDF rendition only), saving
// to disk under the export's name, uploading, renaming, new folders and the bin, the bin tab
// following the account, answers that arrive too late (a listing of a folder left, a quota of
// an account left), failures of each read, the small texts and pictures of the rows, and
// pictures that cannot be trusted through the whole App: a 260 kB SVG drawing named like a
// photo, a PNG claiming 100 000 × 100 000 pixels and bytes that are no picture in the viewer,
// a viewer closed while its picture waits to be decoded, and the thumbnails of a folder
// holding the drawing and many photos, decoded off the UI thread.

#include "controls/common_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_segmented.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "controls/zoom_image.h"
#include "core/app_fonts.h"
#include "core/drive_api.h"
#include "core/theme.h"
#include "fake_channels.h"
#include "hostile_pictures.h"
#include "kit/background_pool.h"
#include "kit/lazy_list.h"
#include "kit/overlay_layer.h"
#include "kit/router.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "pool_hold.h"
#include "read_faults.h"
#include "router.h"
#include "screens/drive/drive_browser.h"
#include "screens/drive/drive_format.h"
#include "screens/drive/drive_item_row.h"
#include "screens/drive/drive_name_dialog.h"
#include "screens/drive/drive_parts.h"
#include "screens/drive/drive_thumbnails.h"
#include "screens/drive/drive_trash_tab.h"
#include "shots.h"
#include "stand_in_app.h"
#include "suite_main.h"
#include "whole_app.h"
#include "widgets/file_viewer_panel.h"
#include "xlsx_hostile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace vellutara;
using service::ControlRule;
using test::heavyDrawing;
using test::plainPng;
using test::runTask;
using test::waitUntil;

namespace {

// Base paths of the drives of accounts 3 and 4 (OneDrive) and 7 (Google). The bare path is the
// folder listing, which the tests count and put fault rules on; the other operations add a suffix
// to it, such as /quota, /download, /upload or /delete.
const QString kOneDrive3 = QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive");
const QString kOneDrive4 = QStringLiteral("/api/webchat/connectors/microsoft365/4/onedrive");
const QString kGoogle7 = QStringLiteral("/api/webchat/connectors/google-drive/7/drive");

// Mounts one drive page alone in a window, without the App around it. The page does not exist
// before start(), so the accessors that read it must come later. A rule meant for the page's first
// reads has to be added before start(), because the page begins reading as soon as it is up.
class DriveWindow : public test::StandInApp {
public:
    // Returns false when the sign-in fails or the window does not become active, so callers wrap
    // it in QVERIFY. Without an account the page picks one itself, as accounts() shows with
    // account 3. The path reaches the OneDrive page alone: with google set it is dropped.
    bool start(bool google, std::optional<qint64> account = std::nullopt,
               std::optional<QString> path = std::nullopt, QSize size = QSize(1100, 760),
               const VTokens& tokens = VTokens::light()) {
        makeWindow(tokens);
        if (!signIn(demo::kOwnerEmail, demo::kTotpCode))
            return false;
        auto* area = new test::Backdrop;
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        page = google ? static_cast<DriveBrowser*>(new GoogleDriveScreen(account))
                      : new OneDriveScreen(account, std::move(path));
        layout->addWidget(page);
        scope->setChild(area);
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        return QTest::qWaitForWindowActive(scope.get());
    }

    // Moves the harness on by one frame. The waits call it at each poll, so that animations and
    // deferred work progress while the event loop delivers the service's answers; a wait without
    // it could see an answer arrive and the page still not change.
    void step() { advance(kFrame); }

    // Ends on a listing or on a failure, so a test that needs files must still look at items() or
    // hasListingError(). It does not know which folder it saw: after a move it is meaningful
    // because the page no longer holds the former listing. If old items stayed, the first poll
    // would already succeed.
    bool listed() {
        return waitUntil([&] {
            step();
            return page->items().has_value() || page->hasListingError();
        });
    }
    // Ends as well when the account read has failed and the view shows its error, so true does not
    // mean that accounts() has a value.
    bool accountsShown() {
        return waitUntil([&] {
            step();
            return page->accounts() ||
                   page->accountsView()->shown() == StatusViewBase::Shown::error;
        });
    }
    // The accounts are waited for first, because a listing needs an account to read from. Both
    // halves accept a failure: failedListing() calls this and then finds the error state.
    bool ready() { return accountsShown() && listed(); }

    // Gives an empty list while nothing is listed. A check that a name is absent would then pass
    // for the wrong reason, so callers wait for listed() beforehand.
    QStringList names() const {
        QStringList shown;
        for (const DItem& item : page->items().value_or(std::vector<DItem>{})) shown << item.name;
        return shown;
    }
    // Packs the look of the trail into strings: "*" marks the current crumb and "~" one that is
    // not strong. At Documenti/Archivio the result is "OneDrive", "Documenti~", "Archivio*".
    QStringList crumbs() const {
        QStringList labels;
        for (DriveCrumbPill* crumb : page->crumbWidgets())
            labels << crumb->label() + (crumb->isCurrent() ? QStringLiteral("*") : QString()) +
                          (crumb->isStrong() ? QString() : QStringLiteral("~"));
        return labels;
    }
    // The list is lazy, so an index may have no row widget; the cast then gives null and the index
    // is passed over. A null result can therefore mean that the file is missing or just that its
    // row is not built. Use item() when the data is enough.
    DriveItemRow* row(const QString& name) const {
        kit::LazyList* list = page->list();
        for (int index = 0; list && index < list->rowCount(); ++index) {
            auto* row = qobject_cast<DriveItemRow*>(list->rowWidget(index));
            if (row && row->item().name == name)
                return row;
        }
        return nullptr;
    }
    // An unknown name gives a default item rather than a failure. A mistyped name therefore goes
    // on into the page's call and shows up later, as a wrong request or a toast that never comes.
    DItem item(const QString& name) const {
        for (const DItem& item : page->items().value_or(std::vector<DItem>{})) {
            if (item.name == name)
                return item;
        }
        return {};
    }
    // Reads the toasts that are in the overlay at this moment, not a history. The suffix "
    // (errore)" puts the kind into the text, so one string comparison checks both the words and
    // whether the toast is an error.
    QStringList toasts() const {
        QStringList messages;
        kit::OverlayLayer* layer = kit::OverlayLayer::of(page);
        for (kit::OverlayEntry* entry : layer ? layer->entries() : QList<kit::OverlayEntry*>()) {
            if (auto* shown = qobject_cast<VToast*>(entry->content()))
                messages << shown->message() +
                                (shown->isError() ? QStringLiteral(" (errore)") : QString());
        }
        return messages;
    }
    // A toast with the same text still on screen from an earlier step also satisfies this, so it
    // does not prove that a second action spoke again.
    bool toastShown(const QString& message) {
        return waitUntil([&] {
            step();
            return toasts().contains(message);
        });
    }
    // Null while the scaffold has no side panel, and also when its panel holds no viewer.
    FileViewerPanel* viewer() const {
        QWidget* panel = page->scaffold()->panel();
        return panel ? panel->findChild<FileViewerPanel*>() : nullptr;
    }
    // Null when no dialog is open, when its page is not built yet, and when the open dialog is
    // another kind; nameDialogOpen() polls through these states.
    DriveNameDialog* nameDialog() {
        VDialogRoute* route = openDialog();
        return route && route->page() ? route->page()->findChild<DriveNameDialog*>() : nullptr;
    }
    bool nameDialogOpen() {
        return waitUntil([&] {
            step();
            return nameDialog() != nullptr;
        });
    }
    int requests(const QString& path, const QString& method = QStringLiteral("GET")) const {
        return int(sent(method, path).size());
    }

    // Its filePanels stand for the system's open and save dialogs. A test sets openPaths or
    // savePath before it starts the action, and reads saveRequests afterwards to see what was
    // asked.
    test::FakePlatform platform;
    DriveBrowser* page = nullptr;
};

// Has to match the name of a folder in the demo drive. addToPhotoFolder() finds the folder by this
// name and inserts nothing, without a word, when there is no such entry.
const QString kPhotoFolder = QStringLiteral("Foto cantiere");
// The extension and the image/png type given by addToPhotoFolder() both say photo, whatever bytes
// are stored under the name. Only the content can reveal that it is a drawing.
const QString kDrawingFileName = QStringLiteral("Pianta piano terra.png");

// The demo owner's first OneDrive, its photo folder holding `files` ({name, bytes}) first.
void addToPhotoFolder(test::StandInApp& app, const QList<std::pair<QString, QByteArray>>& files) {
    // Writes straight into the service's store instead of uploading, so the page is not told. Call
    // it before the folder is listed.
    Json& drive = app.service.service().store().area(QStringLiteral("onedrive"))["drives"]["3"];
    for (Json& entry : drive) {
        if (entry.value("name", std::string()) != kPhotoFolder.toStdString())
            continue;
        Json& children = entry["children"];
        int index = 0;
        for (const auto& [name, bytes] : files) {
            // Inserting at the running index keeps the given order at the head of the folder: of
            // files a and b, a lands at 0 and b at 1, before the folder's own. At the top their
            // rows fall inside the view, where row widgets exist. The ids restart at 01TESTPIC0 on
            // every call, so a second call on one service would repeat them.
            children.insert(children.begin() + index,
                            Json{{"id", "01TESTPIC" + std::to_string(index)},
                                 {"name", name.toStdString()},
                                 {"file", {{"mimeType", "image/png"}}},
                                 {"contentBase64", bytes.toBase64().toStdString()}});
            ++index;
        }
    }
}

// Goes through the real route, with the folder's name encoded: "Foto cantiere" travels as
// "Foto%20cantiere". The page is looked up again at each pass because navigation may still be
// replacing it. Visibility is part of the wait since callers click on the rows next. Null when the
// wait runs out.
DriveBrowser* openPhotoFolder(test::WholeApp& app) {
    app.app->router()->go(QStringLiteral("/onedrive?accountId=3&path=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(kPhotoFolder)));
    DriveBrowser* page = nullptr;
    const bool listed = app.passUntil([&] {
        page = app.page<DriveBrowser>();
        return page && page->items() && page->list()->isVisible();
    });
    return listed ? page : nullptr;
}

// Counterpart of DriveWindow::row() for the whole App. It does not check page->list(), so call it
// with a page from openPhotoFolder(), which has already seen the list.
DriveItemRow* rowNamed(DriveBrowser* page, const QString& name) {
    kit::LazyList* list = page->list();
    for (int index = 0; index < list->rowCount(); ++index) {
        auto* shown = qobject_cast<DriveItemRow*>(list->rowWidget(index));
        if (shown && shown->item().name == name)
            return shown;
    }
    return nullptr;
}

// Null until the viewer's body is a picture view, so it also covers the time before the file's
// bytes are there. Tests poll it and ask for it again instead of keeping an early result.
ZoomImage* viewerImage(DriveBrowser* page) {
    QWidget* panel = page->scaffold()->panel();
    auto* viewer = panel ? panel->findChild<FileViewerPanel*>() : nullptr;
    return viewer ? qobject_cast<ZoomImage*>(viewer->bodyContent()) : nullptr;
}

// The slots that work on a running page build their own DriveWindow or WholeApp, and with it their
// own fake service. Rules, uploads and deletions therefore do not carry over from one slot, or
// from one data row, to the next.
class TestDriveBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When this fails, Qt Test runs none of the other slots, so no picture or layout check works
    // with substitute fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The functions under test run here, while the table is built, and texts() only compares two
    // strings. Functions with different arguments can share one table this way, but a crash in one
    // of them happens before its row has a name in the output.
    void texts_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        const double giga = 1073741824.0;
        QTest::newRow("0 B") << formatSize(0) << QStringLiteral("0 B");
        QTest::newRow("1023 B") << formatSize(1023) << QStringLiteral("1023 B");
        QTest::newRow("1024") << formatSize(1024) << QStringLiteral("1,0 KB");
        // 1536 / 1024 = 1,5, written with a decimal comma and one decimal. Below 1024 the bytes
        // stay a whole number, as the row for 1023 shows.
        QTest::newRow("1536") << formatSize(1536) << QStringLiteral("1,5 KB");
        QTest::newRow("1 MB") << formatSize(1048576) << QStringLiteral("1,0 MB");
        // File sizes stop at MB: 5 × 1024 = 5120. The quota texts below do use GB, so the two
        // formats must not be merged.
        QTest::newRow("no GB step") << formatSize(5 * giga) << QStringLiteral("5120,0 MB");
        QTest::newRow("no size") << formatSize(std::nullopt) << QString();
        // 1610612736 is 1,5 × 1073741824. A total of 0 means that none is known, and the text then
        // leaves out the "di …" part.
        QTest::newRow("used only")
            << DriveQuotaBar(1610612736, 0).text() << QStringLiteral("1,5 GB usati");
        QTest::newRow("used of total")
            << DriveQuotaBar(12.3 * giga, 15 * giga).text() << QStringLiteral("12,3 GB di 15,0 GB");
        // The last argument of exportedName() says whether the drive is Google's. There the MIME
        // type chooses the extension: spreadsheets, presentations and documents get one, while an
        // ordinary PDF or a form keeps its name. With false the name stays even for a Google type.
        const auto google = [](const char* name, const char* mime) {
            return exportedName(
                {.name = QString::fromUtf8(name), .mimeType = QString::fromUtf8(mime)}, true);
        };
        QTest::newRow("sheet") << google("Budget", "application/vnd.google-apps.spreadsheet")
                               << QStringLiteral("Budget.xlsx");
        QTest::newRow("slides") << google("Pres", "application/vnd.google-apps.presentation")
                                << QStringLiteral("Pres.pptx");
        QTest::newRow("doc") << google("Offerta", "application/vnd.google-apps.document")
                             << QStringLiteral("Offerta.pdf");
        QTest::newRow("google file")
            << google("Offerta.pdf", "application/pdf") << QStringLiteral("Offerta.pdf");
        QTest::newRow("form has no export")
            << google("Modulo", "application/vnd.google-apps.form") << QStringLiteral("Modulo");
        QTest::newRow("onedrive keeps names")
            << exportedName({.name = QStringLiteral("Budget"),
                             .mimeType = QStringLiteral("application/vnd.google-apps.spreadsheet")},
                            false)
            << QStringLiteral("Budget");
        // Order of the fallbacks: a label that is not empty, then the e-mail in config, then "#"
        // and the id. The id is used when config is not an object, as with "x"; an object without
        // an e-mail gives an empty text instead.
        const auto label = [](Json account) {
            return accountLabel(Rec::of(account));
        };
        QTest::newRow("label") << label({{"id", 3}, {"label", "Ufficio"}})
                               << QStringLiteral("Ufficio");
        QTest::newRow("empty label, e-mail")
            << label({{"id", 3}, {"label", ""}, {"config", {{"email", "a@b.it"}}}})
            << QStringLiteral("a@b.it");
        QTest::newRow("config without e-mail")
            << label({{"id", 3}, {"config", Json::object()}}) << QString();
        QTest::newRow("id only") << label({{"id", 9}, {"config", "x"}}) << QStringLiteral("#9");
        QStringList pieces;
        // Empty pieces between slashes are dropped, so "/Clienti//Commesse/" gives two crumbs. A
        // crumb's id is its own folder name, not the path up to it: the second is "Commesse", not
        // "Clienti/Commesse".
        for (const DriveCrumb& crumb : crumbsFromPath(QStringLiteral("/Clienti//Commesse/")))
            pieces << crumb.id + QLatin1Char('|') + crumb.name;
        QTest::newRow("path pieces")
            << pieces.join(QLatin1Char(',')) << QStringLiteral("Clienti|Clienti,Commesse|Commesse");
    }
    void texts() {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    // The limit is inclusive: 13.5 / 15 = 0.9 counts as full, while 13.4 / 15 ≈ 0.893 does not.
    // Use beyond the total is held at 1.0, so 20 of 15 does not overrun the bar. A total of 0
    // gives a fraction of 0 and never counts as full.
    void quotaColour_data() {
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("full");
        QTest::addColumn<double>("fraction");
        const double giga = 1073741824.0;
        QTest::newRow("at 90 %") << 13.5 * giga << 15 * giga << true << 0.9;
        QTest::newRow("below") << 13.4 * giga << 15 * giga << false << 13.4 / 15;
        QTest::newRow("over the total") << 20 * giga << 15 * giga << true << 1.0;
        QTest::newRow("no total") << 2 * giga << 0.0 << false << 0.0;
    }
    void quotaColour() {
        QFETCH(double, used);
        QFETCH(double, total);
        QFETCH(bool, full);
        QFETCH(double, fraction);
        VThemeScope scope(VTokens::light());
        auto* bar = new DriveQuotaBar(used, total);
        scope.setChild(bar);
        QCOMPARE(bar->isFull(), full);
        // Compared with a tolerance because the fractions are quotients of doubles and need not
        // match the literals bit for bit.
        QVERIFY(qAbs(bar->fraction() - fraction) < 1e-9);
        QCOMPARE(bar->fillColour(VTokens::light()),
                 full ? VTokens::light().destructive : VTokens::light().primary);
    }

    void thumbnailAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://cdn.example.com/t.jpg") << true;
        QTest::newRow("http to loopback") << QStringLiteral("http://127.0.0.1:8080/t") << true;
        QTest::newRow("http to localhost") << QStringLiteral("http://localhost/t") << true;
        QTest::newRow("http elsewhere") << QStringLiteral("http://cdn.example.com/t.jpg") << false;
        QTest::newRow("http to a private address")
            << QStringLiteral("http://192.168.1.4/t") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/t.jpg") << false;
    }
    void thumbnailAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(thumbnailUrlAllowed(QUrl(url)), allowed);
    }

    // Pictures are cropped square and kept small; oversized ones are never decoded.
    void thumbnailDecoding() {
        const auto png = [](QSize size) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        };
        // 120 × 60 is cropped to a 60 × 60 square and then brought to kStoredSide. 10 × 30 is
        // cropped to 10 × 10 and stays there: a small picture is not enlarged.
        const QImage wide = DriveThumbnails::decode(png(QSize(120, 60)));
        QCOMPARE(wide.size(), QSize(DriveThumbnails::kStoredSide, DriveThumbnails::kStoredSide));
        QCOMPARE(DriveThumbnails::decode(png(QSize(10, 30))).size(), QSize(10, 10));
        // One pixel over the limit on one side is enough, even though the picture is 8 pixels high
        // and holds few pixels in total.
        QVERIFY(DriveThumbnails::decode(png(QSize(DriveThumbnails::kMaxSide + 1, 8))).isNull());
        QVERIFY(DriveThumbnails::decode("not a picture").isNull());
        // A valid 8 × 8 PNG followed by kMaxBytes zeros, so it exceeds the limit by the length of
        // the PNG itself. Its dimensions are fine and the picture comes first in the data, which
        // leaves the byte count as the reason for the refusal.
        QByteArray padded = png(QSize(8, 8));
        padded.append(QByteArray(DriveThumbnails::kMaxBytes, '\0'));
        QVERIFY(DriveThumbnails::decode(padded).isNull());
    }

    // The page's thumbnails come from the service's signed addresses, without its cookies;
    // one that cannot be read shows the file icon.
    void thumbnailsInRows() {
        DriveWindow app;
        QVERIFY(app.start(false, 3, QStringLiteral("Foto cantiere")));
        QVERIFY(app.ready());
        // Both conditions are needed: pendingCount() is also 0 before the first row has painted
        // and asked for its picture. The count of 3 shows that the requests went out.
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->thumbnails()->pendingCount() == 0 &&
                   app.page->thumbnails()->requestCount() == 3;
        }));
        // Picks the thumbnail requests out of everything the service received, by their path. The
        // sign-in has already happened, so a session exists whose cookie could have been sent
        // along by mistake.
        const QList<service::ReceivedRequest> fetched = [&] {
            QList<service::ReceivedRequest> thumbs;
            for (const auto& request : app.service.received()) {
                if (request.path.startsWith(QStringLiteral("/thumbnails/")))
                    thumbs << request;
            }
            return thumbs;
        }();
        QCOMPARE(fetched.size(), 3);
        for (const auto& request : fetched)
            QVERIFY(!request.header(QStringLiteral("cookie")).size());
        DriveItemRow* row = app.row(QStringLiteral("Ponteggio lato nord.jpg"));
        QVERIFY(row);
        QVERIFY(!row->showsFailedThumbnail());

        // A folder that comes with a picture shows it, as a file does.
        DItem folder = row->item();
        folder.isFolder = true;
        // The extra query parameter makes this a new address. With the old one the loader could
        // answer from the picture it already has, and the request count would not show whether a
        // folder row asks at all.
        folder.thumbUrl = *folder.thumbUrl + QStringLiteral("&cartella=1");
        const int asked = app.page->thumbnails()->requestCount();
        row->show(folder, false, false);
        // Asked for when the row next paints, which a busy machine may put off past one repaint.
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->thumbnails()->requestCount() == asked + 1;
        }));

        // A picture refused by the loader shows the file icon.
        DItem broken = row->item();
        // An address that thumbnailUrlAllowed() rejects: http to a host that is not loopback. The
        // failure comes from that rule, so the test needs no network.
        broken.thumbUrl = QStringLiteral("http://example.com/t.jpg");
        row->show(broken, false, false);
        row->repaint();
        QVERIFY(waitUntil([&] {
            app.step();
            return row->showsFailedThumbnail();
        }));
    }

    void accounts() {
        DriveWindow app;
        QVERIFY(app.start(false));
        QVERIFY(app.ready());
        // start() got no account here, so 3 is the page's own choice: the first of the linked
        // ones.
        QCOMPARE(app.page->activeAccount(), std::optional<qint64>(3));
        VSelect* select = app.page->accountSelect();
        QVERIFY(select);
        QStringList labels;
        for (const VSelectItem& item : select->options().items) labels << item.label;
        // The second entry shows an e-mail address where the first shows a label, which is the
        // fallback of accountLabel() seen through the select.
        QCOMPARE(labels, (QStringList{QStringLiteral("Ufficio tecnico"),
                                      QStringLiteral("archivio@edilferri.it")}));
        QCOMPARE(select->selectedLabel(), QStringLiteral("Ufficio tecnico"));
        QCOMPARE(select->options().placeholder, QStringLiteral("Scegli un OneDrive"));
        QVERIFY(app.names().contains(QStringLiteral("Documenti")));
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->quotaBar() != nullptr;
        }));
        QCOMPARE(app.page->quotaBar()->text(), QStringLiteral("39,0 GB di 1024,0 GB"));

        // Another account from the select: its root, its quota.
        app.page->open(app.item(QStringLiteral("Documenti")));
        QVERIFY(app.listed());
        select->options().onChanged(QVariant(qint64(4)));
        QVERIFY(app.listed());
        QCOMPARE(app.page->activeAccount(), std::optional<qint64>(4));
        QVERIFY(app.page->crumbs().empty());
        QCOMPARE(app.names(),
                 (QStringList{QStringLiteral("Loghi storici"), QStringLiteral("sede.jpg")}));
        // Waits for the new text and not merely for a bar, because the bar of account 3 may still
        // be there while the quota of account 4 is being read.
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->quotaBar() &&
                   app.page->quotaBar()->text() == QStringLiteral("5,0 GB di 1024,0 GB");
        }));

        // One Google account: no select.
        DriveWindow google;
        QVERIFY(google.start(true));
        QVERIFY(google.ready());
        QVERIFY(!google.page->accountSelect());
        QCOMPARE(google.page->activeAccount(), std::optional<qint64>(7));
    }

    // The trail of a route's path, the moves of the toolbar and the crumbs.
    void trail() {
        DriveWindow app;
        QVERIFY(app.start(false, 3, QStringLiteral("Documenti/Archivio")));
        QVERIFY(app.ready());
        // The top is strong and never current; of the folders only the last stands out.
        QCOMPARE(app.crumbs(),
                 (QStringList{QStringLiteral("OneDrive"), QStringLiteral("Documenti~"),
                              QStringLiteral("Archivio*")}));
        // The trail goes out as one path with slashes, read here after decoding. The last listing
        // request is the one for the folder on show.
        QCOMPARE(
            app.sent(QStringLiteral("GET"), kOneDrive3).last().queryValue(QStringLiteral("path")),
            std::optional<QString>(QStringLiteral("Documenti/Archivio")));
        // A button without onPressed is a disabled one. The tests use this both ways: here the
        // handlers must exist below the top folder, and at the root further down they must be
        // gone.
        QVERIFY(app.page->backButton()->options().onPressed);
        QVERIFY(app.page->topButton()->options().onPressed);
        QCOMPARE(app.page->topButton()->options().label, QStringLiteral("OneDrive principale"));

        app.page->backButton()->options().onPressed();
        QVERIFY(app.listed());
        QCOMPARE(app.crumbs(),
                 (QStringList{QStringLiteral("OneDrive"), QStringLiteral("Documenti*")}));
        app.page->crumbWidgets().first()->activate();
        QVERIFY(app.listed());
        QCOMPARE(app.crumbs(), QStringList{QStringLiteral("OneDrive")});
        QVERIFY(!app.page->backButton()->options().onPressed);
        QVERIFY(!app.page->topButton()->options().onPressed);

        // A folder row goes in; a crumb goes back to its folder.
        app.row(QStringLiteral("Documenti"))->activate();
        QVERIFY(app.listed());
        app.row(QStringLiteral("Archivio"))->activate();
        QVERIFY(app.listed());
        QCOMPARE(app.page->items()->size(), std::size_t(5000));
        // Rows (and their entrances) exist only around the view, never one per file.
        QVERIFY(app.page->list()->findChildren<DriveItemRow*>().size() < 100);
        // Crumb 0 is the drive's top, so index 1 is "Documenti". Activating it cuts off what
        // follows, and "Archivio" disappears from the trail.
        app.page->crumbWidgets().at(1)->activate();
        QVERIFY(app.listed());
        QCOMPARE(app.crumbs(),
                 (QStringList{QStringLiteral("OneDrive"), QStringLiteral("Documenti*")}));
    }

    // The route reads "accountId" as a whole number and "path" as given.
    void routeKeys_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("google");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QStringList>("trail");
        QTest::newRow("onedrive folder")
            << QStringLiteral("/onedrive") << QStringLiteral("accountId=7&path=Clienti%2FCommesse")
            << false << qint64(7)
            << QStringList{QStringLiteral("Clienti"), QStringLiteral("Commesse")};
        QTest::newRow("not a number")
            << QStringLiteral("/onedrive") << QStringLiteral("accountId=sette") << false
            << qint64(-1) << QStringList();
        QTest::newRow("google takes no path")
            << QStringLiteral("/google-drive") << QStringLiteral("accountId=9&path=Clienti") << true
            << qint64(9) << QStringList();
    }
    void routeKeys() {
        QFETCH(QString, pattern);
        QFETCH(QString, query);
        QFETCH(bool, google);
        QFETCH(qint64, account);
        QFETCH(QStringList, trail);
        // The route table ends with the shell, whose children include the drive pages. std::get
        // throws if the last entry is of another kind, so a route added after the shell breaks
        // this lookup.
        const kit::RouteTable table = buildRouteTable();
        const auto& shell = std::get<kit::ShellRoute>(table.back());
        const auto found =
            std::find_if(shell.routes.begin(), shell.routes.end(),
                         [&](const kit::Route& route) { return route.pattern == pattern; });
        QVERIFY(found != shell.routes.end());
        kit::RouteState state;
        state.path = pattern;
        const QUrlQuery parsed(query);
        // Full decoding turns "Clienti%2FCommesse" into "Clienti/Commesse", and the page then
        // splits it into two crumbs. Left encoded, it would be one folder with an odd name.
        for (const auto& [key, value] : parsed.queryItems(QUrl::FullyDecoded))
            state.query.insert(key, value);
        // The page is built without a parent and never shown, so what is checked is the state its
        // constructor takes from the route. The unique_ptr deletes it at the end.
        std::unique_ptr<QWidget> built(found->build(state));
        auto* browser = qobject_cast<DriveBrowser*>(built.get());
        QVERIFY(browser);
        QCOMPARE(browser->google(), google);
        QCOMPARE(browser->activeAccount().value_or(-1), account);
        QStringList names;
        for (const DriveCrumb& crumb : browser->crumbs()) names << crumb.name;
        QCOMPARE(names, trail);
    }

    // The viewer gets the file's bytes, its shown name and, on OneDrive only, the PDF rendition.
    void open_data() {
        QTest::addColumn<bool>("google");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("rendition");
        QTest::newRow("onedrive office file")
            << false << QStringLiteral("Documenti")
            << QStringLiteral("Offerta Condominio Le Betulle.docx")
            << QStringLiteral("Offerta Condominio Le Betulle.docx") << true;
        // The file is listed as "Costi cantieri 2024" but arrives as an export, so the viewer's
        // title carries the .xlsx of the export. The path is empty because the Google page takes
        // none.
        QTest::newRow("google spreadsheet")
            << true << QString() << QStringLiteral("Costi cantieri 2024")
            << QStringLiteral("Costi cantieri 2024.xlsx") << false;
    }
    void open() {
        QFETCH(bool, google);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(bool, rendition);
        DriveWindow app;
        QVERIFY(app.start(google, std::nullopt,
                          path.isEmpty() ? std::nullopt : std::optional<QString>(path)));
        QVERIFY(app.ready());
        DriveItemRow* row = app.row(name);
        QVERIFY(row);
        row->activate();
        QVERIFY(waitUntil([&] {
            app.step();
            return app.viewer() && app.viewer()->hasBytes();
        }));
        QCOMPARE(app.viewer()->nome(), shown);
        const QString drive = google ? kGoogle7 : kOneDrive3;
        QVERIFY(!app.sent(QStringLiteral("GET"), drive + QStringLiteral("/download")).isEmpty());
        // The rendition is a second download of the same file, marked format=pdf, and may follow
        // the first by some time, hence the wait. An absence cannot be waited for: in the other
        // branch playOut() lets pending work finish before no request is expected to carry a
        // format.
        if (rendition) {
            QVERIFY(waitUntil([&] {
                app.step();
                for (const auto& request :
                     app.sent(QStringLiteral("GET"), drive + QStringLiteral("/download")))
                    if (request.queryValue(QStringLiteral("format")) == QStringLiteral("pdf"))
                        return true;
                return false;
            }));
        } else {
            app.playOut();
            for (const auto& request :
                 app.sent(QStringLiteral("GET"), drive + QStringLiteral("/download")))
                QVERIFY(!request.queryValue(QStringLiteral("format")));
        }
    }

    // A Google document is saved under its export's extension; a failed download says so.
    void save() {
        DriveWindow app;
        QVERIFY(app.start(true));
        QVERIFY(app.ready());
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("costi.xlsx"));
        // The path that the fake save panel answers with, as if the user had chosen it. It must be
        // set before download() runs.
        app.platform.filePanels->savePath = target;
        runTask(app.page->download(app.item(QStringLiteral("Costi cantieri 2024"))));
        QCOMPARE(app.platform.filePanels->saveRequests.size(), std::size_t(1));
        QCOMPARE(app.platform.filePanels->saveRequests.front().suggestedName,
                 QStringLiteral("Costi cantieri 2024.xlsx"));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // An .xlsx file is a ZIP archive, and those begin with "PK". This shows that the exported
        // workbook was written and not, say, an error body.
        QVERIFY(saved.read(2) == "PK");
        QVERIFY(app.toastShown(QStringLiteral("Salvato in ") + target));

        // Cancelled: nothing said.
        app.platform.filePanels->savePath.reset();
        runTask(app.page->download(app.item(QStringLiteral("Offerta.pdf"))));
        QCOMPARE(app.platform.filePanels->saveRequests.size(), std::size_t(2));

        app.service.addRule({.method = "GET",
                             .path = (kGoogle7 + QStringLiteral("/download")).toUtf8(),
                             .action = ControlRule::Action::Status});
        // The count of save requests stays at 2: the bytes are fetched before the panel opens, so
        // a failed download does not ask for a place to save to.
        runTask(app.page->download(app.item(QStringLiteral("Offerta.pdf"))));
        QCOMPARE(app.platform.filePanels->saveRequests.size(), std::size_t(2));
        QVERIFY(app.toastShown(QStringLiteral("Download non riuscito. (errore)")));
    }

    void upload() {
        DriveWindow app;
        QVERIFY(app.start(false, 3, QStringLiteral("Documenti")));
        QVERIFY(app.ready());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("rilievo.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("misure del rilievo");
        file.close();

        // Nothing picked: nothing sent.
        runTask(app.page->upload());
        QCOMPARE(app.requests(kOneDrive3 + QStringLiteral("/upload"), QStringLiteral("POST")), 0);

        // Counted beforehand, because opening the page has already read the quota. An upload
        // changes the space used, so one more read must follow it.
        const int quotas = app.requests(kOneDrive3 + QStringLiteral("/quota"));
        app.platform.filePanels->openPaths = {path};
        runTask(app.page->upload());
        const auto sent = app.sent(QStringLiteral("POST"), kOneDrive3 + QStringLiteral("/upload"));
        QCOMPARE(sent.size(), 1);
        // The destination is the open folder joined to the file's own name; the local directory
        // the file came from is left out.
        QCOMPARE(sent.first().queryValue(QStringLiteral("path")),
                 std::optional<QString>(QStringLiteral("Documenti/rilievo.txt")));
        QCOMPARE(sent.first().header(QStringLiteral("content-type")), QStringLiteral("text/plain"));
        QCOMPARE(sent.first().body, QStringLiteral("misure del rilievo"));
        QVERIFY(app.toastShown(QStringLiteral("File caricato su OneDrive.")));
        QVERIFY(app.listed());
        QVERIFY(app.names().contains(QStringLiteral("rilievo.txt")));
        QVERIFY(waitUntil([&] {
            app.step();
            return app.requests(kOneDrive3 + QStringLiteral("/quota")) > quotas;
        }));

        // While it runs the button is busy.
        app.service.addRule({.method = "POST",
                             .path = (kOneDrive3 + QStringLiteral("/upload")).toUtf8(),
                             .action = ControlRule::Action::Delay,
                             .ms = 400});
        // The fake panel hands its paths over once.
        app.platform.filePanels->openPaths = {path};
        // The task is kept instead of being passed straight to runTask(), which would return only
        // once the upload was over. It is finished further down, after the busy button has been
        // checked.
        QCoro::Task<> running = app.page->upload();
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->isUploading();
        }));
        QVERIFY(!app.page->uploadButton()->options().onPressed);
        QVERIFY(app.page->uploadButton()->options().loading);
        runTask(std::move(running));
        QVERIFY(!app.page->isUploading());
        QVERIFY(app.page->uploadButton()->options().onPressed);

        // A failure says so and frees the button.
        app.service.addRule({.method = "POST",
                             .path = (kOneDrive3 + QStringLiteral("/upload")).toUtf8(),
                             .action = ControlRule::Action::Status});
        // Set again for the same reason as before: with no path to hand over, upload() would send
        // nothing and the failure rule would not be reached.
        app.platform.filePanels->openPaths = {path};
        runTask(app.page->upload());
        QVERIFY(!app.page->isUploading());
        QVERIFY(app.page->uploadButton()->options().onPressed);
        QVERIFY(app.toastShown(QStringLiteral("Caricamento non riuscito. (errore)")));
    }

    // Rename and new folder through the name dialog: a failure keeps it open with the text,
    // and the same name can be sent again.
    void nameDialog_data() {
        QTest::addColumn<bool>("rename");
        QTest::newRow("rename") << true;
        QTest::newRow("new folder") << false;
    }
    void nameDialog() {
        QFETCH(bool, rename);
        DriveWindow app;
        QVERIFY(app.start(true));
        QVERIFY(app.ready());
        const QString endpoint =
            kGoogle7 + (rename ? QStringLiteral("/rename") : QStringLiteral("/folder"));
        const QString wanted =
            rename ? QStringLiteral("Note del sopralluogo.txt") : QStringLiteral("Varianti");
        // rename() and createFolder() stay suspended while their dialog is open. The task is held
        // here and completed by runTask() after the second, successful press; it survives the
        // failed attempt in between.
        QCoro::Task<> asking =
            rename ? app.page->rename(app.item(QStringLiteral("note sopralluogo.txt")))
                   : app.page->createFolder();
        QVERIFY(app.nameDialogOpen());
        DriveNameDialog* dialog = app.nameDialog();
        // A rename starts from the present name and has no placeholder; a new folder starts empty
        // with one.
        QCOMPARE(dialog->trimmedText(),
                 rename ? QStringLiteral("note sopralluogo.txt") : QString());
        QCOMPARE(dialog->field()->options().placeholder,
                 rename ? QString() : QStringLiteral("Nome cartella"));
        QCOMPARE(dialog->button()->options().label,
                 rename ? QStringLiteral("Salva") : QStringLiteral("Crea"));

        // Blank text: the button does nothing.
        dialog->field()->replaceText(QStringLiteral("   "));
        QVERIFY(!dialog->button()->options().onPressed);
        // Surrounded by blanks on purpose. They must be trimmed before sending, which the check of
        // the body's "name" confirms at the end.
        dialog->field()->replaceText(QStringLiteral("  ") + wanted + QStringLiteral(" "));

        // The rule is spent on the first request, so the same press succeeds the second time.
        app.service.addRule(
            {.method = "POST", .path = endpoint.toUtf8(), .action = ControlRule::Action::Status});
        dialog->button()->options().onPressed();
        QVERIFY(app.toastShown(rename
                                   ? QStringLiteral("Rinomina non riuscita. (errore)")
                                   : QStringLiteral("Creazione cartella non riuscita. (errore)")));
        // The toast may show before the dialog is free again. Pressing too early would find a busy
        // dialog, so its release is waited for.
        QVERIFY(waitUntil([&] {
            app.step();
            return !dialog->isBusy();
        }));
        // The same pointer as before: the failure left the dialog itself open, rather than closing
        // it and opening another with the text copied over.
        QCOMPARE(app.nameDialog(), dialog);
        QCOMPARE(dialog->trimmedText(), wanted);

        dialog->button()->options().onPressed();
        runTask(std::move(asking));
        // Two posts in total, the refused one and the accepted one. More would mean that a press
        // was sent twice.
        QCOMPARE(app.sent(QStringLiteral("POST"), endpoint).size(), 2);
        QCOMPARE(QString::fromStdString(app.lastBody(endpoint)["name"].get<std::string>()), wanted);
        QVERIFY(app.toastShown(rename ? QStringLiteral("Rinominato.")
                                      : QStringLiteral("Cartella creata.")));
        QVERIFY(app.listed());
        QVERIFY(app.names().contains(wanted));
    }

    // Moving to the bin: every bin button waits while one runs; the file then sits in the bin
    // tab, which follows the account chosen.
    void bin() {
        DriveWindow app;
        QVERIFY(app.start(false, std::nullopt, QStringLiteral("Documenti")));
        QVERIFY(app.ready());
        const QString name = QStringLiteral("Visura camerale.pdf");
        // Keeps the deletion running for 300 ms, long enough to walk over the rows and find their
        // bin buttons disabled.
        app.service.addRule({.method = "POST",
                             .path = (kOneDrive3 + QStringLiteral("/delete")).toUtf8(),
                             .action = ControlRule::Action::Delay,
                             .ms = 300});
        app.row(name)->binButton()->options().onPressed();
        // Checked straight after the press, without a wait: the flag must be set before the page
        // first suspends on the request. Otherwise a second press could slip in.
        QVERIFY(app.page->isDeleting());
        for (int index = 0; index < app.page->list()->rowCount(); ++index) {
            if (auto* row = qobject_cast<DriveItemRow*>(app.page->list()->rowWidget(index)))
                QVERIFY2(!row->binButton()->options().onPressed, qPrintable(row->item().name));
        }
        QVERIFY(app.toastShown(QStringLiteral("Spostato nel cestino.")));
        // No wait here either. By the time the toast can be seen, the page must have cleared the
        // flag.
        QVERIFY(!app.page->isDeleting());
        QVERIFY(app.listed());
        QVERIFY(!app.names().contains(name));
        QVERIFY(
            app.row(QStringLiteral("Preventivo 2024-031.pdf"))->binButton()->options().onPressed);

        app.page->tabs()->options().onChanged(DriveBrowser::trashTab());
        auto* tab = qobject_cast<DriveTrashTab*>(app.page->binTab());
        QVERIFY(tab);
        QCOMPARE(tab->accountId(), qint64(3));
        QVERIFY(!app.page->list()->isVisible());
        QVERIFY(waitUntil([&] {
            app.step();
            return tab->entries().has_value();
        }));
        QVERIFY(std::any_of(tab->entries()->begin(), tab->entries()->end(),
                            [&](const Rec& entry) { return entry.s("name") == name; }));

        // The account changes while the bin tab is open. The tab's widget belongs to one account,
        // so it is replaced by another at once, and the page stays on the bin instead of returning
        // to the files.
        app.page->accountSelect()->options().onChanged(QVariant(qint64(4)));
        auto* replaced = qobject_cast<DriveTrashTab*>(app.page->binTab());
        QVERIFY(replaced && replaced != tab);
        QCOMPARE(replaced->accountId(), qint64(4));
        QCOMPARE(app.page->tab(), DriveBrowser::trashTab());

        app.service.addRule({.method = "POST",
                             .path = (kOneDrive4 + QStringLiteral("/delete")).toUtf8(),
                             .action = ControlRule::Action::Status});
        // Back to the files, which now belong to account 4: "sede.jpg" is one of its two entries,
        // and item() can find it only in that listing.
        app.page->setTab(DriveBrowser::filesTab());
        QVERIFY(app.listed());
        runTask(app.page->moveToBin(app.item(QStringLiteral("sede.jpg"))));
        QVERIFY(app.toastShown(QStringLiteral("Eliminazione non riuscita. (errore)")));
        QVERIFY(!app.page->isDeleting());
    }

    // Two quick folder changes: the first folder's late listing never replaces the second's.
    void staleListing() {
        DriveWindow app;
        QVERIFY(app.start(true));
        QVERIFY(app.ready());
        // The rule applies to the next listing alone. Opening "Cantieri" takes it and waits 400
        // ms, while the return to the root right after it is answered at once, so the answers
        // arrive in the reverse order.
        app.service.addRule({.method = "GET",
                             .path = kGoogle7.toUtf8(),
                             .action = ControlRule::Action::Delay,
                             .ms = 400});
        app.page->open(app.item(QStringLiteral("Cantieri")));
        app.page->go({});
        QVERIFY(app.listed());
        QCOMPARE(app.page->crumbs().size(), std::size_t(0));
        QVERIFY(app.names().contains(QStringLiteral("Cantieri")));
        // The delayed answer arrives and is dropped.
        QVERIFY(waitUntil([&] {
            app.step();
            return app.requests(kGoogle7) >= 3;
        }));
        // The service delays in real time, which step() does not move on. 600 ms is longer than
        // the 400 ms of the rule, so the late answer is in before the names are checked again.
        QTest::qWait(600);
        app.settle();
        QVERIFY(app.names().contains(QStringLiteral("Cantieri")));
        // "Via Roma 12" lies inside "Cantieri". Its absence is the proof that the late listing was
        // dropped.
        QVERIFY(!app.names().contains(QStringLiteral("Via Roma 12")));
    }

    // A quota answer for the account left is not shown for the one chosen.
    void staleQuota() {
        DriveWindow app;
        // Added before start(), since the page reads the quota of its first account as soon as it
        // opens.
        app.service.addRule({.method = "GET",
                             .path = (kOneDrive3 + QStringLiteral("/quota")).toUtf8(),
                             .action = ControlRule::Action::Delay,
                             .ms = 1500});
        QVERIFY(app.start(false));
        QVERIFY(app.ready());
        app.page->chooseAccount(4);
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->quota().has_value();
        }));
        // The slow read for account 3 was really sent, so an answer for it is on its way. Without
        // this check the test could pass with nothing to drop.
        QCOMPARE(app.requests(kOneDrive3 + QStringLiteral("/quota")), 1);
        // Longer than the 1500 ms of the rule, so the answer of the former account has arrived by
        // now.
        QTest::qWait(1700);
        app.settle();
        QVERIFY(app.page->quota());
        // 5368709120 is 5 × 1073741824, the 5,0 GB of account 4. The dropped answer would have put
        // the 39,0 GB of account 3 here.
        QCOMPARE(app.page->quota()->used, 5368709120.0);
    }

    // A failed account read is the error state with its retry, never "nothing linked".
    void failedAccountRead_data() { test::addReadFaultRows(); }
    void failedAccountRead() {
        QFETCH(ControlRule::Action, fault);
        DriveWindow app;
        // Shortens the wait for an answer, so that a read which hangs ends as a failure within the
        // test's own wait. It is set before start(), ahead of the first request.
        app.receiveTimeoutMs = test::kHungReadTimeoutMs;
        app.service.addRule(
            test::failedRead("/api/webchat/connectors/microsoft365/accounts", fault));
        QVERIFY(app.start(false));
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->accountsView()->shown() == StatusViewBase::Shown::error;
        }));
        // After a failure accounts() has no value, while an empty list would be a real answer. The
        // page tells "could not read" from "nothing linked" by this difference.
        QVERIFY(!app.page->accounts());
        QVERIFY(app.page->accountsView()->retryButton());
        app.page->accountsView()->retryButton()->options().onPressed();
        QVERIFY(app.ready());
        QVERIFY(app.page->accounts());
        QCOMPARE(app.page->accounts()->size(), std::size_t(2));
    }

    // Pictures of both pages: the files, a folder of 5 000 files, the bin tab, a listing that
    // failed with its "Riprova", a photo folder where one picture could not be drawn (a drawing
    // named like a photo: its row shows the file's icon); light and dark, desktop and phone.
    void shots_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        // Six scenes in two themes and two sizes make 24 rows. The row's name, such as
        // "onedrive-phone-dark", also becomes part of the picture's file name, so it has to stay
        // unique.
        for (const char* scene : {"onedrive", "archive", "bin", "google", "failed", "refused"}) {
            for (const bool dark : {false, true}) {
                for (const QSize size : {QSize(1280, 800), QSize(402, 860)}) {
                    const QString name = QStringLiteral("%1-%2-%3")
                                             .arg(QLatin1String(scene))
                                             .arg(size.width() < 600 ? u"phone" : u"desktop")
                                             .arg(dark ? u"dark" : u"light");
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(scene) << dark << size;
                }
            }
        }
    }
    void shots() {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        DriveWindow app;
        if (scene == u"failed")
            app.service.addRule(test::failedRead(kOneDrive3.toUtf8(), ControlRule::Action::Status));
        const bool google = scene == u"google";
        const std::optional<QString> path =
            scene == u"archive"   ? std::optional<QString>(QStringLiteral("Documenti/Archivio"))
            : scene == u"refused" ? std::optional<QString>(QStringLiteral("Foto cantiere"))
                                  : std::nullopt;
        // Must come before start(), which opens the page directly on the photo folder. Later the
        // listing would already have been read without the drawing.
        if (scene == u"refused")
            addToPhotoFolder(app, {{kDrawingFileName, heavyDrawing()}});
        QVERIFY(app.start(google, std::nullopt, path, size, test::paletteTokens(u"indaco", dark)));
        QVERIFY(app.ready());
        if (scene == u"bin") {
            app.page->setTab(DriveBrowser::trashTab());
            auto* tab = qobject_cast<DriveTrashTab*>(app.page->binTab());
            QVERIFY(tab);
            QVERIFY(waitUntil([&] {
                app.step();
                return tab->entries().has_value();
            }));
        }
        // Scenes that show pictures must have asked for at least one. For them a pending count of
        // 0 alone could mean that no row has painted yet; the other scenes may rightly ask for
        // none.
        const bool pictures = scene == u"onedrive" || scene == u"archive" || scene == u"refused";
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->thumbnails()->pendingCount() == 0 &&
                   (!pictures || app.page->thumbnails()->requestCount() > 0);
        }));
        // Lets entrances and other animations end, so that the picture shows the page at rest and
        // does not vary from run to run.
        app.playOut();
        const QImage shot = app.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::blankFault(shot, test::placeIn(app.page, app.scope.get())));
        QVERIFY(test::saveShot(shot, QStringLiteral("drive-browser-%1.png")
                                         .arg(QString::fromLatin1(QTest::currentDataTag()))));
        if (scene == u"refused") {
            DriveItemRow* drawing = app.row(QStringLiteral("Pianta piano terra.png"));
            QVERIFY(drawing && drawing->showsFailedThumbnail());
            // The neighbouring photo did load, so the failure belongs to the drawing and not to
            // thumbnails as a whole.
            QVERIFY(!app.row(QStringLiteral("Ponteggio lato nord.jpg"))->showsFailedThumbnail());
        }
        if (scene == u"failed") {
            auto* retry = test::labelled<VButton>(app.page->errorBox(), QStringLiteral("Riprova"));
            QVERIFY(retry);
            // On the phone too the button keeps its word, inside the framed box.
            QVERIFY(!retry->isCollapsed());
            QWidget* box = app.page->errorBox();
            // The button's corner is mapped into the box's coordinates, since the two rectangles
            // have different origins. A button that overruns the narrow phone layout fails here.
            QVERIFY(box->rect().contains(QRect(retry->mapTo(box, QPoint()), retry->size())));
        }
    }

    // A listing that fails shows the provider's message; the toolbar still moves.
    void failedListing() {
        DriveWindow app;
        app.service.addRule(test::failedRead(kGoogle7.toUtf8(), ControlRule::Action::Status));
        QVERIFY(app.start(true));
        // Passes although the listing has failed, because listed() accepts an error. The next line
        // tells the two outcomes apart.
        QVERIFY(app.ready());
        QVERIFY(app.page->hasListingError());
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->errorBox()->isVisible();
        }));
        QVERIFY(!app.page->list()->isVisible());
        QCOMPARE(app.page->errorBox()->accessibleName(),
                 QStringLiteral("Non sono riuscito a leggere questo Google Drive. Riprova o "
                                "ricollega l'account da Connettori."));
        // An empty trail is the top folder, so this reads the same place again. The fault was used
        // up by the first read, and the listing must now replace the error box.
        app.page->go({});
        QVERIFY(app.listed());
        QVERIFY(!app.page->hasListingError());
        QVERIFY(app.page->list()->isVisible());
    }

    // In the whole App, a folder's listing that fails offers "Riprova" beside its message, which
    // reads the same folder again and shows it once the service answers (the fault table has
    // both drives' top folders failing every way).
    void failedListingReadAgain_data() {
        QTest::addColumn<ControlRule::Action>("fault");
        QTest::newRow("500") << ControlRule::Action::Status;
        QTest::newRow("hung") << ControlRule::Action::Hang;
    }
    void failedListingReadAgain() {
        QFETCH(ControlRule::Action, fault);
        const QString listing = kOneDrive3;
        const QString folder = QStringLiteral("Documenti");
        test::WholeApp app(QSize(1440, 900), QString(), test::kHungReadTimeoutMs);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        // Added after the sign-in and before the navigation, so that the first listing of the
        // folder meets the fault.
        app.service.addRule(test::failedRead(listing.toUtf8(), fault));
        app.app->router()->go(QStringLiteral("/onedrive?accountId=3&path=Documenti"));
        DriveBrowser* page = nullptr;
        QVERIFY(app.passUntil([&] {
            page = app.page<DriveBrowser>();
            return page && page->hasListingError() && page->errorBox()->isVisible();
        }));
        // The labels are copied as text because the crumb widgets may be rebuilt by the second
        // read. The trail must come out the same at the end.
        const QStringList trail = [&] {
            QStringList names;
            for (DriveCrumbPill* crumb : page->crumbWidgets()) names << crumb->label();
            return names;
        }();
        // The box laid out and its entrance played before the press.
        app.pass(400);
        VButton* retry = test::labelled<VButton>(page->errorBox(), QStringLiteral("Riprova"));
        QVERIFY(retry && !retry->size().isEmpty());
        const int reads = int(app.sent(QStringLiteral("GET"), listing).size());
        // A real click rather than a call of the handler, so it also fails when the button is
        // covered or has no size.
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(app.passUntil(
            [&] { return int(app.sent(QStringLiteral("GET"), listing).size()) > reads; }));
        QVERIFY(app.passUntil(
            [&] { return page->items() && !page->items()->empty() && page->list()->isVisible(); }));
        QVERIFY(!page->hasListingError() && !page->errorBox()->isVisible());
        const auto sent = app.sent(QStringLiteral("GET"), listing);
        // Exactly one read more than before the press: "Riprova" must not start two.
        QCOMPARE(int(sent.size()), reads + 1);
        QCOMPARE(sent.last().queryValue(QStringLiteral("path")), std::optional(folder));
        QStringList names;
        for (DriveCrumbPill* crumb : page->crumbWidgets()) names << crumb->label();
        QCOMPARE(names, trail);
    }

    // In the whole App, a workbook of a few kilobytes on Google Drive whose styles hold a
    // million formats, opened from its row: the reader refuses it, the conversion fails too,
    // and the panel says first why the sheet was not read.
    void refusedWorkbookOpenedFromTheDrive() {
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        const QString name = QStringLiteral("Stili.xlsx");
        const auto drive = kit::ProviderScope::of(app.central).read(driveBackendProvider(true));
        // Stored through the App's own drive backend, in the root of account 7, so the file goes
        // the way of an ordinary upload. It precedes the navigation, and the first listing already
        // contains it.
        runTask(drive->upload(
            7, {}, name, test::stylesBombWorkbook(1'000'000, 100'000),
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")));
        // When the sheet cannot be read, the viewer turns to a conversion on the server. This
        // makes that fail as well, with a message of its own which must come second in the text
        // shown.
        app.service.addRule({.method = "POST",
                             .path = "/api/webchat/files/office-to-pdf",
                             .action = ControlRule::Action::Status,
                             .status = 502,
                             .body = Json{{"message", "Conversione non riuscita."}}});
        app.app->router()->go(QStringLiteral("/google-drive?accountId=7"));
        DriveItemRow* row = nullptr;
        QVERIFY(app.passUntil([&] {
            for (DriveItemRow* shown : app.view.findChildren<DriveItemRow*>()) {
                if (shown->isVisible() && shown->accessibleName() == name)
                    row = shown;
            }
            return row != nullptr;
        }));
        app.pass(400);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(24, row->height() / 2));
        FileViewerPanel* panel = nullptr;
        QVERIFY(app.passUntil([&] {
            const QList<FileViewerPanel*> panels = app.view.findChildren<FileViewerPanel*>();
            // Takes the panel only while there is exactly one, so that a moment without a viewer,
            // or with two, is waited through.
            panel = panels.size() == 1 ? panels.first() : nullptr;
            // The bytes arrive before the file has been worked through. Leaving the preparing
            // state is the sign that both the reader and the conversion have ended.
            return panel && panel->hasBytes() &&
                   panel->corpo() != FileViewerPanel::Corpo::preparazione;
        }));
        QCOMPARE(panel->nome(), name);
        QCOMPARE(panel->corpo(), FileViewerPanel::Corpo::erroreOffice);
        const QString shown = QStringLiteral(
            "Il file Excel è troppo grande per essere letto. Conversione non riuscita.");
        // The reader's reason comes first and the message of the 502 answer follows it. With the
        // server's words alone the user would not learn that the sheet is too large.
        QCOMPARE(panel->officeError(), std::optional(shown));
        app.pass(400);
        QVERIFY(test::labelled(panel->bodyContent(), shown));
    }

    // An account with nothing linked, and an empty folder.
    void emptyStates() {
        DriveWindow app;
        // A status of 200 with an empty array is a successful answer with no accounts, and so
        // leads to the empty state instead of the error with its retry.
        app.service.addRule({.method = "GET",
                             .path = "/api/webchat/connectors/google-drive/accounts",
                             .action = ControlRule::Action::Status,
                             .status = 200,
                             .body = Json::array()});
        QVERIFY(app.start(true));
        // ready() is not used here: with no account there is no folder to list, and it would wait
        // for a listing that does not come.
        QVERIFY(waitUntil([&] {
            app.step();
            return app.page->accountsView()->shown() == StatusViewBase::Shown::empty;
        }));
        QVERIFY(!app.page->newFolderButton());

        DriveWindow folder;
        QVERIFY(folder.start(false));
        QVERIFY(folder.ready());
        const auto drive = kit::ProviderScope::of(folder.page).read(driveBackendProvider(false));
        // Created through the backend, behind the page's back, so the page does not know the
        // folder until go() reads it. This avoids the dialog, which nameDialog() covers.
        runTask(drive->newFolder(3, {}, QStringLiteral("Vuota")));
        folder.page->go(crumbsFromPath(QStringLiteral("Vuota")));
        QVERIFY(folder.listed());
        QVERIFY(folder.page->items()->empty());
        QVERIFY(waitUntil([&] {
            folder.step();
            return folder.page->emptyCard()->isVisible();
        }));
        QVERIFY(!folder.page->list()->isVisible());
    }

    // Pictures from a drive that cannot be trusted, through the whole App, opened from their
    // row: each ends within the wait, shown or with the reason in its place.
    void untrustedPictureInTheViewer_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");  // empty: shown
        QTest::newRow("drawing named like a photo")
            << heavyDrawing()
            << QStringLiteral(
                   "Impossibile mostrare l’immagine: il file contiene un disegno SVG, "
                   "non una foto.");
        // The header alone makes the claim. 100 000 × 100 000 is 10 000 000 000 pixels, or 40 GB
        // at four bytes each, so the refusal has to come from the declared size before any memory
        // is taken for the picture.
        QTest::newRow("header claiming 100 000 x 100 000")
            << test::pngClaiming(QSize(100000, 100000))
            << QStringLiteral("Impossibile mostrare l’immagine: è troppo grande.");
        // Begins like a PNG signature and goes on as text, so looking at the first bytes alone
        // would take it for a picture.
        QTest::newRow("no picture") << QByteArray("\x89PNG? solo testo")
                                    << QStringLiteral(
                                           "Impossibile mostrare l’immagine: il file "
                                           "non è un’immagine leggibile.");
        // The counterpart of the refusals: an ordinary photo under the same name must still be
        // shown, at its full 640 × 480.
        QTest::newRow("a photo") << plainPng(QSize(640, 480), QColor(180, 150, 110)) << QString();
    }
    void untrustedPictureInTheViewer() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        test::WholeApp app;
        addToPhotoFolder(app, {{kDrawingFileName, bytes}});
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        DriveBrowser* page = openPhotoFolder(app);
        QVERIFY(page);
        DriveItemRow* file = rowNamed(page, kDrawingFileName);
        QVERIFY(file);
        QTest::mouseClick(file, Qt::LeftButton);
        ZoomImage* image = nullptr;
        // Decoding happens in the background, so the view first reports that it is decoding. Any
        // other state is an outcome, and a decode that never ends makes the wait fail.
        QVERIFY(app.passUntil([&] {
            image = viewerImage(page);
            return image && image->showing() != ZoomImage::Showing::decoding;
        }));
        if (said.isEmpty()) {
            QCOMPARE(image->showing(), ZoomImage::Showing::picture);
            QCOMPARE(image->picture().size(), QSize(640, 480));
            return;
        }
        QCOMPARE(image->showing(), ZoomImage::Showing::unshowable);
        QVERIFY2(test::textsIn(image).contains(said), qPrintable(test::textsIn(image).join('|')));
    }

    // The viewer closed while its picture waits for the pool: once the pool is free the decode
    // gives up at once, and nothing is left running.
    void closedViewerLeavesNoDecode() {
        test::WholeApp app;
        addToPhotoFolder(app, {{kDrawingFileName, heavyDrawing()}});
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        DriveBrowser* page = openPhotoFolder(app);
        QVERIFY(page);
        // The thumbnails of the folder are finished before the pool is held. What then waits in
        // the pool is the viewer's own picture, and the final count is about that one.
        QVERIFY(app.passUntil([&] { return page->thumbnails()->pendingCount() == 0; }));
        // Held in an optional so that reset() can free the pool in the middle of the test. If a
        // check fails earlier, leaving the function frees it.
        std::optional<test::PoolHold> held(std::in_place);
        QTest::mouseClick(rowNamed(page, kDrawingFileName), Qt::LeftButton);
        QVERIFY(app.passUntil([&] { return viewerImage(page) != nullptr; }));
        QCOMPARE(viewerImage(page)->showing(), ZoomImage::Showing::decoding);
        FileViewerPanel* viewer = page->scaffold()->panel()->findChild<FileViewerPanel*>();
        QVERIFY(viewer);
        VButton* back = viewer->bar()->backButton();
        QCOMPARE(back->accessibleName(), QStringLiteral("Indietro"));
        QVERIFY(app.press(back));
        // The panel has to be gone before the pool is freed. Otherwise the decode could start
        // while its viewer is still there, and the case under test would not occur.
        QVERIFY(app.passUntil([&] { return !page->scaffold()->panel(); }));
        held.reset();
        // This wait moves no frames: the pool works on threads of its own, and the count falls
        // without help from the UI.
        QVERIFY2(waitUntil([] { return kit::backgroundPool().activeThreadCount() == 0; }),
                 "a decode still runs after its viewer closed");
    }

    // A folder of photos and the drawing: while the pool is held the list is on show with the
    // rows' places for their pictures, their answers arrived and none decoded on the UI thread;
    // freed, the photos arrive and the drawing's row shows the file's icon.
    void thumbnailsOffTheUiThread() {
        test::WholeApp app;
        QList<std::pair<QString, QByteArray>> files{{kDrawingFileName, heavyDrawing()}};
        // Eight photos with widths from 401 to 408 and different colours, so no two are the same
        // picture. The remainder keeps the red value in range: photo 7 gives 280 % 255 = 25.
        for (int photo = 1; photo <= 8; ++photo)
            files.append({QStringLiteral("Sopralluogo %1.png").arg(photo),
                          plainPng(QSize(400 + photo, 300), QColor(40 * photo % 255, 120, 90))});
        addToPhotoFolder(app, files);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        const auto answered = [&] {
            int thumbnails = 0;
            for (const auto& request : app.service.received())
                thumbnails += request.path.startsWith(QStringLiteral("/thumbnails/")) ? 1 : 0;
            return thumbnails;
        };
        // The pool is held before the folder opens, so that no thumbnail can be decoded ahead of
        // the check.
        std::optional<test::PoolHold> held(std::in_place);
        DriveBrowser* page = openPhotoFolder(app);
        QVERIFY(page);
        // Nine files were added, but the folder has photos of its own that may ask as well, hence
        // "at least". The service counts requests received, which is why some frames still follow
        // for the answers to come back.
        QVERIFY(app.passUntil([&] { return answered() >= int(files.size()); }));
        // The answers come back over the loopback within these frames.
        app.pass(500);
        for (const auto& [name, bytes] : files) {
            DriveItemRow* shown = rowNamed(page, name);
            QVERIFY2(shown, qPrintable(name));
            // Neither drawn nor refused: its picture waits for the pool.
            QVERIFY2(!page->thumbnails()->image(*shown->item().thumbUrl) &&
                         !shown->showsFailedThumbnail(),
                     qPrintable(name + QStringLiteral(": decoded while the pool was held")));
        }
        // From here the waiting pictures can be decoded. The pending count includes them, so 0
        // means decoded or refused and not merely downloaded, and the rows can be judged right
        // after it.
        held.reset();
        QVERIFY(app.passUntil([&] { return page->thumbnails()->pendingCount() == 0; }));
        for (const auto& [name, bytes] : files) {
            DriveItemRow* shown = rowNamed(page, name);
            const bool drawing = name == kDrawingFileName;
            // Each file must end in exactly one of two ways: the drawing with the failed state and
            // no image, a photo with an image and no failure.
            QCOMPARE(shown->showsFailedThumbnail(), drawing);
            QCOMPARE(page->thumbnails()->image(*shown->item().thumbUrl) != nullptr, !drawing);
        }
    }
};

}  // namespace

// The class with Q_OBJECT is defined in this .cpp, so the code that moc generates for it has to be
// included here, after the class; without it the program does not link.
VELLUTARA_TEST_MAIN(TestDriveBrowser)
#include "tst_drive_browser.moc"
