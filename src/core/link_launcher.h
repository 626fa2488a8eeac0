#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kelvanto {

class AppSettingsService;

// Hands web, telephone and mail links to the system's own programs through UrlLauncher.
//
// These helpers know no widgets. Each open* function returns the snack-bar text the calling screen
// shows when the launch failed (none when there is nothing to say), so a screen writes
//     if (auto message = openTel(number)) velmora::showSnack(this, *message);
// Every such message is shown for the snack bar's default length. Nothing is logged: the user
// sees the failure and can try again. No helper throws for empty, blank or malformed input; it
// opens nothing instead.
//
// Every link is built from encoded parts: an address or number holding "?", "&", "#" or ","
// stays one recipient or number and cannot add parameters or recipients.

// The web address of a company's website text: trimmed, "https://" put in front unless it starts
// with "http://" or "https://" (exactly so, lower case). None for blank or unparsable text; the
// result is always an http or https address with a host.
std::optional<QUrl> websiteUri(const std::optional<QString>& website);
// Failure: "Could not open " and the website text as given.
std::optional<QString> openWebsite(const QString& website);
// Dials the trimmed number. Failure: "Could not dial " and the trimmed number.
std::optional<QString> openTel(const QString& number);
// A "mailto" link to the trimmed address. Failure: "Could not open " and the trimmed address.
std::optional<QString> openEmail(const QString& address);

// A web search for people's public LinkedIn profiles: the site term, then the trimmed person's
// name and the trimmed company name in double quotes when not blank.
QUrl linkedinSearchUri(const QString& companyName, const std::optional<QString>& name = std::nullopt);
// Failure: "Could not open the search".
std::optional<QString> checkLinkedin(const QString& companyName,
                                     const std::optional<QString>& name = std::nullopt);
// A web search for a company's official website: the trimmed company name in double quotes,
// "official website", and "-" before the trimmed excluded word when not blank.
QUrl domainSearchUri(const QString& companyName, const std::optional<QString>& excluded = std::nullopt);
// Failure: "Could not open the search".
std::optional<QString> searchCompanyDomain(const QString& companyName,
                                           const std::optional<QString>& excluded = std::nullopt);

// The "mailto" link of a new message to `addresses` (already trimmed, non-empty, distinct), with
// `cc` as the copy address when there is one. Each address is encoded as a URI component.
QUrl mailDraftUri(const QStringList& addresses, const std::optional<QString>& cc);

// Opens a new mail message to the given addresses, with the team's CRM copy address
// ("crm_cc_email", read through `settings`) in cc. Addresses are trimmed, blanks dropped and
// duplicates dropped keeping the first. Gives the text to show:
//   - "No email address held for this contact" when no address is left (nothing is opened);
//   - "Could not open a mail draft for " and the first address when the launch failed;
//   - none when the draft opened.
// It awaits the settings, so the caller shows the text only when its screen is still shown. An
// unreadable setting, or settings already gone, only drop the cc. Unlike the open* helpers, an
// error thrown by the launcher is not caught here: it reaches the caller (spawn() logs it).
QCoro::Task<std::optional<QString>> draftEmail(QPointer<AppSettingsService> settings, QStringList addresses);

}  // namespace kelvanto
