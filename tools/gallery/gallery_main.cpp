// kelvanto_gallery [--theme light|dark|classic|highContrast] [--screenshot file.png] [--sheet | --dialog]
//   Shows the kit gallery. With --screenshot it grabs itself (or, with --sheet, its open help
//   sheet; with --dialog, itself dimmed under an open dialog) into the file once painted, and quits.
#include "gallery_window.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvanto kit gallery"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every piece of the Kelvanto visual kit."));
    parser.addHelpOption();
    const QCommandLineOption theme(QStringLiteral("theme"),
                                   QStringLiteral("Theme: light, dark, classic or highContrast."),
                                   QStringLiteral("mode"), QStringLiteral("light"));
    const QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a screenshot and quit."),
                                  QStringLiteral("file.png"));
    const QCommandLineOption sheet(QStringLiteral("sheet"), QStringLiteral("Open the help sheet first."));
    const QCommandLineOption dialog(QStringLiteral("dialog"), QStringLiteral("Open a dialog first."));
    parser.addOptions({theme, shot, sheet, dialog});
    parser.process(app);

    const QString modeName = parser.value(theme);
    const auto mode = velmora::themeModeFromPrefs(modeName);
    if (velmora::themeModeName(mode) != modeName) {
        std::fprintf(stderr, "Unknown theme: %s\n", qPrintable(modeName));
        return 2;
    }
    // Not init(): the gallery never touches the stored choice.
    velmora::VelmoraThemeService::instance().setMode(mode);

    kelvanto::GalleryWindow window;
    window.show();
    // The sheet opens once the window has settled, as it would for a person.
    QPointer<QWidget> sheetWidget;
    QPointer<QWidget> dialogWidget;
    if (parser.isSet(sheet))
        QTimer::singleShot(300, &window, [&window, &sheetWidget] { sheetWidget = window.openHelpSheet(); });
    else if (parser.isSet(dialog))
        QTimer::singleShot(300, &window, [&window, &dialogWidget] { dialogWidget = window.openDialog(); });

    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        QTimer::singleShot(1000, &app, [&window, &sheetWidget, &dialogWidget, file] {
            QWidget* target = sheetWidget ? sheetWidget.data() : &window;
            QPixmap picture = target->grab();
            if (dialogWidget) {
                // The dialog is a window of its own: drawn where it stands over the dimmed gallery.
                QPainter p(&picture);
                p.drawPixmap(dialogWidget->geometry().topLeft() - window.geometry().topLeft(),
                             dialogWidget->grab());
            }
            const bool ok = picture.save(file);
            std::fprintf(stderr, "%s %s\n", ok ? "Saved" : "Could not save", qPrintable(file));
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
