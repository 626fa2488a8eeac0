#pragma once

#include <QString>

namespace kelvanto {

// Opens a local file with the computer's default application for its kind. A seam: tests put
// a recorder in its place.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // False when the system refused the request; whether the application then shows the file
    // is not known.
    virtual bool openFile(const QString& path) = 0;

    // The desktop's own opener.
    static FileOpener& system();
};

class DesktopFileOpener final : public FileOpener {
public:
    bool openFile(const QString& path) override;
};

}  // namespace kelvanto
