#include "core/settings/app_settings_service.h"

#include "core/api/api_path.h"
#include "core/diagnostics/spawn.h"
#include "platform/async/signal_wait.h"

#include <QJsonObject>
#include <QPointer>

#include <exception>

namespace kelvanto {

// One GET "/settings" and the callers waiting for it.
class SettingsRead : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    QList<AppSetting> result;
    std::exception_ptr error;

signals:
    void done();
};

namespace {

// Built outside the coroutines: GCC 12 cannot keep the string literals of braced initialisers
// in a coroutine frame.
QString settingPath(const QString& key) {
    return apiPath({QStringLiteral("settings"), key});
}
QJsonObject valueBody(const std::optional<QString>& value) {
    return QJsonObject{{QStringLiteral("value"), value ? QJsonValue(*value) : QJsonValue()}};
}
const QString kSettingsPath = QStringLiteral("/settings");
const QString kSpawnSource = QStringLiteral("AppSettingsService");

}  // namespace

AppSettingsService::AppSettingsService(ApiClient& api, QObject* parent) : QObject(parent), m_api(api) {}

AppSettingsService::~AppSettingsService() = default;

QCoro::Task<QList<AppSetting>> AppSettingsService::all(bool refresh) {
    // Copies on purpose: QCoro 0.8's co_return moves from a non-const lvalue, which would empty
    // the cache and the shared result.
    if (!refresh && m_cache) co_return QList<AppSetting>(*m_cache);
    std::shared_ptr<SettingsRead> read = m_inFlight;
    if (!read) {
        read = std::make_shared<SettingsRead>();
        m_inFlight = read;
        spawn(runRead(read), kSpawnSource);
    }
    // Only the shared read is touched from here on: this service may be gone when it ends.
    if (!read->finished) co_await waitForSignal(read.get(), &SettingsRead::done);
    if (read->error) std::rethrow_exception(read->error);
    co_return QList<AppSetting>(read->result);
}

QCoro::Task<void> AppSettingsService::runRead(std::shared_ptr<SettingsRead> read) {
    QPointer<AppSettingsService> self(this);
    const quint64 writesBefore = m_writes;
    try {
        read->result = co_await m_api.get(kSettingsPath, &appSettingsFromReply);
        if (self && m_writes == writesBefore) store(read->result);
    } catch (...) {
        read->error = std::current_exception();
    }
    if (self && m_inFlight == read) m_inFlight.reset();
    read->finished = true;
    emit read->done();
}

QCoro::Task<QList<AppSetting>> AppSettingsService::set(WriteTicket ticket, QString key,
                                                       std::optional<QString> value) {
    QPointer<AppSettingsService> self(this);
    QList<AppSetting> settings =
        co_await m_api.put(ticket, settingPath(key), valueBody(value), &appSettingsFromReply);
    if (self) {
        ++m_writes;
        store(settings);
    }
    co_return settings;
}

QCoro::Task<std::optional<QString>> AppSettingsService::value(QString key) {
    QList<AppSetting> settings;
    try {
        settings = co_await all();
    } catch (...) {
        co_return std::nullopt;
    }
    for (const AppSetting& s : settings) {
        if (s.key != key) continue;
        const QString v = s.value.value_or(QString()).trimmed();
        if (v.isEmpty()) co_return std::nullopt;
        co_return v;
    }
    co_return std::nullopt;
}

void AppSettingsService::store(QList<AppSetting> settings) {
    m_cache = std::move(settings);
    emit settingsChanged();
}

}  // namespace kelvanto

#include "app_settings_service.moc"

#include "moc_app_settings_service.cpp"
