#include "features/admin/duplicates/merge_confirm_dialog.h"

#include "core/util/plural.h"
#include "features/company/data/company_merge_repository.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

constexpr int kListedKinds = 10;

QString nameLine(const QString& name, const QString& number) {
    return QStringLiteral("“") + name + QStringLiteral("” (") + number + QLatin1Char(')');
}

QString movedLines(const CompanyMergeResult& r) {
    if (r.totalMoved() == 0)
        return QStringLiteral(
            "Nothing to move — the duplicate holds no records of its own. It will simply be marked as "
            "merged.");
    const qint64 moved = r.totalMoved();
    QStringList lines{countOf(moved, u"record", u"records") + QStringLiteral(" will move:")};
    const MergeCounts highlights = r.movedHighlights();
    for (qsizetype i = 0; i < highlights.size() && i < kListedKinds; ++i)
        lines.append(QStringLiteral("   •  ") + mergeKindCount(highlights[i].first, highlights[i].second));
    return lines.join(QLatin1Char('\n'));
}

QString droppedLine(const CompanyMergeResult& r) {
    if (r.totalDropped() <= 0) return {};
    const qint64 dropped = r.totalDropped();
    return countOf(dropped, u"exact duplicate", u"exact duplicates") +
           pluralWord(dropped, u" will be dropped (the surviving company already has it)",
                      u" will be dropped (the surviving company already has them)") +
           QStringLiteral(" — nothing is lost.");
}

const QString kFootnote = QStringLiteral(
    "This cannot be undone by editing. The duplicate record is kept, flagged as merged, so the trail "
    "survives.");
const QString kArrow = QStringLiteral("     ↓  everything moves into");

}  // namespace

QString MergeConfirmDialog::friendlyKind(const QString& kind) {
    return mergeKindLabel(kind);
}

QStringList MergeConfirmDialog::lines(const CompanyMergeResult& r) {
    QStringList out{nameLine(r.loserName, r.loser), kArrow, nameLine(r.winnerName, r.winner), movedLines(r)};
    if (const QString dropped = droppedLine(r); !dropped.isEmpty()) out.append(dropped);
    out.append(kFootnote);
    return out;
}

LinesConfirmSpec MergeConfirmDialog::question(const CompanyMergeResult& dryRun) {
    using velmora::TextStyle;
    LinesConfirmSpec spec{title(),
                          {},
                          QStringLiteral("Merge"),
                          QStringLiteral("merge"),
                          QStringLiteral("mergeConfirmDialog"),
                          QStringLiteral("mergeConfirm"),
                          QStringLiteral("mergeCancel"),
                          580};
    const QStringList texts = lines(dryRun);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const bool last = i == texts.size() - 1;
        // The surviving company stands out.
        spec.lines.append({texts[i], QStringLiteral("mergeLine"),
                           last ? TextStyle::bodySmall : TextStyle::bodyMedium,
                           last ? "onSurfaceVariant" : "onSurface", i == 2});
    }
    return spec;
}

MergeConfirmDialog::MergeConfirmDialog(QWidget* parent, const CompanyMergeResult& dryRun)
    : LinesConfirmDialog(parent, question(dryRun)) {}

MergeCheckingDialog::MergeCheckingDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("mergeCheckingDialog"));
    setWindowTitle(MergeConfirmDialog::title());
    setModal(true);
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    m_column = col;
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(12);
    QLabel* title =
        velmora::makeLabel(MergeConfirmDialog::title(), velmora::TextStyle::titleLarge, "onSurface", this);
    title->setWordWrap(true);
    col->addWidget(title);
    m_checking = new QWidget(this);
    auto* row = new QHBoxLayout(m_checking);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(new velmora::BusyIndicator(m_checking, 20));
    row->addWidget(velmora::makeLabel(QStringLiteral("Checking what the merge would move…"),
                                      velmora::TextStyle::bodyMedium, "onSurfaceVariant", m_checking));
    row->addStretch(1);
    col->addWidget(m_checking);
    m_failure = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "error", this);
    m_failure->setObjectName(QStringLiteral("mergeCheckFailure"));
    m_failure->setWordWrap(true);
    m_failure->hide();
    col->addWidget(m_failure);
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("mergeCheckCancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    col->addWidget(m_cancel, 0, Qt::AlignRight);
    m_cancel->setFocus();
}

bool MergeCheckingDialog::isChecking() const {
    return !m_checking->isHidden();
}

void MergeCheckingDialog::showQuestion(const CompanyMergeResult& dryRun) {
    m_checking->hide();
    const LinesConfirmSpec spec = MergeConfirmDialog::question(dryRun);
    setMaximumWidth(spec.maxWidth);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    // Above the button row.
    m_column->insertWidget(m_column->count() - 1, scroll, 1);
    QPushButton* confirm =
        velmora::makeButton(spec.confirmText, velmora::ButtonKind::filled, spec.confirmIcon, this);
    confirm->setObjectName(spec.confirmName);
    confirm->setAutoDefault(false);
    m_column->removeWidget(m_cancel);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(m_cancel);
    row->addWidget(confirm);
    m_column->addLayout(row);
    connect(confirm, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    m_cancel->setFocus();
    adjustSize();
}

void MergeCheckingDialog::showFailure(const QString& text) {
    m_checking->hide();
    m_failure->setText(text);
    m_failure->show();
    m_cancel->setText(QStringLiteral("Close"));
}

QString MergeCheckingDialog::failure() const {
    return m_failure->isHidden() ? QString() : m_failure->text();
}

QCoro::Task<bool> confirmMerge(QWidget* parent, CompanyMergeResult dryRun) {
    std::function<LinesConfirmDialog*()> make = [parent, dryRun] {
        return new MergeConfirmDialog(parent, dryRun);
    };
    QString title = MergeConfirmDialog::title();
    co_return co_await askLinesConfirm(std::move(title), std::move(make));
}

}  // namespace kelvanto

#include "moc_merge_confirm_dialog.cpp"
