#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;

namespace kelvanto {

// A question with several actions, the last emphasised; gives the chosen action's text, or empty
// when dismissed. The next-answer hook (velmora::DialogAnswers) answers first with a text.
QCoro::Task<QString> askChoice(QWidget* parent, QString title, QString text, QStringList actions);

// A modal wait that the user cannot dismiss: a spinner and a line of text. Closed from code with
// finish().
class ImportWaitDialog : public QDialog {
    Q_OBJECT
public:
    ImportWaitDialog(QWidget* parent, const QString& text);
    void setText(const QString& text);
    QString text() const;
    // The progress line: the label alone until a total is known, then "<label>  <done>/<total>".
    static QString progressText(const QString& label, int done, int total);
    void finish();

protected:
    void reject() override {}

private:
    QLabel* m_label;
};

// Asks for a company number for the row named `sourceName`; the trimmed text, or none.
QCoro::Task<std::optional<QString>> askCompanyNumber(QWidget* parent, QString sourceName, QString current);

}  // namespace kelvanto
