/*
 * Draws the band that tells how the auto-map job stands and passes its buttons on to the
 * controller. The panel keeps no job state of its own: refresh() reads the controller and sets the
 * icon, texts, bar, buttons and band colour from it, and paintEvent() then fills the band. The
 * click handlers only call the controller, so a click shows in the panel once refresh() runs
 * again.
 */
#include "features/person_import/widgets/auto_map_panel.h"

#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/util/plural.h"
#include "features/person_import/global_contacts/master_contacts_controller.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QBoxLayout>
#include <QPainter>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;

AutoMapPanel::AutoMapPanel(MasterContactsController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(u"autoMapPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    m_icon = new velmora::IconLabel(u"auto_awesome"_s, 16, ColorRole::primary, this);
    m_text = velmora::makeLabel({}, velmora::TextStyle::labelLarge);
    m_text->setObjectName(u"autoMapText"_s);
    m_text->setWordWrap(true);
    m_text->setMaximumHeight(40);
    m_stop = velmora::makeButton(u"Stop"_s, velmora::ButtonKind::text, u"stop_circle"_s);
    m_stop->setObjectName(u"autoMapStop"_s);
    velmora::setTone(m_stop, "error");
    m_rerun = velmora::makeButton(u"Re-run"_s, velmora::ButtonKind::text, u"refresh"_s);
    m_rerun->setObjectName(u"autoMapRerun"_s);
    m_dismiss = velmora::makeIconButton(u"close"_s, u"Dismiss"_s, 18);
    m_dismiss->setObjectName(u"autoMapDismiss"_s);
    top->addWidget(m_icon);
    top->addWidget(m_text, 1);
    top->addWidget(m_stop);
    top->addWidget(m_rerun);
    top->addWidget(m_dismiss);
    column->addLayout(top);
    m_bar = new velmora::LinearProgress(this);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    auto* bottom = new QHBoxLayout;
    m_counts = velmora::makeLabel({}, velmora::TextStyle::bodySmall, "onSurfaceVariant");
    m_counts->setObjectName(u"autoMapCounts"_s);
    m_review = velmora::makeButton(u"Review"_s, velmora::ButtonKind::text);
    velmora::setTone(m_review, "soft");
    m_linked = velmora::makeButton(u"Linked"_s, velmora::ButtonKind::text);
    velmora::setTone(m_linked, "primary");
    bottom->addWidget(m_counts, 1);
    bottom->addWidget(m_review);
    bottom->addWidget(m_linked);
    column->addLayout(bottom);

    // The controller is not owned and is held in a QPointer, so each handler tests it before use.
    // Stop and Re-run start coroutines, which spawn() runs under the given source name; the other
    // three are plain calls.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_controller) spawn(m_controller->cancelPremap(), u"Global Contact List"_s);
    });
    connect(m_rerun, &QPushButton::clicked, this, [this] {
        if (m_controller) spawn(m_controller->startPremap(), u"Global Contact List"_s);
    });
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        if (m_controller) m_controller->dismissPremap();
    });
    connect(m_review, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->reviewAutoMap(staged::PremapFilter::toReview);
    });
    connect(m_linked, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->reviewAutoMap(staged::PremapFilter::autoLinked);
    });
    // Gives the panel its first face, so one made while there is no job starts out hidden.
    refresh();
}

QString AutoMapPanel::headline() const {
    return m_text->text();
}

QString AutoMapPanel::countsLine() const {
    return m_counts->text();
}

// Without a controller or a job the panel hides and leaves its old texts in place. Otherwise every
// visible part is set anew, so nothing from an earlier face of the job stays behind.
void AutoMapPanel::refresh() {
    if (!m_controller || !m_controller->premapJob()) {
        hide();
        return;
    }
    const PremapJob& job = *m_controller->premapJob();
    const bool interrupted = m_controller->isInterrupted();
    const bool active = m_controller->premapActive();
    const auto& scheme = velmora::VelmoraThemes::current().scheme;
    QString icon = u"check_circle"_s;
    ColorRole iconRole = ColorRole::primary;
    m_band = scheme.surfaceContainerHighest;
    // The order decides when several states hold at once: interrupted comes before paused, and
    // paused before active. A job that is none of these keeps the check mark and the neutral band
    // set above.
    if (interrupted) {
        icon = u"warning_amber"_s;
        iconRole = ColorRole::error;
        m_band = scheme.errorContainer;
    } else if (job.paused) {
        icon = u"pause"_s;
        iconRole = ColorRole::error;
        m_band = scheme.errorContainer;
    } else if (active) {
        icon = u"auto_awesome"_s;
    }
    m_band.setAlphaF(0.6f);
    m_icon->setIconName(icon);
    m_icon->setRole(iconRole);
    QString text;
    // An interruption hides the job's own message; otherwise that message wins over the two stock
    // texts.
    if (interrupted)
        text = u"Auto-map interrupted — re-run to continue where it left off."_s;
    else if (!job.message.isEmpty())
        text = job.message;
    else
        text = active ? u"Auto-mapping…"_s : u"Auto-map complete"_s;
    m_text->setText(text);
    m_stop->setVisible(active);
    m_stop->setEnabled(!m_controller->isStopping());
    m_stop->setText(m_controller->isStopping() ? u"Stopping…"_s : u"Stop"_s);
    // Re-run is offered after an interruption only, and never beside Stop, which needs an active
    // job.
    m_rerun->setVisible(!active && interrupted);
    m_rerun->setEnabled(!m_controller->premapBusy());
    m_dismiss->setVisible(!active);
    m_bar->setColorRole(interrupted ? ColorRole::error : ColorRole::primary);
    // With no total yet there is nothing to divide by. An active job then gets the range 0 to 0,
    // Qt's usual sign for a bar of unknown length; an inactive one gets 0 to 1 at value 0, an
    // empty bar.
    if (job.total < 1) {
        m_bar->setRange(0, active ? 0 : 1);
        m_bar->setValue(0);
    } else {
        m_bar->setRange(0, 1000);
        // The bar counts in thousandths, cut down to a whole number: a progress of 0.25 gives 250.
        m_bar->setValue(int(job.progress() * 1000));
    }
    // Each arg() call fills the lowest marker still left, so the calls must stay in the order of
    // %1 to %5.
    m_counts->setText(
        u"%1 / %2  ·  %3 linked  ·  %4 to review  ·  %5 unresolved"_s.arg(formatCount(double(job.done)))
            .arg(countOf(job.total, u"domain", u"domains"))
            .arg(formatCount(double(job.committed)))
            .arg(formatCount(double(job.suggested)))
            .arg(formatCount(double(job.unresolved))));
    const bool finished = !active && !interrupted;
    m_review->setVisible(finished && job.suggested > 0);
    m_linked->setVisible(finished && job.committed > 0);
    show();
    // show() does nothing on a panel already visible, so the repaint is asked for here in case
    // only m_band changed.
    update();
}

// Paints with the colour refresh() last stored. The inset leaves 4 pixels free at each side and 2
// above and below: a panel of 300 by 80 gets a band of 292 by 76.
void AutoMapPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_band);
    p.drawRoundedRect(rect().adjusted(4, 2, -4, -2), 10, 10);
}

}  // namespace kelvanto

#include "moc_auto_map_panel.cpp"
