/*
 * Checks how a set of token claims becomes a UserAuth: its status, admin flag and screens, and
 * which screens it opens. Claims are written as JSON text and parsed in each test, so the rows
 * show the exact JSON types that decide the outcome. Unknown text and null fall back to a default,
 * while a status or role of the wrong type throws.
 */
#include "core/auth/user_auth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace kelvanto;

// Rights read from the ID token's custom claims.
class TestUserAuth : public QObject {
    Q_OBJECT
private slots:
    void fromClaims_data() {
        QTest::addColumn<QByteArray>("claims");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<QStringList>("screens");

        // With no status given, the admin flag alone decides: admins become authorised and others
        // pending.
        QTest::newRow("admin without status is authorised")
            << QByteArray(R"({"admin":true})") << "authorised" << true << QStringList();
        // Only a JSON true grants admin rights; the text "true" counts as no flag, so the status
        // falls back to pending too.
        QTest::newRow("admin as text is not admin")
            << QByteArray(R"({"admin":"true"})") << "pending" << false << QStringList();
        // An explicit disabled status wins over the admin flag, yet the flag itself is still
        // reported as true. Code that checks isAdmin() alone would therefore not notice the
        // disabled status.
        QTest::newRow("disabled although admin")
            << QByteArray(R"({"status":"disabled","admin":true})") << "disabled" << true << QStringList();
        QTest::newRow("authorised with screens")
            << QByteArray(R"({"status":"authorised","screens":["leads","watch"]})") << "authorised" << false
            << QStringList{QStringLiteral("leads"), QStringLiteral("watch")};
        // A screens claim that isn't a list gives an empty set and no error, unlike a status or
        // role of the wrong type.
        QTest::newRow("screens as text count as none")
            << QByteArray(R"({"status":"authorised","screens":"leads"})") << "authorised" << false
            << QStringList();
        QTest::newRow("screens as object count as none")
            << QByteArray(R"({"status":"authorised","screens":{"leads":true}})") << "authorised" << false
            << QStringList();
        // List elements that aren't text are converted, not dropped: 7 becomes "7" and true
        // becomes "true". The screens are read although the missing status leaves the user
        // pending.
        QTest::newRow("screen elements in text form")
            << QByteArray(R"({"screens":["watch",7,true]})") << "pending" << false
            << QStringList{QStringLiteral("watch"), QStringLiteral("7"), QStringLiteral("true")};
        QTest::newRow("no claims is pending") << QByteArray("{}") << "pending" << false << QStringList();
        QTest::newRow("unknown status is pending")
            << QByteArray(R"({"status":"approved"})") << "pending" << false << QStringList();
        // An unknown status is treated like a missing one, so "x" gives authorised for an admin,
        // whereas "approved" above gives pending without the flag.
        QTest::newRow("unknown status for admin is authorised")
            << QByteArray(R"({"status":"x","admin":true})") << "authorised" << true << QStringList();
        // JSON null must not be taken for a wrong type, or this row would throw like the rows of
        // malformedClaimsFail().
        QTest::newRow("null status counts as absent")
            << QByteArray(R"({"status":null,"role":null})") << "pending" << false << QStringList();
        QTest::newRow("role is read and not used") << QByteArray(R"({"status":"authorised","role":"sales"})")
                                                   << "authorised" << false << QStringList();
    }
    void fromClaims() {
        QFETCH(QByteArray, claims);
        QFETCH(QString, status);
        QFETCH(bool, isAdmin);
        QFETCH(QStringList, screens);
        const UserAuth auth = UserAuth::fromClaims(QJsonDocument::fromJson(claims).object());
        QCOMPARE(userStatusName(auth.status()), status);
        QCOMPARE(auth.isAdmin(), isAdmin);
        // Compared as sets, so neither the order of the claim nor repeated names matter.
        QCOMPARE(auth.screens(), QSet<QString>(screens.begin(), screens.end()));
    }

    void canSeeScreen() {
        // The claims name no screens at all, so both checks pass through the admin flag, even for
        // a made-up screen name.
        const UserAuth admin = UserAuth::fromClaims(QJsonDocument::fromJson(R"({"admin":true})").object());
        QVERIFY(admin.canSeeScreen(QStringLiteral("pipeline")));
        QVERIFY(admin.canSeeScreen(QStringLiteral("anything")));

        const UserAuth user = UserAuth::fromClaims(
            QJsonDocument::fromJson(R"({"status":"authorised","screens":["leads","watch"]})").object());
        QVERIFY(user.canSeeScreen(QStringLiteral("leads")));
        QVERIFY(!user.canSeeScreen(QStringLiteral("pipeline")));
    }

    // Here the claims are present but have the wrong JSON type. They must fail loudly: read as
    // missing, a numeric status would quietly turn into pending.
    void malformedClaimsFail_data() {
        QTest::addColumn<QByteArray>("claims");
        QTest::newRow("status as number") << QByteArray(R"({"status":1})");
        QTest::newRow("status as list") << QByteArray(R"({"status":["authorised"]})");
        QTest::newRow("role as boolean") << QByteArray(R"({"status":"authorised","role":true})");
    }
    void malformedClaimsFail() {
        QFETCH(QByteArray, claims);
        // Passes only for this exception type, so a different error thrown during parsing would
        // fail the row.
        QVERIFY_THROWS_EXCEPTION(MalformedClaimsError,
                                 UserAuth::fromClaims(QJsonDocument::fromJson(claims).object()));
    }
};

QTEST_GUILESS_MAIN(TestUserAuth)
#include "tst_user_auth.moc"
