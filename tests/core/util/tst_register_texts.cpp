// The register's codes as words: known codes by their labels, unknown codes spelled out, and text
// that is no code left as it came.
#include "core/register_texts.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

// Runs four functions that turn register data into display text, each over its own table of input
// and expected output. Filing descriptions, officer roles and company types arrive as hyphenated
// codes, with label lookup, spelling out and pass-through as the possible outcomes. Company names
// are not codes: there the work is turning capitals into readable case without spoiling names that
// are already mixed.
class TstRegisterTexts : public QObject {
    Q_OBJECT

private slots:
    void filings_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full accounts") << u"accounts-with-accounts-type-full"_s << u"Full accounts"_s;
        // The hyphen inside "Micro-entity" survives because this is a fixed label; spelling the
        // code out would turn every hyphen into a space.
        QTest::newRow("micro-entity")
            << u"accounts-with-accounts-type-micro-entity"_s << u"Micro-entity accounts"_s;
        QTest::newRow("confirmation")
            << u"confirmation-statement-with-no-updates"_s << u"Confirmation statement (no updates)"_s;
        QTest::newRow("padded code") << u" incorporation-company "_s << u"Incorporation"_s;
        QTest::newRow("unknown code spelled out") << u"second-filing-of-form"_s << u"Second filing of form"_s;
        // A hyphen alone does not make a code: this text also has spaces and a capital, and must
        // keep its dash.
        QTest::newRow("written text kept")
            << u"Accounts for 2023 - amended"_s << u"Accounts for 2023 - amended"_s;
        // Capitals mark this as something other than a lower-case code, so it must not become
        // "Cs01".
        QTest::newRow("form code kept") << u"CS01"_s << u"CS01"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void filings() {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        QCOMPARE(filingDescriptionLabel(description), shown);
    }

    void officerRoles_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("shown");
        // Roles capitalise each word, unlike filing descriptions, where only the first word is
        // raised.
        QTest::newRow("managing director") << u"managing-director"_s << u"Managing Director"_s;
        QTest::newRow("plain director") << u"director"_s << u"Director"_s;
        // The abbreviation is kept in full capitals rather than shown as "Llp".
        QTest::newRow("LLP member") << u"llp-designated-member"_s << u"LLP Designated Member"_s;
        QTest::newRow("padded code") << u" secretary "_s << u"Secretary"_s;
        QTest::newRow("written text kept") << u"Finance Director"_s << u"Finance Director"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void officerRoles() {
        QFETCH(QString, role);
        QFETCH(QString, shown);
        QCOMPARE(officerRoleLabel(role), shown);
    }

    void companyNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // Not every short word is treated alike: UK keeps its capitals, also inside brackets,
        // while LTD becomes Ltd.
        QTest::newRow("capitals") << u"HARBOUR & SONS (UK) LTD"_s << u"Harbour & Sons (UK) Ltd"_s;
        // "of" and "and" go to lower case inside the name, but the leading "The" keeps its
        // capital.
        QTest::newRow("small words") << u"THE BANK OF LEEDS AND YORK PLC"_s
                                     << u"The Bank of Leeds and York PLC"_s;
        // Only names written wholly in capitals are recased; doing it here would lose the inner
        // capital of "iSupply".
        QTest::newRow("already mixed") << u"iSupply Ltd"_s << u"iSupply Ltd"_s;
        // The letter after a digit stays a capital, so the result is "3D" and not "3d", while CO
        // is still recased to Co.
        QTest::newRow("digits kept") << u"3D PRINT CO LTD"_s << u"3D Print Co Ltd"_s;
    }
    void companyNames() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(readableCompanyName(name), shown);
    }

    void companyTypes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shown");
        // Spelling this code out would give just "Ltd", so the full wording has to come from a
        // label.
        QTest::newRow("ltd") << u"ltd"_s << u"Private limited company"_s;
        QTest::newRow("llp") << u"llp"_s << u"Limited liability partnership"_s;
        QTest::newRow("plc") << u"plc"_s << u"Public limited company"_s;
        QTest::newRow("unknown code spelled out") << u"further-education-or-sixth-form-college-corporation"_s
                                                  << u"Further education or sixth form college corporation"_s;
        QTest::newRow("imported words kept") << u"Limited company"_s << u"Limited company"_s;
    }
    void companyTypes() {
        QFETCH(QString, type);
        QFETCH(QString, shown);
        QCOMPARE(companyTypeLabel(type), shown);
    }
};

QTEST_GUILESS_MAIN(TstRegisterTexts)
#include "tst_register_texts.moc"
