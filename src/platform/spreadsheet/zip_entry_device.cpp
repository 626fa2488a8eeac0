/*
 * Passes a zip part's inflated bytes to a QIODevice reader and ends for good at end of data, a
 * libzip error or an exceeded allowance.
 */
#include "platform/spreadsheet/zip_entry_device.h"

namespace kelvanto {

ZipEntryDevice::ZipEntryDevice(zip_file_t* file, qint64 allowance) : m_file(file), m_allowance(allowance) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ZipEntryDevice::~ZipEntryDevice() {
    zip_fclose(m_file);
}

qint64 ZipEntryDevice::readData(char* data, qint64 maxSize) {
    if (m_end) return -1;
    const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (n < 0) {
        m_failed = m_end = true;
        return -1;
    }
    if (n == 0) {
        m_end = true;
        return 0;
    }
    m_read += n;
    // With an allowance of 100, reads of 60 and 40 pass; one further byte fails.
    if (m_read > m_allowance) {
        m_overLimit = m_end = true;
        return -1;
    }
    return n;
}

}  // namespace kelvanto
