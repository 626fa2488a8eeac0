#include "features/admin/widgets/merge_confirm_dialog.h"

#include "velmora_design/velmora_kit.h"

#include <QHash>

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
    QStringList lines{QString::number(r.totalMoved()) + QStringLiteral(" records will move:")};
    const MergeCounts highlights = r.movedHighlights();
    for (qsizetype i = 0; i < highlights.size() && i < kListedKinds; ++i)
        lines.append(QStringLiteral("   •  ") + QString::number(highlights[i].second) +
                     QStringLiteral(" × ") + MergeConfirmDialog::friendlyKind(highlights[i].first));
    return lines.join(QLatin1Char('\n'));
}

QString droppedLine(const CompanyMergeResult& r) {
    if (r.totalDropped() <= 0) return {};
    return QString::number(r.totalDropped()) + QStringLiteral(
                                                   " exact duplicates will be dropped (the surviving company "
                                                   "already has them) — nothing is lost.");
}

const QString kFootnote = QStringLiteral(
    "This cannot be undone by editing. The duplicate record is kept, flagged as merged, so the trail "
    "survives.");
const QString kArrow = QStringLiteral("     ↓  everything moves into");

}  // namespace

QString MergeConfirmDialog::friendlyKind(const QString& kind) {
    static const QHash<QString, QString> names{
        {QStringLiteral("company_contact"), QStringLiteral("contacts")},
        {QStringLiteral("contact_email_event"), QStringLiteral("email events")},
        {QStringLiteral("contact_list_member"), QStringLiteral("contact-list memberships")},
        {QStringLiteral("company_activity"), QStringLiteral("history entries")},
        {QStringLiteral("deal"), QStringLiteral("deals")},
        {QStringLiteral("lead"), QStringLiteral("leads")},
        {QStringLiteral("lead_signal"), QStringLiteral("lead signals")},
        {QStringLiteral("company_sic"), QStringLiteral("SIC codes")},
        {QStringLiteral("watchlist_entry"), QStringLiteral("watch-list entries")},
        {QStringLiteral("company_group_member"), QStringLiteral("group memberships")},
        {QStringLiteral("account_period"), QStringLiteral("accounts periods")},
        {QStringLiteral("appointment"), QStringLiteral("officer appointments")},
        {QStringLiteral("filing"), QStringLiteral("filings")},
        {QStringLiteral("document"), QStringLiteral("documents")},
        {QStringLiteral("company_history"), QStringLiteral("company-detail changes")},
        {QStringLiteral("person_import"), QStringLiteral("staged contacts")},
        {QStringLiteral("lead_contact"), QStringLiteral("imported lead contacts")},
        {QStringLiteral("pipedrive_org_link"), QStringLiteral("Pipedrive links")}};
    const auto found = names.constFind(kind);
    if (found != names.constEnd()) return *found;
    QString shown = kind;
    return shown.replace(QLatin1Char('_'), QLatin1Char(' '));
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

QCoro::Task<bool> confirmMerge(QWidget* parent, CompanyMergeResult dryRun) {
    std::function<LinesConfirmDialog*()> make = [parent, dryRun] { return new MergeConfirmDialog(parent, dryRun); };
    QString title = MergeConfirmDialog::title();
    co_return co_await askLinesConfirm(std::move(title), std::move(make));
}

}  // namespace kelvanto

#include "moc_merge_confirm_dialog.cpp"
