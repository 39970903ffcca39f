#pragma once

// The native services the host program offers the App. Each service is a channel published
// under its own name by one plug-in of the host; the App looks channels up by name and never
// links against the host. Tests publish fakes in their place.

#include "kit/channels_export.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QWidget;

namespace vellutara::platform {

// A native service failed or is missing. Callers that must not fail catch it.
class VELLUTARA_CHANNELS_EXPORT PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VELLUTARA_CHANNELS_EXPORT Channel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Channel() override;
    virtual QString channelName() const = 0;
};

// 1. What the machine is. The App sends it nothing today.
class VELLUTARA_CHANNELS_EXPORT DeviceInfo : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/device_info";
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    virtual QString computerName() const = 0;
    virtual QString systemName() const = 0;
    virtual QString systemVersion() const = 0;
    virtual QString cpuArchitecture() const = 0;
};

// 2. The system's file open and save panels.
class VELLUTARA_CHANNELS_EXPORT FilePanels : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/file_panels";

    // One named filter of a panel: "PDF" accepting {"pdf"}.
    struct TypeGroup {
        QString label;
        QStringList extensions;
        bool operator==(const TypeGroup&) const = default;
    };
    struct SaveOptions {
        QString suggestedName;
        std::vector<TypeGroup> types;  // empty: no filter
    };
    struct OpenOptions {
        std::vector<TypeGroup> types;  // empty: any file
        bool multiple = false;
    };

    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    // The chosen path, or nothing when the user cancels.
    virtual QCoro::Task<std::optional<QString>> saveFile(SaveOptions options) = 0;
    // The chosen paths; empty when the user cancels.
    virtual QCoro::Task<QStringList> openFiles(OpenOptions options) = 0;
};

// 3. Small secrets kept enciphered for this user. The App sends it nothing today.
class VELLUTARA_CHANNELS_EXPORT SecureStorage : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/secure_storage";
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    virtual std::optional<QByteArray> read(const QString& key) const = 0;
    virtual void write(const QString& key, const QByteArray& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// 4. What this build is.
class VELLUTARA_CHANNELS_EXPORT PackageInfo : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/package_info";
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    virtual QString appName() const = 0;
    virtual QString packageName() const = 0;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

// 5. Passkeys. None is available on this platform.
class VELLUTARA_CHANNELS_EXPORT Passkeys : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/passkeys";
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    virtual bool isAvailable() const = 0;
};

// Rasterising delivers a PDF's pages one by one, in page order, on the UI thread.
class VELLUTARA_CHANNELS_EXPORT RasterJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RasterJob() override;
    // No signal is emitted after cancel() returns.
    virtual void cancel() = 0;
Q_SIGNALS:
    void pageReady(int pageIndex, const QImage& image);
    void finished();
    void failed(const QString& message);
};

// How a print ended.
struct PrintOutcome {
    // The document went to a printer.
    bool printed = false;
    // Why it did not (the document cannot be read, a page is too large to draw, the printer
    // failed), in Italian; empty when it was printed or the person cancelled the dialog.
    QString failure;
};

// 6. The print dialog for PDF documents, and the PDF rasteriser.
class VELLUTARA_CHANNELS_EXPORT Printing : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/printing";
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    // Shows the print dialog for the document and prints what the person chose.
    virtual QCoro::Task<PrintOutcome> printPdf(QString jobName, QByteArray pdf) = 0;
    // The most pixels a rasterised page has: a page larger than this at the asked resolution
    // comes at the largest size of its shape within it (about 32 MB as an image).
    static constexpr qint64 kMaxPagePixels = 8 * 1024 * 1024;
    // Pages are zero-based; an empty list means every page. The job belongs to `parent`.
    virtual RasterJob* rasterise(const QByteArray& pdf, double dpi, const QList<int>& pages,
                                 QObject* parent) = 0;
};

// 7. The screens the window can be on.
class VELLUTARA_CHANNELS_EXPORT ScreenInfo : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/screen_info";
    struct Display {
        QRect frame;         // logical pixels
        QRect visibleFrame;  // without panels and docks
        double scaleFactor = 1.0;
    };
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    virtual Display primaryDisplay() const = 0;
    virtual std::vector<Display> displays() const = 0;
};

// 8. Local key-value preferences, kept between runs.
class VELLUTARA_CHANNELS_EXPORT Preferences : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/preferences";
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    // Each call throws PlatformError when the store cannot be read or written.
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void remove(const QString& key) = 0;
};

// 9. Web addresses and local files opened with the system's default application.
class VELLUTARA_CHANNELS_EXPORT UrlOpener : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/url_opener";
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    // True when the system accepted the request.
    virtual bool openUrl(const QUrl& url) = 0;
};

// 10. The main window: size, title bar, dragging, resizing, maximising, minimising, closing.
class VELLUTARA_CHANNELS_EXPORT WindowControl : public Channel {
    Q_OBJECT
public:
    static constexpr const char* kName = "vellutara/window_control";
    using Channel::Channel;
    QString channelName() const override { return QString::fromLatin1(kName); }
    virtual void setTitle(const QString& title) = 0;
    virtual QSize size() const = 0;
    virtual void setSize(const QSize& logicalSize) = 0;
    virtual void setMinimumSize(const QSize& logicalSize) = 0;
    virtual void center() = 0;
    // Hidden: the system draws no title bar and the App's content covers the whole window.
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual bool isVisible() const = 0;
    // Hands a drag that started in the App's title strip to the system's window move.
    virtual void startDragging() = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    // The rest of what a system title bar offers, for the App's own caption buttons.
    virtual void minimize() = 0;
    virtual void close() = 0;
    // Hands a press on the window's border to the system's window resize, from `edges`
    // (one edge, or two for a corner); no edges does nothing.
    virtual void startResizing(Qt::Edges edges) = 0;
Q_SIGNALS:
    void maximized();
    void unmaximized();
    void resized(const QSize& logicalSize);
};

class PluginRegistry;

// What one plug-in receives while it registers: its name, the App's view, and the place to
// publish its channels.
class VELLUTARA_CHANNELS_EXPORT PluginRegistrar {
public:
    PluginRegistrar(QString pluginName, PluginRegistry& registry);
    const QString& pluginName() const { return pluginName_; }
    QWidget* view() const;
    // The registry owns the channel from here on. A name already published is an error.
    void publish(std::unique_ptr<Channel> channel);

private:
    QString pluginName_;
    PluginRegistry& registry_;
};

// The plug-ins of the host, in the order they registered, and the channels they published.
class VELLUTARA_CHANNELS_EXPORT PluginRegistry {
public:
    explicit PluginRegistry(QWidget* view = nullptr);
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    QWidget* view() const { return view_; }
    // One registrar per plug-in name; asking twice for the same name is an error.
    PluginRegistrar& registrarFor(const QString& pluginName);
    QStringList pluginNames() const;
    QStringList channelNames() const;
    Channel* channel(const QString& name) const;

    template <class T>
    T* find() const {
        return qobject_cast<T*>(channel(QString::fromLatin1(T::kName)));
    }

    // The registry the App talks to; set once by the App's entry point, or by a test.
    static PluginRegistry* current();
    static void setCurrent(PluginRegistry* registry);

private:
    friend class PluginRegistrar;
    void publish(const QString& pluginName, std::unique_ptr<Channel> channel);

    QWidget* view_;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
    std::vector<std::unique_ptr<Channel>> channels_;
};

// The channel of type T in the current registry; throws PlatformError when there is none.
template <class T>
T& platformChannel() {
    PluginRegistry* registry = PluginRegistry::current();
    T* found = registry ? registry->find<T>() : nullptr;
    if (!found) {
        throw PlatformError(std::string("Servizio di piattaforma non disponibile: ") + T::kName);
    }
    return *found;
}

}  // namespace vellutara::platform
