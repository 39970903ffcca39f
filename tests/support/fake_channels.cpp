/*
 * Records what the App asks of its host and answers from fields a test sets beforehand.
 * FakePlatform creates each fake, hands ownership to its registry and keeps a raw pointer, so a
 * test reaches the object the registry holds. Raster pages arrive on later turns of the event
 * loop, as do window state changes when deferral is switched on.
 */
#include "fake_channels.h"

#include <QPointer>
#include <QTimer>

namespace vellutara::test {

namespace {

class FakeRasterJob final : public platform::RasterJob {
public:
    FakeRasterJob(QList<QImage> pages, std::optional<QString> failure, QObject* parent)
        : platform::RasterJob(parent), pages_(std::move(pages)), failure_(std::move(failure)) {
        // Waiting for the event loop lets the caller connect to the signals once it holds the job.
        // With the job as context, the timer does nothing if the job is destroyed first.
        QTimer::singleShot(0, this, &FakeRasterJob::deliverNext);
    }

    void cancel() override { cancelled_ = true; }

private:
    void deliverNext() {
        // cancel() only sets the flag, so a delivery already queued ends here, and neither
        // finished nor failed follows.
        if (cancelled_)
            return;
        if (failure_) {
            Q_EMIT failed(*failure_);
            return;
        }
        // Two pages take three turns: pageReady 0, pageReady 1, then finished. An empty list
        // finishes on the first turn.
        if (next_ >= pages_.size()) {
            Q_EMIT finished();
            return;
        }
        const int index = next_++;
        Q_EMIT pageReady(index, pages_.at(index));
        QTimer::singleShot(0, this, &FakeRasterJob::deliverNext);
    }

    QList<QImage> pages_;
    std::optional<QString> failure_;
    int next_ = 0;
    bool cancelled_ = false;
};

}  // namespace

QCoro::Task<std::optional<QString>> FakeFilePanels::saveFile(SaveOptions options) {
    saveRequests.push_back(std::move(options));
    co_return savePath;
}

QCoro::Task<QStringList> FakeFilePanels::openFiles(OpenOptions options) {
    openRequests.push_back(std::move(options));
    co_return openPaths;
}

std::optional<QByteArray> FakeSecureStorage::read(const QString& key) const {
    const auto found = values.constFind(key);
    // A missing key gives nullopt, while a stored empty array comes back as a value.
    if (found == values.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<platform::PrintOutcome> FakePrinting::printPdf(QString jobName, QByteArray pdf) {
    if (printer) {
        // On this path nothing is added to `printed`, and the outcome is the other printer's own.
        QCoro::Task<platform::PrintOutcome> printing = printer->printPdf(jobName, pdf);
        co_return co_await std::move(printing);
    }
    // A refused job leaves no record, but still returns an outcome whose `printed` is false.
    if (printerAccepts)
        printed.push_back({std::move(jobName), std::move(pdf)});
    co_return platform::PrintOutcome{.printed = printerAccepts};
}

platform::RasterJob* FakePrinting::rasterise(const QByteArray& pdf, double dpi,
                                             const QList<int>& pageList, QObject* parent) {
    // Counted before the choice below, so requests passed on to another rasteriser count too.
    ++rasterRequests;
    if (rasteriser)
        return rasteriser->rasterise(pdf, dpi, pageList, parent);
    // The fake job delivers the whole of `pages`, whatever resolution or page list was asked for.
    return new FakeRasterJob(pages, rasterFailure, parent);
}

void FakePreferences::checkRead() const {
    if (failReads)
        throw platform::PlatformError("preferenze non leggibili");
}

void FakePreferences::checkWrite() const {
    if (failWrites)
        throw platform::PlatformError("preferenze non scrivibili");
}

std::optional<QString> FakePreferences::getString(const QString& key) const {
    checkRead();
    const auto found = values.constFind(key);
    // A value stored under another type reads as absent and is not converted: a stored true gives
    // nullopt here, not "true".
    if (found == values.cend() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

std::optional<bool> FakePreferences::getBool(const QString& key) const {
    checkRead();
    const auto found = values.constFind(key);
    if (found == values.cend() || found->typeId() != QMetaType::Bool)
        return std::nullopt;
    return found->toBool();
}

void FakePreferences::setString(const QString& key, const QString& value) {
    // The check throws before the map is touched, so a failed write keeps the old value.
    checkWrite();
    values[key] = value;
}

void FakePreferences::setBool(const QString& key, bool value) {
    checkWrite();
    values[key] = value;
}

void FakePreferences::remove(const QString& key) {
    checkWrite();
    values.remove(key);
}

bool FakeUrlOpener::openUrl(const QUrl& url) {
    opened << url;
    return systemAccepts;
}

void FakeWindowControl::setSize(const QSize& logicalSize) {
    // The call is logged even when the size stays the same: asking for 800x600 at 800x600 adds an
    // entry but emits no signal.
    calls.append(
        QStringLiteral("setSize %1x%2").arg(logicalSize.width()).arg(logicalSize.height()));
    if (logicalSize == currentSize)
        return;
    currentSize = logicalSize;
    Q_EMIT resized(currentSize);
}

void FakeWindowControl::maximize() {
    calls.append(QStringLiteral("maximize"));
    if (deferStateChanges) {
        // The call is already logged, but isMaximized() keeps its old answer until the queued
        // change runs.
        QMetaObject::invokeMethod(
            this, [this] { changeMaximized(true); }, Qt::QueuedConnection);
        return;
    }
    changeMaximized(true);
}

void FakeWindowControl::unmaximize() {
    calls.append(QStringLiteral("unmaximize"));
    if (deferStateChanges) {
        QMetaObject::invokeMethod(
            this, [this] { changeMaximized(false); }, Qt::QueuedConnection);
        return;
    }
    changeMaximized(false);
}

void FakeWindowControl::changeMaximized(bool maximize) {
    // The state is compared when the change runs, not when it was asked for, so two queued
    // maximize() calls emit one signal.
    if (maximizedState == maximize)
        return;
    maximizedState = maximize;
    if (maximize)
        Q_EMIT maximized();
    else
        Q_EMIT unmaximized();
}

void FakeWindowControl::minimize() {
    calls.append(QStringLiteral("minimize"));
    minimizedState = true;
}

void FakeWindowControl::close() {
    calls.append(QStringLiteral("close"));
    ++closeCount;
    visible = false;
}

template <class T>
T* FakePlatform::publish(const QString& pluginName) {
    auto channel = std::make_unique<T>();
    // Taken before the move empties `channel`; it stays usable only while the registry keeps the
    // fake.
    T* raw = channel.get();
    registry_.registrarFor(pluginName).publish(std::move(channel));
    return raw;
}

FakePlatform::FakePlatform() : previous_(platform::PluginRegistry::current()) {
    deviceInfo = publish<FakeDeviceInfo>(QStringLiteral("FakeDeviceInfo"));
    filePanels = publish<FakeFilePanels>(QStringLiteral("FakeFilePanels"));
    secureStorage = publish<FakeSecureStorage>(QStringLiteral("FakeSecureStorage"));
    packageInfo = publish<FakePackageInfo>(QStringLiteral("FakePackageInfo"));
    passkeys = publish<FakePasskeys>(QStringLiteral("FakePasskeys"));
    printing = publish<FakePrinting>(QStringLiteral("FakePrinting"));
    screenInfo = publish<FakeScreenInfo>(QStringLiteral("FakeScreenInfo"));
    preferences = publish<FakePreferences>(QStringLiteral("FakePreferences"));
    urlOpener = publish<FakeUrlOpener>(QStringLiteral("FakeUrlOpener"));
    windowControl = publish<FakeWindowControl>(QStringLiteral("FakeWindowControl"));
    platform::PluginRegistry::setCurrent(&registry_);
}

FakePlatform::~FakePlatform() {
    // Puts back the registry found at construction, so nested platforms must be destroyed in
    // reverse order.
    platform::PluginRegistry::setCurrent(previous_);
}

}  // namespace vellutara::test
