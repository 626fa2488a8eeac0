#pragma once

#include "core/company_status_info.h"

#include <QWidget>

class QPainter;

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

    // The chip as painted rows draw it (lists of a thousand rows hold no widget per row): its
    // size for a label font based on `font`, and the chip itself with its top-left at `at`.
    static QSize sizeFor(const CompanyStatusInfo& info, const QFont& font);
    static void paint(QPainter& painter, const QPointF& at, const CompanyStatusInfo& info, const QFont& font);

    const CompanyStatusInfo& info() const { return m_info; }
    QString label() const { return m_info.label().value_or(QString()); }
    // The fill and the colour of icon and label in the current theme.
    static QColor fillColor();
    static QColor foregroundColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CompanyStatusChip(CompanyStatusInfo info, QWidget* parent);

    CompanyStatusInfo m_info;
};

}  // namespace kelvanto
