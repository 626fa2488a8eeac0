#pragma once

#include "features/suggestions/data/suggestion.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kelvanto {

// What was typed into the add dialog (kept by the board when a send fails, so nothing is lost).
struct SuggestionDraft {
    QString title;
    QString detail;
    QString area;
};

// "Suggest an improvement": a one-line title, optional detail and the part of the app.
class AddSuggestionDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddSuggestionDialog(const SuggestionDraft& draft, QWidget* parent = nullptr);

    SuggestionDraft draft() const;
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* detailField() const { return m_detail; }
    QLineEdit* areaField() const { return m_area; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_title;
    QPlainTextEdit* m_detail;
    QLineEdit* m_area;
    QPushButton* m_send;
    QPushButton* m_cancel;
};

// "Mark as <state>": a note (required for a rejection) and, for scheduled and released, the release
// and its note's link.
class MoveSuggestionDialog : public QDialog {
    Q_OBJECT
public:
    MoveSuggestionDialog(const Suggestion& suggestion, SuggestionStatus target, QWidget* parent = nullptr);

    SuggestionStatus target() const { return m_target; }
    QString note() const;
    // The release fields: shown only for scheduled and released, but always holding the
    // suggestion's own values unless changed.
    QString release() const;
    QString releaseLink() const;

    QPlainTextEdit* noteField() const { return m_note; }
    QLineEdit* releaseField() const { return m_release; }
    QLineEdit* linkField() const { return m_link; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    SuggestionStatus m_target;
    QPlainTextEdit* m_note;
    QLineEdit* m_release;
    QLineEdit* m_link;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace kelvanto
