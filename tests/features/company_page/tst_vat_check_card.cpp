// The VAT check card against the fake backend: which entries are sent, every outcome and failure
// as the user reads it, names that differ from the register's, and the busy state.
#include "features/company/company_test_env.h"
#include "features/company/widgets/vat_check_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// The wildcard answers for whatever number is sent, so the tests that care about the number
// compare the recorded path instead.
const QString kRoute = QStringLiteral("/vat/check/*");

// Gathers the texts of the labels with this name in the order findChildren gives them, leaving out
// hidden and empty ones. isHidden() asks for the label's own state, which works although the tests
// never show the card; isVisible() would be false for each label.
QStringList texts(const QWidget* root, const QString& name) {
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>(name))
        if (!l->isHidden() && !l->text().isEmpty()) out.append(l->text());
    return out;
}

// Gives an empty string both for a missing banner and for one without a text label. Tests that
// need a banner to be gone therefore look for the widget itself.
QString bannerText(const VatCheckCard& card, const QString& banner) {
    const QWidget* b = card.findChild<QWidget*>(banner);
    if (!b) return {};
    // Looks inside the given banner, not the whole card, because the result banner and the message
    // banner use the same name for their text label.
    const QLabel* l = b->findChild<QLabel*>(QStringLiteral("vatBannerText"));
    return l ? l->text() : QString();
}

}  // namespace

class TstVatCheckCard : public QObject {
    Q_OBJECT
    std::unique_ptr<CompanyTestEnv> env;
    // Made anew for each data row. It is declared after env and so destroyed before it, which
    // matters because it works with a repository that env owns.
    std::unique_ptr<VatCheckCard> card;

    // Types `entry`, presses "Check" and waits for the answer (or for the refusal).
    void run(const QString& entry) {
        card->field()->setText(entry);
        // Connected before the click, since a check that ends within the click would otherwise
        // signal before the spy listens.
        QSignalSpy finished(card.get(), &VatCheckCard::checkFinished);
        card->checkButton()->click();
        // A refused entry leaves the card idle when click() returns, and waiting then would run
        // into the time limit. The wait is therefore for a request that is under way, at most ten
        // seconds.
        if (card->isBusy()) QVERIFY(finished.wait(10000));
    }

private slots:
    // One environment serves the whole run, and init() resets it before each row.
    void initTestCase() { env = std::make_unique<CompanyTestEnv>(); }
    void init() {
        // Comes before the card is built, because tests count requests from zero and set their own
        // replies.
        env->reset();
        card = std::make_unique<VatCheckCard>(QPointer<BackendCompanyRepository>(env->repo.get()),
                                              QStringLiteral("NORTHFIELD ENERGY LTD"));
    }
    // The card goes after each row, so none is left when cleanupTestCase() takes the environment
    // and its repository away.
    void cleanup() { card.reset(); }
    void cleanupTestCase() { env.reset(); }

    void fieldTakesDigitsAndBlanksOnly() {
        // Sent as single key presses, because the filter works on typing. The letters and the dash
        // are dropped one by one while blanks and digits pass, which is why the result starts with
        // the blank that followed "GB".
        QTest::keyClicks(card->field(), QStringLiteral("GB 123-45x6"));
        QCOMPARE(card->field()->text(), QStringLiteral(" 123456"));
    }

    void whatIsSent_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("sent");  // empty: refused, nothing sent
        // Blanks may stand anywhere in the entry and are taken out before the path is built: "123
        // 4567 89" is sent as 123456789.
        QTest::newRow("nine digits with blanks") << "123 4567 89"
                                                 << "/vat/check/123456789";
        QTest::newRow("twelve digits, branch suffix") << "123456789012"
                                                      << "/vat/check/123456789012";
        // Ten and eight digits lie on either side of the accepted nine. A check for "at least
        // nine" or "at most twelve" digits alone would let the first of them through.
        QTest::newRow("ten digits") << "1234567890" << QString();
        QTest::newRow("eight digits") << "12345678" << QString();
        // Blanks alone count as no digits and get the same refusal as a wrong length.
        QTest::newRow("nothing") << "   " << QString();
    }
    void whatIsSent() {
        QFETCH(QString, entry);
        QFETCH(QString, sent);
        // The reply is set for the refused rows too, so a request sent by mistake would be
        // answered and counted like an ordinary one.
        env->backend.onJson("GET", kRoute,
                            QJsonObject{{QStringLiteral("outcome"), QStringLiteral("approved")}});
        run(entry);
        if (sent.isEmpty()) {
            QCOMPARE(env->backend.requests().size(), 0);
            QCOMPARE(card->message(), std::optional<QString>(QStringLiteral(
                                          "A UK VAT number is 9 digits (or 12 with a branch suffix).")));
            // The message is held by the card and also shown in a banner; both have to say the
            // same.
            QCOMPARE(bannerText(*card, QStringLiteral("vatMessage")), *card->message());
            QCOMPARE(card->field()->text(), entry);  // kept for correcting
        } else {
            QCOMPARE(env->backend.requests().size(), 1);
            QCOMPARE(env->backend.last().path, sent);
            QVERIFY(!card->message());
        }
    }

    void outcomes_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("banner");
        // The server's own wording wins when it sends one. The row after this has none and gets
        // the card's default text.
        QTest::newRow("approved with status text")
            << QByteArray(R"({"outcome":"approved","statusText":"VAT number is valid"})")
            << "VAT number is valid";
        QTest::newRow("approved without status text")
            << QByteArray(R"({"outcome":"approved"})") << "Registered for VAT";
        QTest::newRow("not found") << QByteArray(R"({"outcome":"notFound"})")
                                   << "HMRC has no record of this VAT number.";
        QTest::newRow("not found with a message")
            << QByteArray(R"({"outcome":"notFound","errorMessage":"Unknown number"})") << "Unknown number";
        QTest::newRow("invalid format")
            << QByteArray(R"({"outcome":"invalidFormat"})") << "That isn’t a valid VAT number format.";
        // This error is an outcome inside a successful reply, so it is shown as a result. A failed
        // request takes the other way and is tested in failures().
        QTest::newRow("error") << QByteArray(R"({"outcome":"error"})") << "The check couldn’t be completed.";
        QTest::newRow("error with a message")
            << QByteArray(R"({"outcome":"error","errorMessage":"HMRC is down"})") << "HMRC is down";
    }
    void outcomes() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, banner);
        env->backend.on("GET", kRoute, FakeReply::text(reply, 200, "application/json"));
        run(QStringLiteral("123456789"));
        // Each outcome in the table, "error" and "invalidFormat" included, counts as a result. The
        // message banner must not exist beside it.
        QVERIFY(card->result());
        QCOMPARE(bannerText(*card, QStringLiteral("vatResult")), banner);
        QVERIFY(!card->findChild<QWidget*>(QStringLiteral("vatMessage")));
    }

    void approvedDetails() {
        // The processing time has a zero offset, so 10:30 in the reply is 10:30 on the card.
        env->backend.onJson("GET", kRoute, jsonObject(R"({"outcome":"approved","name":"NORTHFIELD ENERGY LTD",
                                "address":"1 High St, Leeds","consultationNumber":"ABC-123",
                                "processingDate":"2024-03-05T10:30:00+00:00"})"));
        run(QStringLiteral("123456789"));
        // Name, address, consultation number and time share one label name, so this list checks
        // their order as well as their texts.
        QCOMPARE(texts(card.get(), QStringLiteral("vatValue")),
                 (QStringList{QStringLiteral("NORTHFIELD ENERGY LTD"), QStringLiteral("1 High St, Leeds"),
                              QStringLiteral("ABC-123"), QStringLiteral("5 Mar 2024 · 10:30")}));
        QCOMPARE(texts(card.get(), QStringLiteral("vatHint")),
                 QStringList{QStringLiteral("HMRC’s proof that this check was made")});
        QVERIFY(texts(card.get(), QStringLiteral("vatMismatch")).isEmpty());
    }

    void approvedWithoutConsultationNumber() {
        // The reply lacks the address, the consultation number and the date. Their rows must not
        // be built at all, as the checks look for the widget and not for its visibility. The hint
        // explains the consultation number and goes with it.
        env->backend.onJson("GET", kRoute,
                            jsonObject(R"({"outcome":"approved","name":"NORTHFIELD ENERGY"})"));
        run(QStringLiteral("123456789"));
        QVERIFY(!card->findChild<QWidget*>(QStringLiteral("vatConsultation")));
        QVERIFY(texts(card.get(), QStringLiteral("vatHint")).isEmpty());
        QVERIFY(!card->findChild<QWidget*>(QStringLiteral("vatAddress")));
        QVERIFY(card->findChild<QWidget*>(QStringLiteral("vatName")));
    }

    // A name is flagged when, after case and punctuation are evened out, neither name contains the
    // other.
    void nameMismatch_data() {
        QTest::addColumn<QString>("registerName");
        QTest::addColumn<QString>("hmrcName");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("neither contains the other") << "DEZAVAZIZA VUVARE DODOZUD"
                                                    << "NORTHFIELD ENERGY LTD" << true;
        QTest::newRow("HMRC name inside the register name") << "NORTHFIELD ENERGY LTD"
                                                            << "NORTHFIELD ENERGY" << false;
        QTest::newRow("register name inside the HMRC name") << "Northfield"
                                                            << "NORTHFIELD ENERGY LTD" << false;
        // Without case and punctuation both sides read as the same four words, so there is no
        // warning.
        QTest::newRow("case and punctuation ignored") << "Northfield-Energy (Leeds) Ltd."
                                                      << "NORTHFIELD ENERGY LEEDS LTD" << false;
        // Short and long company forms are not treated as equal: "LTD" is no part of "LIMITED", so
        // neither name contains the other and the user is asked to look.
        QTest::newRow("LTD against LIMITED") << "NORTHFIELD ENERGY LTD"
                                             << "NORTHFIELD ENERGY LIMITED" << true;
        // A name with nothing to compare gives no warning. The same holds for the next row, where
        // the other name has only punctuation.
        QTest::newRow("blank register name") << "  "
                                             << "NORTHFIELD ENERGY LTD" << false;
        QTest::newRow("HMRC name with nothing to compare") << "NORTHFIELD ENERGY LTD"
                                                           << "—&—" << false;
    }
    void nameMismatch() {
        QFETCH(QString, registerName);
        QFETCH(QString, hmrcName);
        QFETCH(bool, flagged);
        // Replaces the name given in init() and has to come before the check whose answer is
        // compared with it.
        card->setCompanyName(registerName);
        env->backend.onJson("GET", kRoute,
                            QJsonObject{{QStringLiteral("outcome"), QStringLiteral("approved")},
                                        {QStringLiteral("name"), hmrcName}});
        run(QStringLiteral("123456789"));
        const QStringList warning = texts(card.get(), QStringLiteral("vatMismatch"));
        QCOMPARE(!warning.isEmpty(), flagged);
        if (flagged)
            QCOMPARE(warning,
                     QStringList{QStringLiteral("Differs from the Companies House name — worth checking.")});
        // Each detail row names its value label "vatValue", so the search starts from the name
        // row. That row has to exist in each case here, also for a name of punctuation only.
        const auto* value = card->findChild<QWidget*>(QStringLiteral("vatName"))
                                ->findChild<QLabel*>(QStringLiteral("vatValue"));
        // The tone of the value has to agree with the warning: both appear together or not at all.
        QCOMPARE(value->property("velmoraTone").toString(),
                 flagged ? QStringLiteral("error") : QStringLiteral("onSurface"));
    }

    void failures_data() {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // This status has a text of its own, and the backend's message is left out. Other failures
        // put the reason after a common first sentence.
        QTest::newRow("503: not configured") << true << QByteArray(R"({"message":"no HMRC key"})") << 503
                                             << "The VAT check isn’t configured on the server yet.";
        QTest::newRow("other status: the backend's message")
            << true << QByteArray(R"({"message":"HMRC timed out"})") << 502
            << "The VAT check couldn’t be completed. HMRC timed out";
        // The status and body are placeholders in this row, as no reply is ever given.
        QTest::newRow("server not reached") << false << QByteArray() << 0
                                            << "The VAT check couldn’t be completed. The server refused the "
                                               "connection.";
    }
    void failures() {
        QFETCH(bool, reachable);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Replaces the card from init() with one on a repository whose server does not answer. The
        // company name plays no part, since no result arrives to compare.
        if (!reachable)
            card = std::make_unique<VatCheckCard>(QPointer<BackendCompanyRepository>(env->downRepo.get()),
                                                  QStringLiteral("X"));
        else
            env->backend.on("GET", kRoute, FakeReply::text(body, status, "application/json"));
        run(QStringLiteral("123456789"));
        // A failed request fills the message and leaves the result empty. The entry stays in the
        // field so that the user can try again without retyping.
        QCOMPARE(card->message(), std::optional<QString>(message));
        QCOMPARE(bannerText(*card, QStringLiteral("vatMessage")), message);
        QVERIFY(!card->result());
        QCOMPARE(card->field()->text(), QStringLiteral("123456789"));
    }

    void unreadableReplyIsReported() {
        // The reply is valid JSON but an array where an object is expected. It has to end as a
        // reported failure, not as an empty result. Just the start of the text is compared, so the
        // reason after it may change.
        env->backend.onJson("GET", kRoute, QJsonArray{1, 2});
        run(QStringLiteral("123456789"));
        QVERIFY(card->message());
        QVERIFY2(card->message()->startsWith(QStringLiteral("The VAT check couldn’t be completed")),
                 qPrintable(*card->message()));
    }

    void busyWhileWaitingAndEnterRunsTheCheck() {
        // The delay keeps the request open long enough for the busy state to be looked at.
        env->backend.on("GET", kRoute,
                        FakeReply::json(QJsonObject{{QStringLiteral("outcome"), QStringLiteral("approved")}})
                            .after(300ms));
        QSignalSpy finished(card.get(), &VatCheckCard::checkFinished);
        card->field()->setText(QStringLiteral("123456789"));
        QTest::keyClick(card->field(), Qt::Key_Return);
        // Checked without running the event loop: the card has to be busy by the time the key
        // press returns, or a second press could start another check.
        QVERIFY(card->isBusy());
        QVERIFY(!card->checkButton()->isEnabled());
        QCOMPARE(card->checkButton()->text(), QString());
        QVERIFY(!card->findChild<QWidget*>(QStringLiteral("vatCheckSpinner"))->isHidden());
        // Enter again while busy starts nothing.
        QTest::keyClick(card->field(), Qt::Key_Enter);
        QVERIFY(finished.wait(10000));
        // One request for two key presses shows that the second was ignored.
        QCOMPARE(env->backend.requests().size(), 1);
        QVERIFY(!card->isBusy());
        QVERIFY(card->checkButton()->isEnabled());
        QCOMPARE(card->checkButton()->text(), QStringLiteral("Check"));
        QVERIFY(card->findChild<QWidget*>(QStringLiteral("vatCheckSpinner"))->isHidden());
        QCOMPARE(bannerText(*card, QStringLiteral("vatResult")), QStringLiteral("Registered for VAT"));
    }

    void newCheckClearsTheLastOne() {
        env->backend.onJson("GET", kRoute, jsonObject(R"({"outcome":"notFound"})"));
        run(QStringLiteral("123456789"));
        QVERIFY(card->result());
        // This entry is refused before anything is sent, yet it has to clear the earlier result:
        // an old answer beside a new number would mislead.
        run(QStringLiteral("12"));
        QVERIFY(!card->result());
        // findChild() also finds hidden children, so the old banner has to be out of the card by
        // now, not just hidden.
        QVERIFY(!card->findChild<QWidget*>(QStringLiteral("vatResult")));
        QVERIFY(card->message());
    }

    void laterAnswerNeverReplacesANewerOne() {
        // Two exact paths in place of the wildcard let the older check answer 400 ms late while
        // the newer one answers without a delay.
        env->backend.on("GET", QStringLiteral("/vat/check/111111111"),
                        FakeReply::json(jsonObject(R"({"outcome":"approved","name":"OLDER"})")).after(400ms));
        env->backend.onJson("GET", QStringLiteral("/vat/check/222222222"),
                            jsonObject(R"({"outcome":"approved","name":"NEWER"})"));
        card->field()->setText(QStringLiteral("111111111"));
        // Calls check() directly, because the button is disabled while the card is busy and could
        // not start a second check.
        QCoro::Task<void> older = card->check();
        card->field()->setText(QStringLiteral("222222222"));
        QCoro::Task<void> newer = card->check();
        // Both tasks are awaited, the newer first. Without waiting for the older one the
        // comparison could run before its late answer had a chance to overwrite the result.
        awaitTask(std::move(newer));
        awaitTask(std::move(older));
        QCOMPARE(env->backend.requests().size(), 2);
        QVERIFY(card->result());
        QCOMPARE(card->result()->name, std::optional<QString>(QStringLiteral("NEWER")));
        // The older answer is dropped, but the busy state still has to end once both checks are
        // over.
        QVERIFY(!card->isBusy());
    }
};

QTEST_MAIN(TstVatCheckCard)
#include "tst_vat_check_card.moc"
