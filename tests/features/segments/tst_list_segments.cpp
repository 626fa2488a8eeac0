// The segments of a contact list and the members of one segment, as a user meets them: the two
// sections and the hint, the cards, opening members, deleting, the builder's return, the rows.
#include "segments_env.h"

#include "core/nav/top_bar.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/segments/list_segments_screen.h"
#include "features/segments/segment_builder_screen.h"
#include "features/segments/segment_members_screen.h"
#include "features/segments/widgets/segment_members_list.h"
#include "features/segments/widgets/segment_tile.h"
#include "strict_repository_test.h"
#include "velmora_design/velmora_kit.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a segment as the backend sends it. The sign of the id decides the kind in these tests:
// negative ids are automatic, 0 and above the user's own. extra is taken by value, so the caller's
// object stays as it was, and a segmentId or name in it would be overwritten.
QJsonObject seg(qint64 id, const QString& name, QJsonObject extra = {}) {
    extra.insert(u"segmentId"_s, id);
    extra.insert(u"name"_s, name);
    return extra;
}

// The n rules are all alike, since a card shows only how many there are.
QJsonArray rules(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{u"field"_s, u"leadScore"_s}, {u"op"_s, u"between"_s}});
    return out;
}

QJsonObject reply(const QJsonArray& segments) {
    return QJsonObject{{u"segments"_s, segments}};
}

// The visible label with this object name, or null.
QLabel* labelNamed(QWidget* root, const QString& name) {
    // Visible means visible up to root, whether or not root's own window is shown, so a hidden
    // heading counts as absent.
    for (QLabel* l : root->findChildren<QLabel*>(name))
        if (l->isVisibleTo(root)) return l;
    return nullptr;
}

}  // namespace

class TstListSegments : public QObject {
    Q_OBJECT

    std::unique_ptr<SegmentsEnv> env;

    // Loads the list and returns its screen, or null if no load ended within 5 seconds. QVERIFY
    // cannot be used here, as it returns without a value, so each caller checks the pointer. A
    // load that failed also counts as ended, which the error test relies on.
    ListSegmentsScreen* open() {
        auto* screen = new ListSegmentsScreen(SegmentsEnv::list(), *env->api);
        QSignalSpy loaded(screen, &ListSegmentsScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

    // The list id 7 is the same as in SegmentsEnv::list(). The segment is parsed straight from
    // JSON, so a member test needs no /segments reply.
    SegmentMembersScreen* openMembers(const QJsonObject& segment) {
        auto* screen = new SegmentMembersScreen(Segment::fromJson(segment), 7, *env->api);
        QSignalSpy loaded(screen, &SegmentMembersScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

private slots:
    void init() {
        env = std::make_unique<SegmentsEnv>();
        QVERIFY(env->start());
    }
    void cleanup() { env.reset(); }

    void sectionsShowWithTheHintWhereNoOwnSegmentIs_data() {
        QTest::addColumn<QJsonArray>("segments");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<int>("cards");
        QTest::addColumn<bool>("automaticHeading");
        // The automatic heading only over automatic segments; "Your segments" always, with the hint.
        QTest::newRow("no segments at all") << QJsonArray() << true << 0 << false;
        QTest::newRow("automatic only")
            << QJsonArray{seg(-1, u"Bounced"_s), seg(-2, u"Unsubscribed"_s)} << true << 2 << true;
        QTest::newRow("an own segment")
            << QJsonArray{seg(-1, u"Bounced"_s), seg(4, u"Hot"_s)} << false << 2 << true;
        QTest::newRow("own segments only") << QJsonArray{seg(4, u"Hot"_s)} << false << 1 << false;
    }
    // Places are compared in the content's own coordinates, since the labels and cards may sit in
    // different parents. The label for own segments is the divider: a card whose top lies above it
    // must be automatic, and one below it must not.
    void sectionsShowWithTheHintWhereNoOwnSegmentIs() {
        QFETCH(QJsonArray, segments);
        QFETCH(bool, hint);
        QFETCH(int, cards);
        QFETCH(bool, automaticHeading);
        env->backend.onJson("GET", u"/segments"_s, reply(segments));
        ListSegmentsScreen* s = open();
        QVERIFY(s);
        QCOMPARE(env->backend.last().rawQuery, u"listId=7"_s);
        QCOMPARE(s->stateView()->face(), StateFace::content);
        QWidget* content = s->stateView()->currentWidget();
        QLabel* automatic = labelNamed(content, u"automaticSection"_s);
        QLabel* own = labelNamed(content, u"ownSection"_s);
        QVERIFY(own);
        QCOMPARE(automatic != nullptr, automaticHeading);
        if (automatic) QCOMPARE(automatic->text(), u"AUTOMATIC (SUPPRESSION)"_s);
        QCOMPARE(own->text(), u"YOUR SEGMENTS"_s);
        QLabel* hintLabel = labelNamed(content, u"segmentsHint"_s);
        QCOMPARE(hintLabel != nullptr, hint);
        if (hintLabel) {
            QCOMPARE(hintLabel->text(), ListSegmentsScreen::kHint);
            QVERIFY(hintLabel->mapTo(content, QPoint()).y() > own->mapTo(content, QPoint()).y());
        }
        const QList<SegmentTile*> tiles = s->tiles();
        QCOMPARE(tiles.size(), cards);
        // Automatic cards stand above the second label, own cards below it.
        for (SegmentTile* t : tiles)
            QCOMPARE(t->mapTo(content, QPoint()).y() < own->mapTo(content, QPoint()).y(),
                     t->segment().isAutomatic());
    }

    void cardsShowTheirKindRulesAndCount_data() {
        QTest::addColumn<QJsonObject>("segment");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<QString>("badge");
        // Zero is not negative, so this segment is the user's own and has a menu. Missing rules,
        // matchMode and count read as no rules, all and 0.
        QTest::newRow("id 0 is own; no rules; no count")
            << seg(0, u"Zero"_s) << u"0 rules · match all"_s << u"0"_s << true << u"filter_alt"_s;
        QTest::newRow("one rule") << seg(5, u"One"_s, {{u"rules"_s, rules(1)}, {u"count"_s, 12}})
                                  << u"1 rule · match all"_s << u"12"_s << true << u"filter_alt"_s;
        QTest::newRow("three rules, any")
            << seg(6, u"Three"_s, {{u"rules"_s, rules(3)}, {u"matchMode"_s, u"any"_s}})
            << u"3 rules · match any"_s << u"0"_s << true << u"filter_alt"_s;
        // The mode is compared with case, so Any is not any and falls back to all, like a mode
        // that is missing.
        QTest::newRow("Any in capitals reads as all")
            << seg(7, u"Cap"_s, {{u"rules"_s, rules(2)}, {u"matchMode"_s, u"Any"_s}})
            << u"2 rules · match all"_s << u"0"_s << true << u"filter_alt"_s;
        QTest::newRow("automatic") << seg(-3, u"Suppressed"_s, {{u"count"_s, 9}})
                                   << u"Automatic · always up to date"_s << u"9"_s << false << u"block"_s;
    }
    void cardsShowTheirKindRulesAndCount() {
        QFETCH(QJsonObject, segment);
        QFETCH(QString, subtitle);
        QFETCH(QString, count);
        QFETCH(bool, menu);
        QFETCH(QString, badge);
        env->backend.onJson("GET", u"/segments"_s, reply({segment}));
        ListSegmentsScreen* s = open();
        QVERIFY(s);
        QCOMPARE(s->tiles().size(), 1);
        SegmentTile* tile = s->tiles().first();
        // The full text is read because the label may shorten what it draws. The cast is
        // unchecked, so subtitle() must go on returning an ElidedLabel.
        QCOMPARE(static_cast<velmora::ElidedLabel*>(tile->subtitle())->fullText(), subtitle);
        QCOMPARE(tile->countChip()->text(), count);
        QCOMPARE(tile->menuButton() != nullptr, menu);
        QCOMPARE(tile->badge()->property("iconName").toString(), badge);
        if (menu) {
            QStringList entries;
            for (QAction* a : tile->menuButton()->menu()->actions()) entries.append(a->text());
            QCOMPARE(entries, (QStringList{u"Edit"_s, u"Delete"_s}));
        }
    }

    void anAutomaticCardOpensItsMembersAndARowOpensTheContact() {
        env->backend.onJson("GET", u"/segments"_s, reply({seg(-1, u"Bounced"_s, {{u"count"_s, 2}})}));
        env->backend.onJson(
            "GET", u"/segments/*/members"_s,
            test::json(R"({"members":[{"email":"ann@x.com","companyNumber":"01","firstName":"Ann"},
                                                {"email":"bob@y.com","companyNumber":"02"}]})"));
        ListSegmentsScreen* s = open();
        QVERIFY(s);
        SegmentTile* tile = s->tiles().first();
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() / 2));
        // The screen is pushed within the click, so it can be read at once; its rows come with the
        // reply, hence the QTRY_COMPARE below.
        auto* members = qobject_cast<SegmentMembersScreen*>(env->nav->current());
        QVERIFY(members);
        QCOMPARE(members->topBar()->title(), u"Bounced"_s);
        QTRY_COMPARE(members->model()->rowCount(), 2);
        // Read only after the rows are in, so the last request is the one for members and not for
        // the list. The negative id goes into the path as it is.
        QCOMPARE(env->backend.last().path, u"/segments/-1/members"_s);
        QCOMPARE(env->backend.last().rawQuery, u"baseListId=7"_s);
        QListView* list = members->list();
        // visualRect() is in viewport coordinates, and the viewport is the widget that takes the
        // view's mouse events. The second row is clicked, so opening the first contact by mistake
        // would show.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(members->model()->index(1, 0)).center());
        QCOMPARE(env->opened, QStringList{u"bob@y.com"_s});
    }

    // loads counts the GET made on opening as well: 1 means no reload, and only a confirmed delete
    // that the server accepted brings it to 2.
    void deleting_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<int>("loads");
        QTest::addColumn<QString>("snack");
        QTest::newRow("dismissed") << false << 200 << 0 << 1 << QString();
        QTest::newRow("confirmed") << true << 200 << 1 << 2 << QString();
        // The server's words are worked into the app's sentence: Not yours loses its capital and
        // gains a full stop.
        QTest::newRow("refused") << true << 403 << 1 << 1 << u"Couldn’t delete: not yours."_s;
    }
    void deleting() {
        QFETCH(bool, confirm);
        QFETCH(int, status);
        QFETCH(int, deletes);
        QFETCH(int, loads);
        QFETCH(QString, snack);
        env->backend.onJson("GET", u"/segments"_s, reply({seg(3, u"Hot leads"_s)}));
        env->backend.onJson("DELETE", u"/segments/*"_s,
                            status == 200 ? QJsonValue(QJsonObject{{u"ok"_s, true}})
                                          : QJsonValue(QJsonObject{{u"message"_s, u"Not yours"_s}}),
                            status);
        ListSegmentsScreen* s = open();
        QVERIFY(s);
        // Both spies are set after open(), so loaded counts only the reload and not the first
        // load.
        QSignalSpy loaded(s, &ListSegmentsScreen::loadFinished);
        QSignalSpy done(s, &ListSegmentsScreen::deleteFinished);
        // The answer is set before Delete is triggered, as the question comes up in the course of
        // that action.
        velmora::DialogAnswers::setNextAnswer(confirm);
        s->tiles().first()->menuButton()->menu()->actions().at(1)->trigger();
        // deleteFinished is emitted for a dismissed dialog too, so all three rows can wait on it
        // before counting requests.
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Delete segment?"_s);
        QCOMPARE(env->backend.count("DELETE", u"/segments/3"_s), deletes);
        // The reload may have ended while deleteFinished was awaited, and wait() sees only later
        // signals, so the count is looked at first.
        if (loads > 1) QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        QCOMPARE(env->backend.count("GET", u"/segments"_s), loads);
        if (!snack.isEmpty()) QVERIFY(env->waitForSnack(snack));
    }

    // builderClosed carries whether the builder saved. Backing out gives false and leaves the GET
    // count at 1; saving sends a PUT, gives true and takes the count to 2.
    void theBuilderReloadsTheListOnlyWhenItSaved() {
        // The segment comes with a rule and a mode, so the builder can save it as it stands.
        env->backend.onJson(
            "GET", u"/segments"_s,
            reply({seg(3, u"Hot leads"_s, {{u"rules"_s, rules(1)}, {u"matchMode"_s, u"all"_s}})}));
        env->backend.onJson("POST", u"/segments/preview"_s, QJsonObject{{u"count"_s, 4}});
        env->backend.onJson("PUT", u"/segments/*"_s, QJsonObject());
        ListSegmentsScreen* s = open();
        QVERIFY(s);
        QSignalSpy closed(s, &ListSegmentsScreen::builderClosed);
        s->newButton()->click();
        auto* builder = qobject_cast<SegmentBuilderScreen*>(env->nav->current());
        QVERIFY(builder);
        QCOMPARE(builder->topBar()->title(), u"New segment"_s);
        auto* back = qobject_cast<QToolButton*>(builder->topBar()->leading());
        QVERIFY(back);
        back->click();
        QVERIFY(closed.wait(5000));
        QCOMPARE(closed.last().first().toBool(), false);
        QCOMPARE(env->backend.count("GET", u"/segments"_s), 1);

        QSignalSpy loaded(s, &ListSegmentsScreen::loadFinished);
        s->tiles().first()->menuButton()->menu()->actions().at(0)->trigger();
        builder = qobject_cast<SegmentBuilderScreen*>(env->nav->current());
        QVERIFY(builder);
        QCOMPARE(builder->topBar()->title(), u"Edit segment"_s);
        builder->saveButton()->click();
        QVERIFY(closed.wait(5000));
        QCOMPARE(closed.last().first().toBool(), true);
        QCOMPARE(env->backend.count("PUT", u"/segments/3"_s), 1);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(env->backend.count("GET", u"/segments"_s), 2);
        QCOMPARE(env->nav->current(), s);
    }

    void aFailedLoadShowsTheErrorAndRetryLoadsAgain() {
        env->backend.onJson("GET", u"/segments"_s, QJsonObject{{u"message"_s, u"down"_s}}, 503);
        ListSegmentsScreen* s = open();
        QVERIFY(s);
        QCOMPARE(s->stateView()->face(), StateFace::error);
        // reply({}) holds an empty array. A list without segments still shows the content face, as
        // the Your segments heading and its hint are drawn there, and the refresh button works
        // from the error face too.
        env->backend.onJson("GET", u"/segments"_s, reply({}));
        QSignalSpy loaded(s, &ListSegmentsScreen::loadFinished);
        s->refreshButton()->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(s->stateView()->face(), StateFace::content);
    }

    void membersRowsShowNameDetailsAndLeadScore_data() {
        QTest::addColumn<QJsonValue>("member");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("trailing");
        QTest::newRow("everything")
            << test::json(
                   R"({"email":"ann@x.com","firstName":"Ann","lastName":"Lee","position":"CEO","companyName":"Acme","leadScore":72})")
            << u"Ann Lee"_s << u"CEO · Acme · ann@x.com"_s << u"Lead 72"_s;
        // The title falls back to the part before the @, and a missing position leaves no stray
        // separator. A missing score gives no text at all.
        QTest::newRow("no names, no score: the local part, no trailing text")
            << test::json(R"({"email":"info@acme.example","companyName":"Acme"})") << u"info"_s
            << u"Acme · info@acme.example"_s << QString();
        // A score of 0 is a real score and is written, unlike a missing one. Empty texts are
        // dropped like missing ones, so the address stands without separators.
        QTest::newRow("empty position and company are skipped")
            << test::json(R"({"email":"b@x.com","position":"","companyName":"","leadScore":0})") << u"b"_s
            << u"b@x.com"_s << u"Lead 0"_s;
    }
    void membersRowsShowNameDetailsAndLeadScore() {
        QFETCH(QJsonValue, member);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, trailing);
        env->backend.onJson("GET", u"/segments/*/members"_s, QJsonObject{{u"members"_s, QJsonArray{member}}});
        SegmentMembersScreen* m = openMembers(seg(4, u"Hot"_s));
        QVERIFY(m);
        // The tester checks the model's own consistency on attaching and on later changes; in
        // QtTest mode a breach fails the running test.
        QAbstractItemModelTester tester(m->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex row = m->model()->index(0, 0);
        QCOMPARE(row.data().toString(), title);
        QCOMPARE(row.data(SegmentMembersModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(row.data(SegmentMembersModel::TrailingRole).toString(), trailing);
    }

    // An empty member list has a face of its own, unlike an empty list of segments, which stays on
    // the content face.
    void aSegmentWithoutMembersSaysNothingHereYet() {
        env->backend.onJson("GET", u"/segments/*/members"_s, QJsonObject{{u"members"_s, QJsonArray()}});
        SegmentMembersScreen* m = openMembers(seg(-2, u"Unsubscribed"_s));
        QVERIFY(m);
        QCOMPARE(m->stateView()->face(), StateFace::empty);
        auto* empty = qobject_cast<EmptyState*>(m->stateView()->currentWidget());
        QVERIFY(empty);
        QCOMPARE(empty->title(), u"Nothing here yet"_s);
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates before the tests run.
QTEST_MAIN(TstListSegments)
#include "tst_list_segments.moc"
