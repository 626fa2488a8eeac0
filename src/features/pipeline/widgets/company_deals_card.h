#pragma once

#include "features/pipeline/board/create_deal_sheet.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "velmora_design/card.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelvanto {

class CompanyDealRow;

// What the company page's deals card reaches.
struct CompanyDealsDependencies {
    DealPageDependencies page;
    QPointer<ContactListsRepository> contactLists;
};

// The deals of one company on its company page: one row per deal that opens it, and "New deal".
// The card loads again when a deal page it opened closes and after a deal is created.
class CompanyDealsCard : public velmora::Card {
    Q_OBJECT
public:
    CompanyDealsCard(QString companyNumber, QString companyName, CompanyDealsDependencies dependencies = {},
                     QWidget* parent = nullptr);

    const QString& companyNumber() const { return m_number; }
    const QString& companyName() const { return m_name; }
    const QList<Deal>& deals() const { return m_deals; }
    bool isLoading() const { return m_loading; }
    QPushButton* newDealButton() const { return m_newDeal; }
    // The row of a deal (click to open it).
    CompanyDealRow* rowFor(qint64 dealId) const;
    // The header's "(N)" beside the title, shown once loaded without error.
    QLabel* countLabel() const { return m_count; }

    void reload();
    void openDeal(const Deal& deal);
    void newDeal();

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runOpen(Deal deal);
    QCoro::Task<void> runNewDeal();
    void render();

    QString m_number;
    QString m_name;
    CompanyDealsDependencies m_deps;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    QList<Deal> m_deals;
    QLabel* m_heading;
    QLabel* m_count;
    QPushButton* m_newDeal;
    QWidget* m_rows = nullptr;
};

}  // namespace kelvanto
