#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelvanto {

class ImportScreenController;

// The column-mapping step: which column holds the names (and, optionally, technology and region),
// a preview of the first rows, the contact look-up switch with its cap, "Back" and the start.
class ImportMappingView : public QWidget {
    Q_OBJECT
public:
    explicit ImportMappingView(ImportScreenController* controller, QWidget* parent = nullptr);
    // Builds the choosers for the held sheet.
    void rebuild();
    // Shows the current choices (preview, estimate, the start button's count).
    void refresh();

    QComboBox* nameChooser() const { return m_name; }
    QComboBox* technologyChooser() const { return m_technology; }
    QComboBox* regionChooser() const { return m_region; }
    QCheckBox* headerSwitch() const { return m_header; }
    QCheckBox* contactSwitch() const { return m_contacts; }
    // That the current import looks up contacts for companies added to it (shown only then).
    QLabel* contactsKeptNote() const { return m_contactsKept; }
    QLineEdit* capField() const { return m_cap; }
    QLabel* estimateLabel() const { return m_estimate; }
    // Which cap rows added to the current import spend against (shown when there is one).
    QLabel* capKeptNote() const { return m_capKept; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* backButton() const { return m_back; }
    QStringList previewTexts() const;

signals:
    void startRequested();

private:
    void choose();

    ImportScreenController* m_controller;
    QLabel* m_title;
    QLabel* m_count;
    QCheckBox* m_header;
    QComboBox* m_name;
    QComboBox* m_technology;
    QComboBox* m_region;
    QVBoxLayout* m_previewList;
    QCheckBox* m_contacts;
    QLabel* m_contactsKept;
    QWidget* m_capBox;
    QLineEdit* m_cap;
    QLabel* m_estimate;
    QLabel* m_capKept;
    QPushButton* m_back;
    QPushButton* m_start;
    bool m_building = false;
};

}  // namespace kelvanto
