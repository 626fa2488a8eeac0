#pragma once

#include "features/company/data/domain_models.h"
#include "features/person_import/data/domain_check.h"
#include "features/watchlist/data/watched_company.h"
#include "velmora_design/card.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QWidget;

namespace kelvanto {

class CompanyPageOperations;
class ImageLoader;

// Asks the backend which registered company a web domain resolves to (none when it knows none).
using DomainChecker = std::function<QCoro::Task<std::optional<DomainCheck>>(QString domain)>;

// The links of a watched company that the card edits.
enum class WebLinkField { website, linkedin, twitter, facebook, instagram, youtube, whatsapp };

// `company` with one link replaced (none clears it). Setting the website, also to none, marks it
// verified at 100%: a person chose it.
WatchedCompany withWebLink(const WatchedCompany& company, WebLinkField field, std::optional<QString> value);

// "Web & socials": the company's website (with its live preview, or a link tile), checks that the
// website belongs to this company, its LinkedIn page and five further social links. For a watched
// company each link can be added, edited or removed; changes are saved through the page.
class WebSocialsCard : public velmora::Card {
    Q_OBJECT
public:
    WebSocialsCard(std::optional<WatchedCompany> watched, std::optional<QString> contactsDomain,
                   QString companyName, QString companyNumber, CompanyPageOperations* ops,
                   QWidget* parent = nullptr);
    ~WebSocialsCard() override;

    void setWatched(std::optional<WatchedCompany> watched);
    void setContactsDomain(std::optional<QString> domain);
    void setCompanyName(QString name);
    // The auto-check's lookup (the page gives one on the person-import repository). Without one
    // the check finds no company.
    void setDomainChecker(DomainChecker checker);
    // Loads preview pictures through `loader` (not owned) instead of the card's own.
    void setImageLoader(ImageLoader* loader);
    // Tests: how long a press must be held to count as a long press.
    static void setLongPressIntervalForTests(int ms);

    // Derived values, as the card shows them.
    std::optional<QString> websiteShown() const;
    std::optional<QString> domainHost() const;
    static QString linkHost(const QString& value);
    bool canEdit() const { return m_watched.has_value(); }
    std::optional<LinkPreview> preview() const { return m_preview; }
    bool isChecking() const { return m_checking; }
    // The auto-check's outcome line, empty before the first check and while one runs.
    QString checkOutcomeText() const;

    // The web searches of the verify row (exposed for tests and the screenshots).
    QUrl companiesHouseSearchUrl() const;
    QUrl nameAndDomainSearchUrl() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void placePanels();
    QWidget* buildWebsitePanel(QWidget* parent);
    QWidget* buildLinkedinPanel(QWidget* parent);
    QWidget* buildSocials(QWidget* parent);
    QWidget* buildVerifyRow(QWidget* parent);
    QWidget* buildOutcomeLine(QWidget* parent);

    // Fetches the preview of the website shown when its address changed (callers rebuild after).
    void refreshPreview();
    QCoro::Task<void> fetchPreview(QString url);
    QCoro::Task<void> loadPictures(QString url, LinkPreview preview);
    QCoro::Task<void> autoCheck();
    QCoro::Task<void> editUrl(QString label, std::optional<QString> current, WebLinkField field);
    QCoro::Task<void> saveLink(WebLinkField field, std::optional<QString> value);
    void startEdit(const QString& label, const std::optional<QString>& current, WebLinkField field);
    void removeLink(WebLinkField field);
    void open(const QString& value);
    void openSearch(const QUrl& url);

    std::optional<WatchedCompany> m_watched;
    std::optional<QString> m_contactsDomain;
    QString m_companyName;
    QString m_companyNumber;
    CompanyPageOperations* m_ops;
    DomainChecker m_checker;
    ImageLoader* m_ownLoader = nullptr;
    QPointer<ImageLoader> m_loader;

    std::optional<LinkPreview> m_preview;
    std::optional<QString> m_previewUrl;
    std::optional<QImage> m_previewImage;
    std::optional<QImage> m_favicon;
    bool m_checking = false;
    bool m_tried = false;
    std::optional<DomainCheck> m_check;

    QWidget* m_content = nullptr;
    QWidget* m_panels = nullptr;
    QBoxLayout* m_panelsLayout = nullptr;
};

}  // namespace kelvanto
