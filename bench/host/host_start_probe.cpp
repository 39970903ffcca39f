// Runs the host exactly as the program does and reports, then quits, once the moment the
// benchmark asks for (VELLUTARA_PROBE_UNTIL) has come: "splash", the splash's first painted
// frame (the default); "sign-in", the sign-in page on show with the splash gone, ready for
// input. It prints "<moment> <resident kB>".

#include "host_run.h"
#include "main_window.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

qlonglong _residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

void _report(const char* moment) {
    std::printf("%s %lld\n", moment, _residentKb());
    std::fflush(stdout);
    QCoreApplication::quit();
}

// The splash or a widget inside it: its background covers it whole and paints opaque, so the
// splash itself may never get a paint of its own.
bool _inSplash(const QObject* object) {
    for (const QObject* at = object; at; at = at->parent()) {
        if (at->objectName() == QLatin1String("splash"))
            return true;
    }
    return false;
}

class SplashFrameWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && _inSplash(watched)) {
            seen_ = true;
            // The frame reaches the screen once this paint has been flushed, on this turn.
            QTimer::singleShot(0, [] { _report("splash"); });
        }
        return false;
    }

private:
    bool seen_ = false;
};

// The sign-in page takes input once it is shown and nothing covers it any more.
void _watchSignIn(QApplication& application, QWidget& window) {
    auto* poll = new QTimer(&application);
    poll->setInterval(4);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &window] {
        const QWidget* page = window.findChild<QWidget*>(QStringLiteral("sign-in"));
        if (page && page->isVisible() && !window.findChild<QWidget*>(QStringLiteral("splash"))) {
            poll->stop();
            _report("sign-in");
        }
    });
    poll->start();
}

}  // namespace

int main(int argc, char** argv) {
    vellutara::host::RunOptions options;
    options.beforeEventLoop = [](QApplication& application, vellutara::host::MainWindow& window) {
        if (qEnvironmentVariable("VELLUTARA_PROBE_UNTIL") == QLatin1String("sign-in"))
            _watchSignIn(application, window);
        else
            application.installEventFilter(new SplashFrameWatcher(&application));
    };
    return vellutara::host::run(argc, argv, options);
}
