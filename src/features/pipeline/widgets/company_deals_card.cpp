#include "features/pipeline/widgets/company_deals_card.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

CompanyDealsCard::CompanyDealsCard(QString companyNumber, QString companyName, QWidget* parent)
    : Card(parent), m_number(std::move(companyNumber)), m_name(std::move(companyName)) {
    setObjectName(QStringLiteral("companyDealsCard"));
    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    head->addWidget(new IconLabel(QStringLiteral("handshake"), 20, ColorRole::onSurfaceVariant, this));
    head->addWidget(makeLabel(QStringLiteral("Deals"), TextStyle::titleMedium, nullptr, this), 1);
    body()->addLayout(head);
}

}  // namespace kelvanto

#include "moc_company_deals_card.cpp"
