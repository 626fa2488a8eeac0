#pragma once

#include "platform/file_picker/file_picker.h"
#include "platform/share/share_service.h"

namespace kelvanto {

// The desktop's open-file dialog behind the FilePicker seam. Remembers the last folder used.
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickFile(OpenFileRequest request) override;
};

// The desktop has no share sheet: a "Save as…" dialog lets the user choose where the exported
// file goes and copies it there. Closing the dialog is ShareOutcome::dismissed, not a failure.
class SaveAsShareService final : public ShareService {
public:
    QCoro::Task<ShareResult> shareFile(ShareRequest request) override;
};

// Puts both dialogs behind their seams; start-up calls it once the toolkit is bound.
void installFileDialogs();

}  // namespace kelvanto
