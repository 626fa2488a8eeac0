#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// The one way a screen meets the failure of a write it sent (a PUT, POST, PATCH or DELETE).
//
// A write the server never answered may have arrived: it is not called failed, what the screen
// shows stays as the user left it, and the screen reads the server again once it answers
// (RereadWhenBack, or readAgainWhenBack for a screen that reloads). A write the server refused, or
// one that never went out, failed: the screen says "Couldn’t …" and takes its change back.
//
//     } catch (...) {
//         const std::exception_ptr thrown = std::current_exception();
//         const WriteFailure failure(thrown, u"Couldn’t rename: "_s + failureDetail(thrown), u"the list"_s,
//                                    u"renamed"_s);
//         if (!self) co_return;
//         say(failure.text());
//         if (failure.mayHaveArrived()) m_reread->arm(); else takeBack();
//     }
//
// scripts/check-write-failures.py finds a write's failure met any other way.
class WriteFailure {
public:
    // `couldnt`: what a refusal says, its detail included ("Couldn’t rename the list: " +
    // failureDetail(thrown)); `what` and `done` word an unanswered one ("the list", "renamed"); `typedKept` adds "What you
    // typed is kept." where a sheet keeps it for another press.
    WriteFailure(std::exception_ptr thrown, QString couldnt, QString what, QString done, bool typedKept = false);

    // No answer came: the server may have done it.
    bool mayHaveArrived() const { return m_mayHaveArrived; }
    // The server answered no (or the write never left): nothing was done.
    bool refused() const { return !m_mayHaveArrived; }

    // "No answer from the server in time: <what> may have been <done>." or `couldnt`.
    QString text() const;
    const std::exception_ptr& thrown() const { return m_thrown; }

private:
    std::exception_ptr m_thrown;
    QString m_couldnt;
    QString m_what;
    QString m_done;
    bool m_typedKept = false;
    bool m_mayHaveArrived = false;
};

}  // namespace kelvanto
