#include "velmora_update_checker/test_build_toggle.h"

#include "kelvanto/build_config.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"
#include "velmora_update_checker/update_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    QColor trackFill = on ? s.primary : s.surfaceContainerHighest;
    QColor thumb = on ? s.onPrimary : s.outline;
    if (!isEnabled()) {
        trackFill.setAlphaF(0.12f);
        thumb.setAlphaF(0.38f);
    }
    p.setPen(on ? Qt::NoPen : QPen(s.outline, 2));
    p.setBrush(trackFill);
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    const qreal d = on ? track.height() - 6 : track.height() - 10;
    const qreal cx = on ? track.right() - radius : track.left() + radius;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5), radius + 1, radius + 1);
    }
}

QString TestBuildToggle::versionLine(const QString& version, const QString& buildNumber) {
    if (version.trimmed().isEmpty()) return QStringLiteral("Version …");
    QString line = QStringLiteral("Version ") + version.trimmed();
    if (!buildNumber.trimmed().isEmpty())
        line += QStringLiteral(" (Build ") + buildNumber.trimmed() + QLatin1Char(')');
    return line;
}

TestBuildToggle::TestBuildToggle(int unlockTaps, QWidget* parent)
    : QWidget(parent), m_unlockTaps(qMax(1, unlockTaps)) {
    setObjectName(QStringLiteral("testBuildToggle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 8);
    column->setSpacing(8);

    m_version = makeLabel(versionLine(QString::fromUtf8(kelvanto::build::version),
                                      QString::fromUtf8(kelvanto::build::buildNumber)),
                          TextStyle::bodySmall, "onSurfaceVariant", this);
    m_version->setObjectName(QStringLiteral("testBuildVersionLine"));
    m_version->setAlignment(Qt::AlignCenter);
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
    m_switch->setAccessibleName(title->text());
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_switchRow->hide();
    column->addWidget(m_switchRow);

    UpdateService& updates = UpdateService::instance();
    m_switch->setChecked(updates.receiveTestBuilds());
    connect(m_switch, &QAbstractButton::toggled, this,
            [](bool on) { UpdateService::instance().setReceiveTestBuilds(on); });
    connect(&updates, &UpdateService::receiveTestBuildsChanged, this, [this](bool on) {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(on);
        m_switch->update();
    });
}

void TestBuildToggle::tap() {
    if (isUnlocked()) return;
    if (++m_taps < m_unlockTaps) return;
    // Read the choice again: another window may have changed it since this one was made.
    {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(UpdateService::instance().receiveTestBuilds());
    }
    m_switchRow->show();
    emit unlocked();
}

bool TestBuildToggle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_version && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && m_version->rect().contains(e->position().toPoint())) tap();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora

#include "moc_test_build_toggle.cpp"
