// "Quick import to All Contacts" as a user sees it: all ticked, All / None, the chips, Confirm's
// messages, the empty face and a failed import that keeps the rows and the selection.
#include "fake_backend.h"
#include "strict_repository_test.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/help/help_button.h"
#include "features/person_import/quick_import/quick_import_all_screen.h"
#include "velmora_design/snack_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

class TstQuickImportAllScreen : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<PersonImportRepository> m_repo;
    std::unique_ptr<QWidget> m_window;
    QuickImportAllScreen* m_screen = nullptr;

    QuickImportAllScreen* open(const char* mapping) {
        m_backend.onJson("GET", u"/person-import/quick-import-all/mapping"_s, json(mapping));
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 600);
        auto* column = new QVBoxLayout(m_window.get());
        m_screen = new QuickImportAllScreen(*m_repo);
        column->addWidget(m_screen);
        velmora::SnackBarHost::install(m_window.get());
        m_window->show();
        QSignalSpy changed(m_screen, &QuickImportAllScreen::changed);
        if (!QTest::qWaitFor([&] { return m_screen->rows().has_value(); }, 5000)) return nullptr;
        return m_screen;
    }
    QPushButton* button(const char* name) const {
        return m_screen->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString snack() const { return velmora::SnackBarHost::find(m_window.get())->seenText(); }

    static constexpr const char* kTwo =
        R"({"report": [{"id": 1, "email": "a@x.com", "fullName": "Ann", "companyNumber": "01", "companyName": "Acme",
                        "matchedBy": "name"},
                       {"id": 2, "email": "b@x.com", "companyNumber": "02"}]})";

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<PersonImportRepository>(*m_api);
    }
    void init() {
        ErrorLog::resetForTests();
        m_backend.clearRoutes();
        m_backend.clearRequests();
    }
    void cleanup() { m_window.reset(); }

    void allNoneAndChips() {
        QVERIFY(open(kTwo));
        QCOMPARE(m_screen->selected(), (QList<qint64>{1, 2}));
        QTRY_VERIFY(button("allNoneButton")->isVisible());
        QCOMPARE(button("allNoneButton")->text(), u"None"_s);
        QCOMPARE(button("confirmButton")->text(), u"Confirm — import 2"_s);
        button("allNoneButton")->click();
        QVERIFY(m_screen->selected().isEmpty());
        QCOMPARE(button("allNoneButton")->text(), u"All"_s);
        QVERIFY(!button("confirmButton")->isEnabled());
        QVERIFY(!m_screen->findChild<QCheckBox*>(u"tick_1"_s)->isChecked());
        // A missing matchedBy shows "domain"; a name without a company name shows "No. " and the number.
        QCOMPARE(
            m_screen->findChild<QWidget*>(u"matchedBy_1"_s)->findChild<QLabel*>(u"matchedByText"_s)->text(),
            u"name"_s);
        QCOMPARE(
            m_screen->findChild<QWidget*>(u"matchedBy_2"_s)->findChild<QLabel*>(u"matchedByText"_s)->text(),
            u"domain"_s);
        m_screen->findChild<QCheckBox*>(u"tick_2"_s)->click();
        QCOMPARE(m_screen->selected(), (QList<qint64>{2}));
        QCOMPARE(
            m_screen->findChild<QLabel*>(u"summaryStrip"_s)->text(),
            u"2 matched · 1 selected — review and untick any you don’t want, then Confirm. Unticked rows stay staged."_s);
    }

    void confirmMessages_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("none failed") << uR"({"processed": 2, "matched": 2, "failed": 0})"_s
                                     << u"Imported 2 into “All Contacts” (2 matched to a company)."_s;
        QTest::newRow("3 failed") << uR"({"processed": 5, "matched": 2, "failed": 3})"_s
                                  << u"Imported 5 into “All Contacts” (2 matched to a company, 3 failed)."_s;
    }
    void confirmMessages() {
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QVERIFY(open(kTwo));
        m_backend.onJson("POST", u"/person-import/quick-import-all"_s, json(reply.toUtf8().constData()));
        QSignalSpy finished(m_screen, &QuickImportAllScreen::finished);
        awaitTask(m_screen->confirm());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), true);
        QCOMPARE(snack(), text);
        QCOMPARE(m_backend.last().json(), json(R"({"ids": [1, 2], "addToWatch": true})"));
    }

    void failedImportKeepsRowsAndSelection() {
        QVERIFY(open(kTwo));
        m_screen->setSelected(1, false);
        m_backend.onJson("POST", u"/person-import/quick-import-all"_s, json(R"({"message": "busy"})"), 503);
        QSignalSpy finished(m_screen, &QuickImportAllScreen::finished);
        awaitTask(m_screen->confirm());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(snack(), u"Import failed: busy."_s);
        QCOMPARE(m_screen->rows()->size(), 2);
        QCOMPARE(m_screen->selected(), (QList<qint64>{2}));
        QVERIFY(button("confirmButton")->isEnabled());
    }

    void emptyMapping() {
        QVERIFY(open(R"({"report": []})"));
        QVERIFY(m_screen->findChild<HelpButton*>()->isVisible());
        QVERIFY(!button("allNoneButton")->isVisible());
        QVERIFY(!button("confirmButton")->isVisible());
        bool emptyShown = false;
        for (auto* l : m_screen->findChildren<QLabel*>())
            emptyShown |= l->isVisible() && l->text() == u"No matches to import"_s;
        QVERIFY(emptyShown);
    }
};

QTEST_MAIN(TstQuickImportAllScreen)
#include "tst_quick_import_all_screen.moc"
