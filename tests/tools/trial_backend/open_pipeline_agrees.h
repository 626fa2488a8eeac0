#pragma once

// Reports' open pipeline as the board shows it: what the pipeline tests of the trial backend check
// after the seed and after every write that makes or moves deals.
#include "trial_round_trip.h"

#include "features/pipeline/data/pipeline_repository.h"

#include <QTest>

namespace kelvanto::test {

// The "Open pipeline" tile, the funnel's open stages, the owners' open figures and the forecast
// all count the open deals the board shows: a deal's status is its stage's, so no won or lost deal
// sits in an open stage and is counted as pipeline.
inline void openPipelineAgreesWithBoard(TrialRoundTrip& t) {
    PipelineRepository repo(t.api());
    const BoardData board = awaitTask(repo.board());
    const PipelineReport r = awaitTask(repo.reportSummary());
    qint64 open = 0;
    double openValue = 0;
    for (const Deal& d : board.deals) {
        if (d.status == QLatin1String("merged")) continue;
        const QString stageOutcome = d.stageIsWon    ? QStringLiteral("won")
                                     : d.stageIsLost ? QStringLiteral("lost")
                                                     : QStringLiteral("open");
        QVERIFY2(
            d.status == stageOutcome,
            qPrintable(
                QStringLiteral("%1 is %2 in %3").arg(d.title, d.status, d.stageName.value_or(QString()))));
        if (d.status == QLatin1String("open")) {
            ++open;
            openValue += d.value.value_or(0);
        }
    }
    qint64 funnel = 0;
    for (const ReportStage& s : r.byStage)
        if (!s.isWon && !s.isLost) funnel += s.dealCount;
    qint64 owners = 0;
    double ownersValue = 0;
    for (const ReportOwner& o : r.byOwner) {
        owners += o.openCount;
        ownersValue += o.openValue;
    }
    qint64 forecast = 0;
    double forecastValue = 0;
    for (const ReportForecast& f : r.forecast) {
        forecast += f.dealCount;
        forecastValue += f.totalValue;
    }
    QCOMPARE(r.open.count, open);
    QCOMPARE(funnel, open);
    QCOMPARE(owners, open);
    QCOMPARE(forecast, open);
    QCOMPARE(r.open.value, openValue);
    QCOMPARE(r.openPipelineValue(), openValue);
    QCOMPARE(ownersValue, openValue);
    QCOMPARE(forecastValue, openValue);
}

}  // namespace kelvanto::test
