#pragma once

#include "platform/url_launcher/url_launcher.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace kelvanto::test {

// UrlLauncher that records every address instead of opening it; `onOpen` may act as the
// browser (called after recording), and `result` is what openUrl answers.
class RecordingUrlLauncher : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool result = true;
    std::function<void(const QUrl&)> onOpen;

    bool openUrl(const QUrl& url) override {
        opened.append(url);
        if (onOpen) onOpen(url);
        return result;
    }
};

}  // namespace kelvanto::test
