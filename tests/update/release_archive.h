#pragma once

// Release archives and install folders for the update suites: ZIP files written entry by
// entry (with Unix modes, links and hostile names where a case needs them) and a fake install
// folder whose "program" is a shell script that records that it ran.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMetaType>
#include <QRandomGenerator>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <stdexcept>

namespace vellutara::test {

struct ZipEntry {
    QString name;
    QByteArray data;
    quint32 mode = 0100644;  // Unix type and permission bits
};

}  // namespace vellutara::test

// Declared beside the type, so no suite can use it as a test column before the declaration.
Q_DECLARE_METATYPE(QList<vellutara::test::ZipEntry>)

namespace vellutara::test {

inline ZipEntry zipFolder(const QString& name) {
    return {name, {}, 040755};
}
inline ZipEntry zipLink(const QString& name, const QByteArray& target) {
    return {name, target, 0120777};
}

inline QByteArray writeZip(const QString& path, const QList<ZipEntry>& entries) {
    QuaZip zip(path);
    zip.setOsCode(3);  // written "on Unix", so the modes count
    if (!zip.open(QuaZip::mdCreate))
        throw std::runtime_error("cannot create the archive");
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.externalAttr = entry.mode << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info) || file.write(entry.data) != entry.data.size())
            throw std::runtime_error("cannot write an entry");
        file.close();
    }
    zip.close();
    QFile written(path);
    written.open(QIODevice::ReadOnly);
    return written.readAll();
}

inline QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The program of a fake install: it writes `label` into "started" beside itself.
inline QByteArray programScript(const QByteArray& label) {
    return "#!/bin/sh\nprintf '" + label + "' > \"$(dirname \"$0\")/started\"\n";
}

inline void writeFile(const QString& path, const QByteArray& bytes,
                      QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    file.setPermissions(permissions);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther;

// An install folder "Vellutara" under `parent`: the program, a version file and the marker.
inline QString makeInstall(const QString& parent, const QByteArray& version) {
    const QString folder = parent + QStringLiteral("/Vellutara");
    writeFile(folder + QStringLiteral("/vellutara"), programScript(version), kExecutable);
    writeFile(folder + QStringLiteral("/version.txt"), version);
    writeFile(folder + QStringLiteral("/.vellutara-install"), "Vellutara\n");
    return folder;
}

// A release archive holding the folder "Vellutara" with the program and a library file, whose
// bytes do not compress, so the download arrives in many pieces.
inline QByteArray writeRelease(const QString& path, const QByteArray& version) {
    QByteArray library(512 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(library.data()), library.size() / 4);
    return writeZip(path, {zipFolder(QStringLiteral("Vellutara/")),
                           {QStringLiteral("Vellutara/vellutara"), programScript(version), 0100755},
                           {QStringLiteral("Vellutara/version.txt"), version},
                           {QStringLiteral("Vellutara/libApp.so"), library},
                           {QStringLiteral("Vellutara/.vellutara-install"), "Vellutara\n"}});
}

}  // namespace vellutara::test
