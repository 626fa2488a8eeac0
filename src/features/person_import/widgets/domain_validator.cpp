/*
 * Builds the card with which a user settles one e-mail domain, and the two web addresses it can
 * open. The wizard's input picks one of three faces (accepted, not found, search), and rebuild()
 * makes the whole body again for each change of input or busy flag. The run methods share one
 * pattern: copy the action, raise a flag, rebuild, await, then lower the flag and rebuild if the
 * card still exists. The search field alone outlives the rebuilds, so typed text is kept.
 */
#include "features/person_import/widgets/domain_validator.h"

#include "core/diagnostics/error_log.h"
#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "features/person_import/global_contacts/master_contacts_controller.h"
#include "platform/url_launcher/url_launcher.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>
#include <QUrlQuery>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

const QString kDomainValidatorSource = u"Process contacts"_s;

}  // namespace

std::optional<QUrl> domainSiteUrl(const QString& domain) {
    const QByteArray ace = QUrl::toAce(domain.trimmed(), QUrl::IgnoreIDNWhitelist);
    const QString host = QString::fromLatin1(ace).toLower();
    static const QRegularExpression hostName(u"^[a-z0-9-]+(\\.[a-z0-9-]+)*$"_s);
    // 253 characters is the longest host name DNS allows. The pattern wants at least one character
    // between dots, so "a..b" fails, as does anything with a colon, slash or @.
    if (host.isEmpty() || host.size() > 253 || !hostName.match(host).hasMatch()) return std::nullopt;
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(host, QUrl::StrictMode);
    url.setPath(u"/"_s);
    // Reads the host back in ASCII form and compares it, so a name that QUrl would turn into
    // another host is refused rather than opened.
    if (!url.isValid() || url.host(QUrl::EncodeUnicode) != host) return std::nullopt;
    return url;
}

QUrl registerNumberSearchUrl(const QString& domain) {
    QUrl url(u"https://www.google.com/search"_s);
    QUrlQuery query;
    query.addQueryItem(u"q"_s, u"companies house number for "_s + domain);
    url.setQuery(query);
    return url;
}

DomainValidator::DomainValidator(DomainValidatorInput input, QWidget* parent)
    : QWidget(parent), m_in(std::move(input)) {
    setObjectName(u"domainCard_"_s + m_in.domain.domain);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 10, 12, 10);
    rebuild();
}

// While the accepted or not-found face shows, the field has no parent and Qt would not delete it
// with the card. With a parent it goes with the body, and deleting it here is not needed.
DomainValidator::~DomainValidator() {
    if (m_field && !m_field->parent()) delete m_field;
}

// Candidates, busy flags and the typed term are kept. A new hint does not change a field that
// already exists, since its text is set only when it is made.
void DomainValidator::setInput(DomainValidatorInput input) {
    m_in = std::move(input);
    rebuild();
}

QString DomainValidator::term() const {
    return m_field ? m_field->text() : QString();
}

void DomainValidator::say(const QString& text) {
    velmora::showSnack(this, text);
}

// A domain refused by domainSiteUrl() and a launch that fails give the same message.
void DomainValidator::openSite() {
    const std::optional<QUrl> url = domainSiteUrl(m_in.domain.domain);
    if (!url || !UrlLauncher::instance().openUrl(*url)) say(u"Couldn’t open "_s + m_in.domain.domain);
}

void DomainValidator::openWebSearch() {
    if (!UrlLauncher::instance().openUrl(registerNumberSearchUrl(m_in.domain.domain))) {
        velmora::SnackOptions options;
        options.durationMs = 4000;
        velmora::showSnack(this, u"Couldn’t open Google"_s, options);
    }
}

// Does nothing when the wizard gave no search action. On failure the candidates of the last
// successful search stay in place, because they are replaced only once a new result has arrived.
QCoro::Task<void> DomainValidator::runSearch() {
    if (!m_in.search) co_return;
    QPointer<DomainValidator> self(this);
    // A copy, because setInput() may replace m_in while the search is awaited, and the function
    // object must live until the call ends.
    auto search = m_in.search;
    const QString text = term().trimmed();
    m_searching = true;
    rebuild();
    try {
        QList<ChCandidate> found = co_await search(text);
        // The card may have been deleted during the wait; from here on members may be touched only
        // after this test.
        if (!self) co_return;
        m_candidates = std::move(found);
    } catch (...) {
        if (!self) co_return;
        // The exception ends here, so this method must log it and tell the user itself; the other
        // three actions let theirs pass to whoever started them.
        const QString error = printedError(std::current_exception());
        ErrorLog::instance().log(error, std::nullopt, kDomainValidatorSource, std::nullopt, false);
        say(u"Search failed: "_s + error);
    }
    m_searching = false;
    rebuild();
}

// The wizard's actions say what came of them (through the write runner); the card only holds its
// buttons busy meanwhile.
QCoro::Task<void> DomainValidator::runAccept(ChCandidate candidate) {
    // A second call while one is under way returns at once, so a candidate cannot be accepted
    // twice at the same time.
    if (!m_in.accept || m_accepting) co_return;
    QPointer<DomainValidator> self(this);
    auto accept = m_in.accept;
    m_accepting = true;
    rebuild();
    // Free again however it ends (an action that throws is logged by whoever started it).
    const auto free = qScopeGuard([self] {
        // The guard runs when the coroutine ends, by return or by exception, and the card may be
        // gone by then.
        if (!self) return;
        self->m_accepting = false;
        self->rebuild();
    });
    co_await accept(candidate);
}

// Same course as runAccept(), with its own flag, so only the ignore button is held and gets the
// busy sign.
QCoro::Task<void> DomainValidator::runNotFound() {
    if (!m_in.markNotFound || m_ignoring) co_return;
    QPointer<DomainValidator> self(this);
    auto mark = m_in.markNotFound;
    m_ignoring = true;
    rebuild();
    const auto free = qScopeGuard([self] {
        if (!self) return;
        self->m_ignoring = false;
        self->rebuild();
    });
    co_await mark();
}

// Goes back from the accepted or the not-found face. The guard also drops the candidates, even
// when the action throws, so the search face returns without old results but with the term still
// in its field.
QCoro::Task<void> DomainValidator::runUndo() {
    if (!m_in.undo || m_undoing) co_return;
    QPointer<DomainValidator> self(this);
    auto undo = m_in.undo;
    m_undoing = true;
    rebuild();
    const auto free = qScopeGuard([self] {
        if (!self) return;
        self->m_undoing = false;
        self->m_candidates.reset();
        self->rebuild();
    });
    co_await undo();
}

void DomainValidator::rebuild() {
    if (m_field) m_field->setParent(nullptr);  // kept across faces
    // Deleting the body deletes all its child widgets, which is why the field had to be taken out
    // first. Pointers to other widgets of the old body are invalid after this, so none are kept as
    // members.
    delete m_body;
    m_body = new QWidget(this);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_body);

    auto* header = new QHBoxLayout;
    // If both flags are set, accepted wins, here and in the choice of face below.
    const QString icon = m_in.accepted ? u"check_circle"_s : m_in.notFound ? u"block"_s : u"help_outline"_s;
    const auto role = m_in.accepted   ? velmora::ColorRole::primary
                      : m_in.notFound ? velmora::ColorRole::error
                                      : velmora::ColorRole::outline;
    header->addWidget(new velmora::IconLabel(icon, 20, role));
    auto* domain = velmora::makeLabel(m_in.domain.domain, velmora::TextStyle::titleSmall);
    domain->setObjectName(u"domainName"_s);
    header->addWidget(domain, 1);
    auto* site = velmora::makeIconButton(u"open_in_new"_s, u"Open "_s + m_in.domain.domain, 18);
    site->setObjectName(u"openSite"_s);
    connect(site, &QToolButton::clicked, this, &DomainValidator::openSite);
    auto* google = velmora::makeIconButton(u"travel_explore"_s, u"Google the Companies House number"_s, 18);
    google->setObjectName(u"webSearch"_s);
    connect(google, &QToolButton::clicked, this, &DomainValidator::openWebSearch);
    header->addWidget(site);
    header->addWidget(google);
    const qint64 n = m_in.domain.contactCount;
    header->addWidget(velmora::makeLabel(countOf(n, u"contact", u"contacts"), velmora::TextStyle::labelMedium,
                                         "onSurfaceVariant"));
    col->addLayout(header);

    // Makes the row for either settled face. The caller must add the returned layout to another
    // one, which then owns it. While the undo runs, the button loses its text and icon and a busy
    // sign stands beside it.
    auto undoButton = [&](const QString& label) {
        auto* row = new QHBoxLayout;
        auto* b = velmora::makeButton(m_undoing ? QString() : label, velmora::ButtonKind::text,
                                      m_undoing ? QString() : u"undo"_s);
        b->setObjectName(u"undoButton"_s);
        b->setEnabled(!m_undoing);
        if (m_undoing) row->addWidget(new velmora::BusyIndicator(nullptr, 14));
        connect(b, &QPushButton::clicked, this, [this] { spawn(runUndo(), kDomainValidatorSource); });
        row->addWidget(b);
        row->addStretch();
        return row;
    };

    if (m_in.accepted) {
        auto* line = new QHBoxLayout;
        if (m_in.autoMatched)
            line->addWidget(new velmora::IconLabel(u"auto_awesome"_s, 14, velmora::ColorRole::primary));
        // Only an automatic match names the company, or says "a company" when no name was given.
        const QString text = m_in.autoMatched
                                 ? u"Auto-matched to "_s + m_in.acceptedName.value_or(u"a company"_s) +
                                       u" — change if wrong."_s
                                 : u"Linked — will match on processing."_s;
        auto* label = velmora::makeLabel(text, velmora::TextStyle::bodyMedium, "primary");
        label->setObjectName(u"acceptedLine"_s);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        col->addLayout(line);
        col->addLayout(undoButton(u"Change"_s));
    } else if (m_in.notFound) {
        auto* label = velmora::makeLabel(
            u"Marked “company not found” — its contacts are skipped so processing can continue."_s,
            velmora::TextStyle::bodyMedium, "error");
        label->setObjectName(u"notFoundLine"_s);
        label->setWordWrap(true);
        col->addWidget(label);
        col->addLayout(undoButton(u"Undo"_s));
    } else {
        // Made once and used again by later rebuilds. It starts with the hint if there is a
        // non-empty one, else with the domain's search term: hint "Acme Ltd" and term "acme" give
        // "Acme Ltd".
        if (!m_field) {
            m_field = new QLineEdit;
            m_field->setObjectName(u"searchTerm"_s);
            m_field->setPlaceholderText(u"Companies House search"_s);
            m_field->setAccessibleName(u"Companies House search"_s);
            m_field->setText(m_in.hint && !m_in.hint->isEmpty() ? *m_in.hint : m_in.domain.searchTerm);
            connect(m_field, &QLineEdit::returnPressed, this,
                    [this] { spawn(runSearch(), kDomainValidatorSource); });
        }
        auto* row = new QHBoxLayout;
        row->addWidget(m_field, 1);
        auto* search = velmora::makeButton(u"Search"_s, velmora::ButtonKind::filled);
        search->setObjectName(u"searchButton"_s);
        search->setEnabled(!m_searching);
        connect(search, &QPushButton::clicked, this, [this] { spawn(runSearch(), kDomainValidatorSource); });
        if (m_searching) row->addWidget(new velmora::BusyIndicator(nullptr, 16));
        row->addWidget(search);
        col->addLayout(row);
        // No value means that no search has given a result yet, so nothing is shown; an empty list
        // means that the search found nothing, and says so.
        if (m_candidates) {
            if (m_candidates->isEmpty()) {
                auto* none = velmora::makeLabel(u"No candidates — try a different term, or ignore below."_s,
                                                velmora::TextStyle::bodySmall, "onSurfaceVariant");
                none->setObjectName(u"noCandidates"_s);
                col->addWidget(none);
            }
            for (const ChCandidate& c : *m_candidates) {
                auto* line = new QHBoxLayout;
                auto* texts = new QVBoxLayout;
                texts->addWidget(velmora::makeLabel(c.title, velmora::TextStyle::labelLarge));
                // The number is always there, the other parts only when known: "No. 01234567 ·
                // active · London", or just "No. 01234567".
                QStringList parts{u"No. "_s + c.companyNumber};
                if (c.companyStatus) parts.append(*c.companyStatus);
                if (c.addressSnippet) parts.append(*c.addressSnippet);
                auto* detail = velmora::makeLabel(parts.join(u" · "_s), velmora::TextStyle::bodySmall,
                                                  "onSurfaceVariant");
                detail->setObjectName(u"candidateDetail"_s);
                detail->setWordWrap(true);
                detail->setMaximumHeight(34);
                texts->addWidget(detail);
                line->addLayout(texts, 1);
                auto* accept = velmora::makeButton(u"Accept"_s, velmora::ButtonKind::tonal);
                accept->setObjectName(u"acceptButton"_s);
                // One flag serves all rows, so accepting one candidate disables every Accept
                // button.
                accept->setEnabled(!m_accepting);
                // The candidate is captured by value, since m_candidates may be replaced or
                // cleared while the handler still needs it.
                connect(accept, &QPushButton::clicked, this,
                        [this, c] { spawn(runAccept(c), kDomainValidatorSource); });
                line->addWidget(accept);
                col->addLayout(line);
            }
        }
        auto* ignore =
            velmora::makeButton(u"Ignore — company not found"_s, velmora::ButtonKind::text, u"block"_s);
        ignore->setObjectName(u"ignoreButton"_s);
        velmora::setTone(ignore, "error");
        ignore->setEnabled(!m_ignoring);
        connect(ignore, &QPushButton::clicked, this,
                [this] { spawn(runNotFound(), kDomainValidatorSource); });
        auto* ignoreRow = new QHBoxLayout;
        if (m_ignoring) ignoreRow->addWidget(new velmora::BusyIndicator(nullptr, 14));
        ignoreRow->addWidget(ignore);
        ignoreRow->addStretch();
        col->addLayout(ignoreRow);
    }
    // Sent after every rebuild. The one in the constructor comes before anyone can connect to the
    // card.
    emit changed();
}

}  // namespace kelvanto

#include "moc_domain_validator.cpp"
