// The company import's texts in a narrow window (700 px): the start view and the "Pick the right
// company" sheet give every label the height its wrapped text needs, and nothing overlaps.
#include "await_task.h"
#include "features/import/widgets/import_review_sheets.h"
#include "features/import/widgets/import_start_view.h"
#include "import_screen_env.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/velmora_theme_service.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Every visible label of `root` is as tall as its text at its width, and no two of them overlap.
QString firstCutLabel(QWidget* root) {
    // findChildren searches the whole tree below root, so labels nested in rows and buttons are
    // measured too. Hidden and empty labels are skipped, since their geometry says nothing about
    // what the user sees.
    QList<QLabel*> shown;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty()) shown.append(l);
    // With no labels both loops below would pass without checking anything, so an empty screen
    // counts as a failure.
    if (shown.isEmpty()) return u"no labels shown"_s;
    for (QLabel* l : shown) {
        // A wrapped label's needed height depends on the width the layout gave it, which
        // sizeHint() doesn't take into account; a single-line label has no such dependency.
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        if (l->height() < needed)
            return u"“%1”: %2 px of %3"_s.arg(l->text().left(40)).arg(l->height()).arg(needed);
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j) {
            // Labels can have different parents, so both rectangles are mapped into root's
            // coordinates before they are compared. Labels that only touch pass: one covering rows
            // 0 to 19 doesn't intersect one starting at row 20.
            const QRect a(shown[i]->mapTo(root, QPoint(0, 0)), shown[i]->size());
            const QRect b(shown[j]->mapTo(root, QPoint(0, 0)), shown[j]->size());
            if (a.intersects(b))
                return u"“%1” overlaps “%2”"_s.arg(shown[i]->text().left(40), shown[j]->text().left(40));
        }
    return {};
}

}  // namespace

class TestImportTextWhole : public QObject {
    Q_OBJECT

    std::unique_ptr<ImportScreenEnv> env;

private slots:
    // Runs before each test. The window must be exposed before anything is measured, because the
    // checks read real widget sizes.
    void init() {
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::dark);
        env = std::make_unique<ImportScreenEnv>();
        env->window->resize(700, 640);
        QVERIFY(QTest::qWaitForWindowExposed(env->window.get()));
    }
    void cleanup() { env.reset(); }

    void theStartViewShowsItsTitleAndTextWhole() {
        ImportScreen* screen = env->openScreen();
        QCOMPARE(screen->currentView(), screen->startView());
        QTRY_VERIFY(screen->startView()->isVisible());
        // Delivers pending layout requests, so that the labels have their final sizes when they
        // are measured.
        QCoreApplication::processEvents();
        const QString cut = firstCutLabel(screen->startView());
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // Each candidate shows its whole name and the line under it, inside its own row, in a sheet
    // that opens at 60 % of the window.
    void pickingTheRightCompanyShowsEveryCandidateWhole() {
        ImportedCompany row(3, u"Northern Lights Renewable Energy Cooperative"_s, u"Solar"_s, u"Yorkshire"_s,
                            ImportStatus::needsReview);
        QList<CompanySearchResult> candidates;
        // The loop index makes the company numbers distinct, 09123450 to 09123453; the row buttons
        // are looked up by them further down.
        for (int i = 0; i < 4; ++i) {
            CompanySearchResult c;
            c.companyNumber = u"0912345%1"_s.arg(i);
            c.title =
                u"NORTHERN LIGHTS RENEWABLE ENERGY COMMUNITY BENEFIT SOCIETY (YORKSHIRE AND HUMBER) LIMITED "_s +
                QString::number(i);
            c.status = u"active"_s;
            c.addressSnippet =
                u"Unit 14, Riverside Business Park, Long Road Industrial Estate, Leeds, West Yorkshire, "
                u"LS10 1AB"_s;
            candidates.append(c);
        }
        auto task = pickCompanyFor(env->window.get(), row, candidates);
        velmora::BottomSheet* sheet = nullptr;
        // The sheet is polled for by object name, and the assignment inside the condition keeps
        // the pointer for the checks that follow.
        QTRY_VERIFY((sheet = env->window->findChild<velmora::BottomSheet*>(u"companyPickerSheet"_s)) &&
                    sheet->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->heightFraction(), 0.6);
        // The panel's height is taken from the sheet's own height: a sheet 640 px high needs a
        // panel of 384 px.
        QCOMPARE(sheet->panel()->height(), qRound(sheet->height() * 0.6));
        QCoreApplication::processEvents();
        const QString cut = firstCutLabel(sheet->content());
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        for (int i = 0; i < candidates.size(); ++i) {
            auto* button = sheet->findChild<QPushButton*>(u"candidate_"_s + candidates[i].companyNumber);
            QVERIFY(button);
            // firstCutLabel() compares labels only with each other, so a label sticking out of its
            // row into empty space would pass there. Here each one is mapped into its button and
            // must lie fully inside.
            for (QLabel* l : button->findChildren<QLabel*>())
                QVERIFY(button->rect().contains(QRect(l->mapTo(button, QPoint(0, 0)), l->size())));
        }
        // Dismissing the sheet without a choice is what finishes the task, with an empty result,
        // so it has to come before the wait.
        sheet->reject();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }
};

QTEST_MAIN(TestImportTextWhole)
#include "tst_import_text_whole.moc"
