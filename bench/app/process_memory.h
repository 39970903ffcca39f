#pragma once

// The process's resident memory as Linux reports it, for the benchmarks that print it.

#include <QByteArray>
#include <QFile>

namespace vellutara::bench {

// A field of /proc/self/status in megabytes: "VmRSS:" (now) or "VmHWM:" (the peak); -1 when
// it cannot be read.
inline double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

// The peak ("VmHWM:") starts again from what the process holds now, so a case reads its own.
inline void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

}  // namespace vellutara::bench
