#pragma once

#include <QByteArray>
#include <QFile>

#include <malloc.h>

// A line of /proc/self/status ("VmRSS:" now, "VmHWM:" the peak since the last reset), in MB.
inline double memoryMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return double(line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLong()) / 1024.0;
    return -1;
}

// Starts a new peak (the kernel resets VmHWM to the resident size). What earlier phases freed is
// handed back first, so it is not counted as the next phase's.
inline void resetPeak() {
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
