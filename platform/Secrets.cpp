/*
 * Supplies the built-in byte values and lets settings replace them one by one. FromSettings starts
 * from a default-built object and passes each member to Override, which takes a setting only if
 * ParseHex accepts it at the member's present length. Current does this once for the shared store
 * and keeps the result.
 */
#include "platform/Secrets.h"

#include <QDebug>
#include <QSettings>

namespace {

// Built-in values. The link key is 16 printable characters, as the interfaces expect of their second key.
const char kLinkKey[] = "vQ3#pL8s!Zk2@Rm6";

const unsigned char kDeviceKey[Secrets::KeyLength] = {
    0xC0, 0xD3, 0xEB, 0x75, 0x3B, 0xE2, 0x93, 0x0D, 0x4C, 0xB3, 0x5A, 0xFD, 0x3C, 0x76, 0xCC, 0x8B,
};

const unsigned char kChain[Secrets::ChainLength] = {
    0x1A, 0x96, 0x41, 0x66, 0x86, 0x2C, 0xB6, 0x74, 0xEB, 0x03, 0x23, 0x7B, 0x4C, 0x2C, 0x33, 0x54,
};

const unsigned char kPattern[Secrets::PatternLength] = {
    0x7A, 0xB2, 0x67, 0xA5, 0x8D, 0x53, 0x55, 0x59, 0x7F, 0xDB, 0xA2, 0x7B, 0x05, 0x6C, 0x1C, 0xDF,
    0x57, 0xDB, 0x43, 0x53, 0x90, 0xD6, 0x00, 0x1B, 0xFB, 0xB1, 0x5C, 0x43, 0xDC, 0x79, 0xB5, 0x41,
    0xED, 0x3E, 0xB9, 0xD2, 0x5E, 0x9D, 0x41, 0xD8, 0x83, 0xB2, 0xFA, 0x8B, 0x79, 0x00, 0x1A, 0x1B,
    0x2D, 0x60, 0x66, 0x25, 0x62, 0xFD, 0x1D, 0x4D, 0x13, 0x56, 0x48, 0x90, 0xCD, 0xDF, 0x51, 0xEF,
};

// The explicit length lets zero bytes through, which a C string conversion would take as the end.
QByteArray Bytes(const unsigned char* data, int length)
{
    return QByteArray(reinterpret_cast<const char*>(data), length);
}

// Gives 0 to 15, or -1 for anything but an ASCII hexadecimal digit.
int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Replaces `value` by the setting `name` when it is present and well formed.
void Override(QSettings& store, const char* name, QByteArray& value)
{
    const QString key = QString::fromLatin1(name);
    if (!store.contains(key))
        return;
    const QVariant setting = store.value(key);
    const QByteArray parsed
        = setting.canConvert<QString>() ? Secrets::ParseHex(setting.toString(), value.size()) : QByteArray();
    // ParseHex marks failure with a null array. It was given the built-in value's size, so an
    // override can never change a length.
    if (parsed.isNull()) {
        // Only the name: the value itself may be a near-miss of the real secret.
        qWarning().noquote() << QStringLiteral("Setting %1/%2 is not %3 hexadecimal bytes; the built-in value is used.")
                                    .arg(QString::fromLatin1(Secrets::Group), key)
                                    .arg(value.size());
        return;
    }
    value = parsed;
}

} // namespace

// KeyLength leaves out the terminating zero of the string literal.
Secrets::Secrets()
    : m_linkKey(kLinkKey, KeyLength)
    , m_deviceKey(Bytes(kDeviceKey, KeyLength))
    , m_chain(Bytes(kChain, ChainLength))
    , m_pattern(Bytes(kPattern, PatternLength))
{
}

Secrets Secrets::FromSettings(QSettings& store)
{
    Secrets secrets;
    // The group is relative to one the caller may have open already; endGroup restores the
    // caller's position.
    store.beginGroup(QString::fromLatin1(Group));
    Override(store, "LinkKey", secrets.m_linkKey);
    Override(store, "DeviceKey", secrets.m_deviceKey);
    Override(store, "Chain", secrets.m_chain);
    Override(store, "Pattern", secrets.m_pattern);
    store.endGroup();
    return secrets;
}

Secrets Secrets::FromSettings()
{
    QSettings store(QString::fromLatin1(Organisation), QString::fromLatin1(Application));
    return FromSettings(store);
}

const Secrets& Secrets::Current()
{
    // Later changes to the settings have no effect until the process starts again.
    static const Secrets current = FromSettings();
    return current;
}

QByteArray Secrets::ParseHex(const QString& text, int length)
{
    QByteArray bytes;
    bytes.reserve(length);
    // Holds the first digit of a byte until the second arrives; -1 means none is waiting. With
    // length 2, "1A 2b" gives 0x1A and 0x2B, while "1 A2b" fails at the space.
    int high = -1;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (high >= 0)
                return {}; // a separator inside a byte
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0)
            return {};
        if (high < 0) {
            high = digit;
        } else {
            // Stops at the first byte too many, so an overlong text does not grow the array.
            if (bytes.size() == length)
                return {};
            bytes.append(char(high << 4 | digit));
            high = -1;
        }
    }
    // Rejects an odd number of digits and a text that is too short.
    if (high >= 0 || bytes.size() != length)
        return {};
    return bytes;
}
