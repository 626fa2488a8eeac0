// Reading the contact-list models from reply objects, and the names they show.
#include "core/util/strict_json.h"
#include "features/contacts_lists/data/contact_list.h"
#include "strict_repository_test.h"

#include <QTest>

#include <functional>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

using Check = std::function<void(const QJsonObject&)>;
// Lets a Check travel through a QVariant, which test data columns need. It has to stand outside
// any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(Check)

class TstContactListModels : public QObject {
    Q_OBJECT

private slots:
    // The rows read different types, so each one carries its own checks as a function beside the
    // reply it applies to.
    void reads_data() {
        QTest::addColumn<QJsonValue>("item");
        QTest::addColumn<Check>("check");

        QTest::newRow("list: only an id, defaults elsewhere")
            << json(R"({"listId": 4})") << Check([](const QJsonObject& o) {
                   const ContactList l = ContactList::fromJson(o);
                   // Compares the whole value, so a list read from an id alone must equal one
                   // built with that id and an empty name.
                   QCOMPARE(l, ContactList::withId(4, QString()));
                   QCOMPARE(l.count, 0);
                   QVERIFY(!l.system);
               });
        // The id is cut like the count, so 4.7 gives 4, and a numeric name of 12 becomes the text
        // "12".
        QTest::newRow("list: \"system\" as text or 1 is not system, count 3.9 is 3, numbers as text")
            << json(R"({"listId": 4.7, "name": 12, "system": "true", "count": 3.9, "unsubGroupId": 2,
                        "unsubGroupName": null, "ownerUid": null})")
            << Check([](const QJsonObject& o) {
                   const ContactList l = ContactList::fromJson(o);
                   QCOMPARE(l.listId, 4);
                   QCOMPARE(l.name, u"12"_s);
                   QVERIFY(!l.system);
                   QCOMPARE(l.count, 3);
                   QCOMPARE(l.unsubGroupId, std::optional<qint64>(2));
                   // A null group name stays absent as an empty optional, while a null ownerUid on
                   // the next line compares equal to an empty string.
                   QCOMPARE(l.unsubGroupName, std::nullopt);
                   QCOMPARE(l.ownerUid, QString());
                   // The row's own reply covers only the text form, so the number 1 and a real
                   // true are read from separate small objects.
                   QVERIFY(!ContactList::fromJson(json(R"({"listId": 1, "system": 1})").toObject()).system);
                   QVERIFY(ContactList::fromJson(json(R"({"listId": 1, "system": true})").toObject()).system);
               });
        // The default runs the other way from a list's system flag: there anything but true is
        // false, here anything but false is true. Even the text "false" leaves the group active.
        QTest::newRow("group: active missing or null is active, only false is not")
            << json(R"({"groupId": 3})") << Check([](const QJsonObject& o) {
                   QVERIFY(UnsubGroup::fromJson(o).active);
                   QVERIFY(UnsubGroup::fromJson(json(R"({"groupId": 3, "active": null})").toObject()).active);
                   QVERIFY(
                       UnsubGroup::fromJson(json(R"({"groupId": 3, "active": "false"})").toObject()).active);
                   QVERIFY(
                       !UnsubGroup::fromJson(json(R"({"groupId": 3, "active": false})").toObject()).active);
               });
        QTest::newRow("company: no contacts is none; a contact without listIds is in no list")
            << json(R"({"companyNumber": "SC1", "companyStatus": "active"})")
            << Check([](const QJsonObject& o) {
                   const CompanyWithContacts c = CompanyWithContacts::fromJson(o);
                   QVERIFY(c.contacts.isEmpty());
                   QCOMPARE(c.companyStatus, std::optional<QString>(u"active"_s));
                   const CompanyWithContacts withOne = CompanyWithContacts::fromJson(
                       json(R"({"companyNumber": "SC1", "contacts": [{"email": "a@b.co", "validated": true,
                                "targetProspect": "true", "listIds": [3, 9.5]}]})")
                           .toObject());
                   QCOMPARE(withOne.contacts.size(), 1);
                   QVERIFY(withOne.contacts[0].validated);
                   QVERIFY(!withOne.contacts[0].targetProspect);
                   // The fraction is cut inside the list too, so 9.5 becomes 9. The parentheses
                   // around the expected list keep the preprocessor from splitting it at its comma
                   // into extra macro arguments.
                   QCOMPARE(withOne.contacts[0].listIds, (QList<qint64>{3, 9}));
               });
    }
    // A failed QCOMPARE inside a check returns from the lambda alone, not from this function. The
    // call is therefore the last step, and code added after it would still run following a
    // failure.
    void reads() {
        QFETCH(QJsonValue, item);
        QFETCH(Check, check);
        check(item.toObject());
    }

    // Each of these fails the whole read, naming the key.
    void failures_data() {
        QTest::addColumn<std::function<void()>>("read");
        QTest::addColumn<QString>("key");
        // Taking the reader as std::function turns each lambda into the exact type of the "read"
        // column. A lambda streamed directly would have its own type and not match the column.
        auto row = [](const char* name, std::function<void()> read, const QString& key) {
            QTest::newRow(name) << read << key;
        };
        row(
            "list without listId", [] { ContactList::fromJson(json(R"({"name": "A"})").toObject()); },
            u"listId"_s);
        // Conversion goes one way: a number is accepted where text is expected, as with the name
        // 12 above, but text is refused where a number is expected.
        row(
            "list id as text", [] { ContactList::fromJson(json(R"({"listId": "4"})").toObject()); },
            u"listId"_s);
        row(
            "count as text", [] { ContactList::fromJson(json(R"({"listId": 4, "count": "3"})").toObject()); },
            u"count"_s);
        row(
            "sendgridId as text",
            [] { UnsubGroup::fromJson(json(R"({"groupId": 1, "sendgridId": "77"})").toObject()); },
            u"sendgridId"_s);
        // The path names both levels: contact 0, then element 1, because the 1 before it is a
        // valid id.
        row(
            "a listIds holding a text",
            [] {
                CompanyWithContacts::fromJson(
                    json(R"({"companyNumber": "1", "contacts": [{"email": "a", "listIds": [1, "2"]}]})")
                        .toObject());
            },
            u"contacts[0].listIds[1]"_s);
        // An empty object does not pass for an empty list, although a missing contacts key does
        // give no contacts.
        row(
            "contacts not a list",
            [] {
                CompanyWithContacts::fromJson(json(R"({"companyNumber": "1", "contacts": {}})").toObject());
            },
            u"contacts"_s);
        // Reading the contact row directly reports the bare key. Read through its company, a
        // listIds failure gets the contacts[0] prefix seen above.
        row(
            "listIds not a list",
            [] { CompanyContactRow::fromJson(json(R"({"email": "a", "listIds": 3})").toObject()); },
            u"listIds"_s);
        row(
            "a contact that is not an object",
            [] {
                CompanyWithContacts::fromJson(
                    json(R"({"companyNumber": "1", "contacts": ["a@b"]})").toObject());
            },
            u"contacts[0]"_s);
    }
    void failures() {
        QFETCH(std::function<void()>, read);
        QFETCH(QString, key);
        // The expected path returns from inside the catch, so reaching the QFAIL below means that
        // nothing was thrown. An exception of another type is not caught here and also fails the
        // test.
        try {
            read();
        } catch (const strict::ReplyFormatError& e) {
            QCOMPARE(e.key(), key);
            return;
        }
        QFAIL("the malformed item was accepted");
    }

    void displayNames_data() {
        QTest::addColumn<QJsonValue>("first");
        QTest::addColumn<QJsonValue>("last");
        QTest::addColumn<QString>("expected");
        // Undefined stands for a key that is absent from the object, which differs from a key
        // holding blank text.
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("padded first name alone is trimmed") << QJsonValue(u"  Ann  "_s) << none << u"Ann"_s;
        // One part is spaces and the other is empty, and both count as blank, so the email is
        // shown.
        QTest::newRow("both blank → the address") << QJsonValue(u"  "_s) << QJsonValue(u""_s) << u"a@b.co"_s;
        QTest::newRow("both missing → the address") << none << none << u"a@b.co"_s;
        QTest::newRow("both: one space between")
            << QJsonValue(u"Ann"_s) << QJsonValue(u"Lee"_s) << u"Ann Lee"_s;
        // Three spaces are expected: the one after "Ann", the joining one, and the one before
        // "Lee". Trimming applies to the joined name, not to its parts.
        QTest::newRow("parts are not trimmed inside")
            << QJsonValue(u"Ann "_s) << QJsonValue(u" Lee"_s) << u"Ann   Lee"_s;
        // A blank part adds no joining space that would remain in the result.
        QTest::newRow("blank first, last only") << QJsonValue(u" "_s) << QJsonValue(u"Lee"_s) << u"Lee"_s;
    }
    void displayNames() {
        QFETCH(QJsonValue, first);
        QFETCH(QJsonValue, last);
        QFETCH(QString, expected);
        // The object holds both an email and a company number because the same one is read as two
        // different types below.
        QJsonObject o{{u"email"_s, u"a@b.co"_s}, {u"companyNumber"_s, u"1"_s}};
        if (!first.isUndefined()) o.insert(u"firstName"_s, first);
        if (!last.isUndefined()) o.insert(u"lastName"_s, last);
        QCOMPARE(CompanyContactRow::fromJson(o).displayName(), expected);
        // The two types must give the same name for the same person, so a change to the rule in
        // one has to be made in the other.
        QCOMPARE(ContactListMember::fromJson(o).displayName(), expected);
    }

    void companyDisplay_data() {
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces only → the number") << QJsonValue(u"   "_s) << u"No. SC1"_s;
        // Here the key is present with null, whereas displayNames leaves the key out for a missing
        // part.
        QTest::newRow("missing → the number") << QJsonValue(QJsonValue::Null) << u"No. SC1"_s;
        // Trimming only decides whether a company name is blank. A name that is not blank is shown
        // untouched, unlike a person's name, which loses its outer spaces.
        QTest::newRow("kept with its spaces") << QJsonValue(u" Acme "_s) << u" Acme "_s;
    }
    void companyDisplay() {
        QFETCH(QJsonValue, name);
        QFETCH(QString, expected);
        const QJsonObject o{{u"companyNumber"_s, u"SC1"_s}, {u"companyName"_s, name}};
        QCOMPARE(ContactListMember::fromJson(o).companyDisplay(), expected);
        // A list member and a company have differently named methods for this text, and both must
        // follow the same fallback to "No. " and the company number.
        QCOMPARE(CompanyWithContacts::fromJson(o).displayName(), expected);
    }
};

// The moc include must follow the class, since the code generated for its Q_OBJECT macro needs the
// full definition.
QTEST_MAIN(TstContactListModels)
#include "tst_contact_list_models.moc"
