#pragma once

#include "features/pipeline/data/pipeline_models.h"
#include "velmora_design/row_button.h"

class QLabel;

namespace kelvanto {

class OutcomeChip;

// One deal in the company page's deals card, as a dense list row: the title on one line; under it
// the deal's status chip (its stage name after a won or lost status) and the primary e-mail; at
// the end the value in bold and a chevron. A click (or Space) opens the deal.
class CompanyDealRow : public velmora::RowButton {
    Q_OBJECT
public:
    explicit CompanyDealRow(const Deal& deal, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    OutcomeChip* statusChip() const { return m_chip; }
    // Null when the deal has no primary e-mail, or no value.
    QLabel* emailLabel() const { return m_email; }
    QLabel* valueLabel() const { return m_value; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    OutcomeChip* m_chip;
    QLabel* m_email = nullptr;
    QLabel* m_value = nullptr;
};

}  // namespace kelvanto
