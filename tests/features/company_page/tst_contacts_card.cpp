/*
 * Drives a contacts card inside a real window and compares what it displays with expected texts,
 * button labels, row widgets, icons and pills. Most tests are data-driven: a slot ending in _data
 * fills a table, and Qt Test runs the slot of the same name once per table row, which reads its
 * columns with QFETCH. A test then builds a record with contactsRecord() and contact(), hands it
 * to a fresh ContactsCardEnv and looks widgets up by object name or through the card's accessors.
 * No state is shared between tests, so they can run in any order. Object names and visible wording
 * are both part of what is checked, so changing either in the widgets means changing it here.
 */
#include "contacts_card_env.h"

#include "features/company/widgets/contact_chip_flow.h"
#include "features/company/widgets/contact_row.h"
#include "features/company/widgets/contact_sources_sheet.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QLabel>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;

#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_KELVANTO_COMPANYCONTACTS  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_KELVANTO_COMPANYCONTACTS
// Lets the optional record travel through QVariant, which addColumn and QFETCH rely on. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace
// below, and before the first use of the type as a column.
Q_DECLARE_METATYPE(std::optional<kelvanto::CompanyContacts>)

#endif
namespace {

// Collects the labels of push buttons that are not hidden relative to the window. Buttons without
// text are skipped, and QToolButton is not a QPushButton, so the icon buttons on a contact row
// never appear in the list.
QStringList visibleButtonTexts(const ContactsCardEnv& env) {
    QStringList texts;
    for (QPushButton* b : env.card->findChildren<QPushButton*>())
        if (b->isVisibleTo(env.window.get()) && !b->text().isEmpty()) texts << b->text();
    return texts;
}

// Returns an empty string when no label has that name, so a missing label fails a comparison with
// non-empty text instead of crashing the test.
QString labelText(const ContactsCardEnv& env, const QString& name) {
    auto* l = env.find<QLabel>(name);
    return l ? l->text() : QString();
}

}  // namespace

// What the contacts card shows for a record: the header, the body of each state, the rows with
// their chips and list pills, and the credit line.
class TstContactsCard : public QObject {
    Q_OBJECT

private slots:
    // Each row holds a record, or none, and what the card must show for it. The values streamed
    // into a row must follow the order of the addColumn calls and match their types exactly, hence
    // the explicit std::optional<CompanyContacts>(...) around each record.
    void states_data() {
        QTest::addColumn<std::optional<CompanyContacts>>("shown");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("line");  // the state's text, by object name "name=text"
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("absent");

        // These two buttons only make sense once there are contacts, so the rows with no record or
        // an empty one list them as absent.
        const QStringList bulk{QStringLiteral("Remove all emails"),
                               QStringLiteral("Re-check for new emails")};
        // No record at all differs from a record with no contacts: the subtitle says "not looked
        // up" instead of "No contact emails found", and the prompt explains the cost of a lookup.
        QTest::newRow("no record")
            << std::optional<CompanyContacts>() << QStringLiteral("Business emails — not looked up")
            << QStringLiteral(
                   "contactsPrompt=Find business email addresses for this company via Hunter. This uses "
                   "about one Hunter credit; the result is then saved so viewing it again is free.")
            << QStringList{QStringLiteral("Find contact emails"), QStringLiteral("Add email manually")}
            << (bulk + QStringList{QStringLiteral("Wrong domain? Search another")});
        // A lookup that found nothing still offers another one. The domain in the sentence comes
        // from the record, which contactsRecord() fills with acme.test unless told otherwise.
        QTest::newRow("nothing found on a domain")
            << std::optional<CompanyContacts>(contactsRecord({})) << QStringLiteral("No contact emails found")
            << QStringLiteral("contactsNoneFound=No contact emails found for acme.test.")
            << QStringList{QStringLiteral("Find contact emails"),
                           QStringLiteral("Wrong domain? Search another"),
                           QStringLiteral("Add email manually"), QStringLiteral("Check company on LinkedIn")}
            << bulk;
        // Without a domain the sentence drops its "for ..." ending. The empty button list means
        // that no button is required here, not that none may be shown.
        QTest::newRow("nothing found without a domain")
            << std::optional<CompanyContacts>(contactsRecord({}, std::nullopt))
            << QStringLiteral("No contact emails found")
            << QStringLiteral("contactsNoneFound=No contact emails found.") << QStringList{} << bulk;
        // The empty line column skips the label check in states(), since contact rows take the
        // place of a message. The number in "Email all (1)" is the number of contacts, and the
        // domain itself appears as a button.
        QTest::newRow("one contact") << std::optional<CompanyContacts>(
                                            contactsRecord({contact(QStringLiteral("jo@acme.test"))}))
                                     << QStringLiteral("1 contact") << QString()
                                     << QStringList{QStringLiteral("Email all (1)"),
                                                    QStringLiteral("Re-check for new emails"),
                                                    QStringLiteral("Add email manually"),
                                                    QStringLiteral("Remove all emails"),
                                                    QStringLiteral("Wrong domain? Search another"),
                                                    QStringLiteral("acme.test")}
                                     << QStringList{QStringLiteral("Find contact emails")};
        // Contacts added by hand count like the others, giving "2 contacts" and "Email all (2)".
        // With no domain in the record there is nothing to call wrong, so the button to search
        // another one must be missing.
        QTest::newRow("two contacts, added by hand, no domain")
            << std::optional<CompanyContacts>(
                   contactsRecord({contact(QStringLiteral("a@acme.test"), {{QStringLiteral("is_manual"), true}}),
                           contact(QStringLiteral("b@acme.test"), {{QStringLiteral("is_manual"), true}})},
                          std::nullopt))
            << QStringLiteral("2 contacts") << QString()
            << QStringList{QStringLiteral("Email all (2)"), QStringLiteral("Re-check for new emails")}
            << QStringList{QStringLiteral("Wrong domain? Search another")};
    }
    // Button checks are one-sided: extra buttons do not fail the test unless they are in the
    // absent list. A button that must not appear in some state therefore has to be named there.
    void states() {
        QFETCH(std::optional<CompanyContacts>, shown);
        QFETCH(QString, subtitle);
        QFETCH(QString, line);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, absent);
        ContactsCardEnv env(shown);
        QCOMPARE(env.card->subtitle(), subtitle);
        if (!line.isEmpty()) {
            // Splits at the first equals sign only: "contactsNoneFound=No contact emails found."
            // gives the object name contactsNoneFound and the rest as text. Taking section 1
            // through to the end keeps any later equals sign inside the text.
            const QString name = line.section(QLatin1Char('='), 0, 0);
            QCOMPARE(labelText(env, name), line.section(QLatin1Char('='), 1));
        }
        const QStringList texts = visibleButtonTexts(env);
        for (const QString& b : buttons)
            QVERIFY2(texts.contains(b),
                     qPrintable(b + QStringLiteral(" in ") + texts.join(QLatin1Char(','))));
        for (const QString& b : absent) QVERIFY2(!texts.contains(b), qPrintable(b));
        // No credit line in any of these states: nothing was spent or reported.
        QVERIFY(!env.find<QLabel>(QStringLiteral("contactsCreditLine")));
        // Rows are expected straight after construction, so the env has to hand over a card that
        // is already open; a collapsed card has none, as collapsedAtFirstAndBuiltWhenOpened()
        // shows.
        QCOMPARE(env.card->rows().size(), shown ? shown->contacts.size() : 0);
    }

    // Builds the card by hand because it needs to see it before it is opened.
    void collapsedAtFirstAndBuiltWhenOpened() {
        // Declared before the window so that it is destroyed after it. The window owns the card,
        // and the card was given a pointer to these operations.
        FakeContactsOps ops;
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        auto* card = new ContactsCard(contactsRecord({contact(QStringLiteral("jo@acme.test"))}),
                                      QStringLiteral("Acme"), &ops, &window);
        col->addWidget(card);
        window.show();
        QCOMPARE(card->objectName(), QStringLiteral("contactsCard"));
        QVERIFY(!card->isExpanded());
        // Rows are created on opening, not merely hidden, so code that reads rows() on a collapsed
        // card gets an empty list. The subtitle below is already filled in, because the header
        // shows while the card is closed.
        QVERIFY(card->rows().isEmpty());
        QCOMPARE(card->subtitle(), QStringLiteral("1 contact"));
        QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("contactsCardHeader")), Qt::LeftButton);
        QVERIFY(card->isExpanded());
        QCOMPARE(card->rows().size(), 1);
    }

    // Starts without a record and passes one in later, so an open card has to build its rows on
    // the update itself, with no further click.
    void pageUpdates() {
        ContactsCardEnv env(std::nullopt);
        env.card->setRecord(contactsRecord({contact(QStringLiteral("jo@acme.test"))}));
        QCOMPARE(env.card->subtitle(), QStringLiteral("1 contact"));
        QCOMPARE(env.card->rows().size(), 1);
        // The page passing none leaves the shown record alone.
        env.card->setRecord(std::nullopt);
        // Passing std::nullopt is not a way to clear the card: the subtitle and the row from the
        // earlier record must both survive it.
        QCOMPARE(env.card->subtitle(), QStringLiteral("1 contact"));
        QCOMPARE(env.card->rows().size(), 1);
    }

    // Covers the three parts of the credit line alone and together. -1 and the empty string stand
    // for "not reported", because the columns are plain types and not optionals.
    void creditLine_data() {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<int>("remaining");  // -1: none
        QTest::addColumn<QString>("reset");  // empty: none
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing to say") << qint64(0) << -1 << QString() << QString();
        QTest::newRow("used is never plural")
            << qint64(2) << -1 << QString() << QStringLiteral("2 credits used");
        QTest::newRow("remaining only")
            << qint64(0) << 40 << QString() << QStringLiteral("40 credits remaining");
        // Zero is treated differently in the two counts: zero used is left out of the line, while
        // zero remaining is a real answer and must be shown.
        QTest::newRow("none left this month")
            << qint64(0) << 0 << QString() << QStringLiteral("0 credits remaining");
        // Parts are joined by a middle dot in a fixed order. One used gives the singular "1
        // credit", 39 remaining gives the plural, and the ISO date 2027-01-01 becomes "1 Jan 2027"
        // with no leading zero.
        QTest::newRow("all three") << qint64(1) << 39 << QStringLiteral("2027-01-01")
                                   << QStringLiteral(
                                          "1 credit used · 39 credits remaining · renews 1 Jan 2027");
        // The reset value may carry a time. Only its date is shown, so 2027-02-01T00:00:00Z reads
        // "renews 1 Feb 2027".
        QTest::newRow("reset as a time stamp") << qint64(0) << -1 << QStringLiteral("2027-02-01T00:00:00Z")
                                               << QStringLiteral("renews 1 Feb 2027");
    }
    // Checks the composed string and the widget together: with an empty line the label must not
    // exist at all, rather than exist with no text.
    void creditLine() {
        QFETCH(qint64, used);
        QFETCH(int, remaining);
        QFETCH(QString, reset);
        QFETCH(QString, line);
        CompanyContacts r = contactsRecord({contact(QStringLiteral("jo@acme.test"))});
        r.creditsUsed = used;
        // The test is >= 0 and not > 0, so that the "none left this month" row really sets 0; only
        // -1 leaves the field untouched.
        if (remaining >= 0) r.creditsRemaining = remaining;
        if (!reset.isEmpty()) r.resetDate = reset;
        ContactsCardEnv env(r);
        QCOMPARE(env.card->creditLine(), line);
        QCOMPARE(bool(env.find<QLabel>(QStringLiteral("contactsCreditLine"))), !line.isEmpty());
    }

    void rowContent_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("role");  // empty: no second line
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<bool>("addedByYou");
        QTest::addColumn<QString>("confidence");  // empty: no chip

        // With no name the address itself becomes the title, and with no LinkedIn handle the chip
        // offers a check instead of a link.
        QTest::newRow("address alone") << QJsonObject{} << QStringLiteral("jo@acme.test") << QString()
                                       << QStringList{QStringLiteral("Check LinkedIn")} << false << QString();
        // First and last name are joined by a space, position and department by a middle dot. The
        // chips have a fixed order, a single source reads "1 page", and a confidence of 87 becomes
        // "87%".
        QTest::newRow("named, placed, every link")
            << QJsonObject{{QStringLiteral("first_name"), QStringLiteral("Jo")},
                           {QStringLiteral("last_name"), QStringLiteral("Bloggs")},
                           {QStringLiteral("position"), QStringLiteral("Finance Director")},
                           {QStringLiteral("department"), QStringLiteral("finance")},
                           {QStringLiteral("confidence"), 87},
                           {QStringLiteral("linkedin"), QStringLiteral("jobloggs")},
                           {QStringLiteral("phone_number"), QStringLiteral("+44 20 7946 0000")},
                           {QStringLiteral("twitter"), QStringLiteral("@jo")},
                           {QStringLiteral("sources"),
                            QJsonArray{QJsonObject{
                                {QStringLiteral("uri"), QStringLiteral("https://acme.test/team")}}}}}
            << QStringLiteral("Jo Bloggs") << QStringLiteral("Finance Director · finance")
            << QStringList{QStringLiteral("LinkedIn"), QStringLiteral("+44 20 7946 0000"),
                           QStringLiteral("Twitter/X"), QStringLiteral("Seen on 1 page")}
            << false << QStringLiteral("87%");
        // A department without a position stands alone with no separator. Sources are counted even
        // when their objects are empty, so two of them give "2 pages".
        QTest::newRow("department only, two sources, added by hand")
            << QJsonObject{{QStringLiteral("department"), QStringLiteral("sales")},
                           {QStringLiteral("is_manual"), true},
                           {QStringLiteral("sources"), QJsonArray{QJsonObject{}, QJsonObject{}}}}
            << QStringLiteral("jo@acme.test") << QStringLiteral("sales")
            << QStringList{QStringLiteral("Check LinkedIn"), QStringLiteral("Seen on 2 pages")} << true
            << QString();
        QTest::newRow("markup in a name stays text")
            << QJsonObject{{QStringLiteral("first_name"), QStringLiteral("<b>Jo</b>")}}
            << QStringLiteral("<b>Jo</b>") << QString() << QStringList{QStringLiteral("Check LinkedIn")}
            << false << QString();
        // A QPushButton takes a single ampersand as a shortcut marker, so the chip's text must
        // double it: "0800 R&D" is stored as "0800 R&&D" and drawn with one ampersand.
        QTest::newRow("an ampersand in a number stays one")
            << QJsonObject{{QStringLiteral("phone_number"), QStringLiteral("0800 R&D")}}
            << QStringLiteral("jo@acme.test") << QString()
            << QStringList{QStringLiteral("Check LinkedIn"), QStringLiteral("0800 R&&D")} << false
            << QString();
    }
    // The address is the same for all rows of the table, so the address label and the tooltips are
    // compared with fixed texts while the other parts come from the columns.
    void rowContent() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, title);
        QFETCH(QString, role);
        QFETCH(QStringList, chips);
        QFETCH(bool, addedByYou);
        QFETCH(QString, confidence);
        ContactsCardEnv env(contactsRecord({contact(QStringLiteral("jo@acme.test"), json)}));
        QCOMPARE(env.card->rows().size(), 1);
        ContactRow* row = env.card->rows().first();
        QCOMPARE(row->findChild<velmora::ElidedLabel*>(QStringLiteral("contactTitle"))->fullText(), title);
        // Comparing the text alone would not notice markup being rendered, since the stored string
        // is the same either way. The plain-text format is what keeps "<b>Jo</b>" literal on
        // screen.
        QCOMPARE(row->findChild<velmora::ElidedLabel*>(QStringLiteral("contactTitle"))->textFormat(),
                 Qt::PlainText);
        QCOMPARE(row->findChild<velmora::ElidedLabel*>(QStringLiteral("contactAddress"))->fullText(),
                 QStringLiteral("jo@acme.test"));
        // The role label may be missing when there is nothing to show, so a null pointer counts as
        // an empty text. The confidence pill below is read in the same way.
        auto* roleLabel = row->findChild<velmora::ElidedLabel*>(QStringLiteral("contactRole"));
        QCOMPARE(roleLabel ? roleLabel->fullText() : QString(), role);
        QStringList shownChips;
        // Unlike the button checks in states(), this compares whole lists, so an extra, missing or
        // reordered chip fails.
        for (QPushButton* chip : row->linkChips()) shownChips << chip->text();
        QCOMPARE(shownChips, chips);
        auto* pill = row->findChild<ContactPill*>(QStringLiteral("addedByYouPill"));
        QCOMPARE(bool(pill), addedByYou);
        if (pill) QCOMPARE(pill->text(), QStringLiteral("Added by you"));
        auto* conf = row->findChild<ContactPill*>(QStringLiteral("confidencePill"));
        QCOMPARE(conf ? conf->text() : QString(), confidence);
        // The expected tooltip goes through velmora::plainToolTip as well, so the comparison
        // covers the wording and does not depend on how that helper encodes it.
        QCOMPARE(row->findChild<QToolButton*>(QStringLiteral("plainEmailButton"))->toolTip(),
                 velmora::plainToolTip(QStringLiteral("Email jo@acme.test (no CRM copy)")));
        QCOMPARE(row->findChild<QToolButton*>(QStringLiteral("removeContactButton"))->toolTip(),
                 velmora::plainToolTip(QStringLiteral("Remove jo@acme.test")));
        QCOMPARE(row->findChild<QToolButton*>(QStringLiteral("openContactButton"))->toolTip(),
                 velmora::plainToolTip(QStringLiteral("Open contact")));
    }

    // The addresses are deliberately out of alphabetical order: a card that sorted its rows would
    // put amy first and fail.
    void rowsKeepTheRecordsOrder() {
        ContactsCardEnv env(
            contactsRecord({contact(QStringLiteral("zed@acme.test")), contact(QStringLiteral("amy@acme.test"))}));
        QCOMPARE(env.card->rows().size(), 2);
        QCOMPARE(env.card->rows().at(0)->contact().email, QStringLiteral("zed@acme.test"));
        QCOMPARE(env.card->rows().at(1)->contact().email, QStringLiteral("amy@acme.test"));
    }

    // Maps a verification status to an icon and a colour role. accept_all and unknown share one
    // look, and invalid looks the same as no status. The role is carried as an int, which QCOMPARE
    // can print when the values differ.
    void statusIcon_data() {
        QTest::addColumn<QString>("status");  // empty: none
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("role");
        QTest::newRow("valid") << QStringLiteral("valid") << QStringLiteral("verified")
                               << int(velmora::ColorRole::primary);
        QTest::newRow("accept_all") << QStringLiteral("accept_all") << QStringLiteral("help_outline")
                                    << int(velmora::ColorRole::tertiary);
        QTest::newRow("unknown") << QStringLiteral("unknown") << QStringLiteral("help_outline")
                                 << int(velmora::ColorRole::tertiary);
        QTest::newRow("invalid") << QStringLiteral("invalid") << QStringLiteral("mail_outline")
                                 << int(velmora::ColorRole::onSurfaceVariant);
        QTest::newRow("none") << QString() << QStringLiteral("mail_outline")
                              << int(velmora::ColorRole::onSurfaceVariant);
    }
    void statusIcon() {
        QFETCH(QString, status);
        QFETCH(QString, icon);
        QFETCH(int, role);
        QJsonObject json;
        // An empty status leaves the key out altogether, so the "none" row tests a missing field
        // and not an empty string.
        if (!status.isEmpty()) json.insert(QStringLiteral("verification_status"), status);
        ContactsCardEnv env(contactsRecord({contact(QStringLiteral("jo@acme.test"), json)}));
        velmora::IconLabel* shown = env.card->rows().first()->statusIcon();
        QCOMPARE(shown->iconName(), icon);
        QCOMPARE(int(shown->role()), role);
    }

    void listPills_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("pills");
        QTest::newRow("held in two lists")
            << QStringLiteral("jo@acme.test")
            << QStringList{QStringLiteral("Spring mailing"), QStringLiteral("VIPs")};
        QTest::newRow("capitals and blanks")
            << QStringLiteral("  Jo@Acme.TEST ")
            << QStringList{QStringLiteral("Spring mailing"), QStringLiteral("VIPs")};
        QTest::newRow("in no list") << QStringLiteral("amy@acme.test") << QStringList{};
        // An address that has an entry with no lists must look the same as an address without an
        // entry: no pills at all.
        QTest::newRow("an empty entry") << QStringLiteral("empty@acme.test") << QStringList{};
    }
    void listPills() {
        QFETCH(QString, email);
        QFETCH(QStringList, pills);
        ContactsCardEnv env(contactsRecord({contact(email)}));
        // The lists arrive after the card has been built, so rows already on display have to pick
        // them up. The row is fetched only after this call, which keeps the test valid whether the
        // card updates its rows or replaces them.
        env.card->setListsByEmail(
            {{QStringLiteral("jo@acme.test"), {QStringLiteral("Spring mailing"), QStringLiteral("VIPs")}},
             {QStringLiteral("empty@acme.test"), {}}});
        ContactRow* row = env.card->rows().first();
        QStringList shown;
        // The object name is needed as well as the type, because the "Added by you" and confidence
        // pills are ContactPill widgets too.
        for (ContactPill* pill : row->findChildren<ContactPill*>(QStringLiteral("contactListPill"))) {
            QVERIFY(pill->isVisibleTo(env.window.get()));
            QCOMPARE(pill->iconName(), QStringLiteral("list"));
            shown << pill->text();
        }
        QCOMPARE(shown, pills);
    }

    // Checks the wording of a source line directly through the sheet's static functions, so
    // neither a card nor a window is needed.
    void sourceRows_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The page address wins over the domain as title when both are present. The subtitle joins
        // the last-seen date, kept in its ISO form, and the "still on page" note.
        QTest::newRow("page, seen, still there")
            << QJsonObject{{QStringLiteral("uri"), QStringLiteral("https://acme.test/team")},
                           {QStringLiteral("domain"), QStringLiteral("acme.test")},
                           {QStringLiteral("last_seen_on"), QStringLiteral("2026-11-02")},
                           {QStringLiteral("still_on_page"), true}}
            << QStringLiteral("https://acme.test/team")
            << QStringLiteral("last seen 2026-11-02 · still on page");
        // The domain is the fallback title. A page that no longer holds the address gets no note
        // of its own, so with no date either the subtitle is empty.
        QTest::newRow("domain only, gone")
            << QJsonObject{{QStringLiteral("domain"), QStringLiteral("acme.test")},
                           {QStringLiteral("still_on_page"), false}}
            << QStringLiteral("acme.test") << QString();
        // With neither an address nor a domain the title is a dash, so the row is not left blank.
        QTest::newRow("nothing") << QJsonObject{} << QStringLiteral("—") << QString();
    }
    void sourceRows() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const ContactSource source = ContactSource::fromJson(json);
        QCOMPARE(ContactSourcesSheet::rowTitle(source), title);
        QCOMPARE(ContactSourcesSheet::rowSubtitle(source), subtitle);
    }

    // Follows the path from a contact's sources through the chip to the opened sheet. One source
    // has only a page address and the other only a domain, and both must count towards the chip's
    // "2 pages" and the sheet's two rows.
    void sourcesSheetFromTheChip() {
        const QJsonArray sources{QJsonObject{{QStringLiteral("uri"), QStringLiteral("https://acme.test/a")}},
                                 QJsonObject{{QStringLiteral("domain"), QStringLiteral("acme.test")}}};
        ContactsCardEnv env(
            contactsRecord({contact(QStringLiteral("jo@acme.test"), {{QStringLiteral("sources"), sources}})}));
        QPushButton* chip = env.card->rows().first()->findChild<QPushButton*>(QStringLiteral("sourcesChip"));
        QCOMPARE(chip->text(), QStringLiteral("Seen on 2 pages"));
        chip->click();
        ContactSourcesSheet* sheet = nullptr;
        // The sheet may appear only after events have been processed, so the condition is retried
        // while the event loop runs. The assignment sits inside it so that each attempt searches
        // again, and the null check comes first to protect the call to isVisible().
        QTRY_VERIFY((sheet = env.window->findChild<ContactSourcesSheet*>()) && sheet->isVisible());
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("contactSourcesHeading"))->text(),
                 QStringLiteral("Where jo@acme.test was found"));
        QCOMPARE(sheet->rows().size(), 2);
        // Dismisses the sheet before env goes out of scope and takes the window with it.
        sheet->reject();
    }
};

// Supplies main() with the application object that widgets need. As the Q_OBJECT class is defined
// in a .cpp file, the moc output has to be included after it, or the slots have no meta-object and
// linking fails.
QTEST_MAIN(TstContactsCard)
#include "tst_contacts_card.moc"
