// The column and the card: the total, the next step, the outcome and its stage, the company's
// register warning, outside text kept literal, the hover text, and the card a drag lifts.
#include "board_env.h"

#include "contrast.h"
#include "core/company_status_info.h"
#include "core/widgets/outcome_chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

using namespace kelvanto;
using namespace kelvanto::test;

// Checks a deal card at three levels: the DealCardLook worked out from a deal's JSON, the geometry
// and painting that DealCardDelegate derives from that look, and a live StageColumn driven by
// synthetic mouse and drag events. The table-driven tests mostly need no window and pass a look
// straight to the delegate. The tests of hovering, resizing, lighting and dragging go through
// show(), which puts a column of stage 10 in an exposed window. Theme mode and tooltip belong to
// the whole process, so tests that change them also put them back for those that follow.
class TstDealCard : public QObject {
    Q_OBJECT

    static Deal deal(QJsonObject extra) { return Deal::fromJson(dealJson(1, 10, 10, std::move(extra))); }

    // A column of `deals` on show in its own window.
    struct Shown {
        // The window owns the column, which is built with it as parent, so the raw pointer below
        // is good only while this struct lives. Keep the Shown for as long as the column, its view
        // or its model is in use.
        std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
        StageColumn* column = nullptr;
        DealColumnView* view() const { return column->view(); }
    };
    // Returns null when the window is not exposed in time. QVERIFY cannot be used here, because on
    // failure it does a plain return and this function has a result, so each caller checks the
    // pointer itself.
    static std::unique_ptr<Shown> show(const QList<Deal>& deals) {
        auto s = std::make_unique<Shown>();
        s->window->resize(400, 500);
        s->column =
            new StageColumn(PipelineStage{10, QStringLiteral("Lead")}, deals, 320, true, s->window.get());
        // Nothing lays out the bare window, so the column is placed by hand. It ends at x 330 and
        // y 490, inside the 400 by 500 window.
        s->column->setGeometry(10, 10, 320, 480);
        s->window->show();
        if (!QTest::qWaitForWindowExposed(s->window.get())) return nullptr;
        return s;
    }
    // The pointer moved (no button held) to `pos` of a list's viewport.
    static void hover(DealColumnView* view, QPoint pos) {
        // A scroll area gets its mouse events through its viewport, so the position is in viewport
        // coordinates, the same ones cardRect() is used with. The event can live on the stack
        // because sendEvent delivers it before returning and does not take ownership.
        QMouseEvent move(QEvent::MouseMove, pos, view->viewport()->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    // Sums the differences of the three channels, from 0 for equal colours to 765 for black
    // against white; alpha is ignored. For example (255, 255, 255) and (250, 240, 240) are 5 + 15
    // + 15 = 35 apart.
    static int distance(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }

private slots:
    // Qt Test calls this before each test function and each data row. Expected dates are written
    // for London, where a late evening UTC time can fall on the next day in summer.
    void init() { qputenv("TZ", "Europe/London"); }

    void theColumnTotal_data() {
        QTest::addColumn<QList<double>>("values");  // NaN: no value
        QTest::addColumn<QString>("total");         // empty: no total line
        // The sum is 1000.6, which rounds to 1,001. Rounding each value first would give 1000 + 0
        // and show 1,000.
        QTest::newRow("rounded once, on the sum") << QList<double>{1000.4, 0.2} << "£1,001";
        QTest::newRow("half a pound up") << QList<double>{999.5} << "£1,000";
        QTest::newRow("no values") << QList<double>{qQNaN(), qQNaN()} << "";
        // A total line appears only for a sum above zero: 500 and -500 cancel out and leave none,
        // just as a negative sum does.
        QTest::newRow("summing to zero") << QList<double>{500, -500} << "";
        QTest::newRow("below zero") << QList<double>{-3} << "";
    }
    void theColumnTotal() {
        QFETCH(QList<double>, values);
        QFETCH(QString, total);
        QList<Deal> deals;
        // NaN stands for a deal whose JSON has no "value" key at all. It has to be tested with
        // qIsNaN, since NaN never compares equal, not even to itself.
        for (double v : values)
            deals.append(deal(qIsNaN(v) ? QJsonObject{} : QJsonObject{{QStringLiteral("value"), v}}));
        StageColumn column(PipelineStage{10, QStringLiteral("Lead")}, deals, 300, true);
        // The label pointer is null when there is no total, and that is mapped to an empty string
        // to match the table. The count below still includes deals without a value.
        QCOMPARE(column.totalLabel() ? column.totalLabel()->text() : QString(), total);
        QCOMPARE(column.countLabel()->text(), QString::number(values.size()));
    }

    // A column lit by a deal of another stage hovering over it keeps its header readable: the
    // stage's name and count against the lit panel, in every theme.
    void aLitColumnStaysReadable_data() {
        QTest::addColumn<velmora::VelmoraThemeMode>("mode");
        // The lowest contrast accepted between header text and lit panel; the high contrast theme
        // is held to a stricter figure than the others.
        QTest::addColumn<double>("least");
        QTest::newRow("light") << velmora::VelmoraThemeMode::light << 4.5;
        QTest::newRow("dark") << velmora::VelmoraThemeMode::dark << 4.5;
        QTest::newRow("classic") << velmora::VelmoraThemeMode::classic << 4.5;
        QTest::newRow("high contrast") << velmora::VelmoraThemeMode::highContrast << 7.0;
    }
    void aLitColumnStaysReadable() {
        QFETCH(velmora::VelmoraThemeMode, mode);
        QFETCH(double, least);
        // The mode is set before the column is built, so the column is created under the theme
        // being tested. The service is a single shared instance, so the mode outlasts this column.
        velmora::VelmoraThemeService::instance().setMode(mode);
        std::unique_ptr<Shown> shown = show({});
        QVERIFY(shown);
        StageColumn* column = shown->column;
        QMimeData data;
        // The payload is the deal's id, then the id of its stage. The column shows stage 10, so 99
        // makes the deal a foreign one that may light it.
        data.setData(DealColumnModel::kMimeType, "7 99");  // deal 7 of another stage
        // The middle of the column, 12 pixels above its bottom edge: (160, 468) at 320 by 480. The
        // column holds no deals, so no card covers this point and the same spot can be sampled for
        // the panel's colour.
        const QPoint foot(column->width() / 2, column->height() - 12);
        // The drag is played by sending the events directly, enter before move as in a real drag,
        // so no drag loop runs. The events only point to the MIME data, which must outlive them.
        QDragEnterEvent enter(foot, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(column, &enter);
        QDragMoveEvent move(foot, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(column, &move);
        // Checked before the grab, since otherwise the sampled pixel could be the unlit panel and
        // the contrast figures would say nothing about the lit one.
        QVERIFY(column->isHighlighted());
        const QColor panel = column->grab().toImage().pixel(column->width() / 2, column->height() - 12);
        const auto& scheme = velmora::VelmoraThemes::current().scheme;
        // The text colours come from the scheme and are not measured from painted glyphs, whose
        // smoothed edges would blur the result. Only the panel's colour is read from the screen
        // image.
        const double name = contrast(scheme.onSurface, panel);
        const double count = contrast(scheme.onSurfaceVariant, panel);
        QVERIFY2(name >= least, qPrintable(QStringLiteral("name %1 on %2").arg(name).arg(panel.name())));
        QVERIFY2(count >= least, qPrintable(QStringLiteral("count %1 on %2").arg(count).arg(panel.name())));
        QDragLeaveEvent leave;
        QApplication::sendEvent(column, &leave);
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light);
    }

    void theNextStep_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("row");  // objectName of the row, empty for none
        QTest::addColumn<QString>("text");
        QTest::newRow("open without a next time") << QJsonObject{} << "noNextStep"
                                                  << "";
        // A time that cannot be parsed counts as no time: the open deal gets the missing-step row,
        // not an empty or invalid date.
        QTest::newRow("open with an unreadable time")
            << QJsonObject{{QStringLiteral("nextActivityAt"), QStringLiteral("soon")}} << "noNextStep"
            << "";
        // London is on UTC in March, so 23:30Z is still the 4th there.
        QTest::newRow("open with a time, shown in local time")
            << QJsonObject{{QStringLiteral("nextActivityAt"), QStringLiteral("2025-03-04T23:30:00Z")}}
            << "nextStep"
            << "Next: 4 Mar";
        // London is an hour ahead of UTC in July, so 23:30Z on the 4th is 00:30 on the 5th.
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
        const DealCardLook look = DealCardLook::of(deal(json));
        // The two comparisons together cover three states. For a closed deal the row name is
        // empty, so the step must be neither missing nor planned.
        QCOMPARE(look.nextStep == DealCardLook::NextStep::missing, row == QLatin1String("noNextStep"));
        QCOMPARE(look.nextStep == DealCardLook::NextStep::planned, row == QLatin1String("nextStep"));
        QCOMPARE(look.nextStepText, text);
        // The row takes room on the card only when it is shown.
        const DealCardDelegate::Geometry g = DealCardDelegate::geometry(QRect(0, 0, 300, 0), look, QFont());
        // The rect passed in has no height, yet the rows must still be laid out, so they follow
        // from the width and the look. A missing step has no text but still takes a row.
        QCOMPARE(g.nextStep.isEmpty(), row.isEmpty());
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
        // The stage label is left out when it would only repeat the outcome. The blanks around the
        // name and its lower case do not make it a different name.
        QTest::newRow("won in a stage named won, any case")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("won")},
                           {QStringLiteral("stageName"), QStringLiteral(" won ")}}
            << ""
            << "";
        // Without closeDateExact the date is shown as approximate, with "about" in front; with no
        // reason given, no dash follows it.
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
        const Deal d = deal(json);
        const DealCardLook look = DealCardLook::of(d);
        QCOMPARE(look.outcome, d.status);
        // An absent label and an empty one compare alike here, so the table can use an empty
        // string for none.
        QCOMPARE(look.stageLabel.value_or(QString()), stageLabel);
        QCOMPARE(look.closedDetail.value_or(QString()), detail);
        const DealCardDelegate::Geometry g = DealCardDelegate::geometry(QRect(0, 0, 300, 0), look, QFont());
        QVERIFY(!g.outcome.isEmpty());
        QCOMPARE(g.detail.isEmpty(), detail.isEmpty());
    }

    void theCompanysRegisterWarning_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("icon");  // empty: no warning
        QTest::addColumn<QString>("label");
        // Only the order of the steps matters, not their size: 0 must equal the plain colour, 1
        // must differ from it, and 2 must lie further away than 1.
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
        const DealCardLook look = DealCardLook::of(deal({{QStringLiteral("companyStatus"), status}}));
        QCOMPARE(look.status.hasChip() ? look.status.chipIconName() : QString(), icon);
        QCOMPARE(look.status.hasChip() ? look.status.label().value_or(QString()) : QString(), label);
        // The tint is the error colour laid over the plain card: the stronger it is, the further
        // the card's colour moves from the plain one; and the painted card shows it.
        const QColor plain = velmora::VelmoraThemes::color(velmora::ColorRole::surface);
        const QColor shown = DealCardDelegate::cardColor(look);
        QCOMPARE(distance(shown, plain) > 0, tint > 0);
        // The liquidation colour serves as the yardstick for the weak tint in every row. It is
        // checked to differ from the plain card first, so that being further away than it means
        // something.
        const QColor weak = DealCardDelegate::cardColor(
            DealCardLook::of(deal({{QStringLiteral("companyStatus"), QStringLiteral("liquidation")}})));
        QVERIFY(distance(weak, plain) > 0);
        if (tint == 2) QVERIFY(distance(shown, plain) > distance(weak, plain));
        QImage image(320, 200, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is read. The card is painted at
            // exactly the height cardHeight() gives for a width of 300.
            QPainter p(&image);
            DealCardDelegate::paintCard(p, QRect(0, 0, 300, DealCardDelegate::cardHeight(look, 300, QFont())),
                                        look, QFont(), {});
        }
        // The point is halfway across and just below the top edge, where the card's own colour is
        // expected. Both sides are compared without alpha, so a pixel left unpainted would read as
        // black.
        QCOMPARE(QColor(image.pixel(150, 3)).rgb(), shown.rgb());
    }

    void outsideTextStaysLiteral() {
        std::unique_ptr<Shown> shown =
            show({deal({{QStringLiteral("attention"), true},
                        {QStringLiteral("attentionReason"), QStringLiteral("<b>late</b>")},
                        {QStringLiteral("title"), QStringLiteral("<i>Big</i> deal")},
                        {QStringLiteral("companyName"), QStringLiteral("")},
                        {QStringLiteral("companyNumber"), QStringLiteral("SC1")}})});
        QVERIFY(shown);
        // The company's name is empty, so its line falls back to the number alone. The title keeps
        // its angle brackets as typed, both in the look and in the accessible text.
        const DealCardLook& look = shown->column->model()->lookAt(0);
        QCOMPARE(look.title, QStringLiteral("<i>Big</i> deal"));
        QCOMPARE(look.companyLine, QStringLiteral("No. SC1"));
        QVERIFY(shown->column->model()
                    ->index(0)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .startsWith(QStringLiteral("<i>Big</i> deal, No. SC1")));
        // The flag's reason shows after the pointer rests on it, escaped: never read as markup.
        DealColumnView* view = shown->view();
        const QRect flag = DealCardDelegate::flagRect(view->cardRect(0), look, view->font());
        QVERIFY(!flag.isEmpty());
        hover(view, flag.center());
        // The tooltip comes up only after a delay, so the check is repeated while events are
        // processed.
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QStringLiteral("&lt;b&gt;late&lt;/b&gt;")));
        // There is one tooltip for the whole application. If it stayed up, a later wait for a
        // visible tooltip would succeed at once with the old text.
        QToolTip::hideText();

        // A flag without a reason still gets a tip, a general one.
        QCOMPARE(DealCardLook::of(deal({{QStringLiteral("attention"), true}})).attentionTip,
                 QStringLiteral("Flagged for attention"));
    }

    // A card is as tall as its title wraps at the column's width: a narrower column lays the cards
    // out again.
    void aCardsHeightFollowsTheColumnsWidth() {
        const QString title = QStringLiteral("Annual licence renewal");
        std::unique_ptr<Shown> shown = show({deal({{QStringLiteral("title"), title}})});
        QVERIFY(shown);
        DealColumnView* view = shown->view();
        // The title's width is measured with the 14 pixel bold font the expected wrapping is based
        // on; a change to the card's title font has to be repeated here.
        QFont bold = view->font();
        bold.setPixelSize(14);
        bold.setBold(true);
        const int advance = QFontMetrics(bold).horizontalAdvance(title);
        // The column's width for a title line of `text` pixels: its panel's and the card's edges.
        const int edges = 320 - view->cardRect(0).width() + 24;
        const auto columnFor = [&](int text) { return text + edges; };
        const auto resizeTo = [&](int width) {
            // Both calls are needed: no layout manages the column in this window, so the actual
            // size is set along with the column width.
            shown->column->setColumnWidth(width);
            shown->column->resize(width, shown->column->height());
        };
        resizeTo(columnFor(advance + 20));
        QTRY_COMPARE(view->cardRect(0).width(), advance + 20 + 24);
        const int oneLine = view->cardRect(0).height();
        // The line is now 20 pixels too short for the title, which must wrap, so the card has to
        // grow.
        resizeTo(columnFor(advance - 20));
        QTRY_VERIFY(view->cardRect(0).height() > oneLine);
        // The height the view uses must be the one the delegate works out for the new width; a
        // height kept from the wider layout would differ.
        QCOMPARE(view->cardRect(0).height(),
                 DealCardDelegate::cardHeight(shown->column->model()->lookAt(0), view->cardRect(0).width(),
                                              view->font()));
    }

    void theHoverTextComesAfterItsDelay() {
        std::unique_ptr<Shown> shown =
            show({deal({{QStringLiteral("createdAt"), QStringLiteral("2025-03-03T10:00:00Z")}})});
        QVERIFY(shown);
        const DealCardLook& look = shown->column->model()->lookAt(0);
        QVERIFY(look.hoverText.startsWith(QStringLiteral("Added ")));
        QVERIFY(!look.hoverText.contains(QStringLiteral("Updated")));
        DealColumnView* view = shown->view();
        hover(view, view->cardRect(0).center());
        // The timer starts while the move is being handled, so it can be checked straight away,
        // before the tooltip's delay of 600 milliseconds has passed.
        QVERIFY(view->hoverTimer()->isActive());
        QCOMPARE(view->hoverTimer()->interval(), 600);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QStringLiteral("Added ")));
        QToolTip::hideText();
    }

    // A card lifted for a drag: the raised copy follows the pointer, carrying the deal as the
    // model's MIME data; the card left in the column shows it at 35 % (not blank); its hover text
    // does not come up over the board mid-drag.
    void aDraggedCardLeavesItsFadedSelfBehind() {
        const Deal d = deal({{QStringLiteral("title"), QStringLiteral("Analytics platform renewal")},
                             {QStringLiteral("companyName"), QStringLiteral("Harbour Lane Analytics Ltd")},
                             {QStringLiteral("createdAt"), QStringLiteral("2025-03-03T10:00:00Z")},
                             {QStringLiteral("value"), 18500}});
        std::unique_ptr<Shown> shown = show({d});
        QVERIFY(shown);
        DealColumnView* view = shown->view();
        const QRect card = view->cardRect(0);
        view->clearFocus();  // no focus ring: the card as a user sees it before touching it
        // The picture of the card at rest, against which both the faded card and the restored one
        // are compared.
        const QImage onShow = view->viewport()->grab(card).toImage();
        // The pointer rests on the card first so that the hover timer is running; only then does
        // finding it stopped in the handler show that the drag stopped it.
        hover(view, card.center());
        QVERIFY(view->hoverTimer()->isActive());

        QImage faded;
        QPixmap lifted;
        std::optional<DealColumnModel::Dragged> carried;
        // The handler runs while the drag is under way, the moment at which the card is faded and
        // the QDrag can be read. It copies what it needs, and "carried" stays empty if the signal
        // never comes.
        connect(view, &DealColumnView::dragStarted, this, [&](QDrag* drag) {
            faded = view->viewport()->grab(card).toImage();
            lifted = drag->pixmap();
            carried = DealColumnModel::draggedDeal(drag->mimeData());
            QVERIFY(!view->hoverTimer()->isActive());
        });
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, card.center());
        const QPoint to = card.center() + QPoint(0, 40);
        // A move event names no button of its own; the held one goes in the buttons argument,
        // without which this would be a mere hover. The 40 pixels down are meant to exceed the
        // distance at which a press becomes a drag.
        QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QVERIFY(carried);
        QCOMPARE(carried->dealId, d.dealId);
        QCOMPARE(carried->stageId, d.stageId);
        // The lifted pixmap may have more device pixels on a dense screen, so its logical width is
        // compared: the card's width plus a margin on each side.
        QCOMPARE(lifted.deviceIndependentSize().toSize().width(),
                 view->liftedWidth() + 2 * DealCardDelegate::liftedMargin().x());
        QCOMPARE(view->liftedWidth(), 320 - 32);
        // Faded: neither the card as shown nor an empty column, but between the two.
        QCOMPARE(faded.size(), onShow.size());
        QVERIFY(faded != onShow);
        // A pixel by the corner gives the colour for a blank picture of the same size. If the
        // faded card differs from it anywhere, something is still drawn there.
        const QColor background = faded.pixel(2, 2);
        QImage plain(faded.size(), faded.format());
        plain.fill(background);
        QVERIFY(faded.convertToFormat(QImage::Format_ARGB32) != plain.convertToFormat(QImage::Format_ARGB32));
        // Once the drag is over (and the pointer has gone) the card is drawn in full again.
        QCOMPARE(view->dragRow(), -1);
        // The press may have left focus on the view and the hover its own state. Both are cleared
        // because the comparison below is exact, pixel for pixel.
        view->clearFocus();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->viewport(), &leave);
        QCOMPARE(view->viewport()->grab(card).toImage(), onShow);
    }
};

// Widgets, pixmaps and tooltips need a QApplication, which this macro creates before running the
// tests.
QTEST_MAIN(TstDealCard)
#include "tst_deal_card.moc"
