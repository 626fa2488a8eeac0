// The contact page of a busy person: a dossier with 2,000 e-mail events, a dozen leads and deals
// and some history, served over loopback. Times the page from being pushed to its first complete
// paint (opened on Overview, and on Email), and the Email tab scrolled end to end one screen at a
// time, frame by frame. Targets: first paint under 150 ms; no scroll frame over 16 ms.
#include "core/api/api_client.h"
#include "core/nav/navigator.h"
#include "fake_backend.h"
#include "features/contacts/contact_detail_screen.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QListView>
#include <QScrollBar>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

constexpr int kEvents = 2000;
constexpr int kRuns = 9;

QJsonObject dossierJson() {
    static const QStringList types{u"delivered"_s, u"open"_s,   u"click"_s,
                                   u"processed"_s, u"bounce"_s, u"deferred"_s};
    const QDateTime start(QDate(2025, 3, 20), QTime(9, 0), QTimeZone::utc());
    QJsonArray events;
    for (int i = 0; i < kEvents; ++i) {
        const QString type = types[i % types.size()];
        QJsonObject e{{u"companyNumber"_s, u"04567890"_s},
                      {u"eventType"_s, type},
                      {u"eventAt"_s, start.addSecs(-i * 5400).toString(Qt::ISODate)},
                      {u"campaign"_s, u"Campaign %1 — spring offers for food producers"_s.arg(i % 40)},
                      {u"subject"_s, u"Subject %1"_s.arg(i)},
                      {u"isMachine"_s, i % 7 == 0}};
        if (type == u"click"_s)
            e.insert(u"url"_s, u"https://example.org/offers/%1?utm_source=mailshot"_s.arg(i));
        if (type == u"bounce"_s) e.insert(u"reason"_s, u"550 5.1.1 User unknown"_s);
        events.append(e);
    }
    QJsonArray leads, deals, history;
    for (int i = 0; i < 12; ++i) {
        leads.append(QJsonObject{{u"leadId"_s, 100 + i},
                                 {u"title"_s, u"Lead %1"_s.arg(i)},
                                 {u"status"_s, i % 3 ? u"open"_s : u"archived"_s},
                                 {u"stageName"_s, u"Contacted"_s},
                                 {u"updatedAt"_s, start.toString(Qt::ISODate)}});
        deals.append(QJsonObject{{u"dealId"_s, 200 + i},
                                 {u"title"_s, u"Deal %1"_s.arg(i)},
                                 {u"status"_s, i % 2 ? u"open"_s : u"won"_s},
                                 {u"dealValue"_s, 1500.5 * i}});
        history.append(QJsonObject{{u"activityId"_s, 300 + i},
                                   {u"activityType"_s, u"call"_s},
                                   {u"subject"_s, u"Call %1"_s.arg(i)},
                                   {u"activityAt"_s, start.toString(Qt::ISODate)}});
    }
    QJsonArray companies;
    for (int i = 0; i < 3; ++i)
        companies.append(QJsonObject{{u"companyNumber"_s, u"0456789%1"_s.arg(i)},
                                     {u"companyName"_s, u"PENNINE VALLEY FOODS %1 LIMITED"_s.arg(i)},
                                     {u"position"_s, u"Chief Executive"_s},
                                     {u"phoneNumber"_s, u"01422 555 01%1"_s.arg(i)},
                                     {u"openCount"_s, 40},
                                     {u"clickCount"_s, 9}});
    return QJsonObject{{u"email"_s, u"susan@example.org"_s},
                       {u"personId"_s, 1},
                       {u"emails"_s, QJsonArray{u"susan@example.org"_s, u"s.h@example.net"_s}},
                       {u"displayName"_s, u"Susan Hargreaves"_s},
                       {u"companies"_s, companies},
                       {u"events"_s, events},
                       {u"leads"_s, leads},
                       {u"deals"_s, deals},
                       {u"history"_s, history},
                       {u"totals"_s, QJsonObject{{u"opens"_s, 900}, {u"clicks"_s, 300}}}};
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    velmora::VelmoraThemeService::instance().apply();

    test::FakeBackend backend;
    if (!backend.start()) return 1;
    backend.onJson("GET", u"/contacts/person"_s, dossierJson());
    ApiClient api(ApiClientOptions{backend.baseUrl()});
    ContactPageDependencies deps;
    deps.api = &api;

    QWidget window;
    window.resize(1280, 800);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    nav->push(new QWidget());
    col->addWidget(nav);
    window.show();
    QCoreApplication::processEvents();

    const auto open = [&](ContactTab tab) {
        QElapsedTimer timer;
        timer.start();
        auto* page = new ContactDetailScreen(deps, u"susan@example.org"_s, tab);
        bool loaded = false;
        QObject::connect(page, &ContactDetailScreen::loadFinished, page, [&loaded] { loaded = true; });
        nav->push(page);
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        window.repaint();
        return std::pair{page, timer.nsecsElapsed() / 1e6};
    };
    const auto close = [&] {
        nav->pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    QList<double> overview, email, frames;
    for (int run = 0; run < kRuns; ++run) {
        overview.append(open(ContactTab::overview).second);
        close();
        auto [page, ms] = open(ContactTab::email);
        email.append(ms);
        if (run == 0) {
            // One screen at a time from the top to the bottom of the event list.
            auto* list = qobject_cast<QListView*>(page->tabPage(ContactTab::email));
            QScrollBar* bar = list ? list->verticalScrollBar() : nullptr;
            while (bar && bar->value() < bar->maximum()) {
                QElapsedTimer frame;
                frame.start();
                bar->setValue(bar->value() + list->viewport()->height());
                window.repaint();
                frames.append(frame.nsecsElapsed() / 1e6);
            }
        }
        close();
    }
    std::printf("contact page over loopback: %d e-mail events, 12 leads, 12 deals, 12 history items\n",
                kEvents);
    std::printf("  push to first paint, Overview   median %7.1f ms  (min %.1f, max %.1f, %d runs)\n",
                median(overview), *std::min_element(overview.begin(), overview.end()),
                *std::max_element(overview.begin(), overview.end()), kRuns);
    std::printf("  push to first paint, Email tab  median %7.1f ms  (min %.1f, max %.1f, %d runs)\n",
                median(email), *std::min_element(email.begin(), email.end()),
                *std::max_element(email.begin(), email.end()), kRuns);
    if (!frames.isEmpty())
        std::printf("  Email tab scrolled end to end   %d frames, median %.2f ms, max %.2f ms\n",
                    int(frames.size()), median(frames), *std::max_element(frames.begin(), frames.end()));
    return 0;
}
