// Reading speed and peak memory of excelRows (xlsx) and readCsv on a 100,000-row, 10-column
// sheet, and of excelRows on the largest sheet a spreadsheet program makes, 1,048,576 rows by 10
// columns, on two cores (target under 10 s and 1.5 GB peak), beside the floor of inflating the
// same package's parts and nothing more.
//
//   bench_spreadsheet                       makes the files itself (our writer) and measures
//   bench_spreadsheet --read FILE           measures one file (.xlsx, .xls or .csv) and prints
//                                           one line: rows, seconds, rows/s, peak memory
//   bench_spreadsheet --inflate FILE        the floor: inflates every part of an xlsx package
//
// Each measurement runs in a fresh child process, so the peak memory (VmHWM) is that of the
// reading alone. bench/bench_spreadsheet_openpyxl.py runs the same files through Python's
// openpyxl (read-only mode) side by side.

#include "core/util/spreadsheet.h"
#include "platform/spreadsheet/csv_table.h"
#include "platform/spreadsheet/xlsx_writer.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kRows = 100'000;
constexpr int kFullRows = 1'048'576;

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The expanded size of the XML parts of an xlsx package.
qint64 xmlBytes(const QString& path) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip) return 0;
    qint64 total = 0;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) == 0 && QByteArray(st.name).endsWith(".xml"))
            total += qint64(st.size);
    }
    zip_discard(zip);
    return total;
}

QList<QStringList> sampleRows(int count) {
    static const char* cities[] = {"London",  "Leeds",   "Bristol", "Glasgow",
                                   "Cardiff", "Belfast", "York",    "Bath"};
    QList<QStringList> rows;
    rows.reserve(count);
    const QDate start(2015, 1, 1);
    for (int i = 0; i < count; ++i) {
        rows.append(
            {QString::number(i + 1), QStringLiteral("Company %1 Ltd").arg(i),
             QStringLiteral("contact%1@example%2.co.uk").arg(i).arg(i % 97),
             QString::fromLatin1(cities[i % 8]), QString::number(1000 + (i * 37 % 100000) / 100.0, 'f', 2),
             start.addDays(i % 3000).toString(Qt::ISODate),
             (i % 3) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
             QStringLiteral("+44 20 7946 %1").arg(i % 10000, 4, 10, QLatin1Char('0')),
             QString::number(i % 500), (i % 5) ? QStringLiteral("Follow up") : QStringLiteral("New lead")});
    }
    return rows;
}

// CPU time of every thread of the process: an xlsx sheet is read on three.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

int readOne(const QString& path) {
    const qint64 baselineKb = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = processCpuSeconds();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    const QList<QStringList> rows = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
                                        ? kelvanto::readCsv(bytes)
                                        : kelvanto::excelRows(bytes);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpuSeconds = processCpuSeconds() - cpu0;
    const qint64 peakKb = statusKb("VmHWM");
    std::printf(
        "%-28s rows %7lld  %7.3f s  %10.0f rows/s  peak %7.1f MB (%.1f MB above start)  CPU %.3f s (all "
        "threads)\n",
        qPrintable(path.section(QLatin1Char('/'), -1)), qlonglong(rows.size()), seconds,
        double(rows.size()) / seconds, double(peakKb) / 1024.0, double(peakKb - baselineKb) / 1024.0,
        cpuSeconds);
    return rows.isEmpty() ? 1 : 0;
}

// The floor of reading an xlsx package: every part inflated, nothing scanned or kept.
int inflateOne(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip) return 1;
    qint64 total = 0;
    static char chunk[1 << 16];
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!f) continue;
        zip_int64_t got;
        while ((got = zip_fread(f, chunk, sizeof chunk)) > 0) total += got;
        zip_fclose(f);
    }
    zip_discard(zip);
    std::printf("%-28s floor: inflating its %.0f MB of parts alone takes %.3f s\n",
                qPrintable(path.section(QLatin1Char('/'), -1)), double(total) / 1048576.0,
                double(timer.nsecsElapsed()) / 1e9);
    return 0;
}

// `cores`: the child runs on that many cores (0: on all).
int measureInChild(const QString& path, const char* mode = "--read", int cores = 0) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args{QString::fromLatin1(mode), path};
    if (cores > 0) {
        args.prepend(QCoreApplication::applicationFilePath());
        args.prepend(QStringLiteral("0-%1").arg(cores - 1));
        args.prepend(QStringLiteral("-c"));
        child.start(QStringLiteral("taskset"), args);
    } else {
        child.start(QCoreApplication::applicationFilePath(), args);
    }
    child.waitForFinished(-1);
    return child.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--read")) return readOne(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--inflate")) return inflateOne(args[2]);

    QTemporaryDir dir;
    const QList<QStringList> rows = sampleRows(kRows);
    const QString xlsx = dir.filePath(QStringLiteral("bench_100k.xlsx"));
    const QString csv = dir.filePath(QStringLiteral("bench_100k.csv"));
    {
        QFile out(xlsx);
        out.open(QIODevice::WriteOnly);
        out.write(kelvanto::writeXlsx({{QStringLiteral("Data"), rows.first(), rows.mid(1), {}}}));
    }
    {
        QFile out(csv);
        out.open(QIODevice::WriteOnly);
        out.write(kelvanto::writeCsv(rows));
    }
    std::printf("bench_spreadsheet: %d rows x 10 columns; xlsx %.1f MB (XML %.1f MB expanded), csv %.1f MB\n",
                kRows, double(QFile(xlsx).size()) / 1048576.0, double(xmlBytes(xlsx)) / 1048576.0,
                double(QFile(csv).size()) / 1048576.0);
    // The children write straight to the same output: the header goes out before theirs, even
    // when the output is a pipe and would otherwise be held until this program ends.
    std::fflush(stdout);
    int failures = 0;
    failures += measureInChild(xlsx);
    failures += measureInChild(csv);

    // The full-height sheet, written by our writer, read three times on two cores.
    const QString full = dir.filePath(QStringLiteral("bench_full_height.xlsx"));
    {
        QList<QStringList> many = sampleRows(kFullRows);
        QFile out(full);
        out.open(QIODevice::WriteOnly);
        out.write(kelvanto::writeXlsx({{QStringLiteral("Data"), many.first(), many.mid(1), {}}}));
    }
    std::printf("bench_spreadsheet: %d rows x 10 columns; xlsx %.1f MB (XML %.1f MB expanded); on 2 cores\n",
                kFullRows, double(QFile(full).size()) / 1048576.0, double(xmlBytes(full)) / 1048576.0);
    std::fflush(stdout);
    failures += measureInChild(full, "--inflate", 2);
    for (int round = 0; round < 3; ++round) failures += measureInChild(full, "--read", 2);
    return failures == 0 ? 0 : 1;
}
