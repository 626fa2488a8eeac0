// Every write the program makes to the suggestions board, the team settings and the leads
// qualification rule, made through the program's own repositories against the trial backend, then
// read back the way those screens read it: what the signed-in user did carries their name.
#include "trial_round_trip.h"
#include "write_ticket_for_tests.h"

#include "core/settings/app_settings_service.h"
#include "features/admin/data/qualification_repository.h"
#include "features/suggestions/data/suggestions_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Short for Qt's compile-time string literal; each row below wraps its text in it, so the QStrings
// need no conversion at run time.
#define S(x) QStringLiteral(x)

// Asks for the list of one status and searches it by id. An empty result means the suggestion is
// either absent or filed under another status, which lets a row check both where it went and what
// it left.
std::optional<Suggestion> suggestionOnBoard(TrialRoundTrip& t, qint64 id, SuggestionStatus status) {
    SuggestionsRepository repo(t.api());
    for (const Suggestion& s : awaitTask(repo.list(status)))
        if (s.suggestionId == id) return s;
    return std::nullopt;
}

}  // namespace

// Supplies the table only. Qt Test runs the _data function before the test function of the same
// name, and each row carries its check as a lambda that writes through a repository and then reads
// back.
class TstRoundTripSettings : public RoundTripTable {
    Q_OBJECT

private slots:
    void writeIsReadBack_data() {
        QTest::addColumn<RoundTripRow>("row");

        QTest::newRow("raise a suggestion: listed as raised by the signed-in user, and counted")
            << RoundTripRow([](TrialRoundTrip& t) {
                   SuggestionsRepository repo(t.api());
                   // Taken before the write, so the last check is relative and does not depend on
                   // how many suggestions are seeded.
                   const int before = awaitTask(repo.counts()).value(SuggestionStatus::suggested);
                   const Suggestion raised =
                       awaitTask(repo.create(testTicket(), S("Colour the rail by team"), S("Easier.")));
                   const std::optional<Suggestion> listed =
                       suggestionOnBoard(t, raised.suggestionId, SuggestionStatus::suggested);
                   // A failed check leaves the lambda here, so the dereferences below never meet
                   // an empty optional.
                   QVERIFY(listed);
                   QCOMPARE(listed->title, S("Colour the rail by team"));
                   // The expected value is spelled as an optional to give both sides of the
                   // comparison the same type; a missing name then fails too.
                   QCOMPARE(listed->raisedName, std::optional<QString>(TrialRoundTrip::kEmail));
                   QCOMPARE(awaitTask(repo.counts()).value(SuggestionStatus::suggested), before + 1);
               });
        QTest::newRow("accept a suggestion with a note: the note and the decider on the board")
            << RoundTripRow([](TrialRoundTrip& t) {
                   SuggestionsRepository repo(t.api());
                   (void)awaitTask(repo.setStatus(testTicket(), 12, SuggestionStatus::scheduled,
                                                  S("Next sprint"), S("v0.4")));
                   const std::optional<Suggestion> s = suggestionOnBoard(t, 12, SuggestionStatus::scheduled);
                   QVERIFY(s);
                   QCOMPARE(s->decisionNote, std::optional<QString>(S("Next sprint")));
                   QCOMPARE(s->targetRelease, std::optional<QString>(S("v0.4")));
                   QCOMPARE(s->decidedName, std::optional<QString>(TrialRoundTrip::kEmail));
                   // A copy under the new status would satisfy the checks above, so the old list
                   // must also have lost it.
                   QVERIFY(!suggestionOnBoard(t, 12, SuggestionStatus::suggested));
               });
        QTest::newRow("save a team setting: the new value, saved by the signed-in user")
            << RoundTripRow([](TrialRoundTrip& t) {
                   (void)awaitTask(AppSettingsService(t.api()).set(testTicket(), S("crm_cc_email"),
                                                                   S("crm@example.com")));
                   const QList<AppSetting> all = awaitTask(AppSettingsService(t.api()).all(true));
                   // Exactly one setting may come back, which is what makes first() the one just
                   // saved.
                   QCOMPARE(all.size(), 1);
                   QCOMPARE(all.first().value, std::optional<QString>(S("crm@example.com")));
                   QCOMPARE(all.first().updatedBy, std::optional<QString>(TrialRoundTrip::kEmail));
               });
        QTest::newRow("save the qualification rule: kept, saved by the signed-in user")
            << RoundTripRow([](TrialRoundTrip& t) {
                   QualificationRepository repo(t.api());
                   // The current rule is read first and one field changed, because save takes the
                   // whole rule and the other fields should go back as they stood.
                   QualificationRule rule = awaitTask(repo.get()).rule;
                   rule.minHumanClicks = 3;
                   (void)awaitTask(repo.save(testTicket(), rule));
                   const QualificationRuleInfo info = awaitTask(repo.get());
                   QCOMPARE(info.rule.minHumanClicks, qint64(3));
                   QCOMPARE(info.updatedBy, std::optional<QString>(TrialRoundTrip::kEmail));
               });
    }
};

QTEST_MAIN(TstRoundTripSettings)
#include "tst_round_trip_settings.moc"
