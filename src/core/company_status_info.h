#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kelvanto {

// A company's register status ("active", "dissolved", "liquidation"…) turned into a verdict for
// lists: whether to flag it, the chip's label, and whether the company has ceased to exist
// (severe) or exists but is in trouble (a warning). Healthy companies get no chip and no tint.
class CompanyStatusInfo {
public:
    CompanyStatusInfo() = default;
    CompanyStatusInfo(bool flagged, std::optional<QString> label, bool severe)
        : m_flagged(flagged), m_label(std::move(label)), m_severe(severe) {}

    // The verdict for a status text (none reads as empty). Never fails.
    static CompanyStatusInfo of(const std::optional<QString>& status);

    bool flagged() const { return m_flagged; }
    const std::optional<QString>& label() const { return m_label; }
    bool severe() const { return m_severe; }

    // The background tint of a flagged company's row or card: the scheme's error colour at 16 %
    // opacity when severe, 10 % otherwise; none when not flagged.
    std::optional<QColor> tint(const QColor& errorColor) const;
    // Whether a chip is shown: flagged with a label to show.
    bool hasChip() const { return m_flagged && m_label && !m_label->isEmpty(); }
    // The chip's icon name in the house icon set: a crossed shield when severe, else a warning
    // triangle outline.
    QString chipIconName() const;

    friend bool operator==(const CompanyStatusInfo&, const CompanyStatusInfo&) = default;

private:
    bool m_flagged = false;
    std::optional<QString> m_label;
    bool m_severe = false;
};

}  // namespace kelvanto
