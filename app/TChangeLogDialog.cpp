/*
 * Builds a window with a text browser and a close button, and fills it once, in the constructor,
 * with the page that ReadChangeLog finds or with a fixed message.
 */
#include "app/TChangeLogDialog.h"

#include "app/DialogForm.h"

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

    vboxLayout = DialogForm::AddLayout(this);

    changeLogView = new QTextBrowser(this);
    changeLogView->setObjectName(QStringLiteral("changeLogView"));
    changeLogView->setAutoFillBackground(true);
    vboxLayout->addWidget(changeLogView);

    m_pBtnClose = DialogForm::AddCloseButton(this, vboxLayout, tr("&Close"), tr("Alt+C"));

    // The place marker is filled after translation, so translated titles must keep it unchanged.
    setWindowTitle(windowTitle().replace(QStringLiteral("%ApplicationName%"), QCoreApplication::applicationName()));
    // The pointer is null when there is no screen; the window then keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }

    const QString text = ReadChangeLog(QCoreApplication::applicationDirPath());
    // setText detects by itself whether it gets HTML or plain text, so the page and the message
    // take the same call.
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
    // The bytes are read as UTF-8, whatever character set the page declares.
    return QString::fromUtf8(file.readAll());
}
