#include "main_window.h"

#include "generated_plugin_registrant.h"

#include <QGuiApplication>
#include <QScreen>

namespace vellutara::host {

namespace {
constexpr QSize kInitialSize(1440, 900);
}

MainWindow::MainWindow(const AppSource& app, QWidget* parent) : QMainWindow(parent) {
    setGeometry(initialFrame());
    awaken(app);
}

AppView* MainWindow::appView() const {
    return qobject_cast<AppView*>(centralWidget());
}

QRect MainWindow::initialFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(QPoint(0, 0), kInitialSize);
    const QRect available = screen->availableGeometry();
    QRect frame(QPoint(0, 0), kInitialSize.boundedTo(available.size()));
    frame.moveCenter(available.center());
    return frame;
}

// The order matters: the view schedules the App's entry before the plug-ins exist, and
// installing the view must not change the frame the window already has.
void MainWindow::awaken(const AppSource& app) {
    auto* view = new AppView(app);
    const QRect frame = geometry();
    setCentralWidget(view);
    setGeometry(frame);
    registerGeneratedPlugins(view->plugins());
}

}  // namespace vellutara::host
