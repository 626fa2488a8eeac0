#pragma once

#include "features/pipeline/activities/activity_rules.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace kelvanto {

class ActivitiesController;

// The chips of the agenda's filters: the seven periods, then "All types" and the call, meeting
// and task chips with the number of loaded activities of each. They wrap onto further lines on a
// narrow window, so every chip stays in reach. Choosing a chip sets the controller's filter;
// nothing is reloaded.
class ActivityFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit ActivityFilterBar(ActivitiesController& controller, QWidget* parent = nullptr);

    // Ticks the chips of the current filters and refreshes the counts.
    void sync();
    QPushButton* periodChip(ActivityPeriod period) const;
    QPushButton* allTypesChip() const { return m_allTypes; }
    QPushButton* typeChip(ActivityType type) const;

private:
    ActivitiesController& m_controller;
    QList<std::pair<ActivityPeriod, QPushButton*>> m_periods;
    QPushButton* m_allTypes;
    QList<std::pair<ActivityType, QPushButton*>> m_types;
};

}  // namespace kelvanto
