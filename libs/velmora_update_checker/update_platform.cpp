/*
 * Binds the update logic to the operating system: build identity, download folder, signature
 * check, installer launch and shutdown. On Windows the publisher pin compiled into the build gates
 * installing: canInstall and setupProblem report whether it is complete, and verifyInstaller
 * refuses without it. A file that passes comes back as a hold, which the caller keeps across
 * openInstaller. Elsewhere verifying and launching return failures with a reason, so callers need
 * no platform branches of their own.
 */
#include "velmora_update_checker/update_platform.h"

#include "kelvanto/build_config.h"
#include "velmora_update_checker/update_rules.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtGlobal>

#include <chrono>
#include <cstdlib>
#include <thread>

#ifdef Q_OS_WIN
#include "velmora_update_checker/win32_installer.h"
#endif

namespace velmora {

const QString kUnpinnedBuildText = QStringLiteral(
    "This copy can’t update itself: it was built without the publisher its updates are checked "
    "against. Install new versions by hand.");

QString InstallerOpenResult::kindName(Kind kind) {
    switch (kind) {
        case Kind::done:
            return QStringLiteral("done");
        case Kind::fileNotFound:
            return QStringLiteral("fileNotFound");
        case Kind::noAppToOpen:
            return QStringLiteral("noAppToOpen");
        case Kind::permissionDenied:
            return QStringLiteral("permissionDenied");
        case Kind::error:
            return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators, which the cast in openInstaller could
    // produce. With no default label, compilers can still warn when a new kind is left out above.
    return QStringLiteral("error");
}

namespace {

#ifdef Q_OS_WIN
// Sole owner of the handle from win32::verifyAndHoldInstaller: the destructor releases it, so the
// hold's lifetime is the handle's. Keep it behind its unique_ptr, since a copy would release the
// same handle twice.
class HeldWindowsFile : public InstallerHold {
public:
    explicit HeldWindowsFile(void* handle) : m_handle(handle) {}
    ~HeldWindowsFile() override { win32::releaseInstaller(m_handle); }

private:
    void* m_handle;
};
#endif

class SystemUpdatePlatform : public UpdatePlatform {
public:
    QString version() const override { return QString::fromUtf8(kelvanto::build::version); }
    QString buildNumber() const override { return QString::fromUtf8(kelvanto::build::buildNumber); }

    bool canInstall() const override {
#ifdef Q_OS_WIN
        // Without a publisher to check the signature against, nothing may be installed.
        return PublisherPin::fromBuild().isComplete();
#else
        return false;
#endif
    }

    QString setupProblem() const override {
#ifdef Q_OS_WIN
        if (!PublisherPin::fromBuild().isComplete()) return kUnpinnedBuildText;
#endif
        return {};
    }

    QString downloadFolder() const override {
        // Only composes the path; the folder is not created here. Qt derives the base from the
        // organisation and application names, so these must be set before the first call.
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
               QStringLiteral("/updates");
    }

    // Two checks in a row: the system must accept the signature, then the signer it read must
    // match the pin. `why` may be null and is written only on failure.
    std::unique_ptr<InstallerHold> verifyInstaller(const QString& path, QString* why) override {
#ifdef Q_OS_WIN
        const PublisherPin pin = PublisherPin::fromBuild();
        if (!pin.isComplete()) {
            // An empty signer is enough here: mismatch tests the pin's completeness first and
            // returns that message.
            if (why) *why = pin.mismatch({});
            return nullptr;
        }
        std::wstring reason;
        win32::SignerNames names;
        void* handle = win32::verifyAndHoldInstaller(path.toStdWString(), names, reason);
        if (!handle) {
            if (why) *why = QString::fromStdWString(reason);
            return nullptr;
        }
        // The handle gets its owner before the names are compared, so the mismatch return below
        // releases it as well.
        auto held = std::make_unique<HeldWindowsFile>(handle);
        const QString mismatch = pin.mismatch(InstallerSigner{QString::fromStdWString(names.commonName),
                                                              QString::fromStdWString(names.organisation),
                                                              QString::fromStdWString(names.thumbprint)});
        if (mismatch.isEmpty()) return held;
        if (why) *why = mismatch;
        return nullptr;
#else
        Q_UNUSED(path);
        if (why) *why = QStringLiteral("this system cannot check installer signatures");
        return nullptr;
#endif
    }

    InstallerOpenResult openInstaller(const QString& path, InstallerHold& hold) override {
        // The launch goes by path and never touches the hold; the caller must keep it alive until
        // this call returns, or the file could change between check and start.
        Q_UNUSED(hold);
#ifdef Q_OS_WIN
        const win32::LaunchResult r = win32::launchInstaller(path.toStdWString());
        // The cast needs the launcher's kinds to have the same numbers as
        // InstallerOpenResult::Kind, from 0 for done to 4 for error. Reordering one list alone
        // would report the wrong outcome without any compile error.
        return InstallerOpenResult{static_cast<InstallerOpenResult::Kind>(r.kind),
                                   QString::fromStdWString(r.message)};
#else
        Q_UNUSED(path);
        return InstallerOpenResult{InstallerOpenResult::Kind::error,
                                   QStringLiteral("this system cannot start installers")};
#endif
    }

    void exitInOrder(int exitCode) override {
        // The first call wins, and later ones return without changing the exit code. The flag is a
        // plain bool, so calls belong on one thread.
        static bool exiting = false;
        if (exiting) return;
        exiting = true;
        // A shutdown that hangs (a stuck store, a window refusing to close) must not keep the old
        // program running over the installer.
        std::thread([exitCode] {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            // _Exit runs no destructors or exit handlers, so it cannot get stuck on whatever
            // blocked the normal road. If that road finishes within the five seconds, the detached
            // thread simply ends with the process.
            std::_Exit(exitCode);
        }).detach();
        // The same road as closing the main window: the event loop ends, start-up's objects are
        // destroyed in order, the stores close and the preferences are written.
        QMetaObject::invokeMethod(
            qApp,
            [exitCode] {
                // Queued, so this runs after the caller has returned to the event loop. The exit
                // below follows even if a window refuses to close.
                QApplication::closeAllWindows();
                QCoreApplication::exit(exitCode);
            },
            Qt::QueuedConnection);
    }
};

}  // namespace

std::unique_ptr<UpdatePlatform> makeSystemUpdatePlatform() {
    return std::make_unique<SystemUpdatePlatform>();
}

}  // namespace velmora
