#pragma once

#include "features/leads/data/lead_models.h"

#include <QWidget>

namespace kelvanto {

// One lead's page. Until the lead page is in this build it shows the lead's title and says so.
class LeadDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit LeadDetailScreen(Lead lead, QWidget* parent = nullptr);
    const Lead& lead() const { return m_lead; }

private:
    Lead m_lead;
};

// A pushed page with a back button, a title and one line of text (the pages not in this build).
QWidget* makeNotYetPage(const QString& title, const QString& text, QWidget* page);

}  // namespace kelvanto
