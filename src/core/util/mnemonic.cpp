#include "core/util/mnemonic.h"

namespace kelvanto {

QString escapeMnemonic(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace kelvanto
