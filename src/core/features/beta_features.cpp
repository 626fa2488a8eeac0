/*
 * Holds the trial-features flag in one shared object, loaded by init() without a signal and
 * changed by set().
 */
#include "core/features/beta_features.h"

#include "platform/preferences/preferences.h"

namespace kelvanto {

namespace {
const QString kKey = QStringLiteral("beta_features_enabled");
}

BetaFeatures& BetaFeatures::instance() {
    static BetaFeatures b;
    return b;
}

void BetaFeatures::init() { instance().m_enabled = Preferences::boolean(kKey, false); }

void BetaFeatures::set(bool on) {
    BetaFeatures& b = instance();
    const bool changed = b.m_enabled != on;
    b.m_enabled = on;  // listeners see the new value before the preference is written
    if (changed) emit b.enabledChanged(on);
    // Written even when the value did not change, whereas the signal goes out only on a real
    // change.
    Preferences::setBool(kKey, on);
}

}  // namespace kelvanto

#include "moc_beta_features.cpp"
