#pragma once

#include <QString>

#include <memory>

namespace velmora {

// Keeps a verified installer open, with writes and deletion denied, until it has been started
// (or the update has failed): what was checked is what runs.
class InstallerHold {
public:
    virtual ~InstallerHold() = default;
};

// What a Windows build made without its publisher says, once, on screen.
extern const QString kUnpinnedBuildText;

// How opening the installer ended; the kind's name appears in the error text.
struct InstallerOpenResult {
    enum class Kind { done, fileNotFound, noAppToOpen, permissionDenied, error };
    Kind kind = Kind::done;
    QString message;
    static QString kindName(Kind kind);
};

// Everything of self-update that differs by operating system. The service reaches the system only
// through this (and its own network manager), so the whole logic runs under a fake in tests.
class UpdatePlatform {
public:
    virtual ~UpdatePlatform() = default;

    // The running program's version and build number texts.
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
    // Whether this build can install releases at all. One that cannot never checks.
    virtual bool canInstall() const = 0;
    // Why a build that should update itself cannot (a Windows build made without its publisher),
    // in words for the user; empty when nothing is wrong or the system never updates itself.
    virtual QString setupProblem() const { return {}; }
    // The program's own folder for downloaded installers (not the shared temporary folder).
    virtual QString downloadFolder() const = 0;
    // Checks the installer's code signature against this build's publisher. On success the file
    // stays held until the hold is dropped; null means it did not verify (`why` says why).
    virtual std::unique_ptr<InstallerHold> verifyInstaller(const QString& path, QString* why) = 0;
    // Starts exactly `path`, with no arguments, while `hold` still keeps it.
    virtual InstallerOpenResult openInstaller(const QString& path, InstallerHold& hold) = 0;
    // Ends the program with `exitCode` through its normal shutdown (windows closed, preferences
    // and stores written), and anyway after a grace period.
    virtual void exitInOrder(int exitCode) = 0;
};

// This system's platform: the Windows one where built for Windows, else one that cannot install.
std::unique_ptr<UpdatePlatform> makeSystemUpdatePlatform();

}  // namespace velmora
