// The website and socials card: the website as a live preview or a link tile, the verify row and
// its auto-check, the LinkedIn panel, the socials strip with its open / add / edit / remove
// gestures, the read-only card of a company that is not watched, and links with other schemes
// than http(s) refused.
#include "features/company/widgets/web_link_dialog.h"
#include "features/company/widgets/web_socials_card.h"
#include "features/person_import/data/person_import_repository.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "web_test_env.h"

#include "core/api/api_client.h"
#include "core/link_launcher.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Kept as text, since the leading zero is part of the number. The auto-check rows use it to tell
// this company from a different one.
const QString kNumberWebSocialsCard = QStringLiteral("01234567");
const QString kNameWebSocialsCard = QStringLiteral("Acme Widgets Ltd");

// Sets neither a confidence nor the verified mark, so a website given here counts as found
// automatically and not yet confirmed. Tests that need more set it on the returned record.
WatchedCompany watchedWebSocialsCard(std::optional<QString> website = std::nullopt) {
    WatchedCompany c(kNumberWebSocialsCard, kNameWebSocialsCard, QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC));
    c.website = std::move(website);
    return c;
}

QString labelTextWebSocialsCard(QWidget* root, const char* name) {
    auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
    if (!l) return QStringLiteral("<none>");
    if (auto* e = qobject_cast<velmora::ElidedLabel*>(l)) return e->fullText();
    return l->text();
}

// The card's current content (a rebuild hides the old one until it is deleted).
QWidget* visible(QWidget* card, const char* name) {
    // Right after a rebuild both the old and the new widget can carry this name, and findChild()
    // might return the old one. isVisibleTo() asks whether the widget would show if the card did,
    // so the state of the window does not matter.
    for (QWidget* w : card->findChildren<QWidget*>(QString::fromLatin1(name)))
        if (w->isVisibleTo(card)) return w;
    return nullptr;
}

// The five tiles share one object name and differ in their accessible name. The visibility check
// skips the tiles of a content that is being replaced.
QWidget* socialTile(QWidget* card, const QString& label) {
    for (QWidget* w : card->findChildren<QWidget*>(QStringLiteral("socialTile")))
        if (w->accessibleName() == label && w->isVisibleTo(card)) return w;
    return nullptr;
}

// A label inside one of the two panels, "<none>" when it has none.
QString panelText(QWidget* card, const char* panel, const char* name) {
    // The current panel is found first and then searched, because the website and the LinkedIn
    // panel can both hold a link tile with the same label names.
    QWidget* p = visible(card, panel);
    return p ? labelTextWebSocialsCard(p, name) : QStringLiteral("<none>");
}

// Holds the button down until the edit dialog is asked for (the saved record may rebuild the
// card, and so the widget, before the button comes up).
void longPress(QWidget* w) {
    // Becomes null if the rebuild deletes the widget while the button is down, and then no release
    // is sent.
    QPointer<QWidget> target(w);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 10));
    // The wait ends as soon as a dialog title is recorded. A title left from an earlier dialog in
    // the same test would end it at once, so a long press has to come before other dialogs.
    const bool held = QTest::qWaitFor([] { return !velmora::DialogAnswers::lastTitle().isEmpty(); }, 5000);
    if (target) QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(held);
}

// Sends the event straight to the widget and looks for the menu among its children. A null return
// means that the widget offers no menu, which the read-only test relies on.
QMenu* contextMenu(QWidget* w) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), w->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(w, &event);
    return w->findChild<QMenu*>(QStringLiteral("webLinkMenu"));
}

// Matches the whole text, so "Edit Facebook" and "Remove Facebook" stay apart. Gives null when
// there is no such entry.
QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Encodes a real picture of the given size in memory, so the image loader has something it can
// decode. Both sides have to be above zero, as an empty image cannot be saved.
QByteArray pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING
// Lets the data tables below use this type as a column. It stands before the first use and outside
// any class or namespace, as the macro specializes a Qt template.
Q_DECLARE_METATYPE(std::optional<QString>)

#endif
class TstWebSocialsCard : public QObject {
    Q_OBJECT
    std::unique_ptr<WebUiEnv> env;
    // Plays the page's part: it records saves and preview requests and holds the prepared
    // previews. Cards get it as a raw pointer, so it has to live longer than they do.
    std::unique_ptr<FakePageOperations> ops;

    // Builds a card the way the page would and shows it in the test window. Leaving out the
    // company gives the card of a company that is not watched.
    WebSocialsCard* makeCard(std::optional<WatchedCompany> company,
                             std::optional<QString> contactsDomain = {}) {
        auto* card =
            new WebSocialsCard(std::move(company), std::move(contactsDomain), kNameWebSocialsCard, kNumberWebSocialsCard, ops.get());
        // As the page does: a saved record comes back to the card.
        ops->onSave = [card](const WatchedCompany& c) { card->setWatched(c); };
        // Comes after onSave is set, so no save can happen before the card is wired to get its
        // record back.
        env->show(card);
        return card;
    }

private slots:
    // Set on the class and not on a card, so doing it once before the first test covers the cards
    // made later.
    void initTestCase() { WebSocialsCard::setLongPressIntervalForTests(1); }
    void init() {
        env = std::make_unique<WebUiEnv>();
        ops = std::make_unique<FakePageOperations>();
    }
    // The environment that was given the card goes first and the operations last, because the card
    // may use its raw pointer to them until it is gone.
    void cleanup() {
        env.reset();
        ops.reset();
    }

    // What the website panel shows for the stored website, the contacts domain and the preview.
    void websitePanel_data() {
        QTest::addColumn<bool>("isWatched");
        QTest::addColumn<std::optional<QString>>("website");
        QTest::addColumn<std::optional<QString>>("contactsDomain");
        QTest::addColumn<QString>("previewTitle");  // "" = failed preview
        QTest::addColumn<QString>("previewSite");
        QTest::addColumn<QString>("tileTitle");  // link tile's title, "<none>" when a preview shows
        QTest::addColumn<QString>("heading");    // preview heading, "<none>" with a link tile
        QTest::addColumn<bool>("addWebsite");
        QTest::addColumn<bool>("verifyRow");
        // A named empty value is needed because a data row takes the exact column type; a bare
        // std::nullopt has a type of its own.
        const std::optional<QString> none;
        QTest::newRow("no website: none known, add offered") << true << none << none << ""
                                                             << ""
                                                             << "<none>"
                                                             << "<none>" << true << false;
        QTest::newRow("not watched, no website: nothing to add") << false << none << none << ""
                                                                 << ""
                                                                 << "<none>"
                                                                 << "<none>" << false << false;
        QTest::newRow("failed preview: link tile with the host")
            << true << std::optional<QString>(QStringLiteral("https://www.acme.example/about")) << none << ""
            << ""
            << "acme.example"
            << "<none>" << false << true;
        // The stored website has no scheme. It still gets a preview, because the lookup goes
        // through the address made from it.
        QTest::newRow("preview: its title")
            << true << std::optional<QString>(QStringLiteral("acme.example")) << none << "Acme — widgets"
            << "Acme"
            << "<none>"
            << "Acme — widgets" << false << true;
        // "-" stands for a preview that succeeds without a title, since an empty string in this
        // column already means a failed one.
        QTest::newRow("preview without a title: its site name")
            << true << std::optional<QString>(QStringLiteral("acme.example")) << none << "-"
            << "Acme"
            << "<none>"
            << "Acme" << false << true;
        // The blanks around the domain are dropped, and the verify row is offered for it. The
        // unverified line is not, as there is no stored website that could be confirmed.
        QTest::newRow("not watched: the contacts domain stands in")
            << false << none << std::optional<QString>(QStringLiteral(" contacts.example ")) << ""
            << ""
            << "contacts.example"
            << "<none>" << false << true;
        QTest::newRow("the stored website wins over the contacts domain")
            << true << std::optional<QString>(QStringLiteral("stored.example"))
            << std::optional<QString>(QStringLiteral("contacts.example")) << ""
            << ""
            << "stored.example"
            << "<none>" << false << true;
    }
    void websitePanel() {
        QFETCH(bool, isWatched);
        QFETCH(std::optional<QString>, website);
        QFETCH(std::optional<QString>, contactsDomain);
        QFETCH(QString, previewTitle);
        QFETCH(QString, previewSite);
        QFETCH(QString, tileTitle);
        QFETCH(QString, heading);
        QFETCH(bool, addWebsite);
        QFETCH(bool, verifyRow);
        // Without this step the fake operations have no preview for the address, which is how the
        // rows with an empty title get a failed one.
        if (!previewTitle.isEmpty() && website) {
            LinkPreview p;
            p.ok = true;
            // Previews are stored under the complete address and not under the website as typed,
            // so "acme.example" is turned into an address first.
            p.url = websiteUri(website)->toString();
            if (previewTitle != QLatin1String("-")) p.title = previewTitle;
            p.siteName = previewSite;
            ops->previews.insert(websiteUri(website)->toString(), p);
        }
        auto* card = makeCard(isWatched ? std::optional(watchedWebSocialsCard(website)) : std::nullopt, contactsDomain);
        // The preview is asked for asynchronously, hence the wait. A second request for the same
        // address would fail the comparison.
        if (website || contactsDomain) QTRY_COMPARE(ops->previewAsks.size(), 1);
        // Waiting for the heading first makes sure that the preview has arrived before the next
        // line expects the link tile to be gone.
        if (heading != QLatin1String("<none>")) QTRY_COMPARE(labelTextWebSocialsCard(card, "previewTitle"), heading);
        QTRY_COMPARE(panelText(card, "websitePanel", "linkTileTitle"), tileTitle);
        if (heading == QLatin1String("<none>"))
            QCOMPARE(panelText(card, "websitePanel", "previewTitle"), heading);
        QCOMPARE(visible(card, "addWebsite") != nullptr, addWebsite);
        QCOMPARE(visible(card, "verifyRow") != nullptr, verifyRow);
        // The text for "no website" appears exactly when neither source gives an address.
        QCOMPARE(panelText(card, "websitePanel", "noWebsite") != QLatin1String("<none>"),
                 !website && !contactsDomain);
        // With no address there is nothing to fetch, so the preview must not be asked for.
        if (!website && !contactsDomain) QVERIFY(ops->previewAsks.isEmpty());
        // Only a watched record's own website can be unverified.
        QCOMPARE(visible(card, "unverifiedLine") != nullptr, isWatched && website.has_value());
    }

    // The line tells that the website was found automatically. The confidence is an optional part
    // of it, and confirmation removes the whole line whatever the confidence was.
    void unverifiedLine_data() {
        QTest::addColumn<std::optional<int>>("confidence");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("text");
        QTest::newRow("with a confidence")
            << std::optional<int>(80) << false << QStringLiteral("auto-found · 80% · verify (long-press)");
        QTest::newRow("without one") << std::optional<int>() << false
                                     << QStringLiteral("auto-found · verify (long-press)");
        QTest::newRow("verified: no line") << std::optional<int>(80) << true << QStringLiteral("<none>");
    }
    void unverifiedLine() {
        QFETCH(std::optional<int>, confidence);
        QFETCH(bool, verified);
        QFETCH(QString, text);
        WatchedCompany c = watchedWebSocialsCard(QStringLiteral("https://acme.example"));
        c.websiteConfidence = confidence;
        c.websiteVerified = verified;
        auto* card = makeCard(c);
        // Compared without waiting: the line comes from the record alone and does not depend on
        // the preview.
        QCOMPARE(labelTextWebSocialsCard(card, "unverifiedText"), text);
    }

    // The domain host is bare and lower-case; the searches and the open button use it.
    void verifyRowSearches() {
        auto* card = makeCard(watchedWebSocialsCard(QStringLiteral("https://WWW.Acme-Widgets.CO.UK/About/Us")));
        QCOMPARE(card->domainHost(), std::optional<QString>(QStringLiteral("acme-widgets.co.uk")));
        // The three clicks fill the launcher's list in this order, and the checks below read it by
        // position: number search, name search, open.
        card->findChild<QToolButton*>(QStringLiteral("verifySearchNumber"))->click();
        card->findChild<QToolButton*>(QStringLiteral("verifySearchName"))->click();
        card->findChild<QToolButton*>(QStringLiteral("verifyOpen"))->click();
        QCOMPARE(env->launcher.opened.size(), 3);
        // The query is fully decoded before the comparison, so it does not matter how blanks are
        // encoded in the address.
        QCOMPARE(QUrlQuery(env->launcher.opened[0]).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("companies house number for acme-widgets.co.uk"));
        QCOMPARE(QUrlQuery(env->launcher.opened[1]).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 kNameWebSocialsCard + QStringLiteral(" acme-widgets.co.uk"));
        QCOMPARE(env->launcher.opened[0].path(), QStringLiteral("/search"));
        QCOMPARE(env->launcher.opened[2].host(), QStringLiteral("www.acme-widgets.co.uk"));

        // From here the launcher reports failure, and the user has to be told which target could
        // not be opened.
        env->launcher.result = false;
        card->findChild<QToolButton*>(QStringLiteral("verifySearchName"))->click();
        QCOMPARE(env->snack(), QStringLiteral("Couldn’t open Google"));
    }

    // Preview pictures come through the image loader from the site (here the fake backend):
    // the picture when it loads, the site icon in the band when only that loads, else the globe.
    void previewPictures_data() {
        QTest::addColumn<QString>("imagePath");  // "" = no image address
        QTest::addColumn<QString>("faviconPath");
        QTest::addColumn<QString>("shown");
        QTest::newRow("picture") << "/og.png"
                                 << ""
                                 << "previewImage";
        // No reply is set for /missing.png, so the picture fails and the icon, which does load,
        // takes its place in the band.
        QTest::newRow("picture missing: band with the icon") << "/missing.png"
                                                             << "/icon.png"
                                                             << "previewFavicon";
        QTest::newRow("nothing loads: band with the globe") << "/missing.png"
                                                            << ""
                                                            << "previewIconBand";
        // This address answers with success but sends HTML. The content has to decode as a
        // picture; the status alone is not enough.
        QTest::newRow("not a picture: band") << "/text"
                                             << ""
                                             << "previewIconBand";
    }
    void previewPictures() {
        QFETCH(QString, imagePath);
        QFETCH(QString, faviconPath);
        QFETCH(QString, shown);
        // A second server plays the site, so its recorded requests are for pictures alone.
        FakeBackend site;
        QVERIFY(site.start());
        site.on("GET", QStringLiteral("/og.png"), FakeReply::text(pngBytes(380, 200), 200, "image/png"));
        site.on("GET", QStringLiteral("/icon.png"), FakeReply::text(pngBytes(32, 32), 200, "image/png"));
        site.on("GET", QStringLiteral("/text"),
                FakeReply::text("<html>not a picture</html>", 200, "text/html"));
        const QString url = QStringLiteral("https://acme.example");
        LinkPreview p;
        p.ok = true;
        p.url = url;
        p.title = QStringLiteral("Acme");
        // The picture's address is complete and points to the fake site, while the page's own
        // address is just the key for the preview.
        if (!imagePath.isEmpty()) p.image = site.baseUrl().toString() + imagePath;
        if (!faviconPath.isEmpty()) p.favicon = site.baseUrl().toString() + faviconPath;
        ops->previews.insert(url, p);
        auto* card = makeCard(watchedWebSocialsCard(url));
        QTRY_COMPARE(labelTextWebSocialsCard(card, "previewTitle"), QStringLiteral("Acme"));
        // The band does not tell whether the picture has been tried yet, so its rows wait until
        // the site has received the one request. The other rows wait for the widget that needs a
        // loaded picture.
        if (shown != QLatin1String("previewIconBand"))
            QTRY_VERIFY_WITH_TIMEOUT(visible(card, shown.toLatin1().constData()), 10000);
        else
            QTRY_COMPARE(site.requests().size(), imagePath.isEmpty() ? 0 : 1);
        QVERIFY(visible(card, shown.toLatin1().constData()));
    }

    // Two quick changes of the website: only the second address's preview shows, whatever
    // order the answers come in.
    void latePreviewDropped() {
        const QString first = QStringLiteral("https://first.example");
        const QString second = QStringLiteral("https://second.example");
        for (const QString& u : {first, second}) {
            LinkPreview p;
            p.ok = true;
            p.url = u;
            p.title = u.mid(8);
            ops->previews.insert(u, p);
        }
        // Held before the card is made, so the first request is already stuck when the website
        // changes.
        ops->held.insert(first);
        auto* card = makeCard(watchedWebSocialsCard(first));
        card->setWatched(watchedWebSocialsCard(second));
        QTRY_COMPARE(labelTextWebSocialsCard(card, "previewTitle"), QStringLiteral("second.example"));
        // Lets the first answer out after the second is on the card, the order in which a card
        // that took each answer as it came would show the wrong site.
        ops->release(first);
        QTRY_VERIFY(!ops->held.contains(first));
        // Gives the card a chance to act on the late answer. Without it the last comparison could
        // pass just because nothing had been delivered yet.
        QCoreApplication::processEvents();
        QCOMPARE(labelTextWebSocialsCard(card, "previewTitle"), QStringLiteral("second.example"));
        // The same address again fetches nothing.
        card->setWatched(watchedWebSocialsCard(QStringLiteral(" https://second.example ")));
        // The blanks around the address are trimmed before it is compared with the current one, so
        // the list still holds two requests.
        QCOMPARE(ops->previewAsks, (QStringList{first, second}));
    }

    // The auto-check asks the backend which company the domain resolves to.
    void autoCheck_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        // The source "website" adds the part in brackets. The row after this has another source
        // and gets the plain sentence.
        QTest::newRow("same company, found on its website")
            << 200 << QByteArray(R"({"companyNumber":"01234567","companyName":"Acme","source":"website"})")
            << QStringLiteral("Confirmed — resolves to this company (found on its website).")
            << QStringLiteral("verified");
        QTest::newRow("same company")
            << 200 << QByteArray(R"({"companyNumber":"01234567","source":"hunter"})")
            << QStringLiteral("Confirmed — resolves to this company.") << QStringLiteral("verified");
        QTest::newRow("different company, confident")
            << 200 << QByteArray(R"({"companyNumber":"07654321","companyName":"Other Ltd","confident":true})")
            << QStringLiteral("Resolves to a DIFFERENT company: Other Ltd (07654321).")
            << QStringLiteral("warning_amber");
        // The flag is the text "true" and not a JSON boolean, so it counts as not confident and
        // the sentence asks the user to verify. With no name in the reply the number takes its
        // place, which is why it appears twice.
        QTest::newRow("different company, no name, not sure")
            << 200 << QByteArray(R"({"companyNumber":"07654321","confident":"true"})")
            << QStringLiteral(
                   "Resolves to a DIFFERENT company: 07654321 (07654321) — possible match, verify.")
            << QStringLiteral("warning_amber");
        // An empty number means that no company is known. The failed request in the next row reads
        // the same to the user.
        QTest::newRow("none known") << 200 << QByteArray(R"({"companyNumber":""})")
                                    << QStringLiteral("No confident company found for this domain.")
                                    << QStringLiteral("help_outline");
        QTest::newRow("failure") << 500 << QByteArray(R"({"message":"boom"})")
                                 << QStringLiteral("No confident company found for this domain.")
                                 << QStringLiteral("help_outline");
    }
    void autoCheck() {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        FakeBackend backend;
        QVERIFY(backend.start());
        // The client and the repository are the real ones against a fake server, so the request
        // body and the reading of the reply are tested too. The repository uses the client and is
        // therefore declared after it.
        ApiClient api(ApiClientOptions{backend.baseUrl()});
        PersonImportRepository repo(api);
        // The delay leaves time to see the spinner before the answer comes.
        backend.on("POST", QStringLiteral("/person-import/check-domain"),
                   FakeReply::json(QJsonDocument::fromJson(reply).object(), status)
                       .after(std::chrono::milliseconds(50)));
        auto* card = makeCard(watchedWebSocialsCard(QStringLiteral("https://www.Acme.example/contact")));
        // The checker refers to the local repository, so the check has to be over before this
        // function returns. The waits below see to that.
        card->setDomainChecker([&repo](QString domain) { return repo.checkDomain(std::move(domain)); });
        QCOMPARE(card->checkOutcomeText(), QString());
        card->findChild<QToolButton*>(QStringLiteral("verifyAutoCheck"))->click();
        // While it runs a spinner stands in for the button, and no outcome shows.
        QVERIFY(card->isChecking());
        QVERIFY(visible(card, "autoCheckSpinner"));
        QVERIFY(!visible(card, "verifyAutoCheck"));
        // The outcome is built after the answer, so its text and icon are waited for as well.
        // Their widgets are looked up anew, as the card's content may have been rebuilt.
        QTRY_VERIFY(!card->isChecking());
        QTRY_COMPARE(labelTextWebSocialsCard(card, "autoCheckText"), text);
        QTRY_VERIFY(visible(card, "autoCheckIcon"));
        QCOMPARE(static_cast<velmora::IconLabel*>(visible(card, "autoCheckIcon"))->iconName(), icon);
        const auto sent = backend.requestsTo("POST", QStringLiteral("/person-import/check-domain"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json().toObject(),
                 QJsonObject({{QStringLiteral("domain"), QStringLiteral("acme.example")}}));
        // The outcome stays while the website changes.
        card->setWatched(watchedWebSocialsCard(QStringLiteral("other.example")));
        // The outcome still describes the domain that was checked, although the card now has
        // another website.
        QCOMPARE(labelTextWebSocialsCard(card, "autoCheckText"), text);
    }

    // Each social: open when set, add / edit / remove for a watched company, and what is saved.
    void socials_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("stored");   // "" = none
        QTest::addColumn<QString>("gesture");  // tap, long-press, menu-edit, menu-remove
        QTest::addColumn<QString>("answer");   // the dialog's answer ("" = nothing asked)
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("saved");  // "<unchanged>" when nothing is saved, "<none>" cleared
        QTest::newRow("tap a set tile opens it") << "Twitter/X"
                                                 << "twitter.com/acme"
                                                 << "tap"
                                                 << ""
                                                 << "https://twitter.com/acme"
                                                 << "<unchanged>";
        // An empty tile has nothing to open, so a tap asks for the link. The pasted text is
        // trimmed before it is saved.
        QTest::newRow("tap an empty tile, paste and save") << "Facebook"
                                                           << ""
                                                           << "tap"
                                                           << "  https://facebook.com/acme  "
                                                           << ""
                                                           << "https://facebook.com/acme";
        QTest::newRow("tap an empty tile, cancel") << "Instagram"
                                                   << ""
                                                   << "tap"
                                                   << "<cancel>"
                                                   << ""
                                                   << "<unchanged>";
        // A link is saved as typed, without an added scheme; that is left to the moment of
        // opening.
        QTest::newRow("long-press edits") << "YouTube"
                                          << "youtube.com/old"
                                          << "long-press"
                                          << "youtube.com/@acme"
                                          << ""
                                          << "youtube.com/@acme";
        // "__clear__" is what the dialog answers when the user removes the link. It clears the
        // field and must never be saved as a link.
        QTest::newRow("long-press, remove") << "WhatsApp"
                                            << "+44 7700 900123"
                                            << "long-press"
                                            << "__clear__"
                                            << ""
                                            << "<none>";
        // Saving nothing but blanks means the same as removing: the field becomes empty and not an
        // empty text.
        QTest::newRow("long-press, saved empty removes") << "Twitter/X"
                                                         << "x.com/acme"
                                                         << "long-press"
                                                         << "  "
                                                         << ""
                                                         << "<none>";
        QTest::newRow("right-click, edit") << "Facebook"
                                           << "facebook.com/old"
                                           << "menu-edit"
                                           << "facebook.com/new"
                                           << ""
                                           << "facebook.com/new";
        // Removing from the menu acts at once, so no answer is prepared and no dialog title is
        // expected.
        QTest::newRow("right-click, remove") << "Instagram"
                                             << "instagram.com/acme"
                                             << "menu-remove"
                                             << ""
                                             << ""
                                             << "<none>";
    }
    void socials() {
        QFETCH(QString, label);
        QFETCH(QString, stored);
        QFETCH(QString, gesture);
        QFETCH(QString, answer);
        QFETCH(QString, opened);
        QFETCH(QString, saved);
        // Pairs each tile's label with the field it edits, so one test body serves the five. A
        // label in the data table has to be here too, because value() gives a null member pointer
        // for an unknown one.
        static const QHash<QString, std::optional<QString> WatchedCompany::*> fields = {
            {QStringLiteral("Twitter/X"), &WatchedCompany::twitterUrl},
            {QStringLiteral("Facebook"), &WatchedCompany::facebookUrl},
            {QStringLiteral("Instagram"), &WatchedCompany::instagramUrl},
            {QStringLiteral("YouTube"), &WatchedCompany::youtubeUrl},
            {QStringLiteral("WhatsApp"), &WatchedCompany::whatsapp},
        };
        const auto field = fields.value(label);
        WatchedCompany c = watchedWebSocialsCard(QStringLiteral("acme.example"));
        // The website and LinkedIn are filled so that the comparison of whole records at the end
        // can show that they were left alone.
        c.linkedinUrl = QStringLiteral("linkedin.com/company/acme");
        if (!stored.isEmpty()) c.*field = stored;
        auto* card = makeCard(c);
        QWidget* tile = socialTile(card, label);
        QVERIFY(tile);
        QCOMPARE(tile->property("socialSet").toBool(), !stored.isEmpty());
        // The tooltip depends on whether a link is set, since the same tap adds in one case and
        // opens in the other.
        QCOMPARE(tile->toolTip().contains(stored.isEmpty()
                                              ? QStringLiteral("Add ") + label
                                              : label + QStringLiteral(": tap to open, long-press to edit")),
                 true);
        // The answer is stored before the gesture, because the dialog takes it as soon as it is
        // asked. A false value stands for closing the dialog without saving, which an empty text
        // could not tell from saving nothing.
        if (answer == QLatin1String("<cancel>"))
            velmora::DialogAnswers::setNextAnswer(QVariant(false));
        else if (!answer.isEmpty())
            velmora::DialogAnswers::setNextAnswer(answer);

        if (gesture == QLatin1String("tap")) {
            QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 10));
        } else if (gesture == QLatin1String("long-press")) {
            longPress(tile);
        } else {
            QMenu* menu = contextMenu(tile);
            QVERIFY(menu);
            const QString verb =
                gesture == QLatin1String("menu-edit") ? QStringLiteral("Edit ") : QStringLiteral("Remove ");
            QAction* action = menuAction(menu, verb + label);
            QVERIFY(action);
            action->trigger();
        }
        if (!answer.isEmpty())
            QTRY_COMPARE(velmora::DialogAnswers::lastTitle(),
                         (stored.isEmpty() ? QStringLiteral("Add ") : QStringLiteral("Edit ")) + label);
        // Compares the whole list, so a gesture that edits must not open the link as well.
        QCOMPARE(env->opened(), opened.isEmpty() ? QStringList() : QStringList{opened});
        if (saved == QLatin1String("<unchanged>")) {
            // A save that came by mistake could still be waiting in the event loop; it gets a
            // chance to arrive before the list is expected to be empty.
            QCoreApplication::processEvents();
            QVERIFY(ops->saves.isEmpty());
            return;
        }
        QTRY_COMPARE(ops->saves.size(), 1);
        const WatchedCompany& out = ops->saves.first();
        QCOMPARE(out.*field, saved == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(saved));
        // Only that field changed.
        WatchedCompany expected = c;
        // Takes the changed field from the saved record and the rest from the one the card was
        // given. If the two are then equal, nothing else was touched.
        expected.*field = out.*field;
        QCOMPARE(out, expected);
        // The page gave the record back: the tile follows it.
        QTRY_COMPARE(socialTile(card, label)->property("socialSet").toBool(),
                     saved != QLatin1String("<none>"));
    }

    // The website and LinkedIn links through their own controls; the website copier marks the
    // choice verified at 100%, also when it removes the website.
    void websiteAndLinkedinEdits_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("website");
        QTest::addColumn<std::optional<QString>>("linkedin");
        // The values before the edit. A row uses them for the link that must stay as it was.
        const std::optional<QString> old(QStringLiteral("https://old.example"));
        const std::optional<QString> oldLi(QStringLiteral("linkedin.com/company/old"));
        QTest::newRow("website long-press, new address")
            << "websitePanel"
            << "new.example"
            << "Edit website" << std::optional<QString>(QStringLiteral("new.example")) << oldLi;
        // Removing is also a choice made by the user, so this row expects the record to be marked
        // verified with the website empty.
        QTest::newRow("website long-press, remove") << "websitePanel"
                                                    << "__clear__"
                                                    << "Edit website" << std::optional<QString>() << oldLi;
        QTest::newRow("LinkedIn edit button")
            << "editLinkedin"
            << "https://linkedin.com/company/acme"
            << "Edit LinkedIn" << old
            << std::optional<QString>(QStringLiteral("https://linkedin.com/company/acme"));
        QTest::newRow("LinkedIn remove") << "editLinkedin"
                                         << "__clear__"
                                         << "Edit LinkedIn" << old << std::optional<QString>();
    }
    void websiteAndLinkedinEdits() {
        QFETCH(QString, control);
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, website);
        QFETCH(std::optional<QString>, linkedin);
        WatchedCompany c = watchedWebSocialsCard(QStringLiteral("https://old.example"));
        // A value other than 100, so the last check can tell an untouched confidence from one that
        // was set by the edit.
        c.websiteConfidence = 62;
        c.linkedinUrl = QStringLiteral("linkedin.com/company/old");
        auto* card = makeCard(c);
        velmora::DialogAnswers::setNextAnswer(answer);
        QWidget* w = visible(card, control.toLatin1().constData());
        QVERIFY(w);
        // The LinkedIn edit control is a button and gets a click. The website panel is no button
        // and opens its dialog on a long press.
        if (auto* b = qobject_cast<QPushButton*>(w))
            b->click();
        else
            longPress(w);
        QCOMPARE(velmora::DialogAnswers::lastTitle(), title);
        QTRY_COMPARE(ops->saves.size(), 1);
        const WatchedCompany& out = ops->saves.first();
        QCOMPARE(out.website, website);
        QCOMPARE(out.linkedinUrl, linkedin);
        const bool websiteChanged = control == QLatin1String("websitePanel");
        // The helper leaves the mark off, so it may be on only after the website was edited. A
        // LinkedIn edit keeps both the mark and the 62%.
        QCOMPARE(out.websiteVerified, websiteChanged);
        QCOMPARE(out.websiteConfidence, std::optional<int>(websiteChanged ? 100 : 62));
    }

    // LinkedIn: the stored page opens; without one a LinkedIn search for the company.
    void linkedinTaps() {
        WatchedCompany c = watchedWebSocialsCard();
        auto* card = makeCard(c);
        QCOMPARE(qobject_cast<QPushButton*>(visible(card, "editLinkedin"))->text(),
                 QStringLiteral("Add LinkedIn"));
        QTest::mouseClick(visible(card, "linkedinPanel"), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(env->launcher.opened.size(), 1);
        // The name has to stand in double quotes at the end of the query, so that the search looks
        // for the whole name and not for its single words.
        QVERIFY(QUrlQuery(env->launcher.opened[0])
                    .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)
                    .endsWith(QLatin1Char('"') + kNameWebSocialsCard + QLatin1Char('"')));
        c.linkedinUrl = QStringLiteral(" www.linkedin.com/company/acme ");
        card->setWatched(c);
        QTRY_COMPARE(labelTextWebSocialsCard(card, "linkTileSubtitle"), QStringLiteral("linkedin.com"));
        QCOMPARE(qobject_cast<QPushButton*>(visible(card, "editLinkedin"))->text(), QStringLiteral("Edit"));
        // The panel is looked up again, as the new record may have rebuilt the card and the widget
        // from the first tap may be gone.
        QTest::mouseClick(visible(card, "linkedinPanel"), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(env->opened().last(), QStringLiteral("https://www.linkedin.com/company/acme"));
    }

    // A company that is not watched: links open, nothing can be edited.
    void notWatchedIsReadOnly() {
        auto* card = makeCard(std::nullopt, QStringLiteral("contacts.example"));
        QVERIFY(!visible(card, "editLinkedin"));
        QVERIFY(!visible(card, "addWebsite"));
        // An empty tile would ask for a link on a watched company. Here there is no record to save
        // it to, so the tap explains what to do first.
        QTest::mouseClick(socialTile(card, QStringLiteral("Facebook")), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_COMPARE(env->snack(), QStringLiteral("Watch this company to add its links."));
        QCOMPARE(env->snackDuration(), 4000);
        // No title was recorded, so the tap did not ask for a link before the message appeared.
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QString());
        // The website panel opens on tap but offers no edit on a long press or a right click.
        QWidget* panel = visible(card, "websitePanel");
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(env->opened(), QStringList{QStringLiteral("https://contacts.example")});
        QVERIFY(!contextMenu(panel));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QString());
        QVERIFY(ops->saves.isEmpty());
    }

    // A typed link with another scheme than http(s) is refused with a message, never saved.
    void refusedSchemes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << true;
        // Leading blanks and mixed case must not hide the scheme, so both are evened out before it
        // is compared.
        QTest::newRow("javascript, upper case") << "  JavaScript:alert(1)" << true;
        // Looks like a host with a port, much like the accepted "acme.example:8080/shop" further
        // down. A digit after the colon is therefore not enough to take the first part for a host.
        QTest::newRow("javascript with a digit after the colon") << "javascript:1" << true;
        // URL parsers such as those in browsers drop tabs, which would turn this text into a
        // script link. The tab has to be taken out before the scheme is read.
        QTest::newRow("tab hidden in the scheme") << "java\tscript:alert(1)" << true;
        QTest::newRow("file") << "file:///etc/passwd" << true;
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << true;
        QTest::newRow("mailto") << "mailto:someone@example.com" << true;
        QTest::newRow("https") << "HTTPS://x.com/acme" << false;
        // By the grammar of addresses "acme.example" could itself be a scheme, so refusing
        // whatever stands before a colon would turn away an ordinary host with a port.
        QTest::newRow("bare host with a port and path") << "acme.example:8080/shop" << false;
        QTest::newRow("bare host") << "x.com/acme" << false;
    }
    void refusedSchemes() {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        // The rule is checked by itself first and then through a tile, to show that the card
        // applies it before saving.
        QCOMPARE(linkSchemeRefused(typed), refused);
        auto* card = makeCard(watchedWebSocialsCard(QStringLiteral("acme.example")));
        velmora::DialogAnswers::setNextAnswer(typed);
        QTest::mouseClick(socialTile(card, QStringLiteral("Twitter/X")), Qt::LeftButton, {}, QPoint(10, 10));
        if (refused) {
            QTRY_COMPARE(env->snack(), refusedLinkMessage());
            QVERIFY(ops->saves.isEmpty());
        } else {
            QTRY_COMPARE(ops->saves.size(), 1);
            // The accepted text is saved trimmed and otherwise as typed; the upper-case scheme
            // stays.
            QCOMPARE(ops->saves[0].twitterUrl, std::optional<QString>(typed.trimmed()));
        }
    }

    // The dialog itself: a refused link stays in the field with the reason under it; a good one
    // closes with the trimmed text; "Remove" only with a current value.
    void linkDialog() {
        auto* parent = new QWidget(env->window.get());
        env->show(parent);
        auto task = askWebLink(parent, QStringLiteral("Facebook"), std::nullopt);
        WebLinkDialog* dialog = nullptr;
        // The dialog appears after the call returns, so it is searched for until it shows. The
        // assignment inside the condition keeps the pointer for the lines below.
        QTRY_VERIFY((dialog = env->window->findChild<WebLinkDialog*>()) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Add Facebook"));
        QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("Paste the Facebook URL"));
        QVERIFY(!dialog->removeButton());
        QTest::keyClicks(dialog->field(), QStringLiteral("javascript:alert(1)"));
        dialog->saveButton()->click();
        // Saving a refused link must not close the dialog, or the typed text would be lost.
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->errorLabel()->isVisible());
        QCOMPARE(dialog->errorLabel()->text(), refusedLinkMessage());
        dialog->field()->setText(QStringLiteral("  facebook.com/acme "));
        // The message belongs to the text that was refused, so a change of the text hides it,
        // before another attempt to save.
        QVERIFY(!dialog->errorLabel()->isVisible());
        // Return in the field does the same as the save button.
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>(QStringLiteral("facebook.com/acme")));

        auto edit =
            askWebLink(parent, QStringLiteral("LinkedIn"), QStringLiteral("linkedin.com/company/acme"));
        // The first dialog may still be among the window's children. It had no remove button, so
        // asking for one makes sure that the new dialog was found.
        QTRY_VERIFY((dialog = env->window->findChild<WebLinkDialog*>()) && dialog->isVisible() &&
                    dialog->removeButton());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit LinkedIn"));
        QCOMPARE(dialog->field()->text(), QStringLiteral("linkedin.com/company/acme"));
        dialog->removeButton()->click();
        // Removing gives a marker and not an empty optional, so the caller can tell it from an
        // ordinary link.
        QCOMPARE(awaitTask(std::move(edit)), std::optional<QString>(kClearLinkMarker));
    }

    // With 419 pixels of room the panels stack; with 420 they sit side by side.
    void layoutFollowsRoom() {
        auto* card = makeCard(watchedWebSocialsCard(QStringLiteral("acme.example")));
        // Waits for the preview request first, so that it is not still to come while the widths
        // are measured.
        QTRY_COMPARE(ops->previewAsks.size(), 1);
        // Resizes the window, applies its layout at once and lets pending events run before it
        // returns the panels. They are looked up on each call, in case the arrangement has
        // replaced the widget.
        auto panelsAt = [&](int windowWidth) {
            env->window->resize(windowWidth, 900);
            env->window->layout()->activate();
            QCoreApplication::processEvents();
            return visible(card, "webSocialsPanels");
        };
        // The part of the window's width that the panels do not get. It is measured once at 700
        // and added back below: a window of 419 plus this margin leaves the panels 419 pixels.
        const int margin = 700 - panelsAt(700)->width();
        // Two panels in one row have the same top edge; stacked ones do not.
        auto sideBySide = [&] {
            return visible(card, "websitePanel")->geometry().top() ==
                   visible(card, "linkedinPanel")->geometry().top();
        };
        QCOMPARE(panelsAt(419 + margin)->width(), 419);
        QTRY_VERIFY(!sideBySide());
        QCOMPARE(panelsAt(420 + margin)->width(), 420);
        QTRY_VERIFY(sideBySide());
        // Goes back below the limit, so the panels have to stack again and not just widen once.
        QCOMPARE(panelsAt(419 + margin)->width(), 419);
        QTRY_VERIFY(!sideBySide());
        // The five socials sit in one row while they fit and wrap when they do not.
        auto tileRows = [&] {
            // Collects the different top edges of the tiles; their number is the number of rows.
            QSet<int> tops;
            for (const char* label : {"Twitter/X", "Facebook", "Instagram", "YouTube", "WhatsApp"})
                tops.insert(socialTile(card, QString::fromLatin1(label))->geometry().top());
            return int(tops.size());
        };
        // The panels have 419 pixels here and are stacked, yet the tiles still fit in one row: the
        // strip wraps by its own need and not at the panels' limit.
        QCOMPARE(tileRows(), 1);
        // (The window's minimum follows the panels' arrangement a moment later: resize until it lets go.)
        QTRY_VERIFY((panelsAt(200 + margin), tileRows() > 1));
    }
};

QTEST_MAIN(TstWebSocialsCard)
#include "tst_web_socials_card.moc"
