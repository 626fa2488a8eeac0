#include "platform/token_store/keychain_token_store.h"

#include "platform/async/signal_wait.h"

#include <qt6keychain/keychain.h>
#include <QPointer>

#include <memory>
#include <type_traits>

namespace kelvanto {

namespace {

// Errors that mean there is no keychain to use here, as opposed to a refusal.
bool noKeychain(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString secret;
};

template <typename JobT>
QCoro::Task<JobResult> run(JobT* job) {
    std::unique_ptr<JobT, void (*)(JobT*)> guard(job, [](JobT* j) { j->deleteLater(); });
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await waitForSignal(static_cast<QKeychain::Job*>(job), &QKeychain::Job::finished);
    JobResult result{job->error(), {}};
    if constexpr (std::is_same_v<JobT, QKeychain::ReadPasswordJob>) {
        if (job->error() == QKeychain::NoError) result.secret = job->textData();
    }
    co_return result;
}

}  // namespace

KeychainTokenStore::KeychainTokenStore(QString service, QString key, QString fallbackPath)
    : m_service(std::move(service)), m_key(std::move(key)), m_fallback(std::move(fallbackPath)) {}

std::shared_ptr<KeychainTokenStore> KeychainTokenStore::forFirebaseSession(const QString& projectId) {
    const QString name =
        QStringLiteral("firebase_session_") + (projectId.isEmpty() ? QStringLiteral("default") : projectId);
    return std::make_shared<KeychainTokenStore>(QStringLiteral("Kelvanto"), name,
                                                FileTokenStore::defaultPath(name));
}

QCoro::Task<std::optional<QString>> KeychainTokenStore::load() {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    const JobResult r = co_await run(job);
    if (r.error == QKeychain::NoError && !r.secret.isEmpty()) co_return r.secret;
    // Not in the keychain, or no keychain: a session kept while none ran is in the file.
    if (r.error == QKeychain::EntryNotFound || noKeychain(r.error)) co_return m_fallback.read();
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainTokenStore::save(QString secret) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_key);
    job->setTextData(secret);
    const JobResult r = co_await run(job);
    if (r.error == QKeychain::NoError) {
        m_fallback.remove();  // no stale copy outside the keychain
        co_return true;
    }
    if (noKeychain(r.error)) co_return m_fallback.write(secret);
    co_return false;
}

QCoro::Task<void> KeychainTokenStore::clear() {
    m_fallback.remove();
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_key);
    co_await run(job);  // a missing entry or keychain is fine: nothing is kept either way
}

}  // namespace kelvanto
