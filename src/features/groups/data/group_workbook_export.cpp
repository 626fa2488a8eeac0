/*
 * Turns the members of a group into a two-sheet workbook and hands it to the export saver.
 * GroupExportRow::from first gathers what is held for a company into one row. buildGroupXlsx then
 * lays each row out through companyRow and contactRow, whose cells must stay in the order of the
 * matching header lists. saveGroupWorkbook runs that build on a worker thread and offers the bytes
 * under a file name made from the group's name.
 */
#include "features/groups/data/group_workbook_export.h"

#include "core/util/json_read.h"
#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "platform/spreadsheet/xlsx_writer.h"

#include <QRegularExpression>

namespace kelvanto {

namespace {

QString text(const std::optional<QString>& value) {
    return value.value_or(QString());
}

QString yesNo(bool yes) {
    return yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The cells pair with companiesHeader() by position alone, so a column has to be added, moved or
// removed in both places. For a company not on the watch list the "On your watch list" cell says
// "No" and the other watch list cells stay empty; "Overdue" is then empty too, which keeps "not
// known" apart from "not overdue".
QStringList companyRow(const GroupExportRow& row) {
    const std::optional<WatchedCompany>& w = row.watched;
    // Takes a pointer to a member so that one helper covers each optional text of the watched
    // company; it gives empty text both when there is no watched company and when that text is
    // missing.
    auto field = [&w](std::optional<QString> WatchedCompany::*member) {
        return w ? text((*w).*member) : QString();
    };
    return {
        row.companyNumber,
        row.companyName,
        field(&WatchedCompany::status),
        yesNo(w.has_value()),
        field(&WatchedCompany::technology),
        field(&WatchedCompany::website),
        w ? GroupExportIo::dateText(w->accountsNextDue) : QString(),
        w ? GroupExportIo::dateText(w->accountsLastMadeUpTo) : QString(),
        w ? yesNo(w->accountsOverdue) : QString(),
        GroupExportIo::numberText(row.netAssets),
        GroupExportIo::numberText(row.turnover),
        GroupExportIo::numberText(row.profitOrLoss),
        GroupExportIo::dateText(row.figuresPeriodEnd),
        field(&WatchedCompany::linkedinUrl),
        field(&WatchedCompany::twitterUrl),
        field(&WatchedCompany::facebookUrl),
        field(&WatchedCompany::instagramUrl),
        field(&WatchedCompany::youtubeUrl),
        field(&WatchedCompany::whatsapp),
        field(&WatchedCompany::notes),
    };
}

// Pairs with contactsHeader() by position. The company number and name are repeated on each line,
// so a contact can be traced to its company within this sheet.
QStringList contactRow(const GroupExportRow& row, const CompanyContact& c) {
    return {
        row.companyNumber,
        row.companyName,
        c.email,
        c.fullName(),
        text(c.position),
        text(c.department),
        text(c.seniority),
        c.confidence ? QString::number(*c.confidence) : QString(),
        text(c.type),
        text(c.verificationStatus),
        text(c.linkedinUrl()),
        text(c.phoneNumber),
        text(c.twitterUrl()),
    };
}

}  // namespace

GroupExportRow GroupExportRow::from(const QString& companyNumber,
                                    const std::optional<WatchedCompany>& watched,
                                    const std::optional<QString>& profileName,
                                    const std::optional<CompanyContacts>& contacts,
                                    const std::optional<AccountsSummary>& accounts) {
    GroupExportRow row;
    row.companyNumber = companyNumber;
    // A watched company's name wins even over a loaded profile name. With neither, number 01234567
    // is shown as "No. 01234567".
    if (watched)
        row.companyName = watched->companyName;
    else if (profileName)
        row.companyName = *profileName;
    else
        row.companyName = QStringLiteral("No. ") + companyNumber;
    row.watched = watched;
    if (contacts) row.contacts = contacts->contacts;
    if (accounts) {
        // All four figures come from the same period, so a value missing there stays empty and is
        // not filled from an older one.
        if (const std::optional<AccountsPeriod> latest = accounts->latest()) {
            row.netAssets = latest->netAssets;
            row.turnover = latest->turnover;
            row.profitOrLoss = latest->profitOrLoss;
            row.figuresPeriodEnd = latest->madeUpTo;
        }
    }
    return row;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const QStringList& GroupExportIo::companiesHeader() {
    static const QStringList header{
        QStringLiteral("Company number"),
        QStringLiteral("Company name"),
        QStringLiteral("Status"),
        QStringLiteral("On your watch list"),
        QStringLiteral("Technology"),
        QStringLiteral("Website"),
        QStringLiteral("Accounts next due"),
        QStringLiteral("Accounts last made up to"),
        QStringLiteral("Overdue"),
        QStringLiteral("Net assets"),
        QStringLiteral("Turnover"),
        QStringLiteral("Profit/(loss)"),
        QStringLiteral("Figures period end"),
        QStringLiteral("LinkedIn"),
        QStringLiteral("Twitter/X"),
        QStringLiteral("Facebook"),
        QStringLiteral("Instagram"),
        QStringLiteral("YouTube"),
        QStringLiteral("WhatsApp"),
        QStringLiteral("Notes"),
    };
    return header;
}

const QStringList& GroupExportIo::contactsHeader() {
    static const QStringList header{
        QStringLiteral("Company number"), QStringLiteral("Company name"), QStringLiteral("Email"),
        QStringLiteral("Name"),           QStringLiteral("Position"),     QStringLiteral("Department"),
        QStringLiteral("Seniority"),      QStringLiteral("Confidence"),   QStringLiteral("Type"),
        QStringLiteral("Verification"),   QStringLiteral("LinkedIn"),     QStringLiteral("Phone"),
        QStringLiteral("Twitter"),
    };
    return header;
}

// An invalid date gives the same empty cell as a missing one.
QString GroupExportIo::dateText(const std::optional<QDate>& date) {
    return date && date->isValid() ? date->toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString GroupExportIo::numberText(const std::optional<double>& number) {
    return number ? json::numberText(*number) : QString();
}

QByteArray GroupExportIo::buildGroupXlsx(const QList<GroupExportRow>& rows) {
    XlsxSheet companies;
    companies.name = QStringLiteral("Companies");
    companies.header = companiesHeader();
    XlsxSheet contacts;
    contacts.name = QStringLiteral("Contacts");
    contacts.header = contactsHeader();
    for (const GroupExportRow& row : rows) {
        companies.rows.append(companyRow(row));
        // A member without contacts adds no line here and so appears on the "Companies" sheet
        // only.
        for (const CompanyContact& c : row.contacts) contacts.rows.append(contactRow(row, c));
    }
    return writeXlsx({companies, contacts});
}

QString groupExportFileName(const QString& groupName) {
    // The "+" makes a whole run one underscore, and letters outside plain A to Z count as others:
    // "Café & Co" gives "Caf_Co-group.xlsx". An empty name gives just "-group.xlsx".
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString base = groupName;
    base.replace(others, QStringLiteral("_"));
    return base + QStringLiteral("-group.xlsx");
}

QCoro::Task<ShareResult> saveGroupWorkbook(QList<GroupExportRow> rows, QString groupName) {
    // Thousands of members take the writer a good part of a second: not on the window's thread.
    auto build = [rows = std::move(rows)] { return GroupExportIo::buildGroupXlsx(rows); };
    QCoro::Task<QByteArray> building = runOnWorkerThread(std::move(build));
    const QByteArray bytes = co_await std::move(building);
    const QString fileName = groupExportFileName(groupName);
    co_return co_await saveExportImpl(bytes, fileName, kGroupWorkbookMimeType);
}

}  // namespace kelvanto
