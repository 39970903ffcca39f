#include "core/app_fonts.h"

#include <QDir>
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
        return ok && !files.isEmpty();
    }();
    return loaded;
}

}  // namespace vellutara
