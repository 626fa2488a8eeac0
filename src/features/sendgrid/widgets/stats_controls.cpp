/*
 * Builds a two-part switch between counts and percentages, and a frame that can be clicked like a
 * button. In the switch, m_percent holds the choice, and the buttons' checked marks and colours
 * are derived from it. A click on a segment and a call from code both go through setPercent, which
 * stores the choice, redraws through sync and then tells listeners. The row keeps one flag that
 * decides whether a left-button release becomes clicked().
 */
#include "features/sendgrid/widgets/stats_controls.h"

#include "velmora_design/velmora_colors.h"
#include "velmora_design/velmora_themes.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>

namespace kelvanto {

using namespace Qt::StringLiterals;

CountPercentToggle::CountPercentToggle(bool percent, QWidget* parent) : QWidget(parent), m_percent(percent) {
    setObjectName(u"countPercentToggle"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_count = new QPushButton(u"№"_s, this);
    m_count->setObjectName(u"countSegment"_s);
    m_pct = new QPushButton(u"%"_s, this);
    m_pct->setObjectName(u"percentSegment"_s);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QPushButton* b : {m_count, m_pct}) {
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedSize(44, 28);
        group->addButton(b);
        row->addWidget(b);
    }
    connect(m_count, &QPushButton::clicked, this, [this] { setPercent(false); });
    connect(m_pct, &QPushButton::clicked, this, [this] { setPercent(true); });
    sync();
}

void CountPercentToggle::setPercent(bool percent) {
    const bool changed = percent != m_percent;
    m_percent = percent;
    sync();
    // Comes last, so a slot that reads percent() already sees the new choice. Clicking the segment
    // that is already chosen emits nothing.
    if (changed) emit percentChanged(percent);
}

void CountPercentToggle::sync() {
    // An exclusive group refuses to uncheck its checked button. Going from counts to percentages,
    // this line therefore has no effect, and checking m_pct on the next one clears m_count.
    m_count->setChecked(!m_percent);
    m_pct->setChecked(m_percent);
    const auto& s = velmora::VelmoraThemes::current().scheme;
    const QString on = u"background: %1; color: %2; border: 1px solid %3;"_s.arg(
        velmora::cssColor(s.secondaryContainer), velmora::cssColor(s.onSecondaryContainer),
        velmora::cssColor(s.outline));
    const QString off = u"background: transparent; color: %1; border: 1px solid %2;"_s.arg(
        velmora::cssColor(s.onSurface), velmora::cssColor(s.outline));
    // This segment has no right border, so the edge between the two is drawn once, by the percent
    // segment.
    m_count->setStyleSheet(
        u"QPushButton { %1 border-top-left-radius: 14px; border-bottom-left-radius: 14px; "
        u"border-right: none; font-weight: 600; padding: 0px; min-width: 44px; max-width: 44px; min-height: 28px; max-height: 28px; }"_s
            .arg(m_percent ? off : on));
    m_pct->setStyleSheet(
        u"QPushButton { %1 border-top-right-radius: 14px; border-bottom-right-radius: 14px; "
        u"font-weight: 600; padding: 0px; min-width: 44px; max-width: 44px; min-height: 28px; max-height: 28px; }"_s
            .arg(m_percent ? on : off));
}

TapRow::TapRow(QWidget* parent) : QFrame(parent) {}

void TapRow::setTappable(bool on) {
    m_tappable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TapRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the row, so pressing and then dragging off it cancels the
    // click.
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

}  // namespace kelvanto

#include "moc_stats_controls.cpp"
