/*
 * Shows service health above a page: a pill for the backend, one for the mailbox, and a banner
 * that stands in for both while the backend is down. The pills and the banner each listen to their
 * service's changed signal and to theme changes, then read the state again and restyle themselves,
 * so no widget passes state to another. The strip listens to the backend as well, to swap the two
 * rows and keep them equally high. Clicks only start a check; the display moves when changed
 * arrives. The widgets keep bare references or pointers to the services, which must outlive them.
 */
#include "core/nav/status_strip.h"

#include "core/nav/nav_icon.h"
#include "core/nav/shell_services.h"
#include "core/nav/top_bar.h"

#include "core/diagnostics/spawn.h"
#include "core/health/backend_health_service.h"
#include "core/health/mailbox_health_service.h"
#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {

// Used for both measuring and painting: if sizeHint and paintEvent took different fonts, the label
// would no longer fit the width reserved for it.
QFont pillFont(const QWidget* w) {
    QFont f = w->font();
    scaleFont(f, 0.82);
    f.setWeight(QFont::DemiBold);
    return f;
}
}  // namespace

// ---- StatusPill ----

StatusPill::StatusPill(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the pill when the pointer enters or leaves, which the underMouse() choice
    // of fill in paintEvent depends on.
    setAttribute(Qt::WA_Hover, true);
}

// The label decides the width, so the layout has to be told through updateGeometry; update covers
// the case where only the colour changed and the size stays the same.
void StatusPill::setStatus(const QString& label, const QColor& color, const QString& toolTip) {
    m_text = label;
    m_color = color;
    setToolTip(velmora::plainToolTip(toolTip));
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const {
    const QFontMetrics fm(pillFont(this));
    // Left margin 8, dot 9, gap 5, the text, right margin 8: a label 40 pixels wide gives a pill
    // of 70. The height has a floor of 22, so a font 14 high gives 22 (not 20) and one 18 high
    // gives 24.
    return {8 + 9 + 5 + fm.horizontalAdvance(m_text) + 8, std::max(22, fm.height() + 6)};
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_color;
    // Light enough that the label keeps its contrast on it, hovered or not.
    fill.setAlphaF(underMouse() ? 0.14 : 0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A radius of half the height turns both ends into half circles at whatever height the font
    // leads to.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(8, (height() - 9) / 2.0, 9, 9));
    p.setPen(m_color);
    p.setFont(pillFont(this));
    // The text starts at 22, the sum of margin, dot and gap in sizeHint; the two places have to
    // change together.
    p.drawText(QRectF(8 + 9 + 5, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// The click counts on release and only with the pointer still inside, so a press can be cancelled
// by dragging off the pill.
void StatusPill::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// ---- BackendStatusPill ----

BackendStatusPill::BackendStatusPill(BackendHealthService& service, QWidget* parent)
    : StatusPill(parent), m_service(service) {
    setObjectName(QStringLiteral("backendPill"));
    connect(&service, &BackendHealthService::changed, this, &BackendStatusPill::refresh);
    // Colours are looked up in refresh and stored in the pill, not at paint time, so a theme
    // change must run refresh again or the old colour would stay.
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            &BackendStatusPill::refresh);
    connect(this, &StatusPill::clicked, this, [this] { spawn(m_service.check(), QStringLiteral("Health")); });
    // Shows the present state at once; without it the pill would stay blank until the first
    // signal.
    refresh();
}

// Maps the state to a label and a theme colour. Up counts as online only with no failures on
// record: up with 0 failures gives "Online", up with 1 gives "Checking" in the same neutral colour
// as unknown. The switch has no default, so a new state needs its own case to get a label.
void BackendStatusPill::refresh() {
    QString label;
    QColor color;
    switch (m_service.state()) {
        case BackendHealth::unknown:
            label = QStringLiteral("Checking");
            color = VelmoraThemes::color(ColorRole::onSurfaceVariant);
            break;
        case BackendHealth::up:
            if (m_service.failureCount() > 0) {
                // A request or a look went unanswered: not known to be online until one answers.
                label = QStringLiteral("Checking");
                color = VelmoraThemes::color(ColorRole::onSurfaceVariant);
            } else {
                label = QStringLiteral("Online");
                color = VelmoraThemes::color(ColorRole::success);
            }
            break;
        case BackendHealth::down:
            label = QStringLiteral("Offline");
            color = VelmoraThemes::color(ColorRole::error);
            break;
    }
    // The tooltip is built from the same label, so the two cannot disagree.
    setStatus(label, color, QStringLiteral("Backend ") + label + QStringLiteral(" — tap to re-check"));
}

// ---- MailboxStatusPill ----

MailboxStatusPill::MailboxStatusPill(MailboxHealthService& service, QWidget* parent)
    : StatusPill(parent), m_service(service) {
    setObjectName(QStringLiteral("mailboxPill"));
    connect(&service, &MailboxHealthService::changed, this, &MailboxStatusPill::refresh);
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            &MailboxStatusPill::refresh);
    connect(this, &StatusPill::clicked, this, [this] { spawn(m_service.check(), QStringLiteral("Mailbox")); });
    refresh();
}

// Unlike the backend pill, this one can vanish: with nothing to report it hides and returns early,
// leaving its old text in place unseen. The row layout gives a hidden pill no space, so no gap is
// left beside the backend pill.
void MailboxStatusPill::refresh() {
    QString label;
    QColor color;
    switch (m_service.health()) {
        case MailboxHealth::unknown:
        case MailboxHealth::unavailable: setVisible(false); return;
        case MailboxHealth::ok:
            label = QStringLiteral("Mail");
            color = VelmoraThemes::color(ColorRole::success);
            break;
        case MailboxHealth::idle:
            label = QStringLiteral("Mail idle");
            color = VelmoraThemes::color(ColorRole::warning);
            break;
        case MailboxHealth::paused:
            label = QStringLiteral("Mail paused");
            color = VelmoraThemes::color(ColorRole::onSurfaceVariant);
            break;
        case MailboxHealth::error:
            label = QStringLiteral("Mail failing");
            color = VelmoraThemes::color(ColorRole::error);
            break;
        case MailboxHealth::off:
            label = QStringLiteral("Mail off");
            color = VelmoraThemes::color(ColorRole::onSurfaceVariant);
            break;
    }
    setStatus(label, color,
              QStringLiteral("Enquiry ingest: ") + m_service.detail() + QStringLiteral("\nTap to re-check"));
    // Undoes an earlier hide, and comes after setStatus so that the pill never reappears with its
    // former label.
    setVisible(true);
}

// ---- BackendOfflineBanner ----

BackendOfflineBanner::BackendOfflineBanner(BackendHealthService& service, QWidget* parent)
    : QWidget(parent), m_service(service) {
    setObjectName(QStringLiteral("offlineBanner"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute, and
    // the banner's colour is set that way in refresh.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(this);
    // One line, as high as the strip it stands in for: its coming moves nothing under the pointer.
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(10);
    auto* icon = new velmora::IconLabel(QStringLiteral("cloud_off"), 18, ColorRole::onErrorContainer, this);
    const QString said =
        QStringLiteral("Can’t reach the server — the app is offline. Data won’t load or save until it’s back.");
    auto* text = new velmora::ElidedLabel(said, this);
    velmora::setTextStyle(text, velmora::TextStyle::bodyMedium);
    text->setObjectName(QStringLiteral("offlineText"));
    auto* retry = velmora::makeButton(QStringLiteral("Retry"), velmora::ButtonKind::text, {}, this);
    retry->setObjectName(QStringLiteral("offlineRetry"));
    row->addWidget(icon);
    // The stretch gives the text all the spare width and keeps Retry at the right edge.
    row->addWidget(text, 1);
    row->addWidget(retry);
    connect(retry, &QPushButton::clicked, this, [this] { spawn(m_service.check(), QStringLiteral("Health")); });
    connect(&service, &BackendHealthService::changed, this, &BackendOfflineBanner::refresh);
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            &BackendOfflineBanner::refresh);
    refresh();
}

// The style sheet is written anew each time because the theme's colours are fixed into it as text.
// Its selector relies on the object name set in the constructor. Only down shows the banner;
// unknown does not.
void BackendOfflineBanner::refresh() {
    const QString fg = velmora::cssColor(VelmoraThemes::color(ColorRole::onErrorContainer));
    setStyleSheet(QStringLiteral("#offlineBanner { background: %1; } #offlineBanner QLabel, #offlineBanner QPushButton "
                                 "{ color: %2; background: transparent; }")
                      .arg(velmora::cssColor(VelmoraThemes::color(ColorRole::errorContainer)), fg));
    setVisible(m_service.state() == BackendHealth::down);
}

// ---- BackendStatusStrip ----

BackendStatusStrip::BackendStatusStrip(BackendHealthService* backend, MailboxHealthService* mailbox, QWidget* parent)
    : QWidget(parent), m_backend(backend) {
    setObjectName(QStringLiteral("statusStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_strip = new QWidget(this);
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    // The leading stretch pushes the pills to the right.
    row->addStretch(1);
    if (mailbox) row->addWidget(new MailboxStatusPill(*mailbox, m_strip));
    if (backend) row->addWidget(new BackendStatusPill(*backend, m_strip));
    column->addWidget(m_strip);
    if (backend) {
        // The banner takes the strip's place at the strip's height, so the page below stays put.
        m_banner = new BackendOfflineBanner(*backend, this);
        column->addWidget(m_banner);
        // Connected after the banner has made its own connection. Qt calls slots in the order of
        // connection, so the banner is already restyled when refresh measures it.
        connect(backend, &BackendHealthService::changed, this, &BackendStatusStrip::refresh);
    }
    refresh();
}

// Shows the row of pills exactly when the banner is hidden; the test for down must match the one
// in the banner's refresh, which sets its own visibility.
void BackendStatusStrip::refresh() {
    const bool down = m_backend && m_backend->state() == BackendHealth::down;
    m_strip->setVisible(!down);
    if (m_banner) {
        // Both size hints come from the layouts inside, not from the fixed heights set here
        // earlier, so the height can shrink again as well as grow. With pills 22 high the row asks
        // for 28 (3 above and below); if the banner asks for 36, both get 36.
        const int height = std::max(m_strip->sizeHint().height(), m_banner->sizeHint().height());
        m_strip->setFixedHeight(height);
        m_banner->setFixedHeight(height);
    }
    // The border is painted only beside the pills, so a swap needs a repaint.
    update();
}

void BackendStatusStrip::paintEvent(QPaintEvent*) {
    if (!m_strip->isVisible()) return;
    // A thin bottom border in the divider colour at half opacity.
    QPainter p(this);
    QColor c = VelmoraThemes::current().divider;
    // Scales the divider's own alpha instead of replacing it: 0.6 becomes 0.3, not 0.5.
    c.setAlphaF(c.alphaF() * 0.5);
    velmora::paintHairline(p, QLineF(0, height() - 0.25, width(), height() - 0.25), 0.5, c);
}

// ---- Pages above the shell ----

void addStatusStripToPage(QWidget* page) {
    // The pointers are read once, here: a later ShellServices::set does not reach strips already
    // added.
    const ShellServices& services = ShellServices::get();
    // The search for a strip covers all descendants, so a second call on the same page adds
    // nothing.
    if (!page || !services.backendHealth || page->findChild<BackendStatusStrip*>()) return;
    // The page's own bar: the outermost one standing in a column.
    QBoxLayout* column = nullptr;
    int at = -1;
    int depth = 0;
    for (TopBar* bar : page->findChildren<TopBar*>()) {
        QWidget* holder = bar->parentWidget();
        auto* box = holder ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
        // Skips bars with no vertical box to insert into. indexOf is negative when the bar sits in
        // a layout nested inside the holder's, where the position would mean nothing.
        if (!box || box->direction() != QBoxLayout::TopToBottom || box->indexOf(bar) < 0) continue;
        int d = 0;
        // Counts the widgets between the bar's holder and the page: 0 when the page itself holds
        // the bar, 1 for one container in between.
        for (QWidget* w = holder; w && w != page; w = w->parentWidget()) ++d;
        // Only a strictly smaller depth replaces the choice: bars at depths 2, 0 and 1 leave the
        // one at 0, and among equals the first found stays.
        if (column && d >= depth) continue;
        column = box;
        at = box->indexOf(bar);
        depth = d;
    }
    if (!column) return;
    // The widget that owns the column becomes the strip's parent and deletes it along with itself.
    column->insertWidget(at + 1, new BackendStatusStrip(services.backendHealth, services.mailboxHealth,
                                                        column->parentWidget()));
}

}  // namespace kelvanto

#include "moc_status_strip.cpp"
