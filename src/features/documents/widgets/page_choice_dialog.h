#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// Where the accounts figures of a filed PDF start, and over how many pages they run.
struct PageChoice {
    int startPage = 1;
    int pages = 2;
    bool operator==(const PageChoice&) const = default;
};

// Reads the two fields: no choice unless the start page is a whole number above 0; pages that
// are not a whole number read 2, and 0 or fewer read 1.
std::optional<PageChoice> readPageChoice(const QString& startText, const QString& pagesText);

// Asks for the page range of the accounts in a filing. "Open PDF to find the page" runs `onView`
// and leaves the dialog open.
class PageChoiceDialog : public QDialog {
    Q_OBJECT
public:
    static const QString kTitle;

    explicit PageChoiceDialog(QWidget* parent = nullptr);

    QLineEdit* startField() const { return m_start; }
    QLineEdit* pagesField() const { return m_pages; }
    QPushButton* viewButton() const { return m_view; }
    QPushButton* readButton() const { return m_read; }
    QPushButton* cancelButton() const { return m_cancel; }
    // What "Read figures" chose; none after "Cancel" or a start page that is not one.
    std::optional<PageChoice> choice() const { return m_choice; }

signals:
    void viewRequested();

private:
    void read();

    QLineEdit* m_start;
    QLineEdit* m_pages;
    QPushButton* m_view;
    QPushButton* m_read;
    QPushButton* m_cancel;
    std::optional<PageChoice> m_choice;
};

// Opens the dialog over `parent` and completes with the choice. The dialogs' next-answer hook
// answers first when set: a list of two texts (start page, pages) is read as the fields would be;
// anything else is "Cancel".
QCoro::Task<std::optional<PageChoice>> askPageChoice(QWidget* parent, std::function<void()> onView);

}  // namespace kelvanto
