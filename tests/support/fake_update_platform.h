#pragma once

#include "velmora_update_checker/update_platform.h"

#include <QFile>
#include <QStringList>

#include <memory>

namespace kelvanto::test {

// Self-update's system seam for tests: a scripted signature check, and a record of the
// installers opened and the exits asked for instead of doing either.
class FakeUpdatePlatform final : public velmora::UpdatePlatform {
public:
    QString versionText = QStringLiteral("1.4.0");
    QString buildText = QStringLiteral("13");
    bool installs = true;
    QString folder;  // the private download folder

    bool verifies = true;
    QString problem;  // what setupProblem() says
    QString refusal = QStringLiteral("signed by someone else");
    velmora::InstallerOpenResult openResult;

    QStringList verified;           // paths checked
    QStringList opened;             // paths started
    QList<bool> heldWhenOpened;     // whether the check's hold was still alive at each start
    QList<QByteArray> openedBytes;  // what each started file held
    QList<int> exits;               // exit codes asked for

    QString version() const override { return versionText; }
    QString buildNumber() const override { return buildText; }
    bool canInstall() const override { return installs; }
    QString setupProblem() const override { return problem; }
    QString downloadFolder() const override { return folder; }

    std::unique_ptr<velmora::InstallerHold> verifyInstaller(const QString& path, QString* why) override {
        verified.append(path);
        if (!verifies) {
            if (why) *why = refusal;
            return nullptr;
        }
        return std::make_unique<Hold>(m_liveHolds);
    }

    velmora::InstallerOpenResult openInstaller(const QString& path, velmora::InstallerHold&) override {
        opened.append(path);
        heldWhenOpened.append(*m_liveHolds > 0);
        QFile f(path);
        openedBytes.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        return openResult;
    }

    void exitInOrder(int exitCode) override { exits.append(exitCode); }

private:
    struct Hold final : velmora::InstallerHold {
        explicit Hold(std::shared_ptr<int> live) : m_live(std::move(live)) { ++*m_live; }
        ~Hold() override { --*m_live; }
        std::shared_ptr<int> m_live;
    };
    std::shared_ptr<int> m_liveHolds = std::make_shared<int>(0);
};

}  // namespace kelvanto::test
