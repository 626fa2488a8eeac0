#pragma once

#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "features/watchlist/data/watched_company.h"
#include "platform/share/share_service.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace kelvanto {

// One member of an exported group: what the watch list and the local caches hold for it.
struct GroupExportRow {
    QString companyNumber;
    QString companyName;
    std::optional<WatchedCompany> watched;  // none when the company is not on the watch list
    QList<CompanyContact> contacts;
    std::optional<double> netAssets;
    std::optional<double> turnover;
    std::optional<double> profitOrLoss;
    std::optional<QDate> figuresPeriodEnd;

    // A row from what is held for `companyNumber`: the name is the watched company's, else the
    // loaded profile's, else "No. <number>"; the figures are those of the newest accounts period.
    static GroupExportRow from(const QString& companyNumber, const std::optional<WatchedCompany>& watched,
                               const std::optional<QString>& profileName,
                               const std::optional<CompanyContacts>& contacts,
                               const std::optional<AccountsSummary>& accounts);
};

// The group workbook: a "Companies" sheet (one row per member) and a "Contacts" sheet (one row
// per e-mail contact of the members). Every cell is a text cell: dates "yyyy-MM-dd", numbers as
// their plain decimal text ("1250", "-32.5"), anything missing empty.
class GroupExportIo {
public:
    static const QStringList& companiesHeader();
    static const QStringList& contactsHeader();

    // Throws SpreadsheetError when the workbook cannot be written.
    static QByteArray buildGroupXlsx(const QList<GroupExportRow>& rows);

    // Cell texts.
    static QString dateText(const std::optional<QDate>& date);
    static QString numberText(const std::optional<double>& number);
};

inline const QString kGroupWorkbookMimeType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// The group's name with every run of characters other than A-Z, a-z, 0-9, ".", "_" and "-"
// made one "_", then "-group.xlsx" ("Q3 Deals/North" gives "Q3_Deals_North-group.xlsx").
QString groupExportFileName(const QString& groupName);

// Builds the workbook and offers it through the export saver under groupExportFileName().
// Gives where the file was saved; dismissing the "Save as…" dialog is no failure
// (ShareOutcome::dismissed). Throws SpreadsheetError or ShareError when the file cannot be made
// or offered.
QCoro::Task<ShareResult> saveGroupWorkbook(QList<GroupExportRow> rows, QString groupName);

}  // namespace kelvanto
