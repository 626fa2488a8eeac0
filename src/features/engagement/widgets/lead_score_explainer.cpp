#include "features/engagement/widgets/lead_score_explainer.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

LeadScoreExplainerDialog::LeadScoreExplainerDialog(LeadScoreInfo info, QWidget* parent)
    : QDialog(parent), m_info(std::move(info)) {
    setObjectName(QStringLiteral("leadScoreExplainer"));
    setWindowTitle(QStringLiteral("Lead score"));
    setModal(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(velmora::makeLabel(QStringLiteral("Lead score ") + QString::number(m_info.leadScore),
                                      velmora::TextStyle::titleLarge, nullptr, this));
    col->addWidget(velmora::makeLabel(QString::number(m_info.opens) + QStringLiteral(" opens · ") +
                                          QString::number(m_info.clicks) + QStringLiteral(" clicks"),
                                      velmora::TextStyle::bodyMedium, "onSurfaceVariant", this));
    auto* close = velmora::makeButton(QStringLiteral("Close"), velmora::ButtonKind::text, {}, this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(close);
    col->addLayout(row);
}

QCoro::Task<void> showLeadScoreExplainer(QWidget* context, std::optional<LeadScoreInfo> info) {
    QPointer<LeadScoreExplainerDialog> dialog =
        new LeadScoreExplainerDialog(info.value_or(LeadScoreInfo{}), context);
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    if (dialog) dialog->deleteLater();
}

}  // namespace kelvanto

#include "moc_lead_score_explainer.cpp"
