#pragma once

#include "fake_backend.h"

#include <QString>

namespace kelvanto::trial {

// Who sent a request, read from the claims of its bearer token (the emulator's tokens are
// unsigned): the uid, the e-mail address, and the name to show for what they did.
QString callerUid(const test::FakeRequest& request);
QString callerEmail(const test::FakeRequest& request);
// The account's display name, else its e-mail address, else "You" (a request without a token).
QString callerName(const test::FakeRequest& request);

// The name of whoever sent the request being answered now (requests are answered one at a time),
// for what a rule records deep inside without the request at hand. Set by noteCaller().
QString currentCallerName();
void noteCaller(const test::FakeRequest& request);

}  // namespace kelvanto::trial
