#pragma once

// The program's one window. It holds the App view and nothing of its own: the App sizes,
// titles and shows it through the WindowControl channel.

#include "app_view.h"

#include <QMainWindow>

namespace vellutara::host {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const AppSource& app = {}, QWidget* parent = nullptr);

    AppView* appView() const;

    // 1440×900, or the screen's free area when that is smaller, centred on the primary screen.
    static QRect initialFrame();

private:
    void awaken(const AppSource& app);
};

}  // namespace vellutara::host
