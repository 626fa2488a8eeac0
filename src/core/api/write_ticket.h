#pragma once

namespace kelvanto {

class BackendCompanyRepository;
class BackendOracleImportRepository;
class BackendOracleWatchlistRepository;
class LocalToOracleMigration;
class OracleMirroredGroupRepository;
struct WriteTicketForTests;
namespace detail {
struct RunnerTickets;
}

// What every change sent to the backend carries: the client's PUT, POST, PATCH and DELETE and each
// function that passes one on take a ticket, and only the write runner hands them out, to the write
// it is sending. A screen therefore cannot send a change except through the runner, which meets
// its failure (says it, keeps or takes back what is shown, reads the truth again); the compiler
// refuses any other way.
//
// The named ways out are the few places that keep a change on this device and send it again
// themselves, so its failure never reaches a screen: each is a friend below and mints its ticket
// with wayOut(), naming which it is. Tests take theirs from WriteTicketForTests (tests/support).
class WriteTicket {
public:
    enum class WayOut {
        importOutbox,          // every change of an import, recorded here first and sent by the outbox
        watchlistOutbox,       // a watch-list change, sent by its outbox until it is taken
        groupMirror,           // the backend's copy of a group, kept in the mirror outbox
        contactsSavedLocally,  // a company's contacts, stored here first and marked unsent
        migrationUpload,       // the one-time upload of this device's data, which resumes where it stopped
    };

private:
    WriteTicket() = default;
    static WriteTicket wayOut(WayOut) { return {}; }

    friend struct detail::RunnerTickets;
    friend struct WriteTicketForTests;
    friend class BackendCompanyRepository;          // contactsSavedLocally
    friend class BackendOracleImportRepository;     // importOutbox
    friend class BackendOracleWatchlistRepository;  // watchlistOutbox
    friend class LocalToOracleMigration;            // migrationUpload
    friend class OracleMirroredGroupRepository;     // groupMirror
};

}  // namespace kelvanto
