#pragma once

#include "features/company/data/contact_models.h"
#include "velmora_design/bottom_sheet.h"

namespace kelvanto {

// "Where <address> was found": one row per web page the address was seen on, in the record's
// order. A row with a page address opens it in the browser; one without does nothing.
class ContactSourcesSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    ContactSourcesSheet(const CompanyContact& contact, QWidget* context);
    // The rows, in order (for tests).
    QList<QWidget*> rows() const { return m_rows; }

    // What a source's row says: its page address, else its domain, else "—"; and "last seen …"
    // and "still on page" joined by " · " as they apply.
    static QString rowTitle(const ContactSource& source);
    static QString rowSubtitle(const ContactSource& source);

private:
    QList<QWidget*> m_rows;
};

// Opens the sheet above the window of `context` (it deletes itself once closed).
ContactSourcesSheet* showContactSources(QWidget* context, const CompanyContact& contact);

}  // namespace kelvanto
