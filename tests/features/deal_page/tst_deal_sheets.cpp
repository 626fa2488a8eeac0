// The deal page's sheets and panels: the value rule, edit, merge and share sheets, the sidebar.
#include "deal_env.h"

#include "core/api/outcome_unknown.h"
#include "core/widgets/outcome_chip.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/pipeline/board/create_deal_sheet.h"
#include "features/pipeline/board/stage_admin_screen.h"
#include "features/pipeline/deal_page/deal_page_dialogs.h"
#include "features/pipeline/deal_page/deal_participants.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "features/pipeline/deal_page/deal_sidebar.h"
#include "features/pipeline/widgets/company_deal_row.h"
#include "features/pipeline/widgets/company_deals_card.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace kelvanto;
using namespace kelvanto::test;

// Drives the deal sheets, the stage screen, the company deals card and the sidebar, and checks
// both what they show and what they send. init() builds a new environment holding the window, API
// client, navigation and fake backend, and cleanup() drops it. A test usually sets up replies,
// builds a widget, attaches a signal spy, acts, waits for the finishing signal, then reads the
// recorded requests and the snack text. The spy has to exist before the action, and a reply has to
// be registered before the request that needs it. Functions ending in _data supply the rows that
// the function of the same name runs once each.
class TstDealSheets : public QObject {
    Q_OBJECT

    std::unique_ptr<DealPageEnv> env;

    // The edit sheet over a bare host, saved with `setUp` applied.
    QJsonObject saveEdit(const Deal& deal, const std::function<void(EditDealSheet*)>& setUp,
                         bool* closed = nullptr) {
        // The success reply is registered before the sheet exists, so whatever setUp does, the
        // save that follows finds a route to answer it.
        env->backend->on("PUT", QStringLiteral("/deals/*"), FakeReply::empty());
        auto* sheet = new EditDealSheet(deal, env->api.get(), env->window.get());
        sheet->open();
        setUp(sheet);
        // The spy is attached after setUp and before save(), so it records the end of this save,
        // including one that finishes inside the save() call because the input was refused.
        QSignalSpy saved(sheet, &EditDealSheet::saveFinished);
        sheet->save();
        // QVERIFY expands to a bare return, which this function cannot use because it returns a
        // value. A timeout is therefore reported as a marker object, and the caller's own checks
        // run against that.
        if (!settled(saved)) return {{QStringLiteral("timeout"), true}};
        if (closed) *closed = sheet->wasSaved();
        // When no PUT was recorded the result is a marker key rather than an empty object, so a
        // caller can tell "the sheet refused to send" from "the sheet sent an empty body".
        // Otherwise the latest PUT is the one that belongs to this save.
        const QList<FakeRequest> puts = env->backend->requestsTo("PUT", QStringLiteral("/deals/*"));
        QJsonObject body = puts.isEmpty() ? QJsonObject{{QStringLiteral("nothing sent"), true}}
                                          : puts.last().json().toObject();
        // An unsaved sheet is still open, so it is closed here. Callers go on to read titleError()
        // or valueError() through their own pointer after this point, so the sheet has to outlive
        // the reject() call.
        if (!sheet->wasSaved()) sheet->reject();
        return body;
    }

    // Builds a deal whose identity is fixed (id 7, one title, one company number), so that a test
    // varies just the value and the expected close. Leaving out close means the deal has none,
    // which differs from holding an empty string.
    static Deal dealWith(std::optional<double> value, std::optional<QString> close = std::nullopt) {
        Deal d;
        d.dealId = 7;
        d.title = QStringLiteral("Acme renewal");
        d.companyNumber = QStringLiteral("01234567");
        d.value = value;
        d.expectedClose = close;
        return d;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // requests or replies from the one before it. If the QVERIFY fails here, the test function
    // itself is not run.
    void init() {
        env = std::make_unique<DealPageEnv>();
        QVERIFY(env->startPage());
    }
    // Runs after a test that returned early on a failed check as well, so sheets and routes left
    // behind in the environment go away before the next test starts.
    void cleanup() { env.reset(); }

    // While "Save" runs, the kit's busy state takes its check mark, as "Add" and "Create deal" do;
    // a refusal gives the button back.
    void savingShowsTheKitsBusyState() {
        // The reply is a refusal so that the sheet stays open and its button can be checked
        // afterwards. It is held back for 300 ms, which leaves time to see the busy state before
        // the answer comes.
        FakeReply slow = refused(QStringLiteral("Locked"));
        env->backend->on("PUT", QStringLiteral("/deals/*"), slow.after(std::chrono::milliseconds(300)));
        auto* sheet = new EditDealSheet(dealWith(100), env->api.get(), env->window.get());
        sheet->open();
        QSignalSpy saved(sheet, &EditDealSheet::saveFinished);
        sheet->save();
        // No event loop runs between save() and this check, so the busy state has to be set inside
        // save() itself and not when the request is under way.
        QVERIFY(velmora::isButtonBusy(sheet->saveButton()));
        QVERIFY(!sheet->saveButton()->isEnabled());
        QVERIFY(settled(saved));
        QVERIFY(!velmora::isButtonBusy(sheet->saveButton()));
        QVERIFY(sheet->saveButton()->isEnabled());
        // The busy state takes the icon away, so a button that has merely been enabled again is
        // not enough: the check mark has to be put back too.
        QVERIFY(!sheet->saveButton()->icon().isNull());
        sheet->reject();
    }

    // ---- One value rule for both deal sheets ----

    void valuesAreReadByOneRule_data() {
        // Here valid says whether the text can be read at all, and an invalid QVariant in value
        // means it was read as "no amount". A blank field is thus valid with no value, while
        // letters are not valid.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("commas") << QStringLiteral("12,500") << true << QVariant(12500.0);
        // Shows three things being dropped together: the outer spaces, the pound sign and the
        // thousands comma. What is left, 1250.50, is read as 1250.5.
        QTest::newRow("pound sign and pence") << QStringLiteral(" £1,250.50 ") << true << QVariant(1250.5);
        QTest::newRow("decimal") << QStringLiteral("12.5") << true << QVariant(12.5);
        QTest::newRow("negative") << QStringLiteral("-3") << true << QVariant(-3.0);
        QTest::newRow("blank is no value") << QStringLiteral("   ") << true << QVariant();
        QTest::newRow("letters") << QStringLiteral("12k") << false << QVariant();
        QTest::newRow("two points") << QStringLiteral("1.2.3") << false << QVariant();
        QTest::newRow("exponent") << QStringLiteral("1e5") << false << QVariant();
        QTest::newRow("inf") << QStringLiteral("inf") << false << QVariant();
        QTest::newRow("nan") << QStringLiteral("nan") << false << QVariant();
        QTest::newRow("trailing point") << QStringLiteral("12.") << false << QVariant();
    }
    void valuesAreReadByOneRule() {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QVariant, value);
        // The two optionals answer different questions: the outer one is empty when the text
        // cannot be read, and the inner one is empty when the text is blank. Merging them into one
        // would make "12k" look the same as a cleared field.
        const std::optional<std::optional<double>> parsed = parseDealValue(typed);
        QCOMPARE(parsed.has_value(), valid);
        // Leaving here also keeps the lines below from dereferencing an outer optional that is
        // empty.
        if (!valid) return;
        QCOMPARE(parsed->has_value(), value.isValid());
        // The first star opens the outer optional and the second the inner one, so this must stay
        // behind the check that the row expects a number.
        if (value.isValid()) QCOMPARE(**parsed, value.toDouble());
    }

    // ---- Edit ----

    void theEditSheetOpensWithTheExactValue() {
        // The field is filled by the constructor, so the sheet need not be opened and can be
        // deleted directly. The text is the plain number: 1234.6 is neither rounded nor padded to
        // two decimals, and 12500 gets neither a comma nor a decimal point.
        auto* sheet = new EditDealSheet(dealWith(1234.6), env->api.get(), env->window.get());
        QCOMPARE(sheet->valueField()->text(), QStringLiteral("1234.6"));
        delete sheet;
        sheet = new EditDealSheet(dealWith(12500), env->api.get(), env->window.get());
        QCOMPARE(sheet->valueField()->text(), QStringLiteral("12500"));
        delete sheet;
    }

    void theEditSheetSendsValuesByTheRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("sent");  // undefined: nothing sent at all
        QTest::newRow("pounds and commas") << QStringLiteral("£1,250.50") << QJsonValue(1250.5);
        // Clearing the field must send an explicit null. Leaving the key out is a different
        // message, one that does not mention the value at all.
        QTest::newRow("blank clears") << QString() << QJsonValue(QJsonValue::Null);
        QTest::newRow("letters refused") << QStringLiteral("12k") << QJsonValue(QJsonValue::Undefined);
    }
    void theEditSheetSendsValuesByTheRule() {
        QFETCH(QString, typed);
        QFETCH(QJsonValue, sent);
        // saveEdit() builds the sheet itself, so the setup lambda stores the pointer here to let
        // the test read the field's error after the save has been refused.
        EditDealSheet* seen = nullptr;
        const QJsonObject body = saveEdit(dealWith(100), [&](EditDealSheet* s) {
            seen = s;
            s->valueField()->setText(typed);
        });
        if (sent.isUndefined()) {
            QVERIFY(body.contains(QStringLiteral("nothing sent")));
            QCOMPARE(seen->valueError(), QStringLiteral("Enter an amount, e.g. 12,500"));
            return;
        }
        // The key is checked first because QJsonObject::value() gives Undefined for a key that is
        // absent. Together the two checks make the blank row pass on a written null and not on a
        // missing key.
        QVERIFY(body.contains(QStringLiteral("value")));
        QCOMPARE(body.value(QStringLiteral("value")), sent);
    }

    // Three spaces count as no title, so the text is trimmed before it is tested. The refusal
    // happens before any request goes out, and the reason appears on the title field.
    void aBlankTitleIsRefused() {
        EditDealSheet* seen = nullptr;
        const QJsonObject body = saveEdit(dealWith(100), [&](EditDealSheet* s) {
            seen = s;
            s->titleField()->setText(QStringLiteral("   "));
        });
        QVERIFY(body.contains(QStringLiteral("nothing sent")));
        QCOMPARE(seen->titleError(), QStringLiteral("A deal needs a title"));
    }

    void theExpectedCloseIsADay_data() {
        // Each row describes one path: held is the timestamp the deal already has, clear presses
        // the clear action, and pick is the date the dialog returns. In sent, Undefined means that
        // the body must not contain the key.
        QTest::addColumn<QVariant>("held");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QVariant>("pick");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("cleared: null") << QVariant(QStringLiteral("2025-03-31T00:00:00.000Z")) << true
                                       << QVariant() << QJsonValue(QJsonValue::Null);
        // A deal that had no date and was given none leaves the key out. Null is kept for the case
        // where a date was there and the user removed it.
        QTest::newRow("never set: no key")
            << QVariant() << false << QVariant() << QJsonValue(QJsonValue::Undefined);
        // The day is taken as it is written, not converted first. 23:00 at -05:00 on 31 March is
        // 04:00 UTC on 1 April, so converting would move the date by a day; the expected text
        // stays on 31 March and just sets the time to midnight UTC.
        QTest::newRow("kept as written")
            << QVariant(QStringLiteral("2025-03-31T23:00:00-05:00")) << false << QVariant()
            << QJsonValue(QStringLiteral("2025-03-31T00:00:00.000Z"));
        // The chosen date is sent as midnight UTC of that same date. Local midnight would go wrong
        // east of Greenwich: at one hour ahead, 1 July 00:00 is 30 June 23:00 UTC, which reads as
        // the day before.
        QTest::newRow("picked: midnight UTC") << QVariant() << false << QVariant(QDate(2025, 7, 1))
                                              << QJsonValue(QStringLiteral("2025-07-01T00:00:00.000Z"));
    }
    void theExpectedCloseIsADay() {
        QFETCH(QVariant, held);
        QFETCH(bool, clear);
        QFETCH(QVariant, pick);
        QFETCH(QJsonValue, sent);
        // An invalid QVariant becomes an empty optional. Calling toString() on it directly would
        // give an empty string instead, which is a stored value and not the absence of one.
        const Deal deal =
            dealWith(100, held.isValid() ? std::optional<QString>(held.toString()) : std::nullopt);
        const QJsonObject body = saveEdit(deal, [&](EditDealSheet* s) {
            if (clear) s->clearClose();
            if (pick.isValid()) {
                // The scripted answer has to be in place before pickClose() asks for a date. The
                // spy then waits for the choice to be taken in, because save() runs as soon as
                // this lambda returns.
                velmora::DialogAnswers::setNextAnswer(pick);
                QSignalSpy chosen(s, &EditDealSheet::closeChosen);
                s->pickClose();
                // Inside the lambda a failed QVERIFY returns from the lambda alone. saveEdit()
                // still carries on with the save, but the test has already been marked as failed.
                QVERIFY(settled(chosen));
            }
        });
        // For a missing key value() gives Undefined, which matches the row that expects no key.
        // The next line then checks the presence of the key directly.
        QCOMPARE(body.value(QStringLiteral("expectedClose")), sent);
        QCOMPARE(body.contains(QStringLiteral("expectedClose")), !sent.isUndefined());
    }

    void aFailedSaveKeepsTheSheet() {
        env->backend->on("PUT", QStringLiteral("/deals/*"), refused(QStringLiteral("Locked")));
        auto* sheet = new EditDealSheet(dealWith(100), env->api.get(), env->window.get());
        sheet->open();
        // The title is changed before the save so that the later check can tell the user's text
        // from the deal's original title: what was typed must survive the refusal.
        sheet->titleField()->setText(QStringLiteral("New title"));
        QSignalSpy saved(sheet, &EditDealSheet::saveFinished);
        sheet->save();
        QVERIFY(saved.wait(5000));
        QVERIFY(!sheet->wasSaved());
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("New title"));
        // The backend's reason "Locked" is worked into a sentence of the app's own: its first
        // letter is lowered and a full stop is added.
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t save: locked."));
        sheet->reject();
    }

    // ---- Merge ----

    void mergeCandidatesLeaveOutWhatCannotBeMergedInto_data() {
        QTest::addColumn<QJsonObject>("candidate");
        QTest::addColumn<bool>("offered");
        // Id 7 is the opening deal's own id, so this row checks that a deal is not offered as a
        // target for merging into itself.
        QTest::newRow("the loser") << dealJson(7, 10, 1) << false;
        QTest::newRow("merged") << dealJson(8, 10, 1, {{QStringLiteral("status"), QStringLiteral("merged")}})
                                << false;
        QTest::newRow("view") << dealJson(8, 10, 1,
                                          {{QStringLiteral("myPermission"), QStringLiteral("view")}})
                              << false;
        QTest::newRow("edit") << dealJson(8, 10, 1,
                                          {{QStringLiteral("myPermission"), QStringLiteral("edit")}})
                              << false;
        QTest::newRow("manage") << dealJson(8, 10, 1,
                                            {{QStringLiteral("myPermission"), QStringLiteral("manage")}})
                                << true;
        // No permission is written into this row, and the deal is still offered. When a permission
        // is given, the rows above show that "view" and "edit" are too little and "manage" is
        // enough.
        QTest::newRow("full rights") << dealJson(8, 10, 1) << true;
        // A closed deal can still take a merge. Of the statuses tried here, it is "merged" that
        // rules a candidate out, not being won.
        QTest::newRow("won") << dealJson(8, 10, 1, {{QStringLiteral("status"), QStringLiteral("won")}})
                             << true;
    }
    void mergeCandidatesLeaveOutWhatCannotBeMergedInto() {
        QFETCH(QJsonObject, candidate);
        QFETCH(bool, offered);
        QCOMPARE(isMergeCandidate(env->openingDeal(), Deal::fromJson(candidate)), offered);
    }

    void theDryRunSpeaksInTheRightNumber_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("lines");
        // Counters missing from the reply read as zero. The timeline line is shown even then, with
        // the plural "0 timeline entries move", whereas the other two lines are left out when
        // their count is zero.
        QTest::newRow("none moved") << QJsonObject{}
                                    << QStringList{QStringLiteral("•  0 timeline entries move across")};
        // With a count of one both the noun and the verb change: "1 timeline entry moves". The
        // lines also come in a fixed order, since the whole list is compared.
        QTest::newRow("one of each") << QJsonObject{{QStringLiteral("activitiesMoved"), 1},
                                                    {QStringLiteral("companyActivitiesMoved"), 1},
                                                    {QStringLiteral("grantsMoved"), 1}}
                                     << QStringList{QStringLiteral("•  1 timeline entry moves across"),
                                                    QStringLiteral("•  1 company history entry re-pointed"),
                                                    QStringLiteral("•  1 sharing permission carried over")};
        // The reply has no companyActivitiesMoved, so the company history line disappears while
        // the lines before and after it stay.
        QTest::newRow("several") << QJsonObject{{QStringLiteral("activitiesMoved"), 3},
                                                {QStringLiteral("grantsMoved"), 2}}
                                 << QStringList{QStringLiteral("•  3 timeline entries move across"),
                                                QStringLiteral("•  2 sharing permissions carried over")};
    }
    void theDryRunSpeaksInTheRightNumber() {
        QFETCH(QJsonObject, reply);
        QFETCH(QStringList, lines);
        QCOMPARE(mergePreviewLines(DealMergePreview::fromJson(reply)), lines);
    }

    // A refused dry run drops the target; a refused merge keeps the sheet and its choice.
    void refusedMergeSteps_data() {
        QTest::addColumn<bool>("dryRunRefused");
        QTest::addColumn<QString>("snack");
        QTest::newRow("the dry run") << true << QStringLiteral("Couldn’t check that merge: locked.");
        QTest::newRow("the merge") << false << QStringLiteral("Couldn’t merge: locked.");
    }
    void refusedMergeSteps() {
        QFETCH(bool, dryRunRefused);
        QFETCH(QString, snack);
        // Deal 7 is the one being merged away, which leaves deal 8 as the single candidate. The
        // board must be set before open(), because the sheet loads its candidates from it.
        env->board =
            boardJson({stageJson(10, QStringLiteral("Lead"))}, {dealJson(7, 10, 1), dealJson(8, 10, 2)});
        env->backend->handle("POST", QStringLiteral("/deals/*/merge"), [dryRunRefused](const FakeRequest& r) {
            const bool dry = r.json().toObject().value(QStringLiteral("dryRun")).toBool();
            // One comparison picks which of the two requests to refuse. With dryRunRefused true,
            // the dry run has dry = true and is refused. With it false, the dry run passes and the
            // real merge, where dry = false, is refused.
            if (dry == dryRunRefused) return refused(QStringLiteral("Locked"));
            return FakeReply::json(QJsonObject{{QStringLiteral("activitiesMoved"), 1}});
        });
        auto* sheet = new MergeDealSheet(env->openingDeal(), env->api.get(), env->window.get());
        QSignalSpy loaded(sheet, &MergeDealSheet::loadFinished);
        sheet->open();
        // The candidates arrive with the load, so at(0) below must not run before this signal has
        // come.
        QVERIFY(loaded.wait(5000));
        QSignalSpy previewed(sheet, &MergeDealSheet::previewFinished);
        sheet->previewMerge(sheet->candidates().at(0));
        QVERIFY(settled(previewed));
        if (dryRunRefused) {
            QCOMPARE(env->snackText(), snack);
            // After a refused dry run no target is held, so the sheet is not left with a choice
            // whose effects the user has not been shown.
            QVERIFY(!sheet->targetId());
        } else {
            // A successful preview is what sets the target. The real merge is then refused, and
            // the same id is checked again further down to show that the user can try once more
            // without choosing anew.
            QCOMPARE(sheet->targetId(), std::optional<qint64>(8));
            QSignalSpy committed(sheet, &MergeDealSheet::commitFinished);
            sheet->commit();
            QVERIFY(settled(committed));
            QCOMPARE(env->snackText(), snack);
            QVERIFY(!sheet->wasMerged());
            QVERIFY(sheet->isVisible());
            QCOMPARE(sheet->targetId(), std::optional<qint64>(8));
        }
        sheet->reject();
    }

    void aMergeShowsTheDryRunForTheCurrentTargetThenMerges() {
        // Three deals are on the board but one is offered: 7 is the opening deal, and 9 carries
        // "edit", which is not enough to merge into it. The list therefore holds just deal 8.
        env->board = boardJson(
            {stageJson(10, QStringLiteral("Lead"))},
            {dealJson(7, 10, 1), dealJson(8, 10, 2, {{QStringLiteral("title"), QStringLiteral("Acme dup")}}),
             dealJson(9, 10, 3, {{QStringLiteral("myPermission"), QStringLiteral("edit")}})});
        int dryRuns = 0;
        env->backend->handle("POST", QStringLiteral("/deals/*/merge"), [&dryRuns](const FakeRequest& r) {
            const bool dry = r.json().toObject().value(QStringLiteral("dryRun")).toBool();
            // Dry runs are counted apart from the real merge, since both use the same route. The
            // 150 ms delay goes on the dry run alone, to hold it open while the second tap and the
            // progress bar are checked.
            if (dry) ++dryRuns;
            const FakeReply reply = FakeReply::json(QJsonObject{{QStringLiteral("activitiesMoved"), 2}});
            return dry ? reply.after(std::chrono::milliseconds(150)) : reply;
        });
        auto* sheet = new MergeDealSheet(env->openingDeal(), env->api.get(), env->window.get());
        QSignalSpy loaded(sheet, &MergeDealSheet::loadFinished);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(sheet->candidates().size(), 1);
        QCOMPARE(sheet->candidates().at(0).dealId, 8);
        QSignalSpy previewed(sheet, &MergeDealSheet::previewFinished);
        sheet->previewMerge(sheet->candidates().at(0));
        // A second tap while the dry run runs is ignored.
        Deal other = sheet->candidates().at(0);
        // An id that is not on the board makes the ignored tap visible. Had it been taken, dryRuns
        // would reach 2 and the target would be 99 rather than 8.
        other.dealId = 99;
        sheet->previewMerge(other);
        // One bar while it runs, at the foot; the sheet stays open meanwhile.
        int barsShown = 0;
        // The sheet may hold more than one progress bar, so the visible ones are counted instead
        // of checking that a given bar exists.
        for (const velmora::LinearProgress* bar : sheet->findChildren<velmora::LinearProgress*>())
            if (bar->isVisible()) ++barsShown;
        QCOMPARE(barsShown, 1);
        QVERIFY(sheet->findChild<QWidget*>(QStringLiteral("mergeProgress"))->isVisible());
        // While a request is running the sheet refuses to be dismissed, so its answer does not
        // come back to a sheet the user has already closed.
        QVERIFY(!sheet->isDismissible());
        // QSignalSpy::wait() notices a signal emitted after it starts. That holds here: the dry
        // run is delayed and no event loop has run since it was sent.
        QVERIFY(previewed.wait(5000));
        QCOMPARE(dryRuns, 1);
        QCOMPARE(sheet->targetId(), std::optional<qint64>(8));
        // The check is repeated for a while because the panel need not be visible at the very
        // moment previewFinished is emitted.
        QTRY_VERIFY(sheet->previewPanel()->isVisible());
        QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("mergeValueWarning")));
        QSignalSpy committed(sheet, &MergeDealSheet::commitFinished);
        sheet->commit();
        QVERIFY(committed.wait(5000));
        QVERIFY(sheet->wasMerged());
        // The path names the deal that is merged away and the body names the one that remains,
        // with dryRun written out as false. The parentheses around the expected object keep the
        // macro from splitting it at its commas.
        QCOMPARE(env->bodyOf("POST", QStringLiteral("/deals/7/merge")),
                 (QJsonObject{{QStringLiteral("targetId"), 8}, {QStringLiteral("dryRun"), false}}));
    }

    void aMergeWithNothingToMergeIntoSaysSo() {
        env->board = boardJson({stageJson(10, QStringLiteral("Lead"))}, {dealJson(7, 10, 1)});
        auto* sheet = new MergeDealSheet(env->openingDeal(), env->api.get(), env->window.get());
        QSignalSpy loaded(sheet, &MergeDealSheet::loadFinished);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        // Text is typed into the search box on purpose. With no candidates at all, the message
        // must still say that there is nothing to merge into and not that the search found
        // nothing.
        sheet->searchField()->setText(QStringLiteral("x"));
        QCOMPARE(sheet->listMessage()->text(),
                 QStringLiteral("There is no other deal you can manage to merge into."));
        sheet->reject();
    }

    // ---- Share ----

    void shareSheetShowsAndChangesAccess() {
        // The two grants cover the ordinary and the odd case: u2 has a name and a known level,
        // while u3 has no name and a level that the sheet does not know.
        QJsonObject access{
            {QStringLiteral("ownerUid"), QStringLiteral("u1")},
            {QStringLiteral("grants"),
             QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("u2")},
                                    {QStringLiteral("permission"), QStringLiteral("edit")},
                                    {QStringLiteral("name"), QStringLiteral("Bo")}},
                        QJsonObject{{QStringLiteral("uid"), QStringLiteral("u3")},
                                    {QStringLiteral("permission"), QStringLiteral("owner-ish")}}}}};
        // The handler reads access at each request, but the test does not change it. Each reload
        // therefore shows the same two grants, which is why u2 can still be removed after u4 has
        // been added.
        env->backend->handle("GET", QStringLiteral("/deals/*/access"),
                             [&access](const FakeRequest&) { return FakeReply::json(access); });
        // Of these users, u1 owns the deal and u2 already has a grant, so u4 is the one person
        // left to add.
        env->backend->onJson(
            "GET", QStringLiteral("/deals/users"),
            QJsonObject{{QStringLiteral("users"),
                         QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("u1")}},
                                    QJsonObject{{QStringLiteral("uid"), QStringLiteral("u2")}},
                                    QJsonObject{{QStringLiteral("uid"), QStringLiteral("u4")},
                                                {QStringLiteral("displayName"), QStringLiteral("Cy")}}}}});
        env->backend->on("POST", QStringLiteral("/deals/*/access"), FakeReply::empty());
        env->backend->on("PUT", QStringLiteral("/deals/*/access"), FakeReply::empty());
        env->backend->on("DELETE", QStringLiteral("/deals/*/access/*"), FakeReply::empty());
        auto* sheet = new ShareDealSheet(7, env->api.get(), env->window.get());
        QSignalSpy loaded(sheet, &ShareDealSheet::loadFinished);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(sheet->stateView()->face(), StateFace::content);
        // An unknown level still shows, with none of the three chosen.
        QComboBox* odd = sheet->levelOf(QStringLiteral("u3"));
        QVERIFY(odd);
        // An index of -1 is Qt's way of saying that no entry is selected, and a combo box shows
        // its placeholder text in that state. The unknown level is displayed without being turned
        // into one of the known ones.
        QCOMPARE(odd->currentIndex(), -1);
        QCOMPARE(odd->placeholderText(), QStringLiteral("owner-ish"));
        // Choosing the level a grant already has sends nothing.
        QComboBox* bo = sheet->levelOf(QStringLiteral("u2"));
        // Clearing here makes the zero below mean "nothing since this point", leaving aside the
        // requests that loaded the sheet. It also makes the grant sent further down the first
        // request in the list.
        env->backend->clearRequests();
        // Qt emits activated when a user picks an entry, even if it is the current one, so the
        // sheet has to compare levels itself. Index 1 is "edit", the level that u2 already holds.
        emit bo->activated(1);
        QCOMPARE(env->backend->requests().size(), 0);
        // A new person starts with view.
        QSignalSpy changed(sheet, &ShareDealSheet::changeFinished);
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("u4"));
        sheet->addPerson();
        QVERIFY(changed.wait(5000));
        // The first request since the list was cleared is the grant. The reads that load the sheet
        // again come after it, so at(0) does not depend on how many of those there are.
        const FakeRequest grant = env->backend->requests().at(0);
        QCOMPARE(grant.json().toObject().value(QStringLiteral("permission")).toString(),
                 QStringLiteral("view"));
        QCOMPARE(grant.json().toObject().value(QStringLiteral("uid")).toString(), QStringLiteral("u4"));
        // A change that went through loads the access list again. The next step looks up its
        // button after that load, so that it acts on the rows now shown.
        QVERIFY(loaded.wait(5000));
        // "Remove access" sends at once.
        env->backend->clearRequests();
        QTest::mouseClick(sheet->removeOf(QStringLiteral("u2")), Qt::LeftButton);
        QVERIFY(changed.wait(5000));
        QCOMPARE(env->backend->requests().at(0).method, QByteArray("DELETE"));
        QCOMPARE(env->backend->requests().at(0).path, QStringLiteral("/deals/7/access/u2"));
        sheet->reject();
    }

    // The access list gives ids; the owner and a grant without a name read as the team names them.
    void shareSheetNamesPeopleFromTheTeam() {
        env->backend->onJson(
            "GET", QStringLiteral("/deals/*/access"),
            QJsonObject{{QStringLiteral("ownerUid"), QStringLiteral("u1")},
                        {QStringLiteral("grants"),
                         QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("u3")},
                                                {QStringLiteral("permission"), QStringLiteral("view")}}}}});
        env->backend->onJson(
            "GET", QStringLiteral("/deals/users"),
            QJsonObject{
                {QStringLiteral("users"),
                 QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("u1")},
                                        {QStringLiteral("displayName"), QStringLiteral("Ann Lee")}},
                            QJsonObject{{QStringLiteral("uid"), QStringLiteral("u3")},
                                        {QStringLiteral("email"), QStringLiteral("cy@example.com")}}}}});
        auto* sheet = new ShareDealSheet(7, env->api.get(), env->window.get());
        QSignalSpy loaded(sheet, &ShareDealSheet::loadFinished);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        // Rows are found by object name: "ownerRow" for the owner and "grant_" followed by the uid
        // for a grant. Within a row the name is the label called "personName".
        const auto nameIn = [sheet](const QString& row) {
            return sheet->findChild<QWidget*>(row)->findChild<QLabel*>(QStringLiteral("personName"))->text();
        };
        QCOMPARE(nameIn(QStringLiteral("ownerRow")), QStringLiteral("Ann Lee"));
        // This user has an e-mail but no display name, so the address stands in for the name. The
        // raw id from the access list is not what the reader sees.
        QCOMPARE(nameIn(QStringLiteral("grant_u3")), QStringLiteral("cy@example.com"));
        sheet->reject();
    }

    // A refused change says so and loads nothing again.
    void aRefusedAccessChangeIsSaid_data() {
        QTest::addColumn<bool>("revoking");
        QTest::addColumn<QString>("snack");
        QTest::newRow("grant") << false << QStringLiteral("Couldn’t update access: owners only.");
        QTest::newRow("revoke") << true << QStringLiteral("Couldn’t revoke: owners only.");
    }
    void aRefusedAccessChangeIsSaid() {
        QFETCH(bool, revoking);
        QFETCH(QString, snack);
        env->backend->onJson(
            "GET", QStringLiteral("/deals/*/access"),
            QJsonObject{{QStringLiteral("ownerUid"), QStringLiteral("u1")},
                        {QStringLiteral("grants"),
                         QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("u2")},
                                                {QStringLiteral("permission"), QStringLiteral("view")}}}}});
        // The team list can be empty because grant() and revoke() are called with a uid directly
        // and do not go through the person picker.
        env->backend->onJson("GET", QStringLiteral("/deals/users"),
                             QJsonObject{{QStringLiteral("users"), QJsonArray{}}});
        // Both methods are refused, so the test does not depend on which of them the sheet uses to
        // change an existing grant.
        for (const QByteArray& method : {QByteArray("POST"), QByteArray("PUT")})
            env->backend->on(method, QStringLiteral("/deals/*/access"),
                             refused(QStringLiteral("Owners only")));
        env->backend->on("DELETE", QStringLiteral("/deals/*/access/*"),
                         refused(QStringLiteral("Owners only")));
        auto* sheet = new ShareDealSheet(7, env->api.get(), env->window.get());
        QSignalSpy loaded(sheet, &ShareDealSheet::loadFinished);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        // The first load is dropped from the spy, so the zero checked later counts just those
        // loads that followed the refused change.
        loaded.clear();
        QSignalSpy changed(sheet, &ShareDealSheet::changeFinished);
        if (revoking)
            sheet->revoke(QStringLiteral("u2"));
        else
            sheet->grant(QStringLiteral("u2"), QStringLiteral("edit"));
        QVERIFY(settled(changed));
        QCOMPARE(env->snackText(), snack);
        QCOMPARE(loaded.count(), 0);
        QVERIFY(sheet->isVisible());
        sheet->reject();
    }

    void shareSheetWithEveryoneInSaysSo() {
        // An empty object has neither an owner nor any grants. The owner row must still be there
        // and read "No owner", instead of being left out or blank.
        env->backend->onJson("GET", QStringLiteral("/deals/*/access"), QJsonObject{});
        env->backend->onJson("GET", QStringLiteral("/deals/users"),
                             QJsonObject{{QStringLiteral("users"), QJsonArray{}}});
        auto* sheet = new ShareDealSheet(7, env->api.get(), env->window.get());
        QSignalSpy loaded(sheet, &ShareDealSheet::loadFinished);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        auto* owner = sheet->findChild<QWidget*>(QStringLiteral("ownerRow"));
        QVERIFY(owner);
        QCOMPARE(owner->findChild<QLabel*>(QStringLiteral("personName"))->text(), QStringLiteral("No owner"));
        QSignalSpy changed(sheet, &ShareDealSheet::changeFinished);
        // No dialog answer is queued because there is no one to choose. The attempt still ends
        // with changeFinished, which is what lets the test wait for the message.
        sheet->addPerson();
        QVERIFY(settled(changed));
        QCOMPARE(env->snackText(), QStringLiteral("Everyone already has access."));
        sheet->reject();
    }

    // ---- Stage administration ----

    StageAdminScreen* openStages(const QJsonArray& stages) {
        // Opens the stage screen on a given list and hands it back once loaded. The list must be
        // set first, as the screen asks for it when it loads. A timeout gives nullptr, because
        // QVERIFY cannot be used in a function that returns a value, so callers check the pointer.
        env->stages = stages;
        auto* screen = new StageAdminScreen(env->api.get());
        QSignalSpy loaded(screen, &StageAdminScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        // The requests made while opening are forgotten, so the counts in the calling tests cover
        // just their own actions.
        env->backend->clearRequests();
        return screen;
    }
    // Ids 1 to 4 match the positions in the list, which lets an order such as 2, 3, 4, 1 be read
    // straight off. The fourth stage is the won one, so the first three are open.
    static QJsonArray fourStages() {
        return {stageJson(1, QStringLiteral("Lead")), stageJson(2, QStringLiteral("Qualified")),
                stageJson(3, QStringLiteral("Proposal")),
                stageJson(4, QStringLiteral("Won"), {{QStringLiteral("isWon"), true}})};
    }
    // Runs one action and reports whether it came to an end. The screen emits actionFinished for a
    // cancelled or refused action as well, so a test that expects no request has a definite moment
    // at which to count.
    static bool acts(StageAdminScreen* screen, const std::function<void()>& action) {
        QSignalSpy done(screen, &StageAdminScreen::actionFinished);
        action();
        return settled(done);
    }
    // Finds a menu entry by its exact text and gives nullptr if there is none. The menu is fetched
    // at each call, so after a change the caller sees the entries as they are now, such as
    // "Unhide" in place of "Hide".
    QAction* entry(StageAdminScreen* screen, qint64 id, const QString& text) {
        for (QAction* a : screen->menuFor(id)->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    void theStageListAsksForHiddenStagesToo() {
        env->stages = fourStages();
        // The screen is opened by hand here because openStages() clears the recorded requests, and
        // the request made while loading is the very thing this test reads.
        auto* screen = new StageAdminScreen(env->api.get());
        QSignalSpy loaded(screen, &StageAdminScreen::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(env->backend->requestsTo("GET", QStringLiteral("/deals/stages"))
                     .last()
                     .queryValue(QStringLiteral("includeInactive")),
                 QStringLiteral("true"));
        QCOMPARE(screen->list()->count(), 4);
        QVERIFY(screen->cardFor(4)->findChild<QLabel*>(QStringLiteral("badgeWon")));
    }

    void aBlankOrUnchangedNameSendsNothing_data() {
        QTest::addColumn<QVariant>("answer");
        // An invalid QVariant stands for a dialog that was closed without an answer, which is
        // different from answering with blank text.
        QTest::newRow("cancelled") << QVariant();
        QTest::newRow("blank") << QVariant(QStringLiteral("   "));
        // Trimmed, " Lead " equals the name that stage 1 already has, so there is nothing to save.
        // Comparing the untrimmed text would send a needless request.
        QTest::newRow("the same name with spaces") << QVariant(QStringLiteral(" Lead "));
    }
    void aBlankOrUnchangedNameSendsNothing() {
        QFETCH(QVariant, answer);
        StageAdminScreen* screen = openStages(fourStages());
        QVERIFY(screen);
        velmora::DialogAnswers::setNextAnswer(answer);
        QVERIFY(acts(screen, [&] { screen->renameStage(screen->stages().at(0)); }));
        // Each dialog needs an answer of its own, so a new one is queued before addStage(). The
        // final count of zero covers both the rename and the add.
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("  "));
        QVERIFY(acts(screen, [&] { screen->addStage(); }));
        QCOMPARE(env->backend->requests().size(), 0);
    }

    void addAndRenameSendTheTrimmedName_data() {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<bool>("refusal");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("snack");
        // Adding states both flags as false next to the name, whereas renaming sends the name
        // alone, so that a rename does not touch the stage's other settings.
        const QJsonObject added{{QStringLiteral("name"), QStringLiteral("Negotiation")},
                                {QStringLiteral("isWon"), false},
                                {QStringLiteral("isLost"), false}};
        const QJsonObject renamed{{QStringLiteral("name"), QStringLiteral("Negotiation")}};
        QTest::newRow("add") << true << false << QByteArray("POST") << QStringLiteral("/deals/stages")
                             << added << QString();
        QTest::newRow("add refused") << true << true << QByteArray("POST") << QStringLiteral("/deals/stages")
                                     << added << QStringLiteral("Couldn’t add the stage: admins only.");
        QTest::newRow("rename") << false << false << QByteArray("PUT") << QStringLiteral("/deals/stages/1")
                                << renamed << QString();
        QTest::newRow("rename refused")
            << false << true << QByteArray("PUT") << QStringLiteral("/deals/stages/1") << renamed
            << QStringLiteral("Couldn’t rename the stage: admins only.");
    }
    void addAndRenameSendTheTrimmedName() {
        QFETCH(bool, adding);
        QFETCH(bool, refusal);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QJsonObject, body);
        QFETCH(QString, snack);
        StageAdminScreen* screen = openStages(fourStages());
        QVERIFY(screen);
        if (refusal)
            env->backend->on(method, route, refused(QStringLiteral("Admins only")));
        else if (adding) {
            // The reply has to carry the new stage's id, because the reorder that follows an add
            // must name it. That second request also needs a route, which is registered on the
            // next line.
            env->backend->onJson(method, route, QJsonObject{{QStringLiteral("stageId"), 9}});
            env->backend->on("PUT", QStringLiteral("/deals/stages/reorder"), FakeReply::empty());
        } else
            env->backend->on(method, route, FakeReply::empty());
        // The answer has spaces on both sides, while the expected bodies hold the bare name, so
        // the trimming is checked for adding and renaming alike.
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("  Negotiation "));
        QVERIFY(acts(screen, [&] {
            if (adding)
                screen->addStage();
            else
                screen->renameStage(screen->stages().at(0));
        }));
        QCOMPARE(env->bodyOf(method, route), body);
        // An added stage is moved up among the open stages, ahead of the won stage.
        if (adding && !refusal)
            QCOMPARE(env->bodyOf("PUT", QStringLiteral("/deals/stages/reorder")),
                     (QJsonObject{{QStringLiteral("order"), QJsonArray{1, 2, 3, 9, 4}}}));
        // A write that went through reloads the list; a refusal says why and reloads nothing.
        QCOMPARE(env->backend->count("GET", QStringLiteral("/deals/stages")), refusal ? 0 : 1);
        if (refusal) QCOMPARE(env->snackText(), snack);
    }

    // Stages written as their id and a mark: "w" won, "l" lost, "h" hidden.
    void aNewStageGoesAfterTheLastOpenStage_data() {
        QTest::addColumn<QStringList>("stages");
        // An empty order means that no reorder request is needed, not that the list of stages
        // would end up empty.
        QTest::addColumn<QList<qint64>>("order");
        // The last open stage is 2, so the new stage 9 goes straight after it and ahead of the
        // won, lost and hidden ones: 1, 2, 9, 3, 4, 5.
        QTest::newRow("before won, lost and hidden")
            << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3w"), QStringLiteral("4l"), QStringLiteral("5h")} << QList<qint64>{1, 2, 9, 3, 4, 5};
        // The new stage is taken to be at the end already. With every other stage open, that is
        // its right place and there is nothing to send.
        QTest::newRow("already last: no reorder") << QStringList{QStringLiteral("1"), QStringLiteral("2")} << QList<qint64>{};
        // What counts is the last open stage, not the first one that is closed or hidden. Stage 3
        // is open and comes after hidden stage 2, so 9 follows 3, giving 1, 2, 3, 9, 4.
        QTest::newRow("a hidden stage among the open ones stays put")
            << QStringList{QStringLiteral("1"), QStringLiteral("2h"), QStringLiteral("3"), QStringLiteral("4w")} << QList<qint64>{1, 2, 3, 9, 4};
        // With no open stage to follow, the new one goes to the front, ahead of won and lost.
        QTest::newRow("no open stage: first") << QStringList{QStringLiteral("3w"), QStringLiteral("4l")} << QList<qint64>{9, 3, 4};
        QTest::newRow("no stage at all") << QStringList{} << QList<qint64>{};
    }
    void aNewStageGoesAfterTheLastOpenStage() {
        QFETCH(QStringList, stages);
        QFETCH(QList<qint64>, order);
        QList<PipelineStage> list;
        for (const QString& code : stages) {
            PipelineStage s;
            // The id is taken from the first character alone, so the ids used in these rows must
            // be single digits. A code without a mark, such as "1", gives an active stage that is
            // neither won nor lost.
            s.stageId = code.left(1).toLongLong();
            s.isWon = code.endsWith(QLatin1Char('w'));
            s.isLost = code.endsWith(QLatin1Char('l'));
            s.active = !code.endsWith(QLatin1Char('h'));
            list << s;
        }
        QCOMPARE(stageOrderWithNew(list, 9), order);
    }

    void hidingSendsOnlyTheFlagAndStrikesTheCardThrough() {
        StageAdminScreen* screen = openStages(fourStages());
        QVERIFY(screen);
        env->backend->on("PUT", QStringLiteral("/deals/stages/*"), FakeReply::empty());
        QJsonArray after = fourStages();
        // The changed list is set before the action runs, because the screen reloads after a
        // successful write and has to be given the hidden stage then. The screen's first load has
        // already used the old list.
        after[1] = stageJson(2, QStringLiteral("Qualified"), {{QStringLiteral("active"), false}});
        env->stages = after;
        QVERIFY(acts(screen, [&] { entry(screen, 2, QStringLiteral("Hide"))->trigger(); }));
        QCOMPARE(env->bodyOf("PUT", QStringLiteral("/deals/stages/2")),
                 (QJsonObject{{QStringLiteral("active"), false}}));
        // The card is looked up after the action and its reload, so the checks apply to the card
        // that is now on show.
        QWidget* card = screen->cardFor(2);
        QLabel* name = card->findChild<QLabel*>(QStringLiteral("stageName"));
        // Qt applies style sheet fonts when a widget is polished, which may not have happened yet.
        // Without this call font() could return the font from before the strike-through was set.
        name->ensurePolished();
        QVERIFY(name->font().strikeOut());
        QVERIFY(card->findChild<QLabel*>(QStringLiteral("stageHidden")));
        QVERIFY(entry(screen, 2, QStringLiteral("Unhide")));
    }

    void theWonAndLostEntriesSendOnlyTheirFlag() {
        StageAdminScreen* screen = openStages(fourStages());
        QVERIFY(screen);
        env->backend->on("PUT", QStringLiteral("/deals/stages/*"), FakeReply::empty());
        // The entry's tick mirrors the stage's stored flag. Stage 4 was built as won, so the first
        // real change below switches the flag off rather than on.
        QVERIFY(entry(screen, 4, QStringLiteral("Won stage"))->isChecked());
        // A slip of the pointer changes nothing: each change is asked first.
        velmora::DialogAnswers::setNextAnswer(false);
        QVERIFY(acts(screen, [&] { entry(screen, 3, QStringLiteral("Lost stage"))->trigger(); }));
        QCOMPARE(env->backend->count("PUT", QStringLiteral("/deals/stages/3")), 0);
        velmora::DialogAnswers::setNextAnswer(true);
        // Triggering a ticked entry sends the opposite of the current flag, so the won stage gets
        // isWon false. The body holds that one key and neither the name nor isLost.
        QVERIFY(acts(screen, [&] { entry(screen, 4, QStringLiteral("Won stage"))->trigger(); }));
        QCOMPARE(env->bodyOf("PUT", QStringLiteral("/deals/stages/4")),
                 (QJsonObject{{QStringLiteral("isWon"), false}}));
        velmora::DialogAnswers::setNextAnswer(true);
        // Stage 3 is not lost yet, so the same rule gives isLost true. Here too the other flag
        // stays out of the body.
        QVERIFY(acts(screen, [&] { entry(screen, 3, QStringLiteral("Lost stage"))->trigger(); }));
        QCOMPARE(env->bodyOf("PUT", QStringLiteral("/deals/stages/3")),
                 (QJsonObject{{QStringLiteral("isLost"), true}}));
        // Registering the same route again replaces its earlier reply, so from here on the writes
        // are refused.
        env->backend->on("PUT", QStringLiteral("/deals/stages/*"), refused(QStringLiteral("Admins only")));
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(acts(screen, [&] { entry(screen, 3, QStringLiteral("Won stage"))->trigger(); }));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t update the stage: admins only."));
    }

    void draggingTheFirstOfFourToTheEndSendsTheNewOrder() {
        StageAdminScreen* screen = openStages(fourStages());
        QVERIFY(screen);
        env->backend->on("PUT", QStringLiteral("/deals/stages/reorder"), FakeReply::empty());
        // moveRow() takes the position at which the row ends up. Moving row 0 to 3 turns 1, 2, 3,
        // 4 into 2, 3, 4, 1, and the whole new order is sent rather than the one move.
        QVERIFY(acts(screen, [&] { screen->list()->moveRow(0, 3); }));
        QCOMPARE(env->bodyOf("PUT", QStringLiteral("/deals/stages/reorder")),
                 (QJsonObject{{QStringLiteral("order"), QJsonArray{2, 3, 4, 1}}}));
        QCOMPARE(screen->list()->order(), (QList<qint64>{2, 3, 4, 1}));
        // After a successful reorder the list keeps the order the user made, and no reload is
        // needed to show it.
        QCOMPARE(env->backend->count("GET", QStringLiteral("/deals/stages")), 0);
    }

    void aRefusedReorderBringsBackTheSavedOrder() {
        StageAdminScreen* screen = openStages(fourStages());
        QVERIFY(screen);
        env->backend->on("PUT", QStringLiteral("/deals/stages/reorder"),
                         refused(QStringLiteral("Busy"), 409));
        QVERIFY(acts(screen, [&] { screen->list()->moveRow(0, 3); }));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t reorder the stages: busy."));
        // The move is shown on screen before the backend has agreed, so a refusal has to undo it.
        // The order is 1, 2, 3, 4 again, matching what the server holds.
        QCOMPARE(screen->list()->order(), (QList<qint64>{1, 2, 3, 4}));
    }

    void aRefusedDeleteShowsTheBackendsReason() {
        StageAdminScreen* screen = openStages(fourStages());
        QVERIFY(screen);
        // The reason arrives with a technical prefix, "Exception: ". The expected text shows the
        // prefix removed and the first letter lowered, so that the rest fits into the sentence.
        env->backend->on("DELETE", QStringLiteral("/deals/stages/*"),
                         refused(QStringLiteral("Exception: Stage still has 3 deals"), 400));
        velmora::DialogAnswers::setNextAnswer(true);
        QVERIFY(acts(screen, [&] { screen->deleteStage(screen->stages().at(1)); }));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t delete the stage: stage still has 3 deals."));
        velmora::DialogAnswers::setNextAnswer(false);
        // The refused delete above has already been recorded, so the list is cleared before
        // checking that a declined confirmation sends nothing.
        env->backend->clearRequests();
        QVERIFY(acts(screen, [&] { screen->deleteStage(screen->stages().at(1)); }));
        QCOMPARE(env->backend->requests().size(), 0);
    }

    // ---- New deal and the company deals card ----

    void theCompanyListFindsByNameOrNumberFragment() {
        QList<CompanyWithContacts> many;
        for (int i = 0; i < 40; ++i) {
            CompanyWithContacts c;
            // The numbers run from 01000000 to 01000039, and each one shares its last two digits
            // with just one company, which is what the search by fragment below relies on.
            c.companyNumber = QStringLiteral("0%1").arg(1000000 + i);
            c.companyName = QStringLiteral("Acme %1").arg(i);
            many << c;
        }
        // An empty search matches all 40 companies, but the result stops at 30. The search for "
        // ACME " gets the same 30, which shows that the text is trimmed and the case ignored.
        QCOMPARE(filterCompanies(many, QString()).size(), 30);
        QCOMPARE(filterCompanies(many, QStringLiteral(" ACME ")).size(), 30);
        // This is a piece from inside the number: of the 40 values, 01000039 alone contains
        // 000039. No company name contains it, so the match has to come from the number.
        const QList<CompanyWithContacts> found = filterCompanies(many, QStringLiteral("000039"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).companyName, QStringLiteral("Acme 39"));
    }

    void aPresetCompanyTheListLacksStillStartsADeal() {
        env->backend->onJson("GET", QStringLiteral("/contact-lists/company-contacts"),
                             QJsonObject{{QStringLiteral("companies"), QJsonArray{}}});
        env->backend->onJson("POST", QStringLiteral("/deals"), QJsonObject{{QStringLiteral("dealId"), 12}});
        ContactListsRepository lists(*env->api);
        auto* sheet =
            new CreateDealSheet({env->api.get(), &lists}, QList<PipelineStage>{}, QStringLiteral("09999999"),
                                QStringLiteral("Orphan Ltd"), env->window.get());
        // The title is typed before the companies have loaded. The later check makes sure that the
        // load does not write its suggested title over the user's own.
        sheet->titleField()->setText(QStringLiteral("Typed first"));
        QSignalSpy loaded(sheet, &CreateDealSheet::companiesLoaded);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        QVERIFY(sheet->chosen());
        QCOMPARE(sheet->chosen()->displayName(), QStringLiteral("Orphan Ltd"));
        // isVisibleTo(sheet) asks whether the field would be shown whenever the sheet is, so it
        // tests the field's own hidden state. The preset company comes with no contacts, and there
        // is nothing to pick.
        QVERIFY(!sheet->contactField()->isVisibleTo(sheet));
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Typed first"));
        QSignalSpy saved(sheet, &CreateDealSheet::saveFinished);
        sheet->save();
        QVERIFY(settled(saved));
        const QJsonObject body = env->bodyOf("POST", QStringLiteral("/deals"));
        QCOMPARE(body.value(QStringLiteral("companyNumber")).toString(), QStringLiteral("09999999"));
        // Neither an amount nor a contact was entered, and both keys are left out of the body
        // instead of being sent as null or as empty text.
        QVERIFY(!body.contains(QStringLiteral("value")));
        QVERIFY(!body.contains(QStringLiteral("primaryEmail")));
    }

    // A created deal is named with the stage it went to; Cancel leaves without a request.
    void aNewDealSaysWhereItWentAndCancelLeaves() {
        env->backend->onJson("GET", QStringLiteral("/contact-lists/company-contacts"),
                             QJsonObject{{QStringLiteral("companies"), QJsonArray{}}});
        env->backend->onJson("POST", QStringLiteral("/deals"), QJsonObject{{QStringLiteral("dealId"), 12}});
        ContactListsRepository lists(*env->api);
        PipelineStage leadIn;
        leadIn.stageId = 10;
        leadIn.name = QStringLiteral("Lead In");
        // Opens a sheet with the company preset and waits for its load. The result of the wait is
        // not checked here because the lambda returns the sheet, so the tests on the sheet itself
        // have to show any trouble.
        const auto openSheet = [&] {
            auto* sheet = new CreateDealSheet({env->api.get(), &lists}, QList<PipelineStage>{leadIn},
                                              QStringLiteral("09999999"), QStringLiteral("Orphan Ltd"),
                                              env->window.get());
            QSignalSpy loaded(sheet, &CreateDealSheet::companiesLoaded);
            sheet->open();
            loaded.wait(5000);
            return sheet;
        };
        CreateDealSheet* left = openSheet();
        QVERIFY(left->cancelButton()->isVisible());
        QTest::mouseClick(left->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!left->isVisible());
        QVERIFY(!left->wasCreated());
        // This count is taken before the second sheet is opened, so it covers the cancelled one
        // alone.
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals")), 0);

        CreateDealSheet* sheet = openSheet();
        sheet->titleField()->setText(QStringLiteral("Renewal"));
        QSignalSpy saved(sheet, &CreateDealSheet::saveFinished);
        sheet->save();
        QVERIFY(settled(saved));
        QVERIFY(sheet->wasCreated());
        // The message names the stage rather than its id. The sheet was given a single stage, so
        // "Lead In" is the one the deal goes to.
        QCOMPARE(env->snackText(), QStringLiteral("Deal “Renewal” created in Lead In."));
    }

    void whatStopsANewDeal_data() {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("refusal");
        // The number of POST requests the row should cause. It also tells the test whether the
        // button should look busy straight after save().
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("snack");
        QTest::newRow("no company") << false << QStringLiteral("Renewal") << false << 0
                                    << QStringLiteral("Pick a company and enter a title.");
        QTest::newRow("a blank title") << true << QStringLiteral("   ") << false << 0
                                       << QStringLiteral("Pick a company and enter a title.");
        QTest::newRow("a refused create keeps the sheet")
            << true << QStringLiteral("Renewal") << true << 1
            << QStringLiteral("Couldn’t create: deals are read-only.");
    }
    void whatStopsANewDeal() {
        QFETCH(bool, company);
        QFETCH(QString, title);
        QFETCH(bool, refusal);
        QFETCH(int, posts);
        QFETCH(QString, snack);
        env->backend->onJson("GET", QStringLiteral("/contact-lists/company-contacts"),
                             QJsonObject{{QStringLiteral("companies"), QJsonArray{}}});
        if (refusal)
            env->backend->on("POST", QStringLiteral("/deals"),
                             refused(QStringLiteral("Deals are read-only")));
        ContactListsRepository lists(*env->api);
        auto* sheet = company ? new CreateDealSheet({env->api.get(), &lists}, QList<PipelineStage>{},
                                                    QStringLiteral("09999999"), QStringLiteral("Orphan Ltd"),
                                                    env->window.get())
                              : new CreateDealSheet({env->api.get(), &lists}, QList<PipelineStage>{},
                                                    std::nullopt, std::nullopt, env->window.get());
        QSignalSpy loaded(sheet, &CreateDealSheet::companiesLoaded);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        // The title is set after the load, so whatever the sheet has suggested by then is replaced
        // by the row's text, including the blank one.
        sheet->titleField()->setText(title);
        auto* create = sheet->findChild<QPushButton*>(QStringLiteral("createDealButton"));
        QVERIFY(create);
        QSignalSpy saved(sheet, &CreateDealSheet::saveFinished);
        sheet->save();
        // A create that goes out shows a spinner in place of the label while it runs.
        QCOMPARE(velmora::isButtonBusy(create), posts > 0);
        QVERIFY(settled(saved));
        QVERIFY(!velmora::isButtonBusy(create));
        QCOMPARE(create->text(), QStringLiteral("Create deal"));
        // The button depends on a company being chosen and not on the title: it stays enabled with
        // a blank title. In the row without a company it is disabled, and the message is reached
        // because the test calls save() directly.
        QCOMPARE(create->isEnabled(), company);
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals")), posts);
        QCOMPARE(env->snackText(), snack);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->titleField()->text(), title);
        sheet->reject();
    }

    // A create the server takes without answering is not called failed, and pressing "Create deal"
    // again first looks among the company's deals: one that arrived is not made twice.
    void anUnansweredCreateIsLookedForBeforeItIsMadeAgain_data() {
        QTest::addColumn<bool>("arrived");
        QTest::newRow("the server has it") << true;
        QTest::newRow("the server lost it") << false;
    }
    void anUnansweredCreateIsLookedForBeforeItIsMadeAgain() {
        QFETCH(bool, arrived);
        // This test uses a client of its own, on the same base address but with a 300 ms receive
        // timeout, so that a reply that does not come is given up on quickly.
        ApiClientOptions o;
        o.baseUrl = env->api->baseUrl();
        o.receiveTimeout = std::chrono::milliseconds(300);
        ApiClient slow(o);
        env->backend->onJson("GET", QStringLiteral("/contact-lists/company-contacts"),
                             QJsonObject{{QStringLiteral("companies"), QJsonArray{}}});
        // Both handlers below work on this one array: the POST adds to it and the GET reads it.
        // Each holds a shared pointer to it, so the array lives for as long as either handler
        // does.
        auto made = std::make_shared<QJsonArray>();
        env->backend->handle("POST", QStringLiteral("/deals"), [made, arrived](const FakeRequest& r) {
            // In the "arrived" case the deal is recorded before the reply is withheld. That
            // reproduces a request which took effect although the client did not hear of it.
            if (arrived)
                made->append(QJsonObject{{QStringLiteral("dealId"), 12},
                                         {QStringLiteral("companyNumber"), QStringLiteral("09999999")},
                                         {QStringLiteral("stageId"), 1},
                                         {QStringLiteral("title"), r.json()[QStringLiteral("title")]}});
            FakeReply never;
            never.hang = true;
            return never;
        });
        env->backend->handle("GET", QStringLiteral("/deals/company/*"), [made](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{QStringLiteral("deals"), *made}});
        });
        ContactListsRepository lists(slow);
        auto* sheet = new CreateDealSheet({&slow, &lists}, QList<PipelineStage>{}, QStringLiteral("09999999"),
                                          QStringLiteral("Orphan Ltd"), env->window.get());
        // A QPointer turns null if the sheet is destroyed on its own, for instance after it has
        // closed, so the delete at the end is harmless either way.
        const QPointer<CreateDealSheet> keep(sheet);
        QSignalSpy loaded(sheet, &CreateDealSheet::companiesLoaded);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        sheet->titleField()->setText(QStringLiteral("Renewal"));
        QSignalSpy saved(sheet, &CreateDealSheet::saveFinished);
        sheet->save();
        QVERIFY(settled(saved));
        // A timeout leaves it open whether the deal was made, so the message uses the "may have
        // been sent" wording. The sheet stays open with its title, which lets the user press the
        // button again.
        QCOMPARE(env->snackText(), maybeSentText(QStringLiteral("the deal")));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Renewal"));
        QVERIFY(!sheet->wasCreated());

        // When the deal was lost, the second attempt needs a route that answers. When it had
        // arrived the hanging route stays in place, so a needless second POST would not get an
        // answer.
        if (!arrived)
            env->backend->onJson("POST", QStringLiteral("/deals"), QJsonObject{{QStringLiteral("dealId"), 13}});
        // The first save's signal is dropped, so that the wait below is for the second one.
        saved.clear();
        sheet->save();
        QVERIFY(settled(saved));
        QVERIFY(sheet->wasCreated());
        // The company's deals are looked up once over both attempts, so the first save goes out
        // without looking and the second one checks beforehand.
        QCOMPARE(env->backend->count("GET", QStringLiteral("/deals/company/*")), 1);
        // If the deal had arrived, finding it replaces the second request and the count stays at
        // 1. If it was lost, the second attempt really is sent, which makes 2.
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals")), arrived ? 1 : 2);
        delete keep.data();  // before the client and the lists it uses
    }

    // The register's capitals are not what anyone types as a deal title.
    void aPresetCompanyInCapitalsPrefillsAReadableTitle() {
        env->backend->onJson("GET", QStringLiteral("/contact-lists/company-contacts"),
                             QJsonObject{{QStringLiteral("companies"), QJsonArray{}}});
        ContactListsRepository lists(*env->api);
        auto* sheet =
            new CreateDealSheet({env->api.get(), &lists}, QList<PipelineStage>{}, QStringLiteral("09999999"),
                                QStringLiteral("HARBOUR LANE ANALYTICS LTD"), env->window.get());
        QSignalSpy loaded(sheet, &CreateDealSheet::companiesLoaded);
        sheet->open();
        QVERIFY(loaded.wait(5000));
        // Nothing was typed, so the title comes from the company name, with each word in lower
        // case after its first letter. "LTD" is handled like any other word and becomes "Ltd".
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Harbour Lane Analytics Ltd"));
        sheet->reject();
    }

    void theCompanyCardListsDealsAndReloadsAfterADealPage() {
        QJsonArray deals;
        // The handler reads the array at each request, so giving deals new content later changes
        // what the next load returns without a new route.
        env->backend->handle("GET", QStringLiteral("/deals/company/*"), [&deals](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{QStringLiteral("deals"), deals}});
        });
        auto* card = new CompanyDealsCard(QStringLiteral("01234567"), QStringLiteral("Acme Ltd"),
                                          CompanyDealsDependencies{{env->api.get(), nullptr}, nullptr});
        QSignalSpy loaded(card, &CompanyDealsCard::loadFinished);
        env->nav->push(card);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("dealsHeading"))->text(), QStringLiteral("Deals"));
        QTRY_VERIFY(card->countLabel()->isVisible());
        QCOMPARE(card->countLabel()->text(), QStringLiteral("(0)"));
        QTRY_VERIFY(card->findChild<QLabel*>(QStringLiteral("noDeals")));
        deals = {dealJson(7, 40, 1,
                          {{QStringLiteral("status"), QStringLiteral("won")},
                           {QStringLiteral("stageName"), QStringLiteral("Won")},
                           {QStringLiteral("value"), 1200}})};
        card->reload();
        // This runs directly after reload(), before any event is handled, so the old count has to
        // be hidden inside that call and not when the answer arrives.
        QVERIFY(!card->countLabel()->isVisible());  // no count while loading
        QVERIFY(loaded.wait(5000));
        QCOMPARE(card->countLabel()->text(), QStringLiteral("(1)"));
        CompanyDealRow* row = card->rowFor(7);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<DealDetailScreen*>(env->nav->current()));
        env->nav->pop();
        // The test does not ask for this load: returning from the deal page makes the card read
        // its deals again, since the deal may have been changed there.
        QVERIFY(loaded.wait(5000));
    }

    // A deal made from the card's "New deal" shows on the card at once, with the new count; the
    // card's heading carries the pipeline's kanban icon.
    void aDealMadeFromTheCardShowsAtOnce() {
        auto deals = std::make_shared<QJsonArray>();
        env->backend->handle("GET", QStringLiteral("/deals/company/*"), [deals](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{QStringLiteral("deals"), *deals}});
        });
        env->backend->handle("POST", QStringLiteral("/deals"), [deals](const FakeRequest& r) {
            // The new deal takes its title from the request and joins the list that the GET
            // handler returns, so the card shows it only if it loads again after the create.
            deals->append(dealJson(12, 40, 1, {{QStringLiteral("title"), r.json().toObject().value(QStringLiteral("title"))}}));
            return FakeReply::json(QJsonObject{{QStringLiteral("dealId"), 12}});
        });
        ContactListsRepository lists(*env->api);
        auto* card = new CompanyDealsCard(QStringLiteral("01234567"), QStringLiteral("Acme Ltd"),
                                          CompanyDealsDependencies{{env->api.get(), nullptr}, &lists});
        QSignalSpy loaded(card, &CompanyDealsCard::loadFinished);
        env->nav->push(card);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(card->findChild<velmora::IconLabel*>(QStringLiteral("dealsIcon"))->iconName(),
                 QStringLiteral("view_kanban"));
        QCOMPARE(card->countLabel()->text(), QStringLiteral("(0)"));

        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("companyNewDeal")), Qt::LeftButton);
        CreateDealSheet* sheet = nullptr;
        // The assignment sits inside the condition so that each retry looks for the sheet afresh.
        // It is not necessarily there at the moment the click returns.
        QTRY_VERIFY((sheet = env->window->findChild<CreateDealSheet*>()) != nullptr && sheet->isVisible());
        QTRY_VERIFY(sheet->chosen().has_value());
        sheet->titleField()->setText(QStringLiteral("Renewal"));
        sheet->save();
        // The card starts this load by itself once the deal has been created. When it is done, the
        // count and the new row can be read.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(env->backend->count("POST", QStringLiteral("/deals")), 1);
        QCOMPARE(card->countLabel()->text(), QStringLiteral("(1)"));
        QVERIFY(card->rowFor(12));
    }

    // Each deal is a list row: its status chip (open deals too; the stage name only after a won or
    // lost status), the primary e-mail, the value in bold primary at the end and a chevron.
    void theCompanyCardDrawsEachDealAsARow_data() {
        QTest::addColumn<QJsonObject>("deal");
        QTest::addColumn<QString>("chip");
        // The detail column is the stage name next to the status chip. It is filled for the won
        // row and empty for the open one, although both are given a stage name.
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("value");
        QTest::newRow("won: its stage after the label, the value at the end")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("won")},
                           {QStringLiteral("stageName"), QStringLiteral("Signed")},
                           {QStringLiteral("primaryEmail"), QStringLiteral("ann@acme.example")},
                           {QStringLiteral("value"), 1200}}
            << QStringLiteral("WON") << QStringLiteral("Signed") << QStringLiteral("ann@acme.example")
            << QStringLiteral("£1,200");
        QTest::newRow("open: the label alone, no value, only the chevron")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("open")},
                           {QStringLiteral("stageName"), QStringLiteral("Proposal")},
                           {QStringLiteral("primaryEmail"), QStringLiteral("bob@acme.example")}}
            << QStringLiteral("OPEN") << QString() << QStringLiteral("bob@acme.example") << QString();
        // Here the stage name is present but empty. The chip must then show its label alone, as it
        // does for an open deal, with no empty detail after it.
        QTest::newRow("lost with no stage name, no e-mail")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("lost")},
                           {QStringLiteral("stageName"), QStringLiteral("")},
                           {QStringLiteral("value"), 50}}
            << QStringLiteral("LOST") << QString() << QString() << QStringLiteral("£50");
    }
    void theCompanyCardDrawsEachDealAsARow() {
        QFETCH(QJsonObject, deal);
        QFETCH(QString, chip);
        QFETCH(QString, detail);
        QFETCH(QString, email);
        QFETCH(QString, value);
        // The long title is there for the last check of this test, where the page is made narrow
        // enough for it to be cut.
        deal.insert(QStringLiteral("title"),
                    QStringLiteral("A deal title long enough to be cut short on a narrow page"));
        env->backend->onJson("GET", QStringLiteral("/deals/company/01234567"),
                             QJsonObject{{QStringLiteral("deals"), QJsonArray{dealJson(7, 40, 1, deal)}}});
        auto* card = new CompanyDealsCard(QStringLiteral("01234567"), QStringLiteral("Acme Ltd"),
                                          CompanyDealsDependencies{{env->api.get(), nullptr}, nullptr});
        QSignalSpy loaded(card, &CompanyDealsCard::loadFinished);
        env->nav->push(card);
        QVERIFY(loaded.wait(5000));
        CompanyDealRow* row = card->rowFor(7);
        QVERIFY(row);
        QTRY_VERIFY(row->isVisible());
        QVERIFY(!qobject_cast<QPushButton*>(row));  // a list row, not a button with clipped text
        QVERIFY(row->statusChip()->isShown());
        QCOMPARE(row->statusChip()->labelText(), chip);
        QCOMPARE(row->statusChip()->shownDetail(), detail);
        // An elided label may show shortened text, so its full text is compared and the result
        // does not depend on the page width. A row without an e-mail has no such label, which is
        // read as an empty string.
        QCOMPARE(
            row->emailLabel() ? static_cast<velmora::ElidedLabel*>(row->emailLabel())->fullText() : QString(),
            email);
        QCOMPARE(row->valueLabel() ? row->valueLabel()->text() : QString(), value);
        auto* chevron = row->findChild<velmora::IconLabel*>(QStringLiteral("dealChevron"));
        QVERIFY(chevron && chevron->isVisible());
        const QRect chevronAt = chevron->geometry();
        // The distance from the chevron to the row's right edge must be under 16 pixels, so small
        // changes to the margin do not fail the test.
        QVERIFY(row->width() - chevronAt.right() < 16);  // at the row's end
        if (row->valueLabel()) {
            QVERIFY(row->valueLabel()->font().weight() >= QFont::Bold);
            QCOMPARE(row->valueLabel()->property("velmoraTone").toString(), QStringLiteral("primary"));
            // Placed between the title and the chevron, the value must end before the chevron
            // begins and start to the right of where the title starts.
            QVERIFY(row->valueLabel()->geometry().right() < chevronAt.left());
            QVERIFY(row->valueLabel()->geometry().left() > row->titleLabel()->geometry().left());
        }
        // A narrow page cuts the title with an ellipsis rather than clipping it.
        env->window->resize(360, env->window->height());
        // 0x2026 is the ellipsis character. The check is retried because the new width reaches the
        // label when the layout runs again, and not within the resize call.
        QTRY_VERIFY(static_cast<velmora::ElidedLabel*>(row->titleLabel())->text().endsWith(QChar(0x2026)));
        QVERIFY(row->titleLabel()->geometry().right() <= row->width());
    }

    // A deal row lights for the focus the keyboard brings (Tab), not for the focus a click leaves
    // on it; a row covered while the pointer was over it is not lit when it shows again.
    void aDealRowIsLitForTheKeyboardNotAfterAClick() {
        // The rows are placed on a window of their own, which lets the test control the focus, the
        // pointer and what lies beside them. Children belong to their parent, so everything goes
        // when page leaves scope.
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* rows = new QWidget(&page);
        auto* rowsColumn = new QVBoxLayout(rows);
        Deal otherDeal = dealWith(50);
        otherDeal.dealId = 8;
        otherDeal.title = QStringLiteral("Support contract");
        auto* clicked = new CompanyDealRow(dealWith(1200), rows);
        auto* tabbed = new CompanyDealRow(otherDeal, rows);
        rowsColumn->addWidget(clicked);
        rowsColumn->addWidget(tabbed);
        column->addWidget(rows);
        // A plain label below the rows gives the pointer somewhere to go that is not a row, so
        // that hovering does not colour the results.
        auto* away = new QLabel(QStringLiteral("Notes"), &page);
        away->setMinimumHeight(60);
        column->addWidget(away);
        page.resize(480, 220);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The middle of a row's top edge: its wash, or the same as an idle row's.
        const auto edge = [](CompanyDealRow* row) {
            // The row is drawn into an image and one pixel is read, halfway across and one pixel
            // down, away from the row's text and its corners. Comparing the colour there shows
            // whether the row is lit.
            const QImage face = row->grab().toImage();
            return face.pixelColor(face.width() / 2, 1).rgb();
        };
        // The reference colour is taken before any click, key or pointer event, from a row that
        // has been left alone. The other checks are measured against it.
        const QRgb idle = edge(tabbed);

        QTest::mouseClick(clicked, Qt::LeftButton);
        QTRY_VERIFY(clicked->hasFocus());
        // The pointer has to leave the row first, or the hover colour would hide whether the focus
        // left by the click lights it.
        QTest::mouseMove(away);
        QTRY_COMPARE(edge(clicked), idle);

        // Tab moves the focus to the second row, which must now be lit, while the first one,
        // having lost the focus, must look idle again.
        QTest::keyClick(clicked, Qt::Key_Tab);
        QTRY_VERIFY(tabbed->hasFocus());
        QVERIFY(edge(tabbed) != idle);
        QCOMPARE(edge(clicked), idle);

        // The pointer enters a row (as Qt tells it: the mark, then the event); a page covers the
        // rows, hiding them without a leave, and goes again.
        tabbed->clearFocus();
        // The event is sent directly to the widget, so the mark that Qt normally sets when the
        // pointer enters has to be set by hand.
        clicked->setAttribute(Qt::WA_UnderMouse, true);
        const QPointF inside(clicked->width() / 2.0, clicked->height() / 2.0);
        // The event takes the same point three times, relative to the row, to the window and to
        // the screen, so that it is consistent whichever one the row reads.
        QEnterEvent enter(inside, clicked->mapTo(&page, inside), clicked->mapToGlobal(inside));
        QApplication::sendEvent(clicked, &enter);
        QVERIFY(edge(clicked) != idle);
        // Hiding the parent brings no leave event for the row, so the row has to forget the hover
        // by itself. If it relied on the leave event, it would still be lit when shown again.
        rows->hide();
        rows->show();
        QTRY_VERIFY(clicked->isVisible());
        QCOMPARE(edge(clicked), idle);
    }

    // Pictures of the card's rows in the light and dark themes, for a person to look at.
    void companyCardScreenshots() {
        const QString dir = qEnvironmentVariable("KELVANTO_SCREENSHOTS");
        // Without the variable the test is reported as skipped. It compares nothing with a stored
        // picture, so an ordinary run loses no check on how the card looks.
        if (dir.isEmpty()) QSKIP("set KELVANTO_SCREENSHOTS to a folder to save grabs");
        QDir().mkpath(dir);
        const QJsonArray deals{
            dealJson(7, 40, 1,
                     {{QStringLiteral("title"),
                       QStringLiteral("Analytics platform renewal for the northern sites")},
                      {QStringLiteral("status"), QStringLiteral("won")},
                      {QStringLiteral("stageName"), QStringLiteral("Signed")},
                      {QStringLiteral("primaryEmail"), QStringLiteral("ann@acme.example")},
                      {QStringLiteral("value"), 18500}}),
            dealJson(8, 30, 1,
                     {{QStringLiteral("title"), QStringLiteral("Support contract")},
                      {QStringLiteral("status"), QStringLiteral("open")},
                      {QStringLiteral("stageName"), QStringLiteral("Proposal")},
                      {QStringLiteral("primaryEmail"), QStringLiteral("bob@acme.example")}}),
            dealJson(9, 50, 1,
                     {{QStringLiteral("title"), QStringLiteral("Pilot")},
                      {QStringLiteral("status"), QStringLiteral("lost")},
                      {QStringLiteral("stageName"), QStringLiteral("Lost")},
                      {QStringLiteral("value"), 900}})};
        env->backend->onJson("GET", QStringLiteral("/deals/company/01234567"),
                             QJsonObject{{QStringLiteral("deals"), deals}});
        for (const auto mode : {velmora::VelmoraThemeMode::light, velmora::VelmoraThemeMode::dark}) {
            // The theme is switched before the card is built, so each picture comes from a card
            // made under its own theme and not from one that was repainted.
            velmora::VelmoraThemeService::instance().setMode(mode);
            auto* card = new CompanyDealsCard(QStringLiteral("01234567"), QStringLiteral("Acme Ltd"),
                                              CompanyDealsDependencies{{env->api.get(), nullptr}, nullptr});
            QSignalSpy loaded(card, &CompanyDealsCard::loadFinished);
            env->nav->push(card);
            QVERIFY(loaded.wait(5000));
            // Deal 9 is the last one in the reply, so its row being visible is used as the sign
            // that the rows are in place before the picture is taken.
            QTRY_VERIFY(card->rowFor(9) && card->rowFor(9)->isVisible());
            QCoreApplication::processEvents();
            QVERIFY(env->window->grab().save(
                QStringLiteral("%1/deals_card_%2.png").arg(dir, velmora::themeModeName(mode))));
            env->nav->pop();
        }
        // The theme service is a single object shared by the whole program and is not part of the
        // environment that init() rebuilds, so the light theme has to be put back for the tests
        // that follow.
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light);
    }

    // A failed load says so and offers Retry; "New deal" opens the sheet with the company chosen.
    // With the server not answering, "New deal" still opens its sheet at once; the stage field
    // says the stages load, and takes them when the server answers again.
    void theCompanyCardOpensNewDealWhileTheServerHangs() {
        env->backend->onJson("GET", QStringLiteral("/deals/company/*"),
                             QJsonObject{{QStringLiteral("deals"), QJsonArray{}}});
        env->backend->onJson("GET", QStringLiteral("/contact-lists/company-contacts"),
                             QJsonObject{{QStringLiteral("companies"), QJsonArray{}}});
        env->backend->onJson(
            "GET", QStringLiteral("/deals/stages"),
            QJsonObject{{QStringLiteral("stages"),
                         QJsonArray{QJsonObject{{QStringLiteral("stageId"), 4}, {QStringLiteral("name"), QStringLiteral("Qualified")}}}}});
        ContactListsRepository lists(*env->api);
        auto* card = new CompanyDealsCard(QStringLiteral("01234567"), QStringLiteral("Acme Ltd"),
                                          CompanyDealsDependencies{{env->api.get(), nullptr}, &lists});
        QSignalSpy loaded(card, &CompanyDealsCard::loadFinished);
        env->nav->push(card);
        QVERIFY(loaded.wait(5000));
        // The backend is stopped after the card has loaded its deals. What is still to be answered
        // is thus what the new sheet asks for.
        env->backend->pause();
        QTest::mouseClick(card->newDealButton(), Qt::LeftButton);
        const auto openSheet = [] {
            // The sheet is a top-level window, so it is looked for among the application's
            // windows. Hidden ones are passed over, because a closed sheet may still exist for a
            // while.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<CreateDealSheet*>(w); found && found->isVisible()) return found;
            // The cast gives this return the same type as the one inside the loop, which a lambda
            // without a stated return type needs in order to compile.
            return static_cast<CreateDealSheet*>(nullptr);
        };
        CreateDealSheet* sheet = nullptr;
        // The limit of one second is much shorter than the other waits here, as the point is that
        // the sheet opens without waiting for the server.
        QTRY_VERIFY_WITH_TIMEOUT((sheet = openSheet()) != nullptr, 1000);
        QCOMPARE(sheet->stageField()->placeholderText(), QStringLiteral("Loading stages…"));
        QCOMPARE(sheet->stageField()->count(), 0);
        env->backend->resume();
        // The stages come in without reopening the sheet or pressing anything: the field fills
        // itself once the paused request has been answered.
        QTRY_COMPARE(sheet->stageField()->count(), 1);
        QCOMPARE(sheet->stageField()->itemText(0), QStringLiteral("Qualified"));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!openSheet());
    }

    void theCompanyCardRetriesAndStartsADeal() {
        // One flag switches the route from failing to working. The handler reads it at each
        // request, so setting it before the click on Retry is enough.
        bool failing = true;
        env->backend->handle("GET", QStringLiteral("/deals/company/*"), [&failing](const FakeRequest&) {
            if (failing) return refused(QStringLiteral("Down"), 503);
            return FakeReply::json(QJsonObject{{QStringLiteral("deals"), QJsonArray{}}});
        });
        env->backend->onJson("GET", QStringLiteral("/contact-lists/company-contacts"),
                             QJsonObject{{QStringLiteral("companies"), QJsonArray{}}});
        ContactListsRepository lists(*env->api);
        auto* card = new CompanyDealsCard(QStringLiteral("01234567"), QStringLiteral("Acme Ltd"),
                                          CompanyDealsDependencies{{env->api.get(), nullptr}, &lists});
        QSignalSpy loaded(card, &CompanyDealsCard::loadFinished);
        env->nav->push(card);
        QVERIFY(loaded.wait(5000));
        QStringList shown;
        // The texts of all labels are collected first, so that a failure can print what the card
        // showed instead of the expected message.
        for (QLabel* l : card->findChildren<QLabel*>()) shown << l->text();
        QVERIFY2(shown.contains(QStringLiteral("Couldn’t load deals.")), qPrintable(shown.join(u'|')));
        auto* retry = card->findChild<QPushButton*>(QStringLiteral("dealsRetry"));
        QVERIFY(retry);
        failing = false;
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(loaded.wait(5000));
        QTRY_VERIFY(card->findChild<QLabel*>(QStringLiteral("noDeals")));

        QTest::mouseClick(card->newDealButton(), Qt::LeftButton);
        const auto openSheet = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<CreateDealSheet*>(w); found && found->isVisible())
                    return found;
            return static_cast<CreateDealSheet*>(nullptr);
        };
        CreateDealSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = openSheet()) != nullptr);
        // The company is set on the sheet after it has opened, so this waits for it before the
        // number is compared.
        QTRY_VERIFY(sheet->chosen());
        QCOMPARE(sheet->chosen()->companyNumber, QStringLiteral("01234567"));
        sheet->reject();
    }

    // ---- Sidebar ----

    void storedPanelsAreReadBack_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("result");
        // Each entry is a panel's name with 1 for open and 0 for closed. The list is complete and
        // in the order of the panels, which is the form in which it is saved.
        const QStringList defaults{QStringLiteral("summary=1"),      QStringLiteral("details=0"),
                                   QStringLiteral("source=0"),       QStringLiteral("person=1"),
                                   QStringLiteral("participants=0"), QStringLiteral("organisation=1"),
                                   QStringLiteral("history=1")};
        QTest::newRow("nothing stored") << QVariant() << defaults;
        // "=1" has no name, "x" has no equals sign and "notes" is not a panel, so these three are
        // dropped. "person=yes" does name a panel, and since its value is not 1 the panel reads as
        // closed. Panels that the list does not mention, such as summary, keep their default.
        QTest::newRow("damaged entries are skipped")
            << QVariant(QStringList{QStringLiteral("=1"), QStringLiteral("x"), QStringLiteral("notes=1"),
                                    QStringLiteral("person=yes"), QStringLiteral("history=0"),
                                    QStringLiteral("details=1")})
            << QStringList{QStringLiteral("summary=1"),      QStringLiteral("details=1"),
                           QStringLiteral("source=0"),       QStringLiteral("person=0"),
                           QStringLiteral("participants=0"), QStringLiteral("organisation=1"),
                           QStringLiteral("history=0")};
    }
    void storedPanelsAreReadBack() {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, result);
        std::optional<QStringList> list;
        // The optional stays empty when nothing was stored, so the function can tell "no list
        // saved yet" from a list that is there but holds nothing usable.
        if (stored.isValid()) list = stored.toStringList();
        // The restored panels are written out again and compared as text, so one check covers both
        // reading and writing as well as the order.
        QCOMPARE(storedSidebarPanels(restoreSidebarPanels(list)), result);
    }

    void togglingPanelsStoresTheWholeList() {
        DealDetail detail;
        detail.deal = env->openingDeal();
        DealSidebar sidebar(detail, {});
        QVERIFY(!sidebar.isOpen(QStringLiteral("details")));
        // History is open by default and details is closed, so this pair of clicks covers closing
        // as well as opening a panel.
        QTest::mouseClick(sidebar.heading(QStringLiteral("history")), Qt::LeftButton);
        QTest::mouseClick(sidebar.heading(QStringLiteral("details")), Qt::LeftButton);
        QCOMPARE(
            Preferences::stringList(kSidebarPanelsKey),
            (QStringList{QStringLiteral("summary=1"), QStringLiteral("details=1"), QStringLiteral("source=0"),
                         QStringLiteral("person=1"), QStringLiteral("participants=0"),
                         QStringLiteral("organisation=1"), QStringLiteral("history=0")}));
        // A second sidebar is built from the same deal, so the difference from the defaults can
        // come just from what the first one stored.
        DealSidebar again(detail, {});
        QVERIFY(again.isOpen(QStringLiteral("details")));
        QVERIFY(!again.isOpen(QStringLiteral("history")));
    }

    // A panel closed when the sidebar opens gets its content when the user opens it.
    void aClosedPanelShowsItsContactsWhenOpened() {
        DealDetail detail;
        detail.deal = env->openingDeal();
        for (const QString& name : {QStringLiteral("Ann"), QStringLiteral("Bo")}) {
            DealContact c;
            c.firstName = name;
            c.email = name.toLower() + QStringLiteral("@acme.test");
            detail.contacts.append(c);
        }
        DealSidebar sidebar(detail, {});
        sidebar.resize(360, 900);
        // The sidebar has to be really shown here, because isVisible() is false for a child of a
        // window that is not on screen, and the row positions checked below depend on a finished
        // layout.
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        QVERIFY(!sidebar.isOpen(QStringLiteral("participants")));
        QTest::mouseClick(sidebar.heading(QStringLiteral("participants")), Qt::LeftButton);
        QWidget* body = sidebar.panelBody(QStringLiteral("participants"));
        QVERIFY(body->isVisible());
        auto* list = body->findChild<DealParticipantsView*>(QStringLiteral("participantsList"));
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->participants()->rowCount(), 2);
        // Every row is shown whole: the list is as tall as its rows.
        QVERIFY(list->rowRect(1).bottom() < list->viewport()->height());
        // An empty rectangle would also pass the check above, so this line makes sure that the
        // second row is really laid out.
        QVERIFY(list->rowRect(1).height() > 0);
    }

    // A participant with an address opens their contact by a click or from the keyboard; one
    // without does nothing.
    void aParticipantOpensTheirContact_data() {
        // The text in how chooses the way in: "click" uses the mouse, the others a key on the
        // current row. The empty list in the last row means that the action must not be called at
        // all.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("a click") << QStringLiteral("click") << 1
                                 << QStringList{QStringLiteral("bo@acme.test")};
        QTest::newRow("Return on the current row")
            << QStringLiteral("return") << 1 << QStringList{QStringLiteral("bo@acme.test")};
        QTest::newRow("Space on the current row")
            << QStringLiteral("space") << 0 << QStringList{QStringLiteral("ann@acme.test")};
        QTest::newRow("no address") << QStringLiteral("click") << 2 << QStringList();
    }
    void aParticipantOpensTheirContact() {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(QStringList, opened);
        DealDetail detail;
        detail.deal = env->openingDeal();
        for (const QString& name : {QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy")}) {
            DealContact c;
            c.firstName = name;
            // Cy is left without an address for the last data row. The others have a space in
            // front of theirs, and the expected addresses do not, so the address must be trimmed
            // before it is passed on.
            if (name != QStringLiteral("Cy"))
                c.email = QStringLiteral(" ") + name.toLower() + QStringLiteral("@acme.test");
            detail.contacts.append(c);
        }
        QStringList seen;
        DealSidebar::Actions actions;
        actions.openContact = [&seen](const QString& email) { seen << email; };
        DealSidebar sidebar(detail, actions);
        // toggle() flips the panel, so it may be called only when the panel is closed. Otherwise
        // it would close the list that the test is about to use.
        if (!sidebar.isOpen(QStringLiteral("participants"))) sidebar.toggle(QStringLiteral("participants"));
        sidebar.resize(360, 900);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        auto* list = sidebar.panelBody(QStringLiteral("participants"))
                         ->findChild<DealParticipantsView*>(QStringLiteral("participantsList"));
        QVERIFY(list);
        if (how == QStringLiteral("click")) {
            // An item view gets its mouse events on its viewport, and rowRect() is measured there
            // too, so the click is sent to the viewport and not to the list itself.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
        } else {
            // The keys act on the current row, so that row must be set before the key is sent.
            list->setCurrentIndex(list->participants()->index(row));
            QTest::keyClick(list, how == QStringLiteral("return") ? Qt::Key_Return : Qt::Key_Space);
        }
        QCOMPARE(seen, opened);
    }

    // A primary contact known only by the address shows it once; a named one shows name and address.
    void thePersonPanelShowsTheAddressOnce_data() {
        QTest::addColumn<QJsonObject>("contact");
        QTest::addColumn<int>("addressLines");
        QTest::newRow("address only")
            << QJsonObject{{QStringLiteral("email"), QStringLiteral("ann@acme.test")},
                           {QStringLiteral("isPrimary"), true}}
            << 1;
        QTest::newRow("named") << QJsonObject{{QStringLiteral("email"), QStringLiteral("ann@acme.test")},
                                              {QStringLiteral("firstName"), QStringLiteral("Ann")},
                                              {QStringLiteral("isPrimary"), true}}
                               << 1;
    }
    void thePersonPanelShowsTheAddressOnce() {
        QFETCH(QJsonObject, contact);
        QFETCH(int, addressLines);
        const QJsonObject json{
            {QStringLiteral("deal"), QJsonObject{{QStringLiteral("dealId"), 7},
                                                 {QStringLiteral("title"), QStringLiteral("T")},
                                                 {QStringLiteral("stageId"), 10}}},
            {QStringLiteral("contacts"), QJsonArray{contact}}};
        DealSidebar sidebar(DealDetail::fromJson(json), {});
        int shown = 0;
        // Labels that shorten their text are asked for the full one, so the count does not depend
        // on the width. The comparison is for equality, so a longer line that merely contains the
        // address is not counted.
        for (QLabel* l : sidebar.panelBody(QStringLiteral("person"))->findChildren<QLabel*>()) {
            const QString text = qobject_cast<velmora::ElidedLabel*>(l)
                                     ? static_cast<velmora::ElidedLabel*>(l)->fullText()
                                     : l->text();
            if (text == QStringLiteral("ann@acme.test")) ++shown;
        }
        QCOMPARE(shown, addressLines);
    }

    // The stored source key never reaches the reader as it is stored.
    void theSourceSaysWhereTheDealCameFrom_data() {
        QTest::addColumn<QJsonObject>("deal");
        QTest::addColumn<QString>("cameFrom");
        // Builds a deal that has nothing but a source. The test adds the id, title and stage
        // afterwards, so a row needs to state just what matters to it.
        const auto sourced = [](const QString& source) {
            return QJsonObject{{QStringLiteral("source"), source}};
        };
        QTest::newRow("watch list") << sourced(QStringLiteral("watch list")) << QStringLiteral("Watch list");
        QTest::newRow("trade show") << sourced(QStringLiteral("trade-show")) << QStringLiteral("Trade show");
        QTest::newRow("mailshot click")
            << sourced(QStringLiteral("mailshot-click")) << QStringLiteral("Mailshot click");
        QTest::newRow("enquiry") << sourced(QStringLiteral("enquiry")) << QStringLiteral("Website enquiry");
        // The spaces around the key are removed before it is looked up, so " manual " is
        // recognised in the same way as "manual".
        QTest::newRow("by hand") << sourced(QStringLiteral(" manual ")) << QStringLiteral("Added manually");
        QTest::newRow("referral") << sourced(QStringLiteral("referral")) << QStringLiteral("Referral");
        QTest::newRow("import") << sourced(QStringLiteral("import")) << QStringLiteral("Imported");
        // A key without wording of its own is made readable: underscores and hyphens become spaces
        // and the first letter is raised, so partner_portal-form turns into "Partner portal form".
        QTest::newRow("unknown key spelled out")
            << sourced(QStringLiteral("partner_portal-form")) << QStringLiteral("Partner portal form");
        // Text that already reads as typed words is left alone. Treating it like a key would
        // remove the hyphen from "Stand 4 - Leeds".
        QTest::newRow("typed words kept")
            << sourced(QStringLiteral("Stand 4 - Leeds")) << QStringLiteral("Stand 4 - Leeds");
        QTest::newRow("imported from the other CRM")
            << sourced(QStringLiteral("pipedrive import")) << QStringLiteral("Imported from Pipedrive");
        // The deal has no source here, but the id kept from an import is enough to say where it
        // came from, so it must be looked at before falling back to "Created here".
        QTest::newRow("an import id alone")
            << QJsonObject{{QStringLiteral("pipedriveId"), QStringLiteral("881")}}
            << QStringLiteral("Imported from Pipedrive");
        QTest::newRow("no source") << QJsonObject{} << QStringLiteral("Created here");
        QTest::newRow("blank source") << sourced(QStringLiteral("  ")) << QStringLiteral("Created here");
    }
    void theSourceSaysWhereTheDealCameFrom() {
        QFETCH(QJsonObject, deal);
        QFETCH(QString, cameFrom);
        deal.insert(QStringLiteral("dealId"), 7);
        deal.insert(QStringLiteral("title"), QStringLiteral("T"));
        deal.insert(QStringLiteral("stageId"), 10);
        DealSidebar sidebar(DealDetail::fromJson(QJsonObject{{QStringLiteral("deal"), deal}}), {});
        auto* shown =
            sidebar.panelBody(QStringLiteral("source"))->findChild<QLabel*>(QStringLiteral("kv_Came from"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), cameFrom);
    }

    void theSidebarTellsWhatItHolds() {
        const QJsonObject json{
            {QStringLiteral("deal"),
             QJsonObject{{QStringLiteral("dealId"), 7},
                         {QStringLiteral("title"), QStringLiteral("T")},
                         {QStringLiteral("stageId"), 10},
                         {QStringLiteral("companyNumber"), QStringLiteral("01234567")},
                         {QStringLiteral("primaryEmail"), QStringLiteral("ann@acme.test")}}},
            {QStringLiteral("company"),
             QJsonObject{{QStringLiteral("companyNumber"), QStringLiteral("01234567")}}},
            {QStringLiteral("contacts"),
             QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("bo@acme.test")},
                                    {QStringLiteral("bounced"), true},
                                    {QStringLiteral("targetProspect"), true}}}},
            {QStringLiteral("history"), QJsonObject{{QStringLiteral("companyActivities"), 1}}}};
        DealSidebar sidebar(DealDetail::fromJson(json), {});
        const auto texts = [&](const QString& body) {
            QStringList out;
            for (QLabel* l : sidebar.panelBody(body)->findChildren<QLabel*>()) out << l->text();
            return out;
        };
        QVERIFY(texts(QStringLiteral("person"))
                    .contains(QStringLiteral(
                        "This deal names ann@acme.test, but we hold no contact record for them yet.")));
        // A count of one takes the singular "interaction". The heading also shows a count, checked
        // next, so the number can be read while the panel is closed.
        QVERIFY(texts(QStringLiteral("history"))
                    .contains(QStringLiteral("1 recorded interaction with this company")));
        QVERIFY(
            sidebar.heading(QStringLiteral("history"))->findChild<QLabel*>(QStringLiteral("count_history")));
        auto* participants = sidebar.panelBody(QStringLiteral("participants"))
                                 ->findChild<DealParticipantsView*>(QStringLiteral("participantsList"));
        QVERIFY(participants);
        const QModelIndex bo = participants->participants()->index(0);
        // Bo is marked both as bounced and as a target prospect, but the row has one mark. The
        // warning not to e-mail is the one shown, so it takes precedence over the other.
        QCOMPARE(bo.data(DealParticipantsModel::MarkRole).toString(), QStringLiteral("doNotEmail"));
        QCOMPARE(bo.data(DealParticipantsModel::MarkToolTipRole).toString(),
                 QStringLiteral("Bounced — do not email"));
        // The tooltip is the mark's, over the mark only.
        sidebar.resize(360, 900);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // The delegate works out the place of the mark from the rectangle in this option, so the
        // row's real rectangle has to be filled in before markRect() is asked.
        QStyleOptionViewItem option;
        option.rect = participants->rowRect(0);
        auto* delegate = qobject_cast<DealParticipantDelegate*>(participants->itemDelegate());
        const QRect mark = delegate->markRect(option, bo);
        QVERIFY(mark.isValid());
        // The event carries the same point twice, in the viewport's coordinates and in the
        // screen's. Aiming at the middle of the mark is what should make the tooltip appear.
        QHelpEvent over(QEvent::ToolTip, mark.center(), participants->viewport()->mapToGlobal(mark.center()));
        QVERIFY(delegate->helpEvent(&over, participants, option, bo));
        // QToolTip::text() is empty while no tooltip is visible, so the check is retried to give
        // the tooltip time to appear.
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Bounced — do not email"));
    }
};

// Supplies main() with a QApplication, which the widgets here need, and runs the private slots. As
// the class with Q_OBJECT is defined in a .cpp file, its generated moc code has to be included
// after it, as the last line does.
QTEST_MAIN(TstDealSheets)
#include "tst_deal_sheets.moc"
