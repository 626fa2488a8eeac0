// The column and the tile: the total, the next step, the outcome and its stage, the company's
// register warning, and outside text kept literal.
#include "board_env.h"

#include "core/company_status_info.h"
#include "core/widgets/outcome_chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

using namespace kelvanto;
using namespace kelvanto::test;

class TstDealCard : public QObject {
    Q_OBJECT

    static Deal deal(QJsonObject extra) { return Deal::fromJson(dealJson(1, 10, 10, std::move(extra))); }

private slots:
    void init() { qputenv("TZ", "Europe/London"); }

    void theColumnTotal_data() {
        QTest::addColumn<QList<double>>("values");  // NaN: no value
        QTest::addColumn<QString>("total");         // empty: no total line
        QTest::newRow("rounded once, on the sum") << QList<double>{1000.4, 0.2} << "£1,001";
        QTest::newRow("half a pound up") << QList<double>{999.5} << "£1,000";
        QTest::newRow("no values") << QList<double>{qQNaN(), qQNaN()} << "";
        QTest::newRow("summing to zero") << QList<double>{500, -500} << "";
        QTest::newRow("below zero") << QList<double>{-3} << "";
    }
    void theColumnTotal() {
        QFETCH(QList<double>, values);
        QFETCH(QString, total);
        QList<Deal> deals;
        for (double v : values)
            deals.append(deal(qIsNaN(v) ? QJsonObject{} : QJsonObject{{QStringLiteral("value"), v}}));
        StageColumn column(PipelineStage{10, QStringLiteral("Lead")}, deals, 300, true);
        QCOMPARE(column.totalLabel() ? column.totalLabel()->text() : QString(), total);
        QCOMPARE(column.countLabel()->text(), QString::number(values.size()));
    }

    void theNextStep_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("row");  // objectName of the row, empty for none
        QTest::addColumn<QString>("text");
        QTest::newRow("open without a next time") << QJsonObject{} << "noNextStep"
                                                  << "";
        QTest::newRow("open with an unreadable time")
            << QJsonObject{{QStringLiteral("nextActivityAt"), QStringLiteral("soon")}} << "noNextStep"
            << "";
        QTest::newRow("open with a time, shown in local time")
            << QJsonObject{{QStringLiteral("nextActivityAt"), QStringLiteral("2025-03-04T23:30:00Z")}}
            << "nextStep"
            << "Next: 4 Mar";
        QTest::newRow("summer time moves the day")
            << QJsonObject{{QStringLiteral("nextActivityAt"), QStringLiteral("2025-07-04T23:30:00Z")}}
            << "nextStep"
            << "Next: 5 Jul";
        QTest::newRow("won: never a next step")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("won")}} << ""
            << "";
        QTest::newRow("lost with a next time: none either")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("lost")},
                           {QStringLiteral("nextActivityAt"), QStringLiteral("2025-03-04T10:00:00Z")}}
            << ""
            << "";
    }
    void theNextStep() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, row);
        QFETCH(QString, text);
        DealCard card(deal(json));
        QCOMPARE(card.findChild<QWidget*>(QStringLiteral("noNextStep")) != nullptr,
                 row == QLatin1String("noNextStep"));
        QCOMPARE(card.findChild<QWidget*>(QStringLiteral("nextStep")) != nullptr,
                 row == QLatin1String("nextStep"));
        if (!text.isEmpty()) QCOMPARE(card.findChild<QLabel*>(QStringLiteral("nextStepText"))->text(), text);
    }

    void theOutcomeAndItsStage_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("stageLabel");  // empty: none
        QTest::addColumn<QString>("detail");      // empty: no detail line
        QTest::newRow("won in a stage named otherwise")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("won")},
                           {QStringLiteral("stageName"), QStringLiteral("Signed")},
                           {QStringLiteral("closedAt"), QStringLiteral("2025-03-12T10:00:00Z")},
                           {QStringLiteral("closeDateExact"), true},
                           {QStringLiteral("closeReason"), QStringLiteral("Budget approved")}}
            << "Signed"
            << "12 Mar 2025 — Budget approved";
        QTest::newRow("won in a stage named won, any case")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("won")},
                           {QStringLiteral("stageName"), QStringLiteral(" won ")}}
            << ""
            << "";
        QTest::newRow("lost about a date")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("lost")},
                           {QStringLiteral("closedAt"), QStringLiteral("2023-11-14T10:00:00Z")}}
            << ""
            << "about 14 Nov 2023";
    }
    void theOutcomeAndItsStage() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, stageLabel);
        QFETCH(QString, detail);
        DealCard card(deal(json));
        auto* chip = card.findChild<OutcomeChip*>(QStringLiteral("dealOutcome"));
        QVERIFY(chip);
        QCOMPARE(chip->shownDetail(), stageLabel);
        auto* line = card.findChild<QLabel*>(QStringLiteral("dealClosedDetail"));
        QCOMPARE(line ? line->text() : QString(), detail);
    }

    void theCompanysRegisterWarning_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("icon");  // empty: no warning
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tint");  // how far the card's colour is from the plain card's: 0, 1 or 2
        QTest::newRow("dissolved: the strong tint") << "dissolved"
                                                    << "gpp_bad"
                                                    << "Dissolved" << 2;
        QTest::newRow("liquidation: the weak tint") << "liquidation"
                                                    << "warning_amber"
                                                    << "In liquidation" << 1;
        QTest::newRow("active") << "active"
                                << ""
                                << "" << 0;
    }
    void theCompanysRegisterWarning() {
        QFETCH(QString, status);
        QFETCH(QString, icon);
        QFETCH(QString, label);
        QFETCH(int, tint);
        DealCard card(deal({{QStringLiteral("companyStatus"), status}}));
        auto* mark = card.findChild<velmora::IconLabel*>(QStringLiteral("companyWarningIcon"));
        QCOMPARE(mark ? mark->iconName() : QString(), icon);
        auto* text = card.findChild<QLabel*>(QStringLiteral("companyWarning"));
        QCOMPARE(text ? text->text() : QString(), label);
        // The tint is the error colour laid over the plain card: the stronger it is, the further
        // the card's colour moves from the plain one.
        const QString sheet = card.styleSheet();
        QCOMPARE(sheet.contains(QStringLiteral("background")), tint > 0);
        if (tint == 0) return;
        const QString name = sheet.section(QStringLiteral("background: "), 1).section(QLatin1Char(';'), 0, 0);
        const QColor shown(name);
        QVERIFY2(shown.isValid(), qPrintable(sheet));
        const QColor plain = velmora::VelmoraThemes::color(velmora::ColorRole::surface);
        const int distance = std::abs(shown.red() - plain.red()) + std::abs(shown.green() - plain.green()) +
                             std::abs(shown.blue() - plain.blue());
        DealCard weak(deal({{QStringLiteral("companyStatus"), QStringLiteral("liquidation")}}));
        const QColor weakColor(
            weak.styleSheet().section(QStringLiteral("background: "), 1).section(QLatin1Char(';'), 0, 0));
        const int weakDistance = std::abs(weakColor.red() - plain.red()) +
                                 std::abs(weakColor.green() - plain.green()) +
                                 std::abs(weakColor.blue() - plain.blue());
        QVERIFY(weakDistance > 0);
        if (tint == 2) QVERIFY(distance > weakDistance);
    }

    void outsideTextStaysLiteral() {
        DealCard card(deal({{QStringLiteral("attention"), true},
                            {QStringLiteral("attentionReason"), QStringLiteral("<b>late</b>")},
                            {QStringLiteral("title"), QStringLiteral("<i>Big</i> deal")},
                            {QStringLiteral("companyName"), QStringLiteral("")},
                            {QStringLiteral("companyNumber"), QStringLiteral("SC1")}}));
        auto* flag = card.findChild<QWidget*>(QStringLiteral("attentionFlag"));
        QVERIFY(flag);
        QVERIFY(flag->toolTip().contains(QStringLiteral("&lt;b&gt;late&lt;/b&gt;")));
        auto* title = card.findChild<QLabel*>(QStringLiteral("dealTitle"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("dealCompany"))->text(), QStringLiteral("No. SC1"));

        DealCard plain(deal({{QStringLiteral("attention"), true}}));
        QVERIFY(plain.findChild<QWidget*>(QStringLiteral("attentionFlag"))
                    ->toolTip()
                    .contains(QStringLiteral("Flagged for attention")));
    }

    void theHoverTextComesAfterItsDelay() {
        DealCard card(deal({{QStringLiteral("createdAt"), QStringLiteral("2025-03-03T10:00:00Z")}}));
        QVERIFY(card.hoverText().startsWith(QStringLiteral("Added ")));
        QVERIFY(!card.hoverText().contains(QStringLiteral("Updated")));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&card, &enter);
        auto* timer = card.findChild<QTimer*>(QStringLiteral("hoverTimer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 600);
    }

    // A tile lifted for a drag is hidden while the pointer is still over it; its tooltip must not
    // come up over the board mid-drag.
    void aTileHiddenBeforeTheDelayDropsItsTooltip() {
        QWidget window;
        const Deal d = deal({{QStringLiteral("createdAt"), QStringLiteral("2025-03-03T10:00:00Z")}});
        window.resize(500, 300);
        auto* card = new DealCard(d, false, &window);
        // Away from where the pointer rests, so hiding it sends no leave (as in a drag, which holds
        // the pointer).
        card->setGeometry(150, 100, 280, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(card, &enter);
        auto* timer = card->findChild<QTimer*>(QStringLiteral("hoverTimer"));
        QVERIFY(timer && timer->isActive());
        card->hide();
        QVERIFY(!timer->isActive());
    }

    // The faded stand-in left in the column while a tile is dragged shows that tile: its snapshot
    // is the tile as it was on show, not the near-blank grab of a hidden one.
    void theStandInShowsTheDraggedTile() {
        QWidget window;
        window.resize(400, 300);
        const Deal d = deal({{QStringLiteral("title"), QStringLiteral("Analytics platform renewal")},
                             {QStringLiteral("companyName"), QStringLiteral("Harbour Lane Analytics Ltd")},
                             {QStringLiteral("value"), 18500}});
        auto* slot = new DealSlot(d, PipelineStage::fromJson(stageJson(10, QStringLiteral("Lead"))), 300,
                                  true, &window);
        slot->setGeometry(10, 10, 280, slot->sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage onShow = slot->card()->grab().toImage();

        PointerDraggable* source = slot->draggable();
        const QPoint centre = source->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), source->mapToGlobal(QPointF(centre)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(source, &press);
        const QPointF to(centre + QPoint(0, 40));
        QMouseEvent move(QEvent::MouseMove, to, source->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(source, &move);
        QVERIFY(source->isDragging());
        QVERIFY(slot->standIn()->isVisible());
        QVERIFY(!slot->card()->isVisible());

        const QImage snapshot = slot->standIn()->snapshot().toImage();
        QCOMPARE(snapshot.size(), onShow.size());
        QImage plain(snapshot.size(), snapshot.format());
        plain.fill(snapshot.pixel(snapshot.width() / 2, snapshot.height() / 2));
        QVERIFY(snapshot != plain);
        QCOMPARE(snapshot.convertToFormat(QImage::Format_ARGB32),
                 onShow.convertToFormat(QImage::Format_ARGB32));

        QMouseEvent release(QEvent::MouseButtonRelease, to, source->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(source, &release);
        QVERIFY(slot->card()->isVisible());
    }
};

QTEST_MAIN(TstDealCard)
#include "tst_deal_card.moc"
