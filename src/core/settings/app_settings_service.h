#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "core/settings/app_setting.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kelvanto {

class SettingsRead;

// Team-wide settings kept on the backend under "/settings". One instance lives in AppDependencies,
// so its cache lasts as long as the program. Reads are shared: every caller that asks while a read
// runs waits for that one request.
class AppSettingsService : public QObject {
    Q_OBJECT
public:
    explicit AppSettingsService(ApiClient& api, QObject* parent = nullptr);
    ~AppSettingsService() override;

    // The settings: the cached list unless `refresh`; otherwise (or with no cache yet) the read in
    // flight, or a new GET "/settings". Throws ApiException; a failure leaves the cache as it was
    // and the next call asks again.
    QCoro::Task<QList<AppSetting>> all(bool refresh = false);
    // PUT "/settings/<key>" {"value": value}, none sent as null (which clears the setting); the
    // reply's list replaces the cache and is returned. Throws ApiException; the cache is then unchanged.
    QCoro::Task<QList<AppSetting>> set(WriteTicket ticket, QString key, std::optional<QString> value);
    // The trimmed value of the first setting named `key` exactly; none when it is empty or missing,
    // or when the settings cannot be read. Never throws.
    QCoro::Task<std::optional<QString>> value(QString key);

    // The cached list, when a read has succeeded.
    const std::optional<QList<AppSetting>>& cached() const { return m_cache; }

signals:
    // The cached list was replaced.
    void settingsChanged();

private:
    QCoro::Task<void> runRead(std::shared_ptr<SettingsRead> read);
    void store(QList<AppSetting> settings);

    ApiClient& m_api;
    std::optional<QList<AppSetting>> m_cache;
    std::shared_ptr<SettingsRead> m_inFlight;
    // Bumped by every write, so a read that started before a write cannot put older values back.
    quint64 m_writes = 0;
};

}  // namespace kelvanto
