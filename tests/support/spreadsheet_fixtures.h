#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <initializer_list>

// Tests that use it define KELVANTO_SPREADSHEET_FIXTURES (see their CMakeLists.txt).
// The bytes of one file of tests/fixtures/spreadsheets (made by make_fixtures.py there).
inline QByteArray fixtureBytes(const QString& name) {
    QFile file(QStringLiteral(KELVANTO_SPREADSHEET_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// One expected row of cells, written as plain C strings.
inline QStringList sheetRow(std::initializer_list<const char*> cells) {
    QStringList out;
    for (const char* c : cells) out.append(QString::fromUtf8(c));
    return out;
}
