#pragma once

#include "features/sendgrid/data/sendgrid_models.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace kelvanto {

// One figure column of the campaign statistics: the metric, the metric a percentage is taken of
// (none for a plain count) and its labels on screen and in the workbook.
struct CampaignStatsColumn {
    QString key;
    QString denom;  // empty: no percentage
    QString label;
    QString exportLabel;

    bool hasDenom() const { return !denom.isEmpty(); }
    // Bounces, unsubscribes, spam and blocks: more is worse.
    bool isBad() const;
};

// The ten columns, in order. "_verifiedOpens" and "_verifiedClicks" stand for the row's verified
// figures.
const QList<CampaignStatsColumn>& campaignStatsColumns();

// The row's figure under a column key: the verified figures may be absent, SendGrid's read 0
// when not reported.
std::optional<qint64> campaignMetric(const CampaignMatrixRow& row, const QString& key);

// The campaign statistics workbook.
class CampaignStatsExport {
public:
    static constexpr const char* kMimeType =
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

    // One sheet "Campaigns": the 22 headings, then one row per campaign in the given order with
    // each figure as an integer and, where it has a base, its percentage as a number with one
    // decimal; an absent figure or a base below 1 leaves a blank cell in the text format (the
    // writer cannot store an empty string). Texts are written as text, never as formulas. Throws
    // SpreadsheetError when the workbook cannot be written.
    static QByteArray buildXlsx(const QList<CampaignMatrixRow>& rows);
    static QStringList headings();
    // "campaign-stats-20250305.xlsx"
    static QString fileName(const QDate& day);
};

}  // namespace kelvanto
