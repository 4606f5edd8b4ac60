#include "telegram/OpenFileDialog.h"

#include "telegram/FileFilter.h"
#include "telegram/SaveFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

OpenFileDialog::OpenFileDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
    : QFileDialog(parent, caption, folder, filter)
{
    // Like the save dialog, so that both take typed names the same way; a native dialog would look for
    // the name only as typed.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
}

QString OpenFileDialog::GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter)
{
    OpenFileDialog dialog(parent, caption, folder, filter);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QStringList OpenFileDialog::SuffixesOfFilter(const QString& filter)
{
    QStringList suffixes;
    for (const QString& pattern : FileFilter::Patterns(filter)) {
        const QString suffix = FileFilter::PlainSuffix(pattern);
        if (!suffix.isEmpty() && !suffixes.contains(suffix))
            suffixes.append(suffix);
    }
    return suffixes;
}

QString OpenFileDialog::ExistingFile(const QString& path, const QString& filter)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    for (const QString& suffix : SuffixesOfFilter(filter)) {
        const QString named = SaveFileDialog::WithSuffix(path, suffix);
        if (named == path)
            break;
        if (QFileInfo(named).isFile())
            return named;
    }
    return path;
}

void OpenFileDialog::accept()
{
    // Qt's default suffix would not do: it is added even to a name that exists as typed.
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = name ? name->text() : QString();
    // Several names come quoted; those stay as they are.
    if (!typed.isEmpty() && !typed.contains(QLatin1Char('"'))) {
        const QString target = directory().absoluteFilePath(QDir::fromNativeSeparators(typed));
        const QString found = ExistingFile(target, selectedNameFilter());
        // The name field gets the suffix, so that Qt takes the typed text as it always does.
        if (found != target)
            name->setText(typed + found.mid(target.size()));
    }
    QFileDialog::accept();
}
