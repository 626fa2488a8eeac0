#pragma once

#include "features/admin/data/admin_repository.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;

namespace kelvanto {

// What the authorise dialog answers: the role and, for "custom" only, the chosen screen names.
struct AuthChoice {
    QString role;
    QStringList screens;
};

// A role in the dialog's order with its two labels.
struct AdminRole {
    QString role;
    QString dialogLabel;
    QString listLabel;
};
const QList<AdminRole>& adminRoles();

// An area of screens offered for the custom role: the section title in capitals and its screens
// (every destination but settings).
struct ScreenArea {
    QString heading;
    QList<std::pair<QString, QString>> screens;  // (name, label)
};
const QList<ScreenArea>& screenAreas();

// Authorises one user: a role from the four, and for the custom role the exact screens, grouped
// by area with a three-state tick per area. The selection starts as the user's own screens (all
// of them, also names no row shows) and survives trying other roles.
class AuthoriseDialog : public QDialog {
    Q_OBJECT
public:
    explicit AuthoriseDialog(const AppUser& user, QWidget* parent = nullptr);

    std::optional<AuthChoice> answer() const { return m_answer; }
    QString selectedRole() const { return m_role; }
    QStringList selectedScreens() const { return m_screens; }
    QRadioButton* roleButton(const QString& role) const;
    QCheckBox* areaBox(const QString& heading) const;
    QCheckBox* screenBox(const QString& name) const;
    QPushButton* authoriseButton() const { return m_authorise; }
    QWidget* screensPanel() const { return m_screensPanel; }
    // A tap on an area's header row.
    void toggleArea(const QString& heading);

private:
    void selectRole(const QString& role);
    void setScreen(const QString& name, bool on);
    void sync();

    QString m_role;
    QStringList m_screens;
    QButtonGroup* m_roles;
    QWidget* m_screensPanel;
    QList<std::pair<QString, QCheckBox*>> m_areaBoxes;
    QList<std::pair<QString, QCheckBox*>> m_screenBoxes;
    QPushButton* m_authorise;
    std::optional<AuthChoice> m_answer;
};

// Shows the dialog and gives the choice, or none when cancelled.
QCoro::Task<std::optional<AuthChoice>> askAuthorisation(QWidget* parent, AppUser user);

}  // namespace kelvanto
