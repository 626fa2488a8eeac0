#include "spreadsheet_inputs.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace kelvanto;

// Every input the spreadsheet fuzz targets start from (tests/fixtures/fuzz/<target>/) and every
// one they found a fault with (tests/fixtures/spreadsheets/fuzz/<target>/), replayed through the
// targets' own code: under the sanitizers, each must be read or refused cleanly.
class TestSpreadsheetFuzzInputs : public QObject {
    Q_OBJECT
private slots:
    void replay_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        for (const char* target : {"fuzz_xml_scanner", "fuzz_xlsx_reader", "fuzz_csv_reader"}) {
            for (const char* folder : {KELVANTO_FUZZ_SEEDS, KELVANTO_FUZZ_FINDS}) {
                const QDir dir(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(target));
                for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                    QTest::addRow("%s/%s", target, qPrintable(name))
                        << QString::fromLatin1(target) << dir.filePath(name);
            }
        }
    }
    void replay() {
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const auto size = std::size_t(bytes.size());
        if (target == QLatin1String("fuzz_xml_scanner"))
            fuzz::scanXml(data, size);
        else if (target == QLatin1String("fuzz_xlsx_reader"))
            fuzz::readXlsx(data, size);
        else {
            if (!fuzz::readCsvRoundTrip(data, size))  // show how what was read changed
                QCOMPARE(readCsv(writeCsv(readCsv(bytes, fuzz::limits())), fuzz::limits()),
                         readCsv(bytes, fuzz::limits()));
            QVERIFY2(fuzz::readCsvCompactAgrees(data, size), "the compact reader read other rows");
        }
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheetFuzzInputs)
#include "tst_spreadsheet_fuzz_inputs.moc"
