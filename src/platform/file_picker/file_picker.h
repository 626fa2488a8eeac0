#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace kelvanto {

struct OpenFileRequest {
    QString caption;
    QStringList nameFilters;  // "Spreadsheets (*.xlsx *.xls)"; the first is preselected
};

// A file the user picked: its name as shown, its path, and its contents when the picker gives
// them (empty when they must be read from `path`).
struct PickedFile {
    QString name;
    QString path;
    QByteArray bytes;
};

class FilePickerError : public std::exception {
public:
    explicit FilePickerError(QString message)
        : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// The seam through which the user picks a file to open. The program installs the real dialog at
// start-up; tests install a fake.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // One file, or none when the user cancels; throws FilePickerError when no dialog can be shown.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(OpenFileRequest request) = 0;

    // The installed picker; until one is installed, one that fails.
    static FilePicker& instance();
    // Installs `picker` (taking it); an empty pointer puts back the failing default.
    static void install(std::unique_ptr<FilePicker> picker);
};

}  // namespace kelvanto
