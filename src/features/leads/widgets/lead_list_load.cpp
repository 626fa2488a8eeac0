/*
 * Runs the loads of a list page. load() numbers each one, the page's fetch coroutine reads the
 * rows and hands them back through show(), and the render callback redraws as the state changes.
 * Loads may overlap, so m_generation decides which one may touch the rows, the error and the
 * loading flag. A fetch that succeeds must call show(), since nothing else ends the loading state
 * without an error.
 */
#include "features/leads/widgets/lead_list_load.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/top_bar.h"
#include "core/widgets/list_place.h"
#include "features/leads/data/leads_repository.h"
#include "velmora_design/velmora_kit.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kelvanto {

LeadListLoad::LeadListLoad(QWidget* page, ApiClient& api, QString source, Fetch fetch,
                           std::function<void()> render)
    : QObject(page),
      m_page(page),
      m_api(&api),
      m_source(std::move(source)),
      m_fetch(std::move(fetch)),
      m_render(std::move(render)) {}

QToolButton* LeadListLoad::addRefreshButton(TopBar* bar) {
    QToolButton* refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22, bar);
    refresh->setObjectName(u"refreshButton"_s);
    connect(refresh, &QToolButton::clicked, this, &LeadListLoad::reload);
    bar->addAction(refresh);
    auto* key = new QShortcut(QKeySequence::Refresh, m_page);
    connect(key, &QShortcut::activated, this, &LeadListLoad::reload);
    return refresh;
}

void LeadListLoad::start() {
    if (m_started) return;
    m_started = true;
    // Queued, so the load begins from the event loop and not inside the page's show event.
    QTimer::singleShot(0, this, &LeadListLoad::reload);
}

void LeadListLoad::reload() {
    spawn(load(), m_source);
}

void LeadListLoad::show(int generation, QAbstractItemView& list, int keyRole,
                        const std::function<void()>& adopt) {
    // If a second reload starts before load 1 answers, m_generation is 2 and answer 1 is dropped,
    // even when it arrives last.
    if (generation != m_generation) return;
    const ListPlace place = takeListPlace(list, keyRole);
    adopt();
    // Cleared before rendering, because the page's render reads isLoading().
    m_loading = false;
    m_render();
    restoreListPlace(list, place, keyRole);
}

QCoro::Task<void> LeadListLoad::load() {
    QPointer<LeadListLoad> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    m_render();
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        co_await m_fetch(repo, generation);
    } catch (...) {
        // The object may have been destroyed during the wait, so no member is touched before this
        // check.
        if (!self) co_return;
        // An overtaken load fails silently; the newer one owns the error and the flag.
        if (generation == m_generation) {
            m_error = std::current_exception();
            m_loading = false;
            m_render();
        }
    }
    if (!self) co_return;
    // Also reached by failed and overtaken loads, so isLoading() can still be true here.
    emit loadFinished();
}

QWidget* makeEmptyListNote(const QString& text, const QString& objectName) {
    QLabel* label = velmora::makeLabel(text, velmora::TextStyle::bodyMedium, "onSurfaceVariant");
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace kelvanto

#include "moc_lead_list_load.cpp"
