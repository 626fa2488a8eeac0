/*
 * Keeps one process-wide picker that is never null, since an empty install falls back to the
 * failing one.
 */
#include "platform/file_picker/file_picker.h"

namespace kelvanto {

namespace {

class NoFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickFile(OpenFileRequest) override {
        throw FilePickerError(QStringLiteral("No file dialog is available."));
        // Never reached, but it makes this a coroutine, so the error arrives at co_await instead
        // of at the call.
        co_return std::nullopt;
    }
};

std::unique_ptr<FilePicker>& installedFilePicker() {
    static std::unique_ptr<FilePicker> picker = std::make_unique<NoFilePicker>();
    return picker;
}

}  // namespace

FilePicker& FilePicker::instance() {
    return *installedFilePicker();
}

void FilePicker::install(std::unique_ptr<FilePicker> picker) {
    installedFilePicker() = picker ? std::move(picker) : std::make_unique<NoFilePicker>();
}

}  // namespace kelvanto
