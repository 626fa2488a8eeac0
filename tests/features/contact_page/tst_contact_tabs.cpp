// The Email, Pipeline, Lists and Data tabs, built from small dossiers: event icons and the
// automated look, the empty lines, opacity of closed leads and deals, fallback titles, and
// scheduling from the page.
#include "contact_page_env.h"
#include "features/contacts/contact_tabs.h"
#include "features/contacts/widgets/email_events_model.h"

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QListView>
#include <QPushButton>
#include <QToolTip>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

PersonDossier dossier(const char* text) {
    return PersonDossier::fromJson(jsonObject(text));
}

// A widget without the property would give 0, as an invalid QVariant converts to 0.0, so a card
// that lost its opacity cannot pass for 1.0 or 0.6.
QList<double> opacities(const QWidget* tab, const QString& objectName) {
    QList<double> out;
    for (const QWidget* w : tab->findChildren<QWidget*>(objectName))
        out << w->property("contactOpacity").toDouble();
    return out;
}

}  // namespace

// The tabs are built straight from a dossier with no backend or navigator; scheduling is the one
// test that opens a whole page, and so makes its own ContactPageEnv.
class TstContactTabs : public QObject {
    Q_OBJECT

private slots:
    void eventIcons_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::newRow("open") << u"open"_s << u"drafts"_s;
        // Types are matched with their case: “open” has an icon of its own, “Open” falls through
        // to the same envelope as an unknown or empty type.
        QTest::newRow("Open with a capital: plain envelope") << u"Open"_s << u"mail"_s;
        QTest::newRow("empty: plain envelope") << QString() << u"mail"_s;
        QTest::newRow("click") << u"click"_s << u"ads_click"_s;
        QTest::newRow("bounce") << u"bounce"_s << u"error"_s;
        QTest::newRow("delivered") << u"delivered"_s << u"mark_email_read"_s;
        QTest::newRow("processed") << u"processed"_s << u"outgoing_mail"_s;
        QTest::newRow("group_unsubscribe") << u"group_unsubscribe"_s << u"unsubscribe"_s;
        QTest::newRow("spam_report") << u"spam_report"_s << u"report"_s;
        QTest::newRow("deferred") << u"deferred"_s << u"block"_s;
        QTest::newRow("anything else") << u"forwarded"_s << u"mail"_s;
    }
    void eventIcons() {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QCOMPARE(eventIconName(type), icon);
    }

    void eventRows() {
        // In JSON an escaped slash is just a slash, so the model must give the first URL with
        // plain slashes, and with its angle brackets kept as text. The second event has an empty
        // type and no date, which shows what a row falls back on.
        const PersonDossier d = dossier(R"({"email": "a@x", "events": [
            {"eventType": "click", "isMachine": true, "url": "https:\/\/x.co/<b>", "campaign": "Spring",
             "eventAt": "2025-03-07T09:05:00Z"},
            {"eventType": "", "reason": "Mailbox full"}]})");
        std::unique_ptr<QWidget> tab(buildEmailTab(d));
        // With events the tab is itself the list view; without them it holds an “Email activity”
        // section instead, as noEvents shows. The cast tells the two apart.
        auto* view = qobject_cast<QListView*>(tab.get());
        QVERIFY(view);
        QAbstractItemModel* model = view->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex robot = model->index(0, 0);
        QCOMPARE(robot.data().toString(), u"Clicked"_s);
        // The isMachine flag dims the row to 0.55; the second event lacks the flag and stays at
        // 1.0.
        QCOMPARE(robot.data(EmailEventsModel::OpacityRole).toDouble(), 0.55);
        QCOMPARE(robot.data(EmailEventsModel::LinesRole).toStringList(),
                 (QStringList{u"Spring"_s, u"https://x.co/<b>"_s, u"7 Mar 2025 · 09:05"_s}));
        const QModelIndex plain = model->index(1, 0);
        QCOMPARE(plain.data().toString(), QString());
        QCOMPARE(plain.data(EmailEventsModel::IconNameRole).toString(), u"mail"_s);
        QCOMPARE(plain.data(EmailEventsModel::OpacityRole).toDouble(), 1.0);
        // The event has no eventAt, yet a “time” line is still there, while the absent campaign
        // and URL get no line.
        QCOMPARE(plain.data(EmailEventsModel::LineKindsRole).toStringList(),
                 (QStringList{u"reason"_s, u"time"_s}));

        // The robot mark carries its own tooltip.
        view->resize(500, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // Rebuilds what the delegate works from: the view's state plus this row's rectangle, which
        // visualRect() can give now that the view is shown. Without the rectangle the point would
        // not fall on the mark.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(robot);
        const QPoint at = EmailEventDelegate::robotRect(option, robot).center();
        // Item views handle tooltips on their viewport, so the event goes there with the point in
        // viewport coordinates; the global point says where the tip belongs on the screen.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &help);
        QCOMPARE(QToolTip::text(), u"Looks automated (security scanner), not a person"_s);
    }

    void noEvents_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("line");
        QTest::newRow("no signal") << QString::fromUtf8(R"({"email": "a@x"})")
                                   << u"No marketing email has been sent to this address, or none has been "
                                      u"recorded yet."_s;
        // An empty signal object is enough: the wording depends on the field being there, not on
        // any totals inside.
        QTest::newRow("a signal")
            << QString::fromUtf8(R"({"email": "a@x", "signal": {}})")
            << u"No per-message history is held for this address — only the totals shown on "
               u"Overview. Detailed events are recorded once someone is held as a contact."_s;
    }
    void noEvents() {
        QFETCH(QString, reply);
        QFETCH(QString, line);
        std::unique_ptr<QWidget> tab(buildEmailTab(dossier(reply.toUtf8().constData())));
        ContactSection* s = sectionTitled(tab.get(), u"Email activity"_s);
        QVERIFY(s);
        QCOMPARE(labelTexts(s, u"noneLine"_s), QStringList{line});
    }

    void pipelineCards() {
        const PersonDossier d = dossier(R"({"email": "a@x",
            "leads": [{"leadId": 1, "status": "snoozed", "title": "Fit-out"},
                      {"leadId": 2, "status": "archived", "attention": true, "stageName": "New",
                       "companyName": "ACME", "updatedAt": "2025-03-07T09:05:00Z"},
                      {"leadId": 3, "status": "won"}],
            "deals": [{"dealId": 7}, {"dealId": 8, "status": "won", "dealValue": 1500.5, "title": "Big"},
                      {"dealId": 9, "status": "open", "dealValue": 1500}],
            "history": [{"activityId": 1}, {"activityId": 2, "activityType": "call",
                         "activityAt": "2025-03-07T09:05:00Z"}]})");
        std::unique_ptr<QWidget> tab(buildPipelineTab(d, {}));
        // Snoozed counts as live and keeps full opacity; archived and won fade to 0.6. Among the
        // deals, the first has no status at all and fades like the won one, while the open one
        // stays at 1.0.
        QCOMPARE(opacities(tab.get(), u"leadCard"_s), (QList<double>{1.0, 0.6, 0.6}));
        QCOMPARE(opacities(tab.get(), u"dealCard"_s), (QList<double>{0.6, 0.6, 1.0}));
        const QList<QWidget*> leads = tab->findChildren<QWidget*>(u"leadCard"_s);
        // No title was sent for lead 2, so its id makes one. The subtitle then joins stage, status
        // label, company and date.
        QCOMPARE(labelTexts(leads.at(1), u"rowTitle"_s), QStringList{u"Lead 2"_s});
        QCOMPARE(labelTexts(leads.at(1), u"rowSubtitle"_s),
                 QStringList{u"New · Archived · ACME · Updated 7 Mar 2025"_s});
        // The attention flag decides this icon; lead 1 comes without it and gets filter_alt.
        QCOMPARE(leads.at(1)->findChild<velmora::IconLabel*>()->iconName(), u"flag"_s);
        QCOMPARE(leads.at(0)->findChild<velmora::IconLabel*>()->iconName(), u"filter_alt"_s);

        const QList<QWidget*> deals = tab->findChildren<QWidget*>(u"dealCard"_s);
        QCOMPARE(labelTexts(deals.at(0), u"rowTitle"_s), QStringList{u"Deal 7"_s});
        QCOMPARE(labelTexts(deals.at(0), u"rowSubtitle"_s), QStringList());
        // Statuses by their labels and money as everywhere else.
        QCOMPARE(labelTexts(deals.at(1), u"rowSubtitle"_s), QStringList{u"Won · £1,501"_s});
        // Money is shown in whole pounds: 1500.5 above rounds up to £1,501, and 1500 gives £1,500
        // with no pence.
        QCOMPARE(labelTexts(deals.at(2), u"rowSubtitle"_s), QStringList{u"Open · £1,500"_s});

        ContactSection* history = sectionTitled(tab.get(), u"Earlier history"_s);
        QVERIFY(history->subtitleLabel());
        // An entry with no type is headed “Activity”; with one, the type is used as sent, in lower
        // case. It comes up again in the subtitle, where a missing date is a dash.
        QCOMPARE(labelTexts(history, u"rowTitle"_s), (QStringList{u"Activity"_s, u"call"_s}));
        QCOMPARE(labelTexts(history, u"rowSubtitle"_s),
                 (QStringList{u"—"_s, u"call · 7 Mar 2025 · 09:05"_s}));
    }

    // The overview's tiles count what the Pipeline tab lists: a won deal is one of the person's
    // deals though no longer open.
    void theTilesCountWhatThePipelineTabLists_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("values");
        // Values run in the order of the tiles: opens, clicks, leads, deals. The totals say no
        // open deals, but one won deal is listed, so the fourth tile shows 1.
        QTest::newRow("one won deal, none open")
            << QByteArray(R"({"email": "a@x", "deals": [{"dealId": 8, "status": "won"}],
                             "totals": {"opens": 2, "clicks": 1, "openLeads": 0, "openDeals": 0}})")
            << QStringList{u"2"_s, u"1"_s, u"0"_s, u"1"_s};
        // Here the totals win: one lead listed against 3 gives 3, and no deals listed against 2
        // gives 2. With the case above, both fit taking the larger of the two numbers. Opens and
        // clicks are absent and read 0.
        QTest::newRow("totals beyond the lists sent")
            << QByteArray(R"({"email": "a@x", "leads": [{"leadId": 1, "status": "open"}],
                             "totals": {"openLeads": 3, "openDeals": 2}})")
            << QStringList{u"0"_s, u"0"_s, u"3"_s, u"2"_s};
    }
    void theTilesCountWhatThePipelineTabLists() {
        QFETCH(QByteArray, json);
        std::unique_ptr<QWidget> tab(buildOverviewTab(dossier(json.constData()), {}));
        QFETCH(QStringList, values);
        QCOMPARE(labelTexts(tab.get(), u"statValue"_s), values);
    }

    void emptyPipelineListsAndData() {
        const PersonDossier d = dossier(R"({"email": "a@x"})");
        std::unique_ptr<QWidget> pipeline(buildPipelineTab(d, {}));
        QCOMPARE(labelTexts(pipeline.get(), u"noneLine"_s),
                 (QStringList{u"No leads for this person."_s, u"No deals for this person."_s,
                              u"No imported history for this person."_s}));
        QVERIFY(!sectionTitled(pipeline.get(), u"Earlier history"_s)->subtitleLabel());
        std::unique_ptr<QWidget> lists(buildListsTab(d));
        QCOMPARE(labelTexts(lists.get(), u"noneLine"_s),
                 (QStringList{u"Not on any marketing list."_s, u"Not unsubscribed from anything."_s}));
        std::unique_ptr<QWidget> data(buildDataTab(d));
        QCOMPARE(labelTexts(data.get(), u"noneLine"_s),
                 (QStringList{u"This address is not in the Global Contact List."_s,
                              u"No contact record held."_s}));
        // The other sections stay and say they are empty; this one is left out altogether when
        // nothing is suppressed.
        QVERIFY(!sectionTitled(data.get(), u"Suppressed"_s));
    }

    void listsRows() {
        const PersonDossier d = dossier(R"({"email": "a@x",
            "lists": [{"listId": 4, "addedAt": "2025-03-07T09:05:00Z"}, {"listId": 5, "name": "Spring"}],
            "unsubGroups": [{"groupId": 2, "source": "link", "unsubbedAt": "2025-03-07T09:05:00Z"},
                            {"groupId": 3, "name": "News"}]})");
        std::unique_ptr<QWidget> tab(buildListsTab(d));
        QCOMPARE(labelTexts(tab.get(), u"rowTitle"_s),
                 (QStringList{u"List 4"_s, u"Spring"_s, u"Group 2"_s, u"News"_s}));
        // A missing date leaves “Added —” on a list, where the word is part of the line, and a
        // lone dash on a group that has no source either.
        QCOMPARE(labelTexts(tab.get(), u"rowSubtitle"_s),
                 (QStringList{u"Added 7 Mar 2025"_s, u"Added —"_s, u"via link · 7 Mar 2025"_s, u"—"_s}));
    }

    void dataRows_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("globalTitles");
        QTest::addColumn<QStringList>("suppression");  // the card's title and subtitle; empty: no section
        QTest::addColumn<QStringList>("found");
        // This staged record has no fullName, so its row is titled with a dash; neither the
        // organisation nor the status is used as the title. A second row appears when a source
        // file is named, as in the next case.
        QTest::newRow("staged without a source file: one row; suppression without a note: the date alone")
            << QString::fromUtf8(
                   R"({"email": "a@x", "staged": {"personImportId": 1, "organisation": "ACME", "status": "live",
                    "suppressReason": "bounced", "suppressedAt": "2025-03-07T09:05:00Z"}})")
            << QStringList{u"—"_s} << QStringList{u"bounced"_s, u"7 Mar 2025"_s} << QStringList();
        // The date is missing but its place is kept, giving “— · Asked twice”. For the companies,
        // isManual chooses “Added by hand” over “Found by lookup”, and confidence and verification
        // follow where sent; the title is the name, or the number when there is none.
        QTest::newRow("source file and a note")
            << QString::fromUtf8(
                   R"({"email": "a@x", "staged": {"personImportId": 1, "fullName": "Ann", "sourceFileName": "a.xlsx",
                    "suppressReason": "complained", "suppressNote": "Asked twice"},
                    "companies": [{"companyNumber": "01", "isManual": true, "confidence": 80,
                                   "verificationStatus": "valid"}, {"companyNumber": "02", "companyName": "B"}]})")
            << QStringList{u"Ann"_s, u"a.xlsx"_s} << QStringList{u"complained"_s, u"— · Asked twice"_s}
            << QStringList{u"01"_s, u"Added by hand · Confidence 80% · valid"_s, u"B"_s,
                           u"Found by lookup"_s};
    }
    void dataRows() {
        QFETCH(QString, reply);
        QFETCH(QStringList, globalTitles);
        QFETCH(QStringList, suppression);
        QFETCH(QStringList, found);
        std::unique_ptr<QWidget> tab(buildDataTab(dossier(reply.toUtf8().constData())));
        QCOMPARE(labelTexts(sectionTitled(tab.get(), u"Global Contact List"_s), u"rowTitle"_s), globalTitles);
        ContactSection* suppressed = sectionTitled(tab.get(), u"Suppressed"_s);
        if (suppression.isEmpty()) {
            QVERIFY(!suppressed);
        } else {
            QVERIFY(suppressed);
            QCOMPARE(labelTexts(suppressed, u"rowTitle"_s) + labelTexts(suppressed, u"rowSubtitle"_s),
                     suppression);
        }
        ContactSection* how = sectionTitled(tab.get(), u"How we found them"_s);
        QStringList rows;
        // Gathered row by row, so that each title is followed by its own subtitle; asking the
        // whole section would give all of one kind and then the other.
        for (QWidget* row : how->findChildren<QWidget*>(u"compactRow"_s))
            rows << labelTexts(row, u"rowTitle"_s) << labelTexts(row, u"rowSubtitle"_s);
        if (!found.isEmpty()) QCOMPARE(rows, found);
    }

    void scheduling_data() {
        QTest::addColumn<QString>("reply");
        // Optional because a person without a company must reach the sheet as no number, which is
        // not the same as an empty string.
        QTest::addColumn<std::optional<QString>>("companyNumber");
        QTest::addColumn<bool>("saved");
        QTest::newRow("no company: none passed; not saved: no message")
            << QString::fromUtf8(R"({"email": "a@x", "displayName": "Ann"})") << std::optional<QString>()
            << false;
        QTest::newRow("several companies: the first one's; saved")
            << QString::fromUtf8(R"({"email": "a@x", "displayName": "Ann",
                    "companies": [{"companyNumber": "01"}, {"companyNumber": "02"}]})")
            << std::optional<QString>(u"01"_s) << true;
    }
    void scheduling() {
        QFETCH(QString, reply);
        QFETCH(std::optional<QString>, companyNumber);
        QFETCH(bool, saved);
        ContactPageEnv env;
        QVERIFY(env.start());
        env.serveDossier(jsonObject(reply.toUtf8().constData()));
        struct Call {
            QString name;
            std::optional<QString> number;
            QString email;
        };
        // Held by shared pointer, because the sheet is copied on its way to the page and the
        // copies have to write to the list read here.
        auto calls = std::make_shared<QList<Call>>();
        // Records what it was given and answers saved or not. A coroutine lambda reads its
        // captures through the lambda object, not from its own frame. This body has no co_await,
        // so it is done with them before the call returns; one that suspends would need the lambda
        // kept alive.
        ScheduleSheet sheet = [calls, saved](QWidget*, QString name, std::optional<QString> number,
                                             QString email) -> QCoro::Task<bool> {
            calls->append(Call{name, number, email});
            co_return saved;
        };
        auto* page = new ContactDetailScreen(env.deps(sheet), u"a@x"_s, ContactTab::pipeline);
        QSignalSpy loaded(page, &ContactDetailScreen::loadFinished);
        env.nav->push(page);
        QVERIFY(loaded.wait(5000));
        QSignalSpy shown(env.snacks, &velmora::SnackBarHost::messageShown);
        page->tabPage(ContactTab::pipeline)->findChild<QPushButton*>(u"scheduleButton"_s)->click();
        QTRY_COMPARE(calls->size(), 1);
        QCOMPARE(calls->first().name, u"Ann"_s);
        // With companies 01 and 02 the first is passed; with none, an empty optional.
        QCOMPARE(calls->first().number, companyNumber);
        QCOMPARE(calls->first().email, u"a@x"_s);
        if (saved) {
            QTRY_COMPARE(shown.size(), 1);
            QCOMPARE(env.snacks->seenText(), u"Scheduled — it is on your Activities"_s);
            QCOMPARE(env.snacks->currentDurationMs(), 4000);
        } else {
            // A sheet closed without saving gives nothing to wait for, so queued events are run
            // once before checking that no message came.
            QCoreApplication::processEvents();
            QCOMPARE(shown.size(), 0);
        }
    }
};

// Builds the application object that the widgets here need before the first test runs.
QTEST_MAIN(TstContactTabs)
#include "tst_contact_tabs.moc"
