#pragma once

#include "features/pipeline/data/pipeline_results.h"

#include <QDateTime>
#include <QWidget>

namespace kelvanto {

// The pieces of the pipeline report, each built from the report alone.

// A stage's bar: 8 high, rounded, filled to `fill` (0–1) in the primary colour.
class StageBar : public QWidget {
    Q_OBJECT
public:
    explicit StageBar(double fill, QWidget* parent = nullptr);
    double fill() const { return m_fill; }
    QSize sizeHint() const override { return {120, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fill;
};

// The four headline tiles in two rows of two.
QWidget* makeReportTiles(const PipelineReport& report, QWidget* parent);
// A titled card around `content`.
QWidget* makeReportCard(const QString& title, QWidget* content, QWidget* parent);
// The bodies of "Pipeline by stage", "Forecast by close month", "By owner" and "Longest since update".
QWidget* makeStageFunnel(const PipelineReport& report, QWidget* parent);
QWidget* makeForecast(const PipelineReport& report, QWidget* parent);
QWidget* makeOwnerTable(const PipelineReport& report, QWidget* parent);
QWidget* makeStalest(const PipelineReport& report, const QDateTime& now, QWidget* parent);

}  // namespace kelvanto
