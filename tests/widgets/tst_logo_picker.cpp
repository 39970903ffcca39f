// The logo picker over the stand-in service: the preview of the current value, a file from
// this computer (types, cancel, the 2 MB cap), and the OneDrive browser with zero, one and two
// Microsoft 365 accounts, folders and breadcrumb, the download paths in the root and in a
// nested folder, image names accepted and refused, the 2 MB cap, a failed download, and failed
// reads of the accounts and of a folder.

#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_spinner.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "dialogs.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "service_session.h"
#include "store.h"
#include "suite_main.h"
#include "test_control.h"
#include "widgets/logo_picker.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::kDialogInPlaceMs;
using vellutara::test::kFrameMs;
using vellutara::test::waitUntil;

namespace {

const QString kListing = QStringLiteral("/api/webchat/connectors/microsoft365/%1/onedrive");
const QString kMicrosoftAccounts = QStringLiteral("/api/webchat/connectors/microsoft365/accounts");

Json account(qint64 id, const QString& label, const QString& email) {
    return Json{{"id", id},
                {"label", label.toStdString()},
                {"config", {{"email", email.toStdString()}}},
                {"status", "attivo"}};
}

// A control rule for the next GET of `path`, in the form the service's control path takes.
QByteArray nextGet(const QString& path, Json rule) {
    rule["method"] = "GET";
    rule["path"] = path.toStdString();
    return QByteArray::fromStdString(rule.dump());
}

QByteArray opaquePng(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picker in a window over the stand-in service, signed in as a user whose Microsoft 365
// accounts the test chooses.
struct LogoPickerWindow {
    test::ServiceSession session;
    test::FakePlatform platform;
    test::PointerWindow window;
    LogoPicker* picker = nullptr;
    QStringList changes;

    explicit LogoPickerWindow(const Json& accounts = Json::array(), const QString& logoUrl = {}) {
        session.service.service().store().area(
            QStringLiteral("connectors"))["microsoft365"]["accounts"]["4"] = accounts;
        kit::ProviderScope::installRoot(
            &window.scope, {apiClientProvider.overrideWithValue(session.client.get())});
        window.scope.resize(900, 720);
        picker = window.add(new LogoPicker(logoUrl, [this](const QString& url) {
            changes << url;
            picker->setLogoUrl(url);
        }));
    }

    bool ready() { return window.ready() && session.signIn(); }

    void advance(int ms) {
        AnimationDriver::instance().advance(ms);
        window.settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    VDialogRoute* route() const { return test::openDialog(&window.scope); }

    QWidget* dialog() const {
        VDialogRoute* open = route();
        return open ? open->page() : nullptr;
    }

    bool openOneDrive() {
        picker->oneDriveButton()->activate();
        advance(kDialogInPlaceMs);
        return route() != nullptr;
    }

    QList<service::ReceivedRequest> received(const QString& path) const {
        QList<service::ReceivedRequest> found;
        for (const service::ReceivedRequest& request : session.service.received()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

    kit::LazyList* list() const {
        return dialog() ? dialog()->findChild<kit::LazyList*>(QStringLiteral("entries")) : nullptr;
    }

    QList<VListRow*> rows() const {
        QList<VListRow*> found;
        if (kit::LazyList* entries = list()) {
            for (int row = 0; row < entries->rowCount(); ++row)
                found << qobject_cast<VListRow*>(entries->rowWidget(row));
        }
        return found;
    }

    QStringList rowNames() const {
        QStringList names;
        for (VListRow* row : rows()) names << (row ? row->accessibleName() : QStringLiteral("?"));
        return names;
    }

    VListRow* row(const QString& name) const {
        for (VListRow* each : rows()) {
            if (each && each->accessibleName() == name)
                return each;
        }
        return nullptr;
    }

    // The breadcrumb's tappable steps and separators, in order.
    QStringList breadcrumb() const {
        QStringList steps;
        QWidget* crumbs =
            dialog() ? dialog()->findChild<QWidget*>(QStringLiteral("breadcrumb")) : nullptr;
        if (!crumbs)
            return steps;
        for (QWidget* child : crumbs->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isHidden())
                steps << child->accessibleName();
        }
        return steps;
    }

    Hoverable* crumb(const QString& name) const {
        QWidget* crumbs = dialog()->findChild<QWidget*>(QStringLiteral("breadcrumb"));
        for (Hoverable* each : crumbs->findChildren<Hoverable*>()) {
            if (each->accessibleName() == name)
                return each;
        }
        return nullptr;
    }

    // Waits for the folder's rows; false when they do not come.
    bool waitForRows(const QStringList& names) {
        return waitUntil([&] {
            window.settle();
            return rowNames() == names;
        });
    }

    bool waitForToast(const QString& message) {
        return waitUntil([&] {
            for (VToast* toast : window.scope.findChildren<VToast*>()) {
                if (toast->message() == message)
                    return true;
            }
            return false;
        });
    }

    VButton* button(const QString& label) const {
        for (VButton* each : dialog()->findChildren<VButton*>()) {
            if (each->isVisible() && each->options().label == label)
                return each;
        }
        return nullptr;
    }

    bool hasText(const QString& text) const {
        for (QWidget* child : dialog()->findChildren<QWidget*>()) {
            if (child->isVisible() && child->accessibleName() == text)
                return true;
        }
        return false;
    }

    // The last download's "path" query value.
    std::optional<QString> downloadedPath(qint64 account) const {
        const auto downloads = received(kListing.arg(account) + QStringLiteral("/download"));
        return downloads.isEmpty() ? std::nullopt : downloads.last().queryValue("path");
    }
};

const QStringList kRootOf3 = {"Loghi",         "Documenti", "Clienti",
                              "Foto cantiere", "logo.png",  "Note riunione.txt"};
const QStringList kLoghi = {"2024",
                            "2019",
                            "LOGO.PNG",
                            "marchio.svg",
                            "logo_web.webp",
                            "logo.tiff",
                            "Logo alta risoluzione.png"};

QString demoBase64(const char* path, const char* name) {
    QFile file(QStringLiteral(":/vellutara/service/demo/onedrive.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Json demo = Json::parse(file.readAll().toStdString());
    const Json* children = &demo["drives"]["3"];
    for (const QString& segment : QString::fromUtf8(path).split('/', Qt::SkipEmptyParts)) {
        for (const Json& entry : *children) {
            if (entry["name"] == segment.toStdString())
                children = &entry["children"];
        }
    }
    for (const Json& entry : *children) {
        if (entry["name"] == name)
            return QString::fromStdString(entry["contentBase64"].get<std::string>());
    }
    return {};
}

class TestLogoPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() {
        AnimationDriver::instance().setManualClock(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void previewOfTheValue_data() {
        QTest::addColumn<QString>("logoUrl");
        QTest::addColumn<bool>("image");
        const QString png = QString::fromLatin1(opaquePng({8, 4}, Qt::red).toBase64());
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("PNG data URL") << "data:image/png;base64," + png << true;
        QTest::newRow("bad base64") << QStringLiteral("data:image/png;base64,@@@") << false;
        QTest::newRow("web address") << QStringLiteral("https://example.com/logo.png") << false;
        QTest::newRow("no base64 marker") << "data:image/png," + png << false;
    }

    // The building icon shows unless the value decodes to an image.
    void previewOfTheValue() {
        QFETCH(QString, logoUrl);
        QFETCH(bool, image);
        test::PointerWindow window;
        QVERIFY(window.ready());
        auto* picker = window.add(new LogoPicker(logoUrl, {}));
        // Decoded on the pool; a value that is no picture's bytes starts no decode at all.
        if (image)
            QVERIFY(waitUntil([picker] { return !picker->previewImage().isNull(); }));
        QCOMPARE(!picker->previewImage().isNull(), image);
        if (image)
            QCOMPARE(picker->previewImage().size(), QSize(8, 4));
        // The box paints the muted fill with either the icon or the image in it.
        auto* box = picker->findChild<QWidget*>();
        QVERIFY(box);
        QCOMPARE(box->size(), QSize(56, 56));
    }

    void fromThisDevice_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("mime");
        QTest::newRow("png") << "logo.png" << qint64(0) << "image/png";
        QTest::newRow("upper-case PNG") << "LOGO.PNG" << qint64(0) << "image/png";
        QTest::newRow("jpg") << "foto.jpg" << qint64(0) << "image/jpeg";
        QTest::newRow("jpeg") << "foto.JPEG" << qint64(0) << "image/jpeg";
        QTest::newRow("gif") << "a.gif" << qint64(0) << "image/gif";
        QTest::newRow("webp") << "a.webp" << qint64(0) << "image/webp";
        QTest::newRow("svg") << "marchio.svg" << qint64(0) << "image/svg+xml";
        QTest::newRow("bmp") << "vecchio.bmp" << qint64(0) << "image/bmp";
        QTest::newRow("other") << "logo.tiff" << qint64(0) << "application/octet-stream";
        QTest::newRow("exactly 2 MB") << "grande.png" << LogoPicker::kMaxImageBytes << "image/png";
        QTest::newRow("over 2 MB") << "enorme.png" << LogoPicker::kMaxImageBytes + 1 << QString();
    }

    // The whole file becomes the data URL with the type of its name; a file over 2 MB is
    // refused with a message and changes nothing.
    void fromThisDevice() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, mime);
        QTemporaryDir folder;
        QByteArray bytes = opaquePng({12, 12}, Qt::blue);
        if (size > 0)
            bytes.append(QByteArray(size - bytes.size(), '\0'));
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        LogoPickerWindow picker;
        QVERIFY(picker.window.ready());
        picker.platform.filePanels->openPaths = {file.fileName()};
        picker.picker->deviceButton()->activate();
        picker.window.settle();

        QCOMPARE(picker.platform.filePanels->openRequests.size(), size_t(1));
        const auto& request = picker.platform.filePanels->openRequests.front();
        QCOMPARE(request.types.size(), size_t(1));
        QCOMPARE(request.types.front().label, QStringLiteral("Immagini"));
        QCOMPARE(request.types.front().extensions,
                 QStringList({"png", "jpg", "jpeg", "gif", "webp", "svg", "bmp"}));
        QVERIFY(!request.multiple);

        if (mime.isEmpty()) {
            QVERIFY(picker.waitForToast(LogoPicker::tooLargeMessage()));
            QVERIFY(picker.changes.isEmpty());
            return;
        }
        QCOMPARE(picker.changes.size(), 1);
        QCOMPARE(picker.changes.first(),
                 "data:" + mime + ";base64," + QString::fromLatin1(bytes.toBase64()));
        QCOMPARE(picker.picker->logoUrl(), picker.changes.first());
        // The bytes are a PNG whatever the name says, and the preview reads the bytes.
        QVERIFY(waitUntil([&] { return !picker.picker->previewImage().isNull(); }));
    }

    void cancellingThePanelChangesNothing() {
        LogoPickerWindow picker({}, QStringLiteral("data:image/png;base64,") +
                                        QString::fromLatin1(opaquePng({4, 4}, Qt::red).toBase64()));
        QVERIFY(picker.window.ready());
        picker.picker->deviceButton()->activate();
        picker.window.settle();
        QCOMPARE(picker.platform.filePanels->openRequests.size(), size_t(1));
        QVERIFY(picker.changes.isEmpty());
        QVERIFY(waitUntil([&] { return !picker.picker->previewImage().isNull(); }));
    }

    // None: the message and no list; one: no select; two: a select labelled by "label", else
    // by the e-mail of "config", and choosing the other account opens its root.
    void accounts_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }

    void accounts() {
        QFETCH(int, count);
        Json accounts = Json::array();
        if (count >= 1)
            accounts.push_back(account(3, "Ufficio tecnico", "giulia.ferri@edilferri.it"));
        if (count >= 2)
            accounts.push_back(account(4, "", "archivio@edilferri.it"));
        LogoPickerWindow picker(accounts);
        QVERIFY(picker.ready());
        QVERIFY(picker.openOneDrive());
        QVERIFY(waitUntil([&] { return !picker.received(kMicrosoftAccounts).isEmpty(); }));

        if (count == 0) {
            const QString none =
                QStringLiteral("Nessun OneDrive collegato — collegane uno da Connettori.");
            QVERIFY(waitUntil([&] {
                picker.window.settle();
                return picker.hasText(none);
            }));
            QVERIFY(!picker.list());
            QVERIFY(!picker.dialog()->findChild<VSelect*>());
            QVERIFY(picker.received(kListing.arg(3)).isEmpty());
            return;
        }
        QVERIFY(picker.waitForRows(kRootOf3));
        QCOMPARE(picker.received(kListing.arg(3)).last().queryValue("path"), QString());
        QCOMPARE(picker.breadcrumb(), QStringList{"OneDrive"});
        auto* select = picker.dialog()->findChild<VSelect*>();
        if (count == 1) {
            QVERIFY(!select);
            return;
        }
        QVERIFY(select);
        QCOMPARE(select->options().items.size(), 2);
        QCOMPARE(select->options().items.at(0).label, QStringLiteral("Ufficio tecnico"));
        QCOMPARE(select->options().items.at(1).label, QStringLiteral("archivio@edilferri.it"));
        QCOMPARE(select->selectedLabel(), QStringLiteral("Ufficio tecnico"));
        QVERIFY(select->options().placeholder.isEmpty());
        QCOMPARE(select->options().menuMaxHeight, 320.0);

        // Into a folder first: the other account opens at its root.
        picker.row("Loghi")->activate();
        QVERIFY(picker.waitForRows(kLoghi));
        select = picker.dialog()->findChild<VSelect*>();
        select->chooseByText(QStringLiteral("4"));
        QVERIFY(picker.waitForRows({"Loghi storici", "sede.jpg"}));
        QCOMPARE(picker.received(kListing.arg(4)).last().queryValue("path"), QString());
        QCOMPARE(picker.breadcrumb(), QStringList{"OneDrive"});
        QCOMPARE(picker.dialog()->findChild<VSelect*>()->selectedLabel(),
                 QStringLiteral("archivio@edilferri.it"));
    }

    void downloadPath_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mime");
        QTest::newRow("root") << QStringList() << "logo.png"
                              << "/logo.png"
                              << "image/png";
        QTest::newRow("nested") << QStringList{"Loghi", "2024"} << "logo.png"
                                << "Loghi/2024/logo.png"
                                << "image/png";
        QTest::newRow("upper-case name") << QStringList{"Loghi"} << "LOGO.PNG"
                                         << "Loghi/LOGO.PNG"
                                         << "image/png";
        QTest::newRow("jpeg") << QStringList{"Loghi", "2024"} << "logo_bianco.jpg"
                              << "Loghi/2024/logo_bianco.jpg"
                              << "image/jpeg";
    }

    // The folder path plus "/" plus the name (a leading slash in the root); the bytes become
    // the value and the dialog closes.
    void downloadPath() {
        QFETCH(QStringList, folders);
        QFETCH(QString, file);
        QFETCH(QString, path);
        QFETCH(QString, mime);
        LogoPickerWindow picker(Json::array({account(3, "Ufficio tecnico", "g@edilferri.it")}));
        QVERIFY(picker.ready());
        QVERIFY(picker.openOneDrive());
        QVERIFY(picker.waitForRows(kRootOf3));
        QStringList opened;
        for (const QString& folder : folders) {
            VListRow* row = picker.row(folder);
            QVERIFY(row && row->isActive());
            row->activate();
            opened << folder;
            QVERIFY(waitUntil([&] {
                picker.window.settle();
                return !picker.rows().isEmpty() && !picker.row(folder) &&
                       picker.received(kListing.arg(3)).last().queryValue("path") ==
                           opened.join('/');
            }));
        }
        QStringList crumbs{"OneDrive"};
        for (const QString& folder : folders) crumbs << "/" << folder;
        QVERIFY(waitUntil([&] { return picker.breadcrumb() == crumbs; }));

        VListRow* row = picker.row(file);
        QVERIFY(row && row->isActive());
        QPointer<VDialogRoute> route = picker.route();
        row->activate();
        QVERIFY(waitUntil([&] { return !picker.changes.isEmpty(); }));
        QCOMPARE(picker.downloadedPath(3), std::optional<QString>(path));
        const QString folderPath = folders.join('/');
        QCOMPARE(picker.changes.first(),
                 "data:" + mime + ";base64," +
                     demoBase64(folderPath.toUtf8().constData(), file.toUtf8().constData()));
        QVERIFY(waitUntil([&] { return !picker.picker->previewImage().isNull(); }));
        QVERIFY(route.isNull() || !route->isOpen());
    }

    // Breadcrumb steps open their folder; "OneDrive" the root. An empty folder says so.
    void breadcrumbAndEmptyFolder() {
        LogoPickerWindow picker(Json::array({account(3, "Ufficio tecnico", "g@edilferri.it")}));
        QVERIFY(picker.ready());
        QVERIFY(picker.openOneDrive());
        QVERIFY(picker.waitForRows(kRootOf3));
        picker.row("Loghi")->activate();
        QVERIFY(picker.waitForRows(kLoghi));
        picker.row("2019")->activate();
        QVERIFY(waitUntil([&] {
            picker.window.settle();
            return picker.hasText(QStringLiteral("Cartella vuota."));
        }));
        QCOMPARE(picker.breadcrumb(), QStringList({"OneDrive", "/", "Loghi", "/", "2019"}));
        picker.crumb("Loghi")->activate();
        QVERIFY(picker.waitForRows(kLoghi));
        QCOMPARE(picker.received(kListing.arg(3)).last().queryValue("path"),
                 QStringLiteral("Loghi"));
        picker.crumb("OneDrive")->activate();
        QVERIFY(picker.waitForRows(kRootOf3));
        QCOMPARE(picker.received(kListing.arg(3)).last().queryValue("path"), QString());
    }

    // Folders and image names (any case) can be tapped; other files are dimmed and cannot.
    void imageNamesAcceptedAndRefused() {
        LogoPickerWindow picker(Json::array({account(3, "Ufficio tecnico", "g@edilferri.it")}));
        QVERIFY(picker.ready());
        QVERIFY(picker.openOneDrive());
        QVERIFY(picker.waitForRows(kRootOf3));
        picker.row("Loghi")->activate();
        QVERIFY(picker.waitForRows(kLoghi));
        const QStringList accepted = {"2024",        "2019",          "LOGO.PNG",
                                      "marchio.svg", "logo_web.webp", "Logo alta risoluzione.png"};
        for (const QString& name : kLoghi) {
            VListRow* row = picker.row(name);
            const bool enabled = accepted.contains(name);
            QCOMPARE(row->isRowEnabled(), enabled);
            QCOMPARE(row->isActive(), enabled);
            auto* dim = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
            QCOMPARE(dim != nullptr, !enabled);
            if (dim)
                QCOMPARE(dim->opacity(), 0.4);
        }
        VListRow* tiff = picker.row("logo.tiff");
        test::clickThroughWindow(tiff);
        tiff->activate();
        picker.window.settle();
        QVERIFY(!picker.downloadedPath(3));
        QVERIFY(picker.route());

        picker.row("marchio.svg")->activate();
        QVERIFY(waitUntil([&] { return !picker.changes.isEmpty(); }));
        QVERIFY(picker.changes.first().startsWith(QStringLiteral("data:image/svg+xml;base64,")));
        QCOMPARE(picker.picker->logoUrl(), picker.changes.first());
    }

    void refusedDownload_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("message");
        QTest::newRow("over 2 MB")
            << "Logo alta risoluzione.png" << false << LogoPicker::tooLargeMessage();
        QTest::newRow("download fails")
            << "LOGO.PNG" << true << LogoPicker::downloadFailedMessage();
    }

    // The error toast; the dialog stays open, the file's row loses its "carico...", and
    // another file can still be picked.
    void refusedDownload() {
        QFETCH(QString, file);
        QFETCH(bool, failing);
        QFETCH(QString, message);
        LogoPickerWindow picker(Json::array({account(3, "Ufficio tecnico", "g@edilferri.it")}));
        QVERIFY(picker.ready());
        QVERIFY(picker.openOneDrive());
        QVERIFY(picker.waitForRows(kRootOf3));
        picker.row("Loghi")->activate();
        QVERIFY(picker.waitForRows(kLoghi));
        if (failing) {
            service::ControlRule rule;
            rule.method = "GET";
            rule.path = kListing.arg(3).toUtf8() + "/download";
            rule.status = 500;
            picker.session.service.addRule(rule);
        }
        picker.row(file)->activate();
        picker.window.settle();
        QVERIFY(waitUntil([&] { return picker.downloadedPath(3).has_value(); }));
        QVERIFY(picker.waitForToast(message));
        QVERIFY(picker.changes.isEmpty());
        QVERIFY(picker.route());
        QVERIFY(waitUntil([&] {
            picker.window.settle();
            return !picker.hasText(QStringLiteral("carico..."));
        }));
        QVERIFY(picker.waitForRows(kLoghi));

        picker.row("logo_web.webp")->activate();
        QVERIFY(waitUntil([&] { return !picker.changes.isEmpty(); }));
        QVERIFY(picker.changes.first().startsWith(QStringLiteral("data:image/webp;base64,")));
    }

    void failedReadsSayWhyAndTryAgain_data() {
        QTest::addColumn<QByteArray>("failure");  // one control rule
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("Risposta del server non valida.");
        const QString folder = kListing.arg(3);
        QTest::newRow("accounts, fault of the service")
            << nextGet(kMicrosoftAccounts, {{"action", "status"},
                                            {"status", 500},
                                            {"body", {{"message", "Connettori non disponibili."}}}})
            << "Connettori non disponibili.";
        QTest::newRow("accounts, an id that is not a number")
            << nextGet(kMicrosoftAccounts,
                       {{"action", "status"},
                        {"status", 200},
                        {"body", Json::array({Json{{"id", "tre"}, {"label", "Ufficio"}}})}})
            << unreadable;
        QTest::newRow("folder, fault of the service")
            << nextGet(folder, {{"action", "status"}, {"status", 502}, {"body", Json::object()}})
            << "Richiesta non riuscita (502).";
        QTest::newRow("folder, not JSON")
            << nextGet(folder, {{"action", "malformed"}}) << unreadable;
    }

    // A read that fails says so in the dialog, in place of the list or its spinner, and
    // "Riprova" reads again.
    void failedReadsSayWhyAndTryAgain() {
        QFETCH(QByteArray, failure);
        QFETCH(QString, message);
        LogoPickerWindow picker(Json::array({account(3, "Ufficio tecnico", "g@edilferri.it")}));
        QVERIFY(picker.ready());
        picker.session.service.addRule(
            service::ControlRule::fromJson(Json::parse(failure.toStdString())));
        QVERIFY(picker.openOneDrive());
        QVERIFY(waitUntil([&] {
            picker.window.settle();
            return picker.hasText(message);
        }));
        QVERIFY(!picker.list());
        for (VSpinner* spinner : picker.dialog()->findChildren<VSpinner*>())
            QVERIFY(!spinner->isVisible());
        VButton* retry = picker.button(QStringLiteral("Riprova"));
        QVERIFY(retry);
        retry->activate();
        QVERIFY(picker.waitForRows(kRootOf3));
        QVERIFY(!picker.hasText(message));
    }

    // While a file downloads its row says so.
    void downloadingRowSaysSo() {
        LogoPickerWindow picker(Json::array({account(3, "Ufficio tecnico", "g@edilferri.it")}));
        QVERIFY(picker.ready());
        QVERIFY(picker.openOneDrive());
        QVERIFY(picker.waitForRows(kRootOf3));
        service::ControlRule rule;
        rule.method = "GET";
        rule.path = kListing.arg(3).toUtf8() + "/download";
        rule.action = service::ControlRule::Action::Hang;
        picker.session.service.addRule(rule);
        picker.row("logo.png")->activate();
        QVERIFY(waitUntil([&] {
            picker.window.settle();
            return picker.hasText(QStringLiteral("carico..."));
        }));
        // The text is in the row of that file.
        bool inRow = false;
        for (QWidget* child : picker.row("logo.png")->findChildren<QWidget*>())
            inRow = inRow || child->accessibleName() == QStringLiteral("carico...");
        QVERIFY(inRow);
    }

    // An answer for a folder left before it came is not shown under the folder now open.
    void lateFolderAnswerIsDropped() {
        LogoPickerWindow picker(Json::array({account(3, "Ufficio tecnico", "g@edilferri.it")}));
        QVERIFY(picker.ready());
        QVERIFY(picker.openOneDrive());
        QVERIFY(picker.waitForRows(kRootOf3));
        int finished = 0;
        QObject::connect(&picker.session.client->http(), &QNetworkAccessManager::finished,
                         [&finished] { ++finished; });
        service::ControlRule rule;
        rule.method = "GET";
        rule.path = kListing.arg(3).toUtf8();
        rule.action = service::ControlRule::Action::Delay;
        rule.ms = 300;
        picker.session.service.addRule(rule);
        picker.row("Documenti")->activate();
        picker.window.settle();
        picker.crumb("OneDrive")->activate();
        QVERIFY(waitUntil([&] { return finished == 2; }));
        picker.window.settle();
        QVERIFY(picker.waitForRows(kRootOf3));
        QCOMPARE(picker.breadcrumb(), QStringList{"OneDrive"});
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestLogoPicker)
#include "tst_logo_picker.moc"
