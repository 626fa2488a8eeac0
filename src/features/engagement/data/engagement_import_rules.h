#pragma once

#include "features/engagement/data/engagement_models.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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

// One event per usable row, in row order: e-mail and event lower-cased, other cells trimmed with
// their case kept; the unique-args JSON may give the campaign (when its cell is empty) and the
// send time. A row without both an address holding "@" and an event is skipped.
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
