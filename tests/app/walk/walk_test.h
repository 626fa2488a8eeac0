#pragma once

#include "walk_frame.h"

#include <QElapsedTimer>
#include <QObject>

namespace kelvanto::test {

// One area's walk: the frame started once, then each destination entered, left and entered again
// while it loads, each row of the table walked, the destinations and the rows again with the
// backend not answering and then answering 503, and at last the program closed while a screen
// waits for its replies. An area gives its destinations, its rows and its pages.
class WalkTest : public QObject {
    Q_OBJECT
protected:
    struct PageRow {
        QString name;
        AppDestination destination;
        Step path;
        Step open;  // pushes the page
    };
    virtual QList<AppDestination> destinations() const = 0;
    virtual QList<WalkRow> rows() const = 0;
    // Whether the area is walked with the in-progress features shown (the Admin Panel's switch).
    virtual bool withBetaFeatures() const { return false; }
    // Pages left and opened again while their first load is in flight.
    virtual QList<PageRow> pages() const { return {}; }

    WalkFrame frame;

private:
    QElapsedTimer m_rowTime;
    // The time the passes with the backend in trouble took, for the CI budget.
    qint64 m_troubleMs = 0;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void everyDestinationOpensAndReopensWhileLoading_data();
    void everyDestinationOpensAndReopensWhileLoading();
    void everyPageReopensWhileLoading_data();
    void everyPageReopensWhileLoading();
    void everySheetDialogAndPage_data();
    void everySheetDialogAndPage();
    void everyDestinationWithTheBackendInTrouble_data();
    void everyDestinationWithTheBackendInTrouble();
    void everySheetDialogAndPageWithTheBackendInTrouble_data();
    void everySheetDialogAndPageWithTheBackendInTrouble();
    void closingWhileLoading();
};

}  // namespace kelvanto::test

Q_DECLARE_METATYPE(kelvanto::test::WalkRow)
