#include "features/leads/parked_leads_screen.h"

#include "features/leads/lead_detail_screen.h"

namespace kelvanto {

ParkedLeadsScreen::ParkedLeadsScreen(ApiClient& api, QWidget* parent) : QWidget(parent) {
    Q_UNUSED(api);
    setObjectName(QStringLiteral("parkedLeadsScreen"));
    makeNotYetPage(QStringLiteral("Snoozed & merged"),
                   QStringLiteral("Snoozed and merged leads are not listed in this build yet."), this);
}

}  // namespace kelvanto

#include "moc_parked_leads_screen.cpp"
