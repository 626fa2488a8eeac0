// "Lead contacts" as a user works it: badges and status chips, the menu's rules, the e-mail dialog,
// the finder with its progress dialog and outcomes, promotion and removal.
#include "pipeline_imports_env.h"

#include "core/widgets/state_view.h"
#include "features/pipeline/deal_import/lead_contact_rows.h"
#include "features/pipeline/deal_import/lead_contacts_screen.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/chip.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QListView>
#include <QListWidget>
#include <QMenu>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Exercises the lead contacts screen from its pure helpers, the badge and the menu, up to whole
// actions against a scripted backend. init() registers five contacts that differ in company,
// address and status, and index i in the list is leadContactId i + 1. Each action ends with
// actionFinished even when it is cancelled or refused, so tests wait for that signal and then
// check requests and messages. A spy used for several actions must be cleared between them, or the
// earlier signal ends the next wait at once.
class TstLeadContacts : public QObject {
    Q_OBJECT

    std::unique_ptr<PipelineImportsEnv> env;

    LeadContactsScreen* openScreen() {
        auto* s = env->open(new LeadContactsScreen(env->services()));
        // Attached once open() has returned, so the load must finish on a later pass of the event
        // loop to be seen here.
        QSignalSpy loaded(s, &LeadContactsScreen::loadFinished);
        if (loaded.isEmpty()) loaded.wait();
        return s;
    }

    // Accepts a signal that has already come, since an action may end before the test starts
    // waiting; otherwise it waits up to ten seconds.
    static bool finished(QSignalSpy& spy) { return !spy.isEmpty() || spy.wait(10000); }

private slots:
    void init() {
        env = std::make_unique<PipelineImportsEnv>();
        QVERIFY(env->start());
        // Contact 1 has a company but no address, 2 has both, 3 has neither name, company number
        // nor status, 4 is promoted and 5 is staged without a company. The spaces around the first
        // name are there to be trimmed.
        env->backend.onJson("GET", u"/deals/lead-contacts"_s, parseJson(R"({"leadContacts": [
            {"leadContactId": 1, "fullName": " Morag Fraser ", "companyNumber": "SC598102",
             "companyName": "Lomond Care Homes Ltd", "orgType": "Care home", "status": "matched"},
            {"leadContactId": 2, "fullName": "Tom Ashby", "companyNumber": "03982211",
             "companyName": "Malvern Hills Brewery PLC", "email": "tom@malvern.example", "status": "matched"},
            {"leadContactId": 3, "fullName": "", "organisation": "St Aidan Academy", "email": "x@y.example"},
            {"leadContactId": 4, "fullName": "Ann Lee", "companyNumber": "09876543", "email": "ann@h.example",
             "status": "promoted"},
            {"leadContactId": 5, "fullName": "Raj Patel", "status": "staged"}]})"));
    }
    void cleanup() { env.reset(); }

    void badges_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("badge");
        // The cases follow the order of precedence. A missing company outranks everything, even a
        // promoted status and a present address.
        QTest::newRow("no company, with an address") << QString::fromUtf8(R"({"leadContactId": 1, "email": "a@b.c", "status": "promoted"})")
                                                      << u"Unmatched company"_s;
        // An empty number counts the same as an absent one.
        QTest::newRow("an empty company number") << QString::fromUtf8(R"({"leadContactId": 1, "companyNumber": "", "email": "a@b.c"})")
                                                  << u"Unmatched company"_s;
        // This contact has no address either, so "Promoted" must be decided before "Needs email".
        QTest::newRow("promoted") << QString::fromUtf8(R"({"leadContactId": 1, "companyNumber": "1", "status": "promoted"})") << u"Promoted"_s;
        // An empty address is no address, just as with the company number.
        QTest::newRow("no address") << QString::fromUtf8(R"({"leadContactId": 1, "companyNumber": "1", "email": ""})") << u"Needs email"_s;
        QTest::newRow("ready") << QString::fromUtf8(R"({"leadContactId": 1, "companyNumber": "1", "email": "a@b.c"})") << u"Ready"_s;
    }
    void badges() {
        QFETCH(QString, json);
        QFETCH(QString, badge);
        QCOMPARE(leadBadge(LeadContact::fromJson(QJsonDocument::fromJson(json.toUtf8()).object())).text, badge);
    }

    void chipsCountByStatusAndFilter() {
        LeadContactsScreen* s = openScreen();
        QAbstractItemModelTester tester(s->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList texts;
        // Chips are read in display order: all, unmatched, matched, promoted. The three status
        // counts, 2 + 2 + 1, add up to the 5 of the first chip.
        for (velmora::Chip* c : s->filterChips()) texts << c->text();
        // No status reads as staged, so the unnamed contact counts as unmatched.
        QCOMPARE(texts, (QStringList{u"All (5)"_s, u"Unmatched (2)"_s, u"Matched (2)"_s, u"Promoted (1)"_s}));
        QCOMPARE(s->model()->rowCount(), 5);
        QCOMPARE(s->model()->index(0).data().toString(), u"Morag Fraser"_s);
        QCOMPARE(s->model()->index(2).data().toString(), u"(no name)"_s);
        // With no type or company name to show, the line falls back to the organisation as
        // received.
        QCOMPARE(s->model()->index(2).data(LeadContactsModel::LineRole).toString(), u"St Aidan Academy"_s);
        QCOMPARE(s->model()->index(0).data(LeadContactsModel::LineRole).toString(),
                 u"Care home · Lomond Care Homes Ltd"_s);
        // Position 2 is "Matched". The click must change the filter, the rows and the checked chip
        // together, and the chip for all contacts must lose its check.
        QTest::mouseClick(s->filterChips()[2], Qt::LeftButton);
        QCOMPARE(s->filter(), u"matched"_s);
        QCOMPARE(s->model()->rowCount(), 2);
        QVERIFY(s->filterChips()[2]->isChecked());
        QVERIFY(!s->filterChips()[0]->isChecked());
    }

    void theMenuFollowsTheContact_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("entries");  // value, "-" when disabled
        // Promotion needs both a company and an address, so it is disabled here. The "contact"
        // entry depends on an address and is left out entirely rather than disabled.
        QTest::newRow("matched, no address")
            << QString::fromUtf8(R"({"leadContactId": 1, "companyNumber": "1"})")
            << QStringList{u"find"_s, u"email"_s, u"company"_s, u"-promote"_s, u"delete"_s};
        QTest::newRow("matched with an address")
            << QString::fromUtf8(R"({"leadContactId": 1, "companyNumber": "1", "email": "a@b.c", "status": "matched"})")
            << QStringList{u"find"_s, u"email"_s, u"contact"_s, u"company"_s, u"promote"_s, u"delete"_s};
        // Without a company the finder is disabled and the "company" entry is gone, while editing
        // the address and deleting stay possible.
        QTest::newRow("no company") << QString::fromUtf8(R"({"leadContactId": 1, "email": "a@b.c"})")
                                    << QStringList{u"-find"_s, u"email"_s, u"contact"_s, u"-promote"_s, u"delete"_s};
    }
    void theMenuFollowsTheContact() {
        QFETCH(QString, json);
        QFETCH(QStringList, entries);
        QWidget parent;
        QMenu* menu =
            makeLeadContactMenu(LeadContact::fromJson(QJsonDocument::fromJson(json.toUtf8()).object()), &parent);
        QStringList got;
        // Entries are compared by object name, the same values runMenuChoice() takes, and not by
        // their visible text. A separator would also be among the actions and add an empty entry,
        // so the expected lists allow none.
        for (QAction* a : menu->actions()) got << (a->isEnabled() ? QString() : u"-"_s) + a->objectName();
        QCOMPARE(got, entries);
    }

    void theEmailDialogTrimsClearsAndCancels() {
        LeadContactsScreen* s = openScreen();
        QSignalSpy done(s, &LeadContactsScreen::actionFinished);
        // A text answer confirms the dialog with that text, while false below cancels it. Blank
        // text is a confirmed wish to clear the address and is sent as null, not as an empty
        // string.
        velmora::DialogAnswers::setNextAnswer(u"   "_s);
        s->editEmail(s->contacts()[1]);
        QVERIFY(finished(done));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Tom Ashby"_s);
        QCOMPARE(env->backend.requestsTo("PUT", u"/deals/lead-contacts/2/email"_s).last().json(),
                 parseJson(R"({"email": null})"));
        done.clear();
        // The spaces around the address must be gone in the request.
        velmora::DialogAnswers::setNextAnswer(u" morag@lomond.example "_s);
        s->editEmail(s->contacts()[0]);
        QVERIFY(finished(done));
        QCOMPARE(env->backend.requestsTo("PUT", u"/deals/lead-contacts/1/email"_s).last().json(),
                 parseJson(R"({"email": "morag@lomond.example"})"));
        done.clear();
        velmora::DialogAnswers::setNextAnswer(false);
        s->editEmail(s->contacts()[0]);
        QVERIFY(finished(done));
        // Still the two saves from above: cancelling sends no third request. The asterisk counts
        // saves for every contact.
        QCOMPARE(env->backend.count("PUT", u"/deals/lead-contacts/*/email"_s), 2);

        // A refused save says so.
        done.clear();
        // Registered only now, so that the two earlier saves are not refused by it.
        env->backend.onJson("PUT", u"/deals/lead-contacts/*/email"_s,
                            QJsonObject{{u"message"_s, u"Locked"_s}}, 403);
        velmora::DialogAnswers::setNextAnswer(u"morag@lomond.example"_s);
        s->editEmail(s->contacts()[0]);
        QVERIFY(finished(done));
        QCOMPARE(env->backend.count("PUT", u"/deals/lead-contacts/*/email"_s), 3);
        // The message may come after actionFinished, and last() must not be called on an empty
        // list.
        QTRY_VERIFY(!env->snacks.isEmpty());
        QCOMPARE(env->snacks.last(), u"Couldn’t save email: locked."_s);
    }

    void theFinderTellsWhatItFound_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        // True for the cases where an address was saved, since the list then has something new to
        // show.
        QTest::addColumn<bool>("reloads");
        // Credits are mentioned only when some were used: 20 remain here, but with 0 used the
        // message ends after "saved.".
        QTest::newRow("found and saved, no credits used")
            << 200 << QString::fromUtf8(R"({"leadContactId": 1, "email": "m@lomond.example", "saved": true, "creditsUsed": 0, "creditsRemaining": 20})")
            << u"Found m@lomond.example — saved."_s << true;
        QTest::newRow("found with credits used")
            << 200 << QString::fromUtf8(R"({"leadContactId": 1, "email": "m@lomond.example", "saved": true, "creditsUsed": 1, "creditsRemaining": 19})")
            << u"Found m@lomond.example — saved. · 19 credits left"_s << true;
        // No "domain" in the reply means that the company's site was not found. The credits are
        // still reported, because one was used.
        QTest::newRow("no domain") << 200 << QString::fromUtf8(R"({"leadContactId": 1, "saved": false, "creditsUsed": 1, "creditsRemaining": 5})")
                                   << u"Couldn’t find a web domain for this company. · 5 credits left"_s << false;
        // With a domain but no address, the message names both the contact and the domain. The
        // reply carries no credit figures, so none are shown.
        QTest::newRow("nothing at the domain") << 200 << QString::fromUtf8(R"({"leadContactId": 1, "saved": false, "domain": "lomond.example"})")
                                               << u"No email found for Morag Fraser at lomond.example."_s << false;
        // For 402, 429 and 451 the screen uses its own wording and drops the server's message.
        QTest::newRow("402")
            << 402 << QString::fromUtf8(R"({"leadContactId": 1, "message": "Payment required"})")
            << u"Hunter lookup failed: no Hunter credits left this month — lookups resume when the allowance resets."_s
            << false;
        QTest::newRow("429") << 429 << QString::fromUtf8(R"({"leadContactId": 1, "message": "slow down"})")
                             << u"Hunter lookup failed: Hunter is rate-limiting — try again in a moment."_s
                             << false;
        QTest::newRow("451")
            << 451 << QString::fromUtf8(R"({"leadContactId": 1, "message": "restricted"})")
            << u"Hunter lookup failed: Hunter has this contact restricted — enter the email manually."_s
            << false;
        // Other failures pass the server's text on, without the leading "Exception: " and with a
        // closing full stop.
        QTest::newRow("500") << 500
                             << QString::fromUtf8(
                                    R"({"leadContactId": 1, "message": "Exception: upstream broke"})")
                             << u"Hunter lookup failed: upstream broke."_s << false;
    }
    void theFinderTellsWhatItFound() {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(bool, reloads);
        LeadContactsScreen* s = openScreen();
        // The 100 ms delay keeps the progress dialog open long enough to be found and to have its
        // closing tried before the reply arrives.
        env->backend.on("POST", u"/deals/lead-contacts/1/find-email"_s,
                        FakeReply::json(QJsonDocument::fromJson(reply.toUtf8()).object(), status)
                            .after(std::chrono::milliseconds(100)));
        // Starts as true so that the check at the end also fails if no message was shown at all.
        bool progressOpenAtMessage = true;
        // Takes the state at the very moment the message appears; looking afterwards could not
        // tell which came first. A dialog that is hidden but not yet deleted counts as closed.
        QObject::connect(env->snackHost, &velmora::SnackBarHost::messageShown, s, [&] {
            auto* progress = s->findChild<QDialog*>(u"hunterProgress"_s);
            progressOpenAtMessage = progress && progress->isVisible();
        });
        const int loads = env->backend.count("GET", u"/deals/lead-contacts"_s);
        QSignalSpy done(s, &LeadContactsScreen::actionFinished);
        s->findEmail(s->contacts()[0]);
        QTRY_VERIFY(s->findChild<QDialog*>(u"hunterProgress"_s));
        auto* progress = s->findChild<QDialog*>(u"hunterProgress"_s);
        // The dialog must ignore this, because the lookup is still running and the dialog has to
        // stay until the reply is in.
        progress->reject();  // what Escape or a click outside asks: it stays
        QVERIFY(progress->isVisible());
        QVERIFY(finished(done));
        QTRY_COMPARE(env->snacks.last(), message);
        QVERIFY(!progressOpenAtMessage);
        // Where a reload is expected this polls until its request has gone out; where none is, the
        // count must still equal the one taken before the lookup.
        QTRY_COMPARE(env->backend.count("GET", u"/deals/lead-contacts"_s) > loads, reloads);
    }

    void theFinderNeedsACompany() {
        LeadContactsScreen* s = openScreen();
        QSignalSpy done(s, &LeadContactsScreen::actionFinished);
        // Raj Patel has no company number, so the lookup is turned down on the screen itself: a
        // message, the end of the action and no request.
        s->findEmail(s->contacts()[4]);
        QVERIFY(finished(done));
        QCOMPARE(env->snacks.last(), u"Match this lead to a company first — Hunter needs a domain."_s);
        QCOMPARE(env->backend.count("POST", u"/deals/lead-contacts/*/find-email"_s), 0);
    }

    void otherPeopleFoundAreOffered() {
        LeadContactsScreen* s = openScreen();
        // Nothing was saved, but the reply lists other people at the domain, so the screen offers
        // them in a sheet instead of reporting that no address was found.
        env->backend.onJson("POST", u"/deals/lead-contacts/1/find-email"_s, parseJson(R"({"saved": false,
            "domain": "lomond.example", "creditsUsed": 1, "creditsRemaining": 7, "others": [
            {"email": "m.fraser@lomond.example", "name": "M Fraser", "position": "Manager"},
            {"email": "office@lomond.example"}]})"));
        QSignalSpy done(s, &LeadContactsScreen::actionFinished);
        s->findEmail(s->contacts()[0]);
        QTRY_VERIFY(env->window->findChild<velmora::BottomSheet*>(u"candidatesSheet"_s));
        auto* sheet = env->window->findChild<velmora::BottomSheet*>(u"candidatesSheet"_s);
        auto* list = sheet->findChild<QListWidget*>(u"candidateList"_s);
        QCOMPARE(list->count(), 2);
        // The address is on the first line, with name and position joined below it. The second
        // person has neither, so that item is the address alone, without an empty line.
        QCOMPARE(list->item(0)->text(), u"m.fraser@lomond.example\nM Fraser · Manager"_s);
        QCOMPARE(list->item(1)->text(), u"office@lomond.example"_s);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QVERIFY(finished(done));
        // The choice is saved through the same request as an address typed by hand, and for the
        // contact the lookup was started from.
        QCOMPARE(env->backend.requestsTo("PUT", u"/deals/lead-contacts/1/email"_s).last().json(),
                 parseJson(R"({"email": "m.fraser@lomond.example"})"));
        QTRY_COMPARE(env->snacks.last(), u"Saved m.fraser@lomond.example for Morag Fraser."_s);
    }

    void promotingAndRemoving() {
        LeadContactsScreen* s = openScreen();
        QSignalSpy done(s, &LeadContactsScreen::actionFinished);
        // Contact 2 has both a company and an address, which promotion requires.
        s->runMenuChoice(s->contacts()[1], u"promote"_s);
        QVERIFY(finished(done));
        QCOMPARE(env->backend.count("POST", u"/deals/lead-contacts/2/promote"_s), 1);
        QTRY_COMPARE(env->snacks.last(), u"Tom Ashby promoted to a contact."_s);

        // A promoted contact ignores clicks and offers only removal, at once, without asking.
        QTRY_VERIFY(!s->isLoading());
        const QRect promoted = s->list()->visualRect(s->model()->index(3));
        // Plants a marker as the last dialog title. A dialog opened by the click would replace it,
        // so finding it unchanged shows that nothing was asked.
        velmora::DialogAnswers::noteAsked(u"none"_s);
        // Aims 100 pixels left of the centre, at the body of the row and away from the trailing
        // button, which would remove the contact.
        QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, promoted.center() - QPoint(100, 0));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"none"_s);
        QVERIFY(!s->openMenu(3, QPoint()));
        done.clear();
        // On a promoted row the trailing button deletes directly: no answer has been prepared, and
        // the request must go out for contact 4.
        QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {},
                          LeadContactDelegate::trailingButtonRect(promoted).center());
        QVERIFY(finished(done));
        QCOMPARE(env->backend.count("DELETE", u"/deals/lead-contacts/4"_s), 1);

        env->backend.onJson("POST", u"/deals/lead-contacts/1/promote"_s,
                            QJsonObject{{u"message"_s, u"Exception: No email on this contact"_s}}, 400);
        done.clear();
        // Called directly because the menu disables promotion for a contact without an address;
        // this way the request is sent and the server's refusal reaches the message.
        s->promote(s->contacts()[0]);
        QVERIFY(finished(done));
        QTRY_COMPARE(env->snacks.last(), u"Couldn’t promote Morag Fraser: no email on this contact."_s);
    }
};

// The generated moc code is included after the class because a Q_OBJECT class defined in a source
// file needs it in the same file to link.
QTEST_MAIN(TstLeadContacts)
#include "tst_lead_contacts.moc"
