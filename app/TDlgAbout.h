#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The About box: logo, product name, the version as a link to the change log, build number and date,
// and the note on open-source licences.
class TDlgAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgAbout(QWidget* parent = nullptr);

    // The text of the name and version label.
    static QString NameAndVersionText();

public slots:
    void OnLinkActivated(const QString& link);

private:
    QVBoxLayout* vboxLayout;
    QLabel* labelLogo;
    QLabel* labelNameAndVersion;
    QPushButton* m_pBtnClose;
};
