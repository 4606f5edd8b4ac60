#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The About box: logo, product name, the version as a link to the change log, build number, the time the
// program was built, and the note on open-source licences, whose link opens "Licensing.md" beside the
// program.
class TDlgAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgAbout(QWidget* parent = nullptr);

    // The text of the name and version label.
    static QString NameAndVersionText();

    // Where a link of the label leads: a link without a scheme names a file in the program's folder
    // (the build puts the licences there), and gives an empty URL when that file is missing; any other
    // link is taken as it stands.
    static QUrl LinkTarget(const QString& link, const QString& programFolder);

public slots:
    void OnLinkActivated(const QString& link);

private:
    QVBoxLayout* vboxLayout;
    QLabel* labelLogo;
    QLabel* labelNameAndVersion;
    QPushButton* m_pBtnClose;
};
