#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The parts of a command definition as the definition files declare them. Groups, byte patterns and
// parameters belong to the definitions parser and outlive every record that points to them.
namespace Definitions {

class CommandTable;
class DaliCommand;

namespace Standard {
enum Type {
    Dali = 0,    // IEC 62386-102, 16-bit forward frame
    EDali = 1,   // eDALI, frame type "eD"
    Dali103 = 2, // IEC 62386-103 command or event, 24-bit forward frame
    Dali105 = 3  // IEC 62386-105 firmware transfer, 32-bit frame
};
}

enum CommandType {
    Normal = 0,
    Dapc = 1,
    Iapc = 2,
    Query = 3,
    Twice = 4, // a configuration command that is sent twice
    DoubleQuery = 5,
    Unknown = 6,
    Event = 7 // not a type word; set for event definitions
};

// The type word of a definition, compared exactly; any other word is Unknown.
CommandType CommandTypeFromText(const QString& text);

struct CommandGroup
{
    QString name;
    QString shortName;
    int type = Unknown;
    QString address;         // default address-byte pattern of its commands
    QString command;         // default command-byte pattern
    QString classOrInstance; // "class" attribute, or "instance" for DALI-2 groups
    QString description;
    int deviceType = -1;
    int instanceType = 0;
    QString op2;
    QString op3;
};

// One named value of a parameter. The definitions use 8-bit values in byte elements, 16 bits in the info
// element of an event and 64 bits in a custom command; one type holds them all.
struct ParameterValue
{
    quint64 value = 0;
    QString name;
    bool noAnswer = false; // the value text was "no": the value given when no answer comes
};

struct Parameter
{
    QString name;
    QString var; // the pattern letter that marks the parameter's bits
    QList<ParameterValue*> values;
};

// One byte element of a definition (or the info element of an event, or the frame of a custom command).
struct BytePattern
{
    QString pattern;
    QString name;
    QList<Parameter*> parameters;

    // Name of the element: its name, else the first parameter's name, else the pattern text.
    QString DisplayName() const;
    // Label of a DTR element: its name, else the name of its only parameter.
    QString Label() const;
    Parameter* FindParameter(const QString& parameterName) const;

    // The same for an element that may not exist (an absent element gives an empty text).
    static QString DisplayName(const BytePattern* pattern) { return pattern ? pattern->DisplayName() : QString(); }
    static QString Label(const BytePattern* pattern) { return pattern ? pattern->Label() : QString(); }
};

// The named pattern for raw frames of one bit count that match no definition.
struct CustomCommand
{
    QString name;
    BytePattern* definition = nullptr;
};

// Identifies a DALI-2 or DALI-FW definition from up to three byte values; a negative value is absent.
// Bit 31 is always set, bits 30 to 28 say which values are present, bits 23 to 0 hold them (0xFF when
// absent). Event definitions use 0x08000000 OR their instance type instead; an event named for one value of
// the event information also has bit 18 set and that value in bits 17 to 8.
struct CommandKey
{
    quint32 value = 0;

    constexpr CommandKey() = default;
    constexpr explicit CommandKey(quint32 key) : value(key) {}
    CommandKey(int a, int b, int c);
    static CommandKey ForEvent(int instanceType) { return CommandKey(0x08000000u | quint32(instanceType & 0xFF)); }
    static CommandKey ForEvent(int instanceType, int eventInfo)
    {
        return CommandKey(0x08040000u | quint32(eventInfo & 0x3FF) << 8 | quint32(instanceType & 0xFF));
    }

    constexpr operator quint32() const { return value; }
};

inline uint qHash(CommandKey key, uint seed = 0) noexcept
{
    return ::qHash(key.value, seed);
}

} // namespace Definitions
