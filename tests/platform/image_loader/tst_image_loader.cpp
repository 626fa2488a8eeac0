// Pictures from third-party sites: no token, no cookies, http(s) only, a size cap, a time-out.
#include "await_task.h"
#include "fake_backend.h"
#include "platform/image_loader/image_loader.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// Builds a real picture in memory, so the loader has something to decode. The fill matters because
// a new QImage holds uninitialised pixels.
QByteArray pngBytes(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class TestImageLoader : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // A new server for each test starts with an empty request list, which the checks on the
        // number of requests rely on.
        site = std::make_unique<FakeBackend>();
        QVERIFY(site->start());
    }
    void cleanup() { site.reset(); }

    void loadsAPictureWithoutCredentials();
    void keepsNoCookies();
    void refusesAddressesThatAreNotWeb_data();
    void refusesAddressesThatAreNotWeb();
    void dropsOversizedReplies();
    void givesUpAfterItsTimeOut();
    void failuresGiveNone();

private:
    // Joined as text, so the path has to bring its own leading slash.
    QUrl at(const QString& path) const { return QUrl(site->baseUrl().toString() + path); }
    std::unique_ptr<FakeBackend> site;
};

void TestImageLoader::loadsAPictureWithoutCredentials() {
    const QByteArray png = pngBytes(16, 12);
    site->on("GET", QStringLiteral("/og.png"), FakeReply::text(png, 200, "image/png"));
    ImageLoader loader;
    const std::optional<QImage> image = awaitTask(loader.load(at(QStringLiteral("/og.png"))));
    QVERIFY(image);
    // The size shows that the bytes were decoded: load() gives a picture, while fetch() gives the
    // bytes as they were sent.
    QCOMPARE(image->size(), QSize(16, 12));
    const FakeRequest r = site->last();
    QVERIFY(!r.hasHeader("Authorization"));
    QVERIFY(!r.hasHeader("Cookie"));
    // Asked again: served from memory.
    QCOMPARE(awaitTask(loader.fetch(at(QStringLiteral("/og.png")))), std::optional<QByteArray>(png));
    // Still one request, although the first call was load() and the second fetch(): both are
    // served from the same stored bytes.
    QCOMPARE(site->requests().size(), 1);
}

void TestImageLoader::keepsNoCookies() {
    FakeReply withCookie = FakeReply::text(pngBytes(2, 2), 200, "image/png");
    // Path=/ makes the cookie valid for the whole site, so a client that kept it would send it
    // along with /b.png.
    withCookie.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "session=abc123; Path=/"));
    site->on("GET", QStringLiteral("/a.png"), withCookie);
    site->on("GET", QStringLiteral("/b.png"), FakeReply::text(pngBytes(2, 2), 200, "image/png"));
    ImageLoader loader;
    QVERIFY(awaitTask(loader.fetch(at(QStringLiteral("/a.png")))));
    // A second address is needed, since asking for /a.png again could be answered from memory and
    // send no request to look at. The loader has to be the same one that received the cookie.
    QVERIFY(awaitTask(loader.fetch(at(QStringLiteral("/b.png")))));
    QVERIFY(!site->last().hasHeader("Cookie"));
}

void TestImageLoader::refusesAddressesThatAreNotWeb_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x.png");
    QTest::newRow("data") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
    QTest::newRow("relative") << QStringLiteral("/og.png");
    // The scheme is right but the host is empty, so a check of the scheme alone would let it
    // through.
    QTest::newRow("no host") << QStringLiteral("https:///og.png");
    QTest::newRow("empty") << QString();
}

void TestImageLoader::refusesAddressesThatAreNotWeb() {
    QFETCH(QString, address);
    ImageLoader loader;
    // The rule is asked directly and then through both ways of loading, since each of them has to
    // apply it. All of them give an empty result and no request leaves.
    QVERIFY(!ImageLoader::isLoadable(QUrl(address)));
    QVERIFY(!awaitTask(loader.fetch(QUrl(address))));
    QVERIFY(!awaitTask(loader.load(QUrl(address))));
    QVERIFY(site->requests().isEmpty());
}

void TestImageLoader::dropsOversizedReplies() {
    site->on("GET", QStringLiteral("/huge.png"), FakeReply::text(QByteArray(5000, 'x'), 200, "image/png"));
    site->on("GET", QStringLiteral("/small.png"), FakeReply::text(QByteArray(900, 'x'), 200, "image/png"));
    ImageLoaderOptions options;
    // With a cap of 1000 bytes, the reply of 5000 is dropped and the one of 900 passes. The bodies
    // are no pictures, which does not matter because fetch() does not decode.
    options.maxBytes = 1000;
    ImageLoader loader(options);
    QVERIFY(!awaitTask(loader.fetch(at(QStringLiteral("/huge.png")))));
    QVERIFY(awaitTask(loader.fetch(at(QStringLiteral("/small.png")))));
}

void TestImageLoader::givesUpAfterItsTimeOut() {
    FakeReply never;
    never.hang = true;
    site->on("GET", QStringLiteral("/slow.png"), never);
    ImageLoaderOptions options;
    // The server never answers, so this limit is the only thing that can end the fetch.
    options.timeout = 200ms;
    ImageLoader loader(options);
    QVERIFY(!awaitTask(loader.fetch(at(QStringLiteral("/slow.png"))), 5000));
}

void TestImageLoader::failuresGiveNone() {
    site->on("GET", QStringLiteral("/gone.png"), FakeReply::text("missing", 404));
    // The first address is an ordinary web one and only the redirect leads to a file, so the
    // target of a redirect has to be held to the same rule.
    site->on("GET", QStringLiteral("/away"), FakeReply::redirect(QUrl(QStringLiteral("file:///etc/passwd"))));
    // The status and content type both claim a picture; only decoding shows that it is none, so
    // this case goes through load().
    site->on("GET", QStringLiteral("/junk.png"), FakeReply::text("not a picture", 200, "image/png"));
    ImageLoader loader;
    QVERIFY(!awaitTask(loader.fetch(at(QStringLiteral("/gone.png")))));
    QVERIFY(!awaitTask(loader.fetch(at(QStringLiteral("/away")))));
    QVERIFY(!awaitTask(loader.load(at(QStringLiteral("/junk.png")))));
    // The temporary loader lives until the end of the full expression, so it outlasts the wait for
    // its task.
    QVERIFY(!awaitTask(ImageLoader().fetch(FakeBackend::refusedUrl())));
}

// The version with a GUI application object where Qt GUI is linked, unlike the guiless main of
// tests that handle no pictures.
QTEST_MAIN(TestImageLoader)
#include "tst_image_loader.moc"
