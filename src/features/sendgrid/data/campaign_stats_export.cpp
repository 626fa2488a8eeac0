#include "features/sendgrid/data/campaign_stats_export.h"

#include "core/key_labels.h"
#include "features/sendgrid/data/stats_text.h"
#include "platform/spreadsheet/cell_text.h"
#include "platform/spreadsheet/spreadsheet_error.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>

namespace kelvanto {

using namespace Qt::StringLiterals;

bool CampaignStatsColumn::isBad() const {
    return key == u"bounces"_s || key == u"spam_reports"_s || key == u"blocks"_s || key == u"unsubscribes"_s;
}

const QList<CampaignStatsColumn>& campaignStatsColumns() {
    static const QList<CampaignStatsColumn> columns{
        {u"requests"_s, {}, u"Requests"_s, u"Requests"_s},
        {u"delivered"_s, u"requests"_s, u"Delivered"_s, u"Delivered"_s},
        {u"_verifiedOpens"_s, u"delivered"_s, u"Opens ✓"_s, u"Opens (verified)"_s},
        {u"unique_opens"_s, u"delivered"_s, u"Opens (SG)"_s, u"Opens (SendGrid)"_s},
        {u"_verifiedClicks"_s, u"delivered"_s, u"Clicks ✓"_s, u"Clicks (verified)"_s},
        {u"unique_clicks"_s, u"delivered"_s, u"Clicks (SG)"_s, u"Clicks (SendGrid)"_s},
        {u"bounces"_s, u"requests"_s, u"Bounces"_s, u"Bounces"_s},
        {u"unsubscribes"_s, u"delivered"_s, u"Unsubs"_s, u"Unsubs"_s},
        {u"spam_reports"_s, u"delivered"_s, u"Spam"_s, u"Spam"_s},
        {u"blocks"_s, u"delivered"_s, u"Blocks"_s, u"Blocks"_s},
    };
    return columns;
}

std::optional<qint64> campaignMetric(const CampaignMatrixRow& row, const QString& key) {
    if (key == u"_verifiedOpens"_s) return row.verifiedOpens;
    if (key == u"_verifiedClicks"_s) return row.verifiedClicks;
    return row.stat(key);
}

QStringList CampaignStatsExport::headings() {
    QStringList out{u"Campaign"_s, u"Sent"_s, u"Status"_s};
    for (const CampaignStatsColumn& c : campaignStatsColumns()) {
        out << c.exportLabel;
        if (c.hasDenom()) out << c.exportLabel + u" %"_s;
    }
    return out;
}

QString CampaignStatsExport::fileName(const QDate& day) {
    return u"campaign-stats-"_s + day.toString(u"yyyyMMdd"_s) + u".xlsx"_s;
}

namespace {

SpreadsheetError statsWriteError(lxw_error error) {
    return SpreadsheetError(u"Could not write the workbook: "_s + QString::fromUtf8(lxw_strerror(error)));
}

void check(lxw_error e) {
    if (e != LXW_NO_ERROR) throw statsWriteError(e);
}

// A text cell. libxlsxwriter cannot store an empty string: worksheet_write_string skips one given
// no format and writes a blank cell for one given a format. So where a figure is absent the sheet
// holds a blank cell (no value) carrying the built-in text format "@": the cell is there, its
// column reads as text there rather than as a missing number, and what is typed into it stays text.
void putCampaignText(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const QString& text, lxw_format* asText) {
    if (text.isEmpty()) {
        check(worksheet_write_blank(ws, r, c, asText));
        return;
    }
    const QByteArray bytes = cell_text::protectLiteralEscapes(text.left(32767)).toUtf8();
    check(worksheet_write_string(ws, r, c, bytes.constData(), nullptr));
}

void putNumber(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, double value) {
    check(worksheet_write_number(ws, r, c, value, nullptr));
}

}  // namespace

QByteArray CampaignStatsExport::buildXlsx(const QList<CampaignMatrixRow>& rows) {
    if (qint64(rows.size()) + 1 > qint64(LXW_ROW_MAX))
        throw SpreadsheetError(u"Could not write the workbook: more rows than a sheet holds."_s);
    QTemporaryDir folder;  // private, removed with the file on return
    if (!folder.isValid()) throw SpreadsheetError(u"Could not write the workbook: "_s + folder.errorString());
    const QString path = folder.filePath(u"campaign-stats.xlsx"_s);
    QByteArray tmpdir = QFile::encodeName(folder.path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb) throw SpreadsheetError(u"Could not write the workbook."_s);
    try {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Campaigns");
        if (!ws) throw SpreadsheetError(u"Could not write the workbook."_s);
        lxw_format* asText = workbook_add_format(wb);
        format_set_num_format_index(asText, 49);  // the built-in "@" (text) format
        // The header row as every other export draws it: bold on a shaded band, kept in view.
        lxw_format* header = workbook_add_format(wb);
        format_set_bold(header);
        format_set_bg_color(header, 0xDCE6F1);
        format_set_bottom(header, LXW_BORDER_THIN);
        lxw_format* asDate = workbook_add_format(wb);
        format_set_num_format(asDate, "yyyy-mm-dd");
        lxw_format* asPercent = workbook_add_format(wb);
        format_set_num_format(asPercent, "0.0%");
        const auto putText = [ws, asText](lxw_row_t r, lxw_col_t c, const QString& text) {
            putCampaignText(ws, r, c, text, asText);
        };
        const QStringList heads = headings();
        // The name column wide enough for a campaign's name; the others fit their heading.
        for (qsizetype c = 0; c < heads.size(); ++c) {
            const double width = c == 0 ? 40.0 : c == 1 ? 12.0 : qMax(10.0, double(heads[c].size()) + 3.0);
            check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr));
        }
        worksheet_freeze_panes(ws, 1, 0);
        for (qsizetype c = 0; c < heads.size(); ++c) {
            const QByteArray bytes = heads[c].toUtf8();
            check(worksheet_write_string(ws, 0, lxw_col_t(c), bytes.constData(), header));
        }
        lxw_row_t r = 1;
        for (const CampaignMatrixRow& row : rows) {
            lxw_col_t c = 0;
            putText(r, c++, row.name);
            // A sent campaign's day as a date cell, so the column sorts and filters as dates;
            // "Not sent" (or a time that could not be read) stays text.
            if (const std::optional<QDate> day = stats_text::sentDay(row.sendAt)) {
                lxw_datetime when{day->year(), day->month(), day->day(), 0, 0, 0.0};
                check(worksheet_write_datetime(ws, r, c++, &when, asDate));
            } else {
                putText(r, c++, stats_text::exportDate(row.sendAt));
            }
            putText(r, c++, campaignStatusLabel(row.status));
            for (const CampaignStatsColumn& col : campaignStatsColumns()) {
                const std::optional<qint64> m = campaignMetric(row, col.key);
                if (m)
                    putNumber(ws, r, c++, double(*m));
                else
                    putText(r, c++, QString());
                if (!col.hasDenom()) continue;
                const qint64 d = campaignMetric(row, col.denom).value_or(0);
                // A share to a tenth of a per cent, shown by the cell's percent format.
                if (m && d >= 1)
                    check(worksheet_write_number(ws, r, c++, std::round(double(*m) * 1000.0 / double(d)) / 1000.0,
                                                 asPercent));
                else
                    putText(r, c++, QString());
            }
            ++r;
        }
    } catch (...) {
        workbook_close(wb);
        throw;
    }
    check(workbook_close(wb));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SpreadsheetError(u"Could not write the workbook: "_s + file.errorString());
    return file.readAll();
}

}  // namespace kelvanto
