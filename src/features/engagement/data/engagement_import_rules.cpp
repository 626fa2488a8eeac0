/*
 * Turns a picked CSV or workbook export into EmailEvent records and words the outcome of recording
 * them. readEventTable loads the bytes into an EventTable, autoMapping proposes which header feeds
 * which field, and eventsFromTable takes both and hands the rows to buildEvents; eventsFromRows
 * enters at the same point with rows already held as texts. buildEvents is a template over two row
 * readers, CompactCells and ListCells, which have to answer alike for an event not to depend on
 * the file's format. Between calls only the constant field list and a compiled pattern are kept.
 * The result functions work from the counters of a RecordEventsResult alone.
 */
#include "features/engagement/data/engagement_import_rules.h"

#include "core/util/parallel_for.h"
#include "core/util/spreadsheet.h"
#include "platform/spreadsheet/csv_table.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace kelvanto::engagement_import {

using namespace Qt::StringLiterals;

const QList<Field>& fields() {
    // Aliases are searched for in lower-cased headers, so they have to be lower case themselves.
    // Their order is their priority: autoMapping stops at the first alias that some header
    // contains.
    static const QList<Field> all{
        {u"email"_s, u"Recipient email"_s, true, {u"email"_s}},
        {u"event"_s, u"Event type"_s, true, {u"event"_s}},
        {u"subject"_s, u"Subject"_s, false, {u"subject"_s}},
        {u"url"_s, u"Clicked URL"_s, false, {u"url"_s}},
        {u"reason"_s, u"Bounce reason"_s, false, {u"reason"_s}},
        {u"campaign"_s, u"Campaign name"_s, false, {u"marketing_campaign_name"_s, u"campaign"_s}},
        {u"messageId"_s, u"Message ID"_s, false, {u"sg_message_id"_s, u"message_id"_s, u"recv_message_id"_s}},
        {u"userAgent"_s, u"User agent"_s, false, {u"user_agent"_s, u"useragent"_s}},
        {u"isUnique"_s, u"Is unique"_s, false, {u"is_unique"_s}},
        {u"seq"_s, u"Event discriminator"_s, false, {u"processed"_s}},
        {u"uniqueArgs"_s, u"Unique args (JSON)"_s, false, {u"unique_args"_s}},
    };
    return all;
}

// An alias matches anywhere inside a header, so "Recipient Email" serves "email". Alias order
// beats column order: with the headers "campaign" and "marketing_campaign_name", the second is
// taken although it stands further right, because its alias is tried first. For one alias the
// leftmost header wins. A header is not used up by a match, so "email_subject" can serve both
// "email" and "subject".
QMap<QString, QString> autoMapping(const QStringList& headers) {
    // Lower-case header → the header's text, in first-seen order.
    QStringList lower;
    QStringList texts;
    for (const QString& h : headers) {
        const QString l = h.toLower();
        const qsizetype at = lower.indexOf(l);
        if (at >= 0) {
            // For "Email", "EMAIL" the entry keeps place 0 but its text becomes "EMAIL".
            // buildEvents looks columns up by exact text, so the second column is the one read.
            texts[at] = h;
        } else {
            lower << l;
            texts << h;
        }
    }
    QMap<QString, QString> mapping;
    for (const Field& f : fields()) {
        for (const QString& alias : f.aliases) {
            qsizetype found = -1;
            for (qsizetype i = 0; i < lower.size() && found < 0; ++i)
                if (lower.at(i).contains(alias)) found = i;
            if (found >= 0) {
                mapping.insert(f.key, texts.at(found));
                break;
            }
        }
    }
    return mapping;
}

std::optional<QString> sendAtText(const QString& seconds) {
    // toLongLong alone would also accept a plus sign or surrounding spaces; the pattern admits
    // only digits with an optional minus.
    static const QRegularExpression whole(u"^-?[0-9]+$"_s);
    if (!whole.match(seconds).hasMatch()) return std::nullopt;
    bool ok = false;
    // The pattern sets no limit on length, so ok still has to catch numbers beyond 64 bits.
    const qint64 s = seconds.toLongLong(&ok);
    // QDateTime holds milliseconds in 64 bits.
    if (!ok || s > std::numeric_limits<qint64>::max() / 1000 || s < std::numeric_limits<qint64>::min() / 1000)
        return std::nullopt;
    // For example "1700000000" becomes 1700000000000 ms and is written as
    // 2023-11-14T22:13:20.000Z.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(s * 1000, Qt::UTC);
    if (!t.isValid()) return std::nullopt;
    return t.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u"Z"_s;
}

namespace {

// A row of the file as the event builder reads it: a cell is its text trimmed, none when blank or
// past the row's end.
struct CompactCells {
    // Held by reference: the rows have to outlive this reader.
    const TextRows& rows;
    // A column of -1 stands for an unmapped field and is never present, so callers can pass it on
    // unchecked.
    bool has(qsizetype row, int c) const { return c >= 0 && c < rows.cellCount(row); }
    std::optional<QString> cell(qsizetype row, int c) const {
        // Blankness is tested on the stored cell first, so no string is made for a blank one.
        if (!has(row, c) || isBlankCell(rows, row, c)) return std::nullopt;
        return rows.cell(row, c).trimmed();
    }
    // An address with an "@" and an event, read on the bytes: trimming never takes an "@" away,
    // and in UTF-8 that byte is never part of another character.
    bool usable(qsizetype row, int emailAt, int eventAt) const {
        // has() comes before each read, since a short row may lack the column. The address needs
        // no blank test of its own: a cell with an "@" is not blank.
        return has(row, emailAt) && rows.cellUtf8(row, emailAt).contains('@') && has(row, eventAt) &&
               !isBlankCell(rows, row, eventAt);
    }

    // The texts one thread has made already, by their bytes. An export repeats its addresses,
    // event types, campaigns, links and user agents row after row; each repeat then shares one
    // string rather than making its own, which saves both the time and the memory of hundreds of
    // thousands of small strings. Bounded, so a column of distinct texts cannot grow it for ever.
    struct Seen {
        // The keys are views, not copies, so the bytes they point at have to stay in place for as
        // long as the map is used.
        QHash<QByteArrayView, std::optional<QString>> byBytes;
    };
    // The column is not part of the key: a cell's result depends on its bytes alone, so one map
    // serves every column. Blank cells are remembered too, as none.
    std::optional<QString> sharedCell(qsizetype row, int c, Seen& seen) const {
        if (!has(row, c)) return std::nullopt;
        const QByteArrayView bytes = rows.cellUtf8(row, c);
        if (const auto it = seen.byBytes.constFind(bytes); it != seen.byBytes.cend()) return *it;
        std::optional<QString> text = cell(row, c);
        // Once full, the map still answers for the texts it holds; further new ones are made
        // afresh each time.
        if (seen.byBytes.size() < 65536) seen.byBytes.insert(bytes, text);
        return text;
    }
};

// The counterpart of CompactCells for rows held as string lists. It offers the same cell, usable,
// sharedCell and Seen, because buildEvents is compiled against either.
struct ListCells {
    const QList<QStringList>& rows;
    std::optional<QString> cell(qsizetype row, int c) const {
        const QStringList& cells = rows.at(row);
        if (c < 0 || c >= cells.size()) return std::nullopt;
        // Untrimmed text stays shared with the row rather than copied.
        QString text = cells.at(c).trimmed();
        if (text.isEmpty()) return std::nullopt;
        return text;
    }
    bool usable(qsizetype row, int emailAt, int eventAt) const {
        const std::optional<QString> email = cell(row, emailAt);
        // The address is tested for presence before it is dereferenced; a blank or missing event
        // cell makes the row unusable.
        return email && email->contains(QLatin1Char('@')) && cell(row, eventAt);
    }

    // The row's own strings are shared already.
    struct Seen {};
    std::optional<QString> sharedCell(qsizetype row, int c, Seen&) const { return cell(row, c); }
};

// Works in three steps: mapping to column numbers, a parallel pass that marks usable rows, and a
// parallel pass that builds each event at its numbered place. dataRows holds indexes into rows,
// and its order is the order of the result.
template <typename Rows>
QList<EmailEvent> buildEvents(const Rows& rows, const std::vector<qsizetype>& dataRows,
                              const QStringList& headers, const QMap<QString, QString>& mapping) {
    QMap<QString, int> column;
    for (const Field& f : fields()) {
        const auto it = mapping.find(f.key);
        if (it == mapping.end()) continue;
        // The match is exact, case included, and the first of identical headers is taken. A mapped
        // text that no header equals leaves the field unmapped.
        const int c = int(headers.indexOf(*it));
        if (c >= 0) column.insert(f.key, c);
    }
    // Both columns are required: without them no row could be usable, and eventOf dereferences
    // both cells.
    if (!column.contains(u"email"_s) || !column.contains(u"event"_s)) return {};
    const auto at = [&column](const QString& key) { return column.value(key, -1); };
    const int emailAt = at(u"email"_s), eventAt = at(u"event"_s), campaignAt = at(u"campaign"_s),
              argsAt = at(u"uniqueArgs"_s), uniqueAt = at(u"isUnique"_s), urlAt = at(u"url"_s),
              reasonAt = at(u"reason"_s), subjectAt = at(u"subject"_s), agentAt = at(u"userAgent"_s),
              messageAt = at(u"messageId"_s), seqAt = at(u"seq"_s);
    // Call this only for rows that usable() accepted, as the e-mail and event cells are
    // dereferenced unchecked.
    const auto eventOf = [&](qsizetype row, typename Rows::Seen& seen) {
        const auto cell = [&](int c) { return rows.cell(row, c); };
        const auto shared = [&](int c) { return rows.sharedCell(row, c, seen); };
        std::optional<QString> campaign = shared(campaignAt);
        std::optional<QString> sentAt;
        // Text that is not a JSON object is ignored, and the row still gives an event. A campaign
        // from the row's own cell takes precedence over the one in here.
        if (const std::optional<QString> args = cell(argsAt)) {
            const QJsonDocument doc = QJsonDocument::fromJson(args->toUtf8());
            if (doc.isObject()) {
                const QJsonObject o = doc.object();
                if (!campaign) {
                    const QJsonValue name = o.value(u"singlesend_name"_s);
                    if (name.isString() && !name.toString().isEmpty()) campaign = name.toString();
                }
                const QJsonValue send = o.value(u"send_at"_s);
                QString atText;
                if (send.isString()) atText = send.toString();
                if (send.isDouble()) {
                    const double d = send.toDouble();
                    // Only a finite whole number within range may be cast to qint64; the cast is
                    // undefined for values that do not fit. So 1700000000 passes as "1700000000",
                    // while 1700000000.5 leaves the text empty and the event without a send time.
                    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.2e15)
                        atText = QString::number(qint64(d));
                }
                if (!atText.isEmpty()) sentAt = sendAtText(atText);
            }
        }
        // Three states: none for an unmapped or blank cell, true for "true" in any case or "1",
        // and false for any other text, "yes" included.
        std::optional<bool> unique;
        if (const std::optional<QString> u = cell(uniqueAt)) {
            const QString l = u->toLower();
            unique = l == u"true"_s || l == u"1"_s;
        }
        EmailEvent e;
        e.email = shared(emailAt)->toLower();
        e.event = shared(eventAt)->toLower();
        e.url = shared(urlAt);
        e.reason = shared(reasonAt);
        e.campaign = campaign;
        e.subject = shared(subjectAt);
        e.eventAt = sentAt;
        e.isUnique = unique;
        e.userAgent = shared(agentAt);
        e.messageId = shared(messageAt);
        e.seq = cell(seqAt);  // one a row
        return e;
    };
    // Each row stands alone, so an export's hundreds of thousands of rows are read on several
    // threads: first which rows make events, then each event straight into its place.
    const size_t count = dataRows.size();
    // -1 means the row gives no event and 0 that it is usable, until the loop below turns the
    // marks into places. Each thread writes only the elements of its own range, so no lock is
    // needed.
    std::vector<qsizetype> place(count, -1);
    parallelFor(count, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (rows.usable(dataRows[i], emailAt, eventAt)) place[i] = 0;
    });
    // Done on one thread because each number depends on those before it. Marks 0, -1, 0, 0 become
    // places 0, -1, 1, 2 with made = 3, which keeps the row order and leaves no gaps.
    qsizetype made = 0;
    for (qsizetype& p : place)
        if (p == 0) p = made++;
    QList<EmailEvent> out(made);
    // Taken once before the threads start: non-const access to a QList may detach it, which must
    // not happen concurrently. Through the pointer each thread writes separate elements.
    EmailEvent* into = out.data();
    parallelFor(count, [&](size_t begin, size_t end) {
        // One map for each range handed out, so it is never shared between threads and needs no
        // lock.
        typename Rows::Seen seen;
        for (size_t i = begin; i < end; ++i)
            if (place[i] >= 0) into[place[i]] = eventOf(dataRows[i], seen);
    });
    return out;
}

// Empty cells are kept, since a header's position in this list is its column number.
QStringList trimmedTexts(const QStringList& cells) {
    QStringList out;
    out.reserve(cells.size());
    for (const QString& c : cells) out.append(c.trimmed());
    return out;
}

}  // namespace

EventTable readEventTable(const QString& fileName, const QByteArray& bytes) {
    // The file name alone decides the reader, in any letter case; the content is not examined.
    const QString lower = fileName.toLower();
    EventTable table;
    if (lower.endsWith(u".xlsx"_s) || lower.endsWith(u".xls"_s)) {
        // A workbook's reader makes its strings anyway; they are kept rather than copied.
        auto rows = std::make_shared<QList<QStringList>>(excelRows(bytes));
        if (!rows->isEmpty()) table.headers = trimmedTexts(rows->first());
        const auto hasText = [](const QString& c) { return !c.trimmed().isEmpty(); };
        for (qsizetype r = 1; r < rows->size(); ++r)
            if (std::any_of(rows->at(r).begin(), rows->at(r).end(), hasText)) table.dataRows.push_back(r);
        // The rows move over whole, blank ones included, because dataRows refers to them by index.
        // The pointer is empty afterwards, so this comes after the loop.
        table.listed = std::move(rows);
        return table;
    }
    std::shared_ptr<TextRows> cells;
    try {
        cells = std::make_shared<TextRows>(readCsvTextRows(bytes));
    } catch (const SpreadsheetError&) {
        return {};  // past the reader's limits: nothing readable
    }
    if (cells->rowCount() > 0) table.headers = trimmedTexts(cells->row(0));
    // Starts below the header; a file with no rows or only a header leaves dataRows empty.
    for (qsizetype r = 1, n = cells->rowCount(); r < n; ++r)
        if (!isBlankRow(*cells, r)) table.dataRows.push_back(r);
    table.compact = std::move(cells);
    return table;
}

// Counts the header and blank rows too: a header, two filled rows and a blank one give 4, while
// dataRows holds 2.
qsizetype EventTable::fileRowCount() const {
    return compact ? compact->rowCount() : listed ? listed->size() : 0;
}

QList<EmailEvent> eventsFromTable(const EventTable& table, const QMap<QString, QString>& mapping) {
    // The reader refers to the table's rows without owning them; the table keeps them alive until
    // buildEvents has returned.
    if (table.compact)
        return buildEvents(CompactCells{*table.compact}, table.dataRows, table.headers, mapping);
    if (table.listed) return buildEvents(ListCells{*table.listed}, table.dataRows, table.headers, mapping);
    return {};
}

QList<EmailEvent> eventsFromRows(const QStringList& headers, const QList<QStringList>& rows,
                                 const QMap<QString, QString>& mapping) {
    // There is no header row to step over here, so every index from 0 is offered; buildEvents
    // drops the unusable rows itself. The headers are used as given, untrimmed, and have to equal
    // the mapping's texts.
    std::vector<qsizetype> all(size_t(rows.size()));
    std::iota(all.begin(), all.end(), qsizetype(0));
    return buildEvents(ListCells{rows}, all, headers, mapping);
}

QString resultTitle(const RecordEventsResult& r) {
    // Anything newly recorded outranks skipped events: 3 recorded and 10 skipped still read
    // "Recorded".
    if (r.recorded >= 1) return u"Recorded"_s;
    if (r.skipped >= 1) return u"Already up to date"_s;
    return u"Nothing to record"_s;
}

namespace {
// Only exactly 1 is singular, so 0 gives "0 new opens". The word brings its own leading space, and
// the ending can be replaced: 2 with " address" and "es" gives "2 addresses".
QString counted(qint64 n, const QString& word, const QString& pluralEnding = u"s"_s) {
    return QString::number(n) + word + (n == 1 ? QString() : pluralEnding);
}
}  // namespace

QList<ResultLine> resultLines(const RecordEventsResult& r) {
    // These five entries, the divider among them, appear even when their counts are zero; the
    // lines after them are added only for counts above zero.
    QList<ResultLine> lines{
        {u"drafts"_s, u"primary"_s, counted(r.opens, u" new open"_s)},
        {u"ads_click"_s, u"tertiary"_s, counted(r.clicks, u" new click"_s)},
        {u"error_outline"_s, u"error"_s, counted(r.bounces, u" new bounce"_s)},
        {QString(), QString(), QString()},
        {u"check_circle"_s, u"primary"_s,
         counted(r.recorded, u" new event"_s) + u" across "_s + counted(r.matched, u" contact"_s)},
    };
    if (r.skipped > 0)
        lines.append(
            {u"done_all"_s, u"outline"_s,
             counted(r.skipped, u" event"_s) + u" already recorded (re-upload — not counted twice)"_s});
    if (r.suppressed > 0)
        lines.append(
            {u"block"_s, u"error"_s,
             counted(r.suppressed, u" address"_s, u"es"_s) +
                 u" suppressed in the Global Contact List (bounced / opted out — captured so they won’t be "
                 "emailed again, even ones you didn’t already hold)"_s});
    if (r.internalSkipped > 0)
        lines.append({u"badge"_s, u"outline"_s,
                      counted(r.internalSkipped, u" own-team address"_s, u"es"_s) + u" skipped"_s});
    // Counters come from outside: a difference past the 64-bit range counts as none or as all.
    qint64 notContacts = 0;
    // Takes the suppressed and own-team addresses out of the unmatched ones, as they have lines of
    // their own: 10 unmatched, 3 suppressed and 2 own-team leave 5. The builtin returns true on
    // overflow, and the sign of unmatched then picks the largest value or zero.
    if (__builtin_sub_overflow(r.unmatched, r.suppressed, &notContacts) ||
        __builtin_sub_overflow(notContacts, r.internalSkipped, &notContacts))
        notContacts = r.unmatched > 0 ? std::numeric_limits<qint64>::max() : 0;
    // The parts can exceed the whole: 2 unmatched with 3 suppressed gives -1, which becomes 0 and
    // adds no line.
    notContacts = std::max<qint64>(0, notContacts);
    if (notContacts > 0)
        lines.append({u"person_off"_s, u"outline"_s,
                      counted(notContacts, u" engaged recipient"_s) +
                          u" aren’t contacts yet — add them to capture their opens/clicks"_s});
    return lines;
}

}  // namespace kelvanto::engagement_import
