/*
 * Test scaffolding that opens a lead's detail page in a real window against a fake backend. Serve
 * the routes first with serveLead, then call startPage and openPage, because the page starts
 * loading as soon as it is pushed. LeadPageEnv owns the box store and the company repository, and
 * the page reaches the repository through the globally installed LeadPageServices, so set-up and
 * teardown order matter.
 */
#pragma once

#include "features/leads_board/leads_env.h"

#include "core/cache/hive_boxes.h"
#include "core/nav/top_bar.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/lead_page/lead_page_services.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/box_store/box_store.h"

#include <QTemporaryDir>

namespace kelvanto::test {

inline FakeReply hangingReply() {
    FakeReply r;
    r.hang = true;
    return r;
}

// The fixed keys are inserted after the caller's extras, so an extra named activityId, leadId or
// type is overwritten. The lead is always 42, matching the routes in serveLead.
inline QJsonObject activityJson(qint64 id, const QString& type, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("activityId"), id);
    extra.insert(QStringLiteral("leadId"), 42);
    extra.insert(QStringLiteral("type"), type);
    return extra;
}

inline QJsonObject profileJson(const QString& number, const QString& name, const QString& status) {
    return QJsonObject{
        {QStringLiteral("company_number"), number},
        {QStringLiteral("company_name"), name},
        {QStringLiteral("company_status"), status},
        {QStringLiteral("type"), QStringLiteral("ltd")},
        {QStringLiteral("date_of_creation"), QStringLiteral("2019-03-05")},
        {QStringLiteral("registered_office_address_flat"), QStringLiteral("1 High St, Leeds")}};
}

// The leads window plus a box store for the register cache and the lead page's services.
struct LeadPageEnv : LeadsEnv {
    // Declared before the store so that the directory is removed after the store is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> boxes;
    std::unique_ptr<BackendCompanyRepository> companies;

    // The boxes are opened before the window starts, and the repository is made afterwards because
    // it needs the api that start provides. On false no services are installed. The watch list and
    // group slots stay null.
    bool startPage(QSize size = {1100, 800}) {
        boxes = std::make_unique<BoxStore>(dir.path());
        HiveBoxes::openAll(*boxes);
        if (!start(size)) return false;
        companies = std::make_unique<BackendCompanyRepository>(*api);
        LeadPageServices::install({api.get(), companies.get(), nullptr, nullptr});
        return true;
    }
    // The base class would destroy the window only after this class's members, so it is closed
    // here first, while the repository and services its pages use still exist.
    ~LeadPageEnv() {
        window.reset();
        companies.reset();
        LeadPageServices::install({});
        HiveBoxes::reset();
        boxes.reset();
    }

    // The three page loads of lead 42.
    void serveLead(const QJsonObject& lead, const QJsonArray& activities = {},
                   const QJsonArray& stages = QJsonArray{stageJson(1, QStringLiteral("New")),
                                                         stageJson(2, QStringLiteral("Talking"))}) {
        backend.onJson("GET", QStringLiteral("/leads/42"), lead);
        backend.onJson("GET", QStringLiteral("/leads/42/activities"),
                       QJsonObject{{QStringLiteral("activities"), activities}});
        backend.onJson("GET", QStringLiteral("/leads/stages"),
                       QJsonObject{{QStringLiteral("stages"), stages}});
    }

    // Pushes the page for `lead` and waits for its first load.
    LeadDetailScreen* openPage(const Lead& lead) {
        auto* page = new LeadDetailScreen(lead);
        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        nav->push(page);
        if (!loaded.wait(5000)) return nullptr;
        return page;
    }
    LeadDetailScreen* openPage(qint64 id = 42) {
        Lead l;
        l.leadId = id;
        l.title = QStringLiteral("Lead");
        return openPage(l);
    }
};

}  // namespace kelvanto::test
