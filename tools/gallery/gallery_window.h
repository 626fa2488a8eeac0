#pragma once

#include <QWidget>

namespace kelvanto {

class ApiClient;
class AppSettingsService;

// The kit gallery: every shared piece on one 1280×800 window.
class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    explicit GalleryWindow(QWidget* parent = nullptr);
    ~GalleryWindow() override;
    // Opens the help sheet of the gallery (for its screenshot).
    QWidget* openHelpSheet();
    // Opens a confirmation dialog over the gallery (for its screenshot).
    QWidget* openDialog();

private:
    QWidget* buildTopBar();
    QWidget* buildBasics();
    QWidget* buildFeedback();
    QWidget* buildStates();
    QWidget* buildControls();
    QWidget* buildContacts();

    ApiClient* m_api;
    AppSettingsService* m_settings;
};

}  // namespace kelvanto
