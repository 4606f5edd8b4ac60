#pragma once

#include "bus/DaliBitTimings.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class DaliCommandEntry;
class QDataStream;

namespace Definitions {
class DaliCommand;
}

// A provider's own data on each of its entries. The entry asks it first for every column; an empty text
// or a null pixmap means the data has no answer and the entry's own one is used. The data never refers
// to its entry: the entry passes itself to each call. It lives in every entry of its provider, so it
// keeps no pixmap of its own: what a kind draws is shared by all entries that show it.
class ProviderSpecificData
{
public:
    ProviderSpecificData() = default;
    ProviderSpecificData(const ProviderSpecificData&) = default;
    ProviderSpecificData& operator=(const ProviderSpecificData&) = default;

    virtual QString Text(const DaliCommandEntry* entry, int column) const;
    // The shared null pixmap here.
    virtual const QPixmap& Pixmap(const DaliCommandEntry* entry, int column) const;
    virtual QString ToolTip(const DaliCommandEntry* entry, int column) const;
    virtual QString IconPath(const DaliCommandEntry* entry, int column) const;
    // Fills the lowest open placeholder of html with the "Extended" cell; false when it has none.
    virtual bool ExtendedHtml(QString& html, const DaliCommandEntry* entry, int format,
                              QList<Definitions::DaliCommand*>& usedDefinitions, QStringList& iconNames) const;
    // The record for a log file; false when the data has none.
    virtual bool Write(QDataStream& stream) const;
    virtual bool GetBitTimings(DaliBitTimings* timings) const;
    // Microseconds; 0 without bit timings.
    virtual int SettlingTime() const;
    // The TypeName of the provider kind that makes this data; empty writes no record.
    virtual QString ProviderName() const;
    virtual ~ProviderSpecificData() = default;
};
