/*
 * Clicks the copy and draft-mail buttons and observes the effects outside them: the clipboard, the
 * snack bar and the URL handed to the launcher. Copy tests put a button in a window with or
 * without a snack bar host. The mail test replaces the network with a fake backend and the
 * launcher with a recorder, so the address and the copy recipient can be read back from one mailto
 * URL. Waiting macros cover the steps that finish after the click returns.
 */
#include "core/settings/app_settings_service.h"
#include "core/widgets/copy_icon_button.h"
#include "fake_backend.h"
#include "platform/url_launcher/url_launcher.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace kelvanto;

namespace {
// Keeps each URL and reports success, so a click under test never starts a mail program.
class RecordingLauncher : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};
}  // namespace

// The copy button and the draft-mail button.
class TstCopyButtons : public QObject {
    Q_OBJECT

private slots:
    // The time scale is static, so a value set in one test would carry over into the next.
    void cleanup() { velmora::SnackBarHost::setTimeScaleForTests(1.0); }

    // Without a label the texts shrink to the bare verb: "Copy email" becomes "Copy", with no
    // trailing space.
    void copyToolTips_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("with label") << QStringLiteral("email") << QStringLiteral("Copy email")
                                    << QStringLiteral("Copied email");
        QTest::newRow("without label") << QString() << QStringLiteral("Copy") << QStringLiteral("Copied");
    }
    void copyToolTips() {
        QFETCH(QString, label);
        QFETCH(QString, tip);
        QFETCH(QString, confirmation);
        QWidget window;
        window.resize(600, 400);
        auto* host = velmora::SnackBarHost::install(&window);
        auto* b = new CopyIconButton(QStringLiteral("jo@acme.test"), label, 13, &window);
        window.show();
        QCOMPARE(b->toolTip(), tip);
        QCOMPARE(b->iconSize(), QSize(13, 13));
        // The clickable area has its own minimum of 28 pixels each way, so a 13-pixel icon does
        // not make a 13-pixel target.
        QVERIFY(b->minimumWidth() >= 28 && b->minimumHeight() >= 28);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("jo@acme.test"));
        QCOMPARE(host->currentText(), confirmation);
    }

    void confirmationLastsAboutASecond() {
        QWidget window;
        window.resize(600, 400);
        auto* host = velmora::SnackBarHost::install(&window);
        auto* b = new CopyIconButton(QStringLiteral("Acme Ltd"), QStringLiteral("name"), 15, &window);
        window.show();
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(host->currentDurationMs(), 1000);
        QVERIFY(host->isShowing());

        // The first message is removed so that the next isShowing() check can pass only through
        // the second click.
        host->clear();
        b->setConfirmationMs(30);  // injected: the message goes by itself
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(host->isShowing());
        // The message is set to last 30 ms; the 2000 ms limit is only an upper bound, and the
        // macro moves on as soon as the message goes.
        QTRY_VERIFY_WITH_TIMEOUT(!host->isShowing(), 2000);
    }

    // Copying must not depend on the confirmation. The last check proves the premise that no host
    // can be found from this button.
    void copiesWithoutAHost() {
        QWidget window;
        auto* b = new CopyIconButton(QStringLiteral("copied anyway"), QStringLiteral("name"), 15, &window);
        window.show();
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copied anyway"));
        QVERIFY(!velmora::SnackBarHost::find(b));
    }

    // An address of spaces alone counts as blank, just like an empty one.
    void draftButtonHiddenForBlankAddress_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("shown");
        QTest::newRow("address") << QStringLiteral("jo@acme.test") << true;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void draftButtonHiddenForBlankAddress() {
        QFETCH(QString, email);
        QFETCH(bool, shown);
        ApiClient api;
        AppSettingsService settings(api);
        QWidget window;
        auto* b = new DraftEmailButton(email, settings, &window);
        window.show();
        QCOMPARE(b->isShown(), shown);
        QCOMPARE(b->isVisible(), shown);
        if (shown) {
            QCOMPARE(b->toolTip(),
                     velmora::plainToolTip(QStringLiteral("Write to jo@acme.test (copied to the CRM)")));
            QCOMPARE(b->iconSize(), QSize(15, 15));
        } else {
            // A hidden button also has no size, so it leaves no gap beside its neighbours.
            QCOMPARE(b->size(), QSize(0, 0));
        }
    }

    // The copy recipient comes from the crm_cc_email entry served at /settings. That answer
    // arrives through the event loop, so the launcher is polled after the click.
    void draftButtonStartsAMailWithTheCrmCopy() {
        test::FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", QStringLiteral("/settings"),
                       QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("crm_cc_email")},
                                              {QStringLiteral("value"), QStringLiteral("crm@firm.test")}}});
        ApiClientOptions options;
        options.baseUrl = backend.baseUrl();
        ApiClient api(options);
        AppSettingsService settings(api);
        RecordingLauncher launcher;
        // The static pointer must not outlast this local launcher. The recorded URLs stay readable
        // after the pointer is cleared.
        UrlLauncher::setInstanceForTests(&launcher);
        QWidget window;
        auto* b = new DraftEmailButton(QStringLiteral(" jo@acme.test "), settings, &window);
        window.show();
        QTest::mouseClick(b, Qt::LeftButton);
        QTRY_COMPARE(launcher.opened.size(), 1);
        UrlLauncher::setInstanceForTests(nullptr);
        const QString url = launcher.opened.first().toString(QUrl::FullyEncoded);
        QVERIFY2(url.startsWith(QStringLiteral("mailto:jo%40acme.test")), qPrintable(url));
        QVERIFY2(url.endsWith(QStringLiteral("cc=crm%40firm.test")), qPrintable(url));
    }
};

QTEST_MAIN(TstCopyButtons)
#include "tst_copy_buttons.moc"
