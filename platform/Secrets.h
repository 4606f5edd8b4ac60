#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

// The keys, chain and challenge pattern that the analyzer, the server and the emulated interface share.
// The defaults are built in; each can be replaced in the settings store of organisation "Zelvikon",
// application "Quenor", group "Security" ("LinkKey", "DeviceKey", "Chain", "Pattern", hexadecimal text).
// A malformed or wrong-length value there is ignored in favour of the default.
//
// The values are never written to any log or shown; only the name of an ignored setting is reported.
class Secrets
{
public:
    enum { KeyLength = 16, ChainLength = 16, PatternLength = 64 };

    static constexpr const char* Organisation = "Zelvikon";
    static constexpr const char* Application = "Quenor";
    static constexpr const char* Group = "Security";

    // The built-in values only.
    Secrets();

    // The built-in values, overridden from the "Security" group of the given store.
    static Secrets FromSettings(QSettings& store);
    // The same from the shared store (Zelvikon/Quenor).
    static Secrets FromSettings();

    // The process's values: read from the shared store on first use, then kept for the process's life.
    // Thread-safe.
    static const Secrets& Current();

    // 16 bytes: the key of the link, also the second session key of the interfaces.
    QByteArray LinkKey() const { return m_linkKey; }
    // 16 bytes: the first session key of the interfaces and the key of the firmware blocks.
    QByteArray DeviceKey() const { return m_deviceKey; }
    // 16 bytes: the fixed chain used with every key.
    QByteArray Chain() const { return m_chain; }
    // 64 bytes: the challenge of the interface session handshake.
    QByteArray Pattern() const { return m_pattern; }

    // Bytes of a hexadecimal text of exactly `length` bytes (white space between digits allowed);
    // a null array when the text is anything else.
    static QByteArray ParseHex(const QString& text, int length);

private:
    QByteArray m_linkKey;
    QByteArray m_deviceKey;
    QByteArray m_chain;
    QByteArray m_pattern;
};
