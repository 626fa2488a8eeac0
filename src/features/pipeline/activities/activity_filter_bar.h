#pragma once

#include "features/pipeline/activities/activity_rules.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QScrollArea>

#include <optional>

class QPushButton;

namespace kelvanto {

class ActivitiesController;

// One sideways-scrolling row of chips: the seven periods, then "All types" and the call, meeting
// and task chips with the number of loaded activities of each. Choosing a chip sets the
// controller's filter; nothing is reloaded.
class ActivityFilterBar : public QScrollArea {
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
