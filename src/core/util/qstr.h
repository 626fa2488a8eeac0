#pragma once

#include <QString>

namespace kelvanto {

// A QString from a Latin-1 literal: the short form the record readers and writers use for
// their many keys.
inline QString S(const char* latin1) {
    return QString::fromLatin1(latin1);
}

}  // namespace kelvanto
