// The card's actions: opening links and searches, editing and removing links, the auto-check and
// the website's preview.
#include "features/company/widgets/web_socials_card.h"

#include "core/diagnostics/spawn.h"
#include "core/link_launcher.h"
#include "features/company/widgets/company_page_operations.h"
#include "features/company/widgets/web_link_dialog.h"
#include "features/company/widgets/web_socials_card_shared.h"
#include "platform/image_loader/image_loader.h"
#include "platform/url_launcher/url_launcher.h"
#include "velmora_design/snack_bar.h"

#include <QPointer>
#include <QUrl>

namespace kelvanto {

using namespace velmora;
using namespace websocials;

namespace {

// Preview texts come from other people's pages: shown plain and cut to a sane length.
constexpr int kMaxPreviewText = 300;

// Runs of whitespace and line breaks become single spaces before the length is measured. A text of
// 400 characters is cut to 299 plus an ellipsis, exactly kMaxPreviewText; one of 300 stays whole.
std::optional<QString> capped(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString t = text->simplified();
    if (t.size() > kMaxPreviewText) t = t.left(kMaxPreviewText - 1) + QChar(0x2026);
    return t;
}

}  // namespace

WatchedCompany withWebLink(const WatchedCompany& company, WebLinkField field, std::optional<QString> value) {
    WatchedCompanyChanges c;
    // The outer wrapper is filled even when `value` is empty, which sets "clear this link" apart
    // from the changes left unset in `c`.
    const Clearable<QString> v(std::in_place, std::move(value));
    switch (field) {
        case WebLinkField::website:
            // The website alone carries a verdict with it: setting it here also marks it verified,
            // with a confidence of 100.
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

void WebSocialsCard::open(const QString& value) {
    if (const auto message = openWebsite(value)) showSnack(this, *message);
}

void WebSocialsCard::openSearch(const QUrl& url) {
    // The search address builders return an empty URL when the card has no domain, and that is
    // passed over silently.
    if (url.isEmpty()) return;
    bool opened = false;
    try {
        opened = UrlLauncher::instance().openUrl(url);
    } catch (...) {
        // An exception from the launcher is treated like a refusal to open, so the user sees the
        // same message for both.
        opened = false;
    }
    if (!opened) showSnack(this, kGoogleFailed);
}

void WebSocialsCard::startEdit(const QString& label, const std::optional<QString>& current,
                               WebLinkField field) {
    spawn(editUrl(label, current, field), kWebSocialsCardSource);
}

// Takes the same route as an edit, with no value, and asks for no confirmation.
void WebSocialsCard::removeLink(WebLinkField field) {
    spawn(saveLink(field, std::nullopt), kWebSocialsCardSource);
}

// Editing needs a watched company, since that is the record the link is saved on. The result of
// the dialog becomes a new value, a removal or nothing: a cancelled dialog ends here without
// saving.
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
    // The marker and a blank text both leave `value` empty, which saveLink() takes as a removal.
    if (*answer != kClearLinkMarker && !answer->trimmed().isEmpty()) value = answer->trimmed();
    // Repeats the dialog's own test because a queued answer reaches this point without it.
    if (value && linkSchemeRefused(*value)) {
        showSnack(this, refusedLinkMessage());
        co_return;
    }
    co_await saveLink(field, value);
}

QCoro::Task<void> WebSocialsCard::saveLink(WebLinkField field, std::optional<QString> value) {
    if (!m_watched || !m_ops) co_return;
    QPointer<WebSocialsCard> self(this);
    // The updated copy is made before suspending, so a setWatched() during the save cannot alter
    // what is being saved. m_watched itself is not changed here; setWatched() is what replaces it.
    const WatchedCompany updated = withWebLink(*m_watched, field, std::move(value));
    co_await m_ops->saveWatched(updated);
    if (!self) co_return;
    rebuild();
}

QCoro::Task<void> WebSocialsCard::autoCheck() {
    const auto host = domainHost();
    // One check at a time: a second call while one is running returns without effect.
    if (!host || m_checking) co_return;
    QPointer<WebSocialsCard> self(this);
    m_checking = true;
    // Lets checkOutcomeText() tell "not checked yet" from "checked, nothing found", as m_check is
    // empty in both cases.
    m_tried = true;
    rebuild();
    std::optional<DomainCheck> result;
    if (m_checker) {
        try {
            // The coroutine works on its own copy, so setDomainChecker() can replace the member
            // while this call is suspended.
            const DomainChecker checker = m_checker;
            result = co_await checker(*host);
        } catch (...) {
            // A failed check ends up as no result, the same as having no checker, and is worded as
            // no confident company found.
            result.reset();
        }
    }
    if (!self) co_return;
    m_check = result;
    m_checking = false;
    rebuild();
}

// Keeps the preview in step with the website shown. It does not redraw, so callers follow it with
// rebuild().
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
    // The setters call this on each change; an unchanged address keeps its preview, even a failed
    // one, and is not fetched again.
    if (m_previewUrl == text) return;
    // Recorded before the fetch starts, because fetchPreview() and loadPictures() compare their
    // address with it to discard outdated answers.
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
    // The website may have changed during the fetch, in which case this preview belongs to an
    // address no longer shown.
    if (!self || m_previewUrl != url) co_return;
    preview.title = capped(preview.title);
    preview.siteName = capped(preview.siteName);
    preview.description = capped(preview.description);
    m_preview = preview;
    // The texts are drawn first, without waiting for the pictures.
    rebuild();
    if (preview.ok) co_await loadPictures(url, preview);
}

QCoro::Task<void> WebSocialsCard::loadPictures(QString url, LinkPreview preview) {
    QPointer<WebSocialsCard> self(this);
    // Without a loader from setImageLoader(), one is created on first need as a child of the card,
    // and is deleted with it.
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
    // The loader is tested along with the card because it may be used again below. The favicon is
    // only a substitute, fetched when no main image was obtained.
    if (!self || !loader || m_previewUrl != url) co_return;
    if (!image && preview.favicon) {
        const QUrl address(*preview.favicon, QUrl::StrictMode);
        if (ImageLoader::isLoadable(address)) favicon = co_await loader->load(address);
    }
    if (!self || m_previewUrl != url) co_return;
    if (image && image->isNull()) image.reset();
    if (favicon && favicon->isNull()) favicon.reset();
    // With no picture there is nothing new to draw, so the rebuild is spared.
    if (!image && !favicon) co_return;
    m_previewImage = image;
    m_favicon = favicon;
    rebuild();
}

}  // namespace kelvanto
