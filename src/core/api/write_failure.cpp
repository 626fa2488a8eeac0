/*
 * Sorts a caught write failure once, at construction, and words it by that verdict.
 */
#include "core/api/write_failure.h"

#include "core/api/outcome_unknown.h"

#include <utility>

namespace kelvanto {

// The test reads m_thrown, not the moved-from `thrown`, so m_thrown must stay declared before
// m_mayHaveArrived.
WriteFailure::WriteFailure(std::exception_ptr thrown, QString couldnt, QString what, QString done, bool typedKept)
    : m_thrown(std::move(thrown)),
      m_couldnt(std::move(couldnt)),
      m_what(std::move(what)),
      m_done(std::move(done)),
      m_typedKept(typedKept),
      m_mayHaveArrived(isOutcomeUnknown(m_thrown)) {}

QString WriteFailure::text() const {
    if (m_mayHaveArrived) return mayHaveBeenText(m_what, m_done, m_typedKept);
    return m_couldnt;
}

}  // namespace kelvanto
