#include "core/app_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace vellutara {

bool registerBundledFonts() {
    static const bool loaded = [] {
        bool ok = true;
        const QDir fonts(QStringLiteral(":/assets/fonts"));
        const QStringList files = fonts.entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            ok = QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0 && ok;
        }
        // Screens ask for "Consolas" by name; the bundled Cousine stands in for it, so the
        // monospace text looks the same on every machine.
        QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("Cousine"));
        return ok && !files.isEmpty();
    }();
    return loaded;
}

}  // namespace vellutara
