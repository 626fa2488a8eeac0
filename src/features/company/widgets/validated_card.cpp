/*
 * Shows a company's validation tick as a row with a switch, and below it a badge when the record
 * calls for one. The record in m_watched decides everything on show: the constructor and
 * setWatched() store it, and render() brings the switch, seal, detail line and badge into line
 * with it. A click runs the other way, from the row or the switch to toggled(), which passes the
 * wish to the page operations and leaves the record alone. The card does not own those operations;
 * they may be null, but otherwise must stay valid as long as the card can be clicked.
 */
#include "features/company/widgets/validated_card.h"

#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "features/company/widgets/company_page_operations.h"
#include "features/company/widgets/validation_badge.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

ValidatedSwitch::ValidatedSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ValidatedSwitch::paintEvent(QPaintEvent*) {
    // Read at each paint, so a repaint after a theme change picks up the new colours.
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const qreal r = track.height() / 2;
    const bool on = isChecked();
    QColor trackColour = on ? s.primary : s.surfaceContainerHighest;
    QColor edge = on ? s.primary : s.outline;
    QColor thumb = on ? s.onPrimary : s.outline;
    if (!isEnabled()) {
        trackColour.setAlphaF(0.38);
        edge.setAlphaF(0.38);
        thumb.setAlphaF(0.38);
    }
    p.setPen(QPen(edge, 1.5));
    p.setBrush(trackColour);
    p.drawRoundedRect(track, r, r);
    // At the hinted size of 44 by 26 the track is 42 by 20 with r = 10. The thumb is then 14
    // across and centred at x 33 when on, 10 across and centred at x 11 when off.
    const qreal d = on ? track.height() - 6 : track.height() - 10;
    const qreal cx = on ? track.right() - r : track.left() + r;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

namespace {

// A press anywhere on the switch row works the switch, as on a settings list.
class RowClicks : public QObject {
public:
    // Owned by the row it watches, so it goes when the row goes and the caller need not keep the
    // pointer.
    RowClicks(QWidget* row, QAbstractButton* target) : QObject(row), m_target(target) {
        row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // click() flips the switch and emits clicked as a real press would. A press on the
            // switch itself is taken by the button and does not get here, so it does not flip
            // twice.
            m_target->click();
            return true;
        }
        return false;
    }

private:
    QAbstractButton* m_target;
};

}  // namespace

ValidatedCard::ValidatedCard(WatchedCompany watched, CompanyPageOperations* ops, QWidget* parent)
    : Card(parent), m_watched(std::move(watched)), m_ops(ops) {
    setObjectName(QStringLiteral("validatedCard"));
    // The switch row spans the card; the badge keeps its own margins below it.
    body()->setContentsMargins(0, 4, 0, 0);
    body()->setSpacing(0);

    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    m_seal = new IconLabel(QStringLiteral("verified"), 24, ColorRole::outline, rowWidget);
    m_seal->setObjectName(QStringLiteral("validatedSeal"));
    row->addWidget(m_seal, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = makeLabel(QStringLiteral("Validated"), TextStyle::bodyLarge, "onSurface", rowWidget);
    title->setObjectName(QStringLiteral("validatedTitle"));
    texts->addWidget(title);
    m_detail = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", rowWidget);
    m_detail->setObjectName(QStringLiteral("validatedDetail"));
    m_detail->setWordWrap(true);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    m_switch = new ValidatedSwitch(rowWidget);
    m_switch->setObjectName(QStringLiteral("validatedSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Validated"));
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    rowWidget->setObjectName(QStringLiteral("validatedRow"));
    rowWidget->setCursor(Qt::PointingHandCursor);
    new RowClicks(rowWidget, m_switch);
    body()->addWidget(rowWidget);

    m_badgeRow = new QWidget(this);
    m_badgeRow->setObjectName(QStringLiteral("validationBadgeRow"));
    auto* badgeLayout = new QHBoxLayout(m_badgeRow);
    badgeLayout->setContentsMargins(16, 0, 16, 10);
    // Takes up the free width; render() puts the badge before it, which keeps the badge on the
    // left.
    badgeLayout->addStretch(1);
    body()->addWidget(m_badgeRow);

    // clicked comes only from a click, while the button's own toggled signal also follows
    // setChecked(). With that one, render() would send a new request whenever a record changed the
    // switch.
    connect(m_switch, &QAbstractButton::clicked, this, &ValidatedCard::toggled);
    // Last, as it uses the switch, seal, detail label and badge row made above.
    render();
}

void ValidatedCard::setWatched(WatchedCompany watched) {
    m_watched = std::move(watched);
    render();
}

QString ValidatedCard::detailLine(const WatchedCompany& w) {
    if (!w.validated) {
        // The badge below may already call the company's match confirmed (by whoever mapped it):
        // say what is still missing rather than contradict it.
        if (w.validationTrust() == ValidationTrust::valid)
            return QStringLiteral("Match confirmed · not yet ticked as validated");
        return QStringLiteral("Not yet validated");
    }
    QStringList parts;
    // An empty name counts as none, so the line does not end in a bare "by". With neither name nor
    // date it reads just "Validated".
    if (w.validatedBy && !w.validatedBy->isEmpty()) parts.append(QStringLiteral("by ") + *w.validatedBy);
    if (w.validatedAt) parts.append(QStringLiteral("on ") + formatDate(w.validatedAt));
    return parts.isEmpty() ? QStringLiteral("Validated") : parts.join(QLatin1Char(' '));
}

void ValidatedCard::render() {
    m_switch->setChecked(m_watched.validated);
    m_seal->setRole(m_watched.validated ? ColorRole::primary : ColorRole::outline);
    m_detail->setText(detailLine(m_watched));

    // A badge's trust and text are fixed when it is made, so a new record needs a new badge.
    // Deleting the old one also takes it out of the layout; on the first call the pointer is null
    // and nothing happens.
    delete m_badge;
    m_badge = ValidationBadge::of(m_watched, m_badgeRow);
    if (m_badge) static_cast<QHBoxLayout*>(m_badgeRow->layout())->insertWidget(0, m_badge);
    // Hidden when there is no badge, or the empty row's bottom margin would still take up space.
    m_badgeRow->setVisible(m_badge != nullptr);
}

void ValidatedCard::toggled(bool validated) {
    if (!m_ops) {
        render();  // nobody to ask: the switch goes back to the record's tick
        return;
    }
    // The switch has already flipped by the click. It keeps that position until the next
    // setWatched() sets it from a record.
    spawn(m_ops->toggleValidatedDetail(validated), QStringLiteral("ValidatedCard"));
}

}  // namespace kelvanto

#include "moc_validated_card.cpp"
