/*
 * Drives VelmoraAboutFooter with its surroundings replaced: the package info source and its
 * timeout, today's date and the URL launcher. These are set through static functions, so init()
 * and cleanup() install and clear them around each test, and a test sets its own before building a
 * footer. Package info comes back through a reply callback, so the version tests wait until the
 * footer has settled before they read its line. The support link is followed from a click or a
 * direct call to the launcher, and a failed launch to the snack bar of the surrounding window.
 */
#include "platform/url_launcher/url_launcher.h"
#include "velmora_design/about_footer.h"
#include "velmora_design/snack_bar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace velmora;

namespace {
// Opens nothing: it notes the URL and answers with the preset result. The URL is noted before the
// result is returned, so a launch set to fail is recorded too.
class RecordingLauncher : public kelvanto::UrlLauncher {
public:
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return succeed;
    }
    QList<QUrl> opened;
    bool succeed = true;
};
}  // namespace

// The about footer: version line, rights year, support link.
class TstAboutFooter : public QObject {
    Q_OBJECT

private slots:
    void init() {
        kelvanto::UrlLauncher::setInstanceForTests(&m_launcher);
        // Qt Test runs the test functions on one object, so URLs and the failure setting from the
        // previous test would otherwise still be here.
        m_launcher.opened.clear();
        m_launcher.succeed = true;
    }
    void cleanup() {
        // Null and empty arguments take the replacements out again. The timeout has no such empty
        // value, so 3000 is written back after the test that shortens it to 20.
        kelvanto::UrlLauncher::setInstanceForTests(nullptr);
        VelmoraAboutFooter::setPackageInfoSourceForTests({});
        VelmoraAboutFooter::setTimeoutForTests(3000);
        VelmoraAboutFooter::setTodaySource({});
    }

    void versionLine_data() {
        // QVariant columns keep "no value" apart from "empty text": QVariant() is invalid, while
        // QVariant(QString()) is valid and holds an empty string.
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QVariant>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version and build")
            << QVariant(QStringLiteral("1.4.2")) << QVariant(QStringLiteral("57"))
            << QStringLiteral("Version 1.4.2  •  Build 57");
        QTest::newRow("version only")
            << QVariant(QStringLiteral("1.4.2")) << QVariant() << QStringLiteral("Version 1.4.2");
        QTest::newRow("empty build is none")
            << QVariant(QStringLiteral("1.4.2")) << QVariant(QString()) << QStringLiteral("Version 1.4.2");
        QTest::newRow("no version, no line") << QVariant() << QVariant(QStringLiteral("57")) << QString();
        QTest::newRow("empty version, no line")
            << QVariant(QString()) << QVariant(QStringLiteral("57")) << QString();
    }
    void versionLine() {
        QFETCH(QVariant, version);
        QFETCH(QVariant, build);
        QFETCH(QString, expected);
        PackageInfo info;
        // An invalid variant leaves the field unset, an empty one sets it to empty text. The rows
        // expect the same line for both: no build part without a build, and no line without a
        // version.
        if (version.isValid()) info.version = version.toString();
        if (build.isValid()) info.buildNumber = build.toString();
        VelmoraAboutFooter::setPackageInfoSourceForTests(
            [info](VelmoraAboutFooter::Reply reply) { reply(info); });
        QWidget window;
        auto* footer = new VelmoraAboutFooter(QStringLiteral("Kelvanto"), QStringLiteral("help@example.com"),
                                              QStringLiteral("Example Ltd"), &window);
        // The spy can only be attached after construction, so the footer must not settle inside
        // its constructor, even with a source that answers at once.
        QSignalSpy settled(footer, &VelmoraAboutFooter::packageInfoSettled);
        window.show();
        QTRY_COMPARE(settled.count(), 1);
        auto* line = footer->findChild<QLabel*>(QStringLiteral("footerVersion"));
        QCOMPARE(footer->versionText(), expected);
        // A hidden label is required here, not just an empty one, so a missing version leaves no
        // blank line in the footer.
        QCOMPARE(line->isVisible(), !expected.isEmpty());
        if (!expected.isEmpty()) QCOMPARE(line->text(), expected);
    }

    void noAnswerInTimeShowsNoVersion() {
        VelmoraAboutFooter::setTimeoutForTests(20);
        // Keeps the callback instead of calling it, so the footer gets no answer and has to settle
        // through its timeout of 20.
        VelmoraAboutFooter::Reply late;
        VelmoraAboutFooter::setPackageInfoSourceForTests(
            [&late](VelmoraAboutFooter::Reply reply) { late = reply; });
        QWidget window;
        auto* footer = new VelmoraAboutFooter(QStringLiteral("Kelvanto"), QStringLiteral("help@example.com"),
                                              QStringLiteral("Example Ltd"), &window);
        QSignalSpy settled(footer, &VelmoraAboutFooter::packageInfoSettled);
        window.show();
        QTRY_COMPARE(settled.count(), 1);
        late(PackageInfo{QStringLiteral("9.9"), QStringLiteral("1")});  // too late: dropped
        QVERIFY(!footer->version());
        QVERIFY(!footer->findChild<QLabel*>(QStringLiteral("footerVersion"))->isVisible());
        // A missing version must not hold back the rest of the footer.
        QVERIFY(footer->findChild<QLabel*>(QStringLiteral("footerRights"))->isVisible());
    }

    void defaultVersionComesFromTheBuild() {
        QWidget window;
        auto* footer = new VelmoraAboutFooter(QStringLiteral("Kelvanto"), QStringLiteral("help@example.com"),
                                              QStringLiteral("Example Ltd"), &window);
        window.show();
        // No source is set here, so the footer uses its own. Only the start of the text is
        // compared, which keeps the test valid when the version changes.
        QTRY_VERIFY(footer->version().has_value());
        QVERIFY(footer->versionText().startsWith(QStringLiteral("Version ")));
    }

    void rightsLineShowsTheCurrentYear() {
        // A fixed date keeps the expected "2031" valid in whatever year the test runs. It is set
        // before the footer is built, and the labels are read without showing it, so they must be
        // filled in by the constructor.
        VelmoraAboutFooter::setTodaySource([] { return QDate(2031, 2, 3); });
        VelmoraAboutFooter footer(QStringLiteral("Kelvanto"), QStringLiteral("help@example.com"),
                                  QStringLiteral("Example Ltd"));
        QCOMPARE(footer.findChild<QLabel*>(QStringLiteral("footerRights"))->text(),
                 QStringLiteral("© 2031 Example Ltd. All rights reserved."));
        QCOMPARE(footer.findChild<QLabel*>(QStringLiteral("footerAppName"))->text(),
                 QStringLiteral("Kelvanto"));
        QCOMPARE(footer.findChild<QLabel*>(QStringLiteral("footerFirm"))->text(),
                 QStringLiteral("Example Ltd"));
    }

    void supportLinkStartsAMailToSupport() {
        QWidget window;
        auto* footer = new VelmoraAboutFooter(QStringLiteral("Kelvanto"), QStringLiteral("help@example.com"),
                                              QStringLiteral("Example Ltd"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(footer->findChild<QWidget*>(QStringLiteral("footerSupportLink")), Qt::LeftButton);
        QCOMPARE(m_launcher.opened.size(), 1);
        const QUrl url = m_launcher.opened.first();
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QStringLiteral("help@example.com"));
        // Spaces and the dash may be percent-encoded inside the URL, so the subject is compared in
        // its fully decoded form.
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Kelvanto — Support"));
    }

    // A build without a support address leaves the line out rather than show an empty link.
    void supportLineFollowsTheAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        QTest::newRow("an address") << QStringLiteral("help@example.com") << true;
        QTest::newRow("none") << QString() << false;
        // Two spaces count as no address, so testing for an empty string alone would not be
        // enough.
        QTest::newRow("blank") << QStringLiteral("  ") << false;
    }
    void supportLineFollowsTheAddress() {
        QFETCH(QString, address);
        QFETCH(bool, shown);
        QWidget window;
        auto* footer = new VelmoraAboutFooter(QStringLiteral("Kelvanto"), address,
                                              QStringLiteral("Example Ltd"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(footer->findChild<QWidget*>(QStringLiteral("footerSupportLink"))->isVisible(), shown);
        // Called directly because a hidden link cannot be clicked: without an address the method
        // itself must open nothing, so the count stays 0.
        footer->openSupportMail();
        QCOMPARE(m_launcher.opened.size(), shown ? 1 : 0);
    }

    void launchFailureShowsASnack() {
        m_launcher.succeed = false;
        QWidget window;
        window.resize(800, 600);
        // The host is installed on the window that contains the footer, which gives the failure
        // message a place to appear.
        SnackBarHost* host = SnackBarHost::install(&window);
        auto* footer = new VelmoraAboutFooter(QStringLiteral("Kelvanto"), QStringLiteral("help@example.com"),
                                              QStringLiteral("Example Ltd"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        footer->openSupportMail();
        // Read without waiting, so the message has to be up by the time openSupportMail() returns.
        QCOMPARE(host->currentText(), QStringLiteral("Could not open email client"));
        QCOMPARE(host->currentDurationMs(), 4000);
    }

private:
    // init() hands out its address, so it is a member that lives as long as the test object rather
    // than a local of one test.
    RecordingLauncher m_launcher;
};

QTEST_MAIN(TstAboutFooter)
#include "tst_about_footer.moc"
