#pragma once

#include "features/company/data/company_models.h"
#include "velmora_design/card.h"

#include <functional>

class QLabel;
class QPushButton;

namespace kelvanto {

// A company's headline figures year by year: turnover, profit, net assets, cash, shareholders'
// funds and employees, one column per accounting year. Years read from PDFs are marked as
// estimates, years still being read as pending. Without figures the card explains why and offers
// to parse them from the PDFs; both buttons run the page's parse action.
class AccountsSummaryCard : public velmora::Card {
    Q_OBJECT
public:
    AccountsSummaryCard(AccountsSummary summary, std::function<void()> parseAction,
                        QWidget* parent = nullptr);
    void setSummary(AccountsSummary summary);
    const AccountsSummary& summary() const { return m_summary; }

    // One row of the table: its label and how a year's value reads.
    struct Metric {
        QString label;
        std::function<QString(const AccountsPeriod&, const QString& currency)> value;
    };
    static const QList<Metric>& metrics();

    // The button on show: "Read more years from PDFs" or "Parse accounts figures".
    QPushButton* parseButton() const { return m_parse; }

private:
    void render();
    QWidget* table(const QString& currency);

    AccountsSummary m_summary;
    std::function<void()> m_parseAction;
    QLabel* m_years;
    QWidget* m_content = nullptr;
    QPushButton* m_parse = nullptr;
};

}  // namespace kelvanto
