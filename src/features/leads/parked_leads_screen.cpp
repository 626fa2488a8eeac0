#include "features/leads/parked_leads_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/lead_detail_screen.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

namespace {

const QString kSource = u"Snoozed & merged"_s;

// A clickable row: icon, title, subtitle and a chevron.
class ParkedRow : public QWidget {
public:
    ParkedRow(const QString& iconName, ColorRole tone, const QString& title, const QString& subtitle,
              int subtitleLines, std::function<void()> onOpen, QWidget* parent)
        : QWidget(parent), m_onOpen(std::move(onOpen)) {
        setObjectName(u"parkedRow"_s);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover, true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 12, 8);
        row->setSpacing(14);
        row->addWidget(new IconLabel(iconName, 22, tone, this));
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* t = new ElidedLabel(title, this);
        t->setObjectName(u"parkedTitle"_s);
        col->addWidget(t);
        auto* s = makeLabel(subtitle, TextStyle::bodySmall, "onSurfaceVariant", this);
        s->setObjectName(u"parkedSubtitle"_s);
        if (subtitleLines > 1) {
            s->setWordWrap(true);
            s->setMaximumHeight(s->fontMetrics().lineSpacing() * subtitleLines + 2);
        }
        col->addWidget(s);
        row->addLayout(col, 1);
        row->addWidget(new IconLabel(u"chevron_right"_s, 20, ColorRole::onSurfaceVariant, this));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
            m_onOpen();
    }

private:
    std::function<void()> m_onOpen;
};

QWidget* sectionHeader(const QString& name, int count, const QString& line, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(u"parkedSection"_s);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 14, 16, 4);
    col->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(makeLabel(name + u" ("_s, TextStyle::titleSmall, nullptr, w));
    auto* n = makeLabel(QString::number(count), TextStyle::titleSmall, nullptr, w);
    QFont f = n->font();
    f.setBold(true);
    n->setFont(f);
    head->addWidget(n);
    head->addWidget(makeLabel(u")"_s, TextStyle::titleSmall, nullptr, w));
    head->addStretch(1);
    col->addLayout(head);
    col->addWidget(makeLabel(line, TextStyle::bodySmall, "onSurfaceVariant", w));
    return w;
}

}  // namespace

HelpContent ParkedLeadsScreen::helpContent() {
    return HelpContent{
        u"Snoozed & merged"_s,
        {{u"What this is"_s,
          u"Leads that are off the board but not finished with. Snoozed ones wait for the person to engage "
          "again; merged ones are short records of where a duplicate went."_s},
         {u"Snoozed leads come back on their own"_s,
          u"At the next open or click a snoozed lead returns to the board in the stage it left, warmer than "
          "it left. Open one and use \"Put back on the board\" to bring it back now."_s},
         {u"Merged leads"_s,
          u"They remain so that a merge can be verified, and each says which record absorbed it. Once "
          "satisfied, open it and delete it — that does not touch the record it merged into."_s}}};
}

QString ParkedLeadsScreen::snoozedSubtitle(const Lead& lead) {
    QStringList parts;
    const QString sub = lead.subtitle();
    if (!sub.isEmpty()) parts << sub;
    if (lead.updatedAt) parts << u"snoozed "_s + formatIsoRelative(*lead.updatedAt);
    return parts.join(u" · "_s);
}

QString ParkedLeadsScreen::mergedSubtitle(const Lead& lead) {
    return lead.archivedReason ? *lead.archivedReason : u"Merged into another record"_s;
}

ParkedLeadsScreen::ParkedLeadsScreen(ApiClient& api, QWidget* parent) : QWidget(parent), m_api(&api) {
    setObjectName(u"parkedLeadsScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new TopBar(u"Snoozed & merged"_s, this);
    QToolButton* back = makeBackButton(this);
    bar->setLeading(back);
    m_refresh = makeIconButton(u"refresh"_s, u"Refresh"_s, 22, bar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &ParkedLeadsScreen::reload);
    bar->addAction(m_refresh);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);
    m_view = new StateView(this);
    m_view->setObjectName(u"parkedState"_s);
    col->addWidget(m_view, 1);
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &ParkedLeadsScreen::reload);
    render();
}

void ParkedLeadsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &ParkedLeadsScreen::reload);
}

void ParkedLeadsScreen::reload() {
    spawn(load(), kSource);
}

QCoro::Task<void> ParkedLeadsScreen::load() {
    QPointer<ParkedLeadsScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        QList<Lead> list = co_await repo.parkedLeads();
        if (!self) co_return;
        if (generation == m_generation) {
            m_leads = std::move(list);
            m_loading = false;
            render();
        }
    } catch (...) {
        if (!self) co_return;
        if (generation == m_generation) {
            m_error = std::current_exception();
            m_loading = false;
            render();
        }
    }
    emit loadFinished();
}

void ParkedLeadsScreen::render() {
    m_lines.clear();
    const std::optional<QList<Lead>> data = m_leads;
    m_view->setState<QList<Lead>>(
        m_loading, m_error, data, m_leads.isEmpty(), [this](const QList<Lead>&) { return buildList(); },
        [] {
            auto* label = makeLabel(
                u"Nothing snoozed or merged.\n\nSnooze a lead from its ⋮ menu when it is real "
                "but too early — it comes back when they engage again."_s,
                TextStyle::bodyMedium, "onSurfaceVariant");
            label->setObjectName(u"parkedEmpty"_s);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            return static_cast<QWidget*>(label);
        },
        [this] { reload(); });
}

QWidget* ParkedLeadsScreen::buildList() {
    QList<Lead> snoozed;
    QList<Lead> merged;
    for (const Lead& l : m_leads) {
        if (l.status == u"snoozed"_s)
            snoozed << l;
        else if (l.status == u"merged"_s)
            merged << l;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"parkedList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);
    const auto addSection = [&](const QList<Lead>& leads, const QString& name, const QString& line,
                                bool isSnoozed) {
        if (leads.isEmpty()) return;
        col->addWidget(sectionHeader(name, int(leads.size()), line, host));
        m_lines << name + u" ("_s + QString::number(leads.size()) + u")"_s;
        for (const Lead& l : leads) {
            const QString sub = isSnoozed ? snoozedSubtitle(l) : mergedSubtitle(l);
            m_lines << l.title + u" | "_s + sub;
            const qint64 id = l.leadId;
            col->addWidget(new ParkedRow(
                isSnoozed ? u"snooze"_s : u"merge"_s,
                isSnoozed ? ColorRole::primary : ColorRole::onSurfaceVariant, l.title, sub, isSnoozed ? 1 : 2,
                [this, id] { open(id); }, host));
        }
    };
    addSection(snoozed, u"Snoozed"_s, u"Back on the board when they engage again"_s, true);
    addSection(merged, u"Merged"_s, u"Kept so you can check the merge, then delete"_s, false);
    col->addStretch(1);
    scroll->setWidget(host);
    return scroll;
}

QStringList ParkedLeadsScreen::shownLines() const {
    return m_lines;
}

void ParkedLeadsScreen::open(qint64 leadId) {
    for (const Lead& l : m_leads)
        if (l.leadId == leadId) {
            spawn(openLead(l), kSource);
            return;
        }
}

QCoro::Task<void> ParkedLeadsScreen::openLead(Lead lead) {
    QPointer<ParkedLeadsScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->pushAndWait(new LeadDetailScreen(lead));
    if (self) self->reload();
}

}  // namespace kelvanto

#include "moc_parked_leads_screen.cpp"
