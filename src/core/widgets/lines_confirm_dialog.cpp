#include "core/widgets/lines_confirm_dialog.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

LinesConfirmDialog::LinesConfirmDialog(QWidget* parent, const LinesConfirmSpec& spec) : QDialog(parent) {
    setObjectName(spec.dialogName);
    setWindowTitle(spec.title);
    setMinimumWidth(400);
    setMaximumWidth(spec.maxWidth);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(12);
    col->addWidget(velmora::makeLabel(spec.title, velmora::TextStyle::titleLarge, "onSurface", this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lines sit on the dialog's own surface.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    const QString holder = spec.dialogName + QStringLiteral("Lines");
    content->setObjectName(holder);
    content->setStyleSheet(QLatin1Char('#') + holder + QStringLiteral(" { background: transparent; }"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    for (const ConfirmLine& line : spec.lines) {
        QLabel* label = velmora::makeLabel(line.text, line.style, line.tone, content);
        label->setObjectName(line.objectName);
        label->setWordWrap(true);
        if (line.bold) label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        body->addWidget(label);
    }
    body->addStretch();
    scroll->setWidget(content);
    col->addWidget(scroll, 1);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    QPushButton* cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(spec.cancelName);
    QPushButton* confirm =
        velmora::makeButton(spec.confirmText, velmora::ButtonKind::filled, spec.confirmIcon, this);
    confirm->setObjectName(spec.confirmName);
    for (QPushButton* b : {cancel, confirm}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        row->addWidget(b);
    }
    col->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    cancel->setFocus();
}

QCoro::Task<bool> askLinesConfirm(QString title, std::function<LinesConfirmDialog*()> make) {
    velmora::DialogAnswers::noteAsked(title);
    if (auto answer = velmora::DialogAnswers::takeNextAnswer()) co_return answer->toBool();
    QPointer<LinesConfirmDialog> dialog = make();
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    const bool yes = dialog && dialog->confirmed();
    if (dialog) dialog->deleteLater();
    co_return yes;
}

}  // namespace kelvanto

#include "moc_lines_confirm_dialog.cpp"
