#pragma once

#include "fake_backend.h"

#include <QDateTime>
#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelvanto::trial {

// The trial backend's memory. The seed's replies are the starting state; every write the backend is
// sent is kept in memory until the process ends, so later reads show it. Nothing is saved to disk.
//
// A seeded GET whose reply is a list (a bare array of objects, or an object holding exactly one
// such array) makes its path a collection of items, each named by its id field ("id", "key",
// "suggestionId", "company_number"…):
//   POST <collection>              adds the body as a new item with a fresh id (a seeded reply to
//                                  that POST gives the new item's other fields);
//   PUT  <collection>/<id>         replaces the item when the body names its id, else merges into it
//                                  (an unknown id is added);
//   PATCH <collection>/<id>        merges into the item;
//   PUT or PATCH <collection>/<id>/<action>   merges into the item ("…/status", "…/validated");
//   DELETE <collection>/<id>       removes it;
//   GET <collection>?field=value   keeps the items whose field has that value (other parameters
//                                  are ignored); GET <collection>/<id> answers the item;
//   GET <collection>/counts        (when seeded as an object of numbers) counts the items by the
//                                  field whose values are its keys.
// A write answers with the item, or with the whole collection where the seeded reply to that write
// is the collection. Writes elsewhere behave as before the store: a PUT becomes that path's GET
// reply, a PATCH merges into it, a DELETE removes it, a POST echoes its body.
class TrialStore {
public:
    explicit TrialStore(test::FakeBackend& backend);

    // The moment the stack starts, which the seed's relative dates are read from ("@now-2d3h" that
    // long before it, "@today-3" that many days before its day): the clock when the store is made.
    // Set before seeding.
    void setStart(const QDateTime& start) { m_start = start.toUTC(); }
    QDateTime start() const { return m_start; }

    // One seed object of "METHOD /path" → reply ({"$status": n, "$body": …} sets the status; keys
    // starting with "_" are comments). Returns the number of routes, or -1 with `error` set.
    int addSeed(const QJsonObject& seed, QString* error = nullptr);
    // Every *.json file of `dir`, in name order. The folder is kept for files the rules serve.
    int addSeedFolder(const QDir& dir, QString* error = nullptr);
    std::optional<QDir> seedFolder() const { return m_seedFolder; }

    // A feature's own rules, for writes the generic ones cannot apply (a move between board
    // columns, a merge…). Rules are asked first, in the order added; one that answers
    // std::nullopt leaves the request to the next rule and then to the generic store.
    using Rule = std::function<std::optional<test::FakeReply>(const test::FakeRequest&)>;
    void addRule(Rule rule);

    // The reply seeded (or last written) for METHOD path, exactly as the seed spells the route;
    // rules read and rewrite their feature's data through these (a GET reply set here replaces a
    // collection the path held). Collections keep their own items:
    // use collectionItems/setCollectionItems for those.
    std::optional<QJsonValue> seeded(const QByteArray& method, const QString& path) const;
    void setSeeded(const QByteArray& method, const QString& path, const QJsonValue& reply);
    std::optional<QList<QJsonObject>> collectionItems(const QString& path) const;
    bool setCollectionItems(const QString& path, const QList<QJsonObject>& items);
    // The paths of every collection, in the order they were seeded.
    QStringList collectionPaths() const;
    // Every seeded reply as "METHOD /path" → reply, its dates read, in the order seeded.
    QList<std::pair<QString, QJsonValue>> seededReplies() const;

private:
    int addSeed(const QJsonObject& seed, QString* error, bool datedFromTodayInIt);

    struct Canned {
        QByteArray method;
        QString route;  // may hold "*" and "**" as the fake backend's routes do
        QJsonValue reply;
    };
    struct Collection {
        QString path;
        QString listKey;        // empty: the reply is a bare array
        QJsonObject envelope;   // the seeded reply around the list
        QStringList countKeys;  // the envelope's totals, kept equal to the number of items listed
        QString idKey;
        QList<QJsonObject> items;
        qint64 nextNumber = 1;
    };
    struct Counts {
        QString path;
        QString collection;
        QString field;
        QJsonObject seeded;
    };

    test::FakeReply answer(const test::FakeRequest& request);
    test::FakeReply answerGet(const test::FakeRequest& request);
    test::FakeReply answerWrite(const test::FakeRequest& request);

    const Canned* canned(const QByteArray& method, const QString& path) const;
    void adoptCollection(const QString& path, const QJsonValue& reply);
    void adoptCounts(const QString& path, const QJsonValue& reply);
    QJsonValue listing(const Collection& c, const test::FakeRequest* filter) const;
    QJsonObject recount(const Counts& counts) const;
    QJsonValue writeReply(const Collection& c, const test::FakeRequest& request,
                          const QJsonObject& item) const;
    QString freshId(Collection& c, QJsonValue* id) const;

    test::FakeBackend& m_backend;
    QList<Canned> m_canned;  // later entries win, as routes of the fake backend do
    QList<Collection> m_collections;
    QList<Counts> m_counts;
    QList<Rule> m_rules;
    std::optional<QDir> m_seedFolder;
    QDateTime m_start;
};

}  // namespace kelvanto::trial
