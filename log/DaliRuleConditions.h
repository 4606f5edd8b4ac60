#pragma once

#include "telegram/DaliLogEntry.h"

#include <QList>
#include <QPixmap>
#include <QRegularExpression>
#include <QString>

class DaliCommandEntry;

// What a rule, the find toolbar or a search over the log matches. A plain value: the rule nodes embed
// one, the find toolbar edits the find rule's one. Matching only reads the record, so the filter workers
// may share it while nobody edits it.
class DaliRuleConditions
{
public:
    // Each kind list lives in a struct of its own so that every list may name its "any" value Any;
    // the values are plain ints, as the record stores them.
    struct Standard {
        enum Value { Dali = 1, EDali = 2, Dali103 = 4, BackwardFrame = 8, Dali105 = 16 };
    };
    struct AddressType {
        enum Value { Any = 0, ShortAddress = 1, Group = 2, Broadcast = 3, BroadcastUnaddressed = 4, Special = 5 };
    };
    struct CommandType {
        enum Value {
            Any = 0,
            Command = 1,
            CommandGroup = 2,
            Special = 3,
            Query = 4,
            Configuration = 5,
            Event = 6,
            BackwardFrame = 7,
        };
    };
    struct EDaliClassType {
        enum Value { Any = 0, NoClass = 1, Class = 2, AllClasses = 3 };
    };
    struct InstanceAddressType {
        enum Value { Any = 0, Instance = 1, InstanceGroup = 2, InstanceType = 3, Device = 4, Broadcast = 5 };
    };
    struct InstanceFeatureType {
        enum Value { Any = 0, Feature = 1, NoFeature = 2 };
    };

    // One choice of a criteria menu of the rule editor and the find toolbar.
    struct TypeItem {
        int value;
        QString text;
        QPixmap icon;
    };

    // The column texts of one entry, built when a text test first asks for them and kept while one entry
    // is evaluated against many rules, so that each text is built once at most. With each text it keeps
    // the set of its characters (TextCharacters), which rules out most texts that cannot contain a
    // search text before they are searched; the characters the entry says its columns may hold, asked
    // once for all of them, rule out many columns before their texts are built at all.
    class EntryTexts
    {
    public:
        static constexpr int ColumnCount = DaliEntryColumn::SearchedColumnCount;

        explicit EntryTexts(const DaliLogEntry* entry) : m_entry(entry) {}
        const QString& Text(int column) { return (m_built >> column) & 1u ? m_texts[column] : BuildText(column); }
        quint64 CharacterSet(int column)
        {
            return (m_counted >> column) & 1u ? m_characters[column] : CountCharacters(column);
        }
        // Supersets of CharacterSet of every column, known without the texts, and all of them together.
        const quint64* Possible()
        {
            if (!m_asked)
                AskPossible();
            return m_possible;
        }
        quint64 PossibleInAny()
        {
            if (!m_asked)
                AskPossible();
            return m_possibleInAny;
        }

    private:
        const QString& BuildText(int column);
        quint64 CountCharacters(int column);
        void AskPossible();

        const DaliLogEntry* m_entry;
        QString m_texts[ColumnCount];
        // Each valid once its bit in m_built or m_counted is set, or m_asked.
        quint64 m_characters[ColumnCount];
        quint64 m_possible[ColumnCount];
        quint64 m_possibleInAny;
        unsigned m_built = 0;
        unsigned m_counted = 0;
        bool m_asked = false;
    };

    DaliRuleConditions() = default;

    bool Matches(const DaliCommandEntry* entry) const { return Matches(entry, nullptr); }
    bool Matches(const DaliCommandEntry* entry, EntryTexts* texts) const;
    bool MatchesText(const DaliLogEntry* entry, bool isCommand) const { return MatchesText(entry, isCommand, nullptr); }
    bool MatchesText(const DaliLogEntry* entry, bool isCommand, EntryTexts* texts) const;
    bool MatchesLine(const DaliLogEntry* entry) const;
    // The parts of Matches: the criteria of the frame other than lines and text (for a non-null entry),
    // and the search for a text that is not empty.
    bool MatchesFrame(const DaliCommandEntry* entry) const;
    bool TextFound(EntryTexts& texts) const;
    // Whether any criterion of the frame is set; an entry that is no command matches none.
    bool TestsFrame() const
    {
        return standards || addressType || commandType || eDaliClassType || instanceType || featureType;
    }

    void SetText(const QString& newText);
    void SetUseRegularExpression(bool on);
    void UpdateRegularExpression();
    // Folds the search text once for the many entries a rule snapshot matches; a later change of the
    // text through SetText undoes it, a direct change of the field must be followed by Prepare again.
    void Prepare();

    bool SetLines(const QString& text);
    QList<int> Lines() const { return lines; }
    QString LinesText() const;

    QString Description() const;

    static QList<TypeItem> StandardItems();
    static QList<TypeItem> AddressTypeItems();
    static QList<TypeItem> CommandTypeItems();
    static QList<TypeItem> InstanceAddressTypeItems();
    static QList<TypeItem> InstanceFeatureTypeItems();
    // The entry with the value, or the list's first entry when there is none. The reference points into
    // the list's shared data, which the built-in lists keep for the life of the program.
    static const TypeItem& FindTypeItem(const QList<TypeItem>& list, int value);
    static const QPixmap& AddressTypeIcon(int kind);
    static const QPixmap& CommandTypeIcon(int kind);
    static const QPixmap& InstanceAddressTypeIcon(int kind);
    static const QString& InstanceAddressTypeText(int kind);
    static const QString& InstanceFeatureTypeText(int kind);

    // The highest bus line number a line list may hold.
    static constexpr int MaxLine = 16;

    int mode = 0;
    int standards = 0;
    int addressType = AddressType::Any;
    int address = -1;
    int commandType = CommandType::Any;
    int command = -1;
    int eDaliClassType = EDaliClassType::Any;
    int eDaliClass = -1;
    int instanceType = InstanceAddressType::Any;
    int instance = -1;
    int featureType = InstanceFeatureType::Any;
    QString text;
    bool isRegularExpression = false;
    QList<int> lines;
    QRegularExpression regularExpression;

private:
    bool MatchesLineTag(quint16 lineTag) const;
    bool TextFoundIn(const QString& haystack) const;

    // Set by Prepare: the case-folded search text and the set of its characters (0 when the search
    // goes to Qt's own); empty when not prepared.
    QString m_foldedText;
    quint64 m_textCharacters = 0;
};
