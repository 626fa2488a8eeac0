/*
 * Builds the row of filter chips and keeps their ticks and counts in step with the controller. A
 * click hands the choice to the controller and then calls sync, which reads the controller back
 * and sets the chips from it, so the bar stores no choice of its own. Nothing here listens for
 * changes in the controller: code that changes its filters or activities in another way has to
 * call sync.
 */
#include "features/pipeline/activities/activity_filter_bar.h"

#include "core/widgets/chip_flow_layout.h"
#include "features/pipeline/activities/activities_controller.h"
#include "velmora_design/chip.h"

#include <QFrame>
#include <QPushButton>

namespace kelvanto {

using velmora::Chip;

ActivityFilterBar::ActivityFilterBar(ActivitiesController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("activityFilterBar"));
    auto* line = new ChipFlowLayout(this, 6, 6);
    line->setContentsMargins(12, 8, 12, 8);
    for (ActivityPeriod p : allActivityPeriods()) {
        auto* chip = new Chip(label(p), {}, true, this);
        chip->setObjectName(QStringLiteral("period_%1").arg(int(p)));
        connect(chip, &QPushButton::clicked, this, [this, p] {
            m_controller.setPeriod(p);
            sync();  // a second click on the chosen chip keeps it ticked
        });
        line->addWidget(chip);
        m_periods.append({p, chip});
    }
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setObjectName(QStringLiteral("filterDivider"));
    // Takes the height of the first period chip, so the loop above has to run before this: first()
    // may not be called on an empty list.
    divider->setFixedHeight(m_periods.first().second->sizeHint().height());
    line->addWidget(divider);
    m_allTypes = new Chip(QStringLiteral("All types"), {}, true, this);
    m_allTypes->setObjectName(QStringLiteral("allTypes"));
    connect(m_allTypes, &QPushButton::clicked, this, [this] {
        m_controller.setTypeFilter(std::nullopt);
        sync();
    });
    line->addWidget(m_allTypes);
    for (ActivityType t : {ActivityType::call, ActivityType::meeting, ActivityType::task}) {
        auto* chip = new Chip(label(t), iconName(t), true, this);
        chip->setObjectName(QStringLiteral("type_") + wireName(t));
        connect(chip, &QPushButton::clicked, this, [this, t] {
            m_controller.setTypeFilter(wireName(t));
            sync();
        });
        line->addWidget(chip);
        m_types.append({t, chip});
    }
    // As tall as its lines of chips at the width it is given.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes last, since sync walks both chip lists and m_allTypes. It also puts the first counts
    // on the type chips.
    sync();
}

// setChecked does not emit clicked, so ticking chips here does not run the click handlers again.
void ActivityFilterBar::sync() {
    for (const auto& [p, chip] : m_periods) chip->setChecked(p == m_controller.period());
    const std::optional<QString> type = m_controller.typeFilter();
    m_allTypes->setChecked(!type);
    for (const auto& [t, chip] : m_types) {
        // Without a type filter `type` is empty and equals no wire name, so only "All types" is
        // ticked.
        chip->setChecked(type == wireName(t));
        chip->setText(label(t) + QStringLiteral(" (") + QString::number(m_controller.typeCount(t)) +
                      QLatin1Char(')'));
    }
}

QPushButton* ActivityFilterBar::periodChip(ActivityPeriod period) const {
    for (const auto& [p, chip] : m_periods)
        if (p == period) return chip;
    return nullptr;
}

QPushButton* ActivityFilterBar::typeChip(ActivityType type) const {
    for (const auto& [t, chip] : m_types)
        if (t == type) return chip;
    return nullptr;
}

}  // namespace kelvanto

#include "moc_activity_filter_bar.cpp"
