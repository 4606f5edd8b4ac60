#pragma once

#include "telegram/CommandTable.h"
#include "telegram/DaliCommand.h"
#include "telegram/MemoryBank.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <vector>

class QDomElement;
class DaliCommandEntry;

// All command definitions: loads the built-in definition files and the user's CustomDefinitions.xml into
// one table set per standard, and finds the definition of any frame (Decode).
//
// Loaded once on the GUI thread before the log receives entries; read-only afterwards, so entries, docks
// and scripts keep plain pointers to its records, and the filter workers read them without locks.
class DaliParser : public QObject
{
    Q_OBJECT

public:
    // Index of the DTR setters.
    enum DtrSetterIndex {
        DaliDtr0 = 0,
        DaliDtr1 = 1,
        DaliDtr2 = 2,
        Dali2Dtr0 = 3,
        Dali2Dtr1 = 4,
        Dali2Dtr2 = 5,
        Dali2Dtr1Dtr0 = 6,
        Dali2Dtr2Dtr1 = 7,
        DtrSetterCount = 8
    };

    explicit DaliParser(QObject* parent = nullptr);
    ~DaliParser() override;

    // Loads the built-in files of ":/Definitions/", then CustomDefinitions.xml of the user's data folder.
    void LoadDefinitions();
    // Reads one definition file; later definitions replace earlier ones with the same key.
    void ReadFile(const QString& path);

    // Fills the entry with the definition of its frame (or the forced one), its icon or its custom
    // command; returns the entry.
    DaliCommandEntry* Decode(DaliCommandEntry* entry, const Definitions::DaliCommand* forced = nullptr) const;

    // The table that holds (or would hold) the definition; create makes a missing device-type table.
    Definitions::CommandTable* TableFor(const Definitions::DaliCommand* definition, bool create);
    const Definitions::CommandTable* TableFor(const Definitions::DaliCommand* definition) const;
    // The commands of a device type's table; null when the device type has none.
    const QMap<quint32, Definitions::DaliCommand>* DeviceTypeCommands(quint8 deviceType) const;
    const Definitions::DaliCommand* DtrSetter(int index) const;
    const Definitions::DaliCommand& DapcCommand(bool eDali) const;

    // Read-only table access, for the definitions dock.
    const Definitions::CommandTable& DaliTable() const { return *daliTable; }
    // Device types with a table of their own, in ascending order.
    QList<quint8> DeviceTypes() const;
    const Definitions::CommandTable* DeviceTypeTable(quint8 deviceType) const;
    const Definitions::CommandTable& EDaliTable(int classNumber) const { return *eDaliTables.at(classNumber & 0x0F); }
    const Definitions::CommandTable& Dali2Table(int nameSpace) const { return *dali2Tables.at(nameSpace & 0x03); }
    const Definitions::CommandTable& DaliFwTable() const { return *daliFwTable; }
    const QMap<int, Definitions::CustomCommand>& CustomCommands() const { return customCommands; }

    // Memory bank layouts with that number, in the order read.
    QList<const Definitions::MemoryBank*> MemoryBanks(int number) const;

    static QString IconPath(const QString& iconName);
    const QPixmap& CommandIcon(const Definitions::DaliCommand* definition) const;
    const QPixmap& DaliCommandIcon(int number) const;
    const QPixmap& EDaliCommandIcon(int number, int classNumber) const;
    const QPixmap& DeviceTypeCommandIcon(int number, int deviceType) const;

    // The section readers; kind of ParseIconMappings: 0 dali, 1 edali, 2 DALI-2, 3 DALI-FW.
    void ParseIconMappings(const QDomElement& element, int kind, int argument);
    void ParseMemoryBanks(const QDomElement& element);

signals:
    void LoadProgressChanged(int progressPercent, const QString& text);
    void LoadProgressChanged(int progressPercent);
    void LoadError(const QString& file, const QString& error);
    // Once per file that had problems, after the file is read: the first few of them, one a line, and the
    // count of the rest, so that a badly broken file makes one report instead of one per element.
    void LoadErrorSummary(const QString& file, const QString& summary);

private:
    void ReportError(const QString& error);
    void ReadDocument(const QByteArray& bytes);
    void ReadDaliCommands(const QDomElement& element, int standard);
    void ReadGroup(const QDomElement& element, int standard);
    void ReadCommand(const QDomElement& dc, Definitions::CommandGroup* group, int standard);
    void ReadEvents(const QDomElement& element);
    void ReadCustomCommands(const QDomElement& element);
    // Reads a byte element; null (with an error) when its pattern is longer than maxLength.
    Definitions::BytePattern* ReadBytePattern(const QDomElement& element, const QString& defaultPattern,
                                              int valueBits, int maxLength);
    Definitions::Parameter* ReadParameter(const QDomElement& element, int valueBits);
    void EnterCommand(const Definitions::DaliCommand& record, int base);
    void FillAllAddresses(Definitions::CommandTable& table, quint16 key, quint8 commandByte, bool dapc);
    void FillPatterns(Definitions::CommandTable& table, const QString& address, const QString& command,
                      quint16 key);
    Definitions::CommandTable& DeviceTypeTableFor(quint8 deviceType, bool create);
    void ResolveIconMappings();

    QString currentFile;
    // Problems of the file being read: the first ones by text, and how many there are in all.
    QStringList firstFileErrors;
    int fileErrorCount = 0;

    std::unique_ptr<Definitions::CommandTable> daliTable;
    std::map<quint8, std::unique_ptr<Definitions::CommandTable>> deviceTypeTables;
    std::array<std::unique_ptr<Definitions::CommandTable>, 16> eDaliTables;
    std::array<std::unique_ptr<Definitions::CommandTable>, 4> dali2Tables;
    std::unique_ptr<Definitions::CommandTable> daliFwTable;

    Definitions::DaliCommand daliDapc;
    Definitions::DaliCommand eDaliDapc;
    std::array<const Definitions::DaliCommand*, DtrSetterCount> dtrSetters{};
    QMap<int, Definitions::CustomCommand> customCommands;
    // Instance types with events named for one value of their event information; the others need no
    // second lookup.
    std::bitset<256> namedEventTypes;

    // Owned parts that the records point to.
    std::vector<std::unique_ptr<Definitions::CommandGroup>> groups;
    std::vector<std::unique_ptr<Definitions::BytePattern>> commandPatterns;
    std::vector<std::unique_ptr<Definitions::BytePattern>> dtrPatterns;
    std::vector<std::unique_ptr<Definitions::BytePattern>> answerPatterns;
    std::vector<std::unique_ptr<Definitions::BytePattern>> eventInfoPatterns;
    std::vector<std::unique_ptr<Definitions::BytePattern>> customPatterns;
    std::vector<std::unique_ptr<Definitions::Parameter>> parameters;
    std::vector<std::unique_ptr<Definitions::ParameterValue>> parameterValues;
    std::vector<std::unique_ptr<Definitions::MemoryBank>> memoryBanks;
    std::vector<std::unique_ptr<Definitions::MemoryBankValueDefinition>> memoryBankValues;
};
