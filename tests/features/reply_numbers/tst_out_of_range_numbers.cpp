// A number too large for its field, in a backend reply or a stored record, reads as the field's
// missing value in every model rather than as whatever an undefined cast happens to give.
#include "features/company/data/company_models.h"
#include "features/documents/data/stored_document.h"
#include "features/suggestions/data/suggestion.h"
#include "features/suggestions/data/suggestions_repository.h"
#include "features/watchlist/data/watched_company.h"

#include <QJsonDocument>
#include <QTest>

using namespace kelvanto;

namespace {

// Text that does not parse gives an empty object, so a typing slip would reach the models as
// missing fields.
QJsonObject parsed(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

}  // namespace

class TstOutOfRangeNumbers : public QObject {
    Q_OBJECT

private slots:
    void numbersOutOfRange_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("huge") << 1e300;
        QTest::newRow("huge negative") << -1e300;
        // This is 2^63, one above the largest qint64 and exact as a double. The largest qint64
        // itself rounds up to it when converted, so a plain greater-than check against that limit
        // would let it through.
        QTest::newRow("just past qint64") << 9223372036854775808.0;
    }

    // What missing means differs by field: an empty optional for employees and website confidence,
    // 0 for sizes and counts, and an exception for the suggestion id, which has no fallback.
    void numbersOutOfRange() {
        QFETCH(double, value);
        const QJsonValue n(value);

        const AccountsPeriod period =
            AccountsPeriod::fromJson(QJsonObject{{QStringLiteral("average_employees"), n}});
        QVERIFY(!period.averageEmployees.has_value());

        QVariantMap stored{{QStringLiteral("document_id"), QStringLiteral("d1")},
                           {QStringLiteral("size_bytes"), value}};
        QCOMPARE(StoredDocument::fromMap(stored).sizeBytes, qint64(0));

        QVariantMap watched{{QStringLiteral("company_number"), QStringLiteral("01234567")},
                            {QStringLiteral("company_name"), QStringLiteral("Acme Ltd")},
                            {QStringLiteral("website_confidence"), value}};
        QVERIFY(!WatchedCompany::fromMap(watched).websiteConfidence.has_value());

        const QMap<SuggestionStatus, int> counts =
            SuggestionsRepository::countsFromReply(QJsonObject{{QStringLiteral("accepted"), n}});
        // The default of -1 separates a status stored as 0 from one left out of the map.
        QCOMPARE(counts.value(SuggestionStatus::accepted, -1), 0);

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Suggestion::fromJson(QJsonObject{
                                                         {QStringLiteral("suggestionId"), n},
                                                         {QStringLiteral("title"), QStringLiteral("x")}}));
    }

    // Numbers that fit keep their whole part (the guard changes nothing else).
    void numbersInRange() {
        const AccountsPeriod period = AccountsPeriod::fromJson(parsed(R"({"averageEmployees": 12.7})"));
        // The fraction is cut off, not rounded: 12.7 gives 12, where rounding would give 13.
        QCOMPARE(period.averageEmployees, std::optional<qint64>(12));
        const Suggestion s = Suggestion::fromJson(parsed(R"({"suggestion_id": 42.9, "title": "x"})"));
        QCOMPARE(s.suggestionId, qint64(42));
        const auto counts = SuggestionsRepository::countsFromReply(parsed(R"({"released": 3.5})"));
        QCOMPARE(counts.value(SuggestionStatus::released), 3);
    }
};

// The models are plain data code, so the tests run without an application object.
QTEST_APPLESS_MAIN(TstOutOfRangeNumbers)
#include "tst_out_of_range_numbers.moc"
