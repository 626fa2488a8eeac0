#include "walk_test.h"

#include "core/features/beta_features.h"

#include <QtTest>

#include <cstdio>

namespace kelvanto::test {

void WalkTest::initTestCase() {
    QString why;
    if (!frame.start(&why)) QFAIL(qPrintable(why));
    if (withBetaFeatures()) BetaFeatures::set(true);
}

void WalkTest::cleanupTestCase() {
    std::fprintf(stderr, "walk: the passes with the backend in trouble took %.1f s\n", m_troubleMs / 1000.0);
}

void WalkTest::init() {
    m_rowTime.start();
}

void WalkTest::cleanup() {
    frame.setTrouble(WalkFrame::Trouble::none);
    // A failed row may leave a menu, sheet or dialog open (or one that opens only once the
    // backend answers what it kept); the next row starts without it.
    if (QTest::currentTestFailed()) {
        frame.settle();
        frame.closeLeftovers();
    }
    if (QByteArray(QTest::currentTestFunction()).contains("InTrouble")) m_troubleMs += m_rowTime.elapsed();
    // Each walk must stay short: a slow row is named, to trim its waiting.
    if (m_rowTime.elapsed() > 4000)
        std::fprintf(stderr, "walk: %s took %.1f s\n", QTest::currentDataTag() ? QTest::currentDataTag() : "",
                     m_rowTime.elapsed() / 1000.0);
}

void WalkTest::everyDestinationOpensAndReopensWhileLoading_data() {
    QTest::addColumn<int>("destination");
    for (AppDestination d : destinations()) QTest::newRow(qPrintable(destinationName(d))) << int(d);
}

void WalkTest::everyDestinationOpensAndReopensWhileLoading() {
    QFETCH(int, destination);
    const auto d = AppDestination(destination);
    QVERIFY(frame.goTo(d));
    QString why;
    QVERIFY2(reenterWhileLoading(frame, d, &why), qPrintable(why));
}

void WalkTest::everyPageReopensWhileLoading_data() {
    QTest::addColumn<int>("index");
    const QList<PageRow> all = pages();
    if (all.isEmpty()) QSKIP("no pages in this area");
    for (int i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << i;
}

void WalkTest::everyPageReopensWhileLoading() {
    QFETCH(int, index);
    const PageRow page = pages().at(index);
    QString why;
    QVERIFY2(reenterPageWhileLoading(frame, page.destination, page.path, page.open, &why),
             qPrintable(page.name + QStringLiteral(": ") + why));
}

void WalkTest::everySheetDialogAndPage_data() {
    QTest::addColumn<WalkRow>("row");
    for (const WalkRow& row : rows()) QTest::newRow(qPrintable(row.name)) << row;
}

void WalkTest::everySheetDialogAndPage() {
    QFETCH(WalkRow, row);
    QString why;
    QVERIFY2(walkRow(frame, row, &why), qPrintable(why));
}

namespace {

// Each troubled pass once not answering, once answering 503.
const QList<std::pair<WalkFrame::Trouble, const char*>>& troubles() {
    static const QList<std::pair<WalkFrame::Trouble, const char*>> all{
        {WalkFrame::Trouble::hangs, "no answer"}, {WalkFrame::Trouble::unavailable, "503"}};
    return all;
}

}  // namespace

void WalkTest::everyDestinationWithTheBackendInTrouble_data() {
    QTest::addColumn<int>("destination");
    QTest::addColumn<int>("trouble");
    for (const auto& [trouble, name] : troubles())
        for (AppDestination d : destinations())
            QTest::newRow(qPrintable(destinationName(d) + QStringLiteral(", ") + QLatin1String(name)))
                << int(d) << int(trouble);
}

void WalkTest::everyDestinationWithTheBackendInTrouble() {
    QFETCH(int, destination);
    QFETCH(int, trouble);
    QString why;
    QVERIFY2(enterInTrouble(frame, AppDestination(destination), WalkFrame::Trouble(trouble), &why),
             qPrintable(why));
}

void WalkTest::everySheetDialogAndPageWithTheBackendInTrouble_data() {
    QTest::addColumn<WalkRow>("row");
    QTest::addColumn<int>("trouble");
    // Each row with every trouble before the next row: a table's last rows may leave their screen
    // in a state they keep (selection mode), so they stay last.
    for (const WalkRow& row : rows())
        for (const auto& [trouble, name] : troubles())
            QTest::newRow(qPrintable(row.name + QStringLiteral(", ") + QLatin1String(name))) << row << int(trouble);
}

void WalkTest::everySheetDialogAndPageWithTheBackendInTrouble() {
    QFETCH(WalkRow, row);
    QFETCH(int, trouble);
    QString why;
    QVERIFY2(walkRowInTrouble(frame, row, WalkFrame::Trouble(trouble), &why), qPrintable(why));
}

void WalkTest::closingWhileLoading() {
    QVERIFY(frame.goTo(AppDestination::settings));
    frame.delayReplies(60000);
    const QList<AppDestination> all = destinations();
    QVERIFY(frame.goTo(all.isEmpty() ? AppDestination::watch : all.first(), false));
}

}  // namespace kelvanto::test

#include "moc_walk_test.cpp"
