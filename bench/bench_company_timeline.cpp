// The company history card's list with a page of 25 e-mails of 200 KB of HTML each and no
// subject, the heaviest titles to make: the titles made on a worker thread as the page arrives,
// the first paint of the list with them, and 50 repaints of the whole list (a hover or a scroll
// repaints every row in sight), each with the longest stall of the window's event loop; beside
// the floor of the same list of short plain-text entries.
#include "bench_clock.h"
#include "bench_stall.h"

#include "core/util/worker_thread.h"
#include "features/company/widgets/company_timeline_model.h"
#include "features/company/widgets/timeline_entry_delegate.h"
#include "platform/async/detached_task.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelvanto;

namespace {

constexpr int kEntries = 25;

// An HTML e-mail of about `bytes` bytes: a style block, then paragraphs of a newsletter.
QString htmlMail(int n, int bytes) {
    QString html = QStringLiteral("<html><head><style>p{margin:0} td{padding:4px}</style></head><body>");
    html += QStringLiteral("<p>Dear customer %1,</p>").arg(n);
    while (html.size() < bytes)
        html += QStringLiteral(
                    "<p>Our <b>spring</b> range&nbsp;is here &amp; ready: <a href=\"https://x.example/%1\">"
                    "see the catalogue</a> for prices.</p><table><tr><td>Item</td><td>£12</td></tr></table>")
                    .arg(html.size());
    return html + QStringLiteral("</body></html>");
}

QList<CompanyActivity> page(int bodyBytes, bool html) {
    QList<CompanyActivity> out;
    for (int i = 0; i < kEntries; ++i) {
        CompanyActivity a;
        a.activityId = i + 1;
        a.activityType = QStringLiteral("email");
        a.activityAt = QStringLiteral("2024-03-05T10:00:00Z");
        a.body = html ? htmlMail(i, bodyBytes)
                      : QStringLiteral("Spoke to Ann about the renewal, call back Monday.");
        out.append(a);
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QList<TimelineEntryLook> looksOnWorker(const QList<CompanyActivity>& entries) {
    QList<TimelineEntryLook> looks;
    bool done = false;
    startDetached(
        [](QList<CompanyActivity> e, QList<TimelineEntryLook>* out, bool* finished) -> QCoro::Task<void> {
            auto work = [e] { return timelineEntryLooks(e); };
            *out = co_await runOnWorkerThread(std::move(work));
            *finished = true;
        }(entries, &looks, &done),
        QStringLiteral("Bench"));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return looks;
}

// `what` null: a warm-up pass whose figures are not printed (the first paint of a process also
// loads fonts and styles).
void measure(const char* what, const QList<CompanyActivity>& entries) {
    QListView view;
    view.resize(900, kEntries * 64);
    CompanyTimelineModel model;
    TimelineEntryDelegate delegate;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.setUniformItemSizes(true);
    view.show();
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    const QList<TimelineEntryLook> looks = looksOnWorker(entries);
    const double worker = double(t.nsecsElapsed()) / 1e6;

    StallWatch watch;
    watch.start();
    const double cpu0 = threadCpuMs();
    model.setEntries(entries, looks);
    view.viewport()->repaint();
    const double firstPaint = threadCpuMs() - cpu0;
    std::vector<double> frames;
    for (int i = 0; i < 50; ++i) {
        const double c = threadCpuMs();
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        frames.push_back(threadCpuMs() - c);
    }
    watch.stop();
    if (!what) return;
    std::printf(
        "  %s: titles on the worker %.0f ms; first paint %.1f ms; repaint median %.2f ms, max %.2f ms; "
        "longest event-loop stall %.1f ms\n",
        what, worker, firstPaint, median(frames), *std::max_element(frames.begin(), frames.end()),
        watch.longestMs());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::VelmoraThemeService::instance().init();
    std::printf(
        "bench_company_timeline: a history page of %d e-mails without subjects (UI-thread CPU times)\n",
        kEntries);
    measure(nullptr, page(0, false));
    measure("floor, short plain-text bodies", page(0, false));
    measure("200 KB HTML bodies", page(200 * 1024, true));
    measure("10 KB HTML bodies", page(10 * 1024, true));
    return 0;
}
