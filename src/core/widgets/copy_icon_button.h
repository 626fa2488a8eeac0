#pragma once

#include <QToolButton>

namespace kelvanto {

class AppSettingsService;

// A compact copy button: puts `text` on the clipboard and, when the window has a snack-bar host,
// confirms with "Copied <label>" for about a second. `label` says what is copied ("email",
// "name"); `size` is the icon size (13 or 15 on most screens).
class CopyIconButton : public QToolButton {
    Q_OBJECT
public:
    CopyIconButton(const QString& text, const QString& label = {}, int size = 15, QWidget* parent = nullptr);
    // How long the confirmation stays up (1000 ms unless changed).
    void setConfirmationMs(int ms) { m_confirmationMs = ms; }
    int confirmationMs() const { return m_confirmationMs; }

private:
    void copy();
    QString m_text, m_label;
    int m_confirmationMs = 1000;
};

// A compact pencil button that starts a mail message to one contact, with the team's CRM copy
// address in cc. Shows nothing when `email` is blank.
class DraftEmailButton : public QToolButton {
    Q_OBJECT
public:
    DraftEmailButton(const QString& email, AppSettingsService& settings, QWidget* parent = nullptr);
    bool isShown() const { return m_shown; }

private:
    void draft();
    QString m_email;
    AppSettingsService& m_settings;
    bool m_shown;
};

}  // namespace kelvanto
