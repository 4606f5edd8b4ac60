#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;
class QVBoxLayout;

// Shows "ChangeLog.html" from the program's folder.
class TChangeLogDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TChangeLogDialog(QWidget* parent = nullptr);

    // The page's text, or empty when it is missing, unreadable or empty.
    static QString ReadChangeLog(const QString& folder);

private:
    QVBoxLayout* vboxLayout;
    QTextBrowser* changeLogView;
    QPushButton* m_pBtnClose;
};
