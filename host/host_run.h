#pragma once

// The program: the application, its one window, the event loop.

#include "app_view.h"

#include <functional>

class QApplication;

namespace vellutara::host {

class MainWindow;

struct RunOptions {
    AppSource app;
    // Called once the window exists, just before the event loop starts.
    std::function<void(QApplication&, MainWindow&)> beforeEventLoop;
};

// Names the application ("Vellutara", no organisation, so its data lives in
// ~/.local/share/Vellutara) and ends it when the last window closes.
void configureApplication(QApplication& application);

// Runs the program to its end and returns the process's exit status.
int run(int argc, char** argv, const RunOptions& options = {});

}  // namespace vellutara::host
