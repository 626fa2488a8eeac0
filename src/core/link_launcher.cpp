/*
 * Builds web, telephone and mail links from user data and hands them to UrlLauncher. The *Uri
 * functions only build a link, while the functions that launch one return an empty optional or the
 * text to show. User text is percent-encoded piece by piece before it joins a search, telephone or
 * mail link. A website text is instead parsed as a whole address and then checked. draftEmail() is
 * the one coroutine, because it may have to wait for a setting.
 */
#include "core/link_launcher.h"

#include "core/settings/app_settings_service.h"
#include "platform/url_launcher/url_launcher.h"

#include "kelvanto/build_config.h"

#include <QSet>

namespace kelvanto {

namespace {

const QString kSearchFailed = QStringLiteral("Could not open the search");
// Texts of the mail draft, kept out of the coroutine (GCC 12 mishandles literals in its frame).
const QString kNoAddress = QStringLiteral("No email address held for this contact");
const QString kDraftFailed = QStringLiteral("Could not open a mail draft for ");
const QString kCcSetting = QStringLiteral("crm_cc_email");

// Launches `url`, folding a refusal and any error into one failure.
bool launch(const QUrl& url) {
    try {
        return UrlLauncher::instance().openUrl(url);
    } catch (...) {
        return false;
    }
}

// An empty result means the launcher accepted the link; otherwise the caller's text comes back
// unchanged.
std::optional<QString> launchOr(const QUrl& url, const QString& failure) {
    if (launch(url)) return std::nullopt;
    return failure;
}

QString quoted(const QString& s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QUrl webSearch(const QStringList& terms) {
    // The terms are joined first and then encoded as one value, so "&" or "#" in a company name
    // can't end the query. The terms "Acme" in quotes and official become q=%22Acme%22%20official.
    const QByteArray query = "q=" + QUrl::toPercentEncoding(terms.join(QLatin1Char(' ')));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf8(build::webSearchHost));
    url.setPath(QStringLiteral("/search"));
    // The text is already encoded; strict mode takes it as it is, where the tolerant mode would
    // try to correct it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// "scheme:" followed by `encodedPath`, already percent-encoded.
QUrl schemeUrl(const char* scheme, const QByteArray& encodedPath) {
    // Expects encoded input, since strict parsing doesn't repair stray characters. A caller that
    // passes raw text can end up with an invalid link.
    return QUrl::fromEncoded(QByteArray(scheme) + ':' + encodedPath, QUrl::StrictMode);
}

}  // namespace

std::optional<QUrl> websiteUri(const std::optional<QString>& website) {
    QString text = website.value_or(QString()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

std::optional<QString> openWebsite(const QString& website) {
    const auto url = websiteUri(website);
    // Blank or unusable text is not reported as a failure: nothing opens and no message is
    // returned.
    if (!url) return std::nullopt;
    return launchOr(*url, QStringLiteral("Could not open ") + website);
}

std::optional<QString> openTel(const QString& number) {
    const QString n = number.trimmed();
    if (n.isEmpty()) return std::nullopt;
    // "+" is left unencoded to keep the international prefix readable to the dialler, while blanks
    // are encoded: "+44 20" becomes "tel:+44%2020".
    const QUrl url = schemeUrl("tel", QUrl::toPercentEncoding(n, "+"));
    return launchOr(url, QStringLiteral("Could not dial ") + n);
}

std::optional<QString> openEmail(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty()) return std::nullopt;
    // Only "@" is left as it is. A "?" in the address becomes %3F and so can't begin a list of
    // mail parameters.
    const QUrl url = schemeUrl("mailto", QUrl::toPercentEncoding(a, "@"));
    return launchOr(url, QStringLiteral("Could not open ") + a);
}

QUrl linkedinSearchUri(const QString& companyName, const std::optional<QString>& name) {
    QStringList terms{QStringLiteral("site:linkedin.com/in")};
    const QString person = name.value_or(QString()).trimmed();
    if (!person.isEmpty()) terms << quoted(person);
    const QString company = companyName.trimmed();
    if (!company.isEmpty()) terms << quoted(company);
    return webSearch(terms);
}

std::optional<QString> checkLinkedin(const QString& companyName, const std::optional<QString>& name) {
    return launchOr(linkedinSearchUri(companyName, name), kSearchFailed);
}

QUrl domainSearchUri(const QString& companyName, const std::optional<QString>& excluded) {
    // For the company Acme and the excluded word shop, the search text is "Acme" official website
    // -shop, with only the company name in quotes.
    QStringList terms{quoted(companyName.trimmed()), QStringLiteral("official website")};
    const QString word = excluded.value_or(QString()).trimmed();
    if (!word.isEmpty()) terms << QLatin1Char('-') + word;
    return webSearch(terms);
}

std::optional<QString> searchCompanyDomain(const QString& companyName,
                                           const std::optional<QString>& excluded) {
    return launchOr(domainSearchUri(companyName, excluded), kSearchFailed);
}

QUrl mailDraftUri(const QStringList& addresses, const std::optional<QString>& cc) {
    QByteArray path;
    for (const QString& a : addresses) {
        // This literal comma is what separates recipients. One inside an address has been encoded
        // as %2C, so it can't split that address in two.
        if (!path.isEmpty()) path += ',';
        path += QUrl::toPercentEncoding(a);
    }
    if (cc) path += "?cc=" + QUrl::toPercentEncoding(*cc);
    return schemeUrl("mailto", path);
}

// Both arguments are taken by value because the coroutine can outlive the caller's own variables
// while it waits.
QCoro::Task<std::optional<QString>> draftEmail(QPointer<AppSettingsService> settings, QStringList addresses) {
    QStringList recipients;
    // The set finds repeats and the list keeps the order: "b", " a", "b" and a blank give b, a.
    // Case matters, so two spellings that differ only in capitals both stay.
    QSet<QString> seen;
    for (const QString& raw : addresses) {
        const QString a = raw.trimmed();
        if (a.isEmpty() || seen.contains(a)) continue;
        seen.insert(a);
        recipients << a;
    }
    // Comes before the setting is read, so a contact without an address gets its answer without a
    // wait. It also guarantees that recipients.first() below has an element.
    if (recipients.isEmpty()) co_return kNoAddress;

    // value() never throws: unreadable settings only drop the cc.
    std::optional<QString> cc;
    // The pointer is tested right before use and not needed after the wait, so the settings
    // service may disappear in the meantime without affecting the steps below.
    if (settings) cc = co_await settings->value(kCcSetting);
    if (UrlLauncher::instance().openUrl(mailDraftUri(recipients, cc))) co_return std::nullopt;
    co_return kDraftFailed + recipients.first();
}

}  // namespace kelvanto
