#pragma once

namespace kelvanto {

class AuthService;
class BackendHealthService;
class MailboxHealthService;
class NewLeadsService;

// The long-lived services every destination's shell shows: set once by start-up (tests set their
// own). Null members are simply not shown.
struct ShellServices {
    BackendHealthService* backendHealth = nullptr;
    MailboxHealthService* mailboxHealth = nullptr;
    NewLeadsService* newLeads = nullptr;

    static const ShellServices& get();
    static void set(const ShellServices& services);
};

}  // namespace kelvanto
