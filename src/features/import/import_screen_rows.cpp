// The import screen's rows as the list and the chips show them: read from the store, kept in
// step row by row as the run saves them, and the filters, tallies and chip lists derived from them.
#include "features/import/import_screen_controller.h"

#include "core/diagnostics/spawn.h"
#include "core/util/worker_thread.h"

#include <QPointer>

#include <algorithm>
#include <iterator>
#include <utility>

namespace kelvanto {

// ---- A row saved in place ----

void ImportScreenController::onRowSaved(qint64 sourceRow) {
    if (m_rereading) {
        // Put in place once the re-read's result is in: the list meanwhile is the one before it.
        m_savedWhileRereading.append(sourceRow);
        return;
    }
    if (rowsHeld()) {
        // Put in place once open() has the rows: what it reads may be older than this row.
        m_savedWhileHeld.append(sourceRow);
        return;
    }
    if (!m_rows || !m_services.store) return;
    const ImportedCompany* stored = m_services.store->rowAt(sourceRow);
    const std::optional<qsizetype> place = placeOf(sourceRow);
    if (stored && !place) {
        // A row appended (an import added to): the list is read again on a worker.
        rereadRowsOnWorker();
        m_savedWhileRereading.append(sourceRow);
        return;
    }
    if (!stored) {
        // A row removed: the list is read again.
        invalidateRows();
        return;
    }
    const qsizetype at = *place;
    const ImportedCompany before = *rowAtPlace(at);
    const ImportedCompany row = *stored;
    if (m_tallies) tally(before, -1);
    if (m_rows->isDetached() && !m_rowsCopying) {
        settleRows();
        (*m_rows)[at] = row;
    } else {
        // Shared still: changed in place, the list would be copied whole here.
        m_rowsPending.insert(at, row);
        ownRowsLater();
    }
    if (m_tallies) {
        tally(row, 1);
        // The chip lists change only when a technology or a code comes or goes.
        if (row.sourceTechnology.trimmed() != before.sourceTechnology.trimmed()) m_technologies.reset();
        if (row.sicCodes != before.sicCodes) m_sicCodes.reset();
    } else {
        m_technologies.reset();
        m_sicCodes.reset();
    }
    dropVanishedTechnology();
    if (at < m_searchTexts.size()) m_searchTexts[at] = import_results::searchTextOf(row);
    if (m_filtered && m_filteredBy != m_filter) {
        m_filtered.reset();  // worked out afresh for the new filter when next asked
    } else if (m_filtered) {
        QList<qsizetype>& shown = *m_filtered;
        const auto place = std::lower_bound(shown.begin(), shown.end(), at);
        const bool listed = place != shown.end() && *place == at;
        const bool passes = passesFilter(at);
        if (passes && !listed)
            shown.insert(place - shown.begin(), at);
        else if (!passes && listed)
            shown.remove(place - shown.begin());
    }
    ++m_rowsChange;
    emit rowUpdated(sourceRow);
}
// ---- Rows ----

void ImportScreenController::invalidateRows() {
    // Read afresh when next asked: a re-read still on a worker is older than that.
    m_rereading = false;
    ++m_rereadToken;
    m_savedWhileRereading.clear();
    ++m_rowsVersion;
    ++m_rowsChange;
    // Often the last hold on a hundred thousand rows: freed on workers.
    if (m_rows) destroyOnWorkerThread(std::move(*m_rows));
    m_rows.reset();
    m_rowsPending.clear();
    destroyOnWorkerThread(std::exchange(m_rowIndex, {}));
    m_tallies.reset();
    if (m_filtered) destroyOnWorkerThread(std::move(*m_filtered));
    m_filtered.reset();
    destroyOnWorkerThread(std::exchange(m_searchTexts, {}));
    m_sicCodes.reset();
    m_technologies.reset();
    dropVanishedTechnology();
    emit rowsReset();
}

void ImportScreenController::dropVanishedTechnology() {
    // A technology's chip goes when its last row leaves the import (filed, replaced); its filter
    // goes with it, or the list would show nothing and leave no chip to clear.
    if (rowsHeld()) return;
    if (m_filter.technology.isEmpty() || technologies().contains(m_filter.technology)) return;
    m_filter.technology.clear();
    m_filtered.reset();
}

const QList<ImportedCompany>& ImportScreenController::rows() {
    static const QList<ImportedCompany> none;
    finishRereadHere();
    if (rowsHeld()) return none;
    ensureRows();
    settleRows();
    return *m_rows;
}

void ImportScreenController::ensureRows() {
    if (m_rows) return;
    // The store keeps its rows decoded: this is a shared copy, not a read of the box.
    m_rows = m_services.store ? m_services.store->allRows() : QList<ImportedCompany>();
    m_rowsPending.clear();
    m_rowIndex.clear();
    m_rowsInOrder = std::is_sorted(m_rows->cbegin(), m_rows->cend(),
                                   [](const ImportedCompany& a, const ImportedCompany& b) {
                                       return a.sourceRow < b.sourceRow;
                                   });
    if (m_rowsInOrder) return;
    m_rowIndex.reserve(m_rows->size());
    for (qsizetype i = 0; i < m_rows->size(); ++i) m_rowIndex.insert(m_rows->at(i).sourceRow, i);
}

std::optional<qsizetype> ImportScreenController::placeOf(qint64 sourceRow) const {
    if (!m_rows) return std::nullopt;
    if (!m_rowsInOrder) {
        const auto it = m_rowIndex.constFind(sourceRow);
        if (it == m_rowIndex.constEnd()) return std::nullopt;
        return *it;
    }
    // The last row of the number, as an index made in list order keeps it.
    const QList<ImportedCompany>& rows = *m_rows;
    const auto after = std::upper_bound(rows.cbegin(), rows.cend(), sourceRow,
                                        [](qint64 n, const ImportedCompany& r) { return n < r.sourceRow; });
    if (after == rows.cbegin() || std::prev(after)->sourceRow != sourceRow) return std::nullopt;
    return qsizetype(std::prev(after) - rows.cbegin());
}

const ImportedCompany* ImportScreenController::rowAtPlace(qsizetype place) {
    if (rowsHeld()) return nullptr;
    ensureRows();
    if (place < 0 || place >= m_rows->size()) return nullptr;
    if (const auto p = m_rowsPending.constFind(place); p != m_rowsPending.constEnd()) return &*p;
    return &m_rows->at(place);
}

void ImportScreenController::settleRows() {
    if (!m_rows || m_rowsPending.isEmpty()) return;
    for (auto it = m_rowsPending.begin(); it != m_rowsPending.end(); ++it)
        (*m_rows)[it.key()] = std::move(it.value());
    m_rowsPending.clear();
}

void ImportScreenController::ownRowsLater() {
    if (!m_rows || m_rowsCopying || m_rows->isDetached()) return;
    m_rowsCopying = true;
    spawn(ownRows(), QStringLiteral("import screen rows"));
}

QCoro::Task<void> ImportScreenController::ownRows() {
    QPointer<ImportScreenController> self(this);
    const quint64 version = m_rowsVersion;
    // Held here until the copy is back, so the list never turns this screen's alone meanwhile
    // and changes in place behind the copy's back.
    QList<ImportedCompany> shared = *m_rows;
    auto copy = [shared] {
        QList<ImportedCompany> own;
        own.reserve(shared.size());
        for (const ImportedCompany& r : shared) own.append(r);
        return own;
    };
    QList<ImportedCompany> own = co_await runOnWorkerThread(std::move(copy));
    if (!self) {
        destroyOnWorkerThread(std::move(own));
        destroyOnWorkerThread(std::move(shared));
        co_return;
    }
    m_rowsCopying = false;
    if (m_rowsVersion != version || !m_rows || m_rows->constData() != shared.constData() ||
        m_rows->size() != own.size()) {
        // Read again or copied here meanwhile: the copy is of another list.
        destroyOnWorkerThread(std::move(own));
        destroyOnWorkerThread(std::move(shared));
        if (!m_rowsPending.isEmpty()) ownRowsLater();
        co_return;
    }
    for (auto it = m_rowsPending.begin(); it != m_rowsPending.end(); ++it) own[it.key()] = std::move(it.value());
    m_rowsPending.clear();
    QList<ImportedCompany> old = std::exchange(*m_rows, std::move(own));
    destroyOnWorkerThread(std::move(old));
    destroyOnWorkerThread(std::move(shared));  // usually a reference let go; the last one frees them all
}

const ImportScreenController::Tallies& ImportScreenController::tallies() {
    static const Tallies none;
    if (rowsHeld()) return none;
    if (!m_tallies) {
        ensureRows();
        m_tallies.emplace();
        for (qsizetype i = 0; i < m_rows->size(); ++i) tally(*rowAtPlace(i), 1);
    }
    return *m_tallies;
}

void ImportScreenController::tallyInto(Tallies& t, const ImportedCompany& r, int sign) {
    import_results::tally(t.counts, r, sign);
    const auto bump = [sign](QHash<QString, int>& counts, const QString& key) {
        int& n = counts[key];
        n += sign;
        if (n <= 0) counts.remove(key);
    };
    bump(t.technologies, r.sourceTechnology.trimmed());
    for (const QString& code : r.sicCodes) bump(t.sicCodes, code);
    if (import_results::isMatched(r) && !r.companyName.value_or(QString()).trimmed().isEmpty() &&
        r.hunterDomain.value_or(QString()).trimmed().isEmpty())
        t.missingDomains += sign;
}

bool ImportScreenController::passesFilter(qsizetype index) {
    const ImportedCompany& r = *rowAtPlace(index);
    const QString search = m_filter.search.trimmed().toLower();
    if (search.isEmpty() || search.contains(u'\n')) return import_results::passes(r, m_filter);
    // The search looks in each row's lower-case text, made once rather than on every keystroke.
    ensureSearchTexts();
    if (!m_searchTexts.at(index).contains(search)) return false;
    ImportFilter rest = m_filter;
    rest.search.clear();
    return import_results::passes(r, rest);
}

void ImportScreenController::ensureSearchTexts() {
    ensureRows();
    if (m_searchTexts.size() == m_rows->size()) return;
    m_searchTexts = import_results::searchTextsOf(*m_rows);
    for (auto it = m_rowsPending.cbegin(); it != m_rowsPending.cend(); ++it)
        m_searchTexts[it.key()] = import_results::searchTextOf(it.value());
}

QCoro::Task<void> ImportScreenController::prepareSearchTexts() {
    QPointer<ImportScreenController> self(this);
    if (rowsHeld()) co_return;
    ensureRows();
    const QList<ImportedCompany> all = *m_rows;  // a shared copy the worker reads alone
    if (m_preparingSearch || m_searchTexts.size() == all.size()) co_return;
    m_preparingSearch = true;
    const quint64 change = m_rowsChange;
    auto make = [all] { return import_results::searchTextsOf(all); };
    QCoro::Task<QList<QString>> work = runOnWorkerThread(std::move(make));
    QList<QString> texts;
    try {
        texts = co_await std::move(work);
    } catch (...) {
        // Out of memory, most likely: the first search makes them itself.
        if (self) m_preparingSearch = false;
        co_return;
    }
    if (!self) co_return;
    m_preparingSearch = false;
    // A row changed meanwhile, or a search came first: what was made is not kept.
    if (m_rowsChange != change || !m_rows || m_searchTexts.size() == m_rows->size()) co_return;
    m_searchTexts = std::move(texts);
    // Rows saved before it began and not yet in the list.
    for (auto it = m_rowsPending.cbegin(); it != m_rowsPending.cend(); ++it)
        m_searchTexts[it.key()] = import_results::searchTextOf(it.value());
}

void ImportScreenController::refilter() {
    ensureRows();
    QList<qsizetype> out;
    // A longer search with the other filters unchanged only narrows what is shown.
    ImportFilter before = m_filteredBy;
    ImportFilter now = m_filter;
    const QString wasSearch = before.search.trimmed().toLower();
    const QString isSearch = now.search.trimmed().toLower();
    before.search.clear();
    now.search.clear();
    if (m_filtered && before == now && isSearch.contains(wasSearch)) {
        for (qsizetype i : std::as_const(*m_filtered))
            if (passesFilter(i)) out.append(i);
    } else {
        for (qsizetype i = 0; i < m_rows->size(); ++i)
            if (passesFilter(i)) out.append(i);
    }
    m_filtered = std::move(out);
    m_filteredBy = m_filter;
}

const QList<qsizetype>& ImportScreenController::filteredIndexes() {
    static const QList<qsizetype> none;
    if (rowsHeld()) return none;
    if (!m_filtered || m_filteredBy != m_filter) refilter();
    return *m_filtered;
}

const ImportedCompany* ImportScreenController::filteredAt(int i) {
    const QList<qsizetype>& shown = filteredIndexes();
    if (i < 0 || i >= shown.size()) return nullptr;
    return rowAtPlace(shown.at(i));
}

QStringList ImportScreenController::sicCodes() {
    if (rowsHeld()) return {};
    if (!m_sicCodes) {
        QStringList codes = tallies().sicCodes.keys();
        std::sort(codes.begin(), codes.end());
        m_sicCodes = codes;
    }
    return *m_sicCodes;
}

QStringList ImportScreenController::technologies() {
    if (rowsHeld()) return {};
    if (!m_technologies) {
        // The list as shown, not rows(): that would finish a re-read here.
        ensureRows();
        settleRows();
        m_technologies = import_results::technologiesOf(*m_rows);
    }
    return *m_technologies;
}

int ImportScreenController::technologyCount(const QString& technology) {
    return tallies().technologies.value(technology);
}

void ImportScreenController::setFilter(const ImportFilter& filter) {
    if (filter == m_filter) return;
    m_filter = filter;
    emit rowsReset();
}

std::optional<ImportedCompany> ImportScreenController::rowByNumber(qint64 sourceRow) {
    finishRereadHere();
    if (rowsHeld()) return std::nullopt;
    ensureRows();
    const std::optional<qsizetype> place = placeOf(sourceRow);
    if (!place) return std::nullopt;
    return *rowAtPlace(*place);
}

// ---- The first open's rows, read on workers ----

std::shared_ptr<ImportScreenController::DerivedRows> ImportScreenController::deriveRows(
    QList<ImportedCompany> rows, ImportFilter filter) {
    auto out = std::make_shared<DerivedRows>();
    out->index.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) out->index.insert(rows.at(i).sourceRow, i);
    for (const ImportedCompany& r : std::as_const(rows)) tallyInto(out->tallies, r, 1);
    out->technologies = import_results::technologiesOf(rows);
    out->sicCodes = out->tallies.sicCodes.keys();
    std::sort(out->sicCodes.begin(), out->sicCodes.end());
    const QString search = filter.search.trimmed().toLower();
    if (search.isEmpty() || search.contains(u'\n')) {
        QList<qsizetype> shown;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (import_results::passes(rows.at(i), filter)) shown.append(i);
        out->filtered = std::move(shown);
    }
    out->filter = std::move(filter);
    out->rows = std::move(rows);
    return out;
}

QCoro::Task<void> ImportScreenController::loadRows() {
    QPointer<ImportScreenController> self(this);
    QPointer<BackendOracleImportRepository> store = m_services.store;
    if (!store) co_return;
    co_await store->readRows();
    if (!self || !store) co_return;
    const quint64 version = m_rowsVersion;
    QList<ImportedCompany> all = store->allRows();  // a share, not a copy
    const ImportFilter filter = m_filter;
    auto work = [all = std::move(all), filter]() mutable { return deriveRows(std::move(all), filter); };
    std::shared_ptr<DerivedRows> derived;
    try {
        derived = co_await runOnWorkerThread(std::move(work));
    } catch (...) {
        // Out of memory, most likely: the rows are read when next asked, as ever.
        derived.reset();
    }
    if (!self) {
        if (derived) destroyOnWorkerThread(std::move(derived));
        co_return;
    }
    if (!derived || m_rowsVersion != version || m_rows) {
        // Read again meanwhile: what was worked out is older than that.
        if (derived) destroyOnWorkerThread(std::move(derived));
        co_return;
    }
    m_rows = std::move(derived->rows);
    m_rowIndex = std::move(derived->index);
    m_rowsInOrder = false;
    m_tallies = std::move(derived->tallies);
    m_technologies = std::move(derived->technologies);
    m_sicCodes = std::move(derived->sicCodes);
    if (derived->filtered && derived->filter == m_filter) {
        m_filtered = std::move(derived->filtered);
        m_filteredBy = derived->filter;
    }
    destroyOnWorkerThread(std::move(derived));
    // Rows the run saved while they were read, as they now stand.
    const QList<qint64> saved = std::exchange(m_savedWhileHeld, {});
    for (const qint64 n : saved) onRowSaved(n);
}

// ---- Rows added to the import, read again on workers ----

void ImportScreenController::rereadRowsOnWorker() {
    if (!m_services.store || m_rowsHeld) {
        invalidateRows();
        return;
    }
    m_rereading = true;
    const quint64 token = ++m_rereadToken;
    spawn(rereadRows(token), QStringLiteral("import screen rows"));
}

void ImportScreenController::finishRereadHere() {
    if (!m_rereading) return;
    // The store's rows as they stand now hold every row saved meanwhile.
    invalidateRows();
}

QCoro::Task<void> ImportScreenController::rereadRows(quint64 token) {
    QPointer<ImportScreenController> self(this);
    QList<ImportedCompany> all = m_services.store->allRows();  // a share, not a copy
    const ImportFilter filter = m_filter;
    auto work = [all = std::move(all), filter]() mutable { return deriveRows(std::move(all), filter); };
    std::shared_ptr<DerivedRows> derived;
    try {
        derived = co_await runOnWorkerThread(std::move(work));
    } catch (...) {
        derived.reset();  // out of memory, most likely
    }
    if (!self) {
        if (derived) destroyOnWorkerThread(std::move(derived));
        co_return;
    }
    if (!m_rereading || m_rereadToken != token) {
        // Read again meanwhile, here or on a later worker: this result is older than that.
        if (derived) destroyOnWorkerThread(std::move(derived));
        co_return;
    }
    if (!derived) {
        invalidateRows();  // the rows are read when next asked, as ever
        co_return;
    }
    m_rereading = false;
    ++m_rowsVersion;
    ++m_rowsChange;
    // What the list held before, often the last hold on many rows: freed on workers.
    if (m_rows) destroyOnWorkerThread(std::move(*m_rows));
    m_rows = std::move(derived->rows);
    m_rowsPending.clear();
    destroyOnWorkerThread(std::exchange(m_rowIndex, std::move(derived->index)));
    m_rowsInOrder = false;
    m_tallies = std::move(derived->tallies);
    m_technologies = std::move(derived->technologies);
    m_sicCodes = std::move(derived->sicCodes);
    if (m_filtered) destroyOnWorkerThread(std::move(*m_filtered));
    m_filtered.reset();
    if (derived->filtered && derived->filter == m_filter) {
        m_filtered = std::move(derived->filtered);
        m_filteredBy = derived->filter;
    }
    destroyOnWorkerThread(std::move(derived));
    destroyOnWorkerThread(std::exchange(m_searchTexts, {}));
    dropVanishedTechnology();
    emit rowsReset();
    // Rows the run saved while they were read, as they now stand.
    const QList<qint64> saved = std::exchange(m_savedWhileRereading, {});
    for (const qint64 n : saved) onRowSaved(n);
    emit changed();
    spawn(prepareSearchTexts(), QStringLiteral("Import search"));
}

}  // namespace kelvanto
