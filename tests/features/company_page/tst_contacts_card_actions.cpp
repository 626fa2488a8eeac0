/*
 * Drives the contacts card through its buttons, rows and dialogs, then checks what it asked of the
 * page, what it passed to the link launcher and what it shows afterwards. A test builds a
 * ContactsCardEnv around a record, puts the page's reply in env.ops.answer and clicks; env.ops
 * records the calls that result. A dialog is either answered in advance through
 * velmora::DialogAnswers, which must be queued before the click that opens it, or left to open and
 * picked up with openDialog. Lookups end through the event loop, so their outcome is waited for
 * with the QTRY macros. The launcher and the error log outlive a single test, so they are reset
 * before each one.
 */
#include "contacts_card_env.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/link_launcher.h"
#include "core/nav/screen_openers.h"
#include "core/settings/app_settings_service.h"
#include "fake_backend.h"
#include "features/company/widgets/add_contact_email_dialog.h"
#include "features/company/widgets/contact_row.h"
#include "features/company/widgets/remove_all_emails_dialog.h"
#include "features/company/widgets/search_domain_dialog.h"
#include "recording_url_launcher.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>

using namespace kelvanto;
using namespace kelvanto::test;

#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_KELVANTO_COMPANYCONTACTS  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_KELVANTO_COMPANYCONTACTS
// Lets an optional record travel inside a QVariant, which addColumn and QFETCH need for the
// "shown" columns. It has to stand at global scope, and a second declaration for the same type in
// one translation unit would be a redefinition, hence the guard.
Q_DECLARE_METATYPE(std::optional<kelvanto::CompanyContacts>)

#endif
namespace {

// Marks a lookup that was asked for without a domain. It keeps two outcomes apart: a list holding
// kNone means one lookup ran with no domain named, while an empty list means no lookup ran.
const QString kNone = QStringLiteral("<none>");

QStringList domainsOf(const QList<std::optional<QString>>& finds) {
    QStringList out;
    for (const auto& d : finds) out << d.value_or(kNone);
    return out;
}

// Neither contact is marked is_manual, so removing all from this record meets the dialog without a
// "found only" choice. No domain is passed, so the default of contactsRecord applies, which the
// search dialog test expects to be acme.test.
CompanyContacts twoFound() {
    return contactsRecord({contact(QStringLiteral("a@acme.test")), contact(QStringLiteral("b@acme.test"))});
}

// One contact carries is_manual and the other does not, which is the mix that makes the remove-all
// dialog offer its separate "Remove found only" button.
CompanyContacts oneFoundOneManual() {
    return contactsRecord({contact(QStringLiteral("a@acme.test")),
                   contact(QStringLiteral("me@acme.test"), {{QStringLiteral("is_manual"), true}})});
}

// The dialog of `type` the card opened, once it shows.
template <typename T>
T* openDialog() {
    // Waiting runs the event loop, so a dialog that appears only after the click has returned is
    // still found. If none shows before the wait runs out, the result is null, which is why
    // callers verify it before use.
    T* found = nullptr;
    (void)QTest::qWaitFor([&] {
        // Dialogs that exist but are hidden are skipped. When two visible ones have the same type,
        // the later one in Qt's list wins, because each match overwrites found.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

}  // namespace

// What the contacts card asks of the page and of the link launcher: lookups and their domain,
// the confirmation before a re-check, adding with the address check, removing one or all,
// the busy state of a lookup, mail links, web searches, opening a person and copying.
class TstContactsCardActions : public QObject {
    Q_OBJECT

    RecordingUrlLauncher m_launcher;

private slots:
    // Qt Test runs this before each test function and again before each data row. The launcher is
    // a member of the test object, so its list of opened links and a result set to false by an
    // earlier test would otherwise carry over.
    void init() {
        ErrorLog::resetForTests();
        m_launcher.opened.clear();
        m_launcher.result = true;
        UrlLauncher::setInstanceForTests(&m_launcher);
    }
    // Runs even when a test stopped early at a failed check, so the global hooks are taken down
    // here and not at the end of the tests. The contact opener may hold a lambda that refers to a
    // local variable of the finished test, so it must not stay installed.
    void cleanup() {
        UrlLauncher::setInstanceForTests(nullptr);
        setContactOpener({});
        // Drops answers a test queued but did not use; otherwise the next dialog to ask would take
        // one meant for another test.
        velmora::DialogAnswers::clear();
    }

    // Each row names a starting record, the button to press, the answers queued for the dialog and
    // the lookups expected. In the answers, a string is the domain typed, true confirms and false
    // cancels.
    void lookups_data() {
        QTest::addColumn<std::optional<CompanyContacts>>("shown");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QVariantList>("answers");
        QTest::addColumn<QString>("asked");  // the dialog's title; empty when none
        QTest::addColumn<QStringList>("domains");

        const auto none = std::optional<CompanyContacts>();
        const auto empty = std::optional<CompanyContacts>(contactsRecord({}));
        const auto held = std::optional<CompanyContacts>(twoFound());
        // Holds a contact but no domain, so the last row can show that a re-check still goes ahead
        // when the record has no domain to offer.
        const auto heldNoDomain =
            std::optional<CompanyContacts>(contactsRecord({contact(QStringLiteral("a@acme.test"))}, std::nullopt));
        const QString find = QStringLiteral("Find contact emails");
        const QString another = QStringLiteral("Wrong domain? Search another");
        const QString recheck = QStringLiteral("Re-check for new emails");
        const QString domainTitle = QStringLiteral("Search a different domain");
        const QString recheckTitle = QStringLiteral("Re-check for new emails?");

        QTest::newRow("find with nothing held")
            << none << find << QVariantList{} << QString() << QStringList{kNone};
        QTest::newRow("find again after nothing found")
            << empty << find << QVariantList{} << QString() << QStringList{kNone};
        // The typed domain has a blank on each side and the lookup is expected without them: "
        // other.test " becomes "other.test".
        QTest::newRow("another domain typed")
            << held << another << QVariantList{QStringLiteral(" other.test ")} << domainTitle
            << QStringList{QStringLiteral("other.test")};
        QTest::newRow("another domain after nothing found")
            << empty << another << QVariantList{QStringLiteral("other.test")} << domainTitle
            << QStringList{QStringLiteral("other.test")};
        // Two blanks count as nothing typed, so the expected list is empty. A lookup without a
        // domain would show up as kNone and fail the row.
        QTest::newRow("another domain left empty")
            << held << another << QVariantList{QStringLiteral("  ")} << domainTitle << QStringList{};
        QTest::newRow("another domain cancelled")
            << held << another << QVariantList{false} << domainTitle << QStringList{};
        // A re-check names no domain even though the held record has acme.test, so the expected
        // entry is kNone and not the record's domain.
        QTest::newRow("re-check confirmed")
            << held << recheck << QVariantList{true} << recheckTitle << QStringList{kNone};
        QTest::newRow("re-check declined")
            << held << recheck << QVariantList{false} << recheckTitle << QStringList{};
        QTest::newRow("re-check without a domain")
            << heldNoDomain << recheck << QVariantList{true} << recheckTitle << QStringList{kNone};
    }
    void lookups() {
        QFETCH(std::optional<CompanyContacts>, shown);
        QFETCH(QString, button);
        QFETCH(QVariantList, answers);
        QFETCH(QString, asked);
        QFETCH(QStringList, domains);
        ContactsCardEnv env(shown);
        // The reply has three contacts while the starting records have none, one or two, so the
        // subtitle "3 contacts" can only come from the reply having been taken over.
        env.ops.answer =
            contactsRecord({contact(QStringLiteral("x@other.test")), contact(QStringLiteral("y@other.test")),
                    contact(QStringLiteral("z@other.test"))},
                   QStringLiteral("other.test"));
        // The answers have to be in place before the click, because the dialog opened by the click
        // takes its answer from this queue.
        for (const QVariant& a : answers) velmora::DialogAnswers::setNextAnswer(a);
        QPushButton* b = env.button(button);
        QVERIFY2(b, qPrintable(button));
        b->click();
        QTRY_VERIFY(!env.card->isBusy());
        QCOMPARE(domainsOf(env.ops.finds), domains);
        if (!asked.isEmpty()) QCOMPARE(velmora::DialogAnswers::lastTitle(), asked);
        // With no lookup expected, the subtitle must still be the one for the starting record,
        // which shows that a cancelled or empty dialog changed nothing.
        QCOMPARE(env.card->subtitle(),
                 domains.isEmpty() ? ContactsCard::subtitleFor(shown) : QStringLiteral("3 contacts"));
    }

    void failedLookupKeepsTheRecord() {
        // The page reported the failure and gives back none.
        ContactsCardEnv env(twoFound());
        // Confirms the re-check dialog, so the test goes on to the lookup without a dialog on
        // screen.
        velmora::DialogAnswers::setNextAnswer(true);
        env.button(QStringLiteral("Re-check for new emails"))->click();
        // Waits for the lookup to be recorded before looking at the busy state. The card is also
        // idle before the lookup starts, so waiting for idle alone could succeed too early.
        QTRY_COMPARE(env.ops.finds.size(), 1);
        QTRY_VERIFY(!env.card->isBusy());
        // A lookup that gives back nothing must not replace what is held: the record still equals
        // the two contacts from the start, and both rows are still there.
        QCOMPARE(env.card->record(), std::optional<CompanyContacts>(twoFound()));
        QCOMPARE(env.card->rows().size(), 2);
    }

    // The hidden list is empty for a card that holds nothing, because there the find button itself
    // stays and shows the progress. In the other states each listed button is replaced by one
    // spinner.
    void busyWhileALookupRuns_data() {
        QTest::addColumn<std::optional<CompanyContacts>>("shown");
        QTest::addColumn<QStringList>("hidden");  // buttons that give way to spinners
        QTest::newRow("nothing held") << std::optional<CompanyContacts>() << QStringList{};
        QTest::newRow("nothing found") << std::optional<CompanyContacts>(contactsRecord({}))
                                       << QStringList{QStringLiteral("Find contact emails"),
                                                      QStringLiteral("Wrong domain? Search another")};
        QTest::newRow("contacts held") << std::optional<CompanyContacts>(twoFound())
                                       << QStringList{QStringLiteral("Wrong domain? Search another"),
                                                      QStringLiteral("Re-check for new emails")};
    }
    void busyWhileALookupRuns() {
        QFETCH(std::optional<CompanyContacts>, shown);
        QFETCH(QStringList, hidden);
        ContactsCardEnv env(shown);
        // Keeps the lookup pending until release is called, so the busy state can be examined at
        // leisure without racing the reply.
        env.ops.holdFind = true;
        env.ops.answer = twoFound();
        QSignalSpy busy(env.card.data(), &ContactsCard::busyChanged);
        env.card->findContacts();
        QVERIFY(env.card->isBusy());
        // Counted while the lookup is still held, so this is the one signal for becoming busy; the
        // change back comes only after the release.
        QCOMPARE(busy.size(), 1);
        // With no record the find button stays in place, but it changes its text and is disabled,
        // so it cannot start another lookup.
        if (!shown) {
            QPushButton* find = env.find<QPushButton>(QStringLiteral("findContactsButton"));
            QCOMPARE(find->text(), QStringLiteral("Searching…"));
            QVERIFY(!find->isEnabled());
        }
        for (const QString& text : hidden) QVERIFY2(!env.button(text), qPrintable(text));
        // findChildren also returns spinners that are hidden, so only those visible relative to
        // the window are counted. For held contacts two buttons give way and two spinners are
        // expected; with nothing held both numbers are 0.
        int spinners = 0;
        for (QWidget* s : env.card->findChildren<QWidget*>(QStringLiteral("contactsLookupSpinner")))
            spinners += s->isVisibleTo(env.window.get()) ? 1 : 0;
        QCOMPARE(spinners, int(hidden.size()));
        // Adding stays available; a second lookup does not start.
        QVERIFY(env.button(QStringLiteral("Add email manually")));
        // Calls the three ways into a lookup directly, past the hidden or disabled buttons, to
        // check that the card itself refuses while busy. The count stays at the one lookup started
        // above.
        env.card->findContacts();
        env.card->recheck();
        env.card->searchAnotherDomain();
        QCOMPARE(env.ops.finds.size(), 1);

        // Lets the held lookup deliver its two contacts. The card must then leave the busy state,
        // show the new count and bring the re-check button back in place of its spinner.
        env.ops.release();
        QTRY_VERIFY(!env.card->isBusy());
        QCOMPARE(env.card->subtitle(), QStringLiteral("2 contacts"));
        QVERIFY(env.button(QStringLiteral("Re-check for new emails")));
    }

    // A lookup that ends in an exception must still end the busy state, or the card would refuse
    // further lookups. The error is expected in the log under the card's own source name, and the
    // find button must be usable again.
    void lookupThatThrowsEndsBusyAndIsLogged() {
        ContactsCardEnv env(std::nullopt);
        env.ops.failFind = true;
        env.card->findContacts();
        QTRY_VERIFY(!env.card->isBusy());
        // Waited for separately, so the test does not depend on whether the log entry is written
        // before or after the busy state ends.
        QTRY_VERIFY(!ErrorLog::instance().entries().isEmpty());
        QCOMPARE(ErrorLog::instance().entries().first().source, QStringLiteral("Contacts card"));
        QVERIFY(env.find<QPushButton>(QStringLiteral("findContactsButton"))->isEnabled());
    }

    // Covers a card that is destroyed while its lookup is still running, as when the user leaves
    // the page before the reply comes.
    void answerAfterTheCardWentIsDropped() {
        ContactsCardEnv env(std::nullopt);
        env.ops.holdFind = true;
        env.ops.answer = twoFound();
        env.card->findContacts();
        // The order matters: the card is deleted while the lookup is held, and the reply is
        // released only afterwards. Processing events then gives a queued continuation the chance
        // to run inside this test, where touching the deleted card would show.
        delete env.card.data();
        env.ops.release();
        QCoreApplication::processEvents();
        // env.card is a guarded pointer that turns null when the card is deleted, so this confirms
        // that the card is really gone.
        QVERIFY(!env.card);
        QCOMPARE(env.ops.finds.size(), 1);
    }

    // The columns added and refused are not opposites. An address that fails the check is refused
    // with a message, whereas an empty field is neither added nor complained about, so that row
    // has false in both.
    void addressCheck_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("refused");
        QTest::newRow("an address") << QStringLiteral("jo@acme.test") << true << false;
        QTest::newRow("one character each side") << QStringLiteral("j@a.b") << true << false;
        QTest::newRow("no dot after the at sign") << QStringLiteral("jo@acme") << false << true;
        QTest::newRow("a second at sign") << QStringLiteral("jo@x@acme.test") << false << true;
        QTest::newRow("a blank inside") << QStringLiteral("jo bloggs@acme.test") << false << true;
        QTest::newRow("nothing typed") << QString() << false << false;
    }
    void addressCheck() {
        QFETCH(QString, typed);
        QFETCH(bool, added);
        QFETCH(bool, refused);
        ContactsCardEnv env(twoFound());
        // The reply contains the typed address as a hand-added contact in last place, which is
        // where the row marked as added by the user is looked for below.
        env.ops.answer =
            contactsRecord({contact(QStringLiteral("a@acme.test")), contact(QStringLiteral("b@acme.test")),
                    contact(typed, {{QStringLiteral("is_manual"), true}})});
        // The three strings stand for the dialog's fields in the order address, name, position.
        // The position is left empty to show that it is passed on as an empty string and not as a
        // missing value.
        velmora::DialogAnswers::setNextAnswer(QStringList{typed, QStringLiteral("Jo Bloggs"), QString()});
        env.button(QStringLiteral("Add email manually"))->click();
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Add an email address"));
        QTRY_COMPARE(env.ops.added.size(), added ? 1 : 0);
        if (added) {
            QCOMPARE(env.ops.added.first().email, typed);
            QCOMPARE(env.ops.added.first().name, std::optional<QString>(QStringLiteral("Jo Bloggs")));
            // An empty field goes as it is; the repository treats it as absent.
            QCOMPARE(env.ops.added.first().position, std::optional<QString>(QString()));
            QTRY_COMPARE(env.card->subtitle(), QStringLiteral("3 contacts"));
            QVERIFY(env.card->rows().last()->showsAddedByYou());
        }
        // Holds for rows of both kinds: the message must appear for a malformed address and must
        // stay away for a good address or an empty field.
        QCOMPARE(env.snacks->isShowing(), refused);
        if (refused) {
            QCOMPARE(env.snacks->seenText(), QStringLiteral("That doesn’t look like an email address."));
            QCOMPARE(env.snacks->currentDurationMs(), 4000);
        }
    }

    // Queues no answer, so the real dialog opens and its own handling of the typed text is tested.
    // Outer blanks are dropped and inner ones kept: "  Jo Bloggs " arrives as "Jo Bloggs".
    void addDialogTrimsWhatWasTyped() {
        ContactsCardEnv env(std::nullopt);
        env.button(QStringLiteral("Add email manually"))->click();
        auto* dialog = openDialog<AddContactEmailDialog>();
        QVERIFY(dialog);
        // The address field must have the focus when the dialog opens, even though the dialog also
        // has fields for name and position.
        QCOMPARE(dialog->focusWidget(), dialog->emailField());
        QTest::keyClicks(dialog->nameField(), QStringLiteral("  Jo Bloggs "));
        QTest::keyClicks(dialog->positionField(), QStringLiteral(" CFO "));
        QTest::keyClicks(dialog->emailField(), QStringLiteral("  jo@acme.test "));
        // Return in the address field submits the dialog, so no button needs to be pressed.
        QTest::keyClick(dialog->emailField(), Qt::Key_Return);
        QTRY_COMPARE(env.ops.added.size(), 1);
        QCOMPARE(env.ops.added.first().email, QStringLiteral("jo@acme.test"));
        QCOMPARE(env.ops.added.first().name, std::optional<QString>(QStringLiteral("Jo Bloggs")));
        QCOMPARE(env.ops.added.first().position, std::optional<QString>(QStringLiteral("CFO")));
    }

    void searchDialogStartsFromTheRecordsDomain() {
        ContactsCardEnv env(twoFound());
        env.button(QStringLiteral("Wrong domain? Search another"))->click();
        auto* dialog = openDialog<SearchDomainDialog>();
        QVERIFY(dialog);
        // The field starts with the domain of the held record, so the user can see which one was
        // searched and correct it.
        QCOMPARE(dialog->domainField()->text(), QStringLiteral("acme.test"));
        QVERIFY(dialog->findChildren<QLabel*>().size() >= 3);
        // The explanation is searched for by its text among the dialog's labels, so the check does
        // not depend on the label's position or object name.
        bool explained = false;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            explained =
                explained || l->text() == QStringLiteral(
                                              "Enter the company’s correct website domain to search it "
                                              "for contact emails. This uses one Hunter credit.");
        QVERIFY(explained);
        // Typed keys are added to what the field holds, so the prefilled domain has to be cleared
        // first.
        dialog->domainField()->clear();
        QTest::keyClicks(dialog->domainField(), QStringLiteral(" acme-group.test "));
        QTest::keyClick(dialog->domainField(), Qt::Key_Return);
        QTRY_COMPARE(domainsOf(env.ops.finds), QStringList{QStringLiteral("acme-group.test")});
    }

    // The company name contains an ampersand, and the expected message shows it as it is, neither
    // doubled nor turned into an entity. The number in "the 2 held now" comes from the two
    // contacts of the record.
    void recheckAsksFirst() {
        ContactsCardEnv env(twoFound(), QStringLiteral("Acme & Sons Ltd"));
        env.button(QStringLiteral("Re-check for new emails"))->click();
        auto* dialog = openDialog<velmora::ConfirmDialog>();
        QVERIFY(dialog);
        // Checked while the dialog is still open: the lookup costs a credit, so it must wait for
        // the confirmation.
        QCOMPARE(env.ops.finds.size(), 0);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 QStringLiteral(
                     "This searches Hunter again for Acme & Sons Ltd and uses about one Hunter credit.\n\n"
                     "The fresh result becomes the Hunter-found list, so an address Hunter no longer returns "
                     "will drop out of the 2 held now. Emails you added by hand are always kept.\n\n"
                     "If the search finds nothing, your current contacts are left untouched."));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Re-check"));
        dialog->confirmButton()->click();
        QTRY_COMPARE(domainsOf(env.ops.finds), QStringList{kNone});
    }

    void removeOne_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void removeOne() {
        QFETCH(bool, confirmed);
        ContactsCardEnv env(twoFound());
        // The reply is the record without the removed contact. The subtitle "1 contact" therefore
        // shows that the card took over what the page gave back.
        env.ops.answer = contactsRecord({contact(QStringLiteral("a@acme.test"))});
        velmora::DialogAnswers::setNextAnswer(confirmed);
        env.card->rows().at(1)->findChild<QToolButton*>(QStringLiteral("removeContactButton"))->click();
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Remove email?"));
        QTRY_COMPARE(env.ops.deleted, confirmed ? QStringList{QStringLiteral("b@acme.test")} : QStringList{});
        QTRY_COMPARE(env.card->subtitle(),
                     confirmed ? QStringLiteral("1 contact") : QStringLiteral("2 contacts"));
    }

    // No answer is queued here, so the real confirmation opens and its wording can be read.
    // Cancelling it must leave the list of deletions empty.
    void removeOneDialogText() {
        ContactsCardEnv env(twoFound());
        env.card->rows().first()->findChild<QToolButton*>(QStringLiteral("removeContactButton"))->click();
        auto* dialog = openDialog<velmora::ConfirmDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 QStringLiteral("Remove a@acme.test from this company’s contacts?"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Remove"));
        dialog->cancelButton()->click();
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QVERIFY(env.ops.deleted.isEmpty());
    }

    // The pressed column holds the caption of the chosen button, or false for cancelling. The
    // cleared column lists the flag passed with each request: true removes only the found
    // addresses, false removes everything, and an empty list means no request was made.
    void removeAll_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QVariant>("pressed");
        QTest::addColumn<QList<bool>>("cleared");
        QTest::newRow("found only") << true << QVariant(QStringLiteral("Remove found only"))
                                    << QList<bool>{true};
        QTest::newRow("everything") << true << QVariant(QStringLiteral("Remove everything"))
                                    << QList<bool>{false};
        QTest::newRow("all, none added by hand")
            << false << QVariant(QStringLiteral("Remove all")) << QList<bool>{false};
        // Answers with a caption the dialog does not offer for this record, since no contact was
        // added by hand. No request to clear may follow from it.
        QTest::newRow("found only is not offered without hand-added")
            << false << QVariant(QStringLiteral("Remove found only")) << QList<bool>{};
        QTest::newRow("cancelled") << true << QVariant(false) << QList<bool>{};
    }
    void removeAll() {
        QFETCH(bool, manual);
        QFETCH(QVariant, pressed);
        QFETCH(QList<bool>, cleared);
        ContactsCardEnv env(manual ? oneFoundOneManual() : twoFound());
        // Gives back an empty record without a domain, whose subtitle "No contact emails found"
        // shows that the card adopted the reply.
        env.ops.answer = contactsRecord({}, std::nullopt);
        velmora::DialogAnswers::setNextAnswer(pressed);
        env.button(QStringLiteral("Remove all emails"))->click();
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Remove all emails?"));
        QTRY_COMPARE(env.ops.cleared, cleared);
        if (!cleared.isEmpty()) QTRY_COMPARE(env.card->subtitle(), QStringLiteral("No contact emails found"));
    }

    void removeAllDialogOffers_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("with hand-added")
            << true
            << QStringLiteral(
                   "This company has some emails you added yourself. Remove the looked-up ones (e.g. from a "
                   "wrong domain), or remove everything?")
            << QStringList{QStringLiteral("Cancel"), QStringLiteral("Remove found only"),
                           QStringLiteral("Remove everything")};
        QTest::newRow("found only")
            << false
            << QStringLiteral(
                   "Remove all contact emails for this company? (Use this when the wrong domain was "
                   "searched and the emails are wrong.)")
            << QStringList{QStringLiteral("Cancel"), QStringLiteral("Remove all")};
    }
    // Opens the real dialog to compare its message and its buttons, including their order. The
    // check must run before the click below, which closes the question.
    void removeAllDialogOffers() {
        QFETCH(bool, manual);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        ContactsCardEnv env(manual ? oneFoundOneManual() : twoFound());
        env.button(QStringLiteral("Remove all emails"))->click();
        auto* dialog = openDialog<RemoveAllEmailsDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("removeAllMessage"))->text(), message);
        QStringList shown;
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) shown << b->text();
        QCOMPARE(shown, buttons);
        // The same button accessor serves both forms of the dialog, whether its caption is "Remove
        // everything" or "Remove all". It must be the filled one, and pressing it sends the flag
        // false in both cases.
        QCOMPARE(dialog->everythingButton()->property("velmoraButton").toString(), QStringLiteral("filled"));
        dialog->everythingButton()->click();
        QTRY_COMPARE(env.ops.cleared, QList<bool>{false});
    }

    void emailAllDraftsOneMessageWithTheCrmCopy() {
        FakeBackend backend;
        QVERIFY(backend.start());
        // Serves the one setting this test depends on: the address that is to receive a copy of
        // each drafted message.
        backend.onJson("GET", QStringLiteral("/settings"),
                       QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("crm_cc_email")},
                                              {QStringLiteral("value"), QStringLiteral("crm@firm.test")}}});
        ApiClientOptions options;
        options.baseUrl = backend.baseUrl();
        ApiClient api(options);
        AppSettingsService settings(api);
        // The second address starts with a blank, which must be gone from the mail link, and both
        // contacts count towards the "(2)" in the button's caption.
        ContactsCardEnv env(
            contactsRecord({contact(QStringLiteral("a@acme.test")), contact(QStringLiteral(" b@acme.test"))}));
        env.card->setAppSettings(&settings);
        env.button(QStringLiteral("Email all (2)"))->click();
        // Waited for, because the copy address comes from the backend over the network, so the
        // link is not opened before that reply is in.
        QTRY_COMPARE(m_launcher.opened.size(), 1);
        // The fully encoded form shows that the @ inside an address becomes %40, while the comma
        // between the two addresses stays as the separator. Both recipients share one link and one
        // cc.
        QCOMPARE(m_launcher.opened.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:a%40acme.test,b%40acme.test?cc=crm%40firm.test"));

        // Each row's draft button writes to its one address, with the copy too.
        auto* draft = env.card->rows().first()->findChild<QToolButton*>(QStringLiteral("draftEmailButton"));
        QVERIFY(draft);
        draft->click();
        QTRY_COMPARE(m_launcher.opened.size(), 2);
        QCOMPARE(m_launcher.opened.last().toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:a%40acme.test?cc=crm%40firm.test"));
        // Drops the window while the settings service, which the card was given by pointer, and
        // the API client and backend behind it still exist.
        env.window.reset();
    }

    void rowLinks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain mail, no copy")
            << QStringLiteral("plainEmailButton") << QStringLiteral("mailto:jo@acme.test");
        QTest::newRow("telephone") << QStringLiteral("phoneChip") << QStringLiteral("tel:+442079460000");
        QTest::newRow("twitter") << QStringLiteral("twitterChip")
                                 << QStringLiteral("https://twitter.com/jobloggs");
        QTest::newRow("LinkedIn profile")
            << QStringLiteral("linkedinChip") << QStringLiteral("https://www.linkedin.com/in/jobloggs");
    }
    // One contact carries all the details, and each row presses a different button on it. The
    // phone number loses its outer blanks, "@jobloggs" loses its @ in the Twitter link, and the
    // bare name "jobloggs" is completed to a full profile address.
    void rowLinks() {
        QFETCH(QString, name);
        QFETCH(QString, url);
        ContactsCardEnv env(
            contactsRecord({contact(QStringLiteral("jo@acme.test"),
                            {{QStringLiteral("phone_number"), QStringLiteral(" +442079460000 ")},
                             {QStringLiteral("twitter"), QStringLiteral("@jobloggs")},
                             {QStringLiteral("linkedin"), QStringLiteral("jobloggs")}})}));
        auto* target = env.card->rows().first()->findChild<QAbstractButton*>(name);
        QVERIFY(target);
        target->click();
        // Compared without waiting: these links need no setting from the backend and must have
        // been opened by the time the click returns.
        QCOMPARE(m_launcher.opened.size(), 1);
        QCOMPARE(m_launcher.opened.first().toString(), url);
        QVERIFY(!env.snacks->isShowing());
    }

    // Each row gives the end of the search text. A named contact is searched by full name and
    // company, each in quotes; without a name, or for the company itself, only the company name
    // remains.
    void linkedinSearches_data() {
        QTest::addColumn<std::optional<CompanyContacts>>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query");
        QTest::newRow("a named contact")
            << std::optional<CompanyContacts>(
                   contactsRecord({contact(QStringLiteral("jo@acme.test"),
                                   {{QStringLiteral("first_name"), QStringLiteral("Jo")},
                                    {QStringLiteral("last_name"), QStringLiteral("Bloggs")}})}))
            << QStringLiteral("checkLinkedinChip") << QStringLiteral("\"Jo Bloggs\" \"Acme Ltd\"");
        QTest::newRow("an unnamed contact")
            << std::optional<CompanyContacts>(contactsRecord({contact(QStringLiteral("info@acme.test"))}))
            << QStringLiteral("checkLinkedinChip") << QStringLiteral("\"Acme Ltd\"");
        QTest::newRow("the company, nothing found")
            << std::optional<CompanyContacts>(contactsRecord({})) << QStringLiteral("checkCompanyLinkedinChip")
            << QStringLiteral("\"Acme Ltd\"");
    }
    void linkedinSearches() {
        QFETCH(std::optional<CompanyContacts>, shown);
        QFETCH(QString, name);
        QFETCH(QString, query);
        ContactsCardEnv env(shown);
        auto* chip = env.card->findChild<QPushButton*>(name);
        QVERIFY(chip);
        chip->click();
        QCOMPARE(m_launcher.opened.size(), 1);
        // Decoding the q parameter turns the encoded quotes and blanks back into plain characters,
        // so it can be compared with the text in the data row.
        const QString q =
            QUrlQuery(m_launcher.opened.first()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        QVERIFY2(q.startsWith(QStringLiteral("site:")) && q.endsWith(QStringLiteral(" ") + query),
                 qPrintable(q));
    }

    void domainLinkOpensTheWebsite() {
        ContactsCardEnv env(twoFound());
        env.find<QPushButton>(QStringLiteral("contactsDomainLink"))->click();
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://acme.test"))});
    }

    void launchFailureIsShown() {
        // Makes the launcher report that the link could not be opened. The message then names the
        // address itself and not the mailto link built from it.
        m_launcher.result = false;
        ContactsCardEnv env(contactsRecord({contact(QStringLiteral("jo@acme.test"))}));
        env.card->rows().first()->findChild<QToolButton*>(QStringLiteral("plainEmailButton"))->click();
        QCOMPARE(env.snacks->seenText(), QStringLiteral("Could not open jo@acme.test"));
    }

    void openContactOpensThePersonPage() {
        QStringList opened;
        // Takes the place of the real navigation and notes only the address. It refers to a local
        // list, which is valid because cleanup removes the opener after the test.
        setContactOpener([&opened](QWidget*, const QString& email, const QString&) { opened << email; });
        ContactsCardEnv env(twoFound());
        env.card->rows().at(1)->findChild<QToolButton*>(QStringLiteral("openContactButton"))->click();
        QCOMPARE(opened, QStringList{QStringLiteral("b@acme.test")});
    }

    void tappingARowCopiesTheAddress() {
        ContactsCardEnv env(twoFound());
        ContactRow* row = env.card->rows().at(1);
        // The click goes to the row itself and not to one of its buttons; the point is in the
        // row's own coordinates, halfway across and 4 pixels down.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 4));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b@acme.test"));
        QCOMPARE(env.snacks->seenText(), QStringLiteral("Copied b@acme.test"));
        // A plain tap may only copy: it must not start a removal or open a link.
        QVERIFY(env.ops.deleted.isEmpty() && m_launcher.opened.isEmpty());
    }
};

// Supplies main with a QApplication, which the widgets here need. The moc include below it is
// needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstContactsCardActions)
#include "tst_contacts_card_actions.moc"
