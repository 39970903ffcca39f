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

bool registerFaces(const QStringList& nameFilters) {
    const QDir fonts(QStringLiteral(":/assets/fonts"));
    const QStringList files = fonts.entryList(nameFilters, QDir::Files, QDir::Name);
    bool ok = !files.isEmpty();
    for (const QString& file : files) ok = addFont(fonts.filePath(file)) && ok;
    return ok;
}

}  // namespace

bool registerInterfaceFonts() {
    static const bool loaded = [] {
        // The icons first: every face added after the database has been read makes Qt read it
        // again, and asking for the families below reads it.
        const bool icons = registerFaces({QStringLiteral("lucide.*")});
        // A machine with Inter installed draws with its own copy whatever the App adds, so the
        // bundled one would only cost its reading and its pages.
        const bool inter = QFontDatabase::families().contains(QStringLiteral("Inter")) ||
                           registerFaces({QStringLiteral("Inter-*")});
        return icons && inter;
    }();
    return loaded;
}

namespace {

bool registerMonospaceFont() {
    static const bool loaded = [] {
        const bool ok = registerFaces({QStringLiteral("Cousine-*")});
        // Screens ask for "Consolas" by name; the bundled Cousine stands in for it.
        QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("Cousine"));
        return ok;
    }();
    return loaded;
}

}  // namespace

QString monospaceFamily() {
    registerMonospaceFont();
    return QStringLiteral("Consolas");
}

bool registerDocumentFonts() {
    static const bool loaded = registerFaces({QStringLiteral("Arimo-*")});
    return loaded;
}

bool registerBundledFonts() {
    const bool interface = registerInterfaceFonts();
    const bool monospace = registerMonospaceFont();
    const bool document = registerDocumentFonts();
    return interface && monospace && document;
}

}  // namespace vellutara
