#include "core/app_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QResource>

namespace vellutara {

namespace {

// A face stored uncompressed in the library's resources is handed over where it lies: Qt keeps
// the bytes it is given for as long as the face is known, and the library stays loaded, so no
// copy is read into memory and only the pages the text uses are ever touched.
bool addFont(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
        resource.data()) {
        const QByteArray bytes = QByteArray::fromRawData(
            reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()));
        return QFontDatabase::addApplicationFontFromData(bytes) >= 0;
    }
    return QFontDatabase::addApplicationFont(path) >= 0;
}

}  // namespace

bool registerBundledFonts() {
    static const bool loaded = [] {
        bool ok = true;
        const QDir fonts(QStringLiteral(":/assets/fonts"));
        const QStringList files = fonts.entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) ok = addFont(fonts.filePath(file)) && ok;
        // Screens ask for "Consolas" by name; the bundled Cousine stands in for it, so the
        // monospace text looks the same on every machine.
        QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("Cousine"));
        return ok && !files.isEmpty();
    }();
    return loaded;
}

}  // namespace vellutara
