/*
 * Creates a provider's controls and appends each to the tool bar at once, so the order of the
 * calls is the order on the bar. The tool bar becomes the parent of each control, which ties its
 * lifetime to the bar.
 */
#include "bus/ProviderToolbar.h"

#include "bus/ConnectButton.h"

#include <QComboBox>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

ProviderToolbar::ProviderToolbar(QToolBar* toolBar, ProviderConfiguration* configuration, DaliProvider* provider)
    : QObject(toolBar), toolBar(toolBar), configuration(configuration), provider(provider)
{
}

QToolButton* ProviderToolbar::AddToolButton(const QIcon& icon, const QString& text)
{
    auto* button = new QToolButton(toolBar);
    button->setIcon(icon);
    // Without a text the button keeps Qt's default style, which shows the icon alone.
    if (!text.isEmpty()) {
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    toolBar->addWidget(button);
    return button;
}

QComboBox* ProviderToolbar::AddComboBox()
{
    auto* box = new QComboBox(toolBar);
    toolBar->addWidget(box);
    return box;
}

ConnectButton* ProviderToolbar::AddConnectButton()
{
    auto* button = new ConnectButton(toolBar, provider);
    toolBar->addWidget(button);
    return button;
}

QLabel* ProviderToolbar::AddLabel(const QString& text)
{
    auto* label = new QLabel(text);
    toolBar->addWidget(label); // the tool bar takes it as its child
    return label;
}
