#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <string>

namespace kelvanto {

// A file handed to the user: on a phone the system share sheet, on the desktop a "Save as…"
// dialog that copies it where the user chooses.
struct ShareRequest {
    QString filePath;  // the saved file
    QString mimeType;
    QString subject;
};

enum class ShareOutcome {
    shared,     // the file went where the user asked
    dismissed,  // the user closed the dialog: not a failure
};

// What became of an offered file.
struct ShareResult {
    ShareOutcome outcome = ShareOutcome::dismissed;
    // Once shared, where the file is: the copy the user saved on the desktop, or the offered file
    // itself where the system shares it from there.
    QString savedPath;
};

// Sharing failed (no way to share on this system, or the copy could not be written).
class ShareError : public std::exception {
public:
    explicit ShareError(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// The seam through which exports reach the user. The program installs the real one at start-up;
// tests install a recorder.
class ShareService {
public:
    virtual ~ShareService() = default;

    // Completes when the user has dealt with the offer; throws ShareError on failure.
    virtual QCoro::Task<ShareResult> shareFile(ShareRequest request) = 0;

    // The installed service; until one is installed, one that fails with "This system cannot
    // share files.".
    static ShareService& instance();
    // Installs `service` (taking it); an empty pointer puts back the failing default.
    static void install(std::unique_ptr<ShareService> service);
};

}  // namespace kelvanto
