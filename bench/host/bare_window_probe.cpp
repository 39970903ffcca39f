// The yardstick of the start: a bare Qt Widgets window of 1440 × 900 that paints once and
// quits. It reports as host_start_probe does ("splash <resident kB>"), so the benchmark times
// both the same way.

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

qlonglong residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0xF4, 0xF4, 0xF7));
        if (reported_)
            return;
        reported_ = true;
        // The frame reaches the screen once this paint has been flushed, on this turn.
        QTimer::singleShot(0, [] {
            std::printf("splash %lld\n", residentKb());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.resize(1440, 900);
    window.show();
    return application.exec();
}
