// The enquiry mailbox and its inbox against the fake backend, as an administrator uses them: the
// health and details read from the status, the switch and "Check now", the inbox cards, the
// process, hand-back and open actions, and late answers after a screen has closed.
#include "tools_env.h"

#include "features/admin/admin_services.h"
#include "features/admin/enquiries/enquiry_inbox_screen.h"
#include "features/admin/enquiries/enquiry_mailbox_screen.h"
#include "features/admin/widgets/admin_panel_widgets.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/lead_page/lead_page_services.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/toggle_switch.h"
#include "velmora_design/velmora_kit.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// The note expected with a request to switch off. Bodies are compared as whole JSON objects, so
// this text must match what the screen sends to the last character.
const QString kNoteOff = u"Switched off from the Admin Panel."_s;

// A missing root and a missing label both give an empty string, so a comparison with a real text
// fails with a readable message instead of crashing. An expected empty text would not tell an
// absent label from an empty one.
QString labelText(QWidget* root, const QString& name) {
    auto* l = root ? root->findChild<QLabel*>(name) : nullptr;
    return l ? l->text() : QString();
}

}  // namespace

// Drives the mailbox screen through its own widgets and checks three things: what it shows, what
// it sends and what the snack bar says. The fake status is set before the screen is pushed and
// stays in place, so the reload after an action reads the same status again. The requests of the
// first load are cleared, so the lists compared later begin with the action itself.
class TstEnquiryMailbox : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;

    // The reply must be set before the push, since pushing starts the load. The result is null
    // when no load ends within 8 seconds, so callers check it before use. A load that ends in the
    // error view still counts as finished.
    EnquiryMailboxScreen* open(const QJsonValue& status) {
        env->backend.onJson("GET", u"/mailbox/status"_s, status);
        return openScreen(*env, new EnquiryMailboxScreen(), &EnquiryMailboxScreen::loadFinished);
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so no row sees the
    // requests, replies or messages of the row before. When the check fails, the test function
    // itself is not run.
    void init() {
        env = std::make_unique<AdminEnv>();
        QVERIFY(env->start());
    }
    // Destroys the environment with its window and backend, so no screen pointer may be kept from
    // one row to the next.
    void cleanup() { env.reset(); }

    // The last two rows cover the fallback. A status without the key and a word in the wrong case
    // both read as "Unknown", so "OK" is not taken for "ok".
    void healthReadsItsWord_data() {
        QTest::addColumn<QJsonValue>("health");
        QTest::addColumn<QString>("title");
        QTest::newRow("ok") << QJsonValue(u"ok"_s) << u"Working"_s;
        QTest::newRow("idle") << QJsonValue(u"idle"_s) << u"No check yet"_s;
        QTest::newRow("paused") << QJsonValue(u"paused"_s) << u"Paused here"_s;
        QTest::newRow("error") << QJsonValue(u"error"_s) << u"Not working"_s;
        QTest::newRow("off") << QJsonValue(u"off"_s) << u"Not set up"_s;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << u"Unknown"_s;
        QTest::newRow("unknown word") << QJsonValue(u"OK"_s) << u"Unknown"_s;
    }
    // The detail line is the same in each row and must show whatever the health word is, even when
    // that word is missing or unknown.
    void healthReadsItsWord() {
        QFETCH(QJsonValue, health);
        QFETCH(QString, title);
        QJsonObject status{{u"detail"_s, u"Last check 2 minutes ago"_s}};
        // The "missing" row carries an undefined value to mean that the key is left out of the
        // status, which is different from sending it as null.
        if (!health.isUndefined()) status.insert(u"health"_s, health);
        EnquiryMailboxScreen* screen = open(status);
        QVERIFY(screen);
        QCOMPARE(labelText(screen, u"healthTitle"_s), title);
        QCOMPARE(labelText(screen, u"healthDetail"_s), u"Last check 2 minutes ago"_s);
        // The colour is checked for the idle row alone. The look is asked of the class, not of
        // this screen, so the check does not depend on how the title is painted.
        if (health == QJsonValue(u"idle"_s))
            // The amber of warnings, as the theme reads it (the fixed #FFA000 where that reads).
            QCOMPARE(EnquiryMailboxScreen::healthLook(health).fixed,
                     velmora::fixedColor(velmora::FixedColor::warningAmber));
    }

    // Each row lists just the lines it is about; lines that are not listed are not checked. That
    // lets a short row such as "paused and not scheduled" test one rule without repeating the
    // defaults.
    void detailsShowDefaultsAndOptionalLines_data() {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<QStringList>("expected");  // label=value; "!label" for a line that must be absent
        // Here "scheduled" is the text "true", not a JSON boolean, and must read as "no". The
        // mailbox and the schedule show a placeholder when unknown, while the lines about changes
        // and checks disappear.
        QTest::newRow("nothing known")
            << QJsonObject{{u"scheduled"_s, u"true"_s}}
            << QStringList{u"Mailbox=not configured"_s, u"Schedule=—"_s,    u"Scheduled=no"_s,
                           u"!Last changed by"_s,       u"!Last changed"_s, u"!Checked at"_s};
        // A count of zero is a real answer and shows as 0, while a count missing from the last
        // check shows a dash: "duplicates" is sent as 0, "skipped" is not sent. The times are
        // expected as the UTC times in the status, so 10:00Z reads 10:00.
        QTest::newRow("everything")
            << QJsonObject{{u"mailbox"_s, u"enquiries@firm.example"_s},
                           {u"schedule"_s, u"every 5 minutes"_s},
                           {u"scheduled"_s, true},
                           {u"pollSetting"_s, QJsonObject{{u"updatedBy"_s, u"ann@firm.example"_s},
                                                          {u"updatedAt"_s, u"2026-03-09T10:00:00Z"_s}}},
                           {u"lastPoll"_s, QJsonObject{{u"at"_s, u"2026-03-10T11:55:00Z"_s},
                                                       {u"scanned"_s, 4},
                                                       {u"created"_s, 1},
                                                       {u"duplicates"_s, 0}}}}
            << QStringList{u"Mailbox=enquiries@firm.example"_s,
                           u"Schedule=every 5 minutes"_s,
                           u"Scheduled=yes"_s,
                           u"Last changed by=ann@firm.example"_s,
                           u"Last changed=9 Mar 2026 · 10:00"_s,
                           u"Checked at=10 Mar 2026 · 11:55"_s,
                           u"Messages read=4"_s,
                           u"Leads created=1"_s,
                           u"Duplicates=0"_s,
                           u"Skipped=—"_s};
        // Scheduled and paused are separate facts: the server's schedule still runs, but this
        // system does not take part. The line has to say both.
        QTest::newRow("scheduled but paused here")
            << QJsonObject{{u"scheduled"_s, true}, {u"health"_s, u"paused"_s}, {u"pollEnabled"_s, false}}
            << QStringList{u"Scheduled=yes, but paused on this system"_s};
        // The health word is "idle" here, not "paused", so the wording about the pause has to come
        // from "pollEnabled" being false. A screen that looked at the health word alone would show
        // a plain "yes" and fail this row.
        QTest::newRow("scheduled, switched off before a first check")
            << QJsonObject{{u"scheduled"_s, true}, {u"health"_s, u"idle"_s}, {u"pollEnabled"_s, false}}
            << QStringList{u"Scheduled=yes, but paused on this system"_s};
        // Without a schedule there is nothing to pause, so the answer stays a plain "no" even
        // though the health word is "paused".
        QTest::newRow("paused and not scheduled")
            << QJsonObject{{u"scheduled"_s, false}, {u"health"_s, u"paused"_s}}
            << QStringList{u"Scheduled=no"_s};
        QTest::newRow("scheduled and on")
            << QJsonObject{{u"scheduled"_s, true}, {u"health"_s, u"ok"_s}, {u"pollEnabled"_s, true}}
            << QStringList{u"Scheduled=yes"_s};
        // Parts of the status may be incomplete. The name shows without its date, and a last check
        // that is a text rather than an object counts as no check at all.
        QTest::newRow("change record without its fields, last check not an object")
            << QJsonObject{{u"pollSetting"_s, QJsonObject{{u"updatedBy"_s, u"ann"_s}}},
                           {u"lastPoll"_s, u"2026-03-10"_s}}
            << QStringList{u"Last changed by=ann"_s, u"!Last changed"_s, u"!Checked at"_s};
    }
    void detailsShowDefaultsAndOptionalLines() {
        QFETCH(QJsonObject, status);
        QFETCH(QStringList, expected);
        EnquiryMailboxScreen* screen = open(status);
        QVERIFY(screen);
        // An entry is either "label=value" or "!label". For "!Checked at" the mark is cut off and
        // the detail must come back empty; for "Messages read=4" the label is "Messages read" and
        // the value "4".
        for (const QString& e : expected) {
            if (e.startsWith(u'!')) {
                QVERIFY2(screen->detail(e.mid(1)).isEmpty(), qPrintable(e));
                continue;
            }
            // Splits at the first equals sign, so a value may contain one but a label may not.
            const qsizetype at = e.indexOf(u'=');
            QCOMPARE(screen->detail(e.left(at)), e.mid(at + 1));
        }
        // The heading of the last check must stand exactly when "lastPoll" is an object. A missing
        // key and a text both count as not an object, so an empty section never gets a heading.
        QCOMPARE(screen->findChild<QLabel*>(u"lastCheckHeading"_s) != nullptr,
                 status.value(u"lastPoll"_s).isObject());
    }

    // Switching off sends the fixed note; switching on sends the note as an explicit null. The two
    // differ in the comparison below, where an object without the key would not equal one holding
    // null.
    void switchSendsItsNoteAndSaysWhatWasAsked_data() {
        QTest::addColumn<bool>("startsOn");
        QTest::addColumn<QJsonValue>("note");
        QTest::addColumn<QString>("snack");
        QTest::newRow("switching off") << true << QJsonValue(kNoteOff)
                                       << u"Automatic checking is OFF here. \"Check now\" still works."_s;
        QTest::newRow("switching on")
            << false << QJsonValue(QJsonValue::Null) << u"Automatic checking is ON for this system."_s;
    }
    // Follows one click through its whole course: the screen is busy at once, sends the switch,
    // asks for the status again, shows its message and is free again.
    void switchSendsItsNoteAndSaysWhatWasAsked() {
        QFETCH(bool, startsOn);
        QFETCH(QJsonValue, note);
        QFETCH(QString, snack);
        EnquiryMailboxScreen* screen = open(QJsonObject{{u"pollEnabled"_s, startsOn}});
        QVERIFY(screen);
        QCOMPARE(screen->switchBox()->isChecked(), startsOn);
        // The answer is an empty object, so the screen learns nothing about the new state from it.
        // The status reply set by open() is left as it was.
        env->backend.onJson("POST", u"/mailbox/poll-enabled"_s, QJsonObject{});
        // The reload still says the old value: the message follows what was asked.
        QSignalSpy done(screen, &EnquiryMailboxScreen::actionFinished);
        // The spy has to exist before the click, or a quick finish could be missed. The busy state
        // is checked without waiting, because it has to begin inside the click and not when the
        // request is answered.
        screen->switchBox()->click();
        QVERIFY(screen->isBusy());
        QVERIFY(done.wait(5000));
        // The order matters: the switch is sent first and the status read after it. The finished
        // signal must not come before the reload has been sent, or the second entry would be
        // missing here.
        QCOMPARE(env->sent(), (QStringList{u"POST /mailbox/poll-enabled"_s, u"GET /mailbox/status"_s}));
        // The body asks for the opposite of the starting state: a switch that starts on sends
        // false together with the note, and one that starts off sends true with null.
        QCOMPARE(bodies(*env, "POST", u"/mailbox/poll-enabled"_s).first(),
                 (QJsonObject{{u"enabled"_s, !startsOn}, {u"note"_s, note}}));
        QCOMPARE(env->snack(), snack);
        QVERIFY(!screen->isBusy());
        QVERIFY(screen->switchBox()->isEnabled());
    }

    // A refused switch must leave the screen as it was before the click. The server's own message,
    // "boom", becomes the end of the sentence shown to the user.
    void failedSwitchSaysSoWithoutReloading() {
        EnquiryMailboxScreen* screen = open(QJsonObject{{u"pollEnabled"_s, true}});
        QVERIFY(screen);
        env->backend.onJson("POST", u"/mailbox/poll-enabled"_s, QJsonObject{{u"message"_s, u"boom"_s}}, 500);
        QSignalSpy done(screen, &EnquiryMailboxScreen::actionFinished);
        screen->switchBox()->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snack(), u"Couldn’t switch automatic checking off: boom."_s);
        // With no status request in the list, the switch cannot have been put back by a reload.
        // The screen has to restore it by itself, as the last check of this test expects.
        QCOMPARE(env->sent(), QStringList{u"POST /mailbox/poll-enabled"_s});
        QVERIFY(!screen->isBusy());
        QVERIFY(screen->switchBox()->isChecked());  // refused: back on
    }

    // The number of messages read decides the wording. With 0 read and 3 created the message still
    // says that nothing was unread; with 4 and 1 it gives both counts, with "lead" in the
    // singular.
    void checkNowReportsItsCounts_data() {
        QTest::addColumn<int>("scanned");
        QTest::addColumn<int>("created");
        QTest::addColumn<QString>("snack");
        QTest::newRow("nothing unread, even with a count of created")
            << 0 << 3
            << u"Nothing unread in the mailbox. (An email already opened in Outlook is skipped — mark it "
               "unread to collect it.)"_s;
        QTest::newRow("counts") << 4 << 1 << u"Checked 4 messages, created 1 lead."_s;
    }
    // The check is started through its tile, as the user would, and its counts come from the reply
    // to the request and not from the status.
    void checkNowReportsItsCounts() {
        QFETCH(int, scanned);
        QFETCH(int, created);
        QFETCH(QString, snack);
        EnquiryMailboxScreen* screen = open(QJsonObject{{u"health"_s, u"ok"_s}});
        QVERIFY(screen);
        env->backend.onJson("POST", u"/mailbox/poll"_s,
                            QJsonObject{{u"scanned"_s, scanned}, {u"created"_s, created}});
        QSignalSpy done(screen, &EnquiryMailboxScreen::actionFinished);
        screen->checkNowTile()->activate();
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snack(), snack);
        // The request carries an empty JSON object as its body, and it is sent exactly once.
        QCOMPARE(bodies(*env, "POST", u"/mailbox/poll"_s), QList<QJsonObject>{QJsonObject{}});
        // The first load was cleared from the record, so this one request is the reload that
        // follows the check.
        QCOMPARE(env->backend.count("GET", u"/mailbox/status"_s), 1);
    }

    void repliesOfTheWrongShapeShowTheErrorView_data() {
        QTest::addColumn<bool>("inbox");
        QTest::newRow("status is a list") << false;
        QTest::newRow("inbox is an object") << true;
    }
    // Valid JSON of the wrong kind must end in the error view, not in an empty screen that looks
    // like a real answer. Both routes get a wrong reply, and the row picks the screen to open. The
    // branches repeat each other because the two screens are different types.
    void repliesOfTheWrongShapeShowTheErrorView() {
        QFETCH(bool, inbox);
        env->backend.onJson("GET", u"/mailbox/status"_s, QJsonArray{});
        // The messages sit inside an object, though the inbox expects the bare list. An inbox that
        // took this for a list without entries would show its empty face instead.
        env->backend.onJson("GET", u"/mailbox/inbox"_s, QJsonObject{{u"messages"_s, QJsonArray{}}});
        if (inbox) {
            auto* screen = openScreen(*env, new EnquiryInboxScreen(), &EnquiryInboxScreen::loadFinished);
            QVERIFY(screen);
            QCOMPARE(screen->stateView()->face(), StateFace::error);
        } else {
            auto* screen = openScreen(*env, new EnquiryMailboxScreen(), &EnquiryMailboxScreen::loadFinished);
            QVERIFY(screen);
            QCOMPARE(screen->stateView()->face(), StateFace::error);
        }
    }

    // The tile opens the page directly. The current page is compared without waiting for the inbox
    // to load, so the push has to happen within the activation.
    void theInboxTileOpensTheInbox() {
        EnquiryMailboxScreen* screen = open(QJsonObject{});
        QVERIFY(screen);
        env->backend.onJson("GET", u"/mailbox/inbox"_s, QJsonArray{});
        screen->inboxTile()->activate();
        QCOMPARE(env->nav->current()->objectName(), u"EnquiryInboxScreen"_s);
    }
};

// Drives the inbox cards and their actions. The fake routes hold a "*" where the message id goes,
// so one reply serves any message, while the recorded requests still show the real id. After an
// answered action the inbox list is read again, which is why the lists of sent requests end with
// that GET.
class TstEnquiryInbox : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;

    // Builds a complete message that was read, not yet processed here and looks like an enquiry.
    // `extra` then changes single fields, so a test names only what it is about.
    static QJsonObject message(const QString& id, QJsonObject extra = {}) {
        QJsonObject m{{u"id"_s, id},
                      {u"subject"_s, u"Quote for office move"_s},
                      {u"fromName"_s, u"Ann Lee"_s},
                      {u"fromAddress"_s, u"ann@shop.example"_s},
                      {u"receivedDateTime"_s, u"2026-03-09T08:15:00Z"_s},
                      {u"isRead"_s, true},
                      {u"processedHere"_s, false},
                      {u"looksLikeEnquiry"_s, true}};
        // A null or undefined value takes the field out; other values replace or add it. So
        // {"subject": null} gives a message with no subject at all, and this helper cannot build
        // one whose field is null.
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().isUndefined() || it.value().isNull())
                m.remove(it.key());
            else
                m.insert(it.key(), it.value());
        }
        return m;
    }

    // The list stays set as the reply, so the reload after an action brings the same messages back
    // and their cards can still be found by id.
    EnquiryInboxScreen* open(const QJsonArray& messages) {
        env->backend.onJson("GET", u"/mailbox/inbox"_s, messages);
        return openScreen(*env, new EnquiryInboxScreen(), &EnquiryInboxScreen::loadFinished);
    }

private slots:
    void init() {
        env = std::make_unique<AdminEnv>();
        QVERIFY(env->start());
        // These answers are reached through the class and not through the environment, so a new
        // environment does not stand for a clean set. They are cleared here and again in
        // cleanup().
        velmora::DialogAnswers::clear();
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        env.reset();
    }

    // Pushes the screen by hand, because open() would clear the very request this test looks at.
    // An empty list is a good answer and shows the empty face, not the error one.
    void loadsTheFiftyNewest() {
        env->backend.onJson("GET", u"/mailbox/inbox"_s, QJsonArray{});
        auto* screen = new EnquiryInboxScreen();
        QSignalSpy loaded(screen, &EnquiryInboxScreen::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        const QList<FakeRequest> r = env->backend.requestsTo("GET", u"/mailbox/inbox"_s);
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].queryValue(u"top"_s), u"50"_s);
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
    }

    // `extra` is laid over the standard message, and the other columns are what its card and full
    // view must show. Read and not processed here is the standard case, which is why most rows
    // expect the hand-back button.
    void cardsSayWhatTheMessageIs_data() {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("cardSubject");
        QTest::addColumn<QString>("fullSubject");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<bool>("handBack");
        // Stands for a field that is not sent, since message() removes fields given as null.
        const QJsonValue none(QJsonValue::Null);
        // A subject of blanks gets the placeholder on the card, where it would look empty, while
        // the full view shows the three blanks as they came. A missing subject, in the next row,
        // gets the placeholder in both places.
        QTest::newRow("blank subject")
            << QJsonObject{{u"subject"_s, u"   "_s}} << u"(no subject)"_s << u"   "_s
            << u"Ann Lee <ann@shop.example>"_s << QStringList{u"Not collected here"_s, u"Read"_s} << true;
        QTest::newRow("missing subject, no name")
            << QJsonObject{{u"subject"_s, none}, {u"fromName"_s, none}} << u"(no subject)"_s
            << u"(no subject)"_s << u"<ann@shop.example>"_s << QStringList{u"Not collected here"_s, u"Read"_s}
            << true;
        QTest::newRow("no address") << QJsonObject{{u"fromAddress"_s, none}} << u"Quote for office move"_s
                                    << u"Quote for office move"_s << u"Ann Lee <unknown>"_s
                                    << QStringList{u"Not collected here"_s, u"Read"_s} << true;
        // Missing flags read as false: without "isRead" the message is unread, and without
        // "looksLikeEnquiry" it would be skipped. Already collected here, it has no hand-back
        // button. The lead's chip comes last, which the tests that click it rely on.
        QTest::newRow("no enquiry flag, no read state, a lead")
            << QJsonObject{{u"looksLikeEnquiry"_s, none},
                           {u"isRead"_s, none},
                           {u"processedHere"_s, true},
                           {u"leadId"_s, 42}}
            << u"Quote for office move"_s << u"Quote for office move"_s << u"Ann Lee <ann@shop.example>"_s
            << QStringList{u"Collected here"_s, u"Unread"_s, u"Would be skipped"_s, u"Lead #42"_s} << false;
    }
    void cardsSayWhatTheMessageIs() {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, cardSubject);
        QFETCH(QString, fullSubject);
        QFETCH(QString, sender);
        QFETCH(QStringList, chips);
        QFETCH(bool, handBack);
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s, extra)});
        QVERIFY(screen);
        QWidget* card = screen->card(u"m1"_s);
        QVERIFY(card);
        QCOMPARE(labelText(card, u"cardSubject"_s), cardSubject);
        QCOMPARE(labelText(card, u"cardReceived"_s), u"9 Mar 2026"_s);  // as the page's other dates
        QCOMPARE(card->findChild<velmora::ElidedLabel*>(u"cardSender"_s)->fullText(), sender);
        QCOMPARE(screen->chips(u"m1"_s), chips);
        QCOMPARE(screen->button(u"m1"_s, u"handBackButton"_s) != nullptr, handBack);
        // Only the last row sets "processedHere"; in the others the lookup in `extra` finds
        // nothing and gives false, the same value the standard message has.
        QCOMPARE(screen->button(u"m1"_s, u"processButton"_s)->text(),
                 extra.value(u"processedHere"_s).toBool() ? u"Process again"_s : u"Process now"_s);
        screen->button(u"m1"_s, u"readButton"_s)->click();
        // The full view may appear after the click has returned, so the check repeats until it is
        // visible. It is rejected at the end so that no open dialog is left when the environment
        // goes.
        QTRY_VERIFY(screen->fullView() && screen->fullView()->isVisible());
        QCOMPARE(labelText(screen->fullView(), u"fullSubject"_s), fullSubject);
        screen->fullView()->reject();
    }

    // Subject and body come from outside, so tags in them must be shown as typed: no bold text, no
    // link to click and no picture fetched from the sender's server.
    void markupFromTheSenderStaysText() {
        const QString subject = u"<b>Win</b> <a href='x'>now</a>"_s;
        const QString body =
            u"<html><body><img src='http://tracker.example/p.gif'><a href='http://x'>click</a></body></html>"_s;
        EnquiryInboxScreen* screen =
            open(QJsonArray{message(u"m1"_s, {{u"subject"_s, subject}, {u"bodyPreview"_s, body}})});
        QVERIFY(screen);
        auto* title = screen->card(u"m1"_s)->findChild<QLabel*>(u"cardSubject"_s);
        QCOMPARE(title->text(), subject);
        // The text alone proves nothing, since a label returns its source whether or not it draws
        // it as rich text. The format has to be plain, because a label left to choose would take
        // these tags for markup.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        screen->showFull(message(u"m1"_s, {{u"subject"_s, subject}, {u"bodyPreview"_s, body}}));
        QTRY_VERIFY(screen->fullView());
        auto* view = screen->fullView()->findChild<QPlainTextEdit*>(u"fullBody"_s);
        // Had the body been read as HTML, the tags would be gone from the plain text and only
        // "click" would be left.
        QCOMPARE(view->toPlainText(), body);
        QVERIFY(view->isReadOnly());
        QCOMPARE(screen->fullView()->findChild<QLabel*>(u"fullSubject"_s)->textFormat(), Qt::PlainText);
        screen->fullView()->reject();
    }

    // The action follows the reply. A deal comes before a lead when both ids are given, so 7 and 9
    // together offer "Open deal". A message already processed offers to force a new one, and a
    // reply without ids offers nothing.
    void processOffersTheRightNextStep_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("action");
        QTest::newRow("deal and lead: the deal") << QJsonObject{{u"status"_s, u"added"_s},
                                                                {u"leadId"_s, 7},
                                                                {u"dealId"_s, 9},
                                                                {u"detail"_s, u"Added to deal #9."_s}}
                                                 << u"Open deal"_s;
        QTest::newRow("lead alone") << QJsonObject{{u"status"_s, u"created"_s},
                                                   {u"leadId"_s, 7},
                                                   {u"detail"_s, u"New lead #7."_s}}
                                    << u"Open lead"_s;
        QTest::newRow("already processed")
            << QJsonObject{{u"status"_s, u"already-processed"_s}, {u"detail"_s, u"Already processed here."_s}}
            << u"Force new"_s;
        QTest::newRow("nothing to open")
            << QJsonObject{{u"status"_s, u"skipped"_s}, {u"detail"_s, u"No contact address."_s}} << QString();
    }
    // Checks the request, the message and the action for each kind of reply, then presses the
    // action where it leads to another request.
    void processOffersTheRightNextStep() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, action);
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s)});
        QVERIFY(screen);
        env->backend.onJson("POST", u"/mailbox/inbox/*/reprocess"_s, reply);
        QSignalSpy done(screen, &EnquiryInboxScreen::actionFinished);
        screen->button(u"m1"_s, u"processButton"_s)->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(env->sent(), (QStringList{u"POST /mailbox/inbox/m1/reprocess"_s, u"GET /mailbox/inbox"_s}));
        // The first attempt never forces, so a message that was already processed is reported
        // instead of being processed twice.
        QCOMPARE(bodies(*env, "POST", u"/mailbox/inbox/*/reprocess"_s).first(),
                 (QJsonObject{{u"force"_s, false}}));
        QTRY_COMPARE(env->snack(), reply.value(u"detail"_s).toString());
        QPushButton* shown = snackAction(*env);
        // A bar without an action gives a null button, which counts as an empty text and so
        // matches the row that expects no action.
        QCOMPARE(shown ? shown->text() : QString(), action);
        // A bar with an action stays; one without goes by itself.
        QVERIFY(action.isEmpty() ? snackDuration(*env) <= 10000 : snackDuration(*env) > 60 * 60 * 1000);
        // Pressing "Force new" repeats the call for the same message, now with "force" true. The
        // record is cleared first, because the body checked is the first one found and would
        // otherwise be that of the earlier attempt.
        if (action == u"Force new"_s) {
            env->backend.clearRequests();
            shown->click();
            QVERIFY(done.wait(5000));
            QCOMPARE(bodies(*env, "POST", u"/mailbox/inbox/*/reprocess"_s).first(),
                     (QJsonObject{{u"force"_s, true}}));
        }
    }

    // "Force new" belongs to the inbox: going back drops the message rather than leaving an action
    // on the page below that would send nothing.
    void anActionMessageGoesWithItsPage() {
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s)});
        QVERIFY(screen);
        env->backend.onJson(
            "POST", u"/mailbox/inbox/*/reprocess"_s,
            QJsonObject{{u"status"_s, u"already-processed"_s},
                        {u"detail"_s, u"This system already processed this message (lead #1001)."_s}});
        QSignalSpy done(screen, &EnquiryInboxScreen::actionFinished);
        screen->button(u"m1"_s, u"processButton"_s)->click();
        QVERIFY(done.wait(5000));
        QTRY_COMPARE(env->snack(), u"This system already processed this message (lead #1001)."_s);
        // Makes sure there was an action to lose. Without this the checks after going back could
        // pass on a bar that never had one.
        QVERIFY(snackAction(*env));
        // Lets waiting events run, so the bar is settled before the page goes and the checks do
        // not depend on work still queued.
        QTest::qWait(0);  // the user reads it, then goes back
        QCoreApplication::processEvents();
        env->nav->pop();
        // Checked straight after the pop, without waiting, so the message has to go with the page
        // and not when its time runs out.
        QCOMPARE(env->snack(), QString());
        QVERIFY(!snackAction(*env));
    }

    // An id may hold characters that mean something in a path. A bare slash would split it into
    // two segments and the request would go to another route, so "/", "+" and "=" have to travel
    // as %2F, %2B and %3D.
    void anIdTravelsAsOneSegment() {
        const QString id = u"AAMk/x+y=="_s;
        EnquiryInboxScreen* screen = open(QJsonArray{message(id)});
        QVERIFY(screen);
        env->backend.onJson("POST", u"/mailbox/inbox/*/reprocess"_s, QJsonObject{});
        QSignalSpy done(screen, &EnquiryInboxScreen::actionFinished);
        screen->process(message(id));
        QVERIFY(done.wait(5000));
        // The load's own request was cleared, so the first one on record is the call under test.
        // Its raw path shows the encoding, and the decoded one proves that the id arrives
        // unchanged.
        const FakeRequest r = env->backend.requests().first();
        QCOMPARE(r.path, u"/mailbox/inbox/AAMk%2Fx%2By%3D%3D/reprocess"_s);
        QCOMPARE(r.decodedPath, u"/mailbox/inbox/"_s + id + u"/reprocess"_s);
    }

    // Being busy belongs to a single message, not to the whole inbox. While one call is open its
    // card takes no further action, yet another card can be processed from start to end.
    void aBusyMessageIgnoresMoreClicksWhileOthersWork() {
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s), message(u"m2"_s)});
        QVERIFY(screen);
        // The first message's call hangs; the second's answers.
        env->backend.handle("POST", u"/mailbox/inbox/*/reprocess"_s, [](const FakeRequest& r) {
            FakeReply reply = FakeReply::json(QJsonObject{{u"detail"_s, u"Done."_s}});
            reply.hang = r.path.contains(u"/m1/"_s);
            return reply;
        });
        screen->process(message(u"m1"_s));
        // Waits until the hanging call has reached the backend, so the count at the end starts
        // from a known 1.
        QTRY_COMPARE(env->backend.count("POST", u"/mailbox/inbox/m1/reprocess"_s), 1);
        QVERIFY(screen->isBusy(u"m1"_s));
        QVERIFY(!screen->button(u"m1"_s, u"processButton"_s)->isEnabled());
        QVERIFY(!screen->button(u"m1"_s, u"readButton"_s)->isEnabled());
        // Called directly, because the buttons are disabled by now. The guard must therefore be in
        // the methods themselves and must hold for a different action on the same message too.
        screen->process(message(u"m1"_s));
        screen->handBack(message(u"m1"_s));
        // Created after the ignored calls, so the signal waited for belongs to the second message;
        // the first one's call never ends.
        QSignalSpy done(screen, &EnquiryInboxScreen::actionFinished);
        QVERIFY(screen->button(u"m2"_s, u"processButton"_s)->isEnabled());
        screen->button(u"m2"_s, u"processButton"_s)->click();
        QVERIFY(done.wait(5000));
        // The second message's end leaves the first one busy.
        QVERIFY(screen->isBusy(u"m1"_s));
        QVERIFY(!screen->button(u"m1"_s, u"processButton"_s)->isEnabled());
        QVERIFY(screen->button(u"m2"_s, u"processButton"_s)->isEnabled());
        // Counted after the second message has made its whole round trip. The first message still
        // has its one call, and neither the repeated process nor the hand-back was sent.
        QCOMPARE(env->backend.count("POST", u"/mailbox/inbox/m1/reprocess"_s), 1);
        QCOMPARE(env->backend.count("POST", u"/mailbox/inbox/m1/unread"_s), 0);
    }

    // Goes through the question twice, first refusing and then agreeing, to show that nothing is
    // sent before the confirm button is pressed.
    void handingBackAsksAndActsOnlyOnItsButton() {
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s)});
        QVERIFY(screen);
        env->backend.onJson("POST", u"/mailbox/inbox/*/unread"_s, QJsonObject{});
        screen->button(u"m1"_s, u"handBackButton"_s)->click();
        velmora::ConfirmDialog* ask = nullptr;
        // The dialog is looked up again on each try, because it may not exist yet when the click
        // returns. It also has to be visible, so one that is closed but not yet deleted does not
        // count.
        QTRY_VERIFY((ask = screen->findChild<velmora::ConfirmDialog*>()) && ask->isVisible());
        QCOMPARE(ask->findChild<QLabel*>(u"confirmTitle"_s)->text(), u"Hand back to the other system?"_s);
        ask->reject();
        // A refused dialog may be deleted or merely hidden; both count as closed.
        QTRY_VERIFY(!screen->findChild<velmora::ConfirmDialog*>() ||
                    !screen->findChild<velmora::ConfirmDialog*>()->isVisible());
        // Gives a request started by the refusal the chance to go out before the count is taken.
        QTest::qWait(0);
        QCOMPARE(env->backend.count("POST", u"/mailbox/inbox/*/unread"_s), 0);
        QSignalSpy done(screen, &EnquiryInboxScreen::actionFinished);
        screen->button(u"m1"_s, u"handBackButton"_s)->click();
        // Looks the dialog up afresh, since the pointer from the first round may belong to one
        // that is gone.
        QTRY_VERIFY((ask = screen->findChild<velmora::ConfirmDialog*>()) && ask->isVisible());
        QCOMPARE(ask->confirmButton()->text(), u"Mark unread"_s);
        ask->confirmButton()->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(env->sent(), (QStringList{u"POST /mailbox/inbox/m1/unread"_s, u"GET /mailbox/inbox"_s}));
        QCOMPARE(env->snack(), u"Marked unread — the other system can collect it."_s);
    }

    void openingALeadOrDealThatFailsSaysWhich_data() {
        QTest::addColumn<bool>("deal");
        QTest::addColumn<QString>("snack");
        QTest::newRow("lead") << false << u"Couldn’t open the lead: ApiException(404): Not found"_s;
        QTest::newRow("deal") << true << u"Couldn’t open the deal: ApiException(404): Not found"_s;
    }
    // No reply is set here for the lead or the deal. Opening must still succeed at once, and the
    // failure shows on the opened page while the snack bar stays empty.
    void openingALeadOrDealThatFailsSaysWhich() {
        QFETCH(bool, deal);
        QFETCH(QString, snack);
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s)});
        QVERIFY(screen);
        LeadPageServices::install({env->api.get(), {}, {}, {}});
        QSignalSpy opened(screen, &EnquiryInboxScreen::opened);
        if (deal)
            screen->openDeal(9);
        else
            screen->openLead(7);
        // The page opens at once and says on its own face that it could not load.
        QCOMPARE(opened.size(), 1);
        // The two pages are different types with their own accessors and routes, so the lead's
        // checks run in this branch and return before those of the deal.
        if (!deal) {
            auto* page = qobject_cast<LeadDetailScreen*>(env->nav->current());
            QVERIFY(page);
            // Compared before any waiting, so the id must come from the call that opened the page
            // and not from a server's answer.
            QCOMPARE(page->lead().leadId, 7);
            QTRY_VERIFY(page->hasLoadError());
            QVERIFY(env->sent().contains(u"GET /leads/7"_s));
            QCOMPARE(env->snack(), QString());
            LeadPageServices::install({});
            return;
        }
        auto* page = qobject_cast<DealDetailScreen*>(env->nav->current());
        QVERIFY(page);
        QCOMPARE(page->deal().dealId, 9);
        QTRY_VERIFY(page->hasLoadError());
        QVERIFY(env->sent().contains(u"GET /deals/9/detail"_s));
        QCOMPARE(env->snack(), QString());
        Q_UNUSED(snack);
    }

    // With the server not answering the deal's page still opens at once, loading, and fills when
    // the server answers again; when only its detail fails, the page says so.
    void theDealPageOpensWhileTheServerHangs_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("the server answers again") << true;
        QTest::newRow("the detail fails") << false;
    }
    // Activities and stages answer well in both rows, so the detail is the one difference between
    // them. That ties the load error to the detail alone.
    void theDealPageOpensWhileTheServerHangs() {
        QFETCH(bool, answers);
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s)});
        QVERIFY(screen);
        if (answers)
            env->backend.onJson("GET", u"/deals/9/detail"_s,
                                QJsonObject{{u"deal"_s, QJsonObject{{u"dealId"_s, 9},
                                                                    {u"stageId"_s, 1},
                                                                    {u"companyNumber"_s, u"01234567"_s},
                                                                    {u"title"_s, u"Office move"_s}}}});
        else
            env->backend.onJson("GET", u"/deals/9/detail"_s, QJsonObject{{u"message"_s, u"boom"_s}}, 500);
        env->backend.onJson("GET", u"/deals/9/activities"_s, QJsonObject{{u"activities"_s, QJsonArray{}}});
        env->backend.onJson("GET", u"/deals/stages"_s, QJsonObject{{u"stages"_s, QJsonArray{}}});
        // Answers whatever else the page asks for with an empty object, so a request not listed
        // here does not decide the result.
        env->backend.setFallback(FakeReply::json(QJsonObject{}));
        // Paused after the inbox has loaded and before the deal is opened, so the page has to
        // appear and show that it is loading without any answer.
        env->backend.pause();
        QSignalSpy opened(screen, &EnquiryInboxScreen::opened);
        screen->openDeal(9);
        QCOMPARE(opened.size(), 1);
        auto* page = qobject_cast<DealDetailScreen*>(env->nav->current());
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        QTRY_VERIFY(page->isLoading());
        env->backend.resume();
        QTRY_VERIFY(!page->isLoading());
        // The error must show exactly when the detail failed: a failure has to be reported, and a
        // late but good answer must not be taken for one.
        QCOMPARE(page->hasLoadError(), !answers);
        if (answers) QCOMPARE(page->deal().title, u"Office move"_s);
    }

    // With the server not answering the lead's page still opens at once, loading, and fills when
    // the server answers again.
    void theLeadPageOpensWhileTheServerHangs() {
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s, {{u"leadId"_s, 7}})});
        QVERIFY(screen);
        env->backend.onJson("GET", u"/leads/7"_s,
                            QJsonObject{{u"leadId"_s, 7}, {u"stageId"_s, 1}, {u"title"_s, u"Office move"_s}});
        env->backend.onJson("GET", u"/leads/7/activities"_s, QJsonObject{{u"activities"_s, QJsonArray{}}});
        env->backend.onJson("GET", u"/leads/stages"_s, QJsonObject{{u"stages"_s, QJsonArray{}}});
        env->backend.setFallback(FakeReply::json(QJsonObject{}));
        // The lead page takes its services from this installed set, which points to the API object
        // owned by the environment. It has to be in place before the chip is clicked.
        LeadPageServices::install({env->api.get(), {}, {}, {}});
        env->backend.pause();
        QPushButton* chip = nullptr;
        // Keeps the last chip found. The lead's chip comes after those for the state of the
        // message, so the last one is "Lead #7".
        for (QPushButton* b : screen->card(u"m1"_s)->findChildren<QPushButton*>(u"stateChip"_s)) chip = b;
        QVERIFY(chip);
        chip->click();
        auto* page = qobject_cast<LeadDetailScreen*>(env->nav->current());
        QVERIFY(page);
        QVERIFY(page->isLoading());
        env->backend.resume();
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(!page->hasLoadError());
        QCOMPARE(page->title(), u"Office move"_s);
        // Takes the pointer to the environment's API out again before cleanup() destroys that
        // object.
        LeadPageServices::install({});
    }

    // The signal and the new page are both checked right after the click, so opening may not wait
    // for the lead to arrive. If no lead page is there, the snack bar's text is printed as a clue.
    void theLeadChipOpensTheLeadPage() {
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s, {{u"leadId"_s, 7}})});
        QVERIFY(screen);
        env->backend.onJson("GET", u"/leads/7"_s,
                            QJsonObject{{u"leadId"_s, 7}, {u"stageId"_s, 1}, {u"title"_s, u"Office move"_s}});
        env->backend.setFallback(FakeReply::json(QJsonObject{}));
        QSignalSpy opened(screen, &EnquiryInboxScreen::opened);
        QPushButton* chip = nullptr;
        for (QPushButton* b : screen->card(u"m1"_s)->findChildren<QPushButton*>(u"stateChip"_s)) chip = b;
        QVERIFY(chip);
        chip->click();
        QCOMPARE(opened.size(), 1);  // at once
        QVERIFY2(qobject_cast<LeadDetailScreen*>(env->nav->current()), qPrintable(env->snack()));
    }

    void closingWhileACallRunsShowsNothing() {
        EnquiryInboxScreen* screen = open(QJsonArray{message(u"m1"_s)});
        QVERIFY(screen);
        // Turns null by itself when the screen is deleted, which makes it possible to check later
        // that the screen is really gone.
        QPointer<EnquiryInboxScreen> guard(screen);
        // The page is closed, and gone, while its call is on its way; the answer comes after. Closing
        // it here rather than after a delay keeps that order on a slow or busy machine.
        env->backend.handle("POST", u"/mailbox/inbox/*/reprocess"_s, [this, guard](const FakeRequest&) {
            env->nav->pop();
            delete guard.data();
            return FakeReply::json(QJsonObject{{u"detail"_s, u"Done."_s}});
        });
        env->clearSnacks();
        // The screen's own finished signal cannot be waited for, as its sender will be gone. The
        // network manager belongs to the API object, outlives the screen and still reports the
        // answer.
        auto* network = env->api->findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        QSignalSpy answered(network, &QNetworkAccessManager::finished);
        screen->process(message(u"m1"_s));
        QVERIFY(answered.wait(5000));
        QVERIFY(!guard);
        // Handlers queued by the answer run here, so a message or a reload they caused would be
        // there for the checks that follow.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(env->snack(), QString());
        // One call proves that the request was really made. No GET means that the late answer did
        // not start the reload which normally follows an action.
        QCOMPARE(env->backend.count("POST", u"/mailbox/inbox/*/reprocess"_s), 1);
        QCOMPARE(env->backend.count("GET", u"/mailbox/inbox"_s), 0);
    }
};

// The objects are created inside the generated function, after its QApplication, and each is
// deleted once its tests have run. The result is the sum of the failures of both classes, so a
// failure in the first is not hidden by a clean second.
KELVANTO_TEST_CLASSES(new TstEnquiryMailbox, new TstEnquiryInbox)
#include "tst_enquiry_tools.moc"
