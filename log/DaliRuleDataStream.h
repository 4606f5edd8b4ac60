#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>

class DaliRule;
class DaliRuleConditions;

// The stream of rules files and rule drag data. It carries the version of the rule format in force: the
// version written (always the current one), or the version read from a file's header. The stream's own
// version and byte order stay at the library's defaults.
//
// Rules files and drag payloads come from outside: the reader stops at the first stream error, refuses
// child and line counts that the remaining bytes cannot hold, and refuses trees nested deeper than
// MaxDepth. What was read before the fault is kept in the node.
class DaliRuleDataStream : public QDataStream
{
public:
    enum HeaderResult {
        HeaderAccepted = 0,
        HeaderVersionTooNew = 1,
        HeaderWrongMagic = 2,
        HeaderDamaged = 3,
    };

    static constexpr int CurrentVersion = 3;
    static constexpr int MaxDepth = 64;

    explicit DaliRuleDataStream(QIODevice* device);
    DaliRuleDataStream(QByteArray* data, QIODevice::OpenMode mode);
    explicit DaliRuleDataStream(const QByteArray& data);
    virtual ~DaliRuleDataStream();

    int RuleVersion() const { return m_ruleVersion; }
    void SetRuleVersion(int version) { m_ruleVersion = version; }

    int ReadHeader();
    void WriteHeader();

    static const QString& Magic();
    static const QString& RuleMimeType();
    static const QString& RuleTypeMimeType();

    // Marks the stream damaged when fewer than count items of itemSize bytes are left to read.
    bool CheckCount(qint64 count, qint64 itemSize);

private:
    friend DaliRuleDataStream& operator>>(DaliRuleDataStream& stream, DaliRule* rule);

    int m_ruleVersion = CurrentVersion;
    int m_depth = 0;
};

DaliRuleDataStream& operator<<(DaliRuleDataStream& stream, const DaliRuleConditions& conditions);
DaliRuleDataStream& operator>>(DaliRuleDataStream& stream, DaliRuleConditions& conditions);
DaliRuleDataStream& operator<<(DaliRuleDataStream& stream, const DaliRule* rule);
DaliRuleDataStream& operator>>(DaliRuleDataStream& stream, DaliRule* rule);
