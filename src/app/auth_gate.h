#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvanto {

class AuthService;

// The first route: follows the sign-in state. Nobody signed in: the sign-in screen. Somebody: their
// rights decide between the home destination and the pending-approval screen. The claims are read
// with a forced token refresh once per sign-in, and read again (without forcing) after every later
// token change, so the pending screen's re-check lets the user in and nothing cycles.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    explicit AuthGate(AuthService& auth, QWidget* parent = nullptr);

    QWidget* shown() const { return m_shown; }
    enum class Face { waiting, signIn, pending, home };
    Face face() const { return m_face; }
signals:
    // Another face is on show.
    void faceChanged(kelvanto::AuthGate::Face face);

private:
    void onTokenChanged();
    void show(QWidget* widget, Face face);
    void showWaiting();

    AuthService& m_auth;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_shown;
    Face m_face = Face::waiting;
    QString m_uid;  // whose claims were last read with a forced refresh
    int m_generation = 0;
    int m_pendingStatus = -1;
};

}  // namespace kelvanto
