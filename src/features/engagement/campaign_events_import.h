#pragma once

#include "features/engagement/data/engagement_models.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <optional>

class QLabel;

namespace velmora {
class LinearProgress;
}

namespace kelvanto {

class EngagementRepository;

// The events of a SendGrid export for one campaign, found without column mapping.
struct CampaignEventsRead {
    QList<EmailEvent> events;
    // Whether the file has an event column; without one every addressed row is a click.
    bool hasEventColumn = false;
};

// Rows of a picked file: xlsx and xls by name through the workbook reader, anything else as CSV
// through the spreadsheet layer. Unreadable bytes give no rows.
QCoro::Task<QList<QStringList>> readEventFileRows(QString fileName, QByteArray bytes);

// Builds the events: e-mail and event columns by their header names ("event"/"type"/"action",
// "email"/"recipient"/"to"), or, in a file whose header names neither, guessed from the first row
// (which is then an event too). Event words fold into click, open, bounce and delivered; a row
// whose event cell is empty in a file that has an event column is skipped. Each event carries the
// campaign, the send time and "import-<row>" as its discriminator.
CampaignEventsRead campaignEventsFromRows(const QList<QStringList>& rows, const QString& campaign,
                                          const std::optional<QString>& sendAt);
// The folded form of an event word.
QString foldEventWord(const QString& word);
// The confirmation's text.
QString campaignImportQuestion(qsizetype count, const QString& fileName, const QString& campaign, bool dated,
                               bool hasEventColumn);

// The modal progress of a recording: neither Escape nor a click outside closes it.
class CampaignImportProgressDialog : public QDialog {
    Q_OBJECT
public:
    CampaignImportProgressDialog(qint64 total, QWidget* parent);
    void setProgress(qint64 sent);
    QString progressText() const;
    int progressValue() const;

public slots:
    void reject() override;  // only the recording's end closes it

private:
    qint64 m_total;
    velmora::LinearProgress* m_bar;
    QLabel* m_text;
};

// "Import complete": what was recorded against the campaign.
class CampaignImportResultDialog : public QDialog {
    Q_OBJECT
public:
    CampaignImportResultDialog(const RecordEventsResult& result, const QString& campaign, QWidget* parent);
    // Label → figure of every row shown, in order.
    QList<std::pair<QString, QString>> rows() const;
};

// Picks a file, builds the events, asks, records them behind the progress dialog and shows the
// result. The result (even one where everything was already held), or none when the user cancels,
// the file yields nothing, the screen has gone or recording fails.
QCoro::Task<std::optional<RecordEventsResult>> importCampaignEventsFlow(
    QWidget* context, QString campaign, QPointer<EngagementRepository> repository,
    std::optional<QString> sendAt);

}  // namespace kelvanto
