#pragma once

// Files that run rather than show: launchers, scripts, installers and executables. Opening one
// "with the default application" hands it to a program loader, an interpreter or an installer,
// so neither the URL opener of the host nor the App opens them.

#include "kit/channels_export.h"

#include <QByteArray>
#include <QString>

class QFileInfo;

namespace vellutara::platform {

// Whether a file of this name and these first bytes would run as a program when the system
// opens it. Judged by the name's extension and by the type the system's own detection gives
// the name and the bytes (an ELF or Windows executable, a "#!" script without extension).
VELLUTARA_CHANNELS_EXPORT bool opensAsProgram(const QString& fileName, const QByteArray& head);

// The same for a file on disk, which also runs when its executable bit is set; a link is
// judged by its own name and by its target's.
VELLUTARA_CHANNELS_EXPORT bool opensAsProgram(const QFileInfo& file);

}  // namespace vellutara::platform
