#pragma once

#include "platform/file_opener/file_opener.h"

#include <QStringList>

namespace kelvanto::test {

// Records the files the program asked to open instead of opening them.
class RecordingFileOpener final : public FileOpener {
public:
    bool openFile(const QString& path) override {
        opened.append(path);
        return answer;
    }
    QStringList opened;
    bool answer = true;
};

}  // namespace kelvanto::test
