// Runs the host exactly as the program does and, once the App's placeholder page has been
// painted for the first time, prints "first-frame <resident kB>" and quits.

#include "host_run.h"

#include <QApplication>
#include <QEvent>
#include <QFile>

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

class FirstFrameWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String("placeholder")) {
            seen_ = true;
            // The frame reaches the screen once this paint has been flushed, on this turn.
            QMetaObject::invokeMethod(this, &FirstFrameWatcher::report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void report() {
        std::printf("first-frame %lld\n", _residentKb());
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    vellutara::host::RunOptions options;
    options.beforeEventLoop = [](QApplication& application, vellutara::host::MainWindow&) {
        application.installEventFilter(new FirstFrameWatcher(&application));
    };
    return vellutara::host::run(argc, argv, options);
}
