/*
 * Shows a company's website and social links and rebuilds that content from the card's fields
 * whenever they change. Setters that can alter the website run refreshPreview() first and
 * rebuild() second, so the new content does not show the previous site's preview. Previews, domain
 * checks and edits finish later and call rebuild() again. Two panels sit side by side or stacked,
 * decided by placePanels() from the width available.
 */
#include "features/company/widgets/web_socials_card.h"

#include "core/link_launcher.h"
#include "features/company/widgets/web_socials_card_shared.h"
#include "features/company/widgets/web_socials_widgets.h"
#include "platform/image_loader/image_loader.h"
#include "velmora_design/velmora_kit.h"

#include "kelvanto/build_config.h"

#include <QBoxLayout>
#include <QEvent>
#include <QUrl>

namespace kelvanto {

using namespace velmora;
using namespace websocials;

namespace {

// With this much room inside the card the two panels sit side by side.
constexpr int kSideBySideWidth = 420;

// The text is percent-encoded before it joins the query, so characters such as "&" and "#" stay
// part of the search: "A & B" becomes "q=A%20%26%20B".
QUrl webSearch(const QString& text) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf8(build::webSearchHost));
    url.setPath(QStringLiteral("/search"));
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(text)), QUrl::StrictMode);
    return url;
}

}  // namespace

WebSocialsCard::WebSocialsCard(std::optional<WatchedCompany> watched, std::optional<QString> contactsDomain,
                               QString companyName, QString companyNumber, CompanyPageOperations* ops,
                               QWidget* parent)
    : Card(parent),
      m_watched(std::move(watched)),
      m_contactsDomain(std::move(contactsDomain)),
      m_companyName(std::move(companyName)),
      m_companyNumber(std::move(companyNumber)),
      m_ops(ops) {
    setObjectName(QStringLiteral("webSocialsCard"));
    refreshPreview();
    rebuild();
}

WebSocialsCard::~WebSocialsCard() = default;

void WebSocialsCard::setWatched(std::optional<WatchedCompany> watched) {
    m_watched = std::move(watched);
    refreshPreview();
    rebuild();
}

void WebSocialsCard::setContactsDomain(std::optional<QString> domain) {
    m_contactsDomain = std::move(domain);
    refreshPreview();
    rebuild();
}

// The name plays no part in choosing the website, so the preview needs no refresh.
void WebSocialsCard::setCompanyName(QString name) {
    m_companyName = std::move(name);
    rebuild();
}

// Takes effect at the next autoCheck(); a check already running keeps the checker it started with.
void WebSocialsCard::setDomainChecker(DomainChecker checker) {
    m_checker = std::move(checker);
}

void WebSocialsCard::setImageLoader(ImageLoader* loader) {
    m_loader = loader;
}

void WebSocialsCard::setLongPressIntervalForTests(int ms) {
    websocials::setLongPressInterval(ms);
}

// The watched company's own website takes precedence; the contacts' domain stands in when there is
// no watched company or its website yields nothing.
std::optional<QString> WebSocialsCard::websiteShown() const {
    if (m_watched)
        if (auto w = trimmedValue(m_watched->website)) return w;
    return trimmedValue(m_contactsDomain);
}

std::optional<QString> WebSocialsCard::domainHost() const {
    const auto website = websiteShown();
    if (!website) return std::nullopt;
    QString h = website->trimmed().toLower();
    if (h.startsWith(QLatin1String("http://")))
        h.remove(0, 7);
    else if (h.startsWith(QLatin1String("https://")))
        h.remove(0, 8);
    if (h.startsWith(QLatin1String("www."))) h.remove(0, 4);
    const qsizetype slash = h.indexOf(QLatin1Char('/'));
    if (slash >= 0) h.truncate(slash);
    if (h.isEmpty()) return std::nullopt;
    return h;
}

QString WebSocialsCard::linkHost(const QString& value) {
    const auto url = websiteUri(value);
    // A value that cannot be read as a web address is returned unchanged, so the link still has
    // something to show.
    if (!url) return value;
    QString host = url->host();
    const qsizetype www = host.indexOf(QLatin1String("www."));
    if (www >= 0) host.remove(www, 4);
    return host;
}

// Puts the state left by autoCheck() into words, and is empty before the first check and while one
// is running. The match is decided by company number, not by name.
QString WebSocialsCard::checkOutcomeText() const {
    if (!m_tried || m_checking) return {};
    if (!m_check) return QStringLiteral("No confident company found for this domain.");
    if (m_check->companyNumber == m_companyNumber) {
        QString t = QStringLiteral("Confirmed — resolves to this company");
        if (m_check->source == QStringLiteral("website")) t += QStringLiteral(" (found on its website)");
        return t + QLatin1Char('.');
    }
    // A missing name and an empty one both fall back to the number. With name "Foo Ltd", number
    // 01234567 and no confidence, the text reads "Resolves to a DIFFERENT company: Foo Ltd
    // (01234567) — possible match, verify."
    const QString name =
        m_check->companyName.value_or(QString()).isEmpty() ? m_check->companyNumber : *m_check->companyName;
    QString t = QStringLiteral("Resolves to a DIFFERENT company: ") + name + QStringLiteral(" (") +
                m_check->companyNumber + QLatin1Char(')');
    if (!m_check->confident) t += QStringLiteral(" — possible match, verify");
    return t + QLatin1Char('.');
}

QUrl WebSocialsCard::companiesHouseSearchUrl() const {
    const auto host = domainHost();
    // Without a domain the URL is empty, which openSearch() ignores.
    if (!host) return {};
    return webSearch(QStringLiteral("companies house number for ") + *host);
}

QUrl WebSocialsCard::nameAndDomainSearchUrl() const {
    const auto host = domainHost();
    if (!host) return {};
    return webSearch(m_companyName + QLatin1Char(' ') + *host);
}

void WebSocialsCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    placePanels();
}

void WebSocialsCard::placePanels() {
    // A resize can arrive before the first rebuild() has created the panels.
    if (!m_panelsLayout || !m_panels) return;
    const int room = m_panels->width() > 0 ? m_panels->width() : body()->contentsRect().width();
    // The limit itself counts as wide enough: 420 puts the panels side by side, 419 stacks them.
    const auto direction = room >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Called from resize handling, so the layout is touched only when the direction really
    // changes.
    if (m_panelsLayout->direction() != direction) m_panelsLayout->setDirection(direction);
}

// Replaces the whole content instead of updating it, so widget pointers obtained earlier must not
// be kept across a call.
void WebSocialsCard::rebuild() {
    // The old content goes on the next turn of the loop: a rebuild may be started by one of its
    // own buttons.
    if (m_content) {
        // Hidden and taken out of the layout now, since deletion comes later; otherwise old and
        // new content would share the card until then.
        m_content->hide();
        body()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* title = makeLabel(QStringLiteral("Web & socials"), TextStyle::titleMedium, "onSurface", m_content);
    title->setObjectName(QStringLiteral("webSocialsTitle"));
    col->addWidget(title);

    m_panels = new QWidget(m_content);
    m_panels->setObjectName(QStringLiteral("webSocialsPanels"));
    // The direction is provisional; placePanels() settles it at the end, once the content is in
    // the card.
    m_panelsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_panels);
    m_panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_panelsLayout->setSpacing(12);
    m_panelsLayout->addWidget(buildWebsitePanel(m_panels), 1);
    m_panelsLayout->addWidget(buildLinkedinPanel(m_panels), 1);
    col->addWidget(m_panels);
    // The panels are new after each rebuild, so the filter has to be installed again.
    // eventFilter() compares with m_panels, which leaves out resizes of the discarded ones.
    m_panels->installEventFilter(this);
    col->addWidget(buildSocials(m_content));
    body()->addWidget(m_content);
    // Shown at once, not on the layout's next pass: no frame without content.
    m_content->show();
    placePanels();
}

bool WebSocialsCard::eventFilter(QObject* watched, QEvent* event) {
    // The panels follow their own width (the card's margins may change with the theme).
    if (watched == m_panels && event->type() == QEvent::Resize) placePanels();
    return Card::eventFilter(watched, event);
}

}  // namespace kelvanto

#include "moc_web_socials_card.cpp"
