/*
 * Reads the contact-list models from reply objects, writes an import entry as a request object and
 * derives the names to display. Each `fromJson` starts from a default value and fills it field by
 * field through the strict reader, nesting where one model holds others: a company reads its
 * contacts, and each contact its list ids. An error raised in a nested read is not caught here, so
 * one bad element fails the whole read.
 */
#include "features/contacts_lists/data/contact_list.h"

#include "core/util/strict_json.h"

#include <QJsonArray>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using strict::NonList;

bool isBlank(const std::optional<QString>& s) {
    return !s || s->trimmed().isEmpty();
}

// A list of ids: absent gives none; any other value that is not a list, or an element that is
// not a number, fails the read.
QList<qint64> idList(const QJsonObject& o, const QString& key) {
    const QJsonArray items = strict::array(o, key, NonList::emptyIfAbsent);
    QList<qint64> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The index goes into the error's key, so a text in second place under `listIds` is
        // reported at `listIds[1]`.
        if (!items[i].isDouble())
            throw strict::ReplyFormatError(key + u'[' + QString::number(i) + u']', u"is not a number"_s);
        // The cast drops a fraction, so 7.9 would give 7; whole ids up to 2^53 come through the
        // double exactly.
        out.append(qint64(items[i].toDouble()));
    }
    return out;
}

}  // namespace

QString contactDisplayName(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                           const QString& email) {
    // Parts are joined as they came and only the outer ends are trimmed: " Ann" and "Lee " give
    // "Ann Lee", while spaces inside the result stay. With both names blank nothing is joined and
    // the address is used.
    QStringList parts;
    if (!isBlank(firstName)) parts.append(*firstName);
    if (!isBlank(lastName)) parts.append(*lastName);
    const QString joined = parts.join(u' ').trimmed();
    return joined.isEmpty() ? email : joined;
}

QString companyDisplayName(const std::optional<QString>& companyName, const QString& companyNumber) {
    // `isBlank` is true for none, so the dereference is reached only when there is a value. A name
    // of spaces with number 123 gives "No. 123".
    return isBlank(companyName) ? u"No. "_s + companyNumber : *companyName;
}

ContactList ContactList::fromJson(const QJsonObject& j) {
    ContactList l;
    // The id is read as required because every request about a single list is built from it.
    l.listId = strict::requiredInt(j, u"listId"_s);
    l.name = strict::text(j, u"name"_s, QString());
    l.description = strict::optText(j, u"description"_s);
    l.ownerUid = strict::text(j, u"ownerUid"_s, QString());
    l.ownerEmail = strict::optText(j, u"ownerEmail"_s);
    l.count = strict::integer(j, u"count"_s, 0);
    l.system = strict::flag(j, u"system"_s);
    // Kept optional so that "no group bound" stays distinct from any number.
    l.unsubGroupId = strict::optInt(j, u"unsubGroupId"_s);
    l.unsubGroupName = strict::optText(j, u"unsubGroupName"_s);
    return l;
}

// Everything else keeps its default: no owner, a count of 0, no group. The defaulted comparison
// therefore finds it unequal to the same list read from a reply with a count of 3.
ContactList ContactList::withId(qint64 listId, const QString& name) {
    ContactList l;
    l.listId = listId;
    l.name = name;
    return l;
}

// Also runs off the window's thread, through `fetchCollectionObject`, so it must not touch widgets
// or shared state.
ContactListMember ContactListMember::fromJson(const QJsonObject& j) {
    ContactListMember m;
    m.companyNumber = strict::text(j, u"companyNumber"_s, QString());
    m.companyName = strict::optText(j, u"companyName"_s);
    m.email = strict::text(j, u"email"_s, QString());
    m.firstName = strict::optText(j, u"firstName"_s);
    m.lastName = strict::optText(j, u"lastName"_s);
    m.position = strict::optText(j, u"position"_s);
    m.validated = strict::flag(j, u"validated"_s);
    m.targetProspect = strict::flag(j, u"targetProspect"_s);
    return m;
}

CompanyContactRow CompanyContactRow::fromJson(const QJsonObject& j) {
    CompanyContactRow r;
    r.email = strict::text(j, u"email"_s, QString());
    r.firstName = strict::optText(j, u"firstName"_s);
    r.lastName = strict::optText(j, u"lastName"_s);
    r.position = strict::optText(j, u"position"_s);
    r.validated = strict::flag(j, u"validated"_s);
    r.targetProspect = strict::flag(j, u"targetProspect"_s);
    r.listIds = idList(j, u"listIds"_s);
    return r;
}

CompanyWithContacts CompanyWithContacts::fromJson(const QJsonObject& j) {
    CompanyWithContacts c;
    c.companyNumber = strict::text(j, u"companyNumber"_s, QString());
    c.companyName = strict::optText(j, u"companyName"_s);
    c.companyStatus = strict::optText(j, u"companyStatus"_s);
    // A company whose `contacts` key is absent is kept, with an empty list.
    c.contacts = strict::objects(j, u"contacts"_s, NonList::emptyIfAbsent, &CompanyContactRow::fromJson);
    return c;
}

UnsubGroup UnsubGroup::fromJson(const QJsonObject& j) {
    UnsubGroup g;
    g.groupId = strict::requiredInt(j, u"groupId"_s);
    g.sendgridId = strict::optInt(j, u"sendgridId"_s);
    g.name = strict::text(j, u"name"_s, QString());
    g.description = strict::optText(j, u"description"_s);
    // Defaults to true like the field itself, so leaving the key out does not mark a group as
    // gone.
    g.active = strict::flagDefaultTrue(j, u"active"_s);
    g.unsubCount = strict::integer(j, u"unsubCount"_s, 0);
    g.listCount = strict::integer(j, u"listCount"_s, 0);
    return g;
}

QJsonObject ImportContactEntry::toJson() const {
    QJsonObject o{{u"email"_s, email}};
    if (firstName) o.insert(u"firstName"_s, *firstName);
    if (lastName) o.insert(u"lastName"_s, *lastName);
    if (position) o.insert(u"position"_s, *position);
    if (organisation) o.insert(u"organisation"_s, *organisation);
    return o;
}

ImportMatch ImportMatch::fromJson(const QJsonObject& j) {
    ImportMatch m;
    m.email = strict::text(j, u"email"_s, QString());
    m.companyNumber = strict::text(j, u"companyNumber"_s, QString());
    m.watched = strict::flag(j, u"watched"_s);
    return m;
}

ContactImportResult ContactImportResult::fromJson(const QJsonObject& j) {
    ContactImportResult r;
    r.matched = strict::objects(j, u"matched"_s, NonList::empty, &ImportMatch::fromJson);
    r.unmatched = strict::texts(j, u"unmatched"_s, NonList::empty);
    return r;
}

WronglySuppressedReport WronglySuppressedReport::fromJson(const QJsonObject& j) {
    WronglySuppressedReport r;
    r.affected = strict::integer(j, u"affected"_s, 0);
    // Only the address of each sample object is kept. One without an address reads as empty text
    // and is dropped below, so `samples` can be shorter than the reply's list; `affected` is read
    // separately and need not match its size.
    const QStringList emails = strict::objects(j, u"samples"_s, NonList::empty, [](const QJsonObject& s) {
        return strict::text(s, u"email"_s, QString());
    });
    for (const QString& e : emails)
        if (!e.isEmpty()) r.samples.append(e);
    return r;
}

UnsubGroupSync UnsubGroupSync::fromJson(const QJsonObject& j) {
    // The values are matched by position to the order of the struct's fields; swapping those
    // fields would silently swap the two counts.
    return UnsubGroupSync{strict::integer(j, u"updated"_s, 0), strict::integer(j, u"deactivated"_s, 0)};
}

}  // namespace kelvanto
