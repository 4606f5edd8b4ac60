/*
 * Builds the About box and handles the links in its text. NameAndVersionText writes the label's
 * HTML, and a click on one of its links comes back through linkActivated to OnLinkActivated. That
 * opens the change log dialog for the one link with a reserved name and sends the others through
 * LinkTarget to the desktop's default program. The link names in the text and the tests in the
 * handler must therefore stay in step.
 */
#include "app/TDlgAbout.h"

#include "app/DialogForm.h"
#include "app/ProductInfo.h"
#include "app/TChangeLogDialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TDlgAbout::TDlgAbout(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TDlgAbout"));
    resize(407, 368);
    setWindowTitle(tr("About"));

    vboxLayout = DialogForm::AddLayout(this);

    labelLogo = new QLabel(this);
    labelLogo->setObjectName(QStringLiteral("labelLogo"));
    QSizePolicy logoPolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    logoPolicy.setHorizontalStretch(0);
    logoPolicy.setVerticalStretch(0);
    labelLogo->setSizePolicy(logoPolicy);
    labelLogo->setAutoFillBackground(true);
    labelLogo->setFrameShape(QFrame::Panel);
    labelLogo->setFrameShadow(QFrame::Sunken);
    labelLogo->setAlignment(Qt::AlignCenter);
    vboxLayout->addWidget(labelLogo);

    labelNameAndVersion = new QLabel(this);
    labelNameAndVersion->setObjectName(QStringLiteral("labelNameAndVersion"));
    labelNameAndVersion->setTextFormat(Qt::RichText);
    labelNameAndVersion->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    vboxLayout->addWidget(labelNameAndVersion);

    m_pBtnClose = DialogForm::AddCloseButton(this, vboxLayout, tr("&Close"), tr("Alt+C"));

    QPalette palette = labelLogo->palette();
    // All three colour groups are set, so the logo's background stays white when the window loses
    // focus or is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, labelLogo->backgroundRole(), QBrush(Qt::white));
    labelLogo->setPalette(palette);
    labelLogo->setPixmap(QPixmap(QStringLiteral(":/About/Zelviklogo")));

    labelNameAndVersion->setText(NameAndVersionText());
    // QLabel emits this signal only while its openExternalLinks property is off, which is the
    // default.
    connect(labelNameAndVersion, &QLabel::linkActivated, this, &TDlgAbout::OnLinkActivated);
}

QString TDlgAbout::NameAndVersionText()
{
    const QString longName = tr("DALI bus analyzer");
    const QString names = QStringLiteral("%1<br/>%2").arg(ProductInfo::ProductLine(), longName);
    // The link target must equal the word that OnLinkActivated compares with.
    const QString version = QStringLiteral("<a href=\"changelog\">%1</a>").arg(ProductInfo::VersionShort());
    const QDateTime built = ProductInfo::BuildTime();
    const QString builtText = built.isValid() ? ProductInfo::BuildTimeText(built) : tr("unknown");
    // All five values go in with one arg call, so a percent sign followed by a digit inside a
    // value is not replaced in turn. Translations must keep the place markers and the link to the
    // licence file.
    return tr("<p>%1<br/>Version %2<br/>%3<br/>%4</p>"
              "<p>%5<br/><br/>This software uses Open Source software. "
              "See <a href=\"Licensing.md\">Licensing.md</a>.</p>")
        .arg(names, version, QString(), tr("Build %1").arg(ProductInfo::BuildNumber()),
             tr("Built: %1").arg(builtText));
}

void TDlgAbout::OnLinkActivated(const QString& link)
{
    // Tested before LinkTarget, which would look for a file named "changelog" because the link has
    // no scheme.
    if (link == QLatin1String("changelog")) {
        TChangeLogDialog dialog(this);
        dialog.exec();
        return;
    }
    const QString folder = QCoreApplication::applicationDirPath();
    const QUrl target = LinkTarget(link, folder);
    // An empty URL means that a file was looked for and not found, so the user is told its name
    // and folder.
    if (target.isEmpty()) {
        QMessageBox::warning(this, tr("About"),
                             tr("The file %1 is missing from the program's folder %2.")
                                 .arg(link, QDir::toNativeSeparators(folder)));
        return;
    }
    QDesktopServices::openUrl(target);
}

QUrl TDlgAbout::LinkTarget(const QString& link, const QString& programFolder)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.scheme().isEmpty())
        return url;
    // For "Licensing.md" the path is the whole link, looked up in programFolder. Only the path
    // counts: a fragment, as in "Licensing.md#qt", is left out of both the lookup and the result.
    const QFileInfo file(QDir(programFolder).filePath(url.path()));
    // Also false for a folder of that name.
    if (!file.isFile())
        return QUrl();
    return QUrl::fromLocalFile(file.absoluteFilePath());
}
