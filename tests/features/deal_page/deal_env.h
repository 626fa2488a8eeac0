#pragma once

// What the deal page tests share: the board's test window (navigator, snack bar, fake backend,
// optionally the group store in the Firestore emulator) and a deal served in full.
#include "features/pipeline_board/board_env.h"

#include "core/features/beta_features.h"
#include "features/company/unverified_company.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/dialogs.h"

#include <QTemporaryDir>

namespace kelvanto::test {

inline QJsonObject activityJson(qint64 id, const QString& type, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("activityId"), id);
    extra.insert(QStringLiteral("type"), type);
    return extra;
}

// Stages 10 Lead, 20 Qualified, 30 Proposal, 40 Won (won), 50 Lost (lost).
inline QJsonArray fiveStages() {
    return {stageJson(10, QStringLiteral("Lead")), stageJson(20, QStringLiteral("Qualified")),
            stageJson(30, QStringLiteral("Proposal")),
            stageJson(40, QStringLiteral("Won"), {{QStringLiteral("isWon"), true}}),
            stageJson(50, QStringLiteral("Lost"), {{QStringLiteral("isLost"), true}})};
}

// True once `spy` has fired, now or within five seconds (actions that end without waiting fire
// before the caller could start to wait).
inline bool settled(QSignalSpy& spy) {
    return !spy.isEmpty() || spy.wait(5000);
}

class DealPageEnv : public PipelineBoardEnv {
public:
    QJsonObject deal;         // the detail's deal
    QJsonObject detailExtra;  // company, contacts, history
    QJsonArray activities;
    QJsonArray stages = fiveStages();
    QTemporaryDir prefsDir;

    bool startPage(bool withGroups = false, QSize size = QSize(1200, 800)) {
        BetaFeatures::resetForTests();
        velmora::DialogAnswers::clear();
        Preferences::useFile(prefsDir.filePath(QStringLiteral("prefs.ini")));
        DealCompanyMapping::install({[](const QString& n) { return isUnmappedCompany(n); }, {}});
        if (!start(withGroups, true, size)) return false;
        deal = dealJson(7, 20, 10,
                        {{QStringLiteral("title"), QStringLiteral("Acme renewal")},
                         {QStringLiteral("companyName"), QStringLiteral("Acme Ltd")},
                         {QStringLiteral("companyNumber"), QStringLiteral("01234567")}});
        serveDetail();
        backend->handle("GET", QStringLiteral("/deals/*/activities"), [this](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{QStringLiteral("activities"), activities}});
        });
        backend->handle("GET", QStringLiteral("/deals/stages"), [this](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{QStringLiteral("stages"), stages}});
        });
        return true;
    }

    // The detail route answers with `deal` and `detailExtra` (again, after a test overrode it).
    void serveDetail() {
        backend->handle("GET", QStringLiteral("/deals/*/detail"), [this](const FakeRequest&) {
            QJsonObject d = detailExtra;
            d.insert(QStringLiteral("deal"), deal);
            return FakeReply::json(d);
        });
    }

    ~DealPageEnv() { Preferences::useFile({}); }

    Deal openingDeal() const { return Deal::fromJson(deal); }

    // Pushes the page for `opening` and waits for its first load.
    DealDetailScreen* openPage(std::optional<Deal> opening = std::nullopt) {
        auto* page = new DealDetailScreen(opening.value_or(openingDeal()),
                                          DealPageDependencies{api.get(), groups.get()});
        QSignalSpy loaded(page, &DealDetailScreen::loadFinished);
        nav->push(page);
        if (!loaded.wait(5000)) return nullptr;
        backend->clearRequests();
        return page;
    }

    static bool settles(DealDetailScreen* page, const std::function<void()>& action) {
        QSignalSpy done(page, &DealDetailScreen::actionFinished);
        action();
        return settled(done);
    }

    QJsonObject bodyOf(const QByteArray& method, const QString& route) const {
        const QList<FakeRequest> r = backend->requestsTo(method, route);
        return r.isEmpty() ? QJsonObject{} : r.last().json().toObject();
    }
};

inline FakeReply refused(const QString& message, int status = 403) {
    return FakeReply::json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

}  // namespace kelvanto::test
