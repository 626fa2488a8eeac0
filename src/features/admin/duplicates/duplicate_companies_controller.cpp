/*
 * Holds the suggested company pairs and works out which of them are on show and in what order. The
 * filter, search and sort setters, dismissals and target choices all end in recompute(), which
 * rebuilds a list of indexes into the suggestions and announces it with changed(true). The two
 * ways of reading from the server, load() and rereadQuietly(), share one generation counter, so an
 * answer that a newer read has overtaken is dropped. The cached search texts run parallel to the
 * suggestions and must be cleared whenever the list or a chosen target changes.
 */
#include "features/admin/duplicates/duplicate_companies_controller.h"

#include "core/api/api_client.h"
#include "features/admin/admin_services.h"

#include <QPointer>

#include <algorithm>

namespace kelvanto {

DuplicateCompaniesController::DuplicateCompaniesController(QObject* parent) : QObject(parent) {
    const QStringList all = bands();
    // Every band starts selected; an empty set would show no pair at all.
    m_bands = QSet<QString>(all.begin(), all.end());
}

QString DuplicateCompaniesController::sortLabel(DupSort sort) {
    switch (sort) {
        case DupSort::confidence:
            return QStringLiteral("Best evidence first");
        case DupSort::mostContacts:
            return QStringLiteral("Most contacts first");
        case DupSort::nameAZ:
            return QStringLiteral("Name A–Z");
    }
    return {};
}

// The flags are settled before recompute(), because it emits changed(true) and listeners read
// isLoading() and error() at once.
void DuplicateCompaniesController::setSuggestions(QList<MergeSuggestion> suggestions) {
    m_suggestions = std::move(suggestions);
    m_haystacks.clear();
    m_hidden.clear();
    m_loading = false;
    m_error = nullptr;
    recompute();
}

QCoro::Task<void> DuplicateCompaniesController::load() {
    QPointer<DuplicateCompaniesController> self(this);
    // Marks this read as the newest. If load A takes 1 and load B then takes 2, A finds 2 when it
    // resumes and leaves without touching the list or emitting loadFinished().
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    emit changed(true);
    const QPointer<ApiClient> api = AdminServices::installed().api;
    std::optional<QList<MergeSuggestion>> found;
    std::exception_ptr failure;
    try {
        if (!api) throw std::runtime_error("The program is closing.");
        CompanyMergeRepository merges(*api);
        found = co_await merges.suggestions();
    } catch (...) {
        // The failure is only kept here, because the checks below come first: the controller may
        // be gone, or the failure may belong to an overtaken load.
        failure = std::current_exception();
    }
    // A newer load owns the state.
    if (!self || generation != m_generation) co_return;
    if (found) {
        setSuggestions(std::move(*found));
    } else {
        // The suggestions of an earlier load are left in place beside the error.
        m_error = failure;
        m_loading = false;
        emit changed(true);
    }
    emit loadFinished();
}

QCoro::Task<bool> DuplicateCompaniesController::rereadQuietly() {
    QPointer<DuplicateCompaniesController> self(this);
    const quint64 generation = ++m_generation;
    const QPointer<ApiClient> api = AdminServices::installed().api;
    if (!api) co_return false;
    std::optional<QList<MergeSuggestion>> found;
    try {
        CompanyMergeRepository merges(*api);
        found = co_await merges.suggestions();
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    // The server did answer, which is what the result tells, so this is true although nothing was
    // stored.
    if (generation != m_generation) co_return true;  // a newer load owns the state
    // A merge made is no longer suggested; one that never arrived is, and shows again.
    for (const MergeSuggestion& s : std::as_const(*found))
        if (m_mergesUnknown.remove(s.fromNumber)) m_hidden.remove(s.fromNumber);
    // Numbers still left here are no longer suggested and are taken as merged; they stay in
    // m_hidden, so hiddenCount() and emptyText() go on counting them.
    m_mergesUnknown.clear();
    m_suggestions = std::move(found);
    m_haystacks.clear();
    // This read may have overtaken a load(), which then leaves without settling the loading flag
    // or the error, so both are settled here.
    m_loading = false;
    m_error = nullptr;
    recompute();
    emit loadFinished();
    co_return true;
}

// Counts a band whether or not it is selected, so the chip of a band switched off still shows its
// figure.
int DuplicateCompaniesController::bandCount(const QString& band) const {
    if (!m_suggestions) return 0;
    int n = 0;
    for (const MergeSuggestion& s : *m_suggestions)
        if (s.confidence == band && !m_hidden.contains(s.fromNumber)) ++n;
    return n;
}

QString DuplicateCompaniesController::emptyText() const {
    // Name what emptied the list: a search that found nothing is no fault of the bands.
    if (const QString typed = m_search.trimmed(); !typed.isEmpty())
        return QStringLiteral("Nothing matches “") + typed + QStringLiteral("”.");
    if (m_hidden.isEmpty() && m_hasContacts && m_bands.size() == bands().size())
        return QStringLiteral("No pair with contacts matches.");
    if (m_hidden.isEmpty()) return QStringLiteral("Nothing matches the selected confidence levels.");
    // The figure counts duplicates, not pairs: dismissing one duplicate that was suggested against
    // two companies adds one.
    return QStringLiteral("All done — ") + QString::number(m_hidden.size()) +
           QStringLiteral(" merged or dismissed this session.");
}

void DuplicateCompaniesController::toggleBand(const QString& band) {
    // remove() tells whether the band was selected, so a single call both tests and deselects it.
    // Deselecting the last band is allowed and empties the list.
    if (!m_bands.remove(band)) m_bands.insert(band);
    recompute();
}

void DuplicateCompaniesController::setHasContactsOnly(bool on) {
    if (m_hasContacts == on) return;
    m_hasContacts = on;
    recompute();
}

void DuplicateCompaniesController::setSearchText(const QString& text) {
    if (m_search == text) return;
    m_search = text;
    recompute();
}

void DuplicateCompaniesController::setSort(DupSort sort) {
    if (m_sort == sort) return;
    m_sort = sort;
    recompute();
}

MergeTarget DuplicateCompaniesController::targetOf(const MergeSuggestion& pair) const {
    const auto chosen = m_overrides.constFind(pair.fromNumber);
    if (chosen != m_overrides.constEnd())
        return {chosen->companyNumber, chosen->companyName, chosen->contactCount, true};
    return {pair.toNumber, pair.toName, pair.toContacts, false};
}

bool DuplicateCompaniesController::chooseTarget(const QString& fromNumber, const HeldCompany& company) {
    // Trimmed and compared without regard to case, so " xx12" is refused for "XX12": a company
    // must not be merged into itself.
    if (company.companyNumber.trimmed().compare(fromNumber.trimmed(), Qt::CaseInsensitive) == 0) return false;
    m_overrides.insert(fromNumber, company);
    // The pairs' search text holds the target's name and number.
    m_haystacks.clear();
    recompute();
    return true;
}

void DuplicateCompaniesController::dismiss(const QString& fromNumber) {
    m_hidden.insert(fromNumber);
    recompute();
}

void DuplicateCompaniesController::showMerged(const QString& fromNumber) {
    m_mergesUnknown.insert(fromNumber);
    // When the pair is already hidden only the unknown mark is added, and no signal goes out.
    if (!m_hidden.contains(fromNumber)) dismiss(fromNumber);
}

void DuplicateCompaniesController::takeBackMerged(const QString& fromNumber) {
    m_mergesUnknown.remove(fromNumber);
    // Recomputes only if the number was still hidden, since a load() in the meantime has already
    // cleared the set and shown the pair.
    if (m_hidden.remove(fromNumber)) recompute();
}

void DuplicateCompaniesController::setBusy(const QString& fromNumber, bool busy) {
    if (busy)
        m_busy.insert(fromNumber);
    else
        m_busy.remove(fromNumber);
    emit changed(false);
}

// Needs loaded suggestions, as it dereferences them without a test. The size check notices only a
// list of another length, so code that swaps in a list of equal length, or changes a target, must
// clear the cache itself.
QString DuplicateCompaniesController::haystackOf(int index) const {
    if (m_haystacks.size() != m_suggestions->size()) {
        m_haystacks.clear();
        m_haystacks.resize(m_suggestions->size());
    }
    QString& text = m_haystacks[index];
    // A text once made holds at least its three separating spaces, so null can only mean that it
    // has not been made yet.
    if (text.isNull()) {
        const MergeSuggestion& s = m_suggestions->at(index);
        const MergeTarget t = targetOf(s);
        text = (s.fromName + QLatin1Char(' ') + s.fromNumber + QLatin1Char(' ') + t.name + QLatin1Char(' ') +
                t.number)
                   .toLower();
    }
    return text;
}

void DuplicateCompaniesController::recompute() {
    m_shown.clear();
    if (m_suggestions) {
        const QString needle = m_search.trimmed().toLower();
        const QList<MergeSuggestion>& all = *m_suggestions;
        for (int i = 0; i < all.size(); ++i) {
            const MergeSuggestion& s = all.at(i);
            if (m_hidden.contains(s.fromNumber) || !m_bands.contains(s.confidence)) continue;
            if (m_hasContacts && s.fromContacts < 1) continue;
            // Tested last because it may have to build the pair's search text; pairs already
            // filtered out never cost that.
            if (!needle.isEmpty() && !haystackOf(i).contains(needle)) continue;
            m_shown.append(i);
        }
        // Turns a comparison of two suggestions into one of two indexes, which is what m_shown
        // holds.
        const auto by = [&all](auto key) {
            return [&all, key](int a, int b) { return key(all.at(a), all.at(b)); };
        };
        switch (m_sort) {
            case DupSort::confidence:
                // A stable sort keeps the server's order among equals: scores 90, 70, 90 at
                // indexes 0, 1, 2 give 0, 2, 1.
                std::stable_sort(m_shown.begin(), m_shown.end(),
                                 by([](const auto& a, const auto& b) { return a.score > b.score; }));
                break;
            case DupSort::mostContacts:
                std::stable_sort(m_shown.begin(), m_shown.end(), by([](const auto& a, const auto& b) {
                                     return a.fromContacts > b.fromContacts;
                                 }));
                break;
            case DupSort::nameAZ: {
                // Lower-cased once, not at every comparison.
                QHash<int, QString> names;
                for (int i : std::as_const(m_shown)) names.insert(i, all.at(i).fromName.toLower());
                // Compares character codes and not a language's alphabet, so a name starting with
                // "é" comes after one starting with "z".
                std::stable_sort(m_shown.begin(), m_shown.end(),
                                 [&names](int a, int b) { return names.value(a) < names.value(b); });
                break;
            }
        }
    }
    emit changed(true);
}

}  // namespace kelvanto

#include "moc_duplicate_companies_controller.cpp"
