// The quick import's list sheet: its heading and rows, "No list", a blank new-list name that
// creates nothing and keeps the sheet, a created list chosen, and dismissing.
#include "fake_backend.h"
#include "strict_repository_test.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/widgets/person_import_dialogs.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

class TstQuickImportSheet : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ContactListsRepository> m_lists;
    std::unique_ptr<QWidget> m_window;

    velmora::BottomSheet* sheet() const {
        return m_window->findChild<velmora::BottomSheet*>(u"quickImportSheet"_s);
    }
    QPushButton* row(const QString& name) const { return sheet()->findChild<QPushButton*>(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_lists = std::make_unique<ContactListsRepository>(*m_api);
    }
    void init() {
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_backend.onJson("GET", u"/contact-lists"_s,
                         json(R"({"lists": [{"listId": 3, "name": "Prospects", "count": 1},
                                            {"listId": 4, "name": "Board", "count": 12}]})"));
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 700);
        velmora::SnackBarHost::install(m_window.get());
        m_window->show();
    }
    void cleanup() { m_window.reset(); }

    void headingRowsAndNewList() {
        auto picking = pickQuickImportList(m_window.get(), m_lists.get(), 1);
        QTRY_VERIFY(sheet() && sheet()->isVisible());
        bool heading = false;
        for (auto* l : sheet()->findChildren<QLabel*>())
            heading |= l->text() == u"Quick import 1 matched contact into…"_s;
        QVERIFY(heading);
        QCOMPARE(row(u"quickList_3"_s)->text(), u"Prospects\n1 contact"_s);
        QCOMPARE(row(u"quickList_4"_s)->text(), u"Board\n12 contacts"_s);

        // A name of blanks creates nothing, and the sheet stays.
        velmora::DialogAnswers::setNextAnswer(u"   "_s);
        row(u"quickNewList"_s)->click();
        QCoreApplication::processEvents();
        QVERIFY(sheet()->isVisible());
        QCOMPARE(m_backend.count("POST", u"/contact-lists"_s), 0);

        m_backend.onJson("POST", u"/contact-lists"_s, json(R"({"listId": 9})"));
        velmora::DialogAnswers::setNextAnswer(u"  Spring  "_s);
        row(u"quickNewList"_s)->click();
        const std::optional<QuickImportListChoice> choice = awaitTask(std::move(picking));
        QVERIFY(choice);
        QCOMPARE(choice->id, std::optional<qint64>(9));
        QCOMPARE(choice->name, std::optional<QString>(u"Spring"_s));
        QCOMPARE(m_backend.last().json(), json(R"({"name": "Spring"})"));
    }

    void noListAndDismiss() {
        auto picking = pickQuickImportList(m_window.get(), m_lists.get(), 3);
        QTRY_VERIFY(sheet() && sheet()->isVisible());
        row(u"quickNoList"_s)->click();
        const std::optional<QuickImportListChoice> none = awaitTask(std::move(picking));
        QVERIFY(none);
        QVERIFY(!none->id && !none->name);

        auto dismissing = pickQuickImportList(m_window.get(), m_lists.get(), 3);
        QTRY_VERIFY(sheet() && sheet()->isVisible());
        sheet()->reject();
        QVERIFY(!awaitTask(std::move(dismissing)));
    }
};

QTEST_MAIN(TstQuickImportSheet)
#include "tst_quick_import_sheet.moc"
