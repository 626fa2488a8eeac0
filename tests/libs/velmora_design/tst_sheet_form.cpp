/*
 * Builds each kind of form row inside a scrolling sheet, turns the wheel over its field and looks
 * at which of the two moved. The guards are installed once before the first test, and the rows are
 * built after that. Each case reduces its row to a box, a label and a field, so the same checks
 * serve them all: without focus the sheet must scroll and the field keep its value, and with focus
 * the reverse. A second test covers the date row's buttons and their texts.
 */
#include "velmora_design/input_guards.h"
#include "velmora_design/sheet_form.h"

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

using namespace velmora;

namespace {

// The first three kinds make their own field; the two labelled ones are handed a field the test
// has made.
enum class SheetFormRowKind { text, dropDown, date, labelledSpinBox, labelledDateField };

// What a field holds, as text, to see whether the wheel changed it.
QString sheetFormFieldValue(QWidget* field) {
    // The branches go by base class: a date edit is an abstract spin box too, so it needs no
    // branch of its own, and the date row's field is its pick button.
    if (auto* combo = qobject_cast<QComboBox*>(field)) return QString::number(combo->currentIndex());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) return spin->text();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(field)) return button->text();
    // A field of another type reads as empty both before and after a turn and so seems unchanged;
    // a new kind of field needs a branch above.
    return {};
}

}  // namespace

// Lets the enum travel through the test's data table, which stores its values as QVariant.
Q_DECLARE_METATYPE(SheetFormRowKind)

// The rows a sheet's form is built from: each is one box of a label and its field, and a field
// the row makes lets the wheel scroll the sheet over it until it has the focus.
class TstSheetForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installInputGuards(); }

    void theWheelScrollsTheSheetOverARowsFieldUntilItHasFocus_data() {
        QTest::addColumn<SheetFormRowKind>("kind");
        // False for fields with nothing the wheel could change, a line edit and a button; for
        // these the test ends after the unfocused half.
        QTest::addColumn<bool>("takesTheWheelWithFocus");
        QTest::newRow("a text row") << SheetFormRowKind::text << false;
        QTest::newRow("a drop-down row") << SheetFormRowKind::dropDown << true;
        QTest::newRow("a date row") << SheetFormRowKind::date << false;
        QTest::newRow("a spin box in a labelled row") << SheetFormRowKind::labelledSpinBox << true;
        QTest::newRow("a date field in a labelled row") << SheetFormRowKind::labelledDateField << true;
    }
    void theWheelScrollsTheSheetOverARowsFieldUntilItHasFocus() {
        QFETCH(SheetFormRowKind, kind);
        QFETCH(bool, takesTheWheelWithFocus);
        QScrollArea area;
        area.resize(320, 240);
        auto* form = new QWidget();
        auto* col = new QVBoxLayout(form);
        // Holds the focus during the first turn. Without it the row's field could be given the
        // focus when the window becomes active, and the first half would test the wrong state.
        auto* elsewhere = new QLineEdit(form);
        col->addWidget(elsewhere);
        QWidget* box = nullptr;
        QLabel* label = nullptr;
        QWidget* field = nullptr;
        switch (kind) {
            case SheetFormRowKind::text: {
                const SheetRow<QLineEdit> row =
                    textRow(QStringLiteral("Deal title"), QStringLiteral("title"), form);
                row.field->setText(QStringLiteral("Roof repairs"));
                box = row.box, label = row.label, field = row.field;
                break;
            }
            case SheetFormRowKind::dropDown: {
                const SheetRow<QComboBox> row =
                    dropDownRow(QStringLiteral("Stage"), QStringLiteral("stage"), form);
                // The first entry becomes current, so there is room to move on a turn down, from
                // index 0 to 1; a turn up would change nothing.
                row.field->addItems(
                    {QStringLiteral("New"), QStringLiteral("Qualified"), QStringLiteral("Won")});
                box = row.box, label = row.label, field = row.field;
                break;
            }
            case SheetFormRowKind::date: {
                // This row is a widget itself and serves as its own box, unlike the others, which
                // come back as a struct of three pointers.
                auto* row =
                    new DateRow(QStringLiteral("Expected close"), QStringLiteral("close"), true, form);
                row->setDayText(QStringLiteral("31 Mar 2025"), true);
                box = row, label = row->label(), field = row->pickButton();
                break;
            }
            case SheetFormRowKind::labelledSpinBox: {
                auto* spin = new QSpinBox();
                spin->setRange(0, 10);
                // Away from both ends of the range, so that a step in either direction shows.
                spin->setValue(5);
                const SheetRow<QWidget> row = labelledRow(QStringLiteral("Reminders"), spin, form);
                box = row.box, label = row.label, field = row.field;
                break;
            }
            case SheetFormRowKind::labelledDateField: {
                auto* date = new QDateEdit(QDate(2025, 3, 31));
                const SheetRow<QWidget> row = labelledRow(QStringLiteral("Due"), date, form);
                box = row.box, label = row.label, field = row.field;
                break;
            }
        }
        QVERIFY(box && label && field);
        // The labelled rows got a field without a parent, so this also proves that the row took it
        // into its box. The buddy ties the label to the field for keyboard shortcuts and screen
        // readers.
        QCOMPARE(field->parentWidget(), box);
        QCOMPARE(label->parentWidget(), box);
        QCOMPARE(label->buddy(), field);
        col->addWidget(box);
        auto* filler = new QWidget(form);
        // Far taller than the 240 pixel area, so the sheet can still scroll after the first turn.
        // Were it already at its end, an unmoved scroll bar in the second half would prove
        // nothing.
        filler->setFixedHeight(2000);
        col->addWidget(filler);
        area.setWidget(form);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.activateWindow();
        // A widget only has the focus while its window is active, so the focus checks below depend
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&area));
        // The row sits near the top, so it is still under the pointer after a scroll.
        area.verticalScrollBar()->setValue(0);
        elsewhere->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());

        const QString before = sheetFormFieldValue(field);
        // One notch down is an angle of -120. The event is handled before notify() returns, so
        // values and scroll position can be read straight after the call.
        const auto wheelDown = [field] {
            const QPoint at = field->rect().center();
            QWheelEvent down(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            // Delivered as from the mouse: only such a wheel event goes on to the widgets around
            // its target (sendEvent would mark it as sent by code).
            QSpontaneKeyEvent::setSpontaneous(&down);
            qApp->notify(field, &down);
        };
        wheelDown();
        QCOMPARE(sheetFormFieldValue(field), before);
        QVERIFY(area.verticalScrollBar()->value() > 0);

        if (!takesTheWheelWithFocus) return;
        // Once chosen by a click or Tab, the field takes the wheel.
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        // Already above 0 from the first turn; the second must leave it exactly here, which shows
        // that the field kept the turn to itself.
        const int scrolled = area.verticalScrollBar()->value();
        wheelDown();
        // The drop-down goes from index 0 to 1 and the spin box from 5 to 4.
        QVERIFY(sheetFormFieldValue(field) != before);
        QCOMPARE(area.verticalScrollBar()->value(), scrolled);
    }

    // A clearable date row offers "Clear" only while a day is chosen; the pick button shows the
    // text exactly, an "&" included.
    void aDateRowOffersClearOnlyWhileADayIsChosen() {
        // The window is shown before the checks because isVisible() is false for a child of a
        // window that is not on screen.
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        auto* clearable =
            new DateRow(QStringLiteral("Expected close"), QStringLiteral("close"), true, &window);
        auto* plain = new DateRow(QStringLiteral("Due"), QStringLiteral("due"), false, &window);
        col->addWidget(clearable);
        col->addWidget(plain);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The constructor's third argument decides whether there is a clear button at all: without
        // it the accessor gives null, so callers must check before using it.
        QVERIFY(!plain->clearButton());
        QCOMPARE(plain->pickButton()->objectName(), QStringLiteral("due"));

        // The flag, not the text, says whether a day is chosen, and the button follows it on each
        // call.
        clearable->setDayText(QStringLiteral("Not set"), false);
        QVERIFY(clearable->clearButton()->isHidden());
        clearable->setDayText(QStringLiteral("31 Mar 2025"), true);
        QVERIFY(clearable->clearButton()->isVisible());
        QCOMPARE(clearable->clearButton()->text(), QStringLiteral("Clear"));

        plain->setDayText(QStringLiteral("Pick a date & time"), false);
        // A single "&" in a button's text marks a shortcut letter and is not drawn, so the row
        // doubles it; text() returns the doubled form while the screen shows one.
        QCOMPARE(plain->pickButton()->text(), QStringLiteral("Pick a date && time"));
    }
};

QTEST_MAIN(TstSheetForm)
#include "tst_sheet_form.moc"
