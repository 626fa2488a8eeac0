#pragma once

#include "features/company/data/company_merge_repository.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <exception>
#include <optional>

namespace kelvanto {

class ApiClient;

// The list's sort orders, in the order the drop-down shows them.
enum class DupSort { confidence, mostContacts, nameAZ };

// The company a pair would merge into: the administrator's own choice for its duplicate, else the
// backend's suggestion (both may be empty).
struct MergeTarget {
    QString number;
    QString name;
    qint64 contacts = 0;
    bool chosen = false;  // the administrator picked it
};

// The state of the duplicate companies screen, without widgets: the suggested pairs, what the
// administrator dismissed, merged or chose as a target this session, the filters, search and sort,
// and which duplicates have a merge under way. Dismissed and merged pairs and chosen targets are
// keyed by the duplicate's number, so they act on every pair with that duplicate.
class DuplicateCompaniesController : public QObject {
    Q_OBJECT
public:
    explicit DuplicateCompaniesController(QObject* parent = nullptr);

    static QStringList bands() {
        return {QStringLiteral("high"), QStringLiteral("medium"), QStringLiteral("low")};
    }
    static QString sortLabel(DupSort sort);

    bool isLoading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }
    const std::optional<QList<MergeSuggestion>>& suggestions() const { return m_suggestions; }

    // Sets the list as if a load had brought it (the benchmark and a reload use it).
    void setSuggestions(QList<MergeSuggestion> suggestions);
    // Reads the suggestions again. The hidden pairs come back; chosen targets stay.
    QCoro::Task<void> load();
    // Reads them again without the loading face, after a merge went unanswered: what was
    // dismissed stays hidden, and a pair whose merge may have been made shows as the server holds
    // it (gone when it was made). True when the server answered.
    QCoro::Task<bool> rereadQuietly();

    // Indexes into suggestions() of the pairs on show, in the selected order.
    const QList<int>& shown() const { return m_shown; }
    // Pairs of `band` not dismissed or merged, whatever the search and the other filters.
    int bandCount(const QString& band) const;
    // What the list says when no pair is on show.
    QString emptyText() const;

    const QSet<QString>& selectedBands() const { return m_bands; }
    void toggleBand(const QString& band);
    bool hasContactsOnly() const { return m_hasContacts; }
    void setHasContactsOnly(bool on);
    QString searchText() const { return m_search; }
    void setSearchText(const QString& text);
    DupSort sort() const { return m_sort; }
    void setSort(DupSort sort);

    MergeTarget targetOf(const MergeSuggestion& pair) const;
    bool hasOverride(const QString& fromNumber) const { return m_overrides.contains(fromNumber); }
    // Refuses (false) a company whose number is the duplicate's own, in any letter case.
    bool chooseTarget(const QString& fromNumber, const HeldCompany& company);
    void dismiss(const QString& fromNumber);
    // A merge shows at once as its pair gone; refused, the pair comes back.
    void showMerged(const QString& fromNumber);
    void takeBackMerged(const QString& fromNumber);
    int hiddenCount() const { return int(m_hidden.size()); }

    // A dry run or merge of this duplicate is under way: its actions wait.
    bool isBusy(const QString& fromNumber) const { return m_busy.contains(fromNumber); }
    void setBusy(const QString& fromNumber, bool busy);

signals:
    // Anything shown changed; `rowsChanged` false when only busy marks did.
    void changed(bool rowsChanged);
    void loadFinished();

private:
    void recompute();
    QString haystackOf(int index) const;

    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<QList<MergeSuggestion>> m_suggestions;
    QSet<QString> m_hidden;
    QSet<QString> m_mergesUnknown;  // merges shown as made, their answers not heard yet
    QSet<QString> m_bands;
    QString m_search;
    bool m_hasContacts = false;
    DupSort m_sort = DupSort::confidence;
    QHash<QString, HeldCompany> m_overrides;
    QSet<QString> m_busy;
    QList<int> m_shown;
    // The lower-cased search text of each pair, made when first searched.
    mutable QList<QString> m_haystacks;
    quint64 m_generation = 0;
};

}  // namespace kelvanto
