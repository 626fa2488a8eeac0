// The walk over To Process and the Imports hub with each importer, with every page, sheet and dialog
// a click reaches there.
#include "walk_test.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

class TstWalkImports : public WalkTest {
    Q_OBJECT
protected:
    QList<AppDestination> destinations() const override {
        return {AppDestination::leadSignals, AppDestination::imports};
    }

    QList<WalkRow> rows() const override {
        const AppDestination imports = AppDestination::imports;
        const AppDestination toProcess = AppDestination::leadSignals;
        QList<WalkRow> out{
            // To Process.
            sheetRow(QStringLiteral("to process: Help"), toProcess, {}, click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("to process: Suggest an improvement"), toProcess, {},
                    click(QStringLiteral("Suggest an improvement"))),
            // The Imports hub.
            sheetRow(QStringLiteral("imports: Help"), imports, {}, click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("imports: Suggest an improvement"), imports, {},
                    click(QStringLiteral("Suggest an improvement"))),
            menuRow(QStringLiteral("imports: Import companies: Import more"), imports,
                    click(QStringLiteral("Import companies")), openMenuOf(QStringLiteral("Import more"))),
        };
        // The importers' Help (those the pipeline and the global contact list open too are walked
        // there).
        for (const QString& title : {QStringLiteral("Import companies"), QStringLiteral("Deals to review"),
                                     QStringLiteral("Import email engagement")})
            out.append(sheetRow(QStringLiteral("imports: ") + title + QStringLiteral(": Help"), imports,
                                click(title), click(QStringLiteral("Help"))));
        // Every importer of the hub is a page of its own.
        for (const QString& title : importers())
            out.append(pageRow(QStringLiteral("imports: ") + title, imports, {}, click(title)));
        return out;
    }

    QList<PageRow> pages() const override {
        QList<PageRow> out;
        for (const QString& title : importers())
            out.append({QStringLiteral("imports: ") + title, AppDestination::imports, {}, click(title)});
        return out;
    }

private:
    // The hub's cards, in order.
    static QStringList importers() {
        return {QStringLiteral("Import companies"),     QStringLiteral("Global Contact List"),
                QStringLiteral("Import deals & leads"), QStringLiteral("Deals to review"),
                QStringLiteral("Lead contacts"),        QStringLiteral("Import email engagement")};
    }
};

QTEST_MAIN(TstWalkImports)
#include "tst_walk_imports.moc"
