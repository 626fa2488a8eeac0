#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace kelvanto {

// Keeps `lines` lines of room for an error label whether or not it shows, so a message appearing
// never moves the fields under the pointer or re-centres the card.
void reserveErrorLines(QLabel* label, int lines);

// A labelled one-line field of the sign-in forms: the label above, a leading icon inside the
// field, and the field's check message under it (with the field's border in the error colour).
// The line edit is named `name`, its message label `name` + "Error".
class AuthTextField : public QWidget {
    Q_OBJECT
public:
    AuthTextField(const QString& name, const QString& label, const QString& iconName,
                  QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);

    // Shows `message` under the field; an empty text hides it. Typing in the field hides it too.
    void setErrorText(const QString& message);
    QString errorText() const;

    // A button at the end of the field, such as the password's eye.
    QAction* addTrailingAction(const QString& iconName, const QString& toolTip);

private:
    void restyle();

    QLabel* m_label;
    QLineEdit* m_edit;
    QLabel* m_error;
};

}  // namespace kelvanto
