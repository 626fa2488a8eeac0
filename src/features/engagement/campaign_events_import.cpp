/*
 * Takes an exported file of email events from the file picker to recorded events of one campaign.
 * importCampaignEventsFlow runs the steps in order: read the rows, turn them into events, ask for
 * confirmation, send them behind a progress dialog, then show the counts. Parsing results and
 * event lists can be large, so building and freeing them is given to a worker thread. The screen,
 * repository and dialogs are held through QPointer because they can vanish while the flow waits.
 * The counts travel back from the write step through a shared optional, which stays empty when
 * nothing was recorded.
 */
#include "features/engagement/campaign_events_import.h"

#include "core/api/api_exception.h"

#include "core/util/plural.h"
#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "core/widgets/write_runner.h"
#include "features/engagement/data/engagement_repository.h"
#include "platform/file_picker/file_picker.h"
#include "platform/spreadsheet/csv_table.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;

namespace {

// The task itself returns nothing, so the counts leave through `recorded`. If recordEvents throws,
// the assignment never happens and the optional stays empty, which the flow takes as no result.
QCoro::Task<void> recordCampaignEvents(WriteTicket ticket, QPointer<EngagementRepository> repository,
                                       QList<EmailEvent> events, EngagementRepository::Progress onProgress,
                                       std::shared_ptr<std::optional<RecordEventsResult>> recorded) {
    // A plain return would look like a finished write, so a vanished repository is raised as an
    // error.
    if (!repository) throw ApiException(0, QStringLiteral("Engagement is not available"));
    *recorded = co_await repository->recordEvents(ticket, events, onProgress);
}

QString cellAt(const QStringList& row, int column) {
    // Rows can be shorter than the header, and a column that was not found is -1; both read as an
    // empty cell.
    if (column < 0 || column >= row.size()) return {};
    return row.at(column).trimmed();
}

}  // namespace

QCoro::Task<QList<QStringList>> readEventFileRows(QString fileName, QByteArray bytes) {
    // The format is chosen by the file name alone, whatever its case: "Export.XLSX" is read as a
    // workbook, and a name with any other ending is read as CSV.
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".xlsx"_s) || lower.endsWith(u".xls"_s)) co_return co_await excelRowsAsync(bytes);
    try {
        // The await has to stand inside the try block, because the reader's error surfaces when
        // the task is awaited.
        co_return co_await readCsvAsync(bytes);
    } catch (const SpreadsheetError&) {
        co_return QList<QStringList>();  // past the reader's limits: nothing readable
    }
}

// The first match wins, so the order of the tests matters: "Delivery failed" contains both "fail"
// and "deliver" and becomes "bounce" because the failure words are tried first. A word that
// matches nothing is kept in lower case, so "Processed" stays "processed".
QString foldEventWord(const QString& word) {
    const QString w = word.toLower();
    if (w.contains(u"click"_s)) return u"click"_s;
    if (w.contains(u"open"_s)) return u"open"_s;
    for (const QString& bad : {u"bounce"_s, u"drop"_s, u"block"_s, u"fail"_s})
        if (w.contains(bad)) return u"bounce"_s;
    if (w.contains(u"deliver"_s)) return u"delivered"_s;
    return w;
}

CampaignEventsRead campaignEventsFromRows(const QList<QStringList>& rows, const QString& campaign,
                                          const std::optional<QString>& sendAt) {
    CampaignEventsRead out;
    if (rows.isEmpty()) return out;
    QStringList headers;
    // The words searched for are in lower case, so the header cells are folded the same way and
    // stray spaces are cut.
    for (const QString& h : rows.first()) headers << h.trimmed().toLower();
    int eventCol = columnIndex(headers, {u"event"_s, u"type"_s, u"action"_s}, -1);
    int emailCol = columnIndex(headers, {u"email"_s, u"recipient"_s, u"to"_s}, -1);
    int start = 1;
    // One recognised heading is enough to treat the first row as a header. Only when both are
    // missing is that row searched as data: if it holds an address and then "Opened", the email
    // column becomes 0, the event column 1, and reading starts at row 0.
    if (eventCol < 0 && emailCol < 0) {
        // No header row: the first row is data, and its cells say which column is which.
        const QStringList& first = rows.first();
        for (int i = 0; i < first.size(); ++i)
            if (first.at(i).contains(QLatin1Char('@'))) {
                emailCol = i;
                break;
            }
        // The inner break leaves just the word loop; the test on eventCol in this condition is
        // what stops the search at the first matching cell.
        for (int i = 0; i < first.size() && eventCol < 0; ++i) {
            // An address may itself contain a word such as "open", so its column is not
            // considered.
            if (i == emailCol) continue;
            const QString cell = first.at(i).toLower();
            for (const QString& word : {u"open"_s, u"click"_s, u"bounce"_s, u"deliver"_s, u"process"_s})
                if (cell.contains(word)) {
                    eventCol = i;
                    break;
                }
        }
        start = 0;
    }
    // Set ahead of the early return, so the flag is right even when no email column exists and the
    // event list stays empty.
    out.hasEventColumn = eventCol >= 0;
    if (emailCol < 0) return out;
    for (int i = start; i < rows.size(); ++i) {
        const QStringList& row = rows.at(i);
        const QString email = cellAt(row, emailCol);
        // Drops blank lines, totals and other rows without an address.
        if (email.isEmpty() || !email.contains(QLatin1Char('@'))) continue;
        // Stands when the file has no event column at all; campaignImportQuestion tells the user
        // so before anything is sent.
        QString word = u"click"_s;
        if (eventCol >= 0) {
            word = cellAt(row, eventCol);
            // An empty event cell says nothing happened: recording it as a click would add one
            // that never was, and a re-upload cannot take it back.
            if (word.isEmpty()) continue;
        }
        EmailEvent e;
        e.email = email;
        e.event = foldEventWord(word);
        e.campaign = campaign;
        // All events of one import carry the campaign's send time, or none if it is unknown; no
        // time is read from the file.
        e.eventAt = sendAt;
        // Numbered by position in the file, counting the header and skipped rows: with a header,
        // the first data row is "import-1". The same file therefore yields the same values on each
        // import, whereas a row inserted near the top shifts those after it.
        e.seq = u"import-"_s + QString::number(i);
        out.events.append(e);
    }
    return out;
}

QString campaignImportQuestion(qsizetype count, const QString& fileName, const QString& campaign, bool dated,
                               bool hasEventColumn) {
    QString text = u"Import "_s + countOf(count, u"event", u"events") + u" from “"_s + fileName +
                   u"” and attribute them to “"_s + campaign + u"”"_s;
    // The first sentence is still open here, which is why its full stop comes with the next piece,
    // whether or not the date clause was added.
    if (dated) text += u", dated to the campaign send time"_s;
    text += u". Re-uploading the same file won’t double-count."_s;
    if (!hasEventColumn) text += u" No event column was found, so every row will be recorded as a click."_s;
    return text;
}

CampaignImportProgressDialog::CampaignImportProgressDialog(qint64 total, QWidget* parent)
    : QDialog(parent), m_total(total) {
    setObjectName(u"campaignImportProgress"_s);
    setWindowTitle(u"Importing…"_s);
    setModal(true);
    setMinimumWidth(360);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);
    col->addWidget(velmora::makeLabel(u"Importing…"_s, TextStyle::titleLarge, "onSurface", this));
    m_bar = new velmora::LinearProgress(this);
    // The upper end is kept at 1 or more, because Qt's own progress bar takes a range of 0 to 0 as
    // "busy, length unknown".
    m_bar->setRange(0, int(std::max<qint64>(total, 1)));
    m_bar->setValue(0);
    col->addWidget(m_bar);
    m_text = velmora::makeLabel(QString(), TextStyle::bodyMedium, "onSurfaceVariant", this);
    m_text->setObjectName(u"campaignImportProgressText"_s);
    m_text->setAlignment(Qt::AlignCenter);
    col->addWidget(m_text);
    // Comes last because it writes to both the bar and the label, which must exist by then.
    setProgress(0);
}

// `sent` is the running total so far, not the number added since the last call.
void CampaignImportProgressDialog::setProgress(qint64 sent) {
    m_bar->setValue(int(sent));
    m_text->setText(u"Recorded "_s + QString::number(sent) + u" of "_s +
                    countOf(m_total, u"event", u"events"));
}

QString CampaignImportProgressDialog::progressText() const {
    return m_text->text();
}

int CampaignImportProgressDialog::progressValue() const {
    return m_bar->value();
}

// QDialog routes Escape and the window's close button through reject(), so an empty body keeps the
// dialog up while the write runs. The flow closes it with done(), which does not pass through
// here.
void CampaignImportProgressDialog::reject() {}

CampaignImportResultDialog::CampaignImportResultDialog(const RecordEventsResult& r, const QString& campaign,
                                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"campaignImportResult"_s);
    setWindowTitle(u"Import complete"_s);
    setModal(true);
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 14);
    col->setSpacing(8);
    col->addWidget(velmora::makeLabel(u"Import complete"_s, TextStyle::titleLarge, "onSurface", this));
    col->addWidget(velmora::makeLabel(u"Attributed to “"_s + campaign + u"”."_s, TextStyle::bodySmall,
                                      "onSurfaceVariant", this));
    // The object names given here are what rows() searches for, so they have to change together.
    const auto addRow = [this, col](const QString& iconName, ColorRole role, const QString& label, qint64 n) {
        auto* row = new QWidget(this);
        row->setObjectName(u"resultRow"_s);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setPixmap(velmora::icon(iconName, velmora::VelmoraThemes::color(role)).pixmap(20, 20));
        h->addWidget(icon);
        auto* l = velmora::makeLabel(label, TextStyle::bodyMedium, "onSurface", row);
        l->setObjectName(u"resultLabel"_s);
        h->addWidget(l, 1);
        auto* v = velmora::makeLabel(QString::number(n), TextStyle::titleMedium, "onSurface", row);
        v->setObjectName(u"resultValue"_s);
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
        h->addWidget(v);
        col->addWidget(row);
    };
    // New events and matched contacts are listed even at 0, while the other lines appear from 1
    // up. A file imported a second time may thus show 0 new events above the number already
    // recorded.
    addRow(u"check_circle"_s, ColorRole::success, u"New events recorded"_s, r.recorded);
    if (r.skipped >= 1)
        addRow(u"history"_s, ColorRole::onSurfaceVariant, u"Already recorded (not counted twice)"_s,
               r.skipped);
    col->addWidget(velmora::makeDivider(this));
    if (r.opens > 0) addRow(u"drafts"_s, ColorRole::primary, u"Opens"_s, r.opens);
    if (r.clicks > 0) addRow(u"ads_click"_s, ColorRole::primary, u"Clicks"_s, r.clicks);
    if (r.bounces > 0) addRow(u"block"_s, ColorRole::error, u"Bounces (suppressed)"_s, r.bounces);
    col->addWidget(velmora::makeDivider(this));
    addRow(u"person"_s, ColorRole::primary, u"Matched to contacts"_s, r.matched);
    if (r.unmatched > 0)
        addRow(u"person_off"_s, ColorRole::onSurfaceVariant, u"Unmatched (unknown email)"_s, r.unmatched);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* done = velmora::makeButton(u"Done"_s, velmora::ButtonKind::text, {}, this);
    done->setObjectName(u"campaignImportDone"_s);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    col->addLayout(buttons);
}

// Reads the texts back from the labels, so it reports the lines actually built, leaving out those
// skipped for a zero count.
QList<std::pair<QString, QString>> CampaignImportResultDialog::rows() const {
    QList<std::pair<QString, QString>> out;
    for (QWidget* row : findChildren<QWidget*>(u"resultRow"_s))
        out.append({row->findChild<QLabel*>(u"resultLabel"_s)->text(),
                    row->findChild<QLabel*>(u"resultValue"_s)->text()});
    return out;
}

QCoro::Task<std::optional<RecordEventsResult>> importCampaignEventsFlow(
    QWidget* context, QString campaign, QPointer<EngagementRepository> repository,
    std::optional<QString> sendAt) {
    // The caller's widget may be closed during any of the waits below, so it is tested again
    // before it is used to show something.
    QPointer<QWidget> screen(context);
    std::optional<PickedSpreadsheet> picked;
    try {
        const QStringList filters{u"Event exports (*.csv *.xlsx *.xls)"_s};
        picked = co_await pickFileWithContents(u"Choose a SendGrid export"_s, filters);
    } catch (const FilePickerError& e) {
        if (screen) velmora::showSnack(screen, QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    // Cancelling the picker ends the flow without a message.
    if (!picked || !screen) co_return std::nullopt;
    QCoro::Task<QList<QStringList>> reading = readEventFileRows(picked->name, picked->bytes);
    QList<QStringList> rows = co_await std::move(reading);
    // A header alone holds no events. The empty list that readEventFileRows returns for a CSV past
    // the reader's limits ends here too, with the same message.
    if (rows.size() < 2) {
        if (screen) velmora::showSnack(screen, u"No rows found in that file."_s);
        co_return std::nullopt;
    }
    // Built on a worker, as the reading was: an export can hold hundreds of thousands of rows.
    auto build = [rows = std::move(rows), campaign, sendAt] {
        // The rows were moved into this lambda, so the local list must not be used after it;
        // campaign and send time are copies that belong to the worker's job.
        return campaignEventsFromRows(rows, campaign, sendAt);
    };
    QCoro::Task<CampaignEventsRead> building = runOnWorkerThread(std::move(build));
    CampaignEventsRead read = co_await std::move(building);
    // Reached when no email column was found, or when each row lacked an address or had an empty
    // event cell.
    if (read.events.isEmpty()) {
        if (screen)
            velmora::showSnack(screen, u"No events found — need at least an “event” and “email” column."_s);
        co_return std::nullopt;
    }
    if (!screen) co_return std::nullopt;
    velmora::ConfirmRequest question(u"Import to this campaign?"_s,
                                     campaignImportQuestion(read.events.size(), picked->name, campaign,
                                                            sendAt.has_value(), read.hasEventColumn));
    question.confirmLabel = u"Import"_s;
    question.cancelLabel = u"Cancel"_s;
    const bool yes = co_await velmora::confirm(screen, question);
    // Screen and repository are tested after the answer, since either can disappear while the
    // question is open.
    if (!yes || !screen || !repository) {
        // Freeing a very long list takes time too, so that is kept off the interface thread.
        destroyOnWorkerThread(std::move(read.events));
        co_return std::nullopt;
    }

    QPointer<CampaignImportProgressDialog> progress =
        new CampaignImportProgressDialog(read.events.size(), screen);
    progress->open();
    auto recorded = std::make_shared<std::optional<RecordEventsResult>>();
    const QPointer<CampaignImportProgressDialog> shown = progress;
    // Progress may still be reported after the dialog has gone, hence the guarded pointer. The
    // second number is ignored because the dialog was given its total when built.
    EngagementRepository::Progress onProgress = [shown](qint64 sent, qint64) {
        if (shown) shown->setProgress(sent);
    };
    QList<EmailEvent> events = std::move(read.events);
    WriteSteps steps;
    // Each call starts a new task over the same events, so the step can be run again. Capturing
    // the list copies little, as QList shares its data until one side changes it.
    steps.send = [repository, events, onProgress, recorded](WriteTicket ticket) {
        return recordCampaignEvents(ticket, repository, events, onProgress, recorded);
    };
    // Left unanswered the events may have been recorded: recording them again keeps one of each.
    steps.words = WriteWords{u"Import failed"_s, u"the events"_s, u"recorded"_s, false, QString()};
    const SayText say = sayOn(screen);
    co_await runWrite(screen, say, std::move(steps));
    // Whether the import worked is judged by this optional alone; runWrite hands nothing back
    // here.
    const std::optional<RecordEventsResult> result = *recorded;
    // The progress dialog is closed before the result is examined, so it also goes away after a
    // failed write.
    if (progress) {
        progress->done(QDialog::Accepted);
        progress->deleteLater();
    }
    destroyOnWorkerThread(std::move(events));
    if (!result) co_return std::nullopt;
    // Without a screen just the result dialog is left out; the counts still reach the caller. With
    // one, the caller gets them after the user has closed that dialog.
    if (screen) {
        QPointer<CampaignImportResultDialog> done = new CampaignImportResultDialog(*result, campaign, screen);
        done->open();
        co_await velmora::dialogResult(done.data());
        if (done) done->deleteLater();
    }
    const RecordEventsResult copy = *result;
    co_return copy;
}

}  // namespace kelvanto

#include "moc_campaign_events_import.cpp"
