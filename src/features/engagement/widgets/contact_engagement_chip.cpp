#include "features/engagement/widgets/contact_engagement_chip.h"

namespace kelvanto {

ContactEngagementChip::ContactEngagementChip(QString companyNumber, QString email, QWidget* parent)
    : QWidget(parent), m_companyNumber(std::move(companyNumber)), m_email(std::move(email)) {
    setObjectName(QStringLiteral("contactEngagementChip"));
    hide();
}

}  // namespace kelvanto

#include "moc_contact_engagement_chip.cpp"
