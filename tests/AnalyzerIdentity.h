#pragma once

#include "app/ProductInfo.h"

#include <QCoreApplication>

// The names under which the analyzer keeps its settings and data, as its start-up sets them.
inline void UseAnalyzerIdentity()
{
    QCoreApplication::setOrganizationName(ProductInfo::OrganizationName());
    QCoreApplication::setApplicationName(ProductInfo::ApplicationName());
}
