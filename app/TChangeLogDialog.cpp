#include "app/TChangeLogDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

TChangeLogDialog::TChangeLogDialog(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TChangeLogDialog"));
    resize(800, 600);
    setWindowTitle(tr("%ApplicationName% ChangeLog"));

    vboxLayout = new QVBoxLayout(this);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(11, 11, 11, 11);

    changeLogView = new QTextBrowser(this);
    changeLogView->setObjectName(QStringLiteral("changeLogView"));
    changeLogView->setAutoFillBackground(true);
    vboxLayout->addWidget(changeLogView);

    m_pBtnClose = new QPushButton(this);
    m_pBtnClose->setObjectName(QStringLiteral("m_pBtnClose"));
    m_pBtnClose->setText(tr("&Close"));
    m_pBtnClose->setShortcut(QKeySequence(tr("Alt+C")));
    m_pBtnClose->setDefault(true);
    vboxLayout->addWidget(m_pBtnClose);
    connect(m_pBtnClose, &QPushButton::clicked, this, &QDialog::reject);

    setWindowTitle(windowTitle().replace(QStringLiteral("%ApplicationName%"), QCoreApplication::applicationName()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }

    const QString text = ReadChangeLog(QCoreApplication::applicationDirPath());
    if (!text.isEmpty())
        changeLogView->setText(text);
    else
        changeLogView->setText(QStringLiteral("Could not read changelog."));
}

QString TChangeLogDialog::ReadChangeLog(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("ChangeLog.html")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
