#pragma once

#include "core/company_status_info.h"

#include <QWidget>

namespace kelvanto {

// The warning chip of a company whose register status is a warning sign: a box with corners of
// radius 6 in the error-container colour, holding a 13-pixel icon (a crossed shield when the
// company has ceased to exist, a warning triangle otherwise) and the label in the small label
// style at weight 600, both in the on-error-container colour.
class CompanyStatusChip : public QWidget {
    Q_OBJECT
public:
    // The chip for `info`, or null when there is nothing to show (not flagged, or no label).
    static CompanyStatusChip* create(const CompanyStatusInfo& info, QWidget* parent = nullptr);

    const CompanyStatusInfo& info() const { return m_info; }
    QString label() const { return m_info.label().value_or(QString()); }
    // The fill and the colour of icon and label in the current theme.
    QColor fillColor() const;
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CompanyStatusChip(CompanyStatusInfo info, QWidget* parent);
    QFont labelFont() const;

    CompanyStatusInfo m_info;
};

}  // namespace kelvanto
