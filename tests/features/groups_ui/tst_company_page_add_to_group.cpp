// The company page's "Add to group…": the sheet lists the user's groups with the company's own
// ticked, and a group ticked there holds the company afterwards, on the page's own repository.
#include "features/company/company_detail_screen.h"
#include "features/company/company_page_controller.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/group_assignment_sheet.h"
#include "groups_ui_env.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Drives a company page from its menu to the saved result: a page is opened against a canned
// backend reply, the "group" action brings up the sheet, a second group is ticked and the outcome
// is read back. Each test starts with a fresh environment in which Alpha holds the company and
// Beta is empty. The page works through bare pointers to the environment's services and to a
// repository the test object owns, so these must outlive it.
const QString kNumberPageGroup = QStringLiteral("01234567");

GroupAssignmentSheet* shownAssignmentSheetPageGroup() {
    // The sheet may be a window of its own or a child of one, so both are tried for each window. A
    // hidden sheet does not count, and null means "not yet" to the polling caller.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<GroupAssignmentSheet*>(w); s && s->isVisible()) return s;
        if (auto* s = w->findChild<GroupAssignmentSheet*>(); s && s->isVisible()) return s;
    }
    return nullptr;
}

}  // namespace

class TstCompanyPageAddToGroup : public QObject {
    Q_OBJECT
    std::unique_ptr<GroupsUiEnv> env;
    std::unique_ptr<BackendCompanyRepository> companies;

    CompanyDetailScreen* openPage() {
        // The reply has to be in place before the page asks for the company. Its upper-case name
        // is what the sheet's title and the snack message are later compared with.
        env->backend->onJson("GET", QStringLiteral("/companies/") + kNumberPageGroup,
                             QJsonObject{{QStringLiteral("company_number"), kNumberPageGroup},
                                         {QStringLiteral("company_name"), QStringLiteral("ACME WIDGETS LTD")},
                                         {QStringLiteral("company_status"), QStringLiteral("active")}});
        companies = std::make_unique<BackendCompanyRepository>(*env->api);
        CompanyPageDependencies deps;
        deps.companies = companies.get();
        deps.watchlist = env->watchlist.get();
        deps.groups = env->groups.get();
        auto* page = new CompanyDetailScreen(deps, kNumberPageGroup, false);
        env->navigator->push(page);
        // Not loading is not enough by itself, as it could also hold without a profile having
        // arrived. On a timeout the caller gets null and its QVERIFY ends the test.
        if (!GroupsUiEnv::waitFor(
                [page] { return !page->controller()->isLoading() && page->controller()->profile(); }))
            return nullptr;
        return page;
    }

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        env = std::make_unique<GroupsUiEnv>();
        QVERIFY(env->start({{QStringLiteral("g1"), QStringLiteral("Alpha"), {kNumberPageGroup}},
                            {QStringLiteral("g2"), QStringLiteral("Beta"), {}}}));
    }
    void cleanup() {
        // The environment goes first because its navigator was handed the page, and the page was
        // given a bare pointer to the repository released next.
        env.reset();
        companies.reset();
    }

    void aGroupTickedFromThePageHoldsTheCompany() {
        CompanyDetailScreen* page = openPage();
        QVERIFY(page);
        // The spy must exist before the action runs, or an early signal would be missed.
        QSignalSpy finished(page, &CompanyDetailScreen::actionFinished);
        page->runMenuAction(QStringLiteral("group"));
        GroupAssignmentSheet* sheet = nullptr;
        QVERIFY(GroupsUiEnv::waitFor([&] { return (sheet = shownAssignmentSheetPageGroup()) != nullptr; }));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("assignTitle"))->text(),
                 QStringLiteral("Add “ACME WIDGETS LTD” to groups"));
        QVERIFY(sheet->rowFor(QStringLiteral("g1"))->isChecked());
        QVERIFY(!sheet->rowFor(QStringLiteral("g2"))->isChecked());
        sheet->rowFor(QStringLiteral("g2"))->click();
        sheet->doneButton()->click();
        // wait() sees just signals that come after it starts; the second check accepts one that
        // had already arrived.
        QVERIFY(finished.wait(10000) || !finished.isEmpty());
        QCOMPARE(env->groupsEnv.stored(),
                 (QStringList{QStringLiteral("Alpha=01234567"), QStringLiteral("Beta=01234567")}));
        // The stored groups are already right here, but the service's own list may follow later,
        // so it is polled. A list without g2 counts as not ready.
        QVERIFY(GroupsUiEnv::waitFor([this] {
            for (const Group& g : env->groups->currentGroups())
                if (g.id == QLatin1String("g2")) return g.companyNumbers.contains(kNumberPageGroup);
            return false;
        }));
        // Added to a group, the company is watched too, under its register name, and the page says so.
        QVERIFY(env->watchlist->get(kNumberPageGroup).has_value());
        QCOMPARE(env->snackText(),
                 QStringLiteral("Now watching ACME WIDGETS LTD — companies in groups are on your watch list"));
    }
};

QTEST_MAIN(TstCompanyPageAddToGroup)
#include "tst_company_page_add_to_group.moc"
