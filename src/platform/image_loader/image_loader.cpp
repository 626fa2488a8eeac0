#include "platform/image_loader/image_loader.h"

#include "platform/net/reply_size_cap.h"

#include <QBuffer>
#include <QCoro/QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace kelvanto {

namespace {

// Keeps no cookie and offers none.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace

ImageLoader::ImageLoader(ImageLoaderOptions options, QObject* parent)
    : QObject(parent), m_options(options), m_nam(this), m_cache(options.cacheBytes) {
    m_nam.setCookieJar(new NoCookies(&m_nam));
    m_nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_nam.setAutoDeleteReplies(false);
}

bool ImageLoader::isLoadable(const QUrl& url) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QCoro::Task<std::optional<QByteArray>> ImageLoader::fetch(QUrl url) {
    if (!isLoadable(url)) co_return std::nullopt;
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const QByteArray* hit = m_cache.object(key)) co_return *hit;

    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(m_options.maxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(int(m_options.timeout.count()));
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept", "image/*");

    QPointer<ImageLoader> self(this);
    QNetworkReply* reply = m_nam.get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    const qint64 cap = m_options.maxBytes;
    capReplySize(reply, cap);
    // A redirect is followed only to http or https, and never from https down to http.
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, secure](const QUrl& to) {
        const bool downgrade =
            secure && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (isLoadable(to) && !downgrade)
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(m_options.timeout);

    co_await qCoro(reply).waitForFinished();
    deadline.stop();
    if (!self || replyTooLarge(reply) || reply->error() != QNetworkReply::NoError) co_return std::nullopt;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300) co_return std::nullopt;
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty() || bytes.size() > cap) co_return std::nullopt;
    m_cache.insert(key, new QByteArray(bytes), int(std::min<qint64>(bytes.size(), m_options.cacheBytes)));
    co_return bytes;
}

QCoro::Task<std::optional<QImage>> ImageLoader::load(QUrl url) {
    const std::optional<QByteArray> bytes = co_await fetch(url);
    if (!bytes) co_return std::nullopt;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64);  // megabytes: a small file must not unpack into a huge picture
    QImage image = reader.read();
    if (image.isNull()) co_return std::nullopt;
    co_return image;
}

}  // namespace kelvanto

#include "moc_image_loader.cpp"
