#pragma once

// What the importer, review-queue and report tests share: a window with a navigator and a
// snack-bar host, the fake backend behind an ApiClient and the contact lists' repository, the
// messages shown, and the export files of tests/fixtures/pipeline_imports.
#include "await_task.h"
#include "fake_backend.h"
#include "fake_file_picker.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/pipeline/pipeline_queue_services.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

inline QByteArray importFixture(const QString& name) {
    QFile file(QStringLiteral(KELVANTO_PIPELINE_IMPORT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline QJsonValue parseJson(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).isArray()
               ? QJsonValue(QJsonDocument::fromJson(QByteArray(text)).array())
               : QJsonValue(QJsonDocument::fromJson(QByteArray(text)).object());
}

class PipelineImportsEnv {
public:
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ContactListsRepository> contactLists;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    velmora::SnackBarHost* snackHost = nullptr;
    QStringList snacks;

    bool start(QSize size = QSize(900, 760)) {
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        if (!backend.start()) return false;
        backend.setFallback(FakeReply::json(QJsonObject{}));
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        o.receiveTimeout = std::chrono::seconds(5);
        o.connectTimeout = std::chrono::seconds(5);
        api = std::make_unique<ApiClient>(o);
        contactLists = std::make_unique<ContactListsRepository>(*api);
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav);
        auto* home = new QWidget();
        home->setObjectName(QStringLiteral("home"));
        nav->push(home);
        snackHost = velmora::SnackBarHost::install(window.get());
        // Messages follow one another quickly, so each test sees all of them in order.
        velmora::SnackBarHost::setTimeScaleForTests(0.001);
        QObject::connect(snackHost, &velmora::SnackBarHost::messageShown, snackHost,
                         [this](const QString& t) { snacks.append(t); });
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~PipelineImportsEnv() {
        // Screens go before the services they use.
        window.reset();
        contactLists.reset();
        api.reset();
        velmora::DialogAnswers::clear();
        velmora::SnackBarHost::setTimeScaleForTests(1);
    }

    PipelineQueueServices services() const { return {api.get(), contactLists.get()}; }

    // Pushes `screen` above the home page and waits until it is on show.
    template <typename S>
    S* open(S* screen) {
        nav->push(screen);
        return screen;
    }
};

}  // namespace kelvanto::test
