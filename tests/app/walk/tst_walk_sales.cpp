// The walk over the Sales destinations: leads, the pipeline, activities, reports and company
// contacts, with every page, sheet and dialog a click reaches there.
#include "walk_test.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

class TstWalkSales : public WalkTest {
    Q_OBJECT
protected:
    QList<AppDestination> destinations() const override {
        return {AppDestination::leads, AppDestination::pipeline, AppDestination::activities,
                AppDestination::reports, AppDestination::companyContacts};
    }

    QList<WalkRow> rows() const override {
        return {
            {QStringLiteral("pipeline: New deal"),
             AppDestination::pipeline,
             {},
             click(QStringLiteral("New deal")),
             Opens::sheet,
             steps({type(QStringLiteral("companySearch"), QStringLiteral("a")),
                    clickRow(QStringLiteral("companyList"), 0),
                    type(QStringLiteral("dealTitle"), QStringLiteral("Walk deal")),
                    click(QStringLiteral("Create deal"))}),
             20},
        };
    }
};

QTEST_MAIN(TstWalkSales)
#include "tst_walk_sales.moc"
