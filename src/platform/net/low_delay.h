#pragma once

#include <QtGlobal>

namespace kelvanto {

// Qt's HTTP client leaves Nagle's algorithm on for the connections it opens and offers no way to
// reach their sockets. A request body longer than one write then ends in a short piece the
// kernel holds back until the server acknowledges what went before, and servers delay that
// acknowledgement (about 40 ms on Linux, up to 200 ms elsewhere): every large request waits that
// long on a kept-alive connection. This turns the algorithm off, as curl and browsers do, on this
// process's connected TCP sockets whose peer listens on `port`. The data sent never changes, only
// how soon it leaves. Linux only; elsewhere it does nothing.
void sendWithoutDelayToPort(quint16 port);

}  // namespace kelvanto
