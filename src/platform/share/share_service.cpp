#include "platform/share/share_service.h"

namespace kelvanto {

namespace {

class NoShareService final : public ShareService {
public:
    QCoro::Task<ShareResult> shareFile(ShareRequest) override {
        throw ShareError(QStringLiteral("This system cannot share files."));
        co_return ShareResult{};
    }
};

std::unique_ptr<ShareService>& installedShareService() {
    static std::unique_ptr<ShareService> service = std::make_unique<NoShareService>();
    return service;
}

}  // namespace

ShareService& ShareService::instance() {
    return *installedShareService();
}

void ShareService::install(std::unique_ptr<ShareService> service) {
    installedShareService() = service ? std::move(service) : std::make_unique<NoShareService>();
}

}  // namespace kelvanto
