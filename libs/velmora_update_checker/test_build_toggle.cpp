/*
 * Shows a version line that unlocks a switch for test builds after enough taps. Mouse releases on
 * the label reach eventFilter(), which calls tap(); tap() counts, gives countdown hints and
 * finally shows the hidden row and scrolls to it. The switch and UpdateService are bound both
 * ways: toggling writes to the service, and its change signal sets the switch with signals
 * blocked, so the two do not echo each other.
 */
#include "velmora_update_checker/test_build_toggle.h"

#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"
#include "velmora_update_checker/update_service.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

// Both parts are trimmed. "1.4.0" with a blank build gives "Version 1.4.0"; a blank version gives
// just "Version", even when a build number is there.
QString TestBuildToggle::versionLine(const QString& version, const QString& buildNumber) {
    if (version.trimmed().isEmpty()) return QStringLiteral("Version");
    QString line = QStringLiteral("Version ") + version.trimmed();
    if (!buildNumber.trimmed().isEmpty())
        line += QStringLiteral(" (Build ") + buildNumber.trimmed() + QLatin1Char(')');
    return line;
}

// A count of zero or less becomes 1, so the first tap unlocks. With test builds already on, the
// toggle starts unlocked and tap() does nothing.
TestBuildToggle::TestBuildToggle(int tapsToUnlock, QWidget* parent)
    : QWidget(parent),
      m_tapsToUnlock(qMax(1, tapsToUnlock)),
      m_unlocked(UpdateService::instance().testBuildsEnabled()) {
    setObjectName(QStringLiteral("testBuildToggle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 8);
    column->setSpacing(8);

    m_version = makeLabel(QStringLiteral("Version …"), TextStyle::bodySmall, "onSurfaceVariant", this);
    m_version->setObjectName(QStringLiteral("testBuildVersionLine"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setContentsMargins(0, 8, 0, 8);
    auto* faded = new QGraphicsOpacityEffect(m_version);
    faded->setOpacity(0.7);
    m_version->setGraphicsEffect(faded);
    m_version->installEventFilter(this);
    column->addWidget(m_version, 0, Qt::AlignHCenter);

    // The hidden row: the switch's title and warning on the left, the switch on the right.
    m_switchRow = new QWidget(this);
    m_switchRow->setObjectName(QStringLiteral("testBuildSwitchRow"));
    auto* row = new QHBoxLayout(m_switchRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title =
        makeLabel(QStringLiteral("Receive test builds"), TextStyle::bodyLarge, "onSurface", m_switchRow);
    title->setObjectName(QStringLiteral("testBuildSwitchTitle"));
    auto* subtitle =
        makeLabel(QStringLiteral("Test builds may be unstable. You can turn this off any time and "
                                 "reinstall the current release."),
                  TextStyle::bodyMedium, "onSurfaceVariant", m_switchRow);
    subtitle->setObjectName(QStringLiteral("testBuildSwitchSubtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    m_switch = new ToggleSwitch(m_switchRow);
    m_switch->setObjectName(QStringLiteral("testBuildSwitch"));
    // The title is a separate label, so the switch needs the name itself for screen readers.
    m_switch->setAccessibleName(title->text());
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_switchRow->setVisible(m_unlocked);
    column->addWidget(m_switchRow);

    UpdateService& updates = UpdateService::instance();
    // Set before toggled is connected, so the starting state is not written back to the service.
    m_switch->setChecked(updates.testBuildsEnabled());
    connect(m_switch, &QAbstractButton::toggled, this, [](bool on) {
        // The value goes in as a parameter because parameters are copied into the coroutine frame;
        // a capture would die with the temporary lambda while the task is still suspended.
        [](bool value) -> QCoro::Task<void> {
            co_await UpdateService::instance().setTestBuildsEnabled(value);
        }(on);
    });
    connect(&updates, &UpdateService::testBuildsEnabledChanged, this, [this] {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(UpdateService::instance().testBuildsEnabled());
        m_switch->update();
    });
    // The version arrives after the first frame, as it would from the platform.
    QTimer::singleShot(0, this, &TestBuildToggle::loadVersion);
}

void TestBuildToggle::loadVersion() {
    const UpdatePlatform& platform = UpdateService::instance().platform();
    m_version->setText(versionLine(platform.version(), platform.buildNumber()));
}

void TestBuildToggle::hint(const QString& text) {
    // Each hint replaces the one before; a screen without a snack-bar host shows none.
    SnackBarHost* host = SnackBarHost::find(this);
    if (!host) return;
    host->clear();
    SnackOptions options;
    options.durationMs = 900;
    host->show(text, options);
}

void TestBuildToggle::tap() {
    if (m_unlocked) return;
    ++m_taps;
    if (m_taps >= m_tapsToUnlock) {
        m_unlocked = true;
        {
            const QSignalBlocker block(m_switch);
            m_switch->setChecked(UpdateService::instance().testBuildsEnabled());
        }
        m_switchRow->show();
        hint(QStringLiteral("Test builds option unlocked"));
        // Scrolling waits for the event loop so the layout can first grow this widget by the row
        // just shown; scrollIntoView() measures height().
        QTimer::singleShot(0, this, &TestBuildToggle::scrollIntoView);
        emit unlocked();
        return;
    }
    // Hints start at half the count, rounded up. With 7 taps, hintFrom is 4: taps 1 to 3 are
    // silent, tap 4 says "3 more taps…", tap 6 "1 more tap…", and tap 7 unlocks above.
    const int hintFrom = (m_tapsToUnlock + 1) / 2;
    if (m_taps < hintFrom) return;
    const int left = m_tapsToUnlock - m_taps;
    hint(QString::number(left) + QStringLiteral(" more ") +
         (left == 1 ? QStringLiteral("tap") : QStringLiteral("taps")) + QStringLiteral("…"));
}

void TestBuildToggle::scrollIntoView() {
    // Bring the whole toggle into view at the bottom edge of the list it sits in.
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget()) return;
    QScrollBar* bar = area->verticalScrollBar();
    // The toggle's lower edge in content coordinates. With bottom at 1000 and a viewport 600 high,
    // target is 400, which puts that edge at the viewport's bottom.
    const int bottom = mapTo(area->widget(), QPoint(0, height())).y();
    const int target = std::clamp(bottom - area->viewport()->height(), bar->minimum(), bar->maximum());
    // Scrolls down only; an edge already in view leaves the list alone.
    if (target <= bar->value()) return;
    auto* slide = new QPropertyAnimation(bar, "value", bar);
    slide->setDuration(300);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(bar->value());
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TestBuildToggle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_version && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // A release outside the label does not count, so dragging off it cancels the tap.
        if (e->button() == Qt::LeftButton && m_version->rect().contains(e->position().toPoint())) tap();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora

#include "moc_test_build_toggle.cpp"
