#pragma once

// What the website and socials tests share: a page-operations double that records saves and
// answers previews from a table (holding chosen ones back until released), and a window with a
// snack-bar host and a recording URL launcher.
#include "features/company/widgets/company_page_operations.h"
#include "platform/async/signal_wait.h"
#include "platform/url_launcher/url_launcher.h"
#include "support/recording_url_launcher.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace kelvanto::test {

// Lets held-back preview answers go, one address at a time.
class PreviewGate : public QObject {
    Q_OBJECT
signals:
    void released(const QString& url);
};

class FakePageOperations : public CompanyPageOperations {
public:
    QList<WatchedCompany> saves;
    QStringList previewAsks;
    QHash<QString, LinkPreview> previews;  // by address; others answer as failed
    QSet<QString> held;                    // answered only after release()
    std::function<void(const WatchedCompany&)> onSave;
    PreviewGate gate;

    void release(const QString& url) {
        held.remove(url);
        emit gate.released(url);
    }

    QCoro::Task<void> saveWatched(WatchedCompany updated) override {
        saves.append(updated);
        if (onSave) onSave(updated);
        co_return;
    }
    QCoro::Task<std::optional<CompanyContacts>> findContacts(std::optional<QString>) override {
        co_return {};
    }
    QCoro::Task<std::optional<CompanyContacts>> addManualEmail(QString, std::optional<QString>,
                                                               std::optional<QString>) override {
        co_return {};
    }
    QCoro::Task<std::optional<CompanyContacts>> deleteContact(QString) override { co_return {}; }
    QCoro::Task<std::optional<CompanyContacts>> clearContacts(bool) override { co_return {}; }
    void openDocuments() override {}
    QCoro::Task<void> toggleValidatedDetail(bool) override { co_return; }
    QCoro::Task<LinkPreview> linkPreview(QString url) override {
        previewAsks.append(url);
        while (held.contains(url)) co_await waitForSignal(&gate, &PreviewGate::released);
        co_return previews.value(url, LinkPreview::failed(url));
    }
};

// A window holding the widget under test, with a snack-bar host; links go to a recorder.
struct WebUiEnv {
    RecordingUrlLauncher launcher;
    std::unique_ptr<QWidget> window;
    QVBoxLayout* column = nullptr;

    WebUiEnv() {
        UrlLauncher::setInstanceForTests(&launcher);
        velmora::DialogAnswers::clear();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        column = new QVBoxLayout(window.get());
        velmora::SnackBarHost::install(window.get());
    }
    ~WebUiEnv() {
        window.reset();
        velmora::DialogAnswers::clear();
        UrlLauncher::setInstanceForTests(nullptr);
    }
    WebUiEnv(const WebUiEnv&) = delete;
    WebUiEnv& operator=(const WebUiEnv&) = delete;

    void show(QWidget* w) {
        column->addWidget(w);
        column->addStretch(1);
        window->show();
    }
    QString snack() const {
        auto* host = velmora::SnackBarHost::find(window.get());
        return host && host->isShowing() ? host->seenText() : QString();
    }
    int snackDuration() const {
        auto* host = velmora::SnackBarHost::find(window.get());
        return host ? host->currentDurationMs() : 0;
    }
    QStringList opened() const {
        QStringList out;
        for (const QUrl& u : launcher.opened) out.append(u.toString());
        return out;
    }
};

}  // namespace kelvanto::test
