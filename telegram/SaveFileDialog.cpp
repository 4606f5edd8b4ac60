#include "telegram/SaveFileDialog.h"

#include "telegram/FileFilter.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
    : QFileDialog(parent, caption, folder, filter)
{
    // A native dialog confirms the overwrite for the name as typed, before the suffix is added to it; the
    // widget dialog asks for the name that is written.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setDefaultSuffix(SuffixOfFilter(selectedNameFilter()));
    connect(this, &QFileDialog::filterSelected, this,
            [this](const QString& chosen) { setDefaultSuffix(SuffixOfFilter(chosen)); });
}

QString SaveFileDialog::GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter)
{
    SaveFileDialog dialog(parent, caption, folder, filter);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QString SaveFileDialog::SuffixOfFilter(const QString& filter)
{
    return FileFilter::PlainSuffix(FileFilter::Patterns(filter).value(0));
}

QString SaveFileDialog::WithSuffix(const QString& path, const QString& suffix)
{
    if (path.isEmpty() || suffix.isEmpty() || path.endsWith(QLatin1Char('/'))
        || QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + suffix;
}

void SaveFileDialog::accept()
{
    // A filter chosen by the caller after construction sends no filterSelected.
    setDefaultSuffix(SuffixOfFilter(selectedNameFilter()));
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = name ? name->text() : QString();
    if (typed.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    // Qt would give a folder's name the suffix too and write a file beside the folder; the user meant to
    // step into it.
    const QString target = directory().absoluteFilePath(QDir::fromNativeSeparators(typed));
    if (QFileInfo(target).isDir()) {
        setDirectory(target);
        name->clear();
        return;
    }
    // Qt adds the suffix only to a typed text without any dot, so a path typed into a folder whose name
    // holds one would be written bare. The name field gets it before the dialog looks for a file to
    // replace, so the question is about the name that is written.
    const QString named = WithSuffix(typed, defaultSuffix());
    if (named != typed)
        name->setText(named);
    QFileDialog::accept();
}
