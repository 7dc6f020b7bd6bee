#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// What the main window remembers between runs, kept in the [Window] section of the
// settings file: its geometry and maximized state, the split between the tabs and the
// portfolio, each grid's columns and order, the last tab and the folder of the last CSV
// file. Written once, at exit.
struct TWindowState {
    QByteArray Geometry;              // the window's own geometry record, as Qt saves it
    bool Maximized = false;
    QList<int> SplitterSizes;         // empty: the window's default split
    int Tab = -1;                     // -1: the first tab
    QMap<QString, QString> GridLayouts; // a grid's name -> its layout text
    QString CsvFolder;

    bool Empty() const { return Geometry.isEmpty(); }
};

// Reads the section. A file that cannot be read, and each value that does not read as
// what it should be, are left at their defaults: the window then starts as it always did.
TWindowState ReadWindowState(const QString& fileName);
// Writes the section into the file, keeping every other line of it. A value the file's
// text cannot hold (a folder name outside the file's code page) is left out. Raises
// TError naming the file when it cannot be written.
void WriteWindowState(const QString& fileName, const TWindowState& state);
