/*
 * Answers GET requests for a filing's PDF or its accounts figures. Installing the rule indexes the
 * filings found in the store's filing-history collections by document id, and each request is then
 * resolved through that index. PDFs are read from the seed folder and figures from the store at
 * the time of the request. The rule holds a plain pointer to the store, which must therefore stay
 * at the same address while the rule is in use.
 */
#include "rules/documents_rules.h"

#include "trial_store.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

struct Filing {
    QString companyNumber;
    QString category;
    QString madeUpDate;
};

// The id the program reads from a filing: its "document_id", else the last piece of its
// document address.
QString documentIdOf(const QJsonObject& filing) {
    const QString id = filing.value(u"document_id"_s).toString();
    if (!id.isEmpty()) return id;
    const QString meta = filing.value(u"links"_s).toObject().value(u"document_metadata"_s).toString();
    // Empty pieces are skipped, so a trailing slash does no harm: "/document/abc/" gives "abc",
    // just as "/document/abc" does.
    const QStringList pieces = meta.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

QHash<QString, Filing> filingsOf(const TrialStore& store) {
    static const QRegularExpression path(u"^/companies/([^/]+)/filing-history$"_s);
    QHash<QString, Filing> out;
    for (const QString& p : store.collectionPaths()) {
        const QRegularExpressionMatch m = path.match(p);
        if (!m.hasMatch()) continue;
        for (const QJsonObject& f : store.collectionItems(p).value_or(QList<QJsonObject>())) {
            const QString id = documentIdOf(f);
            if (id.isEmpty()) continue;
            // A repeated id replaces the earlier filing, so the last one visited is kept.
            out.insert(
                id,
                Filing{QUrl::fromPercentEncoding(m.captured(1).toUtf8()), f.value(u"category"_s).toString(),
                       f.value(u"description_values"_s).toObject().value(u"made_up_date"_s).toString()});
        }
    }
    return out;
}

FakeReply notFound() {
    return FakeReply::json(QJsonObject{{u"message"_s, u"Not found"_s}}, 404);
}

// Tries file names in order and answers with the first that opens. An "officers" filing with id
// "abc" tries abc.pdf, officers.pdf, then other.pdf. An accounts filing tries only its own file,
// because a specimen would show figures that are not this company's.
FakeReply document(const TrialStore& store, const QString& id, const Filing& filing) {
    const std::optional<QDir> seed = store.seedFolder();
    if (!seed) return notFound();
    const QDir folder(seed->filePath(u"documents"_s));
    QStringList names{id + u".pdf"_s};
    if (filing.category != QLatin1String("accounts")) names << filing.category + u".pdf"_s << u"other.pdf"_s;
    for (const QString& name : names) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly)) return FakeReply::text(f.readAll(), 200, "application/pdf");
    }
    return notFound();
}

// The period of the company's accounts summary the document covers, read as from the PDF.
FakeReply accounts(const TrialStore& store, const Filing& filing) {
    const QString summaryPath = u"/companies/"_s + filing.companyNumber + u"/accounts-summary"_s;
    QJsonObject summary = store.seeded("GET", summaryPath).value_or(QJsonValue()).toObject();
    // Periods held as a collection replace the seeded ones, while the other summary fields, such
    // as the currency, still come from the seed.
    if (const auto periods = store.collectionItems(summaryPath)) {
        QJsonArray list;
        for (const QJsonObject& p : *periods) list.append(p);
        summary.insert(u"periods"_s, list);
    }
    if (filing.category == QLatin1String("accounts"))
        for (const QJsonValue& v : summary.value(u"periods"_s).toArray()) {
            QJsonObject period = v.toObject();
            // The dates are compared as text, so both sides must spell them the same way. The
            // first period that matches is used.
            if (period.value(u"made_up_to"_s).toString() != filing.madeUpDate) continue;
            // This marks a copy; the period in the store keeps its own source.
            period.insert(u"source"_s, u"pdf"_s);
            return FakeReply::json(
                QJsonObject{{u"available"_s, true},
                            {u"currency"_s, summary.value(u"currency"_s).toString(u"GBP"_s)},
                            {u"periods"_s, QJsonArray{period}}});
        }
    const QString note = filing.category == QLatin1String("accounts")
                             ? u"No figures could be read from this document."_s
                             : u"This document holds no accounts."_s;
    return FakeReply::json(QJsonObject{{u"available"_s, false},
                                       {u"currency"_s, QJsonValue()},
                                       {u"periods"_s, QJsonArray()},
                                       {u"note"_s, note}});
}

}  // namespace

void installDocumentsRules(TrialStore& store) {
    // Built once, so the filing-history collections must be in the store before this runs.
    auto filings = std::make_shared<QHash<QString, Filing>>(filingsOf(store));
    const TrialStore* s = &store;
    store.addRule([s, filings](const FakeRequest& r) -> std::optional<FakeReply> {
        static const QRegularExpression path(u"^/documents/([^/]+)/(pdf|accounts)$"_s);
        // Matching the path as sent keeps an id with an encoded slash in one segment; it is
        // decoded afterwards.
        const QRegularExpressionMatch m = path.match(r.path);
        if (r.method != "GET" || !m.hasMatch()) return std::nullopt;
        const QString id = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
        const auto filing = filings->constFind(id);
        if (filing == filings->constEnd()) return notFound();
        return m.captured(2) == QLatin1String("pdf") ? document(*s, id, *filing) : accounts(*s, *filing);
    });
}

}  // namespace kelvanto::trial
