// The recheck-domain dialog: the finder's candidates for the company name (or why there are
// none), filling the field from a candidate, the web search, and the outcome of each way of
// closing it.
#include "features/company/company_test_env.h"
#include "features/company/widgets/recheck_domain_dialog.h"
#include "features/company/widgets/web_link_dialog.h"
#include "web_test_env.h"

#include "velmora_design/velmora_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Used twice: as the company sent to the finder, and as the quoted phrase of the web search.
const QString kNameRecheckDomainDialog = QStringLiteral("Acme Widgets Ltd");

QString statusText(QDialog* dialog) {
    for (auto* l : dialog->findChildren<QLabel*>(QStringLiteral("candidatesStatus")))
        if (l->isVisibleTo(dialog)) return l->text();
    return QStringLiteral("<none>");
}

// Turns the visible candidates into "domain | detail" lines in the order findChildren gives them.
// The full text is read because the displayed one may be shortened to fit the width.
QStringList candidateRows(QDialog* dialog) {
    QStringList out;
    for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("domainCandidate"))) {
        if (!row->isVisibleTo(dialog)) continue;
        out.append(row->findChild<velmora::ElidedLabel*>(QStringLiteral("candidateDomain"))->fullText() +
                   QStringLiteral(" | ") +
                   row->findChild<velmora::ElidedLabel*>(QStringLiteral("candidateDetail"))->fullText());
    }
    return out;
}

// Turns an outcome into text that a data row can hold. No outcome means the dialog was closed
// without a decision, which is not the same as asking to clear the domain. "?" would show up if an
// outcome carried none of the three answers.
QString describe(const std::optional<RecheckDomainOutcome>& o) {
    if (!o) return QStringLiteral("nothing");
    if (o->noDomain) return QStringLiteral("no domain");
    if (o->clear) return QStringLiteral("clear");
    return QStringLiteral("website ") + o->website.value_or(QStringLiteral("?"));
}

}  // namespace

#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING
Q_DECLARE_METATYPE(std::optional<QString>)

#endif
class TstRecheckDomainDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<CompanyTestEnv> company;
    // Rebuilt for each data row, while company lives through the whole run and is just reset in
    // between.
    std::unique_ptr<WebUiEnv> env;

    // Waits until a dialog under the window exists and is visible. The search is repeated on each
    // poll, and null is returned on timeout, so a caller has to check before going on.
    RecheckDomainDialog* waitForDialog() {
        RecheckDomainDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = env->window->findChild<RecheckDomainDialog*>();
            return dialog && dialog->isVisible();
        });
        return shown ? dialog : nullptr;
    }
    // Starts the dialog and returns at once with the task. The test must keep that task, work the
    // dialog while it is pending, close it, and then await the outcome.
    QCoro::Task<std::optional<RecheckDomainOutcome>> open(std::optional<QString> current) {
        return showRecheckDomainDialog(env->window.get(), QPointer(company->repo.get()), kNameRecheckDomainDialog,
                                       std::move(current));
    }

private slots:
    void initTestCase() { company = std::make_unique<CompanyTestEnv>(); }
    // This destroys the environment through the smart pointer, unlike company->reset() in init(),
    // which calls the environment's own reset and keeps the object.
    void cleanupTestCase() { company.reset(); }
    // The company environment is reset before the window is built, so replies and requests from
    // the previous row do not reach this one.
    void init() {
        company->reset();
        env = std::make_unique<WebUiEnv>();
        env->window->show();
    }
    void cleanup() { env.reset(); }

    // What the candidates section shows for the finder's answer.
    void candidates_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status_text");
        QTest::addColumn<QStringList>("rows");
        // Covers three rules at once. A confidence of 0.4 is read as a fraction and shown as 40%,
        // while 92 is already a percentage. The higher match comes first. "ACME.co.uk" repeats the
        // first domain in other letters, so it is dropped despite its 99, and the earlier entry
        // keeps its 40%.
        QTest::newRow("best first, empty organisation shows the match alone")
            << 200 << QByteArray(R"({"candidates":[{"domain":"acme.co.uk","confidence":0.4,"organisation":""},
                                            {"domain":"acmewidgets.com","confidence":92,"organisation":"Acme Widgets"},
                                            {"domain":"ACME.co.uk","confidence":99}]})")
            << QStringLiteral("<none>")
            << QStringList{QStringLiteral("acmewidgets.com | 92% match · Acme Widgets"),
                           QStringLiteral("acme.co.uk | 40% match")};
        // An empty answer is not an error: the text tells the user what to do instead.
        QTest::newRow("none found")
            << 200 << QByteArray(R"({"candidates":[]})")
            << QStringLiteral(
                   "No domains found for this company name. Type one in or search Google "
                   "above.")
            << QStringList();
        // The backend's own message is placed inside the sentence, which adds the full stop.
        QTest::newRow("lookup failed")
            << 500 << QByteArray(R"({"message":"finder down"})")
            << QStringLiteral("Couldn’t look up domains: finder down.") << QStringList();
    }
    void candidates() {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, status_text);
        QFETCH(QStringList, rows);
        // The reply is held back for a moment so that the "Looking up domains…" status can be seen
        // before the result replaces it.
        company->backend.on("GET", QStringLiteral("/hunter/domain"),
                            FakeReply::json(QJsonDocument::fromJson(reply).object(), status)
                                .after(std::chrono::milliseconds(100)));
        auto task = open(std::nullopt);
        RecheckDomainDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->width(), 460);
        QCOMPARE(statusText(dialog), QStringLiteral("Looking up domains…"));
        // The status and rows are read only after loading has ended, since until then they still
        // describe the lookup in progress.
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(statusText(dialog), status_text);
        QCOMPARE(candidateRows(dialog), rows);
        const auto sent = company->backend.requestsTo("GET", QStringLiteral("/hunter/domain"));
        // Opening the dialog must cost one lookup and no more.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue(QStringLiteral("company")), kNameRecheckDomainDialog);
        // Typing and "No domain" stay available whatever the lookup gave.
        dialog->findChild<QPushButton*>(QStringLiteral("recheckNoDomain"))->click();
        QCOMPARE(describe(awaitTask(std::move(task))), QStringLiteral("no domain"));
    }

    // Tapping a suggestion fills the field (the dialog stays open); Save takes it as https.
    void pickSuggestion() {
        // The reply has no organisation, which is enough here, as the test needs just a row to
        // press.
        company->backend.onJson(
            "GET", QStringLiteral("/hunter/domain"),
            QJsonObject{{QStringLiteral("candidates"),
                         QJsonArray{QJsonObject{{QStringLiteral("domain"), QStringLiteral("acmewidgets.com")},
                                                {QStringLiteral("confidence"), 88}}}}});
        auto task = open(QStringLiteral("wrong.example"));
        RecheckDomainDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->domainField()->text(), QStringLiteral("wrong.example"));
        QWidget* row = nullptr;
        QTRY_VERIFY((row = dialog->findChild<QWidget*>(QStringLiteral("domainCandidate"))));
        // The row can exist before it is shown, and a click is meaningful only on a visible one,
        // so the two are awaited separately.
        QTRY_VERIFY(row->isVisible());
        // The press lands near the row's corner, away from its middle, to show that the row itself
        // reacts.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(dialog->domainField()->text(), QStringLiteral("acmewidgets.com"));
        // "acmewidgets.com" has 15 characters, so the cursor stands at the end, ready for further
        // typing.
        QCOMPARE(dialog->domainField()->cursorPosition(), 15);
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPushButton*>(QStringLiteral("recheckSave"))->click();
        QCOMPARE(describe(awaitTask(std::move(task))), QStringLiteral("website https://acmewidgets.com"));
    }

    // Each way of closing the dialog and what it answers.
    void outcomes_data() {
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<QString>("typed");  // replaces the field's text; "<keep>" leaves it
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("outcome");
        const std::optional<QString> none;
        const std::optional<QString> current(QStringLiteral("old.example"));
        QTest::newRow("bare domain saved as https") << none << "  acme.co.uk "
                                                    << "recheckSave"
                                                    << "website https://acme.co.uk";
        // An address that already has a scheme is taken whole: http is not raised to https, and
        // the path stays.
        QTest::newRow("http address kept") << current << "http://acme.co.uk/home"
                                           << "recheckSave"
                                           << "website http://acme.co.uk/home";
        QTest::newRow("Enter saves") << current << "acme.io"
                                     << "enter"
                                     << "website https://acme.io";
        QTest::newRow("current domain saved as it is") << current << "<keep>"
                                                       << "recheckSave"
                                                       << "website https://old.example";
        // There is no Clear button in this case, yet saving an empty field gives the same outcome
        // as pressing it.
        QTest::newRow("empty field saves as clear") << none << ""
                                                    << "recheckSave"
                                                    << "clear";
        QTest::newRow("Clear") << current << "<keep>"
                               << "recheckClear"
                               << "clear";
        // The typed text must not leak into the answer: "No domain" wins over whatever the field
        // holds.
        QTest::newRow("No domain") << current << "acme.io"
                                   << "recheckNoDomain"
                                   << "no domain";
        QTest::newRow("Cancel") << current << "acme.io"
                                << "recheckCancel"
                                << "nothing";
        QTest::newRow("dismissed") << current << "acme.io"
                                   << "escape"
                                   << "nothing";
    }
    void outcomes() {
        QFETCH(std::optional<QString>, current);
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QString, outcome);
        // An empty object is enough of an answer here, because these rows are about closing the
        // dialog and not about candidates.
        company->backend.onJson("GET", QStringLiteral("/hunter/domain"), QJsonObject{});
        auto task = open(current);
        RecheckDomainDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->domainField()->text(), current.value_or(QString()));
        // "Clear" only when there is a domain to clear.
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("recheckClear")) != nullptr,
                 current.has_value());
        // The marker is needed because an empty string is itself a case to test: it empties the
        // field, while "<keep>" leaves the current domain in place.
        if (typed != QLatin1String("<keep>")) dialog->domainField()->setText(typed);
        // Two actions are key presses: Return goes to the field, Escape to the dialog. Any other
        // action is the object name of the button to click.
        if (action == QLatin1String("enter"))
            QTest::keyClick(dialog->domainField(), Qt::Key_Return);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->findChild<QPushButton*>(action)->click();
        QCOMPARE(describe(awaitTask(std::move(task))), outcome);
    }

    // A typed address with another scheme is refused in place; the dialog stays open.
    void refusesOtherSchemes() {
        company->backend.onJson("GET", QStringLiteral("/hunter/domain"), QJsonObject{});
        auto task = open(std::nullopt);
        RecheckDomainDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        dialog->domainField()->setText(QStringLiteral("javascript:alert(1)"));
        QTest::keyClick(dialog->domainField(), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        auto* error = dialog->findChild<QLabel*>(QStringLiteral("domainFieldError"));
        QVERIFY(error->isVisible());
        // The expected words come from the shared function, so the dialog and the test cannot
        // drift apart.
        QCOMPARE(error->text(), refusedLinkMessage());
        // The refusal left the task pending, so the dialog still has to be closed before the
        // outcome can be awaited.
        dialog->findChild<QPushButton*>(QStringLiteral("recheckCancel"))->click();
        QCOMPARE(describe(awaitTask(std::move(task))), QStringLiteral("nothing"));
    }

    // The web search: the quoted name, "official website", and the current domain excluded.
    void searchesTheWeb() {
        company->backend.onJson("GET", QStringLiteral("/hunter/domain"), QJsonObject{});
        auto task = open(QStringLiteral("wrong.example"));
        RecheckDomainDialog* dialog = waitForDialog();
        QVERIFY(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("searchWebsite"))->click();
        // The launcher in the test environment records the address, which lets the query be
        // examined.
        QCOMPARE(env->launcher.opened.size(), 1);
        // The name's quotes and spaces are percent-encoded in the address, so the value is fully
        // decoded before comparing. The leading minus is what leaves wrong.example out of the
        // results.
        QCOMPARE(QUrlQuery(env->launcher.opened[0]).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("\"Acme Widgets Ltd\" official website -wrong.example"));
        QVERIFY(dialog->isVisible());
        // Searching does not answer the dialog, so it is rejected here to let the task end. That
        // counts as no decision, like Cancel.
        dialog->reject();
        QCOMPARE(describe(awaitTask(std::move(task))), QStringLiteral("nothing"));
    }

    // The next-answer hook answers for the dialog, and asks the backend nothing.
    void nextAnswerHook() {
        velmora::DialogAnswers::setNextAnswer(QVariant::fromValue(RecheckDomainOutcome::none()));
        QCOMPARE(describe(awaitTask(open(std::nullopt))), QStringLiteral("no domain"));
        // A queued value that is not an outcome stands for a dialog closed without a choice, so
        // the result is "nothing".
        velmora::DialogAnswers::setNextAnswer(QVariant(false));
        QCOMPARE(describe(awaitTask(open(std::nullopt))), QStringLiteral("nothing"));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Company domain"));
        // init() has reset the backend, so its request list covers this test alone. Two answered
        // dialogs must have left it empty, with no domain lookup.
        QVERIFY(company->backend.requests().isEmpty());
    }
};

QTEST_MAIN(TstRecheckDomainDialog)
#include "tst_recheck_domain_dialog.moc"
