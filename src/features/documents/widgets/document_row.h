#pragma once

#include "features/company/data/company_models.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace velmora {
class BusyIndicator;
}

namespace kelvanto {

// One accounts filing of the documents screen: its description and date, and at the end either
// a spinner (while its PDF is being fetched) or the reading control, "View" and the download
// button. The screen sets the marks; the row only forwards clicks.
class DocumentRow : public QWidget {
    Q_OBJECT
public:
    explicit DocumentRow(FilingItem filing, QWidget* parent = nullptr);

    const FilingItem& filing() const { return m_filing; }
    QString documentId() const { return m_filing.documentId.value_or(QString()); }

    // busy: a view or download runs; reading: a reading runs; parsed: figures are held for it;
    // saved: a copy was downloaded to this computer.
    void setMarks(bool busy, bool reading, bool parsed, bool saved);

    QLabel* titleLabel() const { return m_title; }
    QPushButton* parseButton() const { return m_parse; }
    QPushButton* parsedButton() const { return m_parsed; }
    QPushButton* viewButton() const { return m_view; }
    QToolButton* downloadButton() const { return m_download; }
    velmora::BusyIndicator* busyIndicator() const { return m_busy; }
    velmora::BusyIndicator* readingIndicator() const { return m_reading; }

signals:
    void readRequested();
    void viewRequested();
    void downloadRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    FilingItem m_filing;
    QBoxLayout* m_outer;
    QLabel* m_title;
    QWidget* m_controls;
    QPushButton* m_parse;
    QPushButton* m_parsed;
    QPushButton* m_view;
    QToolButton* m_download;
    velmora::BusyIndicator* m_busy;
    velmora::BusyIndicator* m_reading;
};

}  // namespace kelvanto
