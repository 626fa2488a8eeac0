// What a history entry shows in words: the plain text of an HTML body, the type labels and icons,
// the subtitle line and which entries open to a full text.
#include "core/util/clock.h"
#include "features/company/widgets/company_timeline_model.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace kelvanto;

namespace {

// Parses a literal as JSON and builds the entry from its top-level object. Text that fails to
// parse gives a null document and so an empty object, with no error here, so a slip in a literal
// shows up only in a later comparison.
CompanyActivity activity(const char* json) {
    return CompanyActivity::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

}  // namespace

class TestTimelineText : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and each data row, also after a failed one, so the fixed time
    // set in modelRowsFollowTheEntries is not left in place for what follows.
    void cleanup() { Clock::setForTests({}); }

    void bodyBecomesPlainText_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain text stays")
            << QStringLiteral("  Call back on Monday ") << QStringLiteral("Call back on Monday");
        // The opening tag is upper case and its closing tag lower case, so the match has to ignore
        // case. The quoted <b> inside the script shows why the content goes as a whole: stripping
        // tags alone would leave "alert('')" in the text.
        QTest::newRow("script and style removed with their content")
            << QStringLiteral(
                   "<style>p{color:red}</style>Hello<SCRIPT type=\"x\">alert('<b>')</script> there")
            << QStringLiteral("Hello there");
        QTest::newRow("line breaks in every spelling")
            << QStringLiteral("one<br>two<BR/>three<br  />four") << QStringLiteral("one\ntwo\nthree\nfour");
        // The expected text has a blank after the line break: the closing tag gives the break and
        // the opening tag after it counts as a blank. The break after the last paragraph is
        // trimmed.
        QTest::newRow("closing block tags end lines") << QStringLiteral("<p>First para</p><p>Second para</p>")
                                                      << QStringLiteral("First para\n Second para");
        // Between "Support" and "Total" stand five tags, yet one break and one blank are expected:
        // the blanks they leave shrink to one.
        QTest::newRow("table rows, items and headings")
            << QStringLiteral(
                   "<h2>Quote</h2><ul><li>Seats</li><li>Support</li></ul><table><tr><td>Total</td></tr></"
                   "table>")
            << QStringLiteral("Quote\n Seats\n Support\n Total");
        // A tag leaves a blank where it stood, so the comma ends up apart from the name. This
        // keeps words in neighbouring cells or items from running together.
        QTest::newRow("nested tags leave their text")
            << QStringLiteral("<div><p>Dear <b><i>Ann</i></b>,</p></div>") << QStringLiteral("Dear Ann ,");
        // Tags have to be removed before entities are decoded. In the other order the decoded text
        // from "<3" to the last ">" would look like one tag and vanish.
        QTest::newRow("entities decoded")
            << QStringLiteral("Fish&nbsp;&amp;&nbsp;chips &lt;3 &quot;yes&quot; &gt;")
            << QStringLiteral("Fish & chips <3 \"yes\" >");
        // "&amp;lt;" is expected to read through "&lt;" to "<". The "<b>" that results is text, so
        // no tag removal may follow the decoding.
        QTest::newRow("an escaped entity reads as its text, not as a tag")
            << QStringLiteral("&amp;lt;b&amp;gt;bold") << QStringLiteral("<b>bold");
        QTest::newRow("runs of blanks and tabs shrink")
            << QStringLiteral("a \t  b\t\tc") << QStringLiteral("a b c");
        // Four breaks shrink to two line ends, which is one empty line between "a" and "b".
        QTest::newRow("at most one empty line")
            << QStringLiteral("a<br><br><br><br>b") << QStringLiteral("a\n\nb");
        // The break and blanks that the tags leave are trimmed away. QCOMPARE takes a null and an
        // empty QString as equal, so either may come back.
        QTest::newRow("only markup gives nothing") << QStringLiteral("<div><br></div>") << QString();
    }
    void bodyBecomesPlainText() {
        QFETCH(QString, body);
        QFETCH(QString, text);
        QCOMPARE(activityBodyText(body), text);
    }

    void typeLooks_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::newRow("call") << QStringLiteral("call") << QStringLiteral("Calls") << QStringLiteral("call");
        // A known type can share the fallback icon, so the icon alone does not tell whether a type
        // is known; the label does.
        QTest::newRow("stage change") << QStringLiteral("stage_change") << QStringLiteral("Stage changes")
                                      << QStringLiteral("radio_button_unchecked");
        QTest::newRow("linkedin") << QStringLiteral("linkedin") << QStringLiteral("LinkedIn")
                                  << QStringLiteral("person_search");
        QTest::newRow("unknown type is its own label")
            << QStringLiteral("webinar") << QStringLiteral("webinar")
            << QStringLiteral("radio_button_unchecked");
    }
    void typeLooks() {
        QFETCH(QString, type);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QCOMPARE(activityTypeLabel(type), label);
        QCOMPARE(activityTypeIcon(type), icon);
    }

    void subtitleAndBody_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("hasBody");
        // The parts come in a fixed order with a dot between them: date, contact, actor, due date.
        // The body differs from the subject, so there is something to open.
        QTest::newRow("open entry with everyone")
            << QStringLiteral(
                   R"({"activityId": 1, "activityAt": "2024-03-05T10:00:00Z", "contactName": "Ann Lee",
                 "actorName": "Bo", "dueAt": "2024-03-09T09:00:00Z", "subject": "Call", "body": "Notes"})")
            << QStringLiteral("5 Mar 2024 · with Ann Lee · by Bo · due 9 Mar 2024") << true;
        // The due date is present but left out because the entry is done. A contact name of blanks
        // counts as none, and a missing actor leaves no separator behind.
        QTest::newRow("done entry shows no due part")
            << QStringLiteral(R"({"activityId": 2, "activityAt": "2024-03-05T10:00:00Z", "done": true,
                 "dueAt": "2024-03-09T09:00:00Z", "contactName": "  "})")
            << QStringLiteral("5 Mar 2024") << false;
        // With no date, contact, actor or due date the subtitle is empty, without stray
        // separators.
        QTest::newRow("body equal to subject but for blanks has nothing to open")
            << QStringLiteral(R"({"activityId": 3, "subject": "Sent quote", "body": "  Sent quote \n"})")
            << QString() << false;
    }
    void subtitleAndBody() {
        QFETCH(QString, json);
        QFETCH(QString, subtitle);
        QFETCH(bool, hasBody);
        const CompanyActivity a = CompanyActivity::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(activitySubtitle(a), subtitle);
        QCOMPARE(activityHasBody(a), hasBody);
    }

    // The steps build on one model, so their order matters: later checks rely on the rows, and on
    // the titles already read, from the steps before.
    void modelRowsFollowTheEntries() {
        // Noon on 10 March puts the due date of 1 March nine days in the past, whatever the
        // machine's own date is.
        Clock::setForTests([] { return QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC); });
        CompanyTimelineModel model;
        // Attached before the first change, so it checks the model's signals and indexes through
        // each set, append and replace below. In this mode a broken rule is reported as a test
        // failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Both entries have the same past due date and differ in "done": the open one has to be
        // overdue, the done one struck through.
        model.setEntries({activity(R"({"activityId": 7, "activityType": "task", "subject": "Send pack",
                                       "dueAt": "2024-03-01T09:00:00Z"})"),
                          activity(R"({"activityId": 8, "activityType": "call", "done": true,
                                       "dueAt": "2024-03-01T09:00:00Z", "body": "Spoke to Ann"})")});
        model.append(
            {activity(R"({"activityId": 9, "activityType": "email"})"),
             activity(R"({"activityId": 10, "body": "<p>Hi&nbsp;Ann,</p><style>p{}</style>Thanks"})")});
        QCOMPARE(model.rowCount(), 4);
        // Without a subject the title comes from the body's plain text, never its markup.
        QCOMPARE(model.index(3).data().toString(), QStringLiteral("Hi Ann, Thanks"));
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Send pack"));
        QVERIFY(model.index(0).data(CompanyTimelineModel::OverdueRole).toBool());
        QVERIFY(!model.index(0).data(CompanyTimelineModel::StruckRole).toBool());
        QVERIFY(!model.index(1).data(CompanyTimelineModel::OverdueRole).toBool());
        QVERIFY(model.index(1).data(CompanyTimelineModel::StruckRole).toBool());
        // With neither a subject nor a body the title falls back to the type as stored, not to its
        // label.
        QCOMPARE(model.index(2).data().toString(), QStringLiteral("email"));
        QCOMPARE(model.rowOf(9), 2);
        QCOMPARE(model.rowOf(11), -1);

        // Works on a copy and hands it back through replaceAt. The due date is still past, so the
        // overdue mark has to go because of "done" alone.
        CompanyActivity ticked = model.at(0);
        ticked.done = true;
        model.replaceAt(0, ticked);
        QVERIFY(model.index(0).data(CompanyTimelineModel::StruckRole).toBool());
        QVERIFY(!model.index(0).data(CompanyTimelineModel::OverdueRole).toBool());

        // A title read once is kept, but a replaced entry shows its new body, not the old one's.
        CompanyActivity rewritten = model.at(3);
        rewritten.body = QStringLiteral("<div>Quote&nbsp;sent</div>");
        model.replaceAt(3, rewritten);
        QCOMPARE(model.index(3).data().toString(), QStringLiteral("Quote sent"));
        QVERIFY(model.index(3).data(CompanyTimelineModel::HasBodyRole).toBool());
        // Subject and body are now the same string, so opening the entry would show nothing more.
        rewritten.subject = rewritten.body;
        model.replaceAt(3, rewritten);
        QVERIFY(!model.index(3).data(CompanyTimelineModel::HasBodyRole).toBool());
        // Replaces the four rows with one. The title of row 0 was read before, so a kept title
        // must not outlive the list it came from.
        model.setEntries({activity(R"({"activityId": 12, "body": "Fresh page"})")});
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Fresh page"));
    }
};

QTEST_MAIN(TestTimelineText)
#include "tst_timeline_text.moc"
