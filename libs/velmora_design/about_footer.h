#pragma once

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace velmora {

// What the platform says about the installed program; empty texts count as unknown.
struct PackageInfo {
    std::optional<QString> version;
    std::optional<QString> buildNumber;
};

// The footer at the end of the help sheet and the settings screen: the program's name and firm,
// its version and build, the support address (a link that starts a mail to support; left out when
// there is no address) and the rights line with the current year.
class VelmoraAboutFooter : public QWidget {
    Q_OBJECT
public:
    VelmoraAboutFooter(const QString& appName, const QString& supportEmail, const QString& firmName,
                       QWidget* parent = nullptr);

    // Asynchronous source of the version: it calls `reply` once (from the event loop or at once).
    using Reply = std::function<void(PackageInfo)>;
    using PackageInfoSource = std::function<void(Reply reply)>;
    // Tests: another source (an empty function restores the build's own version and build
    // number) and another time allowed for it (3 seconds by default).
    static void setPackageInfoSourceForTests(PackageInfoSource source);
    static void setTimeoutForTests(int ms);
    // Where the rights line reads today's date: the system date unless another source is given
    // (the program's own clock, or a fixed day in tests); an empty function restores the system date.
    using TodaySource = std::function<QDate()>;
    static void setTodaySource(TodaySource source);

    std::optional<QString> version() const { return m_version; }
    std::optional<QString> buildNumber() const { return m_build; }
    // "Version 1.2.0  •  Build 45", "Version 1.2.0", or empty while the version is unknown.
    QString versionText() const;
    // Off where the screen shows the version on a line of its own (shown by default).
    void setVersionLineShown(bool shown);
    QString rightsText() const;
    QString supportEmail() const { return m_email; }
    // Starts a new mail to support (what a click on the link does).
    void openSupportMail();

signals:
    // The platform's answer was applied (or the time allowed ran out).
    void packageInfoSettled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyInfo(const PackageInfo& info);

    QString m_app, m_email, m_firm;
    std::optional<QString> m_version, m_build;
    QLabel* m_versionLabel;
    bool m_asked = false;
    bool m_showsVersion = true;
};

}  // namespace velmora
