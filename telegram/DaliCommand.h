#pragma once

#include "telegram/DefinitionTypes.h"
#include "telegram/ParameterList.h"

#include <QMetaType>
#include <QString>
#include <atomic>
#include <memory>

namespace Definitions {

class DaliCommandTexts;

// Keeps the DaliCommandTexts of one record once made. A copy starts without them: the copied record may
// still be changed, as the loader and the tests do before any entry shows it.
class DaliCommandTextsHolder
{
public:
    DaliCommandTextsHolder() = default;
    DaliCommandTextsHolder(const DaliCommandTextsHolder&) {}
    DaliCommandTextsHolder& operator=(const DaliCommandTextsHolder&);
    ~DaliCommandTextsHolder();

    // Made by whichever thread asks first; threads asking at the same time may each make one, and all use
    // the one published first.
    const DaliCommandTexts& Get(const DaliCommand& command) const;

private:
    mutable std::atomic<const DaliCommandTexts*> m_texts{nullptr};
};

// One command, query, special command or event as the definition files declare it. Records are values:
// the command tables hold them and copy them on insertion; entries, docks and scripts keep plain
// pointers into the tables, which do not change after loading.
class DaliCommand
{
public:
    DaliCommand() = default;
    // The full form used by the loader; builds the parameter list from params.
    DaliCommand(const QString& name, const QString& name2, const QString& formatName,
                const QString& formatName2, const QString& address, const QString& command, int number,
                const QString& instance, int instanceType, const QString& description, CommandGroup* group,
                int type, int base, int standard, BytePattern* answerPattern, BytePattern* dtrPattern,
                BytePattern* dtr1Pattern, BytePattern* dtr2Pattern, BytePattern* commandPattern,
                BytePattern* addressPattern, BytePattern* op2Pattern, BytePattern* op3Pattern,
                const QString& params, const QString& op2, const QString& op3);
    // An event definition of DALI-2.
    DaliCommand(const QString& name, const QString& description, CommandGroup* group, BytePattern* infoPattern,
                int instanceType);

    // The name shown everywhere; alternative gives the older naming of the standard where there is one.
    QString DisplayName(bool alternative = false) const;
    // The name followed by the parameter tokens, for the definitions dock.
    QString NameWithParameters(bool html) const;
    // The frame layout as bit-pattern text, for the definitions dock.
    QString BitPattern() const;
    // What the column texts of every entry of this record share, made on first use. The record must not
    // change afterwards, as the tables' records do not once loaded.
    const DaliCommandTexts& Texts() const { return m_texts.Get(*this); }
    // Index 0 to 3 of the DALI-2 table that holds the record.
    int Namespace() const;
    int Op2Value() const;
    int Op3Value() const;
    // type, with Unknown replaced by the group's type.
    CommandType ResolvedType() const;
    // The key of the record in its table: the number, or a CommandKey for DALI-2 and DALI-FW records.
    quint32 Key() const;

    QString name;
    QString name2;
    QString formatName;
    QString formatName2;
    QString address;
    QString command;
    int number = 65535;
    QString instance;
    int base = -1;
    QString description;
    int type = Unknown;
    int standard = Standard::Dali;
    CommandGroup* group = nullptr;
    BytePattern* commandPattern = nullptr;
    BytePattern* addressPattern = nullptr;
    BytePattern* op2Pattern = nullptr;
    BytePattern* op3Pattern = nullptr;
    BytePattern* answerPattern = nullptr;
    BytePattern* dtrPattern = nullptr;
    BytePattern* dtr1Pattern = nullptr;
    BytePattern* dtr2Pattern = nullptr;
    BytePattern* infoPattern = nullptr;
    int instanceType = 0;
    int eventInfo = -1; // event definitions named for one value of the event information: that value
    CommandTable* table = nullptr; // event definitions only: the table that holds them
    QString params;
    std::shared_ptr<const ParameterList> parameterList;
    QString op2;
    QString op3;

private:
    DaliCommandTextsHolder m_texts;
};

} // namespace Definitions

Q_DECLARE_METATYPE(Definitions::DaliCommand*)
