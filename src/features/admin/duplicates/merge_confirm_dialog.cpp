/*
 * Turns the result of a merge's dry run into the text of a confirmation and shows it in one of two
 * dialogs. The lines are built first as plain strings, then question() gives each its style and
 * adds the button texts. MergeConfirmDialog opens with that question ready, while
 * MergeCheckingDialog opens before the dry run is back and later takes either the same question or
 * a failure text. Both get their wording from the same static functions, so the question reads the
 * same whichever way it is reached.
 */
#include "features/admin/duplicates/merge_confirm_dialog.h"

#include "core/util/plural.h"
#include "features/company/data/company_merge_repository.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>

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
    // The heading counts all moved records, but the bullets stop at kListedKinds. With 12 kinds,
    // two stay unlisted and the bullets can add up to less than the heading.
    const qint64 moved = r.totalMoved();
    QStringList lines{countOf(moved, u"record", u"records") + QStringLiteral(" will move:")};
    const MergeCounts highlights = r.movedHighlights();
    for (qsizetype i = 0; i < highlights.size() && i < kListedKinds; ++i)
        lines.append(QStringLiteral("   •  ") + mergeKindCount(highlights[i].first, highlights[i].second));
    // Joined into one string, so the whole list takes a single entry in lines() however many kinds
    // it names.
    return lines.join(QLatin1Char('\n'));
}

QString droppedLine(const CompanyMergeResult& r) {
    // An empty string means there is nothing to say, and lines() then leaves the entry out.
    if (r.totalDropped() <= 0) return {};
    const qint64 dropped = r.totalDropped();
    // The noun and the closing pronoun both follow the count: 1 gives "exact duplicate" and "has
    // it", 3 gives "exact duplicates" and "has them".
    return countOf(dropped, u"exact duplicate", u"exact duplicates") +
           pluralWord(dropped, u" will be dropped (the surviving company already has it)",
                      u" will be dropped (the surviving company already has them)") +
           QStringLiteral(" — nothing is lost.");
}

const QString kFootnote = QStringLiteral(
    "This cannot be undone by editing. The duplicate record is kept, flagged as merged, so the trail "
    "survives.");
const QString kArrow = QStringLiteral("     ↓  everything moves into");

// The spinner and its words while the dry run is asked for.
QWidget* mergeCheckingLine() {
    auto* line = new QWidget();
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(new velmora::BusyIndicator(line, 20));
    row->addWidget(velmora::makeLabel(QStringLiteral("Checking what the merge would move…"),
                                      velmora::TextStyle::bodyMedium, "onSurfaceVariant", line));
    row->addStretch(1);
    return line;
}

}  // namespace

QString MergeConfirmDialog::friendlyKind(const QString& kind) {
    return mergeKindLabel(kind);
}

QStringList MergeConfirmDialog::lines(const CompanyMergeResult& r) {
    // question() relies on this order: the surviving company must stay at index 2 and the footnote
    // must come last. The optional dropped line goes between the moved records and the footnote,
    // so it shifts neither rule.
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
        // Found by position from the end, because the count varies: the footnote is index 4
        // without a dropped line and index 5 with one.
        const bool last = i == texts.size() - 1;
        // The surviving company stands out.
        spec.lines.append({texts[i], QStringLiteral("mergeLine"),
                           last ? TextStyle::bodySmall : TextStyle::bodyMedium,
                           last ? "onSurfaceVariant" : "onSurface", i == 2});
    }
    return spec;
}

// question() is static, so it can run here before the base class has been constructed.
MergeConfirmDialog::MergeConfirmDialog(QWidget* parent, const CompanyMergeResult& dryRun)
    : LinesConfirmDialog(parent, question(dryRun)) {}

MergeCheckingDialog::MergeCheckingDialog(QWidget* parent)
    : LinesConfirmDialog(parent, MergeConfirmDialog::title(), mergeCheckingLine(),
                         QStringLiteral("mergeCheckCancel")) {
    setObjectName(QStringLiteral("mergeCheckingDialog"));
    setModal(true);
    setMinimumWidth(380);
    m_failure = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "error", this);
    m_failure->setObjectName(QStringLiteral("mergeCheckFailure"));
    m_failure->setWordWrap(true);
    // Hidden explicitly, so showing the dialog does not reveal the empty label, and failure()
    // stays empty until showFailure().
    m_failure->hide();
    addAboveButtons(m_failure);
}

bool MergeCheckingDialog::isChecking() const {
    // Asks isHidden() rather than isVisible(), which would also be false while the dialog itself
    // is not on screen yet.
    return !meanwhile()->isHidden();
}

void MergeCheckingDialog::showQuestion(const CompanyMergeResult& dryRun) {
    LinesConfirmDialog::showQuestion(MergeConfirmDialog::question(dryRun));
}

void MergeCheckingDialog::showFailure(const QString& text) {
    // Hiding the waiting line is also what makes isChecking() false. The cancel button keeps its
    // role and changes only its text, since there is no question left to answer.
    meanwhile()->hide();
    m_failure->setText(text);
    m_failure->show();
    cancelButton()->setText(QStringLiteral("Close"));
}

QString MergeCheckingDialog::failure() const {
    return m_failure->isHidden() ? QString() : m_failure->text();
}

QCoro::Task<bool> confirmMerge(QWidget* parent, CompanyMergeResult dryRun) {
    // The dry run is copied into the factory, so the dialog can be built later, when the factory
    // is called. The parent is held as a plain pointer and must still be alive at that moment.
    std::function<LinesConfirmDialog*()> make = [parent, dryRun] {
        return new MergeConfirmDialog(parent, dryRun);
    };
    QString title = MergeConfirmDialog::title();
    co_return co_await askLinesConfirm(std::move(title), std::move(make));
}

}  // namespace kelvanto

#include "moc_merge_confirm_dialog.cpp"
