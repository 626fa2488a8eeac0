// Every input kept from fuzzing the JSON reply readers goes through them again here, so the
// sanitizer build checks each one on every run.
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

class TstJsonReplyFuzzInputs : public QObject {
    Q_OBJECT

private slots:
    void replays_data() {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(KELVANTO_FUZZ_JSON_INPUTS));
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        QVERIFY(!names.isEmpty());
        for (const QString& name : names) QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
    void replays() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        std::size_t(bytes.size())),
                 0);
    }
};

QTEST_GUILESS_MAIN(TstJsonReplyFuzzInputs)
#include "tst_json_reply_fuzz_inputs.moc"
