#include "core/auth/auth_service.h"

namespace kelvanto {

TokenSource AuthService::tokenSource() {
    return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

}  // namespace kelvanto
