#pragma once

#include <QIODevice>

#include <zip.h>

namespace kelvanto {

// One part of a zip package as a sequential device, so a part is parsed as it is inflated rather
// than held expanded in memory. Stops with an error once `allowance` expanded bytes have been
// read. Owns the libzip file and closes it.
class ZipEntryDevice final : public QIODevice {
public:
    ZipEntryDevice(zip_file_t* file, qint64 allowance);
    ~ZipEntryDevice() override;

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_end; }
    qint64 bytesRead() const { return m_read; }
    bool overLimit() const { return m_overLimit; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    qint64 m_allowance;
    qint64 m_read = 0;
    bool m_end = false;
    bool m_overLimit = false;
    bool m_failed = false;
};

}  // namespace kelvanto
