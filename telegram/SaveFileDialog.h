#pragma once

#include <QFileDialog>

// The program's save dialog. A name typed without a suffix gets the one of the selected filter, so the
// file written is the one the matching open filter lists again, and the overwrite question is asked for
// that name. The suffix follows the filter when the user picks another one.
class SaveFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    SaveFileDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

    // Runs the dialog modally; empty when the user cancels.
    static QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);

    // The suffix of a filter's first pattern: "Binary DALI log file (*.dali)" gives "dali", "Images (*.png
    // *.jpg)" gives "png". Empty when the first pattern names no plain suffix ("*", "*.*", "data*").
    static QString SuffixOfFilter(const QString& filter);
    // The path with "." and the suffix appended when its file name has none. The rule is the dialog's own:
    // a file name holding a dot keeps it as it is.
    static QString WithSuffix(const QString& path, const QString& suffix);

public slots:
    void accept() override;
};
