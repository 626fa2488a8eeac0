/*
 * Opens the lead page on lead 42 against a scripted backend and checks its loads, header, company
 * card, banners, timeline and the changes made on it. Most tests script the lead first, let
 * openPage() bring up a loaded page, then act and wait for loadFinished or actionFinished. Changes
 * such as a stage move show at once and are taken back if the server refuses, so several tests
 * look at the page both before and after the answer. Where a change makes the page load again, the
 * new state of the lead is scripted before the action. The company profile arrives separately from
 * the lead, which is why checks on it retry until it is there.
 */
#include "lead_page_env.h"

#include "core/widgets/stage_progress_bar.h"
#include "core/widgets/state_view.h"
#include "features/leads/lead_page/add_lead_activity_sheet.h"
#include "features/leads/lead_page/lead_header.h"
#include "features/leads/lead_page/lead_page_text.h"
#include "features/leads/lead_page/lead_timeline.h"
#include "features/leads/lead_page/match_company_sheet.h"
#include "velmora_design/chip.h"
#include "velmora_design/clamped_label.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Id and stage are fixed at 42 and 1, so the lead fits the /leads/42 routes scripted in the tests.
Lead leadOf(const QJsonObject& extra) {
    return Lead::fromJson(leadJson(42, 1, u"Acme enquiry"_s, extra));
}

// The label is found by its object name beneath the stage bar's parent, so banner and stage bar
// have to stay in the same container. The result is null when there is no such label.
velmora::ClampedLabel* statusBannerLabel(LeadDetailScreen* page) {
    return page->stageBar()->parentWidget()->findChild<velmora::ClampedLabel*>(u"statusBannerText"_s);
}

// A missing label and a hidden one both read as an empty text. The full text is returned, not the
// shortened one on screen, so the width of the window does not affect the comparison.
QString statusBannerText(LeadDetailScreen* page) {
    velmora::ClampedLabel* label = statusBannerLabel(page);
    return label && !label->isHidden() ? label->fullText() : QString();
}

}  // namespace

// The lead page: its loads, what its header, card, banners and timeline show, and the changes
// made on it (stage moves, the flag, matching, timeline entries).
class TstLeadPage : public QObject {
    Q_OBJECT

    std::unique_ptr<LeadPageEnv> env;

    QStringList sentPaths() const {
        QStringList out;
        for (const FakeRequest& r : env->backend.requests())
            out << QString::fromLatin1(r.method) + u' ' + r.path;
        return out;
    }

private slots:
    // The prepared dialog answers are static, so one left over from an earlier test would
    // otherwise answer this test's first question.
    void init() {
        velmora::DialogAnswers::clear();
        env = std::make_unique<LeadPageEnv>();
        QVERIFY(env->startPage());
    }
    void cleanup() { env.reset(); }

    // ---- Loading ----

    void aPlaceholderShowsLeadUntilTheThreeLoadsAnswer() {
        env->serveLead(leadJson(42, 2, u"Acme enquiry"_s));
        // This replaces just the lead's own reply from serveLead(); activities and stages still
        // answer without the delay. For 400 ms the page therefore has two of its three loads.
        env->backend.on(
            "GET", u"/leads/42"_s,
            FakeReply::json(leadJson(42, 2, u"Acme enquiry"_s)).after(std::chrono::milliseconds(400)));
        // The placeholder carries an id and a title and nothing else, as when a page is opened
        // from a message that knows only the lead's id.
        Lead placeholder;
        placeholder.leadId = 42;
        placeholder.title = u"Lead"_s;
        auto* page = new LeadDetailScreen(placeholder);
        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        env->nav->push(page);
        // The activities and stages are asked for while the lead itself has not answered yet.
        QTRY_COMPARE(env->backend.count("GET", u"/leads/stages"_s), 1);
        QTRY_COMPARE(env->backend.count("GET", u"/leads/42/activities"_s), 1);
        // loadFinished stands for all three loads together, so it must not have fired while the
        // lead is still on its way.
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(page->title(), u"Lead"_s);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->title(), u"Acme enquiry"_s);
        // Positions count from 0 while the stage ids here start at 1, so stage 2 is at position 1.
        QCOMPARE(page->stageBar()->currentPosition(), std::optional<int>(1));
    }

    void closingThePageWithLoadsInFlightIsSafe() {
        // Two replies never come and the third takes 50 ms, so the page is closed with requests
        // still open.
        env->backend.on("GET", u"/leads/42"_s, hangingReply());
        env->backend.on("GET", u"/leads/42/activities"_s, hangingReply());
        env->backend.on("GET", u"/leads/stages"_s,
                        FakeReply::json(QJsonObject{}).after(std::chrono::milliseconds(50)));
        // A plain widget goes underneath first, so that the pop has something to return to.
        env->nav->push(new QWidget);
        auto* page = new LeadDetailScreen(leadOf({}));
        // The QPointer turns null when the page is destroyed. The check below retries, because the
        // deletion need not happen inside pop() itself.
        QPointer<LeadDetailScreen> guard(page);
        env->nav->push(page);
        QTRY_COMPARE(env->backend.count("GET", u"/leads/stages"_s), 1);
        env->nav->pop();
        QTRY_VERIFY(!guard);
        env->window.reset();
        // Lets queued events run once more after the window is gone, so that a callback still
        // aimed at the page would be reached within this test.
        QTest::qWait(0);
    }

    void aFailedLoadShowsRetryAndKeepsTheLead() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s));
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        // Only the activities fail on the reload; the lead and the stages still answer as before.
        env->backend.onJson("GET", u"/leads/42/activities"_s, QJsonObject{{u"error"_s, u"down"_s}}, 500);
        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        page->reload();
        QVERIFY(loaded.wait(5000));
        // The timeline loaded before stays on show; the note above it says the refresh failed and
        // offers Retry.
        QCOMPARE(page->timelineState()->face(), StateFace::empty);
        QCOMPARE(page->timelineState()->note(), StateView::Note::failed);
        QVERIFY(page->timelineState()->findChild<QPushButton*>(u"stateNoteRetry"_s));
        QCOMPARE(page->title(), u"Acme enquiry"_s);
    }

    // A lead deleted or merged meanwhile is "not found" in the lead page's words, not the company
    // register's.
    void aLeadThatIsGoneSaysSoInItsOwnWords() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s));
        // Set after serveLead(), so that the activities and stages still answer and the 404 comes
        // from the lead alone.
        env->backend.onJson("GET", u"/leads/42"_s, QJsonObject{{u"message"_s, u"No such lead"_s}}, 404);
        auto* page = new LeadDetailScreen(leadOf({}));
        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        env->nav->push(page);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->timelineState()->face(), StateFace::error);
        // The labels are looked up inside the face on show, so a label belonging to some other
        // face of the state view cannot satisfy the check.
        QWidget* face = page->timelineState()->currentWidget();
        QCOMPARE(face->findChild<QLabel*>(u"stateErrorTitle"_s)->text(), u"Lead not found"_s);
        const QString message = face->findChild<QLabel*>(u"stateErrorMessage"_s)->text();
        QVERIFY2(message.startsWith(u"This lead isn’t there any more"_s), qPrintable(message));
        QVERIFY(!message.contains(u"Companies House"_s));
    }

    // ---- Header, card and banners ----

    void theCompanyRow_data() {
        // "findReal" and "openCompany" say whether those buttons are offered, "warning" whether
        // the page points out that the lead has no matched company.
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("findReal");
        QTest::addColumn<bool>("openCompany");
        QTest::addColumn<bool>("warning");
        QTest::newRow("no number, no organisation")
            << QJsonObject{} << u"No company matched"_s << false << false << true;
        QTest::newRow("no number, an organisation")
            << QJsonObject{{u"organisation"_s, u"Acme"_s}} << u"Acme (not matched to a company)"_s << false
            << false << true;
        // XX in either letter case followed by eight digits marks a number as unverified. The
        // company can still be opened, but finding the real one is offered as well.
        QTest::newRow("an unverified number")
            << QJsonObject{{u"companyNumber"_s, u"xx12345678"_s}, {u"companyName"_s, u"Acme"_s}} << u"Acme"_s
            << true << true << false;
        // One digit fewer and the rule no longer applies: XX1234567 is treated as an ordinary
        // number. Without a name the row shows the number after "No.".
        QTest::newRow("seven digits after XX is a plain number")
            << QJsonObject{{u"companyNumber"_s, u"XX1234567"_s}} << u"No. XX1234567"_s << false << true
            << false;
        QTest::newRow("a registered name")
            << QJsonObject{{u"companyNumber"_s, u"06874120"_s},
                           {u"companyName"_s, u"TAMAR BRIDGE SOFTWARE LIMITED"_s}}
            << u"TAMAR BRIDGE SOFTWARE LIMITED"_s << false << true << false;
        // Matching opens the way to promoting, which a closed lead cannot do.
        QTest::newRow("merged, no number: no match offered")
            << QJsonObject{{u"status"_s, u"merged"_s}} << u"No company matched"_s << false << false << false;
    }
    void theCompanyRow() {
        QFETCH(QJsonObject, fields);
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s, fields));
        // Any company profile answers 404 here, so the texts and buttons must come from the lead's
        // own fields and not from the register.
        env->backend.onJson("GET", u"/companies/*"_s, QJsonObject{}, 404);
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        LeadHeader* h = page->header();
        QTEST(h->companyLabel()->text(), "text");
        QTEST(!h->findRealCompanyButton()->isHidden(), "findReal");
        QTEST(!h->openCompanyButton()->isHidden(), "openCompany");
        QTEST(!h->matchWarning()->isHidden(), "warning");
        // On a wide page the name stays on one line beside its buttons.
        QTRY_VERIFY(h->companyLabel()->height() < 2 * h->companyLabel()->fontMetrics().lineSpacing());
        // Without a company number there is nothing to look up: the card stays hidden and no
        // request may go out at all.
        if (!fields.contains(u"companyNumber"_s)) {
            QVERIFY(page->companyCard()->isHidden());
            QCOMPARE(env->backend.count("GET", u"/companies/*"_s), 0);
        }
    }

    void theHeaderLines_data() {
        // An empty expected string means that the part is absent. Separators belong between two
        // present parts only, so a phone number alone stands without a dot.
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("engagement");
        QTest::newRow("a phone alone, no separators")
            << QJsonObject{{u"contactPhone"_s, u"0113 496 0000"_s}} << u"0113 496 0000"_s << QString();
        // A count that is missing drops its half of the sentence, and what remains has to read
        // well by itself: "across 2 campaigns" with no interactions before it.
        QTest::newRow("campaigns only")
            << QJsonObject{{u"campaignCount"_s, 2}} << QString() << u"across 2 campaigns"_s;
        QTest::newRow("both counted") << QJsonObject{{u"interactionCount"_s, 3}, {u"campaignCount"_s, 2}}
                                      << QString() << u"3 recorded interactions across 2 campaigns"_s;
        QTest::newRow("one interaction")
            << QJsonObject{{u"interactionCount"_s, 1}} << QString() << u"1 recorded interaction"_s;
        QTest::newRow("name and e-mail")
            << QJsonObject{{u"contactName"_s, u"Ann Lee"_s}, {u"contactEmail"_s, u"ann@acme.test"_s}}
            << u"Ann Lee · ann@acme.test"_s << QString();
    }
    void theHeaderLines() {
        QFETCH(QJsonObject, fields);
        const Lead lead = leadOf(fields);
        // The header is built alone, without page or backend, since these texts depend on the lead
        // only.
        LeadHeader header;
        header.setLead(lead);
        QTEST(header.contactText(), "contact");
        QFETCH(QString, engagement);
        QCOMPARE(header.engagementLabel()->text(), engagement);
        // An empty line is hidden and not just blank, so it takes no room in the header.
        QCOMPARE(header.engagementLabel()->isHidden(), engagement.isEmpty());
    }

    void theStatusBanner_data() {
        // "tappable" tells whether the lead may still be moved. Open and snoozed leads can be;
        // promoted, archived and merged ones are fixed where they are.
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("tappable");
        QTest::newRow("open: none, movable") << QJsonObject{} << QString() << true;
        QTest::newRow("snoozed: still movable")
            << QJsonObject{{u"status"_s, u"snoozed"_s}} << u"Snoozed until they engage again"_s << true;
        QTest::newRow("promoted: fixed")
            << QJsonObject{{u"status"_s, u"promoted"_s}} << u"Promoted to a deal"_s << false;
        QTest::newRow("archived with a reason")
            << QJsonObject{{u"status"_s, u"archived"_s}, {u"archivedReason"_s, u"duplicate"_s}}
            << u"Archived — duplicate"_s << false;
        QTest::newRow("merged") << QJsonObject{{u"status"_s, u"merged"_s}} << u"Merged into another record"_s
                                << false;
        // The reason says it in full: said once, not twice.
        QTest::newRow("merged, the reason names where")
            << QJsonObject{{u"status"_s, u"merged"_s},
                           {u"archivedReason"_s, u"Merged into lead \"Eilidh Grant\""_s}}
            << u"Merged into lead \"Eilidh Grant\""_s << false;
        // The unknown status borrows the snoozed wording but not its freedom: the stage bar stays
        // fixed, so the banner text alone does not tell whether a lead can be moved.
        QTest::newRow("an unknown status reads as snoozed")
            << QJsonObject{{u"status"_s, u"paused"_s}} << u"Snoozed until they engage again"_s << false;
    }
    void theStatusBanner() {
        QFETCH(QJsonObject, fields);
        QFETCH(bool, tappable);
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s, fields));
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        QTEST(statusBannerText(page), "banner");
        // The lead sits in the first stage: the second is the one a tap would move it to.
        QCOMPARE(page->stageBar()->isTappable(1), tappable);
        // The button follows isLiveLead() on the lead the page holds, so this compares the page
        // with that rule in each data row.
        QCOMPARE(!page->promoteButton()->isHidden(), isLiveLead(page->lead()));
    }

    // A long archive reason: the banner stays bold on two lines and cuts the rest with an ellipsis,
    // the whole text in its tooltip.
    void aLongBannerIsCutAfterTwoLines() {
        QString reason;
        // Twelve times 57 characters makes 684, or 683 once trimmed, which is far more than two
        // lines of the banner can hold.
        for (int i = 0; i < 12; ++i) reason += u"they asked us not to call again before the spring review "_s;
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s,
                                {{u"status"_s, u"archived"_s}, {u"archivedReason"_s, reason.trimmed()}}));
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        velmora::ClampedLabel* label = statusBannerLabel(page);
        QVERIFY(label);
        // How the text is cut depends on the label's width, so the label has to be on screen
        // before its lines are counted.
        QTRY_VERIFY(label->isVisible());
        QCOMPARE(label->fullText(), u"Archived — "_s + reason.trimmed());
        QTRY_COMPARE(label->shownLines(), 2);
        QVERIFY(label->text().endsWith(u"…"_s));
        // Two lines mean exactly one line break, put there by the label, as the reason itself
        // contains none.
        QCOMPARE(label->text().count(QLatin1Char('\n')), 1);
        // The label must also be tall enough for both lines; otherwise the second would be there
        // in the text but clipped on screen.
        QVERIFY(label->height() >= 2 * label->fontMetrics().lineSpacing());
        QVERIFY(label->font().weight() >= QFont::Bold);
        QVERIFY(label->toolTip().contains(u"spring review"_s));
    }

    // Pictures of a long archive banner in the light and dark themes, for a person to look at.
    void bannerScreenshots() {
        // Nothing is compared with a stored picture, so without a folder to save into the test is
        // skipped and not passed.
        const QString dir = qEnvironmentVariable("KELVANTO_SCREENSHOTS");
        if (dir.isEmpty()) QSKIP("set KELVANTO_SCREENSHOTS to a folder to save grabs");
        QDir().mkpath(dir);
        QString reason;
        for (int i = 0; i < 12; ++i) reason += u"they asked us not to call again before the spring review "_s;
        // The theme is set before the page is opened, so the page is built in the theme it is
        // pictured in.
        for (const auto mode : {velmora::VelmoraThemeMode::light, velmora::VelmoraThemeMode::dark}) {
            velmora::VelmoraThemeService::instance().setMode(mode);
            env->serveLead(leadJson(42, 1, u"Acme enquiry"_s,
                                    {{u"status"_s, u"archived"_s}, {u"archivedReason"_s, reason.trimmed()}}));
            LeadDetailScreen* page = env->openPage();
            QVERIFY(page);
            QTRY_COMPARE(statusBannerLabel(page)->shownLines(), 2);
            QCoreApplication::processEvents();
            QVERIFY(
                env->window->grab().save(u"%1/lead_banner_%2.png"_s.arg(dir, velmora::themeModeName(mode))));
            env->nav->pop();
        }
        // The theme service is shared by the whole process, so light is put back for the tests
        // that follow.
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light);
    }

    void theCompanyCardShowsTheRegisterDetails() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s,
                                {{u"companyNumber"_s, u"01234567"_s}, {u"companyName"_s, u"Acme Ltd"_s}}));
        env->backend.onJson("GET", u"/companies/01234567"_s,
                            profileJson(u"01234567"_s, u"Acme Ltd"_s, u"active"_s));
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        // The profile has its own request, which openPage() does not wait for, so the test retries
        // until it has arrived.
        QTRY_VERIFY(page->companyProfile().has_value());
        // The card shows readable forms of the register's values, "active" as "Status: Active" for
        // one, and the order of its items is part of the check.
        QCOMPARE(page->companyCard()->items(),
                 (QStringList{u"Status: Active"_s, u"Type: Private limited company"_s,
                              u"Incorporated: 5 Mar 2019"_s, u"Company no.: 01234567"_s}));
        QCOMPARE(page->companyCard()->addressText(), u"1 High St, Leeds"_s);
    }

    void aMatchToAnotherCompanyShowsThatCompanysProfile() {
        // The two companies differ in status, dissolved and active, so a card left over from the
        // first one would be noticed.
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s, {{u"companyNumber"_s, u"01234567"_s}}));
        env->backend.onJson("GET", u"/companies/01234567"_s,
                            profileJson(u"01234567"_s, u"Acme Ltd"_s, u"dissolved"_s));
        env->backend.onJson("GET", u"/companies/07654321"_s,
                            profileJson(u"07654321"_s, u"Acme Two"_s, u"active"_s));
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        QTRY_VERIFY(page->companyProfile().has_value());
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s, {{u"companyNumber"_s, u"07654321"_s}}));
        page->reload();
        // A profile is already held from the first company, so its mere presence proves nothing;
        // the number has to change too. The test for presence comes first because the optional is
        // dereferenced after it.
        QTRY_VERIFY(page->companyProfile() && page->companyProfile()->companyNumber == u"07654321"_s);
        QCOMPARE(page->companyCard()->items().first(), u"Status: Active"_s);
        QCOMPARE(page->companyCard()->items().last(), u"Company no.: 07654321"_s);
    }

    // ---- Timeline ----

    void theTimelineRows_data() {
        // "isLong" is the model's own rule and "deletable" comes from whether a bin is painted. An
        // empty day means that the entry has neither time to show.
        QTest::addColumn<QJsonObject>("activity");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("isLong");
        QTest::addColumn<bool>("deletable");
        QTest::addColumn<QString>("day");
        // The limit lies between 140 and 141 characters. A line break makes a body long at any
        // length: "one", a break and "two" are just seven characters.
        QTest::newRow("140 characters are not long")
            << activityJson(1, u"note"_s, {{u"subject"_s, u"Hi"_s}, {u"body"_s, QString(140, u'a')}})
            << u"Hi"_s << u"sticky_note_2"_s << false << true << QString();
        QTest::newRow("141 characters are long")
            << activityJson(1, u"email"_s, {{u"body"_s, QString(141, u'a')}}) << u"Email"_s << u"email"_s
            << true << true << QString();
        QTest::newRow("two short lines are long") << activityJson(1, u"call"_s, {{u"body"_s, u"one\ntwo"_s}})
                                                  << u"Call"_s << u"phone"_s << true << true << QString();
        QTest::newRow("a stage change cannot be deleted")
            << activityJson(1, u"stage_change"_s, {{u"subject"_s, u"Moved to Talking"_s}})
            << u"Moved to Talking"_s << u"swap_horiz"_s << false << false << QString();
        // A subject of blanks counts as none, so the title falls back to the kind with a capital
        // letter, "fax" to "Fax".
        QTest::newRow("an unknown kind: note icon, deletable")
            << activityJson(1, u"fax"_s, {{u"subject"_s, u"   "_s}}) << u"Fax"_s << u"sticky_note_2"_s
            << false << true << QString();
        QTest::newRow("an entry shows its day")
            << activityJson(1, u"stage_change"_s, {{u"activityAt"_s, u"2025-03-05T10:00:00Z"_s}})
            << u"Stage change"_s << u"swap_horiz"_s << false << false << u"5 Mar 2025"_s;
        // activityAt comes first and createdAt stands in for it when it is missing, so an old
        // entry still gets a day.
        QTest::newRow("an entry without its time shows the day it was made")
            << activityJson(1, u"stage_change"_s, {{u"createdAt"_s, u"2025-03-04T10:00:00Z"_s}})
            << u"Stage change"_s << u"swap_horiz"_s << false << false << u"4 Mar 2025"_s;
    }
    void theTimelineRows() {
        QFETCH(QJsonObject, activity);
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s), QJsonArray{activity});
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        LeadTimelineModel* model = page->timeline()->timelineModel();
        // Checks that the model keeps Qt's rules for rows, indexes and roles, beside the values
        // compared below.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex i = model->index(0, 0);
        QTEST(i.data(LeadTimelineModel::TitleRole).toString(), "title");
        QTEST(i.data(LeadTimelineModel::IconRole).toString(), "icon");
        QTEST(i.data(LeadTimelineModel::LongRole).toBool(), "isLong");
        // An entry that cannot be deleted gets an empty bin rectangle, which leaves nothing to
        // paint and nothing to hit.
        QTEST(!page->timeline()->deleteButtonRect(0).isEmpty(), "deletable");
        QTEST(i.data(LeadTimelineModel::DateRole).toString(), "day");
        // The painted bin names itself when the pointer rests on it.
        const QRect bin = page->timeline()->deleteButtonRect(0);
        if (!bin.isEmpty()) {
            LeadTimelineView* view = page->timeline();
            // The delegate is asked directly, with the row's rectangle in the option, so no real
            // mouse has to rest over the view. The event needs the point twice, in viewport and in
            // global coordinates.
            QStyleOptionViewItem option;
            option.rect = view->visualRect(i);
            QHelpEvent over(QEvent::ToolTip, bin.center(), view->viewport()->mapToGlobal(bin.center()));
            QVERIFY(view->itemDelegate()->helpEvent(&over, view, option, i));
            QTRY_COMPARE(QToolTip::text(), u"Delete"_s);
        }
    }

    // "Tap to read in full" only where the two lines shown leave something out.
    void readInFullOnlyWhenTheNoteIsCut_data() {
        // This is a different question from the model's "long" rule. The same 141 characters are
        // all shown at 4000 pixels and cut at 200, and two short lines fit although the model
        // calls them long.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("141 characters on a wide row: all shown") << QString(141, u'a') << 4000 << false;
        QTest::newRow("141 characters on a narrow row") << QString(141, u'a') << 200 << true;
        QTest::newRow("two short lines: all shown") << u"one\ntwo"_s << 600 << false;
        QTest::newRow("three short lines") << u"one\ntwo\nthree"_s << 600 << true;
    }
    void readInFullOnlyWhenTheNoteIsCut() {
        QFETCH(QString, body);
        QFETCH(int, width);
        QTEST(LeadTimelineDelegate::bodyIsCut(body, QApplication::font(), width), "cut");
    }

    void aLongEntryOpensInFullAndCopies() {
        // Outer blanks, a line break and tags are in the body on purpose: the reading sheet and
        // the clipboard both have to give it back unchanged, neither trimmed nor read as markup.
        const QString body = u"  Dear team,\n<b>We</b> would like a quote.  "_s;
        env->serveLead(
            leadJson(42, 1, u"Acme enquiry"_s),
            QJsonArray{activityJson(5, u"email"_s, {{u"subject"_s, u"Enquiry"_s}, {u"body"_s, body}})});
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        LeadTimelineView* view = page->timeline();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, 0)).topLeft() + QPoint(60, 10));
        auto* sheet = LeadsEnv::waitForDialog<ActivityBodySheet>(env->window.get());
        QVERIFY(sheet);
        auto* text = sheet->findChild<QPlainTextEdit*>(u"activityBodyText"_s);
        QCOMPARE(text->toPlainText(), body);
        QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), body);
        QVERIFY(env->waitForSnack(u"Copied to clipboard"_s));
        sheet->reject();
    }

    void theBinDeletesAndReloads() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s),
                       QJsonArray{activityJson(7, u"note"_s, {{u"subject"_s, u"x"_s}})});
        // The server answers a deletion without a body, so success must not depend on any JSON
        // coming back.
        env->backend.on("DELETE", u"/leads/activities/7"_s, FakeReply::empty());
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        // The bin asks first; "Cancel" keeps the entry.
        velmora::DialogAnswers::setNextAnswer(false);
        QTest::mouseClick(page->timeline()->viewport(), Qt::LeftButton, {},
                          page->timeline()->deleteButtonRect(0).center());
        // wait() counts only emissions that come after it is called. A cancelled deletion may
        // already have finished during the click, so the spy is looked at first.
        QVERIFY(!done.isEmpty() || done.wait(5000));  // "Cancel" finishes at once
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Delete this entry?"_s);
        QCOMPARE(env->backend.count("DELETE", u"/leads/activities/7"_s), 0);
        QCOMPARE(page->activities().size(), 1);

        // From here on the server lists no entries. This is set before the deletion because the
        // page loads again once that succeeds.
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s), QJsonArray{});
        done.clear();
        velmora::DialogAnswers::setNextAnswer(true);
        QTest::mouseClick(page->timeline()->viewport(), Qt::LeftButton, {},
                          page->timeline()->deleteButtonRect(0).center());
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.count("DELETE", u"/leads/activities/7"_s), 1);
        QVERIFY(page->activities().isEmpty());
        QCOMPARE(page->timelineState()->face(), StateFace::empty);
    }

    // ---- Changes ----

    void aFailedMoveShowsTheOldStageAgain() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s));
        env->backend.onJson("POST", u"/leads/42/move"_s, QJsonObject{{u"error"_s, u"no"_s}}, 500);
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        page->moveTo(2);
        // The new stage shows before the server has answered; the 500 then has to bring back stage
        // 1, which is position 0 on the bar.
        QCOMPARE(page->lead().stageId, 2);
        QVERIFY(done.wait(5000));
        QCOMPARE(page->lead().stageId, 1);
        QCOMPARE(page->stageBar()->currentPosition(), std::optional<int>(0));
        QVERIFY(env->snackText().startsWith(u"Couldn’t move the lead: "_s));
        QCOMPARE(env->backend.requestsTo("POST", u"/leads/42/move"_s).first().json().toObject(),
                 (QJsonObject{{u"stageId"_s, 2}}));
    }

    void aMoveIsNewerThanALoadInFlight() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s));
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        // A slow reload still reporting the old stage answers after the move was made.
        env->backend.on(
            "GET", u"/leads/42"_s,
            FakeReply::json(leadJson(42, 1, u"Acme enquiry"_s)).after(std::chrono::milliseconds(300)));
        // The move takes 600 ms and the reload 300, so the old stage arrives while the move is
        // still open. Taking it over would make the lead jump back to stage 1 on screen.
        env->backend.on("POST", u"/leads/42/move"_s,
                        FakeReply::empty().after(std::chrono::milliseconds(600)));
        page->reload();
        page->moveTo(2);
        // Opening the page made the first request, so the second is the slow reload. Its reply is
        // still held back at this point, which leaves time to connect the spy below.
        QTRY_VERIFY(env->backend.count("GET", u"/leads/42"_s) >= 2);
        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->lead().stageId, 2);
    }

    void clearingTheFlag() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s, {{u"attention"_s, true}}));
        env->backend.onJson("POST", u"/leads/42/clear-attention"_s, QJsonObject{{u"error"_s, u"no"_s}}, 500);
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        QVERIFY(!page->attentionBanner()->isHidden());
        QCOMPARE(page->attentionBanner()->reasonLabel()->text(), u"Flagged for attention"_s);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        QTest::mouseClick(page->attentionBanner()->clearButton(), Qt::LeftButton);
        // The banner goes as soon as it is clicked, and the failed request must bring it back, or
        // the flag would look cleared when it is not.
        QVERIFY(page->attentionBanner()->isHidden());
        QVERIFY(done.wait(5000));
        QVERIFY(!page->attentionBanner()->isHidden());
        QVERIFY(env->snackText().startsWith(u"Couldn’t clear the flag: "_s));

        env->backend.on("POST", u"/leads/42/clear-attention"_s, FakeReply::empty());
        page->clearAttention();
        QVERIFY(done.wait(5000));
        QVERIFY(page->attentionBanner()->isHidden());
        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        page->reload();
        QVERIFY(loaded.wait(5000));
        // The scripted lead still has its flag, so the reload brings it in again. The banner stays
        // away all the same, because the page remembers that the user has cleared it.
        QVERIFY(page->lead().attention);
        QVERIFY(page->attentionBanner()->isHidden());
    }

    void addingAnEntry() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s));
        // The first attempt fails, which must leave the sheet open with the subject exactly as
        // typed so that nothing is lost.
        env->backend.onJson("POST", u"/leads/42/activities"_s, QJsonObject{{u"error"_s, u"no"_s}}, 500);
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        auto* sheet = LeadsEnv::waitForDialog<AddLeadActivitySheet>(env->window.get());
        QVERIFY(sheet);
        QTest::mouseClick(sheet->kindChip(u"call"_s), Qt::LeftButton);
        // The blanks around the subject are left alone in the field, while the request carries the
        // trimmed "Rang back".
        QTest::keyClicks(sheet->subjectField(), u"  Rang back "_s);
        QSignalSpy failed(sheet, &AddLeadActivitySheet::saveFailed);
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        QVERIFY(failed.wait(5000));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->subjectField()->text(), u"  Rang back "_s);
        QVERIFY(env->snackText().startsWith(u"Couldn’t save: "_s));
        QCOMPARE(env->backend.requestsTo("POST", u"/leads/42/activities"_s).last().json().toObject(),
                 (QJsonObject{{u"type"_s, u"call"_s}, {u"subject"_s, u"Rang back"_s}}));

        env->backend.onJson("POST", u"/leads/42/activities"_s, QJsonObject{{u"activityId"_s, 9}});
        sheet->subjectField()->clear();
        sheet->chooseKind(u"task"_s);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        // A subject left empty is not sent at all: the body holds just the type.
        QCOMPARE(env->backend.requestsTo("POST", u"/leads/42/activities"_s).last().json().toObject(),
                 (QJsonObject{{u"type"_s, u"task"_s}}));
        // One load from opening the page and one after the successful save. The failed attempt
        // must not have caused a third.
        QCOMPARE(env->backend.count("GET", u"/leads/42"_s), 2);
    }

    void matchingReloadsThenSaysSo() {
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s, {{u"organisation"_s, u"Acme"_s}}));
        env->backend.onJson(
            "GET", u"/companies/search"_s,
            QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"company_number"_s, u"01234567"_s},
                                                            {u"title"_s, u"ACME LTD"_s}}}}});
        // The update answers without a body, so the company shown afterwards has to come from
        // loading the lead again.
        env->backend.on("PUT", u"/leads/42"_s, FakeReply::empty());
        env->backend.onJson("GET", u"/companies/01234567"_s,
                            profileJson(u"01234567"_s, u"ACME LTD"_s, u"active"_s));
        LeadDetailScreen* page = env->openPage();
        QVERIFY(page);
        QSignalSpy done(page, &LeadDetailScreen::actionFinished);
        QTest::mouseClick(page->header()->matchCompanyButton(), Qt::LeftButton);
        auto* sheet = LeadsEnv::waitForDialog<MatchCompanySheet>(env->window.get());
        QVERIFY(sheet);
        sheet->search(u"Acme"_s);
        QTRY_COMPARE(sheet->results()->count(), 1);
        // The matched lead is served before a company is chosen, because the page reloads as part
        // of the match and reports actionFinished after it.
        env->serveLead(leadJson(42, 1, u"Acme enquiry"_s,
                                {{u"companyNumber"_s, u"01234567"_s}, {u"companyName"_s, u"ACME LTD"_s}}));
        sheet->choose(0);
        QVERIFY(done.wait(5000));
        // The message turns the register's capitals into "Acme Ltd", while the header label below
        // keeps the name as it was served.
        QCOMPARE(env->snackText(), u"Matched to Acme Ltd."_s);
        QCOMPARE(page->header()->companyLabel()->text(), u"ACME LTD"_s);
        QTRY_VERIFY(page->companyProfile().has_value());
    }
};

// Builds main() around the test class with an application object for the widgets. The .moc file
// below has to follow because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TstLeadPage)
#include "tst_lead_page.moc"
