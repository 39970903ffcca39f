#include "kit/program_files.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStringList>

namespace vellutara::platform {

namespace {

// Extensions the desktops hand to a program loader, an interpreter, an installer or a
// launcher: those of this system, of Windows (which compatibility layers run here too) and of
// Mac, whose files users receive and share all the same.
const char kProgramExtensions[] =
    // launchers and shortcuts
    "desktop kdelnk lnk url scf appref-ms application jnlp webloc "
    // executables and self-extracting installers
    "appimage run bin elf exe com scr pif cpl msc gadget jar app "
    // packages, opened by an installer
    "deb rpm flatpak flatpakref flatpakrepo snap msi msp pkg mpkg "
    // scripts
    "sh bash zsh ksh csh tcsh fish command tool py pyw pyc pyz pl rb lua tcl php js jse vbs "
    "vbe wsf wsh ps1 psm1 bat cmd hta reg scpt applescript workflow";

const QSet<QString>& programExtensions() {
    static const QSet<QString> extensions = [] {
        const QStringList list = QString::fromLatin1(kProgramExtensions).split(u' ');
        return QSet<QString>(list.begin(), list.end());
    }();
    return extensions;
}

// Types the system's detection gives programs; scripts of every language it knows derive from
// the first.
const char* const kProgramTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
};

bool isProgramType(const QMimeType& type) {
    for (const char* program : kProgramTypes) {
        if (type.inherits(QString::fromLatin1(program)))
            return true;
    }
    return false;
}

bool hasProgramExtension(QString fileName) {
    // Windows drops trailing dots and blanks, so "setup.exe." still runs there.
    while (!fileName.isEmpty() && (fileName.back() == u'.' || fileName.back().isSpace()))
        fileName.chop(1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= 0 && programExtensions().contains(fileName.mid(dot + 1).toLower());
}

}  // namespace

bool opensAsProgram(const QString& fileName, const QByteArray& head) {
    if (hasProgramExtension(fileName))
        return true;
    return isProgramType(QMimeDatabase().mimeTypeForFileNameAndData(fileName, head));
}

bool opensAsProgram(const QFileInfo& file) {
    if (hasProgramExtension(file.fileName()))
        return true;
    // A link opens as what it points at; a broken or looping one opens nothing.
    const QFileInfo target(file.isSymLink() ? file.canonicalFilePath() : file.filePath());
    if (file.isSymLink() && hasProgramExtension(target.fileName()))
        return true;
    if (!target.isFile())
        return false;
    return target.isExecutable() || isProgramType(QMimeDatabase().mimeTypeForFile(target));
}

}  // namespace vellutara::platform
