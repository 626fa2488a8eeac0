// The duplicate companies screen against the fake backend: the band counts and filters, the empty
// texts, search through a chosen target, pairs that share a duplicate, the dry run, confirmation
// and merge (and what is never sent), and the target sheet's search.
#include "admin_env.h"

#include "core/diagnostics/spawn.h"
#include "core/widgets/state_view.h"
#include "features/admin/duplicates/duplicate_companies_screen.h"
#include "features/admin/duplicates/duplicate_pair_delegate.h"
#include "features/admin/duplicates/held_company_rows.h"
#include "features/admin/duplicates/merge_confirm_dialog.h"
#include "features/admin/duplicates/pick_merge_target_sheet.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using Action = DuplicatePairDelegate::Action;

namespace {

// Feeds the duplicates screen made-up suggestions from a fake backend and checks what it lists,
// asks and sends. Most tests go through openScreen, which loads the pairs and clears the request
// log, and then click the spot where the delegate places an action. A merge takes two posts to the
// same route, a dry run and then the real one, with a question between them that is answered from
// a queue or by pressing the dialog's own buttons. The last tests open the target sheet by itself.
// The sheet's search delay and the queued answers outlive a test, so init sets both afresh.
QJsonObject pair(const QString& from, const QString& fromName, const QString& to, const QString& toName,
                 const QString& confidence, int score, int fromContacts = 0, const QStringList& emails = {}) {
    return {{u"fromNumber"_s, from},
            {u"fromName"_s, fromName},
            {u"fromContacts"_s, fromContacts},
            {u"toNumber"_s, to},
            {u"toName"_s, toName},
            {u"toContacts"_s, 4},
            {u"score"_s, score},
            {u"confidence"_s, confidence},
            {u"reasons"_s, QJsonArray{u"Same email domain"_s}},
            {u"sharedEmails"_s, QJsonArray::fromStringList(emails)},
            {u"sharedDomains"_s, QJsonArray{u"acme.test"_s}}};
}

// Five pairs: two high (one without contacts), one medium, two low sharing one duplicate.
QJsonArray fivePairs() {
    // Scores fall from 90 to 9 in list order, and tests rely on that order. The duplicates hold 3,
    // 0, 1, 2 and 2 contacts, which decides the contacts filter and the contacts sort.
    return {pair(u"XX00000001"_s, u"Acme Group"_s, u"01234567"_s, u"ACME LIMITED"_s, u"high"_s, 90, 3,
                 {u"a@acme.test"_s, u"b@acme.test"_s}),
            pair(u"XX00000002"_s, u"Beta UK"_s, u"02345678"_s, u"BETA LIMITED"_s, u"high"_s, 80, 0),
            pair(u"XX00000003"_s, u"Gamma Holdings"_s, u"03456789"_s, u"GAMMA LTD"_s, u"medium"_s, 50, 1,
                 {u"one@gamma.test"_s}),
            pair(u"XX00000004"_s, u"Delta"_s, u"04567890"_s, u"DELTA PLC"_s, u"low"_s, 10, 2),
            pair(u"XX00000004"_s, u"Delta"_s, u"05678901"_s, u"DELTA SERVICES LTD"_s, u"low"_s, 9, 2)};
}

// `moved` is pasted in as raw JSON, so it must be a complete object such as {"deal":1}. The
// winner's name is always "W Ltd", unlike any suggested name, which shows whether a message took
// its name from the reply.
QByteArray mergeReply(const QString& loser, const QString& winner, const QString& moved) {
    return u"{\"loser\":\"%1\",\"winner\":\"%2\",\"loserName\":\"L\",\"winnerName\":\"W Ltd\","
           "\"moved\":%3,\"droppedDuplicates\":{}}"_s.arg(loser, winner, moved)
               .toUtf8();
}

// Builds the result through the real reply parser, so the text tests cover reading the counts as
// well as wording them. Both arguments are raw JSON objects; leaving out `dropped` means no
// duplicates were dropped.
CompanyMergeResult result(const QString& moved, const QString& dropped = u"{}"_s) {
    return CompanyMergeResult::fromReply(
        u"{\"loser\":\"XX00000009\",\"winner\":\"01234567\",\"loserName\":\"Acme\",\"winnerName\":\"ACME "
        u"LTD\","
        "\"moved\":%1,\"droppedDuplicates\":%2}"_s.arg(moved, dropped)
            .toUtf8());
}

// The visibility check passes over a sheet that is closed but not yet deleted, which may still be
// among the top-level widgets.
PickMergeTargetSheet* openSheet() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<PickMergeTargetSheet*>(w); s && s->isVisible()) return s;
    return nullptr;
}

}  // namespace

class TstAdminDuplicates : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;

    // Returns null when the load does not finish within five seconds, so callers check the pointer
    // first. Popping the navigator deletes the screen, as closingMidMergeShowsNothing relies on.
    DuplicateCompaniesScreen* openScreen(const QJsonArray& pairs) {
        env->backend.onJson("GET", u"/companies/merge-suggestions"_s, QJsonObject{{u"suggestions"_s, pairs}});
        auto* screen = new DuplicateCompaniesScreen();
        // The spy is attached before the push, so the end of the load cannot slip by unseen.
        QSignalSpy loaded(screen->controller(), &DuplicateCompaniesController::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        // Forgets the load's own request. From here on, an empty request list means the screen has
        // sent nothing because of the test's actions.
        env->backend.clearRequests();
        return screen;
    }

    // The row of the first pair on show with this duplicate's number; -1 when none.
    static int rowOf(DuplicateCompaniesScreen* s, const QString& from) {
        // Rows count only what the filters leave on show, so a row found before a search, a band
        // change or a dismissal may afterwards belong to another pair. Two pairs share XX00000004;
        // the upper one is found.
        for (int r = 0; r < s->model()->rowCount(); ++r)
            if (s->model()->index(r).data(DuplicatePairsModel::FromNumberRole).toString() == from) return r;
        return -1;
    }

    // Clicks an action the way a user does, at the centre of the rectangle the delegate reports
    // for it. There is no button widget to press, because the delegate lays the actions out inside
    // the list row.
    static void click(DuplicateCompaniesScreen* s, int row, Action action) {
        const QModelIndex index = s->model()->index(row);
        // Scrolling must come before visualRect is read: for a row outside the view the rectangle
        // would lie outside the viewport and the click would miss.
        s->listView()->scrollTo(index);
        const QRect at = s->delegate()->actionRect(index, s->listView()->visualRect(index), action);
        // A failed check here leaves only this helper. The calling test carries on, although it is
        // already marked as failed.
        QVERIFY(!at.isEmpty());
        QTest::mouseClick(s->listView()->viewport(), Qt::LeftButton, {}, at.center());
    }

    // Keeps the order on show and lists a number twice when two visible pairs share it.
    static QStringList shownFrom(DuplicateCompaniesScreen* s) {
        QStringList out;
        for (int r = 0; r < s->model()->rowCount(); ++r)
            out.append(s->model()->index(r).data(DuplicatePairsModel::FromNumberRole).toString());
        return out;
    }

    static QString bandText(DuplicateCompaniesScreen* s, const QString& band) {
        return s->bandChip(band)->text();
    }

    // Picks `company` as the target of the pair on `row` through the sheet.
    void chooseThroughSheet(DuplicateCompaniesScreen* s, int row, const QJsonObject& company) {
        // The reply is set before the click because the sheet searches by itself on opening when
        // the name it starts with has two or more characters. No typing is needed, and the search
        // delay plays no part.
        env->backend.onJson("GET", u"/companies/held-search"_s,
                            QJsonObject{{u"companies"_s, QJsonArray{company}}});
        // The signal also comes when the screen refuses the choice, so the same helper serves the
        // refusal test. Waiting for it ensures the screen has dealt with the choice before the
        // caller looks.
        QSignalSpy picked(s, &DuplicateCompaniesScreen::pickFinished);
        click(s, row, Action::choose);
        QTRY_VERIFY(openSheet());
        PickMergeTargetSheet* sheet = openSheet();
        QTRY_COMPARE(sheet->face(), u"results"_s);
        sheet->choose(0);
        QVERIFY(picked.wait(5000));
    }

private slots:
    void init() {
        env = std::make_unique<AdminEnv>();
        QVERIFY(env->start());
        // Several sheet tests set this delay to an hour or to 60 ms. It is static, so without this
        // line their value would carry over into whichever test runs next.
        PickMergeTargetSheet::setSearchDelay(std::chrono::milliseconds(350));
        velmora::DialogAnswers::clear();
    }
    void cleanup() {
        // An answer that was queued but never asked for would otherwise reply to a dialog in a
        // later test.
        velmora::DialogAnswers::clear();
        env.reset();
    }

    // The figures on the band chips count every pair not yet dismissed, whatever the search and
    // the contacts filter hide. Only a dismissal lowers them.
    void bandCountsIgnoreSearchAndContactsAndDropOnDismiss() {
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        // Watches the model through the filter changes and the dismissal below, and fails the test
        // if its row signals and its contents disagree.
        QAbstractItemModelTester tester(s->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(bandText(s, u"high"_s), u"High confidence (2)"_s);
        QCOMPARE(bandText(s, u"medium"_s), u"Medium (1)"_s);
        QCOMPARE(bandText(s, u"low"_s), u"Low (2)"_s);
        QCOMPARE(s->shownLabel()->text(), u"5 shown"_s);
        QCOMPARE(shownFrom(s), (QStringList{u"XX00000001"_s, u"XX00000002"_s, u"XX00000003"_s,
                                            u"XX00000004"_s, u"XX00000004"_s}));

        // Only the Gamma pair matches, regardless of letter case, and its one contact lets it
        // through the contacts filter as well.
        QTest::keyClicks(s->searchField(), u"gamma"_s);
        s->hasContactsChip()->click();
        QCOMPARE(shownFrom(s), QStringList{u"XX00000003"_s});
        QCOMPARE(bandText(s, u"high"_s), u"High confidence (2)"_s);
        QCOMPARE(bandText(s, u"low"_s), u"Low (2)"_s);

        s->searchField()->clear();
        QCOMPARE(s->shownLabel()->text(), u"4 shown"_s);  // the contactless high pair stays out
        click(s, rowOf(s, u"XX00000001"_s), Action::notSame);
        QCOMPARE(bandText(s, u"high"_s), u"High confidence (1)"_s);
        QCOMPARE(bandText(s, u"medium"_s), u"Medium (1)"_s);
        // Dismissing a pair is remembered by the screen alone; the server is not told.
        QVERIFY(env->backend.requests().isEmpty());
    }

    // "N shown" keeps its place and size whatever the filters leave on show: it never moves among
    // the chips as its figure changes, at a wide or a narrow window.
    void theShownCountKeepsItsPlace_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("700") << 700;
    }
    void theShownCountKeepsItsPlace() {
        QFETCH(int, width);
        env->window->resize(width, 760);
        QJsonArray pairs;
        // Pairs 1 to 4 are high, 5 to 8 medium and 9 to 12 low. The contacts are i % 3, so pairs
        // 3, 6, 9 and 12 have none. The filtered counts below follow from these two rules.
        for (int i = 1; i <= 12; ++i)
            pairs.append(pair(u"XX%1"_s.arg(i, 8, 10, QLatin1Char('0')), u"Firm %1"_s.arg(i),
                              u"%1"_s.arg(i, 8, 10, QLatin1Char('0')), u"FIRM %1 LTD"_s.arg(i),
                              i <= 4   ? u"high"_s
                              : i <= 8 ? u"medium"_s
                                       : u"low"_s,
                              100 - i, i % 3));
        DuplicateCompaniesScreen* s = openScreen(pairs);
        QVERIFY(s);
        QLabel* shown = s->shownLabel();
        QTRY_VERIFY(shown->isVisible());
        // Measured in the screen's coordinates together with the size, so a shift of a parent
        // layout is noticed as well as one of the label itself.
        const auto place = [s, shown] { return QRect(shown->mapTo(s, QPoint(0, 0)), shown->size()); };
        const QRect first = place();
        QCOMPARE(shown->text(), u"12 shown"_s);
        QVERIFY(!first.intersects(
            QRect(s->hasContactsChip()->mapTo(s, QPoint(0, 0)), s->hasContactsChip()->size())));
        QTest::keyClicks(s->searchField(), u"Firm 1"_s);  // 1, 10, 11, 12
        QTRY_COMPARE(shown->text(), u"4 shown"_s);
        QCOMPARE(place(), first);
        // Of pairs 1, 10, 11 and 12 the contacts filter removes 12, and switching off the low band
        // removes 10 and 11. That leaves pair 1.
        s->hasContactsChip()->click();
        s->bandChip(u"low"_s)->click();
        QTRY_COMPARE(shown->text(), u"1 shown"_s);
        QCOMPARE(place(), first);
        // Without the search, the high and medium bands offer pairs 1 to 8. Pairs 3 and 6 have no
        // contacts, so six remain.
        s->searchField()->clear();
        QTRY_COMPARE(shown->text(), u"6 shown"_s);
        QCOMPARE(place(), first);
        // The label is at least as wide as its longest text here, so keeping its place was not
        // achieved by cutting the figure.
        QVERIFY(shown->width() >= shown->fontMetrics().horizontalAdvance(u"12 shown"_s));
    }

    void sortsReorderAtOnce_data() {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("names");
        // The contacts run 3, 2, 2, 1, 0. The expected names are the duplicates' names, not those
        // of the companies they would merge into.
        QTest::newRow("most contacts")
            << 1 << QStringList{u"Acme Group"_s, u"Delta"_s, u"Delta"_s, u"Gamma Holdings"_s, u"Beta UK"_s};
        QTest::newRow("name A-Z") << 2
                                  << QStringList{u"Acme Group"_s, u"Beta UK"_s, u"Delta"_s, u"Delta"_s,
                                                 u"Gamma Holdings"_s};
    }
    void sortsReorderAtOnce() {
        QFETCH(int, sort);
        QFETCH(QStringList, names);
        QJsonArray pairs = fivePairs();
        // Lower-cased comparison: "acme" sorts before "Beta".
        QJsonObject first = pairs[0].toObject();
        first[u"fromName"_s] = u"Acme Group"_s;
        pairs[0] = first;
        DuplicateCompaniesScreen* s = openScreen(pairs);
        QVERIFY(s);
        s->sortBox()->setCurrentIndex(sort);
        QStringList shown;
        // The model is read straight after the index changes, with no wait, so the new order has
        // to be in place by the time setCurrentIndex returns.
        for (int r = 0; r < s->model()->rowCount(); ++r) shown.append(s->model()->index(r).data().toString());
        QCOMPARE(shown, names);
    }

    // Tells two kinds of emptiness apart. With no suggestions at all the state view shows its
    // empty face; when filters or dismissals leave nothing, a label takes the list's place and its
    // text depends on the cause.
    void emptyTexts() {
        DuplicateCompaniesScreen* none = openScreen({});
        QVERIFY(none);
        QCOMPARE(none->stateView()->face(), StateFace::empty);
        // The text may be a named label inside the current widget or the current widget itself;
        // either will do.
        auto* text = none->stateView()->currentWidget()->findChild<QLabel*>(u"duplicatesNone"_s);
        if (!text) text = qobject_cast<QLabel*>(none->stateView()->currentWidget());
        QVERIFY(text);
        QVERIFY(text->text().startsWith(u"No likely duplicates found.\n\nEvery company"_s));

        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        // A search with no hits names the search, not the bands.
        QTest::keyClicks(s->searchField(), u"zzz"_s);
        QTRY_VERIFY(s->emptyLabel()->isVisible());
        QCOMPARE(s->emptyLabel()->text(), u"Nothing matches “zzz”."_s);
        s->searchField()->clear();
        QTRY_VERIFY(!s->emptyLabel()->isVisible());
        // The bands start switched on, so one click on each turns all of them off. The search is
        // empty by now, so the text blames the confidence levels.
        for (const QString& band : DuplicateCompaniesController::bands()) s->bandChip(band)->click();
        QVERIFY(s->emptyLabel()->isVisible());
        QVERIFY(!s->listView()->isVisible());
        QCOMPARE(s->emptyLabel()->text(), u"Nothing matches the selected confidence levels."_s);
        // With only the medium band on, row 0 is its single pair. Dismissing it empties the list,
        // and the text changes from the filters to the count for this session.
        s->bandChip(u"medium"_s)->click();
        click(s, 0, Action::notSame);
        QVERIFY(s->emptyLabel()->isVisible());
        QCOMPARE(s->emptyLabel()->text(), u"All done — 1 merged or dismissed this session."_s);
        QCOMPARE(s->bandChip(u"medium"_s)->text(), u"Medium (0)"_s);
    }

    // A chosen target and a dismissal both belong to the duplicate's number, not to one pair, so
    // acting on one of the two Delta rows changes both.
    void pairsWithOneDuplicateAreHiddenAndRetargetedTogether() {
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        const QJsonObject held{{u"companyNumber"_s, u"09876543"_s},
                               {u"companyName"_s, u"DELTA HOLDINGS LIMITED"_s},
                               {u"contactCount"_s, 7}};
        chooseThroughSheet(s, rowOf(s, u"XX00000004"_s), held);
        // Goes through all rows instead of only the one that was clicked, because the second Delta
        // pair must have taken over the chosen target too.
        for (int r = 0; r < s->model()->rowCount(); ++r) {
            const QModelIndex i = s->model()->index(r);
            if (i.data(DuplicatePairsModel::FromNumberRole).toString() != u"XX00000004"_s) continue;
            QCOMPARE(i.data(DuplicatePairsModel::TargetNumberRole).toString(), u"09876543"_s);
            const QStringList texts = DuplicatePairDelegate::shownTexts(i);
            QVERIFY(texts.contains(u"YOUR CHOICE"_s));
            QVERIFY(texts.contains(u"09876543 · 7 contacts"_s));
            QVERIFY(texts.contains(u"Change"_s));
            QVERIFY(!texts.contains(u"Same email domain"_s));  // the reasons go with the suggestion
            QVERIFY(!texts.contains(u"Shared email domain"_s));
        }
        // Part of the chosen target's number finds both pairs.
        QTest::keyClicks(s->searchField(), u"987654"_s);
        // "987654" is part of 09876543 but of neither suggested target, 04567890 or 05678901. The
        // hits therefore show that the search looks at the chosen company.
        QCOMPARE(shownFrom(s), (QStringList{u"XX00000004"_s, u"XX00000004"_s}));
        s->searchField()->clear();

        click(s, rowOf(s, u"XX00000004"_s), Action::notSame);
        QCOMPARE(rowOf(s, u"XX00000004"_s), -1);
        QCOMPARE(s->bandChip(u"low"_s)->text(), u"Low (0)"_s);
        // Two pairs have gone but the count is 1, because it counts hidden duplicates rather than
        // pairs.
        QCOMPARE(s->controller()->hiddenCount(), 1);
    }

    void choosingTheDuplicateItselfIsRefused_data() {
        QTest::addColumn<QString>("number");
        QTest::newRow("same") << u"XX00000002"_s;
        QTest::newRow("other case and blanks") << u" xx00000002 "_s;
    }
    // The chosen number is compared with the duplicate's without regard to letter case or outer
    // blanks. After a refusal no override is stored and the suggested target stands, so the pair
    // cannot be merged into itself.
    void choosingTheDuplicateItselfIsRefused() {
        QFETCH(QString, number);
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        chooseThroughSheet(s, rowOf(s, u"XX00000002"_s),
                           {{u"companyNumber"_s, number}, {u"companyName"_s, u"Beta UK"_s}});
        QCOMPARE(env->snack(), u"That is the same record — pick a different company."_s);
        QVERIFY(!s->controller()->hasOverride(u"XX00000002"_s));
        QCOMPARE(s->model()
                     ->index(rowOf(s, u"XX00000002"_s))
                     .data(DuplicatePairsModel::TargetNumberRole)
                     .toString(),
                 u"02345678"_s);
    }

    void aPairWithoutTargetCannotMerge() {
        DuplicateCompaniesScreen* s =
            openScreen({pair(u"XX00000007"_s, u"Orphan"_s, QString(), QString(), u"low"_s, 1)});
        QVERIFY(s);
        const QModelIndex i = s->model()->index(0);
        QVERIFY(DuplicatePairDelegate::shownTexts(i).contains(u"No company chosen yet"_s));
        QVERIFY(!DuplicatePairDelegate::isEnabled(i, Action::merge));
        QVERIFY(DuplicatePairDelegate::isEnabled(i, Action::choose));
        // The merge action still has a rectangle while disabled, so the click lands on it.
        // Handling the pending events gives a request started by mistake the chance to show up
        // before the check.
        click(s, 0, Action::merge);
        QCoreApplication::processEvents();
        QVERIFY(env->backend.requests().isEmpty());
    }

    void cardTexts() {
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        const QStringList one =
            DuplicatePairDelegate::shownTexts(s->model()->index(rowOf(s, u"XX00000003"_s)));
        // The first seven texts are compared in order: band, contacts, the duplicate's name and
        // number, then the target. The 4 contacts are the target's figure, which the pair helper
        // sets the same for every pair.
        QCOMPARE(one.mid(0, 7),
                 (QStringList{u"MEDIUM"_s, u"1 contact"_s, u"Gamma Holdings"_s, u"XX00000003"_s,
                              u"merge into"_s, u"GAMMA LTD"_s, u"03456789 · 4 contacts"_s}));
        // Gamma shares one address, so the heading is in the singular and a note beginning "Only
        // one person" appears. The Acme pair below shares two, which gives the plural heading and
        // no note.
        QVERIFY(one.contains(u"The shared contact"_s));
        QVERIFY(one.contains(u"one@gamma.test"_s));
        QVERIFY(one.contains(u"acme.test"_s));
        QVERIFY(std::any_of(one.begin(), one.end(),
                            [](const QString& t) { return t.startsWith(u"Only one person"_s); }));
        const QStringList two =
            DuplicatePairDelegate::shownTexts(s->model()->index(rowOf(s, u"XX00000001"_s)));
        QVERIFY(two.contains(u"Shared contacts"_s));
        QVERIFY(two.contains(u"3 contacts"_s));
        QVERIFY(std::none_of(two.begin(), two.end(),
                             [](const QString& t) { return t.startsWith(u"Only one person"_s); }));
    }

    void confirmationLines_data() {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QStringList>("lines");
        const QString from = u"“Acme” (XX00000009)"_s;
        const QString arrow = u"     ↓  everything moves into"_s;
        const QString to = u"“ACME LTD” (01234567)"_s;
        const QString foot =
            u"This cannot be undone by editing. The duplicate record is kept, flagged as merged, so the trail survives."_s;
        // A kind with a count of 0 counts as nothing to move, just like a missing kind. With
        // nothing dropped, the line about exact duplicates is left out rather than shown with a
        // zero.
        QTest::newRow("nothing to move, nothing dropped")
            << u"{\"deal\":0}"_s << u"{}"_s
            << QStringList{
                   from, arrow, to,
                   u"Nothing to move — the duplicate holds no records of its own. It will simply be marked as merged."_s,
                   foot};
        // The heading adds up 3 + 2 = 5, and the kinds are listed largest first, whatever their
        // order in the reply. A kind the program has no wording for is shown with its underscores
        // turned into spaces.
        QTest::newRow("one dropped, unknown kind")
            << u"{\"odd_new_kind\":2,\"company_contact\":3}"_s << u"{\"deal\":1}"_s
            << QStringList{
                   from,
                   arrow,
                   to,
                   u"5 records will move:\n   •  3 contacts\n   •  2 odd new kind"_s,
                   u"1 exact duplicate will be dropped (the surviving company already has it) — nothing is lost."_s,
                   foot};
        // One record takes the singular in both the heading and the kind. The dropped duplicates
        // are summed over their kinds, 1 + 1 = 2, and take the plural.
        QTest::newRow("one record of one kind, two dropped")
            << u"{\"company_activity\":1}"_s << u"{\"deal\":1,\"lead\":1}"_s
            << QStringList{
                   from,
                   arrow,
                   to,
                   u"1 record will move:\n   •  1 history entry"_s,
                   u"2 exact duplicates will be dropped (the surviving company already has them) — nothing is lost."_s,
                   foot};
    }
    void confirmationLines() {
        QFETCH(QString, moved);
        QFETCH(QString, dropped);
        QFETCH(QStringList, lines);
        QCOMPARE(MergeConfirmDialog::lines(result(moved, dropped)), lines);
    }

    // The kinds get counts from 1 to 12. The ten largest are listed, 12 down to 3, while the
    // heading still gives the full total of 78, including the two kinds left out.
    void confirmationListsOnlyTheTenLargestKinds() {
        QStringList kinds{u"company_contact"_s,
                          u"contact_email_event"_s,
                          u"contact_list_member"_s,
                          u"company_activity"_s,
                          u"deal"_s,
                          u"lead"_s,
                          u"lead_signal"_s,
                          u"company_sic"_s,
                          u"watchlist_entry"_s,
                          u"filing"_s,
                          u"document"_s,
                          u"pipedrive_org_link"_s};
        QStringList parts;
        for (int i = 0; i < kinds.size(); ++i) parts.append(u"\"%1\":%2"_s.arg(kinds[i]).arg(i + 1));
        const QStringList lines = MergeConfirmDialog::lines(result(u"{"_s + parts.join(u',') + u"}"_s));
        const QStringList moved = lines.at(3).split(u'\n');
        QCOMPARE(moved.size(), 11);
        QCOMPARE(moved.first(), u"78 records will move:"_s);
        QCOMPARE(moved.at(1), u"   •  12 Pipedrive links"_s);
        QCOMPARE(moved.last(), u"   •  3 contact-list memberships"_s);
        // The dialog shows those lines as plain text.
        MergeConfirmDialog dialog(env->window.get(), result(u"{\"deal\":1}"_s));
        QStringList shown;
        for (QLabel* l : dialog.findChildren<QLabel*>(u"mergeLine"_s)) {
            // Company names go into these lines. As plain text, any markup characters in a name
            // are shown as they are instead of being read as formatting.
            QCOMPARE(l->textFormat(), Qt::PlainText);
            shown.append(l->text());
        }
        QCOMPARE(shown, MergeConfirmDialog::lines(result(u"{\"deal\":1}"_s)));
    }

    // The figure is the sum over all kinds, so 1 deal and 2 leads make 3 records. Only a sum of
    // exactly 1 takes the singular; 0 takes the plural.
    void mergedMessage_data() {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("message");
        QTest::newRow("one") << u"{\"deal\":1}"_s << u"Merged into ACME LTD — 1 record moved."_s;
        QTest::newRow("none") << u"{}"_s << u"Merged into ACME LTD — 0 records moved."_s;
        QTest::newRow("several") << u"{\"deal\":1,\"lead\":2}"_s
                                 << u"Merged into ACME LTD — 3 records moved."_s;
    }
    void mergedMessage() {
        QFETCH(QString, moved);
        QFETCH(QString, message);
        QCOMPARE(DuplicateCompaniesScreen::mergedMessage(result(moved)), message);
    }

    void mergeRunsADryRunThenMergesOnYes() {
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        // The reply repeats the numbers it was sent and is held back for 150 ms, long enough for
        // the checks below to find the pair busy.
        env->backend.handle("POST", u"/companies/merge"_s, [](const FakeRequest& r) {
            const QJsonObject body = r.json().toObject();
            return FakeReply::text(mergeReply(body[u"loser"_s].toString(), body[u"winner"_s].toString(),
                                              u"{\"company_contact\":2}"_s),
                                   200, "application/json")
                .after(std::chrono::milliseconds(150));
        });
        // Queued before the click, so the question is answered with yes as soon as it is asked and
        // no dialog has to be operated.
        velmora::DialogAnswers::setNextAnswer(true);
        QSignalSpy done(s, &DuplicateCompaniesScreen::mergeFinished);
        const int row = rowOf(s, u"XX00000003"_s);
        click(s, row, Action::merge);
        // The pair's actions wait while its dry run runs: a second click sends nothing more.
        QTRY_VERIFY(s->controller()->isBusy(u"XX00000003"_s));
        QVERIFY(!DuplicatePairDelegate::isEnabled(s->model()->index(row), Action::notSame));
        click(s, row, Action::merge);
        click(s, row, Action::notSame);
        QVERIFY(done.wait(5000));
        // Three clicks lead to one finished merge, as the second and third fell on actions that
        // were disabled at that moment.
        QCOMPARE(done.size(), 1);
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Merge these companies?"_s);
        const QList<FakeRequest> sent = env->backend.requestsTo("POST", u"/companies/merge"_s);
        // Both posts go to the same route and differ in the dryRun flag. The pair's own duplicate
        // is the loser and its target the winner.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(
            sent[0].json().toObject(),
            (QJsonObject{{u"loser"_s, u"XX00000003"_s}, {u"winner"_s, u"03456789"_s}, {u"dryRun"_s, true}}));
        QCOMPARE(sent[1].json().toObject()[u"dryRun"_s], QJsonValue(false));
        QCOMPARE(rowOf(s, u"XX00000003"_s), -1);
        // The name comes from the server's reply, not from the suggestion, which calls the company
        // GAMMA LTD.
        QCOMPARE(env->snack(), u"Merged into W Ltd — 2 records moved."_s);
        QCOMPARE(s->controller()->hiddenCount(), 1);
        QVERIFY(!env->sent().contains(u"GET /companies/merge-suggestions"_s));  // no reload
    }

    // Without an answer at hand the dialog that opened for the dry run becomes the question: the
    // question's lines as the confirm dialog shows them, "Cancel" focused before "Merge", and
    // "Merge" merges.
    void theCheckingDialogBecomesTheQuestion() {
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        const QString moved = u"{\"company_contact\":2,\"deal\":1}"_s;
        env->backend.handle("POST", u"/companies/merge"_s, [moved](const FakeRequest& r) {
            const QJsonObject body = r.json().toObject();
            return FakeReply::text(
                mergeReply(body[u"loser"_s].toString(), body[u"winner"_s].toString(), moved), 200,
                "application/json");
        });
        QSignalSpy done(s, &DuplicateCompaniesScreen::mergeFinished);
        click(s, rowOf(s, u"XX00000001"_s), Action::merge);
        MergeCheckingDialog* dialog = nullptr;
        // The dialog is looked up again at each try, since it may not exist yet at the first one.
        // It counts as ready once the dry run's reply has ended the checking state.
        QTRY_VERIFY((dialog = s->findChild<MergeCheckingDialog*>()) && dialog->isVisible() &&
                    !dialog->isChecking());
        QPushButton* merge = nullptr;
        QTRY_VERIFY((merge = dialog->findChild<QPushButton*>(u"mergeConfirm"_s)) && merge->isVisible());
        QCOMPARE(merge->text(), u"Merge"_s);
        auto* cancel = dialog->findChild<QPushButton*>(u"mergeCheckCancel"_s);
        QVERIFY(cancel && cancel->isVisible());
        QCOMPARE(cancel->text(), u"Cancel"_s);
        // Focus rests on Cancel, so pressing Enter without reading does not start a merge that
        // cannot be undone.
        QTRY_VERIFY(cancel->hasFocus());
        QVERIFY(cancel->x() < merge->x());
        QVERIFY(dialog->failure().isEmpty());
        // The same lines, styled the same, as the confirm dialog built at once.
        const QByteArray reply = mergeReply(u"XX00000001"_s, u"01234567"_s, moved);
        const CompanyMergeResult dryRun = CompanyMergeResult::fromReply(reply);
        // Serves as the pattern to compare with: it is built from the same reply and is never
        // shown. Its lines and styling must equal those of the dialog that changed in place.
        MergeConfirmDialog direct(env->window.get(), dryRun);
        const QList<QLabel*> shown = dialog->findChildren<QLabel*>(u"mergeLine"_s);
        const QList<QLabel*> expected = direct.findChildren<QLabel*>(u"mergeLine"_s);
        // The lengths are compared first, so the loop below cannot read past the end of the
        // shorter list.
        QCOMPARE(shown.size(), expected.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QCOMPARE(shown[i]->text(), expected[i]->text());
            QVERIFY(shown[i]->isVisible());
            QCOMPARE(shown[i]->styleSheet(), expected[i]->styleSheet());
            QCOMPARE(shown[i]->property("velmoraTone"), expected[i]->property("velmoraTone"));
            QCOMPARE(shown[i]->property("velmoraText"), expected[i]->property("velmoraText"));
        }
        QCOMPARE(dialog->maximumWidth(), direct.maximumWidth());
        // No answer was queued, so nothing is merged until the button itself is pressed.
        merge->click();
        QVERIFY(done.wait(5000));
        const QList<FakeRequest> sent = env->backend.requestsTo("POST", u"/companies/merge"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].json().toObject()[u"dryRun"_s], QJsonValue(false));
        QCOMPARE(rowOf(s, u"XX00000001"_s), -1);
    }

    // The question the checking dialog turns into grows to show every line whole, long names and
    // ten kinds of records included, on a wide and a narrow window in every theme: nothing cut,
    // nothing left to scroll to.
    void theMergeQuestionShowsWhole_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("width");
        // Four themes at two widths give eight rows. Each theme may bring its own fonts and
        // spacing, so a text that fits in one can be cut in another.
        for (const auto& [mode, name] : {std::pair{velmora::VelmoraThemeMode::light, "Light"},
                                         std::pair{velmora::VelmoraThemeMode::dark, "Dark"},
                                         std::pair{velmora::VelmoraThemeMode::classic, "Classic"},
                                         std::pair{velmora::VelmoraThemeMode::highContrast, "High Contrast"}})
            for (const int width : {1280, 700})
                QTest::addRow("%s at %d px", name, width) << int(mode) << width;
    }
    void theMergeQuestionShowsWhole() {
        QFETCH(int, mode);
        QFETCH(int, width);
        velmora::VelmoraThemeService& themes = velmora::VelmoraThemeService::instance();
        // The theme service is one object for the whole program, so the mode is noted here and put
        // back before the final check.
        const velmora::VelmoraThemeMode before = themes.mode();
        themes.setMode(velmora::VelmoraThemeMode(mode));
        const QSize windowBefore = env->window->size();
        env->window->resize(width, 800);
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        // Eleven kinds, one more than the question lists, so the list of kinds has its full ten
        // entries. The watch-list entry, with a count of 1, is the one left out.
        const QString moved =
            u"{\"company_contact\":212,\"deal\":31,\"lead\":17,\"activity\":940,\"document\":12,"
            "\"note\":55,\"contact_list_member\":8,\"engagement_event\":1300,\"group_member\":3,"
            "\"watchlist_entry\":1,\"company_activity\":44}"_s;
        env->backend.handle("POST", u"/companies/merge"_s, [moved](const FakeRequest& r) {
            const QJsonObject body = r.json().toObject();
            // The ready-made reply is parsed back into an object so that its short names can be
            // replaced with very long ones that have to wrap.
            QJsonObject reply = QJsonDocument::fromJson(mergeReply(body[u"loser"_s].toString(),
                                                                   body[u"winner"_s].toString(), moved))
                                    .object();
            reply[u"loserName"_s] = u"Northern Lights Renewable Energy Consultancy Services (Holdings) Ltd"_s;
            reply[u"winnerName"_s] =
                u"NORTHERN LIGHTS RENEWABLE ENERGY CONSULTANCY SERVICES (HOLDINGS) LIMITED"_s;
            reply[u"droppedDuplicates"_s] = QJsonObject{{u"company_contact"_s, 4}};
            return FakeReply::json(reply);
        });
        click(s, rowOf(s, u"XX00000001"_s), Action::merge);
        MergeCheckingDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = s->findChild<MergeCheckingDialog*>()) && dialog->isVisible() &&
                    !dialog->isChecking());
        QCoreApplication::processEvents();
        auto* scroll = dialog->findChild<QScrollArea*>();
        QVERIFY(scroll);
        const QList<QLabel*> lines = dialog->findChildren<QLabel*>(u"mergeLine"_s);
        QVERIFY(lines.size() >= 5);
        // Collects every problem as text and gives an empty string when all is well. A failed run
        // thus names each line that was cut and its measurements, not just the first.
        const auto whatIsCut = [&] {
            QString why;
            if (scroll->verticalScrollBar()->maximum() > 0)
                why += u"the lines scroll in a box %1 px high; "_s.arg(scroll->height());
            const QRect box = scroll->viewport()->rect();
            for (QLabel* line : lines) {
                const QRect shown(line->mapTo(scroll->viewport(), QPoint(0, 0)), line->size());
                // A wrapping label is cut when it is lower than its text needs at its present
                // width. It may also be high enough and still reach outside the visible part of
                // the scroll area, so both are checked.
                if (line->height() < line->heightForWidth(line->width()) || shown.top() < 0 ||
                    shown.bottom() > box.bottom() || shown.right() > box.right())
                    why += u"cut: %1 (%2 of %3 px high, at %4 in a box %5 px high); "_s
                               .arg(line->text().left(40))
                               .arg(line->height())
                               .arg(line->heightForWidth(line->width()))
                               .arg(shown.y())
                               .arg(box.height());
            }
            if (dialog->width() > width) why += u"wider than the window"_s;
            return why;
        };
        // Once laid out (a moment after it grew).
        QTest::qWaitFor([&] { return whatIsCut().isEmpty(); }, 2000);
        const QString why = whatIsCut();
        // The dialog is closed and the theme and size are put back before the check, because a
        // failing QVERIFY2 returns at once and would leave the changed theme to the following
        // rows.
        dialog->reject();
        themes.setMode(before);
        env->window->resize(windowBefore);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // `requests` counts the posts: 1 means the flow stopped after the dry run, 2 that the real
    // merge was sent as well. An empty `snackStart` means no message is expected, and an invalid
    // answer means none is queued.
    void mergeStops_data() {
        QTest::addColumn<int>("dryStatus");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("mergeStatus");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("snackStart");
        QTest::newRow("dry run fails") << 500 << QVariant() << 200 << 1 << u"Couldn’t check that merge: "_s;
        QTest::newRow("question dismissed") << 200 << QVariant(false) << 200 << 1 << QString();
        QTest::newRow("merge fails") << 200 << QVariant(true) << 409 << 2
                                     << u"Couldn’t merge: the server answered with status 409."_s;
    }
    void mergeStops() {
        QFETCH(int, dryStatus);
        QFETCH(QVariant, answer);
        QFETCH(int, mergeStatus);
        QFETCH(int, requests);
        QFETCH(QString, snackStart);
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        env->backend.handle("POST", u"/companies/merge"_s, [=](const FakeRequest& r) {
            // One route serves both steps, so the dryRun flag in the body decides which of the two
            // statuses applies. That lets a row fail just the check or just the merge.
            const int status = r.json().toObject()[u"dryRun"_s].toBool() ? dryStatus : mergeStatus;
            if (status != 200) return FakeReply::json(QJsonObject{{u"error"_s, u"no"_s}}, status);
            return FakeReply::text(mergeReply(u"XX00000001"_s, u"01234567"_s, u"{}"_s), 200,
                                   "application/json");
        });
        if (answer.isValid()) velmora::DialogAnswers::setNextAnswer(answer);
        QSignalSpy done(s, &DuplicateCompaniesScreen::mergeFinished);
        click(s, rowOf(s, u"XX00000001"_s), Action::merge);
        if (dryStatus != 200) {
            // A failed check is said in the dialog that opened for it, which then closes.
            MergeCheckingDialog* checking = nullptr;
            QTRY_VERIFY((checking = s->findChild<MergeCheckingDialog*>()) && !checking->failure().isEmpty());
            QVERIFY2(checking->failure().startsWith(snackStart), qPrintable(checking->failure()));
            QVERIFY(env->snack().isEmpty());
            // The message was already seen in the dialog. Emptying the expected text makes the
            // common check further down require that the snack bar stays empty.
            snackStart.clear();
            // The dialog stays open with its message until it is closed here, and only then does
            // the merge finish.
            checking->findChild<QPushButton*>(u"mergeCheckCancel"_s)->click();
        }
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.count("POST", u"/companies/merge"_s), requests);
        // With two posts the last one is the real merge, so the failure reported is that of the
        // merge and not of the check.
        if (requests == 2) QCOMPARE(env->backend.last().json().toObject()[u"dryRun"_s], QJsonValue(false));
        if (snackStart.isEmpty())
            QVERIFY(env->snack().isEmpty());
        else
            QVERIFY2(env->snack().startsWith(snackStart), qPrintable(env->snack()));
        // The pair stays, its actions free again.
        QVERIFY(rowOf(s, u"XX00000001"_s) >= 0);
        QVERIFY(!s->controller()->isBusy(u"XX00000001"_s));
    }

    // With the server not answering a dialog still opens at once; Cancel closes it and frees the
    // pair, and the dry run's late answer asks nothing.
    void aMergeOpensItsDialogWhileTheServerHangs() {
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        env->backend.handle("POST", u"/companies/merge"_s, [](const FakeRequest&) {
            return FakeReply::text(mergeReply(u"XX00000001"_s, u"01234567"_s, u"{}"_s), 200,
                                   "application/json");
        });
        // The reply is ready but held back until resume, which stands in for a server that has
        // accepted the request and does not answer.
        env->backend.pause();
        QSignalSpy done(s, &DuplicateCompaniesScreen::mergeFinished);
        click(s, rowOf(s, u"XX00000001"_s), Action::merge);
        MergeCheckingDialog* checking = nullptr;
        // The shorter limit of one second matters: the dialog has to appear because of the click,
        // not because of a reply.
        QTRY_VERIFY_WITH_TIMEOUT((checking = s->findChild<MergeCheckingDialog*>()) && checking->isVisible(),
                                 1000);
        // Escape takes the same way out as the Cancel button.
        QTest::keyClick(checking, Qt::Key_Escape);
        QTRY_VERIFY(!s->findChild<MergeCheckingDialog*>());
        env->backend.resume();
        // The finish signal arrives after the held reply has been let through, even though the
        // dialog is long gone. A count of one post then shows that the late reply did not lead to
        // a merge.
        QVERIFY(done.wait(5000));
        QVERIFY(!s->controller()->isBusy(u"XX00000001"_s));
        QVERIFY(!s->findChild<MergeConfirmDialog*>());
        QCOMPARE(env->backend.count("POST", u"/companies/merge"_s), 1);
    }

    void closingMidMergeShowsNothing() {
        DuplicateCompaniesScreen* s = openScreen(fivePairs());
        QVERIFY(s);
        // Becomes null when the screen is deleted, which is how the test learns that the pop
        // really destroyed it in the middle of the request.
        QPointer<DuplicateCompaniesScreen> guard(s);
        // The back arrow while the dry run is on its way.
        env->backend.handle("POST", u"/companies/merge"_s, [this](const FakeRequest&) {
            // Popping inside the handler fixes the moment: the dry run has reached the server and
            // its reply has not yet been sent. No timing guess is needed.
            env->nav->pop();
            return FakeReply::text(mergeReply(u"XX00000001"_s, u"01234567"_s, u"{}"_s), 200,
                                   "application/json");
        });
        // The yes is there on purpose. If the closed screen still asked its question, it would be
        // answered at once and a second post would give it away.
        velmora::DialogAnswers::setNextAnswer(true);
        click(s, rowOf(s, u"XX00000001"_s), Action::merge);
        QTRY_VERIFY(!guard);
        env->backend.onJson("GET", u"/health"_s, QJsonObject{});
        awaitTask(env->api->get(u"/health"_s));  // answered after the dry run
        QCOMPARE(env->backend.count("POST", u"/companies/merge"_s), 1);
        QVERIFY(env->snack().isEmpty());
    }

    void loadFailureShowsRetry() {
        env->backend.onJson("GET", u"/companies/merge-suggestions"_s, QJsonObject{{u"error"_s, u"down"_s}},
                            503);
        // Set up by hand because openScreen would register a successful reply for this route and
        // replace the failing one.
        auto* s = new DuplicateCompaniesScreen();
        QSignalSpy loaded(s->controller(), &DuplicateCompaniesController::loadFinished);
        env->nav->push(s);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(s->stateView()->face(), StateFace::error);
        env->backend.onJson("GET", u"/companies/merge-suggestions"_s,
                            QJsonObject{{u"suggestions"_s, fivePairs()}});
        auto* retry = s->stateView()->findChild<QPushButton*>(u"stateRetry"_s);
        QVERIFY(retry);
        retry->click();
        // The same spy is used again: wait returns on the next signal, so the first, failed load
        // does not count for the retry.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(s->stateView()->face(), StateFace::content);
        QCOMPARE(s->model()->rowCount(), 5);
    }

    // ---- The target sheet ----

    void sheetPromptsForTwoCharacters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("requests");
        QTest::newRow("one character waits") << u"A"_s << 0;
        QTest::newRow("two characters search at once") << u"Ab"_s << 1;
    }
    // The sheet searches on opening only if its starting text has at least two characters. "A"
    // stays on the prompt and sends nothing, while "Ab" sends one search without waiting for the
    // typing delay.
    void sheetPromptsForTwoCharacters() {
        QFETCH(QString, name);
        QFETCH(int, requests);
        env->backend.onJson("GET", u"/companies/held-search"_s, QJsonObject{{u"companies"_s, QJsonArray{}}});
        PickMergeTargetSheet::setSearchDelay(std::chrono::hours(1));  // typing alone never searches here
        auto* sheet = new PickMergeTargetSheet(name, name, env->window.get());
        QSignalSpy searched(sheet, &PickMergeTargetSheet::searchFinished);
        sheet->open();
        // Right after open even the two-character row still shows the prompt, since its reply has
        // not come in yet.
        QCOMPARE(sheet->face(), u"prompt"_s);
        if (requests) {
            QVERIFY(searched.wait(5000));
            // "nothing" means a search was made and found no company, as opposed to "prompt",
            // where none has been made yet.
            QCOMPARE(sheet->face(), u"nothing"_s);
            QCOMPARE(env->backend.requestsTo("GET", u"/companies/held-search"_s).first().queryValue(u"q"_s),
                     name);
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(sheet->face(), u"prompt"_s);
        }
        QCOMPARE(env->backend.count("GET", u"/companies/held-search"_s), requests);
        sheet->reject();
    }

    void sheetTypingSendsOneSearchAndEnterSearchesAtOnce() {
        env->backend.onJson("GET", u"/companies/held-search"_s, QJsonObject{{u"companies"_s, QJsonArray{}}});
        PickMergeTargetSheet::setSearchDelay(std::chrono::milliseconds(60));
        auto* sheet = new PickMergeTargetSheet(u"X"_s, QString(), env->window.get());
        QSignalSpy searched(sheet, &PickMergeTargetSheet::searchFinished);
        sheet->open();
        // Eight keys in quick succession give one request with the whole text, because the search
        // waits until typing has paused for 60 ms.
        QTest::keyClicks(sheet->searchField(), u"Delta Gr"_s);
        QVERIFY(searched.wait(5000));
        QCOMPARE(env->backend.count("GET", u"/companies/held-search"_s), 1);
        QCOMPARE(env->backend.last().queryValue(u"q"_s), u"Delta Gr"_s);
        PickMergeTargetSheet::setSearchDelay(std::chrono::hours(1));
        auto* later = new PickMergeTargetSheet(u"X"_s, QString(), env->window.get());
        QSignalSpy laterSearched(later, &PickMergeTargetSheet::searchFinished);
        later->open();
        QTest::keyClicks(later->searchField(), u"Omega"_s);
        // With the delay at an hour only Enter can cause this search. The backend's count of 2
        // covers both sheets, one search each.
        QTest::keyClick(later->searchField(), Qt::Key_Return);
        QVERIFY(laterSearched.wait(5000));
        QCOMPARE(env->backend.count("GET", u"/companies/held-search"_s), 2);
        QCOMPARE(env->backend.last().queryValue(u"q"_s), u"Omega"_s);
        sheet->reject();
        later->reject();
    }

    void sheetKeepsOnlyTheLatestReply() {
        env->backend.handle("GET", u"/companies/held-search"_s, [](const FakeRequest& r) {
            const QString q = r.queryValue(u"q"_s);
            // The company number tells which search a reply belongs to, so the final list shows
            // which one won. The slow reply takes 400 ms and arrives after the fast one.
            const QJsonObject company{{u"companyNumber"_s, q == u"slow"_s ? u"11111111"_s : u"22222222"_s},
                                      {u"companyName"_s, q.toUpper()}};
            FakeReply reply = FakeReply::json(QJsonObject{{u"companies"_s, QJsonArray{company}}});
            return q == u"slow"_s ? reply.after(std::chrono::milliseconds(400)) : reply;
        });
        PickMergeTargetSheet::setSearchDelay(std::chrono::hours(1));
        auto* sheet = new PickMergeTargetSheet(u"X"_s, QString(), env->window.get());
        QSignalSpy searched(sheet, &PickMergeTargetSheet::searchFinished);
        sheet->open();
        sheet->searchField()->setText(u"slow"_s);
        sheet->searchNow();
        // Waits until the slow search has reached the backend, so the two requests are certain to
        // be under way in this order.
        QTRY_COMPARE(env->backend.count("GET", u"/companies/held-search"_s), 1);
        sheet->searchField()->setText(u"fast"_s);
        sheet->searchNow();
        // The signal also comes for a reply that is thrown away. Waiting for both matters: looking
        // after the first would miss a late reply overwriting the newer results.
        QTRY_COMPARE(searched.size(), 2);  // the fast reply, then the slow one dropped
        QCOMPARE(sheet->resultsModel()->companies().size(), 1);
        QCOMPARE(sheet->resultsModel()->companies().first().companyNumber, u"22222222"_s);
        QCOMPARE(sheet->face(), u"results"_s);
        sheet->reject();
    }

    void sheetListsAndReturnsADissolvedCompany() {
        env->backend.onJson(
            "GET", u"/companies/held-search"_s,
            QJsonObject{{u"companies"_s, QJsonArray{QJsonObject{{u"companyNumber"_s, u"07654321"_s},
                                                                {u"companyName"_s, u"OLD DELTA LIMITED"_s},
                                                                {u"companyStatus"_s, u"Dissolved"_s},
                                                                {u"contactCount"_s, 1}}}}});
        // Shared with the coroutine because a failed check returns from the test early, and plain
        // local variables would be gone when the sheet finishes.
        auto chosen = std::make_shared<std::optional<HeldCompany>>();
        // A separate flag is needed, as an empty choice could mean that the sheet is still open or
        // that it closed without one.
        auto finished = std::make_shared<bool>(false);
        spawn(
            [](QWidget* context, std::shared_ptr<std::optional<HeldCompany>> out,
               std::shared_ptr<bool> done) -> QCoro::Task<void> {
                *out = co_await showPickMergeTargetSheet(context, u"Delta"_s, u"Delta"_s);
                *done = true;
            }(env->window.get(), chosen, finished),
            u"test"_s);
        QTRY_VERIFY(openSheet());
        PickMergeTargetSheet* sheet = openSheet();
        QTRY_COMPARE(sheet->face(), u"results"_s);
        const QModelIndex row = sheet->resultsModel()->index(0);
        // The second line joins the number, the contact count in its singular form and the status
        // in capitals. Being dissolved only marks a company; it can still be picked as the target.
        QCOMPARE(row.data(HeldCompaniesModel::SecondLineRole).toString(),
                 u"07654321 · 1 contact · DISSOLVED"_s);
        QVERIFY(row.data(HeldCompaniesModel::DissolvedRole).toBool());
        // Clicks the row itself, unlike chooseThroughSheet, so the path from the list view to the
        // returned company is covered too.
        QTest::mouseClick(sheet->resultsView()->viewport(), Qt::LeftButton, {},
                          sheet->resultsView()->visualRect(row).center());
        QTRY_VERIFY(*finished);
        QVERIFY(chosen->has_value());
        QCOMPARE((*chosen)->companyNumber, u"07654321"_s);
    }

    void sheetShowsASearchFailureWithRetry() {
        env->backend.onJson("GET", u"/companies/held-search"_s, QJsonObject{{u"error"_s, u"boom"_s}}, 500);
        auto* sheet = new PickMergeTargetSheet(u"Delta"_s, u"Delta"_s, env->window.get());
        QSignalSpy searched(sheet, &PickMergeTargetSheet::searchFinished);
        sheet->open();
        QVERIFY(searched.wait(5000));
        QCOMPARE(sheet->face(), u"error"_s);
        // The text is built from the status code; the "boom" in the reply's body does not appear.
        QVERIFY2(sheet->errorText() == u"Couldn’t search: the server answered with status 500."_s,
                 qPrintable(sheet->errorText()));
        env->backend.onJson("GET", u"/companies/held-search"_s, QJsonObject{{u"companies"_s, QJsonArray{}}});
        // Retry repeats the search with the text already in the sheet, and the new reply replaces
        // the error face.
        sheet->findChild<QPushButton*>(u"pickRetry"_s)->click();
        QVERIFY(searched.wait(5000));
        QCOMPARE(sheet->face(), u"nothing"_s);
        sheet->reject();
    }
};

// The moc file is included after this because the Q_OBJECT class is declared in a source file
// rather than in a header.
QTEST_MAIN(TstAdminDuplicates)
#include "tst_admin_duplicates.moc"
