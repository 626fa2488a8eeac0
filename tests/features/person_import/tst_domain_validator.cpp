// The domain card of the batch wizard: its first search term, the faces, candidates, busy flags
// kept to the card, failures shown, and the links built only from a plain host name.
#include "await_task.h"
#include "recording_url_launcher.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/error_log.h"
#include "features/person_import/widgets/domain_validator.h"
#include "velmora_design/snack_bar.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Builds the least a card needs: the given domain with the fixed search term "acme", and no hint
// unless one is passed. The callbacks and state flags keep their defaults, so each test sets just
// the ones it is about.
DomainValidatorInput input(const QString& domain, std::optional<QString> hint = std::nullopt) {
    DomainValidatorInput in;
    in.domain = DomainUnmatched{domain, u"acme"_s, 1};
    in.hint = std::move(hint);
    return in;
}

// A label that is missing gives a null string, so comparing it with the expected words fails the
// test with a message instead of crashing on a null pointer.
QString labelText(const QWidget* w, const QString& name) {
    const auto* l = w->findChild<QLabel*>(name);
    return l ? l->text() : QString();
}

}  // namespace

class TstDomainValidator : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Installed by pointer in init(), so it is a member of the test object and outlives every card
    // that may open a link through it.
    RecordingUrlLauncher m_launcher;

    // The window takes ownership of the card through its layout. The returned pointer is therefore
    // good only until the next show() or cleanup(), which destroy that window. The snack bar host
    // goes in before the window is shown, since snack() looks it up there.
    DomainValidator* show(DomainValidatorInput in) {
        m_window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(m_window.get());
        auto* card = new DomainValidator(std::move(in));
        column->addWidget(card);
        velmora::SnackBarHost::install(m_window.get());
        m_window->show();
        return card;
    }
    // Needs a window made by show(): the host that is looked up is used without a null check.
    QString snack() const { return velmora::SnackBarHost::find(m_window.get())->seenText(); }

private slots:
    // Runs before each data row as well as each plain test, so the logged errors and opened links
    // counted below belong to one row alone.
    void init() {
        ErrorLog::resetForTests();
        m_launcher.opened.clear();
        m_launcher.result = true;
        UrlLauncher::setInstanceForTests(&m_launcher);
    }
    // The window and its card go first, while the recording launcher is still installed.
    void cleanup() {
        m_window.reset();
        UrlLauncher::setInstanceForTests(nullptr);
    }

    // No hint and an empty hint are separate rows because the optional tells them apart, yet both
    // must fall back to "acme".
    void firstTerm_data() {
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::addColumn<QString>("term");
        QTest::newRow("no hint: the search term") << std::optional<QString>() << u"acme"_s;
        QTest::newRow("empty hint: the search term") << std::optional<QString>(u""_s) << u"acme"_s;
        QTest::newRow("a hint") << std::optional<QString>(u"acme widgets ltd"_s) << u"acme widgets ltd"_s;
    }
    void firstTerm() {
        QFETCH(std::optional<QString>, hint);
        QFETCH(QString, term);
        DomainValidator* card = show(input(u"acme.com"_s, hint));
        QCOMPARE(card->term(), term);
        // A hint arriving later does not change a field already made.
        DomainValidatorInput later = input(u"acme.com"_s, u"other"_s);
        card->setInput(later);
        QCOMPARE(card->term(), term);
    }

    void facesAndCandidates() {
        DomainValidatorInput in = input(u"acme.com"_s);
        in.search = [](QString) -> QCoro::Task<QList<ChCandidate>> { co_return QList<ChCandidate>{}; };
        DomainValidator* card = show(in);
        awaitTask(card->runSearch());
        QVERIFY(card->findChild<QLabel*>(u"noCandidates"_s));
        QVERIFY(card->findChild<QPushButton*>(u"ignoreButton"_s));  // still offered

        // Going from no candidates to one swaps the callback through setInput() on the same card,
        // so the second runSearch() must use the new one. This candidate has only a number and a
        // name, which is why its detail line is "No. 0123" and nothing more.
        in.search = [](QString) -> QCoro::Task<QList<ChCandidate>> {
            co_return QList<ChCandidate>{ChCandidate{u"0123"_s, u"ACME LTD"_s, {}, {}}};
        };
        card->setInput(in);
        awaitTask(card->runSearch());
        QCOMPARE(labelText(card, u"candidateDetail"_s), u"No. 0123"_s);

        in.accepted = true;
        in.autoMatched = true;
        card->setInput(in);
        QCOMPARE(labelText(card, u"acceptedLine"_s), u"Auto-matched to a company — change if wrong."_s);
        // With accepted still set, autoMatched alone decides which of the two lines is shown.
        in.autoMatched = false;
        card->setInput(in);
        QCOMPARE(labelText(card, u"acceptedLine"_s), u"Linked — will match on processing."_s);
        in.accepted = false;
        in.notFound = true;
        card->setInput(in);
        QCOMPARE(labelText(card, u"notFoundLine"_s),
                 u"Marked “company not found” — its contacts are skipped so processing can continue."_s);
        QCOMPARE(card->findChild<QPushButton*>(u"undoButton"_s)->text(), u"Undo"_s);
    }

    void acceptInFlightDisablesOnlyThisCard() {
        // One flag shared by both cards' accept callbacks. Each callback holds its own shared
        // pointer, and the accept stays in flight until the test sets the flag.
        auto release = std::make_shared<bool>(false);
        auto makeIn = [&](const QString& d) {
            DomainValidatorInput in = input(d);
            in.search = [](QString) -> QCoro::Task<QList<ChCandidate>> {
                co_return QList<ChCandidate>{ChCandidate{u"01"_s, u"A"_s, u"active"_s, {}},
                                             ChCandidate{u"02"_s, u"B"_s, {}, u"Leeds"_s}};
            };
            in.accept = [release](ChCandidate) -> QCoro::Task<void> {
                while (!*release) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            };
            return in;
        };
        m_window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(m_window.get());
        auto* a = new DomainValidator(makeIn(u"a.com"_s));
        auto* b = new DomainValidator(makeIn(u"b.com"_s));
        column->addWidget(a);
        column->addWidget(b);
        m_window->show();
        // Both cards list their two candidates first, so there are accept buttons to check on
        // each.
        awaitTask(a->runSearch());
        awaitTask(b->runSearch());
        // A QCoro task starts running when it is called, so the card is already accepting here
        // although nothing has awaited the task yet. It is kept in a variable to be finished after
        // the release.
        auto accepting = a->runAccept(ChCandidate{u"01"_s, u"A"_s, {}, {}});
        QVERIFY(a->isAccepting());
        for (auto* button : a->findChildren<QPushButton*>(u"acceptButton"_s)) QVERIFY(!button->isEnabled());
        for (auto* button : b->findChildren<QPushButton*>(u"acceptButton"_s)) QVERIFY(button->isEnabled());
        *release = true;
        awaitTask(std::move(accepting));
        QVERIFY(!a->isAccepting());
    }

    // A failed search, a read the card makes itself, is said on the card and logged.
    void aFailedSearchIsShown() {
        DomainValidatorInput in = input(u"acme.com"_s);
        // The co_return after the throw can't be reached, but it makes the lambda a coroutine. The
        // exception then travels in the task and comes out where the card awaits it, as a real
        // failed request would.
        in.search = [](QString) -> QCoro::Task<QList<ChCandidate>> {
            throw ApiException(500, u"down"_s);
            co_return QList<ChCandidate>{};
        };
        DomainValidator* card = show(in);
        awaitTask(card->runSearch());
        QCOMPARE(snack(), u"Search failed: down."_s);
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
        QVERIFY(card->findChild<QPushButton*>(u"ignoreButton"_s)->isEnabled());
    }

    // Accepting and marking are the wizard's writes, which say what came of them themselves (the
    // write runner): the card says nothing of its own, and its buttons are free again whatever
    // happened, a throwing action included.
    void aFailedActionLeavesTheCardFree_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("accept") << 1;
        QTest::newRow("not found") << 2;
    }
    void aFailedActionLeavesTheCardFree() {
        QFETCH(int, which);
        DomainValidatorInput in = input(u"acme.com"_s);
        in.accept = [](ChCandidate) -> QCoro::Task<void> {
            throw ApiException(500, u"down"_s);
            co_return;
        };
        in.markNotFound = []() -> QCoro::Task<void> {
            throw ApiException(500, u"down"_s);
            co_return;
        };
        DomainValidator* card = show(in);
        // The exception passes through the card to its caller, so it is caught here. An empty
        // candidate will do, because the callback ignores its argument.
        if (which == 1) QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(card->runAccept(ChCandidate{})));
        if (which == 2) QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(card->runNotFound()));
        QVERIFY(snack().isEmpty());
        QVERIFY(!card->isAccepting());
        QVERIFY(card->findChild<QPushButton*>(u"ignoreButton"_s)->isEnabled());
    }

    // The good rows give the address exactly as it must be opened: lower case, and the ASCII form
    // for a name with other letters. The remaining rows each add something that is not part of a
    // host name, or have no name at all.
    void siteLinks_data() {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("opened");  // empty: nothing opened
        QTest::newRow("plain") << u"acme.co.uk"_s << u"https://acme.co.uk/"_s;
        QTest::newRow("capitals") << u"ACME.com"_s << u"https://acme.com/"_s;
        QTest::newRow("internationalised: ASCII form")
            << u"bücher.example"_s << u"https://xn--bcher-kva.example/"_s;
        QTest::newRow("user and path") << u"bank.example@evil.test/x"_s << QString();
        QTest::newRow("port") << u"acme.com:8080"_s << QString();
        QTest::newRow("path") << u"acme.com/login"_s << QString();
        QTest::newRow("query") << u"acme.com?x=1"_s << QString();
        QTest::newRow("blank") << u" "_s << QString();
    }
    void siteLinks() {
        QFETCH(QString, domain);
        QFETCH(QString, opened);
        DomainValidator* card = show(input(domain));
        card->openSite();
        if (opened.isEmpty()) {
            QVERIFY(m_launcher.opened.isEmpty());
            // The refused text is shown as it was given, not cleaned up or shortened.
            QCOMPARE(snack(), u"Couldn’t open "_s + domain);
        } else {
            QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl(opened)});
        }
    }

    void webSearchQueryIsOneParameter() {
        // Pasted into the address unescaped, this would end the search at the first "&" and read
        // as three parameters (q, q again and tbm) plus a fragment. Escaped, it stays inside the
        // single q value, which decodes back to the whole text.
        const QString hostile = u"x.com&q=evil&tbm=isch#frag"_s;
        DomainValidator* card = show(input(hostile));
        card->openWebSearch();
        QCOMPARE(m_launcher.opened.size(), 1);
        const QUrl url = m_launcher.opened.first();
        QCOMPARE(url.scheme(), u"https"_s);
        QCOMPARE(url.host(), u"www.google.com"_s);
        QCOMPARE(url.path(), u"/search"_s);
        QVERIFY(url.fragment().isEmpty());
        const QUrlQuery q(url);
        QCOMPARE(q.queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(q.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"companies house number for "_s + hostile);
        // The first opening succeeded; now the launcher reports failure, and the card has to say
        // so.
        m_launcher.result = false;
        card->openWebSearch();
        QCOMPARE(snack(), u"Couldn’t open Google"_s);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TstDomainValidator)
#include "tst_domain_validator.moc"
