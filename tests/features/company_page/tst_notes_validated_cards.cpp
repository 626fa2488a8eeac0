// The notes card, the validated card and the validation badge: what a watched and an unwatched
// company show, the note dialog and what it saves, the tick's second line and the badge by source.
#include "await_task.h"
#include "cards_fake_operations.h"
#include "core/api/api_exception.h"
#include "core/diagnostics/error_log.h"
#include "features/company/widgets/notes_card.h"
#include "features/company/widgets/validated_card.h"
#include "features/company/widgets/validation_badge.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Builds the record most tests here start from: a fixed number, name and UTC time, with just the
// note varying. The default, nullopt, means watched without a note. That is a different case from
// an unwatched company, for which the notes card is given no record at all.
WatchedCompany watched(std::optional<QString> notes = std::nullopt) {
    WatchedCompany w(QStringLiteral("01234567"), QStringLiteral("ACME WIDGETS LTD"),
                     QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC));
    w.notes = std::move(notes);
    return w;
}

// Polls the application's top-level widgets, because the dialog appears some time after the click
// that asks for it. A dialog that exists but is not visible is passed over. After five seconds
// without one the result is null, so a caller must check it before using it.
NotesEditDialog* openNotesDialog() {
    NotesEditDialog* found = nullptr;
    const auto look = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<NotesEditDialog*>(w); d && d->isVisible()) found = d;
        return found != nullptr;
    };
    return QTest::qWaitFor(look, 5000) ? found : nullptr;
}

}  // namespace

class TstNotesValidatedCards : public QObject {
    Q_OBJECT
private slots:
    // Queued dialog answers are static state shared by the tests, and QtTest runs this after each
    // data row as well as after each plain test. An answer left behind would otherwise be used up
    // by the next dialog, and dialogSaveAndCancel needs a real dialog on screen.
    void cleanup() { velmora::DialogAnswers::clear(); }

    void notesCardShows_data();
    void notesCardShows();
    void blankNoteClearsIt();
    void dialogSaveAndCancel_data();
    void dialogSaveAndCancel();
    void notesCardFollowsTheWatchedRecord();
    void failedSaveKeepsTheNoteAndIsLogged();
    void aRefusedNoteIsOfferedAgainAsTyped();

    void validatedSecondLine_data();
    void validatedSecondLine();
    void switchAsksThePageAndShowsWhatItHands();
    void badgeBySource_data();
    void badgeBySource();
};

void TstNotesValidatedCards::notesCardShows_data() {
    QTest::addColumn<bool>("isWatched");
    QTest::addColumn<std::optional<QString>>("notes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");  // empty: no button

    // The notes column stays empty here because notesCardShows passes no record for an unwatched
    // company, so a note could not reach the card anyway. The empty button text makes the test
    // look for the absence of a button.
    QTest::newRow("not watched") << false << std::optional<QString>()
                                 << "Watch this company to add a shared note." << QString();
    QTest::newRow("watched, no note")
        << true << std::optional<QString>() << "No notes yet. Add one — it’s shared with your team."
        << "Add note";
    // Only whitespace is left in this note, so trimming empties it and the card must look just as
    // it does in the row above, with "Add note" rather than "Edit".
    QTest::newRow("watched, blank note") << true << std::optional<QString>(QStringLiteral("  \n "))
                                         << "No notes yet. Add one — it’s shared with your team."
                                         << "Add note";
    // The card trims for display. The record itself keeps its spaces, as dialogSaveAndCancel shows
    // when the dialog opens on the untrimmed text.
    QTest::newRow("watched, a note trimmed")
        << true << std::optional<QString>(QStringLiteral("  Call back in May\n")) << "Call back in May"
        << "Edit";
    // A QLabel left on its default format would guess that this is rich text and show a bold word.
    // The user's characters must appear as typed.
    QTest::newRow("markup stays plain text")
        << true << std::optional<QString>(QStringLiteral("<b>bold</b> & co")) << "<b>bold</b> & co"
        << "Edit";
}

void TstNotesValidatedCards::notesCardShows() {
    QFETCH(bool, isWatched);
    QFETCH(std::optional<QString>, notes);
    QFETCH(QString, text);
    QFETCH(QString, button);
    CardsFakeOperations ops;
    // The two branches separate "no record" from "a record whose note is empty". The card has a
    // different message for each, and just the second offers a button.
    NotesCard card(isWatched ? std::optional<WatchedCompany>(watched(notes)) : std::nullopt, &ops);
    QCOMPARE(card.objectName(), QStringLiteral("notesCard"));
    QCOMPARE(card.textLabel()->text(), text);
    // The text comparison above cannot catch markup, since QLabel::text() returns the source
    // string whatever the format is. The format therefore needs its own check.
    QCOMPARE(card.textLabel()->textFormat(), Qt::PlainText);
    if (button.isEmpty()) {
        // The accessor must be null, and the search that follows makes sure no other push button
        // has been left in the card.
        QVERIFY(!card.editButton());
        QVERIFY(!card.findChild<QPushButton*>());
    } else {
        QVERIFY(card.editButton());
        QCOMPARE(card.editButton()->text(), button);
    }
}

// The answer is queued before the click, so the edit runs to its end without a dialog being driven
// by hand. Typing nothing but whitespace means removing the note.
void TstNotesValidatedCards::blankNoteClearsIt() {
    CardsFakeOperations ops;
    NotesCard card(watched(QStringLiteral("Old note")), &ops);
    velmora::DialogAnswers::setNextAnswer(QStringLiteral("   \n\t "));
    // The spy has to be connected before the click, because the edit may already finish inside
    // click() and that signal would be missed.
    QSignalSpy finished(&card, &NotesCard::editFinished);
    card.editButton()->click();
    // QSignalSpy::wait() waits for a further emission and fails if the signal has already come.
    // Checking the count first covers both an edit that ends at once and one that ends later.
    QVERIFY(finished.count() == 1 || finished.wait());
    QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("Company note"));
    QCOMPARE(ops.saved.size(), 1);
    // Nullopt is what clears a note. An optional holding an empty string would compare unequal and
    // fail here.
    QCOMPARE(ops.saved[0].notes, std::nullopt);
    QCOMPARE(ops.saved[0].companyNumber, QStringLiteral("01234567"));

    // The page hands back what it saved.
    card.setWatched(ops.saved[0]);
    QCOMPARE(card.textLabel()->text(), QStringLiteral("No notes yet. Add one — it’s shared with your team."));
    QCOMPARE(card.editButton()->text(), QStringLiteral("Add note"));
}

// savedNotes lists the note of each save request. An empty list means that nothing was sent,
// whereas a list holding one nullopt would mean a request to clear the note.
void TstNotesValidatedCards::dialogSaveAndCancel_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<std::optional<QString>>>("savedNotes");

    // The blanks at both ends go, but the line break between the sentences belongs to the note and
    // stays.
    QTest::newRow("save trims what was typed")
        << true << QStringLiteral("  Met at the fair.\nSend the brochure.  ")
        << QList<std::optional<QString>>{QStringLiteral("Met at the fair.\nSend the brochure.")};
    QTest::newRow("cancel saves nothing")
        << false << QStringLiteral("Never mind") << QList<std::optional<QString>>{};
}

// No answer is queued here, so the real dialog opens and is worked through its field and buttons.
void TstNotesValidatedCards::dialogSaveAndCancel() {
    QFETCH(bool, save);
    QFETCH(QString, typed);
    QFETCH(QList<std::optional<QString>>, savedNotes);
    CardsFakeOperations ops;
    QWidget window;
    // The window owns the card and is declared after the fake operations. It is therefore
    // destroyed first, and the card never outlives the object it points to.
    auto* card = new NotesCard(watched(QStringLiteral(" held as typed ")), &ops, &window);
    window.resize(600, 300);
    window.show();
    QSignalSpy finished(card, &NotesCard::editFinished);
    card->editButton()->click();

    NotesEditDialog* dialog = openNotesDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Company note"));
    // The dialog starts from the note as held, not trimmed.
    QCOMPARE(dialog->field()->toPlainText(), QStringLiteral(" held as typed "));
    QCOMPARE(dialog->field()->placeholderText(),
             QStringLiteral("Add a note about this company (shared with your team)…"));
    QCOMPARE(dialog->saveButton()->text(), QStringLiteral("Save"));
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
    // The field opens with the held note in it, so it is emptied first. Otherwise the typed text
    // would be mixed into " held as typed ".
    dialog->field()->clear();
    // The line break is sent as a press of Return between the pieces. "Met at the fair.\nSend the
    // brochure." gives two pieces and one Return, which also shows that Return adds a line in this
    // field instead of closing the dialog.
    const QStringList lines = typed.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTest::keyClicks(dialog->field(), lines[i]);
    }
    (save ? dialog->saveButton() : dialog->cancelButton())->click();

    // editFinished marks the end of an edit, not a successful save, so it is expected after Cancel
    // too.
    QVERIFY(finished.count() == 1 || finished.wait());
    QList<std::optional<QString>> notes;
    for (const WatchedCompany& w : ops.saved) notes.append(w.notes);
    QCOMPARE(notes, savedNotes);
    // The card shows what the page holds: nothing changes until the page hands a record back.
    QCOMPARE(card->textLabel()->text(), QStringLiteral("held as typed"));
}

// Takes one card from unwatched to watched and back. The button comes and goes with the record, so
// it is asked for again after each setWatched() and no earlier pointer is kept.
void TstNotesValidatedCards::notesCardFollowsTheWatchedRecord() {
    CardsFakeOperations ops;
    NotesCard card(std::nullopt, &ops);
    card.setWatched(watched(QStringLiteral("Now watched")));
    QVERIFY(card.editButton());
    QCOMPARE(card.editButton()->text(), QStringLiteral("Edit"));
    QCOMPARE(card.textLabel()->text(), QStringLiteral("Now watched"));
    card.setWatched(std::nullopt);
    QVERIFY(!card.editButton());
    QCOMPARE(card.textLabel()->text(), QStringLiteral("Watch this company to add a shared note."));
}

// Refused, the note typed comes back in the dialog, with a line that says it was not saved: saved
// again or cancelled, nothing typed is lost on the way.
void TstNotesValidatedCards::aRefusedNoteIsOfferedAgainAsTyped() {
    CardsFakeOperations ops;
    // The fake still records a refused attempt in saved, which is why the test can count one entry
    // after the first refusal and two after the second.
    ops.refuseNote = true;
    NotesCard card(watched(QStringLiteral("Old note")), &ops);
    // This answer serves the first opening alone. When the refused note is offered again no answer
    // is left, so a real dialog appears and can be examined.
    velmora::DialogAnswers::setNextAnswer(QStringLiteral("New note\nwith a second line"));
    QSignalSpy finished(&card, &NotesCard::editFinished);
    card.editButton()->click();
    NotesEditDialog* dialog = nullptr;
    // The macro evaluates the whole expression on each try, so dialog is looked up afresh until
    // one under the card is visible.
    QTRY_VERIFY((dialog = card.findChild<NotesEditDialog*>()) && dialog->isVisible());
    QCOMPARE(ops.saved.size(), 1);
    QCOMPARE(dialog->field()->toPlainText(), QStringLiteral("New note\nwith a second line"));
    auto* notice = dialog->findChild<QLabel*>(QStringLiteral("notesNotice"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), noteNotSavedNotice());
    // This has to be checked while the dialog is open: a refusal does not end the edit, and the
    // signal must wait until the user is done.
    QVERIFY(finished.isEmpty());
    // Saved again: refused again, offered again; then cancelled, and the card keeps its note.
    dialog->saveButton()->click();
    // The second attempt is awaited before the dialog is looked up again, so that the lookup
    // follows the save and not just the click.
    QTRY_COMPARE(ops.saved.size(), 2);
    QCOMPARE(ops.saved.last().notes, std::optional<QString>(QStringLiteral("New note\nwith a second line")));
    QTRY_VERIFY((dialog = card.findChild<NotesEditDialog*>()) && dialog->isVisible());
    dialog->cancelButton()->click();
    // Two refused attempts and a cancel still make up one edit, so a single signal is expected for
    // the whole run.
    QVERIFY(finished.count() == 1 || finished.wait());
    QCOMPARE(card.textLabel()->text(), QStringLiteral("Old note"));
}

// Contrast with a refused note: here the save throws, the edit ends with editFinished, and the
// error goes on to the log. The card keeps showing the old note because no new record was handed
// to it.
void TstNotesValidatedCards::failedSaveKeepsTheNoteAndIsLogged() {
    // The log is a single shared instance. Emptying it first makes sure that the last entry read
    // below comes from this test.
    ErrorLog::resetForTests();
    CardsFakeOperations ops;
    ops.failure = std::make_exception_ptr(ApiException(500, QStringLiteral("Watch list unavailable")));
    NotesCard card(watched(QStringLiteral("Old note")), &ops);
    velmora::DialogAnswers::setNextAnswer(QStringLiteral("New note"));
    QSignalSpy finished(&card, &NotesCard::editFinished);
    card.editButton()->click();
    QVERIFY(finished.count() == 1 || finished.wait());
    QCOMPARE(ops.saved.size(), 1);
    QCOMPARE(card.textLabel()->text(), QStringLiteral("Old note"));
    // Not swallowed: the failure reaches the log as an unhandled error.
    QTRY_VERIFY(!ErrorLog::instance().entries().isEmpty());
    const ErrorEntry entry = ErrorLog::instance().entries().last();
    QVERIFY(!entry.handled);
    QVERIFY2(entry.message.contains(QStringLiteral("Watch list unavailable")), qPrintable(entry.message));
}

// For a ticked company, who and when can each be missing, and the rows cover the four combinations
// plus an empty name. For an unticked one the line depends on the source instead.
void TstNotesValidatedCards::validatedSecondLine_data() {
    QTest::addColumn<bool>("validated");
    QTest::addColumn<std::optional<QString>>("by");
    QTest::addColumn<std::optional<QDateTime>>("at");
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<QString>>("source");

    const std::optional<QDateTime> at = QDateTime(QDate(2024, 3, 5), QTime(10, 30), Qt::UTC);
    const std::optional<QString> ann = QStringLiteral("ann@example.com");
    // The name and time are filled in on purpose, to show that they are ignored while the company
    // is not ticked.
    QTest::newRow("not validated") << false << ann << at << "Not yet validated" << std::optional<QString>();
    // A manual source changes the wording but does not turn the switch on, which the test checks
    // against the validated flag.
    QTest::newRow("not ticked, match confirmed by hand")
        << false << ann << at << "Match confirmed · not yet ticked as validated"
        << std::optional<QString>(QStringLiteral("manual"));
    QTest::newRow("by and on") << true << ann << at << "by ann@example.com on 5 Mar 2024"
                               << std::optional<QString>();
    QTest::newRow("only on") << true << std::optional<QString>() << at << "on 5 Mar 2024"
                             << std::optional<QString>();
    // This optional holds a value, but the value is an empty string. Testing only for presence
    // would give a line with "by" and no name after it.
    QTest::newRow("empty validator counts as none")
        << true << std::optional<QString>(QString()) << at << "on 5 Mar 2024" << std::optional<QString>();
    QTest::newRow("only by") << true << ann << std::optional<QDateTime>() << "by ann@example.com"
                             << std::optional<QString>();
    QTest::newRow("neither") << true << std::optional<QString>() << std::optional<QDateTime>() << "Validated"
                             << std::optional<QString>();
}

void TstNotesValidatedCards::validatedSecondLine() {
    QFETCH(bool, validated);
    QFETCH(std::optional<QString>, by);
    QFETCH(std::optional<QDateTime>, at);
    QFETCH(QString, line);
    QFETCH(std::optional<QString>, source);
    WatchedCompany w = watched();
    w.validated = validated;
    w.validationSource = source;
    w.validatedBy = by;
    w.validatedAt = at;
    CardsFakeOperations ops;
    ValidatedCard card(w, &ops);
    QCOMPARE(card.objectName(), QStringLiteral("validatedCard"));
    QCOMPARE(card.detailLabel()->text(), line);
    QCOMPARE(card.validatedSwitch()->isChecked(), validated);
}

// Plays the page's part by hand. The switch sends a request to the operations, and the test then
// hands over the records a page would: ticked, ticked with a name, and finally the old one again.
void TstNotesValidatedCards::switchAsksThePageAndShowsWhatItHands() {
    WatchedCompany w = watched();
    w.validationSource = QStringLiteral("hunter");
    CardsFakeOperations ops;
    QWidget window;
    auto* card = new ValidatedCard(w, &ops, &window);
    window.show();
    QCOMPARE(static_cast<ValidationBadge*>(card->badge())->text(), QStringLiteral("Hunter-found · verify"));

    QTest::mouseClick(card->validatedSwitch(), Qt::LeftButton);
    // The list holds the requested state, not a mere count of presses, so turning the switch on
    // must add true.
    QCOMPARE(ops.toggles, QList<bool>{true});

    // The page's optimistic record, then the backend's answer.
    WatchedCompany ticked = w;
    ticked.validated = true;
    ticked.validatedAt = QDateTime::currentDateTimeUtc();
    card->setWatched(ticked);
    QVERIFY(card->validatedSwitch()->isChecked());
    // The time is taken from the clock, so the date in the text differs from day to day. Only the
    // start of the line can be compared.
    QVERIFY(card->detailLabel()->text().startsWith(QStringLiteral("on ")));
    // The source is still "hunter", but the tick takes precedence over it and the badge no longer
    // asks for checking.
    QCOMPARE(static_cast<ValidationBadge*>(card->badge())->text(), QStringLiteral("Validated · confirmed"));
    ticked.validatedBy = QStringLiteral("ann@example.com");
    card->setWatched(ticked);
    QVERIFY(card->detailLabel()->text().startsWith(QStringLiteral("by ann@example.com on ")));

    // A press on the row's title works the switch too.
    QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("validatedRow")), Qt::LeftButton, {},
                      QPoint(60, 12));
    // The card was showing a ticked record, so the press asks for the opposite, false. The extra
    // parentheses keep the preprocessor from reading the comma inside the braces as one between
    // macro arguments.
    QCOMPARE(ops.toggles, (QList<bool>{true, false}));
    // Put back by the page after a failure: the card shows the record it is given.
    card->setWatched(w);
    QVERIFY(!card->validatedSwitch()->isChecked());
    QCOMPARE(card->detailLabel()->text(), QStringLiteral("Not yet validated"));
}

void TstNotesValidatedCards::badgeBySource_data() {
    QTest::addColumn<std::optional<QString>>("source");
    QTest::addColumn<bool>("validated");
    QTest::addColumn<QString>("label");  // empty: no badge
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("tone");  // 0 green, 1 soft, -1 none

    using S = std::optional<QString>;
    QTest::newRow("hunter") << S(QStringLiteral("hunter")) << false << "Hunter-found · verify"
                            << "error_outline" << 1;
    QTest::newRow("hunter, ticked") << S(QStringLiteral("hunter")) << true << "Validated · confirmed"
                                    << "verified" << 0;
    // A manual or processed source counts as confirmed without a tick, while the hunter,
    // automapped and suggested sources ask for verification.
    QTest::newRow("manual, not ticked")
        << S(QStringLiteral("manual")) << false << "Validated · confirmed manually"
        << "verified" << 0;
    QTest::newRow("processed") << S(QStringLiteral("processed")) << false
                               << "Validated · confirmed from processing"
                               << "verified" << 0;
    QTest::newRow("automapped") << S(QStringLiteral("automapped")) << false << "Auto-mapped · verify"
                                << "error_outline" << 1;
    QTest::newRow("suggested") << S(QStringLiteral("suggested")) << false << "Suggested · verify"
                               << "error_outline" << 1;
    QTest::newRow("none") << S() << false << QString() << QString() << -1;
    // A source the badge does not know gives no badge at all, the same as having no source.
    QTest::newRow("unknown source") << S(QStringLiteral("imported")) << false << QString() << QString() << -1;
    // The tick is enough by itself to bring up the confirmed badge, even without a source.
    QTest::newRow("none, ticked") << S() << true << "Validated · confirmed"
                                  << "verified" << 0;
}

void TstNotesValidatedCards::badgeBySource() {
    QFETCH(std::optional<QString>, source);
    QFETCH(bool, validated);
    QFETCH(QString, label);
    QFETCH(QString, icon);
    QFETCH(int, tone);
    WatchedCompany w = watched();
    w.validationSource = source;
    w.validated = validated;

    // The badge is made here without a parent, so the unique_ptr has to delete it. The same record
    // is also given to a card, to check that both routes agree.
    std::unique_ptr<QWidget> badge(ValidationBadge::of(w));
    CardsFakeOperations ops;
    ValidatedCard card(w, &ops);
    if (label.isEmpty()) {
        QVERIFY(!badge);
        QVERIFY(!card.badge());
        // The checks below use the badge, so rows without one must stop here.
        return;
    }
    QVERIFY(badge);
    auto* b = qobject_cast<ValidationBadge*>(badge.get());
    QVERIFY(b);
    QCOMPARE(b->objectName(), QStringLiteral("validationBadge"));
    QCOMPARE(b->text(), label);
    QCOMPARE(ValidationBadge::iconName(b->trust()), icon);
    // The expected colours are read from the current theme, so a change of palette does not break
    // the test. Tone -1 never gets this far, because its rows have no label and have already
    // returned.
    const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
    QCOMPARE(ValidationBadge::colour(b->trust()), tone == 0 ? s.success : s.soft());
    QVERIFY(card.badge());
    QCOMPARE(qobject_cast<ValidationBadge*>(card.badge())->text(), label);
}

QTEST_MAIN(TstNotesValidatedCards)
#include "tst_notes_validated_cards.moc"
