#pragma once

#include <QByteArray>
#include <QCache>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>

namespace kelvanto {

struct ImageLoaderOptions {
    qint64 maxBytes = 2 * 1024 * 1024;         // larger images are dropped, not shown
    std::chrono::milliseconds timeout{8'000};  // the whole exchange, redirects included
    int maxRedirects = 3;
    int cacheBytes = 16 * 1024 * 1024;  // recent images kept in memory
};

// Loads pictures from third-party sites (link-preview images, site icons). It has its own
// network manager so the backend's sign-in token never travels with these requests: no
// Authorization header, no cookies, http and https only, a size cap and a short time-out.
// Failures give none; nothing here throws.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    explicit ImageLoader(ImageLoaderOptions options = {}, QObject* parent = nullptr);
    explicit ImageLoader(QObject* parent) : ImageLoader(ImageLoaderOptions{}, parent) {}

    // An absolute http or https address with a host.
    static bool isLoadable(const QUrl& url);

    // The raw bytes of the address, or none (not loadable, failed, too big, timed out).
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    // The decoded picture, or none.
    QCoro::Task<std::optional<QImage>> load(QUrl url);

    const ImageLoaderOptions& options() const { return m_options; }

private:
    ImageLoaderOptions m_options;
    QNetworkAccessManager m_nam;
    QCache<QString, QByteArray> m_cache;
};

}  // namespace kelvanto
