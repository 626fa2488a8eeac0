#include "features/company/widgets/web_socials_card.h"

#include "core/diagnostics/spawn.h"
#include "core/link_launcher.h"
#include "features/company/widgets/company_page_operations.h"
#include "features/company/widgets/web_link_dialog.h"
#include "features/company/widgets/web_socials_widgets.h"
#include "platform/image_loader/image_loader.h"
#include "platform/url_launcher/url_launcher.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include "kelvanto/build_config.h"

#include <QBoxLayout>
#include <QMenu>

namespace kelvanto {

using namespace velmora;
using namespace websocials;

namespace {

const QString kWebSocialsCardSource = QStringLiteral("WebSocialsCard");
const QString kWatchFirst = QStringLiteral("Watch this company to add its links.");
const QString kGoogleFailed = QStringLiteral("Couldn’t open Google");
const QString kWebsiteLabel = QStringLiteral("website");
const QString kLinkedinLabel = QStringLiteral("LinkedIn");
// Preview texts come from other people's pages: shown plain and cut to a sane length.
constexpr int kMaxPreviewText = 300;
// With this much room inside the card the two panels sit side by side.
constexpr int kSideBySideWidth = 420;

std::optional<QString> trimmedValue(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    const QString t = value->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

std::optional<QString> capped(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString t = text->simplified();
    if (t.size() > kMaxPreviewText) t = t.left(kMaxPreviewText - 1) + QChar(0x2026);
    return t;
}

QUrl webSearch(const QString& text) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf8(build::webSearchHost));
    url.setPath(QStringLiteral("/search"));
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(text)), QUrl::StrictMode);
    return url;
}

struct Social {
    QString label;
    QString icon;
    QColor brand;
    WebLinkField field;
    std::optional<QString> WatchedCompany::*member;
};

const QList<Social>& socials() {
    static const QList<Social> list = {
        {QStringLiteral("Twitter/X"), QStringLiteral("alternate_email"), QColor(0x1D9BF0),
         WebLinkField::twitter, &WatchedCompany::twitterUrl},
        {QStringLiteral("Facebook"), QStringLiteral("facebook"), QColor(0x1877F2), WebLinkField::facebook,
         &WatchedCompany::facebookUrl},
        {QStringLiteral("Instagram"), QStringLiteral("photo_camera"), QColor(0xE1306C),
         WebLinkField::instagram, &WatchedCompany::instagramUrl},
        {QStringLiteral("YouTube"), QStringLiteral("smart_display"), QColor(0xFF0000), WebLinkField::youtube,
         &WatchedCompany::youtubeUrl},
        {QStringLiteral("WhatsApp"), QStringLiteral("whatsapp"), QColor(0x25D366), WebLinkField::whatsapp,
         &WatchedCompany::whatsapp},
    };
    return list;
}

}  // namespace

WatchedCompany withWebLink(const WatchedCompany& company, WebLinkField field, std::optional<QString> value) {
    WatchedCompanyChanges c;
    const Clearable<QString> v(std::in_place, std::move(value));
    switch (field) {
        case WebLinkField::website:
            c.website = v;
            c.websiteVerified = true;
            c.websiteConfidence = Clearable<int>(std::in_place, 100);
            break;
        case WebLinkField::linkedin:
            c.linkedinUrl = v;
            break;
        case WebLinkField::twitter:
            c.twitterUrl = v;
            break;
        case WebLinkField::facebook:
            c.facebookUrl = v;
            break;
        case WebLinkField::instagram:
            c.instagramUrl = v;
            break;
        case WebLinkField::youtube:
            c.youtubeUrl = v;
            break;
        case WebLinkField::whatsapp:
            c.whatsapp = v;
            break;
    }
    return company.copyWith(c);
}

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

void WebSocialsCard::setCompanyName(QString name) {
    m_companyName = std::move(name);
    rebuild();
}

void WebSocialsCard::setDomainChecker(DomainChecker checker) {
    m_checker = std::move(checker);
}

void WebSocialsCard::setImageLoader(ImageLoader* loader) {
    m_loader = loader;
}

void WebSocialsCard::setLongPressIntervalForTests(int ms) {
    websocials::setLongPressInterval(ms);
}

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
    if (!url) return value;
    QString host = url->host();
    const qsizetype www = host.indexOf(QLatin1String("www."));
    if (www >= 0) host.remove(www, 4);
    return host;
}

QString WebSocialsCard::checkOutcomeText() const {
    if (!m_tried || m_checking) return {};
    if (!m_check) return QStringLiteral("No confident company found for this domain.");
    if (m_check->companyNumber == m_companyNumber) {
        QString t = QStringLiteral("Confirmed — resolves to this company");
        if (m_check->source == QStringLiteral("website")) t += QStringLiteral(" (found on its website)");
        return t + QLatin1Char('.');
    }
    const QString name =
        m_check->companyName.value_or(QString()).isEmpty() ? m_check->companyNumber : *m_check->companyName;
    QString t = QStringLiteral("Resolves to a DIFFERENT company: ") + name + QStringLiteral(" (") +
                m_check->companyNumber + QLatin1Char(')');
    if (!m_check->confident) t += QStringLiteral(" — possible match, verify");
    return t + QLatin1Char('.');
}

QUrl WebSocialsCard::companiesHouseSearchUrl() const {
    const auto host = domainHost();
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
    if (!m_panelsLayout || !m_panels) return;
    const int room = m_panels->width() > 0 ? m_panels->width() : body()->contentsRect().width();
    const auto direction = room >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_panelsLayout->direction() != direction) m_panelsLayout->setDirection(direction);
}

void WebSocialsCard::rebuild() {
    // The old content goes on the next turn of the loop: a rebuild may be started by one of its
    // own buttons.
    if (m_content) {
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
    m_panelsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_panels);
    m_panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_panelsLayout->setSpacing(12);
    m_panelsLayout->addWidget(buildWebsitePanel(m_panels), 1);
    m_panelsLayout->addWidget(buildLinkedinPanel(m_panels), 1);
    col->addWidget(m_panels);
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

QWidget* WebSocialsCard::buildWebsitePanel(QWidget* parent) {
    QVBoxLayout* col = nullptr;
    PressFrame* frame =
        panelFrame(QStringLiteral("Company website"), QStringLiteral("websitePanel"), parent, &col);
    const auto website = websiteShown();
    if (!website) {
        auto* glyph = new IconLabel(QStringLiteral("public_off"), 30, ColorRole::onSurfaceVariant, frame);
        col->addWidget(glyph, 0, Qt::AlignHCenter);
        auto* none =
            makeLabel(QStringLiteral("No website known"), TextStyle::bodyMedium, "onSurfaceVariant", frame);
        none->setObjectName(QStringLiteral("noWebsite"));
        none->setAlignment(Qt::AlignHCenter);
        col->addWidget(none);
        if (canEdit()) {
            auto* add =
                makeButton(QStringLiteral("Add website"), ButtonKind::outlined, QStringLiteral("add"), frame);
            add->setObjectName(QStringLiteral("addWebsite"));
            connect(add, &QPushButton::clicked, this,
                    [this] { startEdit(kWebsiteLabel, std::nullopt, WebLinkField::website); });
            col->addWidget(add, 0, Qt::AlignHCenter);
        }
        col->addStretch(1);
        return frame;
    }

    const QString shown = *website;
    frame->setCursor(Qt::PointingHandCursor);
    frame->onTap = [this, shown] { open(shown); };
    if (canEdit()) {
        frame->onLongPress = [this, shown] { startEdit(kWebsiteLabel, shown, WebLinkField::website); };
        frame->fillMenu = [this, shown](QMenu* menu) {
            menu->addAction(QStringLiteral("Edit website"), this,
                            [this, shown] { startEdit(kWebsiteLabel, shown, WebLinkField::website); });
            menu->addAction(QStringLiteral("Remove website"), this,
                            [this] { removeLink(WebLinkField::website); });
        };
    }

    if (m_preview && m_preview->ok) {
        if (m_previewImage) {
            auto* cover = new CoverImage(*m_previewImage, 1.9, frame);
            cover->setObjectName(QStringLiteral("previewImage"));
            col->addWidget(cover);
        } else {
            auto* band = new QFrame(frame);
            band->setObjectName(QStringLiteral("previewIconBand"));
            band->setFixedHeight(70);
            band->setAttribute(Qt::WA_StyledBackground, true);
            band->setStyleSheet(
                QStringLiteral("QFrame#previewIconBand { background: %1; border-radius: 8px; }")
                    .arg(cssColor(VelmoraThemes::color(ColorRole::primaryContainer))));
            auto* bandRow = new QHBoxLayout(band);
            if (m_favicon) {
                auto* icon = new SmallImage(*m_favicon, 32, band);
                icon->setObjectName(QStringLiteral("previewFavicon"));
                bandRow->addWidget(icon, 0, Qt::AlignCenter);
            } else {
                bandRow->addWidget(
                    new IconLabel(QStringLiteral("language"), 32, ColorRole::onPrimaryContainer, band), 0,
                    Qt::AlignCenter);
            }
            col->addWidget(band);
        }
        const QString heading = m_preview->title.value_or(m_preview->siteName.value_or(shown));
        auto* t = boldLabel(heading, frame);
        t->setObjectName(QStringLiteral("previewTitle"));
        t->setWordWrap(true);
        t->setMaximumHeight(t->fontMetrics().lineSpacing() * 2 + 2);
        col->addWidget(t);
        auto* host = new ElidedLabel(linkHost(shown), frame);
        setTextStyle(host, TextStyle::bodySmall);
        setTone(host, "primary");
        host->setObjectName(QStringLiteral("previewHost"));
        col->addWidget(host);
    } else {
        col->addWidget(linkTile(QStringLiteral("language"), QColor(), linkHost(shown),
                                QStringLiteral("the company’s website"), QStringLiteral("Visit ↗"), frame));
    }

    if (m_watched && !m_watched->website.value_or(QString()).trimmed().isEmpty() &&
        !m_watched->websiteVerified) {
        auto* line = new QWidget(frame);
        line->setObjectName(QStringLiteral("unverifiedLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* q = new IconLabel(QStringLiteral("help_outline"), 14, ColorRole::tertiary, line);
        row->addWidget(q);
        const QString text =
            (m_watched->websiteConfidence
                 ? QStringLiteral("auto-found · %1% · verify").arg(*m_watched->websiteConfidence)
                 : QStringLiteral("auto-found · verify")) +
            QStringLiteral(" (long-press)");
        auto* l = new ElidedLabel(text, line);
        setTextStyle(l, TextStyle::bodySmall);
        setTone(l, "soft");
        l->setObjectName(QStringLiteral("unverifiedText"));
        row->addWidget(l, 1);
        col->addWidget(line);
    }
    col->addWidget(buildVerifyRow(frame));
    if (QWidget* outcome = buildOutcomeLine(frame)) col->addWidget(outcome);
    col->addStretch(1);
    return frame;
}

QWidget* WebSocialsCard::buildVerifyRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("verifyRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(makeLabel(QStringLiteral("Verify:"), TextStyle::labelMedium, "onSurfaceVariant", row));
    auto* openSite =
        makeIconButton(QStringLiteral("open_in_new"), QStringLiteral("Open the website"), 18, row);
    openSite->setObjectName(QStringLiteral("verifyOpen"));
    connect(openSite, &QToolButton::clicked, this, [this] {
        if (const auto w = websiteShown()) open(*w);
    });
    h->addWidget(openSite);
    auto* byNumber = makeIconButton(QStringLiteral("manage_search"),
                                    QStringLiteral("Google the Companies House number"), 18, row);
    byNumber->setObjectName(QStringLiteral("verifySearchNumber"));
    connect(byNumber, &QToolButton::clicked, this, [this] { openSearch(companiesHouseSearchUrl()); });
    h->addWidget(byNumber);
    auto* byName = makeIconButton(QStringLiteral("travel_explore"), QString(), 18, row);
    byName->setToolTip(
        plainToolTip(QStringLiteral("Google “") + m_companyName + QStringLiteral("” + the domain")));
    byName->setObjectName(QStringLiteral("verifySearchName"));
    connect(byName, &QToolButton::clicked, this, [this] { openSearch(nameAndDomainSearchUrl()); });
    h->addWidget(byName);
    if (m_checking) {
        auto* spinner = new BusyIndicator(row, 16);
        spinner->setObjectName(QStringLiteral("autoCheckSpinner"));
        h->addSpacing(4);
        h->addWidget(spinner);
    } else {
        auto* check =
            makeIconButton(QStringLiteral("fact_check"),
                           QStringLiteral("Auto-check: which company does this domain resolve to?"), 18, row);
        check->setObjectName(QStringLiteral("verifyAutoCheck"));
        connect(check, &QToolButton::clicked, this, [this] { spawn(autoCheck(), kWebSocialsCardSource); });
        h->addWidget(check);
    }
    h->addStretch(1);
    return row;
}

QWidget* WebSocialsCard::buildOutcomeLine(QWidget* parent) {
    const QString text = checkOutcomeText();
    if (text.isEmpty()) return nullptr;
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("autoCheckOutcome"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QString icon = QStringLiteral("help_outline");
    ColorRole role = ColorRole::onSurfaceVariant;
    const char* tone = "onSurfaceVariant";
    if (m_check && m_check->companyNumber == m_companyNumber) {
        icon = QStringLiteral("verified");
        role = ColorRole::success;
        tone = "success";
    } else if (m_check) {
        icon = QStringLiteral("warning_amber");
        role = ColorRole::error;
        tone = "error";
    }
    auto* glyph = new IconLabel(icon, 16, role, line);
    glyph->setObjectName(QStringLiteral("autoCheckIcon"));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* label = makeLabel(text, TextStyle::bodySmall, tone, line);
    label->setObjectName(QStringLiteral("autoCheckText"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return line;
}

QWidget* WebSocialsCard::buildLinkedinPanel(QWidget* parent) {
    QVBoxLayout* col = nullptr;
    PressFrame* frame =
        panelFrame(QStringLiteral("Company LinkedIn"), QStringLiteral("linkedinPanel"), parent, &col);
    frame->setCursor(Qt::PointingHandCursor);
    const auto stored = m_watched ? trimmedValue(m_watched->linkedinUrl) : std::nullopt;
    const QColor brand = fixedColor(FixedColor::linkedinBlue);
    if (stored) {
        const QString link = *stored;
        col->addWidget(linkTile(QStringLiteral("business_center"), brand, QStringLiteral("Company page"),
                                linkHost(link), QStringLiteral("Open ↗"), frame));
        frame->onTap = [this, link] { open(link); };
    } else {
        col->addWidget(linkTile(QStringLiteral("business_center"), brand, QStringLiteral("Not stored yet"),
                                QStringLiteral("search LinkedIn for this company"),
                                QStringLiteral("Search ↗"), frame));
        frame->onTap = [this] {
            if (const auto message = checkLinkedin(m_companyName)) showSnack(this, *message);
        };
    }
    if (canEdit()) {
        auto* edit =
            stored
                ? makeButton(QStringLiteral("Edit"), ButtonKind::text, QStringLiteral("edit"), frame)
                : makeButton(QStringLiteral("Add LinkedIn"), ButtonKind::text, QStringLiteral("add"), frame);
        edit->setObjectName(QStringLiteral("editLinkedin"));
        connect(edit, &QPushButton::clicked, this,
                [this, stored] { startEdit(kLinkedinLabel, stored, WebLinkField::linkedin); });
        col->addWidget(edit, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    return frame;
}

QWidget* WebSocialsCard::buildSocials(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("socialsStrip"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(
        makeLabel(QStringLiteral("OTHER SOCIALS"), TextStyle::labelSmall, "onSurfaceVariant", box));
    auto* strip = new TileStrip(box);
    for (const Social& social : socials()) {
        const auto value = m_watched ? trimmedValue((*m_watched).*(social.member)) : std::nullopt;
        auto* tile = new SocialTile(social.label, social.icon, social.brand, value.has_value(), strip);
        tile->setObjectName(QStringLiteral("socialTile"));
        const QString label = social.label;
        const WebLinkField field = social.field;
        if (value) {
            const QString link = *value;
            tile->setToolTip(plainToolTip(label + QStringLiteral(": tap to open, long-press to edit")));
            tile->onTap = [this, link] { open(link); };
            if (canEdit()) {
                tile->onLongPress = [this, label, link, field] { startEdit(label, link, field); };
                tile->fillMenu = [this, label, link, field](QMenu* menu) {
                    menu->addAction(QStringLiteral("Edit ") + label, this,
                                    [this, label, link, field] { startEdit(label, link, field); });
                    menu->addAction(QStringLiteral("Remove ") + label, this,
                                    [this, field] { removeLink(field); });
                };
            }
        } else {
            tile->setToolTip(plainToolTip(QStringLiteral("Add ") + label));
            tile->onTap = [this, label, field] { startEdit(label, std::nullopt, field); };
        }
        strip->add(tile);
    }
    col->addWidget(strip);
    return box;
}

void WebSocialsCard::open(const QString& value) {
    if (const auto message = openWebsite(value)) showSnack(this, *message);
}

void WebSocialsCard::openSearch(const QUrl& url) {
    if (url.isEmpty()) return;
    bool opened = false;
    try {
        opened = UrlLauncher::instance().openUrl(url);
    } catch (...) {
        opened = false;
    }
    if (!opened) showSnack(this, kGoogleFailed);
}

void WebSocialsCard::startEdit(const QString& label, const std::optional<QString>& current,
                               WebLinkField field) {
    spawn(editUrl(label, current, field), kWebSocialsCardSource);
}

void WebSocialsCard::removeLink(WebLinkField field) {
    spawn(saveLink(field, std::nullopt), kWebSocialsCardSource);
}

QCoro::Task<void> WebSocialsCard::editUrl(QString label, std::optional<QString> current, WebLinkField field) {
    if (!m_watched) {
        SnackOptions options;
        options.durationMs = 4000;
        showSnack(this, kWatchFirst, options);
        co_return;
    }
    QPointer<WebSocialsCard> self(this);
    const std::optional<QString> answer = co_await askWebLink(this, label, current);
    if (!self || !answer) co_return;
    std::optional<QString> value;
    if (*answer != kClearLinkMarker && !answer->trimmed().isEmpty()) value = answer->trimmed();
    if (value && linkSchemeRefused(*value)) {
        showSnack(this, refusedLinkMessage());
        co_return;
    }
    co_await saveLink(field, value);
}

QCoro::Task<void> WebSocialsCard::saveLink(WebLinkField field, std::optional<QString> value) {
    if (!m_watched || !m_ops) co_return;
    QPointer<WebSocialsCard> self(this);
    const WatchedCompany updated = withWebLink(*m_watched, field, std::move(value));
    co_await m_ops->saveWatched(updated);
    if (!self) co_return;
    rebuild();
}

QCoro::Task<void> WebSocialsCard::autoCheck() {
    const auto host = domainHost();
    if (!host || m_checking) co_return;
    QPointer<WebSocialsCard> self(this);
    m_checking = true;
    m_tried = true;
    rebuild();
    std::optional<DomainCheck> result;
    if (m_checker) {
        try {
            const DomainChecker checker = m_checker;
            result = co_await checker(*host);
        } catch (...) {
            result.reset();
        }
    }
    if (!self) co_return;
    m_check = result;
    m_checking = false;
    rebuild();
}

void WebSocialsCard::refreshPreview() {
    const auto url = websiteUri(websiteShown());
    if (!url) {
        m_preview.reset();
        m_previewUrl.reset();
        m_previewImage.reset();
        m_favicon.reset();
        return;
    }
    const QString text = url->toString();
    if (m_previewUrl == text) return;
    m_previewUrl = text;
    m_preview.reset();
    m_previewImage.reset();
    m_favicon.reset();
    if (m_ops) spawn(fetchPreview(text), kWebSocialsCardSource);
}

QCoro::Task<void> WebSocialsCard::fetchPreview(QString url) {
    QPointer<WebSocialsCard> self(this);
    LinkPreview preview = LinkPreview::failed(url);
    try {
        preview = co_await m_ops->linkPreview(url);
    } catch (...) {
        preview = LinkPreview::failed(url);
    }
    if (!self || m_previewUrl != url) co_return;
    preview.title = capped(preview.title);
    preview.siteName = capped(preview.siteName);
    preview.description = capped(preview.description);
    m_preview = preview;
    rebuild();
    if (preview.ok) co_await loadPictures(url, preview);
}

QCoro::Task<void> WebSocialsCard::loadPictures(QString url, LinkPreview preview) {
    QPointer<WebSocialsCard> self(this);
    if (!m_loader) {
        m_ownLoader = new ImageLoader(this);
        m_loader = m_ownLoader;
    }
    QPointer<ImageLoader> loader = m_loader;
    std::optional<QImage> image;
    std::optional<QImage> favicon;
    if (preview.image) {
        const QUrl address(*preview.image, QUrl::StrictMode);
        if (ImageLoader::isLoadable(address)) image = co_await loader->load(address);
    }
    if (!self || !loader || m_previewUrl != url) co_return;
    if (!image && preview.favicon) {
        const QUrl address(*preview.favicon, QUrl::StrictMode);
        if (ImageLoader::isLoadable(address)) favicon = co_await loader->load(address);
    }
    if (!self || m_previewUrl != url) co_return;
    if (image && image->isNull()) image.reset();
    if (favicon && favicon->isNull()) favicon.reset();
    if (!image && !favicon) co_return;
    m_previewImage = image;
    m_favicon = favicon;
    rebuild();
}

}  // namespace kelvanto

#include "moc_web_socials_card.cpp"
