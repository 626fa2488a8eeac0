// Reading people sheets: the column aliases, the name column, dropped rows, and real files (xlsx
// from openpyxl and LibreOffice, CSV with CR LF, a byte-order mark and malformed UTF-8).
#include "features/person_import/data/people_sheet.h"

#include <QFile>
#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(KELVANTO_PEOPLE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QList<PersonImportRow> peopleOf(const QString& name) {
    const auto read = readPeopleFile(name, fixture(name));
    if (!std::holds_alternative<QList<PersonImportRow>>(read))
        qFatal("no people in %s: %s", qPrintable(name),
               qPrintable(std::get<PeopleFileProblem>(read).message));
    return std::get<QList<PersonImportRow>>(read);
}

QString problemOf(const QString& name, const QByteArray& bytes) {
    const auto read = readPeopleFile(name, bytes);
    return std::holds_alternative<PeopleFileProblem>(read) ? std::get<PeopleFileProblem>(read).message
                                                           : QString();
}

using Opt = std::optional<QString>;
Opt s(const char16_t* t) {
    return QString::fromUtf16(t);
}

}  // namespace

class TstPeopleSheet : public QObject {
    Q_OBJECT

private slots:
    void aliasesFromAWorkbook() {
        const QList<PersonImportRow> people = peopleOf(u"aliases.xlsx"_s);
        // The blank-address row and the short row are dropped.
        QCOMPARE(people.size(), 2);
        QCOMPARE(people[0],
                 (PersonImportRow{
                     s(u"Acme Ltd"), s(u"Ann Lee"), s(u"Director"), {}, {}, {}, s(u"ann@acme.example"), {}}));
        QCOMPARE(people[1].fullName, std::nullopt);
        QCOMPARE(people[1].position, s(u"CTO"));
    }

    void firstAndLastNamesFromAWorkbook() {
        // "First name", "Last name", "Email", "Company", "Job title", written by openpyxl.
        const QList<PersonImportRow> people = peopleOf(u"first_and_last_names.xlsx"_s);
        QCOMPARE(people.size(), 4);
        QCOMPARE(people[0], (PersonImportRow{s(u"Acme Ltd"),
                                             s(u"Kit Nash"),
                                             s(u"Director"),
                                             {},
                                             {},
                                             {},
                                             s(u"kit.nash@acme.example"),
                                             {}}));
        QCOMPARE(people[1].fullName, s(u"Olsen"));
        QCOMPARE(people[2].fullName, s(u"Pia"));
        QCOMPARE(people[3].fullName, std::nullopt);
    }

    void nameColumn_data() {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<Opt>("organisation");
        QTest::addColumn<Opt>("name");
        QTest::newRow("Company Name, Full Name: the name from Full Name")
            << QStringList{u"Company Name"_s, u"Full Name"_s, u"Email"_s} << s(u"c0") << s(u"c1");
        QTest::newRow("Company Name, Name: Name")
            << QStringList{u"Company Name"_s, u"Name"_s, u"Email"_s} << s(u"c0") << s(u"c1");
        QTest::newRow("Company Name alone: the organisation, no name")
            << QStringList{u"Company Name"_s, u"Email"_s} << s(u"c0") << Opt();
        QTest::newRow("First Name, Last Name: joined")
            << QStringList{u"Company"_s, u"First Name"_s, u"Last Name"_s, u"Email"_s} << s(u"c0")
            << s(u"c1 c2");
        QTest::newRow("Forename, Surname: joined")
            << QStringList{u"Surname"_s, u"Forename"_s, u"Email"_s} << Opt() << s(u"c1 c0");
        QTest::newRow("First Name, Last Name, Full Name: Full Name")
            << QStringList{u"First Name"_s, u"Last Name"_s, u"Full Name"_s, u"Email"_s} << Opt() << s(u"c2");
        QTest::newRow("First Name alone: First Name")
            << QStringList{u"First Name"_s, u"Email"_s} << Opt() << s(u"c0");
        // A CRM export: the account is the person's organisation, never their name.
        QTest::newRow("First Name, Last Name, Account Name: joined, Account Name the organisation")
            << QStringList{u"First Name"_s, u"Last Name"_s, u"Account Name"_s, u"Email"_s} << s(u"c2")
            << s(u"c0 c1");
        QTest::newRow("Account Name, Contact Name: Contact Name, Account Name the organisation")
            << QStringList{u"Account Name"_s, u"Contact Name"_s, u"Email"_s} << s(u"c0") << s(u"c1");
        QTest::newRow("Account Name alone: the organisation, no name")
            << QStringList{u"Account Name"_s, u"Email"_s} << s(u"c0") << Opt();
        QTest::newRow("Company and Account Name: Company the organisation, names joined")
            << QStringList{u"Company"_s, u"Account Name"_s, u"First Name"_s, u"Last Name"_s, u"Email"_s}
            << s(u"c0") << s(u"c2 c3");
        QTest::newRow("Account Owner is not an organisation")
            << QStringList{u"Account Owner"_s, u"Name"_s, u"Email"_s} << Opt() << s(u"c1");
        QTest::newRow("Username alone: no name") << QStringList{u"Username"_s, u"Email"_s} << Opt() << Opt();
        QTest::newRow("First Name, Last Name, User Name: joined")
            << QStringList{u"User Name"_s, u"First Name"_s, u"Last Name"_s, u"Email"_s} << Opt()
            << s(u"c1 c2");
        QTest::newRow("First Name, Last Name, Organisation Name: joined")
            << QStringList{u"First Name"_s, u"Last Name"_s, u"Organisation Name"_s, u"Email"_s} << s(u"c2")
            << s(u"c0 c1");
        QTest::newRow("First Name, Last Name, Name: Name")
            << QStringList{u"First Name"_s, u"Last Name"_s, u"Name"_s, u"Email"_s} << Opt() << s(u"c2");
        QTest::newRow("First Name, Last Name, Contact Name: Contact Name")
            << QStringList{u"Contact Name"_s, u"First Name"_s, u"Last Name"_s, u"Email"_s} << Opt()
            << s(u"c0");
        QTest::newRow("First Name, Last Name, Middle Name: joined")
            << QStringList{u"First Name"_s, u"Middle Name"_s, u"Last Name"_s, u"Email"_s} << Opt()
            << s(u"c0 c2");
    }
    void nameColumn() {
        QFETCH(QStringList, headers);
        QFETCH(Opt, organisation);
        QFETCH(Opt, name);
        QStringList row;
        for (int i = 0; i < headers.size() - 1; ++i) row.append(u"c%1"_s.arg(i));
        row.append(u"a@x.com"_s);
        const QList<PersonImportRow> people = rowsToPersonRows({headers, row});
        QCOMPARE(people.size(), 1);
        QCOMPARE(people[0].organisation, organisation);
        QCOMPARE(people[0].fullName, name);
    }

    void addressColumns_data() {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<int>("count");
        QTest::addColumn<Opt>("work");
        QTest::addColumn<Opt>("other");
        QTest::newRow("Email - Other alone fills both")
            << QStringList{u"Name"_s, u" Email - Other "_s} << 1 << s(u"a@x.com") << s(u"a@x.com");
        QTest::newRow("E-mail alone: no people")
            << QStringList{u"Name"_s, u"E-mail"_s} << 0 << Opt() << Opt();
        QTest::newRow("Mail alone: no people") << QStringList{u"Name"_s, u"Mail"_s} << 0 << Opt() << Opt();
        QTest::newRow("work and other columns")
            << QStringList{u"Email Work"_s, u"Email Other"_s} << 1 << s(u"Ann") << s(u"a@x.com");
    }
    void addressColumns() {
        QFETCH(QStringList, headers);
        QFETCH(int, count);
        QFETCH(Opt, work);
        QFETCH(Opt, other);
        const QList<PersonImportRow> people = rowsToPersonRows({headers, {u"Ann"_s, u" a@x.com "_s}});
        QCOMPARE(people.size(), count);
        if (!count) return;
        QCOMPARE(people[0].emailWork, work);
        QCOMPARE(people[0].emailOther, other);
    }

    void phonesAndShortRows() {
        const QStringList headers{u"Email"_s, u"Phone - Work"_s, u"Mobile"_s, u"Phone Other"_s};
        const QList<PersonImportRow> people = rowsToPersonRows({headers, {u"a@x"_s, u" 01 "_s}});
        QCOMPARE(people.size(), 1);
        QCOMPARE(people[0].phoneWork, s(u"01"));
        QCOMPARE(people[0].phoneMobile, std::nullopt);  // past the row's end
        QCOMPARE(people[0].phoneOther, std::nullopt);
    }

    void csvLineEndsAndMarks() {
        const QList<PersonImportRow> lf = peopleOf(u"people_lf.csv"_s);
        QCOMPARE(lf.size(), 3);
        QCOMPARE(peopleOf(u"people_crlf_bom.csv"_s), lf);
        QCOMPARE(lf[0].phoneMobile, s(u"07700 900001"));  // no carriage return left on the last field
        QCOMPARE(lf[1].organisation, s(u"Beta, plc"));
        QCOMPARE(lf[1].fullName, s(u"Cy \"CJ\" Dee"));
        QCOMPARE(lf[2].organisation, s(u"Gamma\nLtd"));  // a line break inside quotes stays
        // The same sheet saved by LibreOffice as a workbook.
        QCOMPARE(peopleOf(u"people_libreoffice.xlsx"_s), lf);
        QCOMPARE(peopleOf(u"company_then_full_name.XLSX"_s)[0].fullName, s(u"Ann Lee"));

        const QList<PersonImportRow> latin = peopleOf(u"people_latin1.csv"_s);
        QCOMPARE(latin[0].fullName, Opt(u"Jos\uFFFD Ruiz"_s));
    }

    void unreadableFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString noRows = u"Couldn’t read any rows from that file."_s;
        QTest::newRow("empty csv") << u"empty.csv"_s << fixture(u"empty.csv"_s) << noRows;
        QTest::newRow("unreadable workbook")
            << u"not_a_workbook.xlsx"_s << fixture(u"not_a_workbook.xlsx"_s) << noRows;
        QTest::newRow("a workbook named .txt reads as CSV")
            << u"aliases.txt"_s << fixture(u"aliases.xlsx"_s)
            << u"No people found — expected a header with Email columns."_s;
        QTest::newRow("no address header") << u"x.csv"_s << QByteArray("Name,Phone\nAnn,1\n")
                                           << u"No people found — expected a header with Email columns."_s;
    }
    void unreadableFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(problemOf(name, bytes), message);
    }
};

QTEST_MAIN(TstPeopleSheet)
#include "tst_people_sheet.moc"
