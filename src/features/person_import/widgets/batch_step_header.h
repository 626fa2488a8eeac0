#pragma once

#include <QStringList>
#include <QWidget>

namespace kelvanto {

// The batch wizard's four numbered steps joined by dividers: the current step and every earlier
// one filled in the primary colour, later ones in a neutral surface colour; the current label bold.
class BatchStepHeader : public QWidget {
    Q_OBJECT
public:
    explicit BatchStepHeader(QWidget* parent = nullptr);
    void setStep(int step);
    int step() const { return m_step; }
    const QStringList& labels() const { return m_labels; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList m_labels;
    int m_step = 0;
};

}  // namespace kelvanto
