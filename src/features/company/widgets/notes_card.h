#pragma once

#include "features/watchlist/data/watched_company.h"
#include "velmora_design/card.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kelvanto {

class CompanyPageOperations;

// "Company note": one multi-line field holding the note as it is, "Cancel" and "Save".
class NotesEditDialog : public QDialog {
    Q_OBJECT
public:
    // `notice`, when not empty, shows above the field (a note offered again after a refusal).
    NotesEditDialog(const QString& note, QWidget* parent = nullptr, const QString& notice = QString());
    QPlainTextEdit* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The field's text as typed once saved; none when cancelled.
    std::optional<QString> answer() const { return m_answer; }

private:
    QPlainTextEdit* m_field;
    QPushButton* m_save;
    QPushButton* m_cancel;
    std::optional<QString> m_answer;
};

// Shows the note dialog and gives the text as typed, or none when it was cancelled. The
// next-answer hook (velmora::DialogAnswers) answers first: a text is what was typed, any other
// value cancels.
QCoro::Task<std::optional<QString>> askCompanyNote(QWidget* parent, QString note, QString notice = QString());

// The line of a note offered again after the server refused it.
QString noteNotSavedNotice();

// The company's shared note, with "Edit"/"Add note" for a watched company. Saving goes through
// the page, which stores the record and hands it back through setWatched().
class NotesCard : public velmora::Card {
    Q_OBJECT
public:
    NotesCard(std::optional<WatchedCompany> watched, CompanyPageOperations* ops, QWidget* parent = nullptr);
    void setWatched(std::optional<WatchedCompany> watched);

    // The note shown: the record's notes trimmed; empty without a record or a note.
    QString note() const;
    // "Edit" or "Add note"; null when the company is not watched.
    QPushButton* editButton() const { return m_edit; }
    QLabel* textLabel() const { return m_text; }

    // Asks for the note and saves it (what the button does). A note the server refuses is taken
    // back on the card and offered again in the dialog as it was typed, until it is saved or
    // cancelled: nothing typed is lost.
    QCoro::Task<void> edit();

signals:
    // An edit finished: saved, cancelled or failed.
    void editFinished();

private:
    void render();

    std::optional<WatchedCompany> m_watched;
    CompanyPageOperations* m_ops;
    QPushButton* m_edit = nullptr;
    QLabel* m_text;
    QWidget* m_header;
};

}  // namespace kelvanto
