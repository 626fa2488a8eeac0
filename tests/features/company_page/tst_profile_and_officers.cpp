// The profile card's rows and status pill, and the officers list: its header, its empty face,
// matching an officer to one of the company's contacts and opening that contact.
#include "core/format.h"
#include "core/nav/screen_openers.h"
#include "core/sic_codes.h"
#include "features/company/widgets/officers_list.h"
#include "features/company/widgets/profile_card.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolButton>

using namespace kelvanto;

namespace {

// An empty name leaves the optional unset instead of storing an empty string. The row about
// contacts without names depends on this.
CompanyContact contact(const QString& email, const QString& first, const QString& last) {
    CompanyContact c;
    c.email = email;
    if (!first.isEmpty()) c.firstName = first;
    if (!last.isEmpty()) c.lastName = last;
    return c;
}

// Role and appointment date are fixed, so officers differ in name and resignation alone. Leaving
// out the resignation date makes the officer a current one.
Officer officer(const QString& name, std::optional<QDate> resigned = std::nullopt) {
    Officer o;
    o.name = name;
    o.role = QStringLiteral("director");
    o.appointedOn = QDate(2015, 3, 2);
    o.resignedOn = resigned;
    return o;
}

// A plain active company with no SIC codes and nothing overdue. Tests copy it and change just the
// fields they are about.
CompanyProfile profile() {
    CompanyProfile p;
    p.companyNumber = QStringLiteral("09876543");
    p.companyName = QStringLiteral("HARBOUR LANE ANALYTICS LTD");
    p.status = QStringLiteral("active");
    p.type = QStringLiteral("private-limited-company");
    p.dateOfCreation = QDate(2015, 3, 2);
    p.accounts.lastMadeUpTo = QDate(2023, 3, 31);
    p.accounts.nextDue = QDate(2099, 12, 31);  // not yet due: only the register's flag marks it overdue
    p.registeredOffice = QStringLiteral("12 Quayside, Newcastle upon Tyne, NE1 3DX");
    return p;
}

}  // namespace

// Lets QtTest carry these types through QVariant as data columns. The macro has to stand outside
// any namespace, which is why it follows the closing one and uses full names.
Q_DECLARE_METATYPE(kelvanto::CompanyProfile)
Q_DECLARE_METATYPE(QList<kelvanto::CompanyContact>)

class TstProfileAndOfficers : public QObject {
    Q_OBJECT

private slots:
    // Loads a table of two known codes, so the tests decide which codes have a description. The
    // leading zero of 01110 matters for the row with a four-digit code.
    void initTestCase() {
        SicCodes::loadFromJson(
            QByteArrayLiteral(R"({"01110": "Growing of cereals", "62020": "IT consultancy"})"));
    }
    // The code table and the contact opener live outside this object, so both are put back once
    // the tests have run.
    void cleanupTestCase() {
        SicCodes::resetForTests();
        setContactOpener({});
    }

    // Works one way: the words of the officer's name, less titles and initials, must be found in
    // the contact's name, and just one contact may fit. An empty match column means that none is
    // expected.
    void officerMatchesExactlyOneContact_data() {
        QTest::addColumn<QString>("officer");
        QTest::addColumn<QList<CompanyContact>>("contacts");
        QTest::addColumn<QString>("match");
        const CompanyContact john =
            contact(QStringLiteral("john@x.example"), QStringLiteral("John"), QStringLiteral("Smith"));
        QTest::newRow("register form matches first and last name")
            << QStringLiteral("SMITH, John") << QList<CompanyContact>{john} << john.email;
        // "Paul" is not found on the contact's side, so two matching words out of three are not
        // enough.
        QTest::newRow("a middle name missing on the contact side")
            << QStringLiteral("SMITH, John Paul") << QList<CompanyContact>{john} << QString();
        // The reverse of the row above is accepted: "John" and "Smith" are both present, and the
        // contact's extra "Paul" does no harm.
        QTest::newRow("the contact may have more names")
            << QStringLiteral("SMITH, John")
            << QList<CompanyContact>{contact(QStringLiteral("jps@x.example"), QStringLiteral("John Paul"),
                                             QStringLiteral("Smith"))}
            << QStringLiteral("jps@x.example");
        // Without "Dr" and "A." just "Smith" remains. A surname alone could fit too many people,
        // so there is no match even though the contact is written the same way.
        QTest::newRow("a title and an initial leave one word: never")
            << QStringLiteral("Dr A. Smith")
            << QList<CompanyContact>{contact(QStringLiteral("a@x.example"), QStringLiteral("Dr A."),
                                             QStringLiteral("Smith"))}
            << QString();
        // Both contacts fit equally well, so neither is chosen. Taking the first could open the
        // wrong person.
        QTest::newRow("two John Smiths: none")
            << QStringLiteral("SMITH, John")
            << QList<CompanyContact>{john, contact(QStringLiteral("js2@x.example"), QStringLiteral("John"),
                                                   QStringLiteral("Smith"))}
            << QString();
        // The nameless contact neither counts as a second match nor stops the search before John
        // is reached.
        QTest::newRow("contacts without names are skipped")
            << QStringLiteral("SMITH, John")
            << QList<CompanyContact>{contact(QStringLiteral("info@x.example"), {}, {}), john} << john.email;
        // Also shows that case is ignored, as "SMITH" meets "Smith".
        QTest::newRow("titles on both sides are left out")
            << QStringLiteral("SIR John SMITH")
            << QList<CompanyContact>{contact(QStringLiteral("j@x.example"), QStringLiteral("Mr John"),
                                             QStringLiteral("Smith"))}
            << QStringLiteral("j@x.example");
        // The apostrophe and the hyphen separate words just as spaces do, so both spellings break
        // into the same pieces.
        QTest::newRow("punctuation splits a name")
            << QStringLiteral("O'NEILL, Mary-Kate")
            << QList<CompanyContact>{contact(QStringLiteral("mk@x.example"), QStringLiteral("Mary Kate"),
                                             QStringLiteral("O Neill"))}
            << QStringLiteral("mk@x.example");
    }
    void officerMatchesExactlyOneContact() {
        QFETCH(QString, officer);
        QFETCH(QList<CompanyContact>, contacts);
        QFETCH(QString, match);
        // The fetched variable officer hides the helper of the same name, so the helper is reached
        // through the global scope.
        const std::optional<CompanyContact> found = matchOfficerToContact(::officer(officer), contacts);
        QCOMPARE(found ? found->email : QString(), match);
    }

    void profileRowsShowTheRegisterData_data() {
        QTest::addColumn<CompanyProfile>("profile");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("sic");
        QTest::addColumn<bool>("overdue");
        CompanyProfile active = profile();
        active.sicCodes = {QStringLiteral("62020")};
        QTest::newRow("active") << active << QStringLiteral("Active") << true
                                << QStringLiteral("Private limited company")
                                << QStringList{QStringLiteral("62020  IT consultancy")} << false;
        // Without a status the pill reads "Unknown" and is not active, and a missing type shows a
        // dash.
        CompanyProfile unknown = profile();
        unknown.status.reset();
        unknown.type.reset();
        CompanyProfile llp = profile();
        llp.type = QStringLiteral("llp");
        QTest::newRow("a register code by its name")
            << llp << QStringLiteral("Active") << true << QStringLiteral("Limited liability partnership")
            << QStringList{} << false;
        QTest::newRow("no status, no type")
            << unknown << QStringLiteral("Unknown") << false << QStringLiteral("—") << QStringList{} << false;
        // "1110" is found in the table as 01110 but is shown as the register gave it. "99999" is
        // not in the table, so the code stands alone without a description.
        CompanyProfile dissolved = profile();
        dissolved.status = QStringLiteral("dissolved");
        dissolved.sicCodes = {QStringLiteral("1110"), QStringLiteral("99999")};
        // The due date here is still 2099, so the overdue mark comes from the flag by itself.
        dissolved.accounts.overdue = true;
        QTest::newRow("four-digit SIC code, unknown code, overdue")
            << dissolved << QStringLiteral("Dissolved") << false << QStringLiteral("Private limited company")
            << QStringList{QStringLiteral("1110  Growing of cereals"), QStringLiteral("99999")} << true;
        // The opposite case: the flag is not set, but the due date has passed, and that is enough.
        // The row relies on the machine's clock being later than this date.
        CompanyProfile late = profile();
        late.accounts.nextDue = QDate(2025, 7, 28);
        QTest::newRow("a passed due date without the register's flag")
            << late << QStringLiteral("Active") << true << QStringLiteral("Private limited company") << QStringList{}
            << true;
    }
    void profileRowsShowTheRegisterData() {
        QFETCH(CompanyProfile, profile);
        QFETCH(QString, pill);
        QFETCH(bool, active);
        QFETCH(QString, type);
        QFETCH(QStringList, sic);
        QFETCH(bool, overdue);
        // Reading the date without a check is allowed because no row clears it. A profile without
        // a due date has its own test below.
        const QString dueText = formatDate(*profile.accounts.nextDue);
        // The technology is passed with blanks around it and must appear trimmed as "Solar".
        ProfileCard card(profile, QStringLiteral("  Solar  "));
        QCOMPARE(card.objectName(), QStringLiteral("profileCard"));
        QCOMPARE(card.statusPill()->label(), pill);
        QCOMPARE(card.statusPill()->isActive(), active);
        QCOMPARE(card.valueLabel(QStringLiteral("Type"))->text(), type);
        QCOMPARE(card.valueLabel(QStringLiteral("Incorporated"))->text(), QStringLiteral("2 Mar 2015"));
        QCOMPARE(card.valueLabel(QStringLiteral("Next accounts due"))->text(), dueText);
        // The overdue label exists only when it is needed. A null pointer, not an empty label,
        // means not overdue.
        QCOMPARE(card.overdueLabel() != nullptr, overdue);
        if (overdue) QCOMPARE(card.overdueLabel()->text(), QStringLiteral("  (overdue)"));
        QCOMPARE(card.valueLabel(QStringLiteral("Technology"))->text(), QStringLiteral("Solar"));
        QCOMPARE(card.sicLines(), sic);
        // No row sets a dissolution date, so this line is absent even for the company whose status
        // is dissolved.
        QVERIFY(!card.valueLabel(QStringLiteral("Dissolved")));
        // Outside text is never read as markup.
        for (QLabel* l : card.findChildren<QLabel*>()) QCOMPARE(l->textFormat(), Qt::PlainText);
    }

    // With no date to stand beside, the overdue text becomes the value itself and loses its
    // brackets: "Overdue" here against "  (overdue)" after a date.
    void overdueWithoutADueDateSaysSoAlone() {
        CompanyProfile p = profile();
        p.accounts.nextDue.reset();
        p.accounts.overdue = true;
        ProfileCard card(p, QString());
        QVERIFY(card.overdueLabel());
        QCOMPARE(card.valueLabel(QStringLiteral("Next accounts due"))->text(), QStringLiteral("Overdue"));
        QCOMPARE(card.overdueLabel()->text(), QStringLiteral("Overdue"));
        // This covers the whole card, which was given an empty technology and no SIC codes, so
        // those must not leave a dash either.
        for (QLabel* l : card.findChildren<QLabel*>())
            QVERIFY2(l->text() != QStringLiteral("—"), "a lone dash");
    }

    // An officer with a resignation date counts towards the total but not as current, hence 1 of
    // 2. The list is then opened by its button and closed by a press on the header, so both
    // controls must flip the same state.
    void officersHeaderCountsAndStartsClosed() {
        OfficersList list({officer(QStringLiteral("SMITH, John")),
                           officer(QStringLiteral("PRICE, Helen"), QDate(2020, 1, 31))},
                          {});
        QCOMPARE(list.objectName(), QStringLiteral("officersList"));
        QCOMPARE(list.subtitle(), QStringLiteral("1 current · 2 total"));
        QVERIFY(!list.isExpanded());
        list.toggleButton()->click();
        QVERIFY(list.isExpanded());
        QTest::mouseClick(list.header(), Qt::LeftButton, {}, QPoint(40, 20));
        QVERIFY(!list.isExpanded());
        list.setExpanded(true);
        // Goes through the model's structure for consistency and reports any breach as a test
        // failure.
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Row 1 is the second officer passed in. The given order is kept, and resigned officers
        // stay in the list.
        const QModelIndex resigned = list.model()->index(1);
        QCOMPARE(resigned.data(Qt::DisplayRole).toString(), QStringLiteral("PRICE, Helen"));
        QCOMPARE(resigned.data(OfficersModel::SubtitleRole).toString(),
                 QStringLiteral("Director · Appointed 2 Mar 2015 · Resigned 31 Jan 2020"));
        QVERIFY(!resigned.data(OfficersModel::CurrentRole).toBool());
    }

    // An empty list still shows its counts, but creates the label in place of a list view. Code
    // that uses listView() must therefore expect null.
    void noOfficersSaysSo() {
        OfficersList list({}, {});
        QCOMPARE(list.subtitle(), QStringLiteral("0 current · 0 total"));
        QVERIFY(list.emptyLabel());
        QCOMPARE(list.emptyLabel()->text(), QStringLiteral("No officers on record."));
        QVERIFY(!list.listView());
    }

    void possibleContactOpensThatPerson() {
        QStringList opened;
        setContactOpener([&opened](QWidget*, const QString& email, const QString& tab) {
            opened.append(email + QLatin1Char('|') + tab);
        });
        OfficersList list({officer(QStringLiteral("PRICE, Helen")), officer(QStringLiteral("SMITH, John"))},
                          {});
        // The button's rectangle depends on the laid-out rows, so the list is given a size, opened
        // and shown before any rectangle is read.
        list.resize(700, 400);
        list.setExpanded(true);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.contactButtonRect(1).isEmpty());
        // The contacts arrive later (the page refreshes them in the background).
        list.setContacts(
            {contact(QStringLiteral("john@x.example"), QStringLiteral("John"), QStringLiteral("Smith"))});
        // Helen has no matching contact, so her row must stay without a button after the contacts
        // arrive.
        QVERIFY(list.contactButtonRect(0).isEmpty());
        // The rectangle is in the coordinates of the view's viewport, which is why the click is
        // sent there and not to the list widget.
        const QRect button = list.contactButtonRect(1);
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(opened, QStringList{QStringLiteral("john@x.example|")});
        // A click beside the button opens nothing.
        QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {}, QPoint(30, button.center().y()));
        // That click was at the same height in the same row, so just its horizontal position kept
        // it from opening the contact a second time.
        QCOMPARE(opened.size(), 1);
    }
};

QTEST_MAIN(TstProfileAndOfficers)
#include "tst_profile_and_officers.moc"
