#pragma once

#include "platform/file_picker/file_picker.h"

#include <QList>

#include <optional>

namespace kelvanto::test {

// Stands in for the open-file dialog: records each request and gives the prepared answer.
class FakeFilePicker final : public FilePicker {
public:
    QList<OpenFileRequest> requests;
    std::optional<PickedFile> nextFile;  // none: the user cancels
    std::optional<QString> nextError;    // when set, the dialog cannot be shown

    QCoro::Task<std::optional<PickedFile>> pickFile(OpenFileRequest request) override {
        requests.append(request);
        if (nextError) {
            const QString message = *std::exchange(nextError, std::nullopt);
            throw FilePickerError(message);
        }
        co_return nextFile;
    }

    // Installs a new fake behind the seam and gives it (owned by the seam).
    static FakeFilePicker* install() {
        auto picker = std::make_unique<FakeFilePicker>();
        FakeFilePicker* raw = picker.get();
        FilePicker::install(std::move(picker));
        return raw;
    }
};

}  // namespace kelvanto::test
