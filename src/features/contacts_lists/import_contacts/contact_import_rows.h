#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelvanto {

// Pasted contacts: one per line (lines end at any run of CR and LF), fields split at every comma
// and tab with no quoting. The address is the first field holding "@"; the three fields after it,
// when not empty, are the first name, last name and position. Lines without an address are
// skipped; repeated addresses stay in, in line order.
QList<ImportContactEntry> parsePastedContacts(const QString& text);

// The rows of a file turned into contacts. The first row is a header when one of its cells holds
// "email"; the columns are found by words in the first row either way (email, first name, last
// name, position, organisation), else columns 0 to 3 and no organisation. Rows whose address cell
// holds no "@" are skipped.
QList<ImportContactEntry> rowsToContactEntries(const QList<QStringList>& rows);

// The rows of a picked file: a workbook when its name ends in ".xlsx" or ".xls" in any case, else
// CSV. A file that cannot be read gives no rows. Read off the screen's thread.
QCoro::Task<QList<QStringList>> readContactFileRows(QString fileName, QByteArray bytes);

}  // namespace kelvanto
