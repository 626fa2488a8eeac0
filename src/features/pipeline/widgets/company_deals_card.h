#pragma once

#include "velmora_design/card.h"

#include <QString>

namespace kelvanto {

// The deals of one company on its company page.
class CompanyDealsCard : public velmora::Card {
    Q_OBJECT
public:
    CompanyDealsCard(QString companyNumber, QString companyName, QWidget* parent = nullptr);

    const QString& companyNumber() const { return m_number; }
    const QString& companyName() const { return m_name; }

private:
    QString m_number;
    QString m_name;
};

}  // namespace kelvanto
