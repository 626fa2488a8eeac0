/*
 * Turns pasted text, or the rows of a picked file, into the contact entries an import sends. A
 * file goes through two steps: its bytes are read into rows of cells, then the rows are mapped to
 * entries by column. Pasted text becomes entries directly, each field being read by its distance
 * from the address. Both routes keep an entry only when its address holds "@", and neither keeps
 * results between calls.
 */
#include "features/contacts_lists/import_contacts/contact_import_rows.h"

#include "core/util/spreadsheet.h"

#include <QRegularExpression>

#include <optional>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;

std::optional<QString> nonEmpty(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

QList<ImportContactEntry> parsePastedContacts(const QString& text) {
    static const QRegularExpression lineBreaks(u"[\\r\\n]+"_s);
    static const QRegularExpression separators(u"[,\\t]"_s);
    QList<ImportContactEntry> out;
    for (const QString& raw : text.split(lineBreaks)) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        QStringList fields = line.split(separators);
        for (QString& f : fields) f = f.trimmed();
        qsizetype at = -1;
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (fields[i].contains(u'@')) {
                at = i;
                break;
            }
        if (at < 0) continue;
        ImportContactEntry e;
        e.email = fields[at];
        const auto field = [&fields, at](qsizetype k) -> std::optional<QString> {
            const qsizetype i = at + k;
            if (i >= fields.size() || fields[i].isEmpty()) return std::nullopt;
            return fields[i];
        };
        e.firstName = field(1);
        e.lastName = field(2);
        e.position = field(3);
        out.append(e);
    }
    return out;
}

QList<ImportContactEntry> rowsToContactEntries(const QList<QStringList>& rows) {
    QList<ImportContactEntry> out;
    if (rows.isEmpty()) return out;
    QStringList first;
    first.reserve(rows.first().size());
    for (const QString& cell : rows.first()) first.append(cell.trimmed().toLower());
    bool header = false;
    // A first row headed only "E-mail" does not count as a header here, yet it still gives no
    // contact, since its address cell holds no "@".
    for (const QString& cell : std::as_const(first)) header = header || cell.contains(u"email"_s);

    const int email = columnIndex(first, {u"email"_s, u"e-mail"_s}, 0);
    const int firstName = columnIndex(first, {u"first"_s, u"forename"_s, u"given"_s}, 1);
    const int lastName = columnIndex(first, {u"last"_s, u"surname"_s, u"family"_s}, 2);
    const int position = columnIndex(first, {u"position"_s, u"title"_s, u"role"_s, u"job"_s}, 3);
    const int organisation =
        columnIndex(first, {u"organisation"_s, u"organization"_s, u"company"_s, u"employer"_s}, -1);

    out.reserve(rows.size());
    for (qsizetype r = header ? 1 : 0; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        // Rows may be shorter than the first one, and organisation may be -1, so a column outside
        // the row reads as empty text.
        const auto cell = [&row](int c) { return c >= 0 && c < row.size() ? row[c].trimmed() : QString(); };
        const QString address = cell(email);
        if (!address.contains(u'@')) continue;
        ImportContactEntry e;
        e.email = address;
        e.firstName = nonEmpty(cell(firstName));
        e.lastName = nonEmpty(cell(lastName));
        e.position = nonEmpty(cell(position));
        e.organisation = nonEmpty(cell(organisation));
        out.append(e);
    }
    return out;
}

QCoro::Task<QList<QStringList>> readContactFileRows(QString fileName, QByteArray bytes) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".xlsx"_s) || lower.endsWith(u".xls"_s)) co_return co_await excelRowsAsync(bytes);
    // The await has to stay inside the try: a failure raised during the read comes out there.
    try {
        co_return co_await readCsvAsync(bytes);
    } catch (const std::exception&) {
        co_return QList<QStringList>{};  // past the reader's limits: read as nothing
    }
}

}  // namespace kelvanto
