#include "rules/suggestions_rules.h"

#include "rules/caller.h"
#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

const QString kSuggestions = u"/suggestions"_s;
const QString kSettings = u"/settings"_s;

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

FakeReply failure(int status, const QString& message) {
    FakeReply reply = FakeReply::json(QJsonObject{{u"message"_s, message}});
    reply.status = status;
    return reply;
}

std::optional<FakeReply> raise(TrialStore& store, const FakeRequest& r) {
    QList<QJsonObject> items = store.collectionItems(kSuggestions).value_or(QList<QJsonObject>());
    const QJsonObject body = r.json().toObject();
    if (body.value(u"title"_s).toString().trimmed().isEmpty())
        return failure(400, u"A suggestion needs a title"_s);
    qint64 top = 0;
    for (const QJsonObject& s : items) top = std::max(top, s.value(u"suggestionId"_s).toInteger());
    QJsonObject item{
        {u"suggestionId"_s, top + 1},           {u"title"_s, body.value(u"title"_s).toString().trimmed()},
        {u"detail"_s, body.value(u"detail"_s)}, {u"area"_s, body.value(u"area"_s)},
        {u"status"_s, u"suggested"_s},          {u"raisedBy"_s, callerUid(r)},
        {u"raisedName"_s, callerName(r)},       {u"raisedAt"_s, now()}};
    for (const QString& key : {u"detail"_s, u"area"_s})
        if (item.value(key).isUndefined()) item.insert(key, QJsonValue());
    items.prepend(item);
    store.setCollectionItems(kSuggestions, items);
    return FakeReply::json(item);
}

std::optional<FakeReply> decide(TrialStore& store, const FakeRequest& r, qint64 id) {
    QList<QJsonObject> items = store.collectionItems(kSuggestions).value_or(QList<QJsonObject>());
    const auto it = std::find_if(items.begin(), items.end(), [id](const QJsonObject& s) {
        return s.value(u"suggestionId"_s).toInteger() == id;
    });
    if (it == items.end()) return failure(404, u"No such suggestion"_s);
    const QJsonObject body = r.json().toObject();
    it->insert(u"status"_s, body.value(u"status"_s));
    it->insert(u"decidedBy"_s, callerUid(r));
    it->insert(u"decidedName"_s, callerName(r));
    it->insert(u"decidedAt"_s, now());
    // What the decision says replaces what an earlier one said.
    it->insert(u"decisionNote"_s, body.value(u"note"_s).isString() ? body.value(u"note"_s) : QJsonValue());
    for (const QString& key : {u"targetRelease"_s, u"releaseLink"_s})
        if (body.contains(key)) it->insert(key, body.value(key));
    const QJsonObject item = *it;
    store.setCollectionItems(kSuggestions, items);
    return FakeReply::json(item);
}

std::optional<FakeReply> saveSetting(TrialStore& store, const FakeRequest& r, const QString& key) {
    QList<QJsonObject> items = store.collectionItems(kSettings).value_or(QList<QJsonObject>());
    const auto it = std::find_if(items.begin(), items.end(), [&key](const QJsonObject& s) {
        return s.value(u"key"_s).toString() == key;
    });
    if (it == items.end()) return failure(404, u"No such setting"_s);
    it->insert(u"value"_s, r.json().toObject().value(u"value"_s));
    it->insert(u"updatedBy"_s, callerName(r));
    it->insert(u"updatedAt"_s, now());
    store.setCollectionItems(kSettings, items);
    QJsonArray all;
    for (const QJsonObject& s : items) all.append(s);
    return FakeReply::json(QJsonObject{{u"settings"_s, all}});
}

}  // namespace

void installSuggestionsRules(TrialStore& store) {
    static const QRegularExpression statusPath(u"^/suggestions/(\\d+)/status$"_s);
    static const QRegularExpression settingPath(u"^/settings/([^/]+)$"_s);
    store.addRule([&store](const FakeRequest& r) -> std::optional<FakeReply> {
        const QString& path = r.decodedPath;
        if (r.method == "POST" && path == kSuggestions) return raise(store, r);
        if (r.method == "PUT") {
            if (const QRegularExpressionMatch m = statusPath.match(path); m.hasMatch())
                return decide(store, r, m.captured(1).toLongLong());
            if (const QRegularExpressionMatch m = settingPath.match(path); m.hasMatch())
                return saveSetting(store, r, m.captured(1));
        }
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
