#include "features/engagement/widgets/contact_engagement_chip.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/reread_when_back.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/widgets/contact_engagement_sheet.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QQueue>
#include <QTimer>
#include <QToolButton>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;

namespace {
const QString kChipSource = u"Engagement"_s;
QPointer<EngagementRepository>& sharedRepository() {
    static QPointer<EngagementRepository> repo;
    return repo;
}
}  // namespace

// Chips waiting for a load slot, and the slots in use. A company's contacts screen can hold
// thousands of people: their chips must not all ask at once.
class ChipLoadQueue {
public:
    static ChipLoadQueue& instance() {
        static ChipLoadQueue q;
        return q;
    }
    void enqueue(ContactEngagementChip* chip) {
        m_waiting.enqueue(chip);
        pump();
    }
    void finished() {
        --m_inFlight;
        pump();
    }
    int inFlight() const { return m_inFlight; }

private:
    void pump() {
        while (m_inFlight < ContactEngagementChip::kMaxInFlight && !m_waiting.isEmpty()) {
            QPointer<ContactEngagementChip> chip = m_waiting.dequeue();
            if (!chip) continue;  // gone before its turn
            if (!chip->m_requested || chip->m_startedGeneration == chip->m_generation) continue;
            if (!chip->wantsLoad()) {
                // Hidden before its turn: it asks again when shown.
                chip->m_requested = false;
                continue;
            }
            ++m_inFlight;
            chip->m_startedGeneration = chip->m_generation;
            spawn(chip->run(chip->m_generation), kChipSource);
        }
    }
    QQueue<QPointer<ContactEngagementChip>> m_waiting;
    int m_inFlight = 0;
};

ContactEngagementChip::ContactEngagementChip(QString companyNumber, QString email, QWidget* parent)
    : QWidget(parent), m_companyNumber(std::move(companyNumber)), m_email(std::move(email)) {
    setObjectName(u"contactEngagementChip"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(u"engagementChipButton"_s);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setIconSize(QSize(14, 14));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFocusPolicy(Qt::TabFocus);
    connect(m_button, &QToolButton::clicked, this,
            [this] { spawn(showContactEngagementSheet(this, m_companyNumber, m_email), kChipSource); });
    row->addWidget(m_button);
    row->addStretch(1);
    hide();
    // The chip stays hidden until it has something to show, so it learns that it is on screen
    // from the row that holds it.
    if (parent) parent->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
        if (wantsLoad()) requestLoad();
    });
}

ContactEngagementChip::~ContactEngagementChip() = default;

void ContactEngagementChip::setRepository(QPointer<EngagementRepository> repository) {
    sharedRepository() = std::move(repository);
}

EngagementRepository* ContactEngagementChip::repository() {
    return sharedRepository().data();
}

int ContactEngagementChip::loadsInFlight() {
    return ChipLoadQueue::instance().inFlight();
}

bool ContactEngagementChip::wantsLoad() const {
    return !m_engagement && parentWidget() && parentWidget()->isVisible();
}

bool ContactEngagementChip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Show && !m_requested && wantsLoad())
        requestLoad();
    return QWidget::eventFilter(watched, event);
}

void ContactEngagementChip::requestLoad() {
    if (m_requested || !sharedRepository()) return;
    m_requested = true;
    ChipLoadQueue::instance().enqueue(this);
}

void ContactEngagementChip::setContact(QString companyNumber, QString email) {
    if (companyNumber == m_companyNumber && email == m_email) return;
    m_companyNumber = std::move(companyNumber);
    m_email = std::move(email);
    ++m_generation;
    m_engagement.reset();
    m_requested = false;  // a queued turn for the earlier contact is skipped
    render();
    if (wantsLoad()) requestLoad();
}

QCoro::Task<void> ContactEngagementChip::run(int generation) {
    QPointer<ContactEngagementChip> self(this);
    QPointer<EngagementRepository> repo = sharedRepository();
    const QString companyNumber = m_companyNumber;
    const QString email = m_email;
    std::optional<ContactEngagement> result;
    bool unanswered = false;
    try {
        if (repo) result = co_await repo->contactEngagement(companyNumber, email);
    } catch (const ApiException& e) {
        // A chip is a secondary piece: a failure leaves it hidden (the client has logged it).
        unanswered = e.statusCode() == 0;
    } catch (...) {
    }
    ChipLoadQueue::instance().finished();
    if (!self || generation != self->m_generation) co_return;
    if (unanswered) {
        // The server did not answer: the chip loads again once it does, rather than staying
        // hidden until the page is built anew.
        m_requested = false;
        m_startedGeneration = -1;
        RereadWhenBack::reloadWhenBack(this, [this] {
            if (wantsLoad()) requestLoad();
        });
        co_return;
    }
    // Loaded once for this contact, whatever came back; no retry while it stays on screen.
    m_engagement = result ? result : std::optional<ContactEngagement>(ContactEngagement{});
    render();
    emit loaded();
}

QString ContactEngagementChip::labelFor(const ContactEngagement& e) {
    if (e.bounced) return e.bounceType ? u"Bounced ("_s + *e.bounceType + u")"_s : u"Bounced"_s;
    QString label;
    if (e.leadScore) label = u"Lead "_s + QString::number(*e.leadScore) + u" · "_s;
    QStringList parts;
    if (e.openCount > 0) parts << u"Opened ×"_s + QString::number(e.openCount);
    if (e.clickCount > 0) parts << u"Clicked ×"_s + QString::number(e.clickCount);
    return label + (parts.isEmpty() ? u"Emailed"_s : parts.join(u" · "_s));
}

velmora::ColorRole ContactEngagementChip::colorFor(const ContactEngagement& e) {
    if (e.bounced) return ColorRole::error;
    if (e.clickCount < 1) return ColorRole::primary;
    // Schemes without a tertiary colour repeat the secondary one there.
    return ColorRole::tertiary;
}

QString ContactEngagementChip::iconFor(const ContactEngagement& e) {
    if (e.bounced) return u"error_outline"_s;
    if (e.clickCount < 1) return u"drafts"_s;
    return u"ads_click"_s;
}

void ContactEngagementChip::render() {
    if (!m_engagement || !m_engagement->hasAny()) {
        hide();
        return;
    }
    const ContactEngagement& e = *m_engagement;
    const QColor c = velmora::VelmoraThemes::color(colorFor(e));
    QColor border = c;
    border.setAlphaF(0.4);
    QColor fill = c;
    fill.setAlphaF(0.08);
    m_button->setText(labelFor(e));
    m_button->setIcon(velmora::icon(iconFor(e), c));
    m_button->setStyleSheet(
        u"QToolButton { color: %1; border: 1px solid %2; background: %3; border-radius: 8px;"
        " padding: 1px 8px; font-size: 12px; }"_s.arg(c.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                                      fill.name(QColor::HexArgb)));
    show();
}

}  // namespace kelvanto

#include "moc_contact_engagement_chip.cpp"
