#include "platform/keep_awake/keep_awake.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(KELVANTO_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#endif

namespace kelvanto {

namespace {

#if defined(Q_OS_WIN)

class WindowsKeepAwake final : public KeepAwake {
public:
    void enable() override {
        SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    }
    void disable() override { SetThreadExecutionState(ES_CONTINUOUS); }
};

#elif defined(KELVANTO_HAVE_DBUS)

// logind holds the inhibitor while its file descriptor stays open.
class LogindKeepAwake final : public KeepAwake {
public:
    void enable() override {
        if (m_lock.isValid()) return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << QStringLiteral("Kelvanto")
             << QStringLiteral("A company import is running") << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply =
            QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
        if (reply.isValid()) m_lock = reply.value();  // no logind, no bus: carry on without
    }
    void disable() override { m_lock = QDBusUnixFileDescriptor(); }

private:
    QDBusUnixFileDescriptor m_lock;
};

#endif

class NoKeepAwake final : public KeepAwake {
public:
    void enable() override {}
    void disable() override {}
};

}  // namespace

std::shared_ptr<KeepAwake> KeepAwake::system() {
#if defined(Q_OS_WIN)
    return std::make_shared<WindowsKeepAwake>();
#elif defined(KELVANTO_HAVE_DBUS)
    return std::make_shared<LogindKeepAwake>();
#else
    return std::make_shared<NoKeepAwake>();
#endif
}

}  // namespace kelvanto
