#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvanto {

// What the link dialog answers for "Remove".
inline const QString kClearLinkMarker = QStringLiteral("__clear__");

// The message shown when a typed link is refused (see linkSchemeRefused).
QString refusedLinkMessage();

// True when `text` names a scheme other than http or https ("javascript:", "file:", "data:",
// "mailto:"…) or holds control characters, which browsers drop and so can hide such a scheme.
// Bare hosts ("example.com", "example.com:8080/x") and http(s) addresses pass.
bool linkSchemeRefused(const QString& text);

// Asks for one web link of a company: "Add <label>" or "Edit <label>", one field, and "Remove"
// (only with a current value), "Cancel" and "Save". Save and Enter refuse a link with another
// scheme than http or https, saying so under the field.
class WebLinkDialog : public QDialog {
    Q_OBJECT
public:
    WebLinkDialog(QWidget* parent, const QString& label, const std::optional<QString>& current);

    QLineEdit* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* errorLabel() const { return m_error; }
    // The trimmed text saved, kClearLinkMarker for "Remove", none when cancelled.
    std::optional<QString> answer() const { return m_answer; }

private:
    void save();

    QLineEdit* m_field;
    QPushButton* m_save;
    QPushButton* m_remove = nullptr;
    QLabel* m_error;
    std::optional<QString> m_answer;
};

// Shows the dialog and gives its answer (none when cancelled). The next-answer hook
// (velmora::DialogAnswers) answers first: a text is what the user saved (kClearLinkMarker for
// "Remove"), any other value cancels.
QCoro::Task<std::optional<QString>> askWebLink(QWidget* parent, QString label,
                                               std::optional<QString> current);

}  // namespace kelvanto
