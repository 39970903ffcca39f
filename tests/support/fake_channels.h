#pragma once

// In-memory stand-ins for the host's native services, so tests drive the App without panels,
// printers, browsers or a preferences file. FakePlatform publishes all ten and makes its
// registry the current one for as long as it lives.

#include "kit/platform_channels.h"

#include <QList>
#include <QMap>
#include <QPair>

namespace vellutara::test {

class FakeDeviceInfo final : public platform::DeviceInfo {
    Q_OBJECT
public:
    QString computerName() const override { return QStringLiteral("banco-prova"); }
    QString systemName() const override { return QStringLiteral("Linux"); }
    QString systemVersion() const override { return QStringLiteral("test"); }
    QString cpuArchitecture() const override { return QStringLiteral("x86_64"); }
};

// Answers every save panel with `savePath` (nothing: the user cancelled) and every open panel
// with `openPaths`, and keeps what each panel was asked to show.
class FakeFilePanels final : public platform::FilePanels {
    Q_OBJECT
public:
    std::optional<QString> savePath;
    QStringList openPaths;
    std::vector<SaveOptions> saveRequests;
    std::vector<OpenOptions> openRequests;

    QCoro::Task<std::optional<QString>> saveFile(SaveOptions options) override;
    QCoro::Task<QStringList> openFiles(OpenOptions options) override;
};

class FakeSecureStorage final : public platform::SecureStorage {
    Q_OBJECT
public:
    QMap<QString, QByteArray> values;

    std::optional<QByteArray> read(const QString& key) const override;
    void write(const QString& key, const QByteArray& value) override { values[key] = value; }
    void remove(const QString& key) override { values.remove(key); }
};

class FakePackageInfo final : public platform::PackageInfo {
    Q_OBJECT
public:
    QString versionText = QStringLiteral("1.0.0");

    QString appName() const override { return QStringLiteral("Vellutara"); }
    QString packageName() const override { return QStringLiteral("it.vellutara.desktop"); }
    QString version() const override { return versionText; }
    QString buildNumber() const override { return QStringLiteral("1"); }
};

class FakePasskeys final : public platform::Passkeys {
    Q_OBJECT
public:
    bool isAvailable() const override { return false; }
};

// A printer that keeps the documents it was given, and a rasteriser that delivers `pages`
// (or fails with `rasterFailure`) on the next turns of the event loop.
class FakePrinting final : public platform::Printing {
    Q_OBJECT
public:
    struct PrintedDocument {
        QString jobName;
        QByteArray pdf;
    };
    bool printerAccepts = true;
    // Prints through this one instead when set (the host's own).
    platform::Printing* printer = nullptr;
    std::vector<PrintedDocument> printed;
    QList<QImage> pages;
    std::optional<QString> rasterFailure;
    int rasterRequests = 0;
    // The host's own rasteriser, for a suite that shows what it makes of a document.
    platform::Printing* rasteriser = nullptr;

    QCoro::Task<platform::PrintOutcome> printPdf(QString jobName, QByteArray pdf) override;
    platform::RasterJob* rasterise(const QByteArray& pdf, double dpi, const QList<int>& pages,
                                   QObject* parent) override;
};

class FakeScreenInfo final : public platform::ScreenInfo {
    Q_OBJECT
public:
    Display display{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1050), 1.0};

    Display primaryDisplay() const override { return display; }
    std::vector<Display> displays() const override { return {display}; }
};

// Preferences in memory; `failReads` / `failWrites` make the store fail like a broken disk.
class FakePreferences final : public platform::Preferences {
    Q_OBJECT
public:
    QMap<QString, QVariant> values;
    bool failReads = false;
    bool failWrites = false;

    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void remove(const QString& key) override;

private:
    void checkRead() const;
    void checkWrite() const;
};

class FakeUrlOpener final : public platform::UrlOpener {
    Q_OBJECT
public:
    bool systemAccepts = true;
    QList<QUrl> opened;

    bool openUrl(const QUrl& url) override;
};

// A window that only remembers what it was told, and emits the events a real one would.
class FakeWindowControl final : public platform::WindowControl {
    Q_OBJECT
public:
    QString title;
    QSize currentSize{800, 600};
    QSize minimumSize;
    bool centred = false;
    bool titleBarHidden = false;
    bool visible = false;
    bool focused = false;
    bool maximizedState = false;
    int dragCount = 0;
    bool minimizedState = false;
    int closeCount = 0;
    QList<Qt::Edges> resizeStarts;
    // Size, state and close calls in the order they came: "setSize 402x860", "maximize",
    // "unmaximize", "minimize", "close".
    QStringList calls;
    // Like a real window manager: maximising and restoring take effect, and are signalled, on
    // a later turn of the event loop.
    bool deferStateChanges = false;

    void setTitle(const QString& text) override { title = text; }
    QSize size() const override { return currentSize; }
    void setSize(const QSize& logicalSize) override;
    void setMinimumSize(const QSize& logicalSize) override { minimumSize = logicalSize; }
    void center() override { centred = true; }
    void setTitleBarHidden(bool hidden) override { titleBarHidden = hidden; }
    void show() override { visible = true; }
    void focus() override { focused = true; }
    bool isVisible() const override { return visible; }
    void startDragging() override { ++dragCount; }
    bool isMaximized() const override { return maximizedState; }
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void close() override;
    void startResizing(Qt::Edges edges) override { resizeStarts.append(edges); }

private:
    void changeMaximized(bool maximize);
};

class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    platform::PluginRegistry& registry() { return registry_; }

    FakeDeviceInfo* deviceInfo;
    FakeFilePanels* filePanels;
    FakeSecureStorage* secureStorage;
    FakePackageInfo* packageInfo;
    FakePasskeys* passkeys;
    FakePrinting* printing;
    FakeScreenInfo* screenInfo;
    FakePreferences* preferences;
    FakeUrlOpener* urlOpener;
    FakeWindowControl* windowControl;

private:
    template <class T>
    T* publish(const QString& pluginName);

    platform::PluginRegistry registry_;
    platform::PluginRegistry* previous_;
};

}  // namespace vellutara::test
