#pragma once

#include "features/company/company_test_env.h"

#include "core/nav/navigator.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QJsonArray>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto::test {

// The company test environment with a window around it: a navigator whose first route is a plain
// "home" screen (the company page's stand-in) and the window's snack-bar host.
class TimelineEnv : public CompanyTestEnv {
public:
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QWidget* home = nullptr;

    bool showWindow() {
        velmora::DialogAnswers::clear();
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav);
        home = new QWidget();
        home->setObjectName(QStringLiteral("home"));
        new QVBoxLayout(home);
        nav->push(home);
        velmora::SnackBarHost::install(window.get());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    void closeWindow() {
        velmora::DialogAnswers::clear();
        window.reset();
        nav = nullptr;
        home = nullptr;
    }

    velmora::SnackBarHost* snacks() const { return velmora::SnackBarHost::find(window.get()); }
    // Waits for a snack-bar message and gives its text (empty when none came).
    QString nextSnack() const {
        if (!QTest::qWaitFor([this] { return snacks()->isShowing(); }, 5000)) return {};
        return snacks()->seenText();
    }

    // A visible top-level dialog of type D, or null.
    template <typename D>
    static D* openDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    template <typename D>
    static D* waitForDialog() {
        D* dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = openDialog<D>()) != nullptr; }, 5000);
        return dialog;
    }
};

}  // namespace kelvanto::test
