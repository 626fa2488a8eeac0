// What an import row derives from its contacts and officers: the top contact, the joined
// addresses and the directors' names.
#include "features/import/data/import_records.h"

#include <QTest>

using namespace kelvanto;

// The tables below hold lists of these two types in their columns, and QTest stores and fetches
// cells through the metatype system.
Q_DECLARE_METATYPE(kelvanto::CompanyContact)
Q_DECLARE_METATYPE(kelvanto::Officer)

namespace {

// A confidence of std::nullopt stands for unknown. It is kept apart from 0 here, and only the
// ranking in topContact treats the two alike.
CompanyContact contact(const char* email, std::optional<qint64> confidence) {
    CompanyContact c;
    c.email = QString::fromLatin1(email);
    c.confidence = confidence;
    return c;
}

// The role may be none, which lets a table include an officer who has no role at all.
Officer officer(const char* name, std::optional<QString> role) {
    Officer o;
    o.name = QString::fromLatin1(name);
    o.role = std::move(role);
    return o;
}

}  // namespace

class TestImportRecordDerived : public QObject {
    Q_OBJECT
private slots:
    void topContact_data();
    void topContact();
    void hunterEmails();
    void directorNames_data();
    void directorNames();
};

void TestImportRecordDerived::topContact_data() {
    QTest::addColumn<QList<CompanyContact>>("contacts");
    QTest::addColumn<QString>("top");  // empty: none
    QTest::newRow("no contacts") << QList<CompanyContact>() << QString();
    // The unknown confidence sits between 80 and 95 and ranks as 0, so the third contact wins with
    // 95. Neither the first nor the last known value seen decides it, only the largest.
    QTest::newRow("highest wins, none counts as 0")
        << QList<CompanyContact>{contact("a@x.com", 80), contact("b@x.com", std::nullopt),
                                 contact("c@x.com", 95)}
        << QStringLiteral("c@x.com");
    QTest::newRow("tie keeps the earlier")
        << QList<CompanyContact>{contact("a@x.com", 90), contact("b@x.com", 90)} << QStringLiteral("a@x.com");
    // Both count as 0, so the tie rule applies and the earlier one is returned. An unknown
    // confidence still gives a contact; only an empty list gives none.
    QTest::newRow("only unknown confidences: the first")
        << QList<CompanyContact>{contact("a@x.com", std::nullopt), contact("b@x.com", std::nullopt)}
        << QStringLiteral("a@x.com");
}

void TestImportRecordDerived::topContact() {
    QFETCH(QList<CompanyContact>, contacts);
    QFETCH(QString, top);
    ImportedCompany r;
    r.hunterContacts = contacts;
    const std::optional<CompanyContact> best = r.topContact();
    // Presence is compared first, because the check below is skipped when there is no contact and
    // a missing result would otherwise pass unnoticed.
    QCOMPARE(best.has_value(), !top.isEmpty());
    if (best) QCOMPARE(best->email, top);
}

void TestImportRecordDerived::hunterEmails() {
    ImportedCompany r;
    QCOMPARE(r.hunterEmails(), QString());
    // The weaker contact comes first on purpose: addresses are joined in list order, not by
    // confidence, so 1 stays ahead of 99.
    r.hunterContacts = {contact("a@x.com", 1), contact("b@x.com", 99)};
    QCOMPARE(r.hunterEmails(), QStringLiteral("a@x.com; b@x.com"));
}

void TestImportRecordDerived::directorNames_data() {
    QTest::addColumn<QList<Officer>>("officers");
    QTest::addColumn<QString>("names");
    QTest::newRow("none") << QList<Officer>() << QString();
    // A role counts when it contains "director" in any letter case, alone or as part of a longer
    // title. That keeps A, C and D, while the secretary and the officer without a role are left
    // out and leave no empty place between the separators.
    QTest::newRow("directors of every spelling, in order")
        << QList<Officer>{officer("A", QStringLiteral("Director")), officer("B", QStringLiteral("Secretary")),
                          officer("C", QStringLiteral("Managing Director")),
                          officer("D", QStringLiteral("corporate-director")), officer("E", std::nullopt)}
        << QStringLiteral("A; C; D");
}

void TestImportRecordDerived::directorNames() {
    QFETCH(QList<Officer>, officers);
    QFETCH(QString, names);
    // Only the officers are set, so the names can come from nothing else in the row.
    ImportedCompany r;
    r.officers = officers;
    QCOMPARE(r.directorNames(), names);
}

QTEST_GUILESS_MAIN(TestImportRecordDerived)
#include "tst_import_record_derived.moc"
