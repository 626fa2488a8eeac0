/*
 * Checks the functions that turn websites, phone numbers, email addresses and searches into links
 * and open them. A recording launcher takes the place of the real one, so a test reads the exact
 * addresses that would have been opened and decides whether opening succeeds, is refused or
 * throws. The functions return an optional message: none means there is nothing to tell the user.
 * Mail drafts also read a copy address from the settings service, which fetches it through a
 * client from a fake backend. init() builds this chain anew for each test and cleanup() takes it
 * down in reverse.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "recording_url_launcher.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/link_launcher.h"
#include "core/settings/app_settings_service.h"

#include "kelvanto/build_config.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

enum class Answer { opened, refused, throws };

// Makes the recorder open, refuse, or fail with an error.
void answerWith(RecordingUrlLauncher& launcher, Answer answer) {
    // For a throwing answer the result is false as well, but the hook set below is what makes the
    // launch fail.
    launcher.result = answer == Answer::opened;
    // Cleared first, so that switching from throwing to another answer does not leave the old hook
    // in place.
    launcher.onOpen = nullptr;
    if (answer == Answer::throws)
        launcher.onOpen = [](const QUrl&) { throw std::runtime_error("no handler for this address"); };
}
using Action = std::function<std::optional<QString>()>;
// Returned both when a link was opened and when there was nothing to open; tests tell the two
// apart by the recorder's list.
const std::optional<QString> kNone;

// Builds the reply of the settings endpoint with a single entry. The value is any JSON value, so a
// row can send a text, an empty text or null.
QJsonObject settingsWithCc(const QJsonValue& cc) {
    return QJsonObject{
        {QStringLiteral("settings"),
         QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("crm_cc_email")},
                                {QStringLiteral("value"), cc},
                                {QStringLiteral("label"), QStringLiteral("CRM copy address")}}}}};
}

QString searchTerms(const QUrl& url) {
    // Decoding fully lets the rows state the search terms as plain text. A raw "&" or "#" in the
    // address would cut the value short and fail the comparison.
    return QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

}  // namespace

// Holds what each test needs, in order of dependence: the settings service uses the client, and
// the client talks to the fake backend. The launcher is reached through a global instance, because
// functions such as openTel() take only their text.
class TestLinkLauncher : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordingUrlLauncher> launcher;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppSettingsService> settings;

private slots:
    void init() {
        ErrorLog::resetForTests();
        launcher = std::make_unique<RecordingUrlLauncher>();
        UrlLauncher::setInstanceForTests(launcher.get());
        backend = std::make_unique<FakeBackend>();
        // If the fake cannot start, the failure in init() keeps the test from running against
        // nothing.
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        o.receiveTimeout = 2s;
        o.connectTimeout = 2s;
        api = std::make_unique<ApiClient>(o);
        // A new service for each test starts with nothing cached, which the request counts of 0
        // and 1 in the draft tests rely on.
        settings = std::make_unique<AppSettingsService>(*api);
        // The default copy address; tests that need another one set the reply again before the
        // first draft.
        backend->onJson("GET", QStringLiteral("/settings"),
                        settingsWithCc(QStringLiteral("crm@kelvanto.example")));
    }
    void cleanup() {
        // The service goes before the client it refers to, and the client before the backend it
        // talks to.
        settings.reset();
        api.reset();
        backend.reset();
        // The global pointer is cleared while the recorder still exists, so it does not point at a
        // destroyed object.
        UrlLauncher::setInstanceForTests(nullptr);
        launcher.reset();
    }

    void websiteUri_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("expected");  // empty: none
        QTest::newRow("bare domain") << std::optional<QString>(QStringLiteral("acme.co.uk"))
                                     << QStringLiteral("https://acme.co.uk");
        QTest::newRow("blanks around") << std::optional<QString>(QStringLiteral("  www.acme.co.uk/about "))
                                       << QStringLiteral("https://www.acme.co.uk/about");
        QTest::newRow("http kept") << std::optional<QString>(QStringLiteral("http://acme.co.uk"))
                                   << QStringLiteral("http://acme.co.uk");
        QTest::newRow("https kept") << std::optional<QString>(QStringLiteral("https://acme.co.uk/x?y=1"))
                                    << QStringLiteral("https://acme.co.uk/x?y=1");
        QTest::newRow("only blanks") << std::optional<QString>(QStringLiteral("   ")) << QString();
        QTest::newRow("none") << kNone << QString();
        // Trimming only helps at the ends. A blank inside stays in the host, which makes the
        // address invalid.
        QTest::newRow("blank in host")
            << std::optional<QString>(QStringLiteral("acme ltd.co.uk")) << QString();
    }
    void websiteUri() {
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, expected);
        // Qualified because the test slot has the same name and would hide the free function.
        const auto url = kelvanto::websiteUri(text);
        if (expected.isEmpty()) {
            QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        } else {
            QVERIFY(url);
            QCOMPARE(url->toString(), expected);
        }
    }

    // Whatever the text, the address is a web address: a capitalised or foreign scheme only gets
    // "https://" in front (and may then not parse).
    void websiteUriIsAlwaysWeb_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://acme.co.uk") << true;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:jo@acme.co.uk") << true;
    }
    void websiteUriIsAlwaysWeb() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        const auto url = kelvanto::websiteUri(text);
        QCOMPARE(url.has_value(), parses);
        // For a row that is not meant to parse, having no address is the whole result.
        if (!url) return;
        QCOMPARE(url->scheme(), QStringLiteral("https"));
        QVERIFY(url->toString().startsWith(QLatin1String("https://")));
        QVERIFY(!url->host().isEmpty());
    }

    void openWebsiteOpensTheAddress() {
        QCOMPARE(openWebsite(QStringLiteral(" acme.co.uk ")), kNone);
        // Comparing the whole list also shows that the address was opened just once.
        QCOMPARE(launcher->opened, QList<QUrl>{QUrl(QStringLiteral("https://acme.co.uk"))});
    }

    // mailto and tel links keep the address or number as one part: "?", "&", "#" and "," cannot add
    // parameters or recipients.
    void encodedLinks_data() {
        // Chooses the function under test: openEmail() if true, openTel() if false.
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plain address")
            << true << QStringLiteral("  jo@acme.co.uk ") << QByteArray("mailto:jo@acme.co.uk");
        // The "?", "=" and "&" become %3F, %3D and %26, so the bcc stays part of the address. The
        // "@" is left as it is.
        QTest::newRow("address with query")
            << true << QStringLiteral("jo@acme.co.uk?bcc=spy@evil.example&subject=x")
            << QByteArray("mailto:jo@acme.co.uk%3Fbcc%3Dspy@evil.example%26subject%3Dx");
        QTest::newRow("address with fragment")
            << true << QStringLiteral("jo@acme.co.uk#x") << QByteArray("mailto:jo@acme.co.uk%23x");
        // A raw comma separates recipients in a mailto link, so it has to be encoded as %2C.
        QTest::newRow("address with comma") << true << QStringLiteral("jo@acme.co.uk,spy@evil.example")
                                            << QByteArray("mailto:jo@acme.co.uk%2Cspy@evil.example");
        // Outer blanks are trimmed and inner ones become %20. The leading "+" is kept, since it
        // belongs to the number.
        QTest::newRow("number with blanks")
            << false << QStringLiteral(" +44 20 7946 0958 ") << QByteArray("tel:+44%2020%207946%200958");
        QTest::newRow("number with query") << false << QStringLiteral("01632 960001?call=1#x")
                                           << QByteArray("tel:01632%20960001%3Fcall%3D1%23x");
    }
    void encodedLinks() {
        QFETCH(bool, email);
        QFETCH(QString, input);
        QFETCH(QByteArray, encoded);
        QCOMPARE(email ? openEmail(input) : openTel(input), kNone);
        QCOMPARE(launcher->opened.size(), 1);
        const QUrl url = launcher->opened.first();
        QCOMPARE(url.toEncoded(), encoded);
        QCOMPARE(url.scheme(), email ? QStringLiteral("mailto") : QStringLiteral("tel"));
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());
        // Decoding the path gives back the whole trimmed input, so nothing was dropped to make the
        // link valid.
        QCOMPARE(url.path(QUrl::FullyDecoded), input.trimmed());
    }

    // Blank input opens nothing and has nothing to say.
    void blankInputOpensNothing_data() {
        // Rows hold a function to call later, not its result: the data function runs before init()
        // has put the recorder in place.
        QTest::addColumn<Action>("action");
        QTest::newRow("website") << Action([] { return openWebsite(QStringLiteral("  ")); });
        // This text is not blank, but no address can be made from it. It is treated like blank
        // input, without a message.
        QTest::newRow("unparsable website") << Action([] { return openWebsite(QStringLiteral("acme ltd")); });
        QTest::newRow("tel") << Action([] { return openTel(QStringLiteral(" ")); });
        QTest::newRow("email") << Action([] { return openEmail(QString()); });
    }
    void blankInputOpensNothing() {
        QFETCH(Action, action);
        QCOMPARE(action(), kNone);
        QVERIFY(launcher->opened.isEmpty());
    }

    // A refused launch and a launcher error give the same message; nothing is logged.
    void launchFailureMessages_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("message");
        // The website message repeats the text as typed, so it has two blanks after "open" and one
        // at the end. The tel and email messages use the trimmed text.
        QTest::newRow("website, untrimmed text")
            << Action([] { return openWebsite(QStringLiteral(" acme.co.uk ")); })
            << QStringLiteral("Could not open  acme.co.uk ");
        QTest::newRow("tel, trimmed number")
            << Action([] { return openTel(QStringLiteral("  01632 960001 ")); })
            << QStringLiteral("Could not dial 01632 960001");
        QTest::newRow("email, trimmed address")
            << Action([] { return openEmail(QStringLiteral(" jo@acme.co.uk")); })
            << QStringLiteral("Could not open jo@acme.co.uk");
        QTest::newRow("linkedin") << Action([] { return checkLinkedin(QStringLiteral("Acme Ltd")); })
                                  << QStringLiteral("Could not open the search");
        QTest::newRow("domain search")
            << Action([] { return searchCompanyDomain(QStringLiteral("Acme Ltd")); })
            << QStringLiteral("Could not open the search");
    }
    void launchFailureMessages() {
        QFETCH(Action, action);
        QFETCH(QString, message);
        // Both kinds of failure must give the same words, so callers need not know which one
        // happened.
        for (const Answer answer : {Answer::refused, Answer::throws}) {
            answerWith(*launcher, answer);
            QCOMPARE(action(), std::optional<QString>(message));
        }
        // The recorder lists an attempt even if it is refused or throws, so two failures leave two
        // entries.
        QCOMPARE(launcher->opened.size(), 2);
        // The same action then succeeds without a message, so an earlier failure leaves nothing
        // behind.
        answerWith(*launcher, Answer::opened);
        QCOMPARE(action(), kNone);
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    void searchAddresses_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("terms");
        // The company is the first argument, but the name comes first in the search. Each is
        // trimmed and quoted as a phrase of its own.
        QTest::newRow("linkedin: name and company")
            << linkedinSearchUri(QStringLiteral(" Acme Ltd "), QStringLiteral(" Jo Bloggs "))
            << QStringLiteral(R"(site:linkedin.com/in "Jo Bloggs" "Acme Ltd")");
        // A blank part is left out together with its quotes, so the search has no empty phrase.
        QTest::newRow("linkedin: blank name")
            << linkedinSearchUri(QStringLiteral("Acme Ltd"), QStringLiteral("  "))
            << QStringLiteral(R"(site:linkedin.com/in "Acme Ltd")");
        QTest::newRow("linkedin: name only") << linkedinSearchUri(QString(), QStringLiteral("Jo Bloggs"))
                                             << QStringLiteral(R"(site:linkedin.com/in "Jo Bloggs")");
        QTest::newRow("linkedin: neither")
            << linkedinSearchUri(QStringLiteral("  ")) << QStringLiteral("site:linkedin.com/in");
        // The excluded word is trimmed before the minus is put in front; a blank between them
        // would stop it from being an exclusion.
        QTest::newRow("domain: excluded word")
            << domainSearchUri(QStringLiteral("Acme Ltd"), QStringLiteral(" acme.com "))
            << QStringLiteral(R"("Acme Ltd" official website -acme.com)");
        QTest::newRow("domain: blank excluded word")
            << domainSearchUri(QStringLiteral("Acme Ltd"), QStringLiteral("   "))
            << QStringLiteral(R"("Acme Ltd" official website)");
        // Unlike the LinkedIn search, this one keeps the quotes around an empty company.
        QTest::newRow("domain: empty company")
            << domainSearchUri(QString()) << QStringLiteral(R"("" official website)");
        // Unencoded, the "&" would start another parameter and the "#" a fragment.
        QTest::newRow("domain: reserved characters") << domainSearchUri(QStringLiteral("A&B+C #1 Ltd"))
                                                     << QStringLiteral(R"("A&B+C #1 Ltd" official website)");
    }
    void searchAddresses() {
        QFETCH(QUrl, url);
        QFETCH(QString, terms);
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        // The expected host comes from the build configuration, so changing it there does not
        // break this test.
        QCOMPARE(url.host(), QString::fromUtf8(build::webSearchHost));
        QCOMPARE(url.path(), QStringLiteral("/search"));
        QVERIFY(!url.hasFragment());
        const QUrlQuery query(url);
        // A second item would mean that part of the search text had leaked out of "q".
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(searchTerms(url), terms);
    }

    void searchesOpenTheirAddress() {
        QCOMPARE(checkLinkedin(QStringLiteral("Acme Ltd"), QStringLiteral("Jo Bloggs")), kNone);
        QCOMPARE(searchCompanyDomain(QStringLiteral("Acme Ltd"), QStringLiteral("acme.com")), kNone);
        // The builders give the expected values here, as searchAddresses already checks what they
        // build. This test adds that both arguments are passed on and the order of opening.
        QCOMPARE(launcher->opened,
                 (QList<QUrl>{linkedinSearchUri(QStringLiteral("Acme Ltd"), QStringLiteral("Jo Bloggs")),
                              domainSearchUri(QStringLiteral("Acme Ltd"), QStringLiteral("acme.com"))}));
    }

    // Recipients trimmed, blanks and repeats dropped, each one encoded; the CRM copy address in cc.
    void draftEmailAddresses_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QJsonValue>("cc");
        QTest::addColumn<QByteArray>("encoded");
        const QJsonValue crm(QStringLiteral("crm@kelvanto.example"));
        // The second address equals the first only after trimming, so trimming has to come before
        // repeats are dropped.
        QTest::newRow("repeat and blank")
            << QStringList{QStringLiteral("jo@acme.co.uk"), QStringLiteral(" jo@acme.co.uk"), QString()}
            << crm << QByteArray("mailto:jo%40acme.co.uk?cc=crm%40kelvanto.example");
        // The recipients keep their order and are not sorted. Repeats are matched by exact case,
        // so "B@" stays beside "b@". The commas between recipients are real separators and remain
        // unencoded.
        QTest::newRow("two recipients in order")
            << QStringList{QStringLiteral("b@acme.co.uk"), QStringLiteral("a@acme.co.uk"),
                           QStringLiteral("B@acme.co.uk")}
            << crm
            << QByteArray("mailto:b%40acme.co.uk,a%40acme.co.uk,B%40acme.co.uk?cc=crm%40kelvanto.example");
        // Drafts encode the "@" too, as %40, unlike openEmail(). The only raw "?" is the one that
        // starts the cc.
        QTest::newRow("address cannot add parameters")
            << QStringList{QStringLiteral("jo@acme.co.uk?bcc=spy@evil.example&x=1#y")} << crm
            << QByteArray(
                   "mailto:jo%40acme.co.uk%3Fbcc%3Dspy%40evil.example%26x%3D1%23y?cc=crm%40kelvanto.example");
        QTest::newRow("copy address trimmed")
            << QStringList{QStringLiteral("jo@acme.co.uk")}
            << QJsonValue(QStringLiteral("  crm@kelvanto.example "))
            << QByteArray("mailto:jo%40acme.co.uk?cc=crm%40kelvanto.example");
        // The copy address is encoded like a recipient: its "&" becomes %26, so a setting cannot
        // add a bcc.
        QTest::newRow("copy address encoded")
            << QStringList{QStringLiteral("jo@acme.co.uk")}
            << QJsonValue(QStringLiteral("crm@kelvanto.example&bcc=x@y.z"))
            << QByteArray("mailto:jo%40acme.co.uk?cc=crm%40kelvanto.example%26bcc%3Dx%40y.z");
        QTest::newRow("empty copy address") << QStringList{QStringLiteral("jo@acme.co.uk")}
                                            << QJsonValue(QString()) << QByteArray("mailto:jo%40acme.co.uk");
        QTest::newRow("blank copy address")
            << QStringList{QStringLiteral("jo@acme.co.uk")} << QJsonValue(QStringLiteral("   "))
            << QByteArray("mailto:jo%40acme.co.uk");
        // A default QJsonValue is null, so the entry is there but has no text. The cc is left out
        // altogether, with no empty "cc=".
        QTest::newRow("no copy address") << QStringList{QStringLiteral("jo@acme.co.uk")} << QJsonValue()
                                         << QByteArray("mailto:jo%40acme.co.uk");
    }
    void draftEmailAddresses() {
        QFETCH(QStringList, addresses);
        QFETCH(QJsonValue, cc);
        QFETCH(QByteArray, encoded);
        // Replaces the default set in init(). It has to happen before the draft, which reads the
        // settings once and caches them.
        backend->onJson("GET", QStringLiteral("/settings"), settingsWithCc(cc));
        QCOMPARE(awaitTask(draftEmail(settings.get(), addresses)), kNone);
        QCOMPARE(launcher->opened.size(), 1);
        const QUrl url = launcher->opened.first();
        // The encoded bytes are compared because a decoded form could hide a missing escape.
        QCOMPARE(url.toEncoded(), encoded);
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QVERIFY(!url.hasFragment());
    }

    void draftEmailWithoutAddresses() {
        const auto message = awaitTask(draftEmail(settings.get(), {QStringLiteral("  "), QString()}));
        QCOMPARE(message, std::optional<QString>(QStringLiteral("No email address held for this contact")));
        QVERIFY(launcher->opened.isEmpty());
        // The list is found to be empty before the settings are read, so no request is made.
        QCOMPARE(backend->count("GET", QStringLiteral("/settings")), 0);
    }

    // Settings that cannot be read only drop the cc.
    void draftEmailWhenSettingsFail() {
        backend->onJson("GET", QStringLiteral("/settings"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Down")}}, 503);
        // The user gets no message about the missing copy address; the draft opens without it.
        QCOMPARE(awaitTask(draftEmail(settings.get(), {QStringLiteral("jo@acme.co.uk")})), kNone);
        QCOMPARE(launcher->opened.size(), 1);
        QCOMPARE(launcher->opened.first().toEncoded(), QByteArray("mailto:jo%40acme.co.uk"));
    }

    void draftEmailRefused() {
        answerWith(*launcher, Answer::refused);
        // The blank entry is skipped, and of the two usable addresses the message names only the
        // first, trimmed.
        const auto message = awaitTask(draftEmail(
            settings.get(), {QString(), QStringLiteral(" jo@acme.co.uk "), QStringLiteral("al@acme.co.uk")}));
        QCOMPARE(message,
                 std::optional<QString>(QStringLiteral("Could not open a mail draft for jo@acme.co.uk")));
    }

    // A launcher error is not turned into a message: it reaches whoever started the draft.
    void draftEmailLauncherErrorPropagates() {
        answerWith(*launcher, Answer::throws);
        // The awaited draft has to end in this exception. The other link functions turn the same
        // error into a message, as launchFailureMessages shows.
        const auto e =
            awaitFailure<std::runtime_error>(draftEmail(settings.get(), {QStringLiteral("jo@acme.co.uk")}));
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("no handler for this address"));
    }

    // The copy address is read once and then served from the team settings' cache.
    void draftEmailReusesTheSettings() {
        awaitTask(draftEmail(settings.get(), {QStringLiteral("a@acme.co.uk")}));
        awaitTask(draftEmail(settings.get(), {QStringLiteral("b@acme.co.uk")}));
        // Two drafts lead to one request, so the second took the copy address from the cache. Both
        // were still opened.
        QCOMPARE(backend->count("GET", QStringLiteral("/settings")), 1);
        QCOMPARE(launcher->opened.size(), 2);
    }
};

// Nothing here needs a window; the core application provides the event loop for the requests to
// the fake backend.
QTEST_GUILESS_MAIN(TestLinkLauncher)
#include "tst_link_launcher.moc"
