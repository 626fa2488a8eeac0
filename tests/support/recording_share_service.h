#pragma once

#include "platform/share/share_service.h"

#include <QList>

#include <functional>
#include <optional>

namespace kelvanto::test {

// Stands in for the "Save as…" dialog: records every offer and answers as told.
class RecordingShareService final : public ShareService {
public:
    QList<ShareRequest> requests;
    ShareOutcome nextOutcome = ShareOutcome::shared;
    // Where a shared file is said to be saved; the offered file itself when none is set.
    std::optional<QString> nextSavedPath;
    std::optional<QString> nextError;  // when set, the next offer fails with this message
    std::function<void()> onShare;     // called as each offer is made, before it is answered

    QCoro::Task<ShareResult> shareFile(ShareRequest request) override {
        requests.append(request);
        if (onShare) onShare();
        if (nextError) {
            const QString message = *std::exchange(nextError, std::nullopt);
            throw ShareError(message);
        }
        ShareResult result;
        result.outcome = nextOutcome;
        if (nextOutcome == ShareOutcome::shared) result.savedPath = nextSavedPath.value_or(request.filePath);
        co_return result;
    }

    // Installs a new recorder behind the seam and gives it (owned by the seam).
    static RecordingShareService* install() {
        auto recorder = std::make_unique<RecordingShareService>();
        RecordingShareService* raw = recorder.get();
        ShareService::install(std::move(recorder));
        return raw;
    }
};

}  // namespace kelvanto::test
