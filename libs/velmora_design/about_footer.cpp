#include "velmora_design/about_footer.h"

#include "kelvanto/build_config.h"
#include "platform/url_launcher/url_launcher.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>

namespace velmora {

namespace {

VelmoraAboutFooter::PackageInfoSource& source() {
    static VelmoraAboutFooter::PackageInfoSource s;
    return s;
}
VelmoraAboutFooter::TodaySource& todaySource() {
    static VelmoraAboutFooter::TodaySource s;
    return s;
}
int& timeoutMs() {
    static int ms = 3000;
    return ms;
}

void buildInfo(const VelmoraAboutFooter::Reply& reply) {
    reply(PackageInfo{QString::fromUtf8(kelvanto::build::version),
                      QString::fromUtf8(kelvanto::build::buildNumber)});
}

// A row that acts as a link: pointing-hand cursor, runs `onClick` on a left click.
class ClickableRow : public QWidget {
public:
    ClickableRow(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), m_onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

}  // namespace

void VelmoraAboutFooter::setPackageInfoSourceForTests(PackageInfoSource s) {
    source() = std::move(s);
}
void VelmoraAboutFooter::setTimeoutForTests(int ms) {
    timeoutMs() = ms;
}
void VelmoraAboutFooter::setTodaySource(TodaySource s) {
    todaySource() = std::move(s);
}

VelmoraAboutFooter::VelmoraAboutFooter(const QString& appName, const QString& supportEmail,
                                       const QString& firmName, QWidget* parent)
    : QWidget(parent), m_app(appName), m_email(supportEmail), m_firm(firmName) {
    setObjectName(QStringLiteral("velmoraAboutFooter"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(0);

    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    auto* appIcon = new IconLabel(QStringLiteral("apps"), 24, ColorRole::primary, this);
    appIcon->setFixedSize(28, 28);
    head->addWidget(appIcon, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    auto* name = new QLabel(this);
    name->setTextFormat(Qt::PlainText);
    name->setText(appName);
    name->setObjectName(QStringLiteral("footerAppName"));
    name->setProperty("velmoraText", QLatin1String("footerName"));
    name->setProperty("velmoraTone", QLatin1String("onSurface"));
    auto* firm = new QLabel(this);
    firm->setTextFormat(Qt::PlainText);
    firm->setText(firmName);
    firm->setObjectName(QStringLiteral("footerFirm"));
    firm->setProperty("velmoraText", QLatin1String("footerSmall"));
    firm->setProperty("velmoraTone", QLatin1String("onSurfaceVariant"));
    names->addWidget(name);
    names->addWidget(firm);
    head->addLayout(names, 1);
    col->addLayout(head);
    col->addSpacing(8);

    m_versionLabel = new QLabel(this);
    m_versionLabel->setTextFormat(Qt::PlainText);
    m_versionLabel->setObjectName(QStringLiteral("footerVersion"));
    m_versionLabel->setProperty("velmoraText", QLatin1String("footerBody"));
    m_versionLabel->setProperty("velmoraTone", QLatin1String("onSurfaceVariant"));
    m_versionLabel->setContentsMargins(0, 0, 0, 6);
    m_versionLabel->hide();
    col->addWidget(m_versionLabel);

    auto* link = new ClickableRow([this] { openSupportMail(); }, this);
    link->setObjectName(QStringLiteral("footerSupportLink"));
    link->setToolTip(QStringLiteral("Write to support"));
    auto* linkRow = new QHBoxLayout(link);
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->setSpacing(6);
    linkRow->addWidget(new IconLabel(QStringLiteral("mail_outline"), 14, ColorRole::primary, link));
    auto* address = new QLabel(link);
    address->setTextFormat(Qt::PlainText);
    address->setText(supportEmail);
    address->setObjectName(QStringLiteral("footerSupportAddress"));
    address->setProperty("velmoraText", QLatin1String("footerBody"));
    address->setProperty("velmoraLink", true);
    linkRow->addWidget(address);
    linkRow->addStretch();
    col->addWidget(link);
    col->addSpacing(4);
    // No address, no line: a link that opens an empty mail helps nobody.
    link->setVisible(!supportEmail.trimmed().isEmpty());

    auto* rights = new QLabel(this);
    rights->setTextFormat(Qt::PlainText);
    rights->setText(rightsText());
    rights->setObjectName(QStringLiteral("footerRights"));
    rights->setProperty("velmoraText", QLatin1String("footerSmall"));
    rights->setProperty("velmoraTone", QLatin1String("onSurfaceVariant"));
    col->addWidget(rights);
}

void VelmoraAboutFooter::setVersionLineShown(bool shown) {
    m_showsVersion = shown;
    m_versionLabel->setVisible(m_showsVersion && m_version.has_value());
}

QString VelmoraAboutFooter::versionText() const {
    if (!m_version) return {};
    QString text = QStringLiteral("Version ") + *m_version;
    if (m_build) text += QStringLiteral("  •  Build ") + *m_build;
    return text;
}

QString VelmoraAboutFooter::rightsText() const {
    const QDate today = todaySource() ? todaySource()() : QDate::currentDate();
    return QStringLiteral("© %1 %2. All rights reserved.").arg(today.year()).arg(m_firm);
}

void VelmoraAboutFooter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_asked) return;
    m_asked = true;
    // The answer is applied once, while the footer still exists, and only within the time allowed.
    auto settled = std::make_shared<bool>(false);
    QPointer<VelmoraAboutFooter> self(this);
    QTimer::singleShot(timeoutMs(), this, [self, settled] {
        if (*settled || !self) return;
        *settled = true;
        emit self->packageInfoSettled();
    });
    const PackageInfoSource& src = source();
    Reply reply = [self, settled](PackageInfo info) {
        if (*settled || !self) return;
        *settled = true;
        self->applyInfo(info);
    };
    if (src)
        src(reply);
    else
        buildInfo(reply);
}

void VelmoraAboutFooter::applyInfo(const PackageInfo& info) {
    auto known = [](const std::optional<QString>& s) -> std::optional<QString> {
        if (!s || s->trimmed().isEmpty()) return std::nullopt;
        return s->trimmed();
    };
    m_version = known(info.version);
    m_build = known(info.buildNumber);
    m_versionLabel->setText(versionText());
    m_versionLabel->setVisible(m_showsVersion && m_version.has_value());
    emit packageInfoSettled();
}

void VelmoraAboutFooter::openSupportMail() {
    if (m_email.trimmed().isEmpty()) return;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(m_email);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), m_app + QStringLiteral(" — Support"));
    url.setQuery(query);
    QPointer<VelmoraAboutFooter> self(this);
    const bool opened = kelvanto::UrlLauncher::instance().openUrl(url);
    if (!opened && self && self->isVisible()) {
        SnackOptions options;
        options.durationMs = 4000;
        showSnack(self, QStringLiteral("Could not open email client"), options);
    }
}

}  // namespace velmora

#include "moc_about_footer.cpp"
