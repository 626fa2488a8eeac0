#include "features/pipeline/activities/activity_filter_bar.h"

#include "features/pipeline/activities/activities_controller.h"
#include "velmora_design/chip.h"
#include "velmora_design/sideways_wheel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>

namespace kelvanto {

using velmora::Chip;

ActivityFilterBar::ActivityFilterBar(ActivitiesController& controller, QWidget* parent)
    : QScrollArea(parent), m_controller(controller) {
    setObjectName(QStringLiteral("activityFilterBar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    velmora::scrollSidewaysWithWheel(this);
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("activityFilterRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(6);
    for (ActivityPeriod p : allActivityPeriods()) {
        auto* chip = new Chip(label(p), {}, true, row);
        chip->setObjectName(QStringLiteral("period_%1").arg(int(p)));
        connect(chip, &QPushButton::clicked, this, [this, p] {
            m_controller.setPeriod(p);
            sync();  // a second click on the chosen chip keeps it ticked
        });
        line->addWidget(chip);
        m_periods.append({p, chip});
    }
    auto* divider = new QFrame(row);
    divider->setFrameShape(QFrame::VLine);
    divider->setObjectName(QStringLiteral("filterDivider"));
    line->addWidget(divider);
    m_allTypes = new Chip(QStringLiteral("All types"), {}, true, row);
    m_allTypes->setObjectName(QStringLiteral("allTypes"));
    connect(m_allTypes, &QPushButton::clicked, this, [this] {
        m_controller.setTypeFilter(std::nullopt);
        sync();
    });
    line->addWidget(m_allTypes);
    for (ActivityType t : {ActivityType::call, ActivityType::meeting, ActivityType::task}) {
        auto* chip = new Chip(label(t), iconName(t), true, row);
        chip->setObjectName(QStringLiteral("type_") + wireName(t));
        connect(chip, &QPushButton::clicked, this, [this, t] {
            m_controller.setTypeFilter(wireName(t));
            sync();
        });
        line->addWidget(chip);
        m_types.append({t, chip});
    }
    line->addStretch(1);
    setWidget(row);
    // Room for the chips and, on a narrow window, the scroll bar under them.
    setFixedHeight(row->sizeHint().height() + horizontalScrollBar()->sizeHint().height());
    sync();
}

void ActivityFilterBar::sync() {
    for (const auto& [p, chip] : m_periods) chip->setChecked(p == m_controller.period());
    const std::optional<QString> type = m_controller.typeFilter();
    m_allTypes->setChecked(!type);
    for (const auto& [t, chip] : m_types) {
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
