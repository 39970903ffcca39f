#pragma once

// The program: the application, its one window, the event loop.

#include "app_view.h"

#include <QStringList>

#include <functional>

class QApplication;
class QCoreApplication;

namespace vellutara::host {

class MainWindow;

struct RunOptions {
    AppSource app;
    // Called once the window exists, just before the event loop starts.
    std::function<void(QApplication&, MainWindow&)> beforeEventLoop;
};

// Names the application ("Vellutara", no organisation, so its data lives in
// ~/.local/share/Vellutara), ends it when the last window closes and has Qt's own dialogs,
// menus and buttons speak Italian.
void configureApplication(QApplication& application);

// Where Qt's Italian texts ("qtbase_it.qm") are looked for, in order: Qt's own translations
// folder, then the "translations" folder beside the program, which the install step fills for
// a machine whose Qt came without them.
QStringList qtTranslationFolders();

// Installs Qt's Italian texts from the first of `folders` that holds them, for the life of the
// application; false, with nothing installed, when none does (Qt then speaks English).
bool installQtTranslations(QCoreApplication& application,
                           const QStringList& folders = qtTranslationFolders());

// Runs the program to its end and returns the process's exit status.
int run(int argc, char** argv, const RunOptions& options = {});

}  // namespace vellutara::host
