#pragma once

// Every insert into one box file fails, as on a full disk, while a BoxWriteFailure lives: a
// trigger put into the real file through a connection of its own. The box's own connection sees
// it at its next statement; deletes still go through, so a write made of a delete and inserts
// fails halfway unless it is one transaction.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>

#include <stdexcept>

namespace kelvanto::test {

class BoxWriteFailure {
public:
    explicit BoxWriteFailure(QString boxFile) : m_file(std::move(boxFile)) {
        run(
            QStringLiteral("CREATE TRIGGER test_disk_full BEFORE INSERT ON entries "
                           "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    }
    ~BoxWriteFailure() { run(QStringLiteral("DROP TRIGGER IF EXISTS test_disk_full")); }
    BoxWriteFailure(const BoxWriteFailure&) = delete;
    BoxWriteFailure& operator=(const BoxWriteFailure&) = delete;

private:
    void run(const QString& sql) const {
        const QString connection = QUuid::createUuid().toString();
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(m_file);
            QSqlQuery q(db);
            if (!db.open() || !q.exec(sql)) error = db.lastError().text() + q.lastError().text();
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    }

    QString m_file;
};

}  // namespace kelvanto::test
