#pragma once

#include "features/engagement/data/engagement_models.h"
#include "platform/spreadsheet/text_rows.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// How the engagement events import screen reads a mapped export: the fields it maps, the
// automatic mapping from headers, the events built from rows and the lines of its result card.
namespace kelvanto::engagement_import {

struct Field {
    QString key;
    QString label;
    bool required = false;
    QStringList aliases;
};

// The eleven fields in screen order.
const QList<Field>& fields();

// Field key → header text. A field none of whose aliases a header contains stays unmapped; of
// headers equal but for case, the first's place and the last's text count.
QMap<QString, QString> autoMapping(const QStringList& headers);

// A picked export as read: its header row, and every row kept for the events to be built from
// (an export can hold hundreds of thousands), blank ones left out.
struct EventTable {
    QStringList headers;  // the first row's cells, trimmed
    // Every row of the file, the header row first: a CSV's held compactly, a workbook's as its
    // reader gives them. At most one is set; neither for a file without rows.
    std::shared_ptr<const TextRows> compact;
    std::shared_ptr<const QList<QStringList>> listed;
    std::vector<qsizetype> dataRows;  // the rows below the header with any text
    qsizetype fileRowCount() const;
};

// Reads a .csv, .xlsx or .xls export by its name; bytes that are no readable workbook, or past the
// readers' limits, give a table without rows. Never throws; long, so callers run it on a worker.
EventTable readEventTable(const QString& fileName, const QByteArray& bytes);

// One event per usable row, in row order: e-mail and event lower-cased, other cells trimmed with
// their case kept; the unique-args JSON may give the campaign (when its cell is empty) and the
// send time. A row without both an address holding "@" and an event is skipped.
QList<EmailEvent> eventsFromTable(const EventTable& table, const QMap<QString, QString>& mapping);
// The same for rows given as texts, without a header row.
QList<EmailEvent> eventsFromRows(const QStringList& headers, const QList<QStringList>& rows,
                                 const QMap<QString, QString>& mapping);

// A send time in whole seconds since 1970 as ISO-8601 UTC with milliseconds; none otherwise.
std::optional<QString> sendAtText(const QString& seconds);

struct ResultLine {
    QString icon;
    QString role;  // "primary", "tertiary", "error", "outline"
    QString text;
};
QString resultTitle(const RecordEventsResult& r);
// The card's lines; an empty text stands for the divider.
QList<ResultLine> resultLines(const RecordEventsResult& r);

}  // namespace kelvanto::engagement_import
