// The duplicate companies screen at 5,000 suggestions, on the offscreen platform at 1280×800: the
// suggestions reply to the first complete paint (the local reply, reading it, filtering, laying
// the rows out and a paint; also from the read list alone), and a keystroke in the search field to
// the repaint (the filter and sort pass, the rows laid out again and a paint).
// Targets: first paint under 300 ms; keystroke to repaint under 16 ms.
#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/settings/app_settings_service.h"
#include "features/admin/admin_services.h"
#include "features/admin/duplicates/duplicate_companies_screen.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;

namespace {

constexpr int kPairs = 5000;
constexpr int kRounds = 15;

QJsonObject makeSuggestions() {
    static const QStringList names{
        QStringLiteral("Harbour Lane Analytics"), QStringLiteral("Thistle Forge"),
        QStringLiteral("Pennine Valley Foods"),   QStringLiteral("Tamar Bridge Software"),
        QStringLiteral("Northgate Holdings"),     QStringLiteral("Kestrel Group UK")};
    static const QStringList bands{QStringLiteral("high"), QStringLiteral("medium"), QStringLiteral("low")};
    QJsonArray list;
    for (int i = 0; i < kPairs; ++i) {
        const QString name = names[i % names.size()] + QStringLiteral(" %1").arg(i);
        const QString domain = QStringLiteral("firm%1.co.uk").arg(i);
        QJsonArray emails;
        for (int e = 0; e < i % 4; ++e) emails.append(QString(QStringLiteral("person%1@").arg(e) + domain));
        QJsonObject s;
        s.insert(QStringLiteral("fromNumber"), QStringLiteral("XX%1").arg(i, 8, 10, QLatin1Char('0')));
        s.insert(QStringLiteral("fromName"), name);
        s.insert(QStringLiteral("fromContacts"), i % 5);
        if (i % 50) {
            s.insert(QStringLiteral("toNumber"), QStringLiteral("%1").arg(10000000 + i));
            s.insert(QStringLiteral("toName"), QString(name.toUpper() + QStringLiteral(" LIMITED")));
        }
        s.insert(QStringLiteral("toContacts"), i % 9);
        s.insert(QStringLiteral("score"), (i * 37) % 100);
        s.insert(QStringLiteral("confidence"), bands[i % 3]);
        s.insert(QStringLiteral("reasons"),
                 QJsonArray{QStringLiteral("Contacts in common"), QStringLiteral("Same email domain")});
        s.insert(QStringLiteral("sharedEmails"), emails);
        if (i % 2) s.insert(QStringLiteral("sharedDomains"), QJsonArray{domain});
        list.append(s);
    }
    return QJsonObject{{QStringLiteral("suggestions"), list}};
}

struct Stats {
    QList<double> ms;
    void add(qint64 ns) { ms.append(ns / 1e6); }
    void print(const char* what, double target) {
        std::sort(ms.begin(), ms.end());
        const double median = ms.at(ms.size() / 2);
        std::printf("%-48s median %7.2f ms  max %7.2f ms  (target %.0f ms)\n", what, median, ms.last(),
                    target);
    }
};

// Runs what the view put off (its rows' layout) and paints the window.
void settleAndPaint(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::FakeBackend backend;
    if (!backend.start()) return 1;
    const QJsonObject reply = makeSuggestions();
    backend.onJson("GET", QStringLiteral("/companies/merge-suggestions"), reply);
    ApiClientOptions o;
    o.baseUrl = backend.baseUrl();
    o.receiveTimeout = std::chrono::seconds(30);
    ApiClient api(o);
    AdminServices services;
    services.api = &api;
    AdminServices::install(services);
    QList<MergeSuggestion> read;
    for (const QJsonValue& v : reply.value(QStringLiteral("suggestions")).toArray())
        read.append(MergeSuggestion::fromJson(v.toObject()));

    QWidget window;
    window.resize(1280, 800);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* screen = new DuplicateCompaniesScreen(&window);
    col->addWidget(screen);
    DuplicateCompaniesController* controller = screen->controller();
    QSignalSpy loaded(controller, &DuplicateCompaniesController::loadFinished);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !loaded.wait(30000)) return 1;
    settleAndPaint(window);

    std::printf("duplicate companies: %d suggestions, 1280x800 offscreen\n", kPairs);
    Stats fromRequest, fromList, keystroke, keystrokeFilter;
    for (int r = 0; r < kRounds; ++r) {
        // The reply over loopback to the first complete paint.
        QElapsedTimer t;
        t.start();
        screen->reload();
        if (!loaded.wait(30000)) return 1;
        settleAndPaint(window);
        fromRequest.add(t.nsecsElapsed());

        // The read list to the first complete paint.
        t.restart();
        controller->setSuggestions(read);
        settleAndPaint(window);
        fromList.add(t.nsecsElapsed());

        // One keystroke (a letter most names hold), then clearing it again.
        QLineEdit* search = screen->searchField();
        t.restart();
        QTest::keyClick(search, Qt::Key_E);
        keystrokeFilter.add(t.nsecsElapsed());
        settleAndPaint(window);
        keystroke.add(t.nsecsElapsed());
        search->clear();
        settleAndPaint(window);
    }
    fromRequest.print("request to first complete paint (incl. loopback)", 300);
    fromList.print("read reply to first complete paint", 300);
    keystrokeFilter.print("keystroke: filter and sort pass", 16);
    keystroke.print("keystroke to repaint", 16);
    AdminServices::install({});
    return 0;
}
