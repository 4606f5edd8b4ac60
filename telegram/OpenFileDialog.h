#pragma once

#include <QFileDialog>

// The program's open dialog, the counterpart of SaveFileDialog. A name typed without a suffix that exists
// only with one of the selected filter's suffixes opens that file: `session1` opens `session1.dali`, as
// the save dialog wrote it. A name that exists as typed is opened as typed.
class OpenFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    OpenFileDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

    // Runs the dialog modally; empty when the user cancels.
    static QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);

    // The plain suffixes of a filter's patterns, in their order: "Logs (*.txt *.log *)" gives "txt", "log".
    static QStringList SuffixesOfFilter(const QString& filter);
    // The file a path names for opening: the path itself when something exists there, else the path
    // with the first of the filter's suffixes under which a file exists, else the path unchanged. A file
    // name holding a dot is taken as it is, as the save dialog writes it.
    static QString ExistingFile(const QString& path, const QString& filter);

public slots:
    void accept() override;
};
