// The deal and lead importer with a 50,000-row by 30-column deals export of another CRM, as CSV
// and as xlsx (the workbook made by openpyxl, with real date and number cells): from the picked
// file to the mapped screen (targets: under 1.5 s for the xlsx, under 0.5 s for the CSV), the
// import request's body built and serialised as the client sends it, and the peak resident memory
// each adds (target: under four times the file's uncompressed size: the CSV itself, the workbook's
// XML expanded).
//
//     build-rel/bench/bench_deal_import [WORKDIR] [RUNS]
//
// The files are made once in WORKDIR (default: a folder under the system temporary directory) by
// python3 with python3-openpyxl. Prints the median of RUNS (default 5) runs: wall time beside the
// CPU time of the UI thread and of all threads (the file is read on a worker thread).
#include "bench_memory.h"
#include "bench_clock.h"
#include "fake_backend.h"
#include "fake_file_picker.h"

#include "core/api/api_client.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_import/import_deals_screen.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 50'000;

// Writes deals.csv (CR LF, byte-order mark, texts as the export gives them) and deals.xlsx (the same
// rows; dates as date cells, amounts and counts as numbers), and prints the workbook's expanded XML
// size in bytes.
const char* kMakeFiles = R"PY(
import csv, datetime, os, sys, zipfile
folder, rows = sys.argv[1], int(sys.argv[2])
xlsx, path_csv = os.path.join(folder, "deals.xlsx"), os.path.join(folder, "deals.csv")
if not (os.path.exists(xlsx) and os.path.exists(path_csv)):
    import openpyxl
    from openpyxl.cell import WriteOnlyCell
    header = ["Deal - ID", "Deal - Title", "Deal - Creator", "Deal - Owner", "Deal - Value", "Deal - Currency",
              "Deal - Weighted value", "Deal - Probability", "Deal - Organization", "Deal - Pipeline",
              "Deal - Contact person", "Deal - Stage", "Deal - Label", "Deal - Status", "Deal - Deal created",
              "Deal - Update time", "Deal - Last stage change", "Deal - Next activity date",
              "Deal - Last activity date", "Deal - Won time", "Deal - Lost time", "Deal - Expected close date",
              "Deal - Lost reason", "Deal - Visible to", "Deal - Total activities", "Deal - Done activities",
              "Deal - Email messages count", "Person - Email", "Person - Phone", "Organization - Address"]
    owners = ["Alice Smith", "Bob Jones", "Carla Diaz", "Dev Patel", "Eve Adams"]
    stages = ["Qualified", "Contact made", "Demo scheduled", "Proposal made", "Negotiations started"]
    statuses = ["open", "open", "open", "won", "lost"]
    start = datetime.date(2019, 1, 1)
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Deals")
    ws.append(header)
    with open(path_csv, "w", newline="", encoding="utf-8-sig") as f:
        out = csv.writer(f, lineterminator="\r\n")
        out.writerow(header)
        for i in range(rows):
            created = start + datetime.timedelta(days=i % 2000)
            close = created + datetime.timedelta(days=30 + i % 120)
            value = round(500 + (i * 37 % 90000) / 4.0, 2)
            status = statuses[i % 5]
            values = [i + 1, f"Renewal {i} - {stages[i % 5]}", owners[(i + 1) % 5], owners[i % 5], value, "GBP",
                      round(value * 0.4, 2), 40, f"Company {i % 7000} Ltd", "Sales", f"Person {i % 9000} Surname",
                      stages[i % 5], "Hot" if i % 4 == 0 else "", status, created, created, created,
                      close, created, close if status == "won" else None, close if status == "lost" else None,
                      close, "Price" if status == "lost" else "", "Owner's visibility group", i % 13, i % 7,
                      i % 21, f"person{i % 9000}@company{i % 7000}.co.uk", f"+44 20 7946 {i % 10000:04d}",
                      f"{i % 300} High Street, Leeds LS{i % 28} 1AA"]
            cells = []
            for v in values:
                if isinstance(v, datetime.date):
                    c = WriteOnlyCell(ws, value=v)
                    c.number_format = "yyyy-mm-dd"
                    cells.append(c)
                else:
                    cells.append(v)
            ws.append(cells)
            out.writerow(["" if v is None else v.isoformat() if isinstance(v, datetime.date) else v for v in values])
    wb.save(xlsx)
with zipfile.ZipFile(xlsx) as z:
    print(sum(i.file_size for i in z.infolist() if i.filename.endswith(".xml")))
)PY";

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of every thread of the process (the file is read on a worker thread), in ms.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    double processMs = 0;
    double peakGrowthMb = 0;
    double bodyMs = 0;
    double bodyCpuMs = 0;
    double bodyPeakGrowthMb = 0;
    qsizetype bodyBytes = 0;
    qsizetype rows = 0;
    qsizetype columns = 0;
    int mappedFields = 0;
};

// One pick of the file into a fresh screen, then the request body of its import.
std::optional<Run> runOnce(QWidget* window, FakeFilePicker* picker, const PipelineQueueServices& services,
                           const QString& name, const QByteArray& bytes) {
    Run run;
    auto* screen = new ImportDealsScreen(services);
    window->layout()->addWidget(screen);
    QCoreApplication::processEvents();
    picker->nextFile = PickedFile{name, QString(), bytes};
    QSignalSpy done(screen, &ImportDealsScreen::fileFinished);
    resetPeak();
    const double before = memoryMb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuMs();
    const double process0 = processCpuMs();
    screen->pickFile();
    if (done.isEmpty() && !done.wait(120'000)) return std::nullopt;
    QCoreApplication::processEvents();
    window->repaint();
    run.wallMs = double(t.nsecsElapsed()) / 1e6;
    run.cpuMs = threadCpuMs() - cpu0;
    run.processMs = processCpuMs() - process0;
    run.peakGrowthMb = memoryMb("VmHWM:") - before;
    run.rows = screen->rowCount();
    run.columns = screen->headers().size();
    run.mappedFields = int(screen->mapping().mappedJson().size());
    if (!screen->importButton()) return std::nullopt;

    // The body as the repository builds it and the client serialises it.
    resetPeak();
    const double beforeBody = memoryMb("VmRSS:");
    t.restart();
    const double cpu1 = threadCpuMs();
    const ImportTable& table = screen->table();
    const QByteArray wire = PipelineRepository::importBody(
        true, screen->mapping().mappedJson(), [&table](QByteArray& out) { table.writeRowsJson(out); });
    run.bodyMs = double(t.nsecsElapsed()) / 1e6;
    run.bodyCpuMs = threadCpuMs() - cpu1;
    run.bodyPeakGrowthMb = memoryMb("VmHWM:") - beforeBody;
    run.bodyBytes = wire.size();
    delete screen;
    QCoreApplication::processEvents();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::VelmoraThemeService::instance().init();
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args[1] : QDir::tempPath() + u"/kelvanto-bench-deal-import"_s;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {u"-c"_s, QString::fromUtf8(kMakeFiles), folder, QString::number(kRows)});
    if (!python.waitForFinished(600'000) || python.exitCode() != 0) {
        std::printf("bench_deal_import: making the files failed (needs python3-openpyxl): %s\n",
                    python.readAllStandardError().constData());
        return 1;
    }
    const double xmlMb = python.readAllStandardOutput().trimmed().toDouble() / 1048576.0;

    auto readFile = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray csv = readFile(folder + u"/deals.csv"_s);
    const QByteArray xlsx = readFile(folder + u"/deals.xlsx"_s);
    std::printf(
        "bench_deal_import: a deals export of %d rows x 30 columns; CSV %.1f MB, xlsx %.1f MB "
        "(XML expanded %.1f MB); median of %d runs\n",
        kRows, double(csv.size()) / 1048576.0, double(xlsx.size()) / 1048576.0, xmlMb, runs);

    // Nothing answers: the preset list stays empty, as it does for a first import.
    ApiClientOptions offline;
    offline.baseUrl = FakeBackend::refusedUrl();
    ApiClient api(offline);
    PipelineQueueServices services;
    services.api = &api;
    FakeFilePicker* picker = FakeFilePicker::install();
    QWidget window;
    window.resize(1100, 800);
    new QVBoxLayout(&window);
    velmora::SnackBarHost::install(&window);
    window.show();

    struct Input {
        QString name;
        const QByteArray* bytes;
        double uncompressedMb;
        double targetMs;
    };
    const Input inputs[] = {{u"deals.csv"_s, &csv, double(csv.size()) / 1048576.0, 500},
                            {u"deals.xlsx"_s, &xlsx, xmlMb, 1500}};
    for (const Input& in : inputs) {
        std::vector<double> wall, cpu, process, peak, body, bodyCpu, bodyPeak;
        Run last;
        for (int i = 0; i < runs; ++i) {
            const std::optional<Run> r = runOnce(&window, picker, services, in.name, *in.bytes);
            if (!r) {
                std::printf("  %s: the screen did not map the file\n", qPrintable(in.name));
                return 1;
            }
            last = *r;
            wall.push_back(r->wallMs);
            cpu.push_back(r->cpuMs);
            process.push_back(r->processMs);
            peak.push_back(r->peakGrowthMb);
            body.push_back(r->bodyMs);
            bodyCpu.push_back(r->bodyCpuMs);
            bodyPeak.push_back(r->bodyPeakGrowthMb);
        }
        std::printf("  %-10s %lld rows x %lld columns, %d fields suggested\n", qPrintable(in.name),
                    static_cast<long long>(last.rows), static_cast<long long>(last.columns),
                    last.mappedFields);
        std::printf(
            "    picked to mapped screen  %7.0f ms wall  %7.0f ms UI-thread CPU  %7.0f ms CPU of all threads  "
            "(target < %.0f ms)\n",
            median(wall), median(cpu), median(process), in.targetMs);
        std::printf("    request body (%.1f MB)   %7.0f ms wall  %7.0f ms UI-thread CPU\n",
                    double(last.bodyBytes) / 1048576.0, median(body), median(bodyCpu));
        std::printf(
            "    peak memory added        %7.0f MB reading (%.1fx the %.1f MB uncompressed; target < 4x), "
            "%.0f MB building the body\n",
            median(peak), median(peak) / in.uncompressedMb, in.uncompressedMb, median(bodyPeak));
    }
    FilePicker::install({});
    return 0;
}
