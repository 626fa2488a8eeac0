/*
 * Lets the user pick one company from a list held in memory, in a bottom sheet. Each edit of the
 * search text runs refill, which filters the full list into m_shown and rebuilds the list widget
 * from it. A click looks its row up in m_shown, stores that company and emits companyChosen, which
 * accepts the sheet; pickCompany, waiting for the sheet's result, then reads the choice back.
 */
#include "features/pipeline/deal_import/company_picker_sheet.h"

#include "velmora_design/bottom_sheet.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {
constexpr int kMaxOffered = 40;
}

QList<CompanyWithContacts> companiesForSearch(const QList<CompanyWithContacts>& companies,
                                              const QString& search) {
    const QString query = search.trimmed().toLower();
    QList<CompanyWithContacts> out;
    for (const CompanyWithContacts& c : companies) {
        // Stops at the cap, so a match past the 40th is reached only by a narrower search.
        if (out.size() >= kMaxOffered) break;
        if (query.isEmpty() || c.displayName().toLower().contains(query) ||
            c.companyNumber.toLower().contains(query))
            out.append(c);
    }
    return out;
}

CompanyPickerContent::CompanyPickerContent(QList<CompanyWithContacts> companies, const QString& title,
                                           QWidget* parent)
    : QWidget(parent), m_companies(std::move(companies)) {
    setObjectName(u"companyPicker"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(10);
    QLabel* heading = makeLabel(title, TextStyle::titleMedium, nullptr, this);
    heading->setObjectName(u"pickerTitle"_s);
    heading->setWordWrap(true);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    col->addWidget(heading);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"companySearch"_s);
    m_search->setPlaceholderText(u"Search company or number"_s);
    m_search->addAction(icon(u"search"_s), QLineEdit::LeadingPosition);
    col->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"companyList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMinimumHeight(240);
    m_list->setTextElideMode(Qt::ElideRight);
    col->addWidget(m_list, 1);
    connect(m_search, &QLineEdit::textChanged, this, &CompanyPickerContent::refill);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        // The row number serves as an index into m_shown, which refill keeps in step with the
        // widget. QListWidget::row gives -1 for an item that is not in the list.
        if (row < 0 || row >= m_shown.size()) return;
        m_chosen = m_shown[row];
        emit companyChosen();
    });
    // Activating a row, with Enter for example, is passed on as a click, so both take the path
    // above.
    connect(m_list, &QListWidget::itemActivated, m_list, &QListWidget::itemClicked);
    // Fills the list for the first time, as textChanged has not fired for the still empty field.
    refill();
    m_search->setFocus();
}

void CompanyPickerContent::refill() {
    m_shown = companiesForSearch(m_companies, m_search->text());
    m_list->clear();
    for (const CompanyWithContacts& c : m_shown) {
        // Giving m_list as the parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(c.displayName() + u"\n"_s + u"No. "_s + c.companyNumber, m_list);
        item->setData(Qt::AccessibleTextRole, c.displayName());
    }
}

QCoro::Task<std::optional<CompanyWithContacts>> pickCompany(QWidget* context,
                                                            QList<CompanyWithContacts> companies,
                                                            QString title) {
    // The sheet can be destroyed during the wait below; the QPointer then turns null.
    QPointer<BottomSheet> sheet = new BottomSheet(context);
    sheet->setObjectName(u"companyPickerSheet"_s);
    auto* content = new CompanyPickerContent(std::move(companies), title);
    sheet->setContent(content);
    QObject::connect(content, &CompanyPickerContent::companyChosen, sheet.data(), &QDialog::accept);
    sheet->open();
    // Asked for again here because the constructor set the focus before the content was in the
    // sheet.
    content->searchField()->setFocus();
    const int result = co_await dialogResult(sheet.data());
    // The sheet is tested first because content is a plain pointer, read only while the sheet
    // still exists.
    if (!sheet || result != QDialog::Accepted) co_return std::nullopt;
    const std::optional<CompanyWithContacts> chosen = content->chosen();
    co_return chosen;
}

}  // namespace kelvanto

#include "moc_company_picker_sheet.cpp"
