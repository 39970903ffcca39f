#pragma once

// The process's anonymous memory resident, for the suites that check freed heap room goes back
// to the system.

#include <QByteArray>
#include <QFile>

namespace vellutara::test {

// In kB, the heap's wherever the C library placed it; -1 where the system does not say.
inline qint64 anonymousResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

}  // namespace vellutara::test
