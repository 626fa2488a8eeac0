#pragma once

#include "platform/share/share_service.h"

#include <QList>

#include <optional>

namespace kelvanto::test {

// Stands in for the "Save as…" dialog: records every offer and answers as told.
class RecordingShareService final : public ShareService {
public:
    QList<ShareRequest> requests;
    ShareOutcome nextOutcome = ShareOutcome::shared;
    std::optional<QString> nextError;  // when set, the next offer fails with this message

    QCoro::Task<ShareOutcome> shareFile(ShareRequest request) override {
        requests.append(request);
        if (nextError) {
            const QString message = *std::exchange(nextError, std::nullopt);
            throw ShareError(message);
        }
        co_return nextOutcome;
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
