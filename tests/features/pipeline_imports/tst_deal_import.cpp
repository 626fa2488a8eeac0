// The deal and lead importer as a user drives it: reading real export files made by another
// program, the column suggestion and presets, what an import sends, and the result cards.
#include "pipeline_imports_env.h"

#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_import/deal_staging_screen.h"
#include "features/pipeline/deal_import/import_deals_logic.h"
#include "features/pipeline/deal_import/import_deals_screen.h"
#include "platform/spreadsheet/csv_table.h"
#include "velmora_design/velmora_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// A field with no column is absent from this JSON, so comparing two results also catches a field
// that was mapped or unmapped by mistake.
QJsonObject mappedOf(const ImportColumnMapping& m) {
    return m.mappedJson();
}

// Tries the eliding label first and reads its full text, so a narrow window that shortens what is
// painted does not change the result. A name that is not found gives an empty string, the same as
// an empty label, so tests that care whether a label exists look it up with findChild instead.
QString labelText(QWidget* root, const QString& name) {
    if (auto* elided = root->findChild<velmora::ElidedLabel*>(name)) return elided->fullText();
    auto* l = root->findChild<QLabel*>(name);
    return l ? l->text() : QString();
}

// Clicks the button `find` gives once the layout has shown it: a part of the screen drawn anew
// shows a turn of the loop later, and a late answer may draw it anew meanwhile.
template <typename Find>
bool click(Find find) {
    // Calls `find` anew on each turn of the event loop, so a button that was replaced while
    // waiting is not held by a stale pointer. The height check rejects one that exists but has not
    // been laid out yet. After qWaitFor's default five seconds the result is false.
    if (!QTest::qWaitFor([&] {
            QAbstractButton* b = find();
            return b && b->isVisible() && b->height() > 0;
        }))
        return false;
    // Looks the button up once more instead of keeping the pointer from the wait. No events run
    // between the last check and this line, so the button found here is the one that just passed.
    QTest::mouseClick(find(), Qt::LeftButton);
    return true;
}

// A signal that may already have come (the action ended without waiting) or is still to come.
bool arrived(QSignalSpy& spy) {
    // QSignalSpy::wait counts only signals that come after it is called, so one already recorded
    // has to be checked first or the wait would run to its end. The ten seconds exceed the
    // client's five-second timeouts, which leaves room for a request that times out to finish its
    // action.
    return !spy.isEmpty() || spy.wait(10000);
}

}  // namespace

// Drives the importer mostly through its visible controls against a fake backend. The usual order
// is to register replies, call openScreen, pick a file, set the mode if needed, then run the
// import and check the request, the snack-bar message and the result card. Qt Test calls init and
// cleanup around each test function and around each row of its data table, so no state carries
// over from one row to the next. The last few tests call the mapping, body and sentence functions
// directly, without a screen.
class TstDealImport : public QObject {
    Q_OBJECT

    std::unique_ptr<PipelineImportsEnv> env;
    // Set afresh by init. cleanup installs an empty picker without clearing this pointer, so use
    // it only inside a test.
    FakeFilePicker* picker = nullptr;

    // Waits for the presets because their answer may redraw part of the screen in the middle of a
    // test, and because the save test counts requests to the same address. A test that needs
    // presets must register its reply before calling this; otherwise the empty list from init is
    // loaded.
    ImportDealsScreen* openScreen() {
        auto* s = env->open(new ImportDealsScreen(env->services()));
        QSignalSpy loaded(s, &ImportDealsScreen::presetsLoaded);
        if (loaded.isEmpty()) loaded.wait();
        return s;
    }

    // Picks `bytes` under `name` through the file dialog; true once the screen has dealt with it.
    bool pick(ImportDealsScreen* s, const QString& name, const QByteArray& bytes) {
        // The file has to be in place before the click, since the click is what makes the screen
        // ask the picker for one. True means only that fileFinished came: it comes for unreadable
        // files too, so callers check the name, rows or message to learn whether the file was
        // taken.
        picker->nextFile = PickedFile{name, QString(), bytes};
        QSignalSpy done(s, &ImportDealsScreen::fileFinished);
        return click([s] { return s->chooseButton(); }) && arrived(done);
    }

    // True means the attempt ended, not that it worked: importFinished also comes when a required
    // field is unmapped and nothing is sent, and when the server refuses. The spy is made before
    // the click because the signal may come during it.
    bool runImport(ImportDealsScreen* s) {
        QSignalSpy done(s, &ImportDealsScreen::importFinished);
        return click([s] { return s->importButton(); }) && arrived(done);
    }

private slots:
    void init() {
        env = std::make_unique<PipelineImportsEnv>();
        QVERIFY(env->start());
        // Every screen loads its presets on opening, so this gives an empty list by default. Tests
        // that want presets register the same address again before openScreen, and that later
        // reply is the one they rely on.
        env->backend.onJson("GET", u"/deals/mappings"_s, QJsonObject{{u"mappings"_s, QJsonArray()}});
        picker = FakeFilePicker::install();
    }
    void cleanup() {
        // The screens are destroyed while the fake picker is still installed; only then is it
        // taken away.
        env.reset();
        FilePicker::install({});
    }

    // One table over the real files: the same four data rows from the CSV twins and the workbooks,
    // however the file's name is cased.
    void readsEveryExportForm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fixture");
        // What the last, short row gives for a column it does not reach: null from a CSV, an empty
        // string from a workbook.
        QTest::addColumn<QJsonValue>("shortRowValue");
        const QJsonValue null(QJsonValue::Null);
        QTest::newRow("CSV, CR LF with a byte-order mark")
            << u"deals_crlf_bom.csv"_s << u"deals_crlf_bom.csv"_s << null;
        QTest::newRow("CSV, bare line feeds") << u"deals_lf.csv"_s << u"deals_lf.csv"_s << null;
        QTest::newRow("xlsx") << u"deals.xlsx"_s << u"deals.xlsx"_s << QJsonValue(u""_s);
        QTest::newRow("xlsx named in capitals") << u"DEALS.XLSX"_s << u"deals.xlsx"_s << QJsonValue(u""_s);
        QTest::newRow("xls") << u"deals.xls"_s << u"deals.xls"_s << QJsonValue(u""_s);
    }
    void readsEveryExportForm() {
        QFETCH(QString, name);
        QFETCH(QString, fixture);
        QFETCH(QJsonValue, shortRowValue);
        ImportDealsScreen* s = openScreen();
        QVERIFY(pick(s, name, importFixture(fixture)));
        QCOMPARE(s->fileName(), std::optional<QString>(name));
        // The header list keeps both "Note" columns, eight entries in all, although a row object
        // can hold that key only once.
        QCOMPARE(s->headers(),
                 (QStringList{u"Deal - Title"_s, u"Organization"_s, u"Value"_s, u"Person - Email"_s,
                              u"Deal - Expected close date"_s, u"Deal - Stage"_s, u"Note"_s, u"Note"_s}));
        // The blank line and the row of commas and a blank are neither counted nor kept.
        QCOMPARE(s->rows().size(), 4);
        QCOMPARE(labelText(s, u"fileTitle"_s), name);
        QCOMPARE(labelText(s, u"fileSubtitle"_s), u"4 rows · 8 columns"_s);
        const QJsonObject first = s->rows()[0].toObject();
        QCOMPARE(first.value(u"Deal - Expected close date"_s).toString(), u"2025-04-30"_s);
        QCOMPARE(first.value(u"Note"_s).toString(), u"kept"_s);  // the later of the two "Note" columns
        const QJsonObject second = s->rows()[1].toObject();
        QCOMPARE(second.value(u"Deal - Title"_s).toString(), u"Support, 3 years"_s);
        // The quoted line break reads as a bare line feed in every form, the CR LF file included.
        QCOMPARE(second.value(u"Note"_s).toString(), u"line one\nline two"_s);
        QCOMPARE(second.value(u"Value"_s).toString(), u"1500.5"_s);
        const QJsonObject shortRow = s->rows()[3].toObject();
        QCOMPARE(shortRow.value(u"Organization"_s).toString(), u"Pennine Valley Foods Limited"_s);
        // QJsonObject::value gives Undefined for an absent key, and that differs from null. The
        // CSV rows therefore also prove that the short row has the key, with null as its value.
        QCOMPARE(shortRow.value(u"Value"_s), shortRowValue);
        // Eight headers less the repeated "Note" make seven keys, and the short row has them all.
        QCOMPARE(shortRow.size(), 7);  // one key per distinct header
        QCOMPARE(picker->requests.size(), 1);
        QVERIFY(picker->requests[0].nameFilters.join(u' ').contains(u"*.xls"_s));
    }

    void lineFeedAndCrLfTwinsReadTheSameRows() {
        ImportDealsScreen* s = openScreen();
        QVERIFY(pick(s, u"a.csv"_s, importFixture(u"deals_crlf_bom.csv"_s)));
        // A copy, because the next pick replaces the screen's rows.
        const QJsonArray crlf = s->rows();
        QVERIFY(pick(s, u"b.csv"_s, importFixture(u"deals_lf.csv"_s)));
        QCOMPARE(s->rows(), crlf);
    }

    // What cannot be read leaves the earlier file, its mapping and rows as they were.
    void unreadableFilesKeepTheEarlierOne_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage under a workbook's name") << u"garbage.xlsx"_s << importFixture(u"garbage.xlsx"_s);
        QTest::newRow("a heading row alone") << u"h.csv"_s << QByteArray("Title,Company\r\n");
        // The four bytes are the signature that opens a zip entry, with nothing after it, so the
        // content looks like an archive while the name says xls.
        QTest::newRow("a zip of nothing under an xls name") << u"x.xls"_s << QByteArray("PK\x03\x04", 4);
    }
    void unreadableFilesKeepTheEarlierOne() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        ImportDealsScreen* s = openScreen();
        // A good file comes first so that there is a name, a mapping and rows that a failed read
        // could wrongly overwrite.
        QVERIFY(pick(s, u"deals.xlsx"_s, importFixture(u"deals.xlsx"_s)));
        const ImportColumnMapping before = s->mapping();
        QVERIFY(pick(s, name, bytes));
        // All three cases give this one message, whether the bytes cannot be parsed or the table
        // has headings and no rows.
        QCOMPARE(env->snacks.last(), u"No data rows found in that file."_s);
        QCOMPARE(s->fileName(), std::optional<QString>(u"deals.xlsx"_s));
        QCOMPARE(s->rows().size(), 4);
        QCOMPARE(mappedOf(s->mapping()), mappedOf(before));
    }

    // Differs from the heading row alone, which is refused: here there are data rows, and they are
    // dropped for being blank only after the file is accepted. " , " and ",," both count as blank,
    // so two headings and no rows remain, and the import can still be run and sends an empty
    // array.
    void onlyBlankDataRowsGiveAnEmptyImport() {
        ImportDealsScreen* s = openScreen();
        env->backend.onJson("POST", u"/deals/import"_s, QJsonObject{{u"total"_s, 0}});
        QVERIFY(pick(s, u"blank.csv"_s, QByteArray("Title,Company\r\n , \r\n,,\r\n")));
        QCOMPARE(labelText(s, u"fileSubtitle"_s), u"0 rows · 2 columns"_s);
        QCOMPARE(s->importButton()->text(), u"Import 0 deals"_s);
        QVERIFY(runImport(s));
        QCOMPARE(env->backend.requestsTo("POST", u"/deals/import"_s).last().json()[u"rows"_s].toArray(), QJsonArray());
    }

    void suggestsColumnsFromTheHeaders_data() {
        QTest::addColumn<ImportMode>("mode");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("deals: the six headings")
            << ImportMode::deals
            << QStringList{u"Deal title"_s, u"Organization"_s, u"Value"_s, u"Deal status"_s, u"Owner"_s,
                           u"Expected close date"_s}
            << parseJson(R"({"title": "Deal title", "company": "Organization", "value": "Value",
                             "status": "Deal status", "owner": "Owner", "expectedClose": "Expected close date"})")
                   .toObject();
        // Fields that no heading matches are absent from the result rather than null, so four
        // headings give exactly four entries.
        QTest::newRow("deals: a Pipedrive export")
            << ImportMode::deals
            << QStringList{u"Deal - Title"_s, u"Organization"_s, u"Value"_s, u"Person - Email"_s}
            << parseJson(R"({"title": "Deal - Title", "company": "Organization", "value": "Value",
                             "primaryEmail": "Person - Email"})")
                   .toObject();
        QTest::newRow("leads: contact person and organisation, no title")
            << ImportMode::leads << QStringList{u"Contact person"_s, u"Organisation"_s}
            << parseJson(R"({"contactName": "Contact person", "company": "Organisation"})").toObject();
        // One column may serve two fields: "Name" fills the title and, with no better heading for
        // a person, the contact name as well.
        QTest::newRow("leads: one Name for the title and the contact")
            << ImportMode::leads << QStringList{u"Name"_s, u"Organisation"_s}
            << parseJson(R"({"title": "Name", "company": "Organisation", "contactName": "Name"})").toObject();
        // "Stage" and "STAGE" fall together in lower case. The entry keeps the first one's
        // position but takes the last one's spelling, so the stage field maps to "STAGE".
        QTest::newRow("equal in lower case: the first's place, the last's spelling")
            << ImportMode::deals << QStringList{u"Stage"_s, u"Owner"_s, u"STAGE"_s}
            << parseJson(R"({"stage": "STAGE", "owner": "Owner"})").toObject();
    }
    void suggestsColumnsFromTheHeaders() {
        QFETCH(ImportMode, mode);
        QFETCH(QStringList, headers);
        QFETCH(QJsonObject, expected);
        ImportColumnMapping mapping;
        // Writes its suggestion into the mapping passed in, which starts empty here so that the
        // result comes from the headers and mode alone.
        autoSuggest(mode, headers, mapping);
        QCOMPARE(mapping.mappedJson(), expected);
    }

    void switchingModeSuggestsAgainAndClearsResults() {
        ImportDealsScreen* s = openScreen();
        env->backend.onJson("POST", u"/deals/import"_s,
                            parseJson(R"({"total": 4, "imported": 3, "matched": 3, "staged": 1})"));
        QVERIFY(pick(s, u"leads.xlsx"_s, importFixture(u"leads.xlsx"_s)));
        // Kept for the end of the test. "Contact person" shows that the suggestion depends on the
        // mode: deals takes it for the primary email, leads for the contact name.
        const QJsonObject deals = mappedOf(s->mapping());
        QCOMPARE(deals, parseJson(R"({"title": "Name", "company": "Organisation", "primaryEmail": "Contact person"})")
                            .toObject());
        QVERIFY(runImport(s));
        QVERIFY(s->findChild<QWidget*>(u"dealResultCard"_s));
        QVERIFY(click([s] { return s->findChild<QPushButton*>(u"modeLeads"_s); }));
        QCOMPARE(s->mode(), ImportMode::leads);
        // The stored result goes at once, while the card on screen goes in a later redraw. That is
        // why the next check waits, and why it accepts a card that is either gone or merely
        // hidden.
        QVERIFY(!s->dealResult());
        QTRY_VERIFY(!s->findChild<QWidget*>(u"dealResultCard"_s) ||
                    !s->findChild<QWidget*>(u"dealResultCard"_s)->isVisible());
        QCOMPARE(mappedOf(s->mapping()),
                 parseJson(R"({"title": "Name", "company": "Organisation", "contactName": "Contact person",
                               "orgType": "Organisation type"})")
                     .toObject());
        QCOMPARE(s->importButton()->text(), u"Import 4 leads"_s);
        // Presets are kept per kind, so changing mode asks for the list again with the new kind.
        // The request reaches the backend after the click, hence the wait.
        QTRY_COMPARE(env->backend.requestsTo("GET", u"/deals/mappings"_s).last().queryValue(u"kind"_s), u"leads"_s);
        // Going back suggests from the same headers under the first mode, so the mapping must
        // equal the one saved earlier.
        QVERIFY(click([s] { return s->findChild<QPushButton*>(u"modeDeals"_s); }));
        QCOMPARE(mappedOf(s->mapping()), deals);
    }

    void choosingAColumnChangesTheMapping() {
        ImportDealsScreen* s = openScreen();
        QVERIFY(pick(s, u"deals.xlsx"_s, importFixture(u"deals.xlsx"_s)));
        QComboBox* stage = s->fieldBox(u"stage"_s);
        QVERIFY(stage);
        QCOMPARE(stage->currentText(), u"Deal - Stage"_s);
        QCOMPARE(stage->itemText(0), u"— not mapped —"_s);
        // Emits the signal a user's choice would cause, without opening the list. This does not
        // move the box's current index, so the handler has to work from the index it is given.
        // Index 0 is the entry that unmaps the field.
        stage->activated(0);
        QCOMPARE(s->mapping().column(u"stage"_s), std::nullopt);
        QComboBox* owner = s->fieldBox(u"owner"_s);
        // The unmapped entry shifts the columns by one. The first "Note" is header 6, so it is
        // entry 7 in the box.
        owner->activated(int(s->headers().indexOf(u"Note"_s)) + 1);
        QCOMPARE(s->mapping().column(u"owner"_s), std::optional<QString>(u"Note"_s));
    }

    // The page is scrolled with the pointer over the mapping rows: a turning wheel over a drop-down
    // that was not clicked scrolls on past it and changes no column and applies no preset.
    void aWheelOverAnUnclickedDropDownChangesNothing() {
        // The preset sends the title to "Note", unlike the suggestion, so applying it by accident
        // would show up in the mapping.
        env->backend.onJson("GET", u"/deals/mappings"_s, parseJson(R"({"mappings": [
            {"mappingId": 7, "name": "Old CRM", "mapping": {"title": "Note"}}]})"));
        ImportDealsScreen* s = openScreen();
        QVERIFY(pick(s, u"deals.xlsx"_s, importFixture(u"deals.xlsx"_s)));
        const QJsonObject suggested = mappedOf(s->mapping());
        for (QComboBox* box : {s->fieldBox(u"title"_s), s->presetBox()}) {
            QVERIFY(box);
            QTRY_VERIFY(box->isVisible());
            const QPoint centre = box->rect().center();
            // One notch downwards, sent straight to the box, which has not been clicked. An
            // ordinary QComboBox would move to its next entry on this.
            QWheelEvent down(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &down);
        }
        QCOMPARE(mappedOf(s->mapping()), suggested);
        // Checks the box as well as the mapping, since the text shown could move on while the
        // mapping stayed as it was.
        QCOMPARE(s->fieldBox(u"title"_s)->currentText(), u"Deal - Title"_s);
    }

    // A preset of another file maps only the columns this one has; the drop-down shows no choice.
    void applyingAPresetMapsTheColumnsTheFileHas() {
        env->backend.onJson("GET", u"/deals/mappings"_s, parseJson(R"({"mappings": [
            {"mappingId": 7, "name": "Old CRM", "mapping": {"title": "Deal - Title", "company": "Account",
             "value": "Value", "owner": null, "stage": 3}}]})"));
        ImportDealsScreen* s = openScreen();
        QVERIFY(pick(s, u"deals.xlsx"_s, importFixture(u"deals.xlsx"_s)));
        QCOMPARE(s->presetBox()->count(), 1);
        QCOMPARE(s->presetBox()->itemText(0), u"Old CRM"_s);
        // The preset box has no "not mapped" entry, so index 0 is the first preset, unlike in the
        // field boxes.
        s->presetBox()->activated(0);
        // "Account" is not a heading of this file, the owner is null and the stage is not a
        // string, so only title and value remain. The company, email and stage suggested before
        // are gone too: a preset replaces the mapping and is not merged into it.
        QCOMPARE(mappedOf(s->mapping()), parseJson(R"({"title": "Deal - Title", "value": "Value"})").toObject());
        QCOMPARE(s->presetBox()->currentIndex(), -1);
        s->applyPreset(99);  // no such preset: nothing changes
        QCOMPARE(mappedOf(s->mapping()), parseJson(R"({"title": "Deal - Title", "value": "Value"})").toObject());
    }

    void savingAPresetSendsTheWholeMapping() {
        ImportDealsScreen* s = openScreen();
        env->backend.onJson("POST", u"/deals/mappings"_s, QJsonObject{{u"mappingId"_s, 12}});
        QVERIFY(pick(s, u"deals.xlsx"_s, importFixture(u"deals.xlsx"_s)));
        // Unmapping the stage puts a field without a column into the mapping, so the test can see
        // how a save writes it.
        s->fieldBox(u"stage"_s)->activated(0);
        const int loadsBefore = env->backend.count("GET", u"/deals/mappings"_s);
        // The answer must be set before the click, because the dialog takes it as soon as it
        // opens.
        velmora::DialogAnswers::setNextAnswer(u"  Pipedrive deals "_s);
        QSignalSpy done(s, &ImportDealsScreen::presetSaveFinished);
        QVERIFY(click([s] { return s->savePresetButton(); }));
        QVERIFY(arrived(done));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Save mapping as…"_s);
        const QJsonObject body = env->backend.requestsTo("POST", u"/deals/mappings"_s).last().json().toObject();
        QCOMPARE(body[u"kind"_s].toString(), u"deals"_s);
        QCOMPARE(body[u"name"_s].toString(), u"Pipedrive deals"_s);
        const QJsonObject mapping = body[u"mapping"_s].toObject();
        // An absent key would read as Undefined, for which isNull is false, so this proves that an
        // explicit null was sent. An import differs here: it leaves unmapped fields out.
        QVERIFY(mapping[u"stage"_s].isNull());
        QCOMPARE(mapping[u"title"_s].toString(), u"Deal - Title"_s);
        // A save loads the list again, and by the time presetSaveFinished comes that request has
        // already reached the backend. The count is therefore compared without waiting.
        QCOMPARE(env->backend.count("GET", u"/deals/mappings"_s), loadsBefore + 1);
        // The request carries the trimmed name, while the message shows the text as it was typed,
        // spaces included.
        QCOMPARE(env->snacks.last(), u"Mapping “  Pipedrive deals ” saved."_s);

        // A blank name or a cancel sends nothing.
        velmora::DialogAnswers::setNextAnswer(u"   "_s);
        // The spy still holds the first save's signal, and without clearing it arrived would
        // return at once. presetSaveFinished comes even when nothing is sent, which is what lets
        // the test wait here.
        done.clear();
        QVERIFY(click([s] { return s->savePresetButton(); }));
        QVERIFY(arrived(done));
        // A false answer stands for cancelling the dialog.
        velmora::DialogAnswers::setNextAnswer(false);
        done.clear();
        QVERIFY(click([s] { return s->savePresetButton(); }));
        QVERIFY(arrived(done));
        QCOMPARE(env->backend.count("POST", u"/deals/mappings"_s), 1);
    }

    void anUnmappedRequiredFieldSendsNothing_data() {
        QTest::addColumn<ImportMode>("mode");
        QTest::addColumn<QString>("unmap");
        QTest::addColumn<QString>("message");
        QTest::newRow("deal title") << ImportMode::deals << u"title"_s << u"Map the “Deal title” column first."_s;
        QTest::newRow("lead title") << ImportMode::leads << u"title"_s << u"Map the “Lead title” column first."_s;
        QTest::newRow("company") << ImportMode::deals << u"company"_s << u"Map the “Company” column first."_s;
    }
    void anUnmappedRequiredFieldSendsNothing() {
        QFETCH(ImportMode, mode);
        QFETCH(QString, unmap);
        QFETCH(QString, message);
        ImportDealsScreen* s = openScreen();
        QVERIFY(pick(s, u"deals.xlsx"_s, importFixture(u"deals.xlsx"_s)));
        // The mode comes first: changing it suggests the columns again and would map the field
        // just unmapped.
        s->setMode(mode);
        s->fieldBox(unmap)->activated(0);
        QVERIFY(runImport(s));
        QCOMPARE(env->snacks.last(), message);
        // Both addresses are counted, so a request sent to the wrong one for the mode would fail
        // the test too.
        QCOMPARE(env->backend.count("POST", u"/deals/import"_s) + env->backend.count("POST", u"/leads/import"_s), 0);
    }

    void anImportSendsTheMappedFieldsAndEveryRow() {
        ImportDealsScreen* s = openScreen();
        // The delay keeps the request open long enough to see the button's busy state. Without it
        // the answer could arrive before the checks that follow the click.
        env->backend.on("POST", u"/deals/import"_s,
                        FakeReply::json(parseJson(R"({"total": 4, "imported": 2, "matched": 2, "staged": 1,
                            "unmatchedCompanies": ["Moorside Refrigeration"]})"))
                            .after(std::chrono::milliseconds(300)));
        QVERIFY(pick(s, u"deals_lf.csv"_s, importFixture(u"deals_lf.csv"_s)));
        QCOMPARE(s->importButton()->text(), u"Import 4 deals"_s);
        // Does by hand what runImport does, because the button has to be looked at between the
        // click and the end of the import.
        QSignalSpy done(s, &ImportDealsScreen::importFinished);
        QVERIFY(click([s] { return s->importButton(); }));
        QCOMPARE(s->importButton()->text(), u"Importing…"_s);
        QVERIFY(!s->importButton()->isEnabled());
        QVERIFY(arrived(done));
        const QJsonObject body = env->backend.requestsTo("POST", u"/deals/import"_s).last().json().toObject();
        QCOMPARE(body[u"mapping"_s].toObject(), mappedOf(s->mapping()));
        QVERIFY(!body[u"mapping"_s].toObject().contains(u"owner"_s));
        QCOMPARE(body[u"rows"_s].toArray(), s->rows());
        // The short row's missing cell travels as null; it is neither dropped nor turned into an
        // empty string.
        QCOMPARE(body[u"rows"_s].toArray()[3].toObject()[u"Value"_s], QJsonValue(QJsonValue::Null));
        // The button has its usual text back, and the card exists, by the time importFinished
        // comes, so neither check waits.
        QCOMPARE(s->importButton()->text(), u"Import 4 deals"_s);

        auto* card = s->findChild<QWidget*>(u"dealResultCard"_s);
        QVERIFY(card);
        // The reply gives no count of skipped rows or new stages, so the line has no part for
        // them.
        QCOMPARE(labelText(card, u"resultLine"_s), u"2 of 4 rows imported · 2 matched a company · 1 held for review."_s);
        QCOMPARE(labelText(card, u"unmatchedNames"_s), u"Moorside Refrigeration"_s);
        auto* review = card->findChild<QPushButton*>(u"reviewButton"_s);
        QCOMPARE(review->text(), u"Review 1 held deal"_s);
        QVERIFY(click([review] { return review; }));
        QTRY_VERIFY(qobject_cast<DealStagingScreen*>(env->nav->current()));
    }

    void aRefusedImportShowsNoCard() {
        ImportDealsScreen* s = openScreen();
        env->backend.onJson("POST", u"/leads/import"_s, QJsonObject{{u"message"_s, u"Database busy"_s}}, 500);
        QVERIFY(pick(s, u"leads.csv"_s, importFixture(u"leads.csv"_s)));
        s->setMode(ImportMode::leads);
        QVERIFY(runImport(s));
        // The server's message is set into the sentence: its first letter goes to lower case and a
        // full stop follows.
        QCOMPARE(env->snacks.last(), u"Import failed: database busy."_s);
        QVERIFY(!s->leadResult());
        // Looks for the widget as well as the stored result, because a card could be drawn without
        // one.
        QVERIFY(!s->findChild<QWidget*>(u"leadResultCard"_s));
        QVERIFY(s->importButton()->isEnabled());
    }

    // On a short window the result card lands below the fold; wherever the page is scrolled when
    // the import ends (here at its top), the card is brought into view.
    void theResultCardIsBroughtIntoView_data() {
        QTest::addColumn<bool>("leads");
        QTest::addColumn<QString>("card");
        QTest::newRow("deals") << false << u"dealResultCard"_s;
        QTest::newRow("leads") << true << u"leadResultCard"_s;
    }
    void theResultCardIsBroughtIntoView() {
        QFETCH(bool, leads);
        QFETCH(QString, card);
        // Shorter than the 760 pixels that start uses, so that the page has to scroll.
        env->window->resize(900, 420);
        env->backend.onJson("POST", u"/deals/import"_s,
                            parseJson(R"({"total": 4, "imported": 3, "matched": 3, "staged": 1})"));
        env->backend.onJson("POST", u"/leads/import"_s,
                            parseJson(R"({"leadsImported": 8, "leadsSkipped": 2, "contactsStaged": 11, "matched": 6})"));
        ImportDealsScreen* s = openScreen();
        QVERIFY(pick(s, u"leads.csv"_s, importFixture(u"leads.csv"_s)));
        if (leads) s->setMode(ImportMode::leads);
        QScrollArea* scroll = nullptr;
        // The screen may hold several scroll areas, so the one that scrolls the page is found by
        // its containing the import button.
        for (QScrollArea* a : s->findChildren<QScrollArea*>())
            if (a->widget() && a->widget()->isAncestorOf(s->importButton())) scroll = a;
        QVERIFY(scroll);
        QWidget* viewport = scroll->viewport();
        // The range is zero until the layout has run at the new size, and setting the position
        // before then would prove nothing.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(0);
        // In viewport coordinates a top edge beyond the height means the button is wholly below
        // the fold. The click in runImport still works, since isVisible is true for a widget that
        // is scrolled away and the mouse event goes directly to it.
        QTRY_VERIFY(s->importButton()->mapTo(viewport, QPoint(0, 0)).y() > viewport->height());
        QVERIFY(runImport(s));
        QWidget* result = s->findChild<QWidget*>(card);
        QVERIFY(result);
        // Asks for the whole card inside the viewport, so one whose lower edge is cut off does not
        // pass.
        const auto cardInView = [&] {
            const QRect r(result->mapTo(viewport, QPoint(0, 0)), result->size());
            return result->isVisible() && viewport->rect().contains(r);
        };
        // Waits because the scroll may follow a later layout of the enlarged page.
        QTRY_VERIFY(cardInView());
    }

    void leadResultsLeadToTheLeadContacts() {
        ImportDealsScreen* s = openScreen();
        env->backend.onJson("POST", u"/leads/import"_s,
                            parseJson(R"({"leadsImported": 8, "leadsSkipped": 2, "contactsStaged": 11, "matched": 6})"));
        QVERIFY(pick(s, u"leads.csv"_s, importFixture(u"leads.csv"_s)));
        s->setMode(ImportMode::leads);
        QVERIFY(runImport(s));
        auto* card = s->findChild<QWidget*>(u"leadResultCard"_s);
        QVERIFY(card);
        QCOMPARE(labelText(card, u"resultLine"_s),
                 u"8 leads created · 6 matched a company · 2 already present · 11 contacts staged."_s);
        // The reply names no unmatched companies, so the label is not created at all.
        QVERIFY(!card->findChild<QLabel*>(u"unmatchedLabel"_s));
        QCOMPARE(card->findChild<QPushButton*>(u"reviewButton"_s)->text(), u"Review lead contacts"_s);
        QVERIFY(click([card] { return card->findChild<QPushButton*>(u"reviewButton"_s); }));
        QTRY_COMPARE(env->nav->current()->objectName(), u"leadContactsScreen"_s);
    }

    // The result card says what the rows gave that the import could not use, and what was done
    // instead; the note about contacts without an address shows only when contacts were staged.
    void theResultCardSaysWhatWasNotUsed_data() {
        QTest::addColumn<bool>("leads");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("contactsNote");
        QTest::newRow("deals: an owner not on the team and a stage the board lacks")
            << false << QByteArray(R"({"total": 3, "imported": 3, "matched": 3, "notUsed": [
                   "Owner “Jo Bloggs” is not on the team: you own 2 deals instead.",
                   "Stage “Trial running” was not on the board: added as a new stage for 1 row."]})")
            << u"• Owner “Jo Bloggs” is not on the team: you own 2 deals instead.\n"
               u"• Stage “Trial running” was not on the board: added as a new stage for 1 row."_s
            << false;
        QTest::newRow("deals: every cell used")
            << false << QByteArray(R"({"total": 3, "imported": 3, "matched": 3})") << QString() << false;
        QTest::newRow("leads: a date that is none, contacts staged")
            << true << QByteArray(R"({"leadsImported": 2, "contactsStaged": 2, "matched": 2,
                   "notUsed": ["Expected close “next spring” is not a date: left empty for 1 row."]})")
            << u"• Expected close “next spring” is not a date: left empty for 1 row."_s << true;
        // Nobody was staged, so the note about contacts must be missing, yet the button to the
        // lead contacts is still there.
        QTest::newRow("leads: a re-run that stages nobody")
            << true
            << QByteArray(R"({"leadsImported": 0, "leadsSkipped": 2, "contactsStaged": 0, "matched": 0})")
            << QString() << false;
    }
    void theResultCardSaysWhatWasNotUsed() {
        QFETCH(bool, leads);
        QFETCH(QByteArray, reply);
        QFETCH(QString, notes);
        QFETCH(bool, contactsNote);
        env->backend.onJson("POST", leads ? u"/leads/import"_s : u"/deals/import"_s,
                            parseJson(reply.constData()));
        ImportDealsScreen* s = openScreen();
        QVERIFY(pick(s, u"leads.csv"_s, importFixture(u"leads.csv"_s)));
        if (leads) s->setMode(ImportMode::leads);
        QVERIFY(runImport(s));
        auto* card = s->findChild<QWidget*>(leads ? u"leadResultCard"_s : u"dealResultCard"_s);
        QVERIFY(card);
        if (notes.isEmpty()) {
            // Looks up the label itself, because labelText gives an empty string both for a
            // missing label and for an empty one.
            QVERIFY(!card->findChild<QLabel*>(u"notUsedLabel"_s));
        } else {
            QCOMPARE(labelText(card, u"notUsedLabel"_s), u"What the import could not use as given:"_s);
            QCOMPARE(labelText(card, u"notUsedNotes"_s), notes);
        }
        const QList<QLabel*> labels = card->findChildren<QLabel*>();
        // Compares the search result with the flag, so the note is checked for being absent as
        // well as for being present. It is found by its opening words among all the card's labels.
        QCOMPARE(std::any_of(labels.begin(), labels.end(),
                             [](const QLabel* l) {
                                 return l->text().startsWith(u"The named contacts have no email"_s);
                             }),
                 contactsNote);
        if (leads)
            QCOMPARE(card->findChild<QPushButton*>(u"reviewButton"_s)->text(), u"Review lead contacts"_s);
    }

    // The body is written straight from the file's cells: byte for byte what QJsonDocument makes of
    // the same row objects, whatever the cells hold.
    void theBodyIsWhatQJsonDocumentWrites_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("deals");
        // Five headings, with a repeated name, doubled quotes and a backslash, over rows that test
        // the writer: characters JSON must escape, text outside ASCII, a blank row, a row with two
        // cells and a row with eight. The short row needs values for the columns it lacks, and the
        // three cells past the last heading have no key to go under.
        const QByteArray tricky =
            "Name,Note,\"Say \"\"q\"\"\",Name,\xC3\x9Cn\xC3\xAF \\ k\r\n"
            "a\\b,\"tab\there\x01\",\"two\nlines\",later,caf\xC3\xA9 \xE6\x97\xA5\r\n"
            " , ,\r\n"
            "short,\xF0\x9F\x98\x80\x7F\r\n"
            "wide,\xE2\x82,c,d,e,past,the,headers\r\n"
            "\xEF\xBB\xBF,,,,\"\"\r\n";
        QTest::newRow("deals") << tricky << true;
        QTest::newRow("leads") << tricky << false;
        QTest::newRow("a blank header row") << QByteArray("\r\nx\r\n") << true;
    }
    void theBodyIsWhatQJsonDocumentWrites() {
        QFETCH(QByteArray, csv);
        QFETCH(bool, deals);
        const std::optional<ImportTable> table =
            importTableFromRows(std::make_shared<const TextRows>(readCsvTextRows(csv)));
        QVERIFY(table);
        const QJsonObject mapping{{u"title"_s, u"Name"_s}, {u"company"_s, u"Note"_s}};
        QJsonObject expected{{u"mapping"_s, mapping}, {u"rows"_s, table->rowObjects()}};
        // Only the deals body has this key, and it is there even though it is empty.
        if (deals) expected.insert(u"defaults"_s, QJsonObject());
        // The repository writes the frame and calls back for the rows, which are appended straight
        // to its buffer instead of being built as JSON objects first.
        const QByteArray body = PipelineRepository::importBody(
            deals, mapping, [&](QByteArray& out) { table->writeRowsJson(out); });
        // QJsonDocument writes an object's keys in sorted order, so the direct writer must order
        // the columns the same way and keep only the later of two equal headings. The comparison
        // is of raw bytes, so escapes and spacing must agree too.
        QCOMPARE(body, QJsonDocument(expected).toJson(QJsonDocument::Compact));
    }

    void dealResultSentences_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("line");
        // Counts missing from the reply read as zero, and a zero count of skipped, held or new
        // stages drops its part of the sentence.
        QTest::newRow("nothing skipped, held or created")
            << parseJson(R"({"total": 20, "imported": 20, "matched": 20})").toObject()
            << u"20 of 20 rows imported · 20 matched a company."_s;
        QTest::newRow("all parts, one new stage")
            << parseJson(R"({"total": 20, "imported": 12, "matched": 9, "skipped": 3, "staged": 5,
                             "stagesCreated": 1})")
                   .toObject()
            << u"12 of 20 rows imported · 9 matched a company · 3 already present (skipped) · 5 held for review · "
               u"1 new stage."_s;
        QTest::newRow("two new stages")
            << parseJson(R"({"total": 2, "imported": 2, "matched": 2, "stagesCreated": 2})").toObject()
            << u"2 of 2 rows imported · 2 matched a company · 2 new stages."_s;
        // Imported and matched stay in the line even at zero, unlike the optional parts. The
        // separator is applied to the total and the held count alike.
        QTest::newRow("thousands written alike")
            << parseJson(R"({"total": 2000, "imported": 0, "matched": 0, "staged": 2000})").toObject()
            << u"0 of 2,000 rows imported · 0 matched a company · 2,000 held for review."_s;
    }
    void dealResultSentences() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, line);
        QCOMPARE(dealResultLine(DealImportResult::fromJson(reply)), line);
    }

    void heldRowsAndUnmatchedNames() {
        QCOMPARE(reviewHeldText(1), u"Review 1 held deal"_s);
        QCOMPARE(reviewHeldText(2), u"Review 2 held deals"_s);
        QStringList names;
        // One name more than the list shows: the text ends at the thirtieth, and thirty names
        // joined by commas have 29 separators.
        for (int i = 1; i <= 31; ++i) names << u"Co %1"_s.arg(i);
        const QString shown = unmatchedNames(names);
        QVERIFY(shown.endsWith(u"Co 30"_s));
        QCOMPARE(shown.count(u", "_s), 29);
    }

    void theFieldsCardFollowsTheMode() {
        ImportDealsScreen* s = openScreen();
        QCOMPARE(labelText(s, u"expectedFieldsTitle"_s), u"Fields a Deals import expects"_s);
        QCOMPARE(labelText(s, u"fieldKeywords_expectedClose"_s), u"matches: expected close, close date, close"_s);
        QCOMPARE(labelText(s, u"modeHint"_s), u"Deals import straight onto the pipeline board."_s);
        // With the empty list from init there is nothing to choose, so the box is not created.
        // Code that uses presetBox has to expect null.
        QVERIFY(!s->presetBox());
        QCOMPARE(labelText(s, u"fileTitle"_s), u"Choose a CSV or Excel file"_s);
        QCOMPARE(labelText(s, u"fileSubtitle"_s), u"Deals export from Pipedrive or any tool"_s);
        s->setMode(ImportMode::leads);
        // setMode redraws the card in a later turn of the loop, so this waits for the new title,
        // after which the field labels can be looked up directly.
        QTRY_COMPARE(labelText(s, u"expectedFieldsTitle"_s), u"Fields a Leads import expects"_s);
        QVERIFY(s->findChild<QLabel*>(u"fieldLabel_sourceRef"_s));
    }
};

// Supplies a main that creates the application object the widgets need and runs the private slots
// as tests. The class uses Q_OBJECT inside a .cpp file, so its moc file has to be included after
// it.
QTEST_MAIN(TstDealImport)
#include "tst_deal_import.moc"
