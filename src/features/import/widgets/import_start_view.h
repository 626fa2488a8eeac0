#pragma once

#include <QWidget>

class QPushButton;

namespace kelvanto {

class ImportScreenController;

// What the screen shows while the saved import is refreshed on opening.
class ImportLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit ImportLoadingView(QWidget* parent = nullptr);
};

// The first view: what the importer does, "Choose spreadsheet" and the restore from an export.
class ImportStartView : public QWidget {
    Q_OBJECT
public:
    explicit ImportStartView(ImportScreenController* controller, QWidget* parent = nullptr);
    void refresh();
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* restoreButton() const { return m_restore; }

signals:
    void chooseRequested();
    void restoreRequested();

private:
    ImportScreenController* m_controller;
    QPushButton* m_choose;
    QPushButton* m_restore;
};

}  // namespace kelvanto
