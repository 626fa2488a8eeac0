#pragma once

#include "features/pipeline/data/pipeline_models.h"
#include "velmora_design/card.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QLabel;
class QTimer;

namespace kelvanto {

class OutcomeChip;

// The tile of one deal on the board: title (with the attention flag), company, the outcome of a
// closed deal, the company's register warning, the value and, for an open deal, its next step.
// It only shows what it is given; taps and drags belong to the slot around it.
class DealCard : public velmora::Card {
    Q_OBJECT
public:
    static constexpr int kToolTipDelayMs = 600;
    static constexpr QRgb kAmber = 0xFF8F00;

    // `lifted`: the raised copy that follows the pointer during a drag.
    explicit DealCard(const Deal& deal, bool lifted = false, QWidget* parent = nullptr);

    const Deal& deal() const { return m_deal; }
    bool isLifted() const { return m_lifted; }
    // "Added …" and "Updated …" on up to two lines, shown after the pointer rests 600 ms.
    QString hoverText() const { return m_hoverText; }

    // The closed deal's summary without its leading outcome word; none when nothing is left.
    static std::optional<QString> closedDetail(const Deal& deal);
    // The stage name beside the outcome chip, unless it only repeats the outcome.
    static std::optional<QString> stageWorthShowing(const Deal& deal);
    // "5 Mar".
    static QString shortDate(const QDateTime& local);

protected:
    bool event(QEvent* event) override;

private:
    QWidget* nextStepRow();

    Deal m_deal;
    bool m_lifted;
    QString m_hoverText;
    QTimer* m_hoverTimer = nullptr;
};

}  // namespace kelvanto
