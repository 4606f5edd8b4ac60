#pragma once

#include "telegram/AddressByte.h"
#include "telegram/InstanceByte.h"

#include <QString>

namespace Definitions {
class DaliCommand;
}

// The "Send command" tab's controls besides the raw field: the values that the raw value is built from
// and that a typed raw value is read back into. The dock copies its widgets into this record and back.
struct SendCommandControls
{
    int standard = 0; // Definitions::Standard::Type of the checked standard button
    AddressByte::Type addressKind = AddressByte::ShortAddress;
    int address = 0;  // the address box
    int command = 0;  // the command field, decimal
    int classOrInstance = 0; // the class box: eD class, DALI-2 instance number, or instance byte of a special
    InstanceByte::Type instanceKind = InstanceByte::Device;
    // Boxes as the last rule left them; a box's value never passes its maximum.
    bool addressEnabled = true;
    int addressMaximum = 63;
    bool classEnabled = false;
    int classMaximum = 31;
};

// The frame kind (DaliFrameType) a standard is sent with: DALI 0, eD 1, DALI 2 4, DALI FW 7.
int FrameKindOfStandard(int standard);
// Hexadecimal digits of the standard's raw value: 4, 6, 6 or 8.
int RawDigitsOfStandard(int standard);
// Upper-case hexadecimal with leading zeros.
QString RawValueText(quint64 value, int digits);
// An unsigned hexadecimal number of up to 10 digits; false for an empty or malformed text.
bool ReadHexValue(const QString& text, quint64& value);
// A definition text (address, command or instance value) as a decimal number, -1 when it is none.
int DecimalTextValue(const QString& text);

// The numbers the command field takes: 0 to 255, the command byte, except for a special command of a
// 16-bit frame (DALI, eD), which the field names by its definition number, 256 (0xA1) to 287 (0xDF), since
// its address byte is made from that number.
struct NumberRange
{
    int minimum = 0;
    int maximum = 255;
};
NumberRange CommandNumberRange(int standard, int addressKind);
// The number the raw value is built from when the field holds command: brought into the range of the
// standard and address kind, since a number outside it would wrap into another address byte or command.
int CommandInRange(int command, int standard, int addressKind);

// The kinds that carry an instance number (0, 32, 96, 128, 160, 192).
bool HasInstanceNumber(int instanceKind);
// The instance byte of a kind and the class box value.
quint8 InstanceByteOf(int instanceKind, int number);

// Address box rule of an address kind: short address enabled up to 63, group enabled up to 15, the other
// kinds disabled up to 255. False for a value that is no kind, which leaves the box as it is.
bool ApplyAddressKind(SendCommandControls& controls, int kind);
// The class box rule of the standard and address kind (eD class up to 15; DALI 2 instance number up to
// 31, or the instance byte up to 255 for a special command; disabled for DALI and DALI FW).
void ApplyClassRule(SendCommandControls& controls);
void ApplyInstanceKind(SendCommandControls& controls, int kind);

// The raw value of the controls; a definition gives the DALI FW special address and the op2 and op3
// bytes, which otherwise come from the old raw value. A DALI 2 special command takes the class box as its
// instance byte unchanged.
quint32 BuildSendCommandValue(const SendCommandControls& controls, const Definitions::DaliCommand* definition,
                              quint32 old);
// The controls of a typed raw value of the controls' standard.
SendCommandControls ReadSendCommandValue(const SendCommandControls& current, quint32 value);
// The command field of a definition: its number, but the command byte of a DALI FW instruction, whose
// number tells the instructions apart.
int CommandFieldOfDefinition(const Definitions::DaliCommand& definition);
// Takes a definition into the controls (standard, command, class, address and instance kinds);
// twice tells whether it is sent twice.
SendCommandControls ApplyDefinition(const SendCommandControls& current, const Definitions::DaliCommand& definition,
                                    bool* twice);

// The DTR0 frame sent before a command: DALI 2 C1 30 dtr (kind 4), every other standard A3 dtr (kind 0).
struct SendFrame
{
    int kind = 0;
    quint32 value = 0;
};
SendFrame DtrFrame(int standard, quint8 dtr);
