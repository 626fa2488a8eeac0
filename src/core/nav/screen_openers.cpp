#include "core/nav/screen_openers.h"

#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/empty_state.h"
#include "velmora_design/velmora_kit.h"

#include <QVBoxLayout>

namespace kelvanto {

namespace {

CompanyOpener& companyOpener() {
    static CompanyOpener opener;
    return opener;
}

ContactOpener& contactOpener() {
    static ContactOpener opener;
    return opener;
}

ListSegmentsOpener& listSegmentsOpener() {
    static ListSegmentsOpener opener;
    return opener;
}

// The page shown for a list's segments until a segments screen is installed.
QWidget* segmentsPlaceholder(const QString& listName) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("listSegmentsPlaceholder"));
    page->setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new TopBar(QStringLiteral("Segments"), page);
    QToolButton* back = makeBackButton(page);
    bar->setLeading(back);
    col->addWidget(bar);
    col->addWidget(new EmptyState(QStringLiteral("filter_alt"), QStringLiteral("Segments"),
                                  QStringLiteral("Segments of “%1” are not in this build yet.").arg(listName),
                                  {}, std::nullopt, {}, page),
                   1);
    return page;
}

}  // namespace

void setCompanyOpener(CompanyOpener opener) {
    companyOpener() = std::move(opener);
}

void openCompany(QWidget* from, const QString& companyNumber, bool scrollToHistory) {
    openCompany(from, CompanyOpenRequest{companyNumber, scrollToHistory, false});
}

void openCompany(QWidget* from, const CompanyOpenRequest& request) {
    if (const auto& opener = companyOpener()) opener(from, request);
}

void setContactOpener(ContactOpener opener) {
    contactOpener() = std::move(opener);
}

void openContact(QWidget* from, const QString& email, const QString& tab) {
    if (const auto& opener = contactOpener()) opener(from, email, tab);
}

void setListSegmentsOpener(ListSegmentsOpener opener) {
    listSegmentsOpener() = std::move(opener);
}

void openListSegments(QWidget* from, qint64 listId, const QString& listName) {
    if (const auto& opener = listSegmentsOpener()) {
        opener(from, listId, listName);
        return;
    }
    if (Navigator* nav = Navigator::of(from)) nav->push(segmentsPlaceholder(listName));
}

}  // namespace kelvanto
