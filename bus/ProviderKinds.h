#pragma once

#include <QList>

#include <functional>

class DaliProvider;
class QObject;

// Makes the prototype of one provider kind with the given QObject parent.
using ProviderFactory = std::function<DaliProvider*(QObject* parent)>;

// Every provider kind of the analyzer, in prototype order: the bus-server kind, the SCI kind, the USB
// interface kind. The provider configuration builds one prototype of each, in this order; menus, the
// default single provider and the log-file readers follow it.
QList<ProviderFactory> ProviderKinds();
