#pragma once

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

// Types into a file dialog's name field as the user does; selectFile would leave a focused field alone.
inline void TypeFileName(QFileDialog& dialog, const QString& text)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(text);
}

// Picks the filter below the selected one in the dialog's list, as the user does with the keyboard.
inline void PickNextFilter(QFileDialog& dialog)
{
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QTest::keyClick(types, Qt::Key_Down);
}

// A file of one byte at the path.
inline bool TouchFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}
