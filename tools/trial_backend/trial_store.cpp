#include "trial_store.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kelvanto::trial {

using test::FakeReply;
using test::FakeRequest;

namespace {

const QLatin1String kStatus("$status");
const QLatin1String kBody("$body");

FakeReply cannedReply(const QJsonValue& v) {
    if (v.isObject() && v.toObject().contains(kStatus)) {
        const QJsonObject o = v.toObject();
        return FakeReply::json(o.value(kBody), o.value(kStatus).toInt(200));
    }
    return FakeReply::json(v);
}

FakeReply notFound() {
    return FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Not found")}}, 404);
}

// An id or a filter value as the path and the query spell it.
QString valueText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    return {};
}

bool allObjects(const QJsonArray& a) {
    for (const QJsonValue& v : a)
        if (!v.isObject()) return false;
    return true;
}

// Where a reply holds its list: "" for a bare array, else the key of the one array of objects in
// an object whose other values are plain ("total", "next_cursor"); none when the reply is no list
// (a record with nested parts, a board of several lists).
std::optional<QString> listKeyOf(const QJsonValue& reply) {
    if (reply.isArray())
        return allObjects(reply.toArray()) ? std::optional<QString>(QString()) : std::nullopt;
    if (!reply.isObject() || reply.toObject().contains(kStatus)) return std::nullopt;
    std::optional<QString> key;
    const QJsonObject o = reply.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.value().isObject()) return std::nullopt;
        if (!it.value().isArray()) continue;
        if (key || !allObjects(it.value().toArray())) return std::nullopt;
        key = it.key();
    }
    return key;
}

QString singular(const QString& word) {
    if (word.endsWith(QLatin1String("ies"))) return word.chopped(3) + QLatin1Char('y');
    if (word.endsWith(QLatin1Char('s'))) return word.chopped(1);
    return word;
}

// The field that names an item: present in every item with a value of its own.
QString idKeyOf(const QString& path, const QList<QJsonObject>& items) {
    const QString fallback = QStringLiteral("id");
    if (items.isEmpty()) return fallback;
    QStringList candidates;
    for (const QString& key : items.first().keys()) {
        QSet<QString> seen;
        bool unique = true;
        for (const QJsonObject& item : items) {
            const QString v = valueText(item.value(key));
            if (v.isEmpty() || seen.contains(v)) {
                unique = false;
                break;
            }
            seen.insert(v);
        }
        if (unique) candidates.append(key);
    }
    const QString noun = singular(path.section(QLatin1Char('/'), -1));
    const QStringList preferred{fallback, QString(noun + QStringLiteral("Id")),
                                QString(noun + QStringLiteral("_id")), QStringLiteral("key")};
    for (const QString& key : preferred)
        if (candidates.contains(key)) return key;
    for (const QString& key : candidates)
        if (key.endsWith(QLatin1String("Id")) || key.endsWith(QLatin1String("_id"))) return key;
    for (const QString& key : candidates)
        if (key.endsWith(QLatin1String("Number")) || key.endsWith(QLatin1String("_number"))) return key;
    return fallback;
}

QStringList segments(const QString& path) {
    QStringList out;
    for (const QString& s : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out.append(QUrl::fromPercentEncoding(s.toUtf8()));
    return out;
}

void mergeInto(QJsonObject& item, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) item.insert(it.key(), it.value());
}

// A seed date written relative to the stack's start: "@today+14" (or "-3", or none) is that many
// days from the start's day, as 2026-12-30, "@month+1" the first day of that month; anything after
// it ("T09:00:00Z") is kept. Dates that say when something is due or renews stay ahead of the
// reader this way. "@now-2d3h25m" (days, hours, minutes, each optional) is the moment that long
// before the start: what already happened never reads as later than the clock.
const QString kSeedToken = QStringLiteral(
    "@(?:(today|month)([+-]\\d+)?(?=[T\"]|$)|now(?:-(?:(\\d+)d)?(?:(\\d+)h)?(?:(\\d+)m)?)?(?=[\"]|$))");

QString seedDate(const QRegularExpressionMatch& m, const QDateTime& start) {
    if (m.capturedLength(1) == 0) {
        const qint64 minutes = m.captured(3).toLongLong() * 24 * 60 + m.captured(4).toLongLong() * 60 +
                               m.captured(5).toLongLong();
        QDateTime at = start.addSecs(-minutes * 60);
        at.setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
        return at.toString(Qt::ISODate);
    }
    const int n = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const QDate today = start.date();
    const QDate day = m.captured(1) == QLatin1String("today")
                          ? today.addDays(n)
                          : QDate(today.year(), today.month(), 1).addMonths(n);
    return day.toString(Qt::ISODate);
}

QJsonValue datedFromStart(const QJsonValue& v, const QDateTime& start) {
    static const QRegularExpression token(QLatin1Char('^') + kSeedToken + QStringLiteral("(T.*)?$"));
    if (v.isString()) {
        const QRegularExpressionMatch m = token.match(v.toString());
        if (!m.hasMatch()) return v;
        return QString(seedDate(m, start) + m.captured(6));
    }
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& x : v.toArray()) out.append(datedFromStart(x, start));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out = v.toObject();
        for (auto it = out.begin(); it != out.end(); ++it) it.value() = datedFromStart(it.value(), start);
        return out;
    }
    return v;
}

// The same for a seed file's text before it is parsed: a string value that starts with the token
// ("@today-3", "@today-3T09:00:00Z", "@now-3d") gets its date. Much cheaper than walking the parsed
// tree, which rebuilds every object of a large file.
QByteArray datedFromStartText(const QByteArray& bytes, const QDateTime& start) {
    static const QRegularExpression token(QStringLiteral("(?<!\\\\)\"") + kSeedToken);
    const QString text = QString::fromUtf8(bytes);
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(done, m.capturedStart() - done);
        out += QLatin1Char('"') + seedDate(m, start);
        done = m.capturedEnd();
    }
    out += QStringView(text).mid(done);
    return out.toUtf8();
}

}  // namespace

TrialStore::TrialStore(test::FakeBackend& backend)
    : m_backend(backend), m_start(QDateTime::currentDateTimeUtc()) {
    for (const QByteArray& m : {QByteArray("GET"), QByteArray("POST"), QByteArray("PUT"), QByteArray("PATCH"),
                                QByteArray("DELETE")})
        m_backend.handle(m, QStringLiteral("/**"), [this](const FakeRequest& r) { return answer(r); });
}

int TrialStore::addSeed(const QJsonObject& seed, QString* error) {
    return addSeed(seed, error, true);
}

int TrialStore::addSeed(const QJsonObject& seed, QString* error, bool datedFromTodayInIt) {
    int routes = 0;
    for (auto it = seed.begin(); it != seed.end(); ++it) {
        const QString key = it.key();
        if (key.startsWith(QLatin1Char('_'))) continue;  // "_comment"
        const int space = key.indexOf(QLatin1Char(' '));
        if (space < 1 || !key.mid(space + 1).startsWith(QLatin1Char('/'))) {
            if (error) *error = QStringLiteral("\"%1\" is not \"METHOD /path\"").arg(key);
            return -1;
        }
        const QByteArray method = key.left(space).toLatin1().toUpper();
        const QString path = key.mid(space + 1);
        const QJsonValue reply = datedFromTodayInIt ? datedFromStart(it.value(), m_start) : it.value();
        m_canned.append(Canned{method, path, reply});
        if (method == "GET" && !path.contains(QLatin1Char('*'))) adoptCollection(path, reply);
        ++routes;
    }
    // Counts need their collection, which may come later in the same seed.
    for (auto it = seed.begin(); it != seed.end(); ++it)
        if (it.key().startsWith(QLatin1String("GET /"))) adoptCounts(it.key().mid(4), it.value());
    return routes;
}

int TrialStore::addSeedFolder(const QDir& dir, QString* error) {
    m_seedFolder = dir;
    int routes = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = name + QStringLiteral(": ") + f.errorString();
            return -1;
        }
        QJsonParseError parse;
        QByteArray bytes = f.readAll();
        // Most files hold no date written from today: they are taken as they are.
        if (bytes.contains("\"@today") || bytes.contains("\"@month") || bytes.contains("\"@now"))
            bytes = datedFromStartText(bytes, m_start);
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
        if (!doc.isObject()) {
            if (error) *error = name + QStringLiteral(": ") + parse.errorString();
            return -1;
        }
        QString why;
        const int n = addSeed(doc.object(), &why, false);
        if (n < 0) {
            if (error) *error = name + QStringLiteral(": ") + why;
            return -1;
        }
        routes += n;
    }
    return routes;
}

void TrialStore::adoptCollection(const QString& path, const QJsonValue& reply) {
    const std::optional<QString> listKey = listKeyOf(reply);
    if (!listKey) return;
    m_collections.removeIf([&](const Collection& c) { return c.path == path; });
    Collection c;
    c.path = path;
    c.listKey = *listKey;
    const QJsonArray list = listKey->isEmpty() ? reply.toArray() : reply.toObject().value(*listKey).toArray();
    if (!listKey->isEmpty()) c.envelope = reply.toObject();
    for (const QJsonValue& v : list) c.items.append(v.toObject());
    // "total", "total_results", "count": kept equal to the number of items listed.
    for (auto it = c.envelope.begin(); it != c.envelope.end(); ++it) {
        const bool named = it.key().contains(QLatin1String("total"), Qt::CaseInsensitive) ||
                           it.key().contains(QLatin1String("count"), Qt::CaseInsensitive);
        if (named && it.value().isDouble() && it.value().toDouble() == double(c.items.size()))
            c.countKeys.append(it.key());
    }
    c.idKey = idKeyOf(path, c.items);
    for (const QJsonObject& item : c.items) {
        const QJsonValue id = item.value(c.idKey);
        if (id.isDouble()) c.nextNumber = std::max(c.nextNumber, qint64(id.toDouble()) + 1);
    }
    m_collections.append(c);
}

void TrialStore::adoptCounts(const QString& path, const QJsonValue& reply) {
    if (!path.section(QLatin1Char('/'), -1).contains(QLatin1String("count"))) return;
    if (!reply.isObject() || reply.toObject().isEmpty()) return;
    const QJsonObject seeded = reply.toObject();
    for (const QJsonValue& v : seeded)
        if (!v.isDouble()) return;
    const QString parent = path.section(QLatin1Char('/'), 0, -2);
    for (const Collection& c : m_collections) {
        if (c.path != parent) continue;
        // The field whose every value is one of the counted keys; "status" when nothing tells.
        QString field = QStringLiteral("status");
        if (!c.items.isEmpty()) {
            field.clear();
            QStringList keys = c.items.first().keys();
            keys.removeAll(QStringLiteral("status"));
            keys.prepend(QStringLiteral("status"));
            for (const QString& key : keys) {
                const bool fits = std::all_of(c.items.begin(), c.items.end(), [&](const QJsonObject& item) {
                    return item.value(key).isString() && seeded.contains(item.value(key).toString());
                });
                if (fits) {
                    field = key;
                    break;
                }
            }
        }
        if (field.isEmpty()) return;
        m_counts.removeIf([&](const Counts& k) { return k.path == path; });
        m_counts.append(Counts{path, parent, field, seeded});
        return;
    }
}

const TrialStore::Canned* TrialStore::canned(const QByteArray& method, const QString& path) const {
    for (auto it = m_canned.crbegin(); it != m_canned.crend(); ++it)
        if (it->method == method && test::FakeBackend::routeMatches(it->route, path)) return &*it;
    return nullptr;
}

QJsonValue TrialStore::listing(const Collection& c, const FakeRequest* filter) const {
    // Parameters that name an item field filter; paging, sorting and the like are not ours to follow.
    QList<std::pair<QString, QString>> wanted;
    if (filter) {
        for (const auto& [name, raw] : filter->query.queryItems(QUrl::FullyEncoded)) {
            Q_UNUSED(raw);
            const QString field = QUrl::fromPercentEncoding(name.toUtf8());
            const bool known = std::any_of(c.items.begin(), c.items.end(),
                                           [&](const QJsonObject& item) { return item.contains(field); });
            if (known) wanted.append({field, filter->queryValue(field)});
        }
    }
    QJsonArray list;
    for (const QJsonObject& item : c.items) {
        const bool kept = std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
            return item.contains(w.first) && valueText(item.value(w.first)) == w.second;
        });
        if (kept) list.append(item);
    }
    if (c.listKey.isEmpty()) return list;
    QJsonObject out = c.envelope;
    out.insert(c.listKey, list);
    for (const QString& key : c.countKeys) out.insert(key, list.size());
    return out;
}

QJsonObject TrialStore::recount(const Counts& counts) const {
    QJsonObject out;
    for (auto it = counts.seeded.begin(); it != counts.seeded.end(); ++it) out.insert(it.key(), 0);
    for (const Collection& c : m_collections) {
        if (c.path != counts.collection) continue;
        for (const QJsonObject& item : c.items) {
            const QString value = valueText(item.value(counts.field));
            if (!value.isEmpty()) out.insert(value, out.value(value).toInt() + 1);
        }
    }
    return out;
}

QString TrialStore::freshId(Collection& c, QJsonValue* id) const {
    const bool numbered = std::all_of(c.items.begin(), c.items.end(), [&](const QJsonObject& item) {
        return item.value(c.idKey).isDouble();
    });
    const qint64 n = c.nextNumber++;
    *id = numbered ? QJsonValue(n) : QJsonValue(QStringLiteral("trial-%1").arg(n));
    return valueText(*id);
}

QJsonValue TrialStore::writeReply(const Collection& c, const FakeRequest& request,
                                  const QJsonObject& item) const {
    // Where the real backend answers a write with the whole list, the seed says so.
    const Canned* seeded = canned(request.method, request.path);
    if (seeded && listKeyOf(seeded->reply) == std::optional<QString>(c.listKey)) return listing(c, nullptr);
    return item;
}

void TrialStore::addRule(Rule rule) {
    m_rules.append(std::move(rule));
}

std::optional<QJsonValue> TrialStore::seeded(const QByteArray& method, const QString& path) const {
    for (auto it = m_canned.crbegin(); it != m_canned.crend(); ++it)
        if (it->method == method && it->route == path) return it->reply;
    return std::nullopt;
}

void TrialStore::setSeeded(const QByteArray& method, const QString& path, const QJsonValue& reply) {
    m_canned.removeIf([&](const Canned& k) { return k.method == method && k.route == path; });
    m_canned.append(Canned{method, path, reply});
    if (method != "GET" || path.contains(QLatin1Char('*'))) return;
    // The new reply is what the path answers, also where the old one was taken for a list.
    m_collections.removeIf([&](const Collection& c) { return c.path == path; });
    adoptCollection(path, reply);
}

std::optional<QList<QJsonObject>> TrialStore::collectionItems(const QString& path) const {
    for (const Collection& c : m_collections)
        if (c.path == path) return c.items;
    return std::nullopt;
}

bool TrialStore::setCollectionItems(const QString& path, const QList<QJsonObject>& items) {
    for (Collection& c : m_collections)
        if (c.path == path) {
            c.items = items;
            return true;
        }
    return false;
}

QStringList TrialStore::collectionPaths() const {
    QStringList out;
    for (const Collection& c : m_collections) out.append(c.path);
    return out;
}

QList<std::pair<QString, QJsonValue>> TrialStore::seededReplies() const {
    QList<std::pair<QString, QJsonValue>> out;
    out.reserve(m_canned.size());
    for (const Canned& c : m_canned) out.append({QString::fromLatin1(c.method) + QLatin1Char(' ') + c.route, c.reply});
    return out;
}

FakeReply TrialStore::answer(const FakeRequest& request) {
    for (const Rule& rule : m_rules)
        if (std::optional<FakeReply> reply = rule(request)) return *reply;
    return request.method == "GET" ? answerGet(request) : answerWrite(request);
}

FakeReply TrialStore::answerGet(const FakeRequest& request) {
    const QString path = request.path;
    for (const Counts& k : m_counts)
        if (k.path == path) return FakeReply::json(recount(k));
    for (const Collection& c : m_collections) {
        if (c.path == path) return FakeReply::json(listing(c, &request));
        if (!path.startsWith(c.path + QLatin1Char('/'))) continue;
        const QStringList rest = segments(path.mid(c.path.size()));
        if (rest.size() != 1) continue;
        for (const QJsonObject& item : c.items)
            if (valueText(item.value(c.idKey)) == rest.first()) return FakeReply::json(item);
    }
    if (const Canned* seeded = canned("GET", path)) return cannedReply(seeded->reply);
    return notFound();
}

FakeReply TrialStore::answerWrite(const FakeRequest& request) {
    const QByteArray& method = request.method;
    const QString path = request.path;
    const QJsonValue body = request.json();
    const QJsonObject fields = body.toObject();

    for (Collection& c : m_collections) {
        if (method == "POST" && c.path == path) {
            QJsonObject item;
            const Canned* seeded = canned(method, path);
            if (seeded && seeded->reply.isObject() && !seeded->reply.toObject().contains(kStatus) &&
                !listKeyOf(seeded->reply))
                item = seeded->reply.toObject();  // the fields the backend fills in itself
            mergeInto(item, fields);
            QJsonValue id;
            freshId(c, &id);
            item.insert(c.idKey, id);
            c.items.append(item);
            return FakeReply::json(writeReply(c, request, item));
        }
        if (!path.startsWith(c.path + QLatin1Char('/'))) continue;
        const QStringList rest = segments(path.mid(c.path.size()));
        if (rest.isEmpty()) continue;
        const QString id = rest.first();
        const auto found = std::find_if(c.items.begin(), c.items.end(), [&](const QJsonObject& item) {
            return valueText(item.value(c.idKey)) == id;
        });
        const bool whole = rest.size() == 1;
        if (method == "POST") {
            if (found == c.items.end() || whole) continue;  // an action on an unknown item, or a sub-list
            break;
        }
        if (method == "DELETE") {
            if (!whole) break;
            if (found == c.items.end()) return notFound();
            c.items.erase(found);
            const Canned* seeded = canned(method, path);
            return seeded ? cannedReply(seeded->reply) : FakeReply::json(QJsonObject{});
        }
        // PUT or PATCH.
        if (found == c.items.end()) {
            if (!(whole && method == "PUT")) return notFound();
            QJsonObject item = fields;
            item.insert(c.idKey, QJsonValue(id));
            c.items.append(item);
            return FakeReply::json(writeReply(c, request, item));
        }
        if (whole && method == "PUT" && fields.contains(c.idKey)) {
            const QJsonValue keptId = found->value(c.idKey);
            *found = fields;
            found->insert(c.idKey, keptId);
        } else {
            mergeInto(*found, fields);
        }
        return FakeReply::json(writeReply(c, request, *found));
    }

    // Not a collection: the path's own GET reply follows the writes.
    std::optional<QJsonValue> seededReply;
    if (const Canned* seeded = canned(method, path)) seededReply = seeded->reply;
    const auto forget = [this, &path] {
        m_canned.removeIf([&](const Canned& k) { return k.method == "GET" && k.route == path; });
    };
    if (method == "DELETE") {
        forget();
        return seededReply ? cannedReply(*seededReply) : FakeReply::json(QJsonObject{});
    }
    if (method == "PUT" && !body.isUndefined()) {
        forget();
        m_canned.append(Canned{"GET", path, body});
    } else if (method == "PATCH" && body.isObject()) {
        const Canned* current = canned("GET", path);
        QJsonObject merged = current && current->reply.isObject() ? current->reply.toObject() : QJsonObject{};
        mergeInto(merged, fields);
        forget();
        m_canned.append(Canned{"GET", path, merged});
    }
    if (seededReply) return cannedReply(*seededReply);
    return FakeReply::json(body.isUndefined() ? QJsonValue(QJsonObject{}) : body);
}

}  // namespace kelvanto::trial
