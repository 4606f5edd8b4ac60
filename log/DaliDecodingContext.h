#pragma once

#include <QMap>

#include <array>

class DaliCommandEntry;
class DaliParser;

// What the log knows of each bus line to decode its next frame: the DTR registers as last set, and the
// ENABLE DEVICE TYPE that makes the next application extended command one of that device type. The
// states live as long as the log; clearing it leaves them as they are.
//
// GUI thread only.
class DaliDecodingContext
{
public:
    // DTR0 to DTR2 as last set by 16-bit commands, then as last set by 24-bit commands.
    using DtrState = std::array<quint8, 6>;

    explicit DaliDecodingContext(DaliParser* parser) : parser(parser) {}
    // The states of every line; the copy looks its lines up afresh. A new log built from the states has
    // none of the rows, so it starts without a last repetition; a log that takes over the rows of
    // another (an assignment) takes its last repetition with them.
    DaliDecodingContext(const DaliDecodingContext& other) : parser(other.parser), dtrByLine(other.dtrByLine) {}
    DaliDecodingContext& operator=(const DaliDecodingContext& other)
    {
        parser = other.parser;
        dtrByLine = other.dtrByLine;
        lastDtrLine = -1;
        lastDtrState = nullptr;
        lastRepetition = other.lastRepetition;
        return *this;
    }

    DaliParser* Parser() const { return parser; }
    // Decodes the frame of a new row, tracks the DTRs of its line and decodes it again by device type
    // after ENABLE DEVICE TYPE, or as the repetition of such a command that is sent twice; previous is
    // the row before it when that is a command.
    void Decode(DaliCommandEntry* command, const DaliCommandEntry* previous);
    // Line 0 for entries without a bus line; all zero for a line never seen.
    DtrState DtrOfLine(int line) const { return dtrByLine.value(line); }

private:
    void TrackDtr(DaliCommandEntry* command);
    void DecodeByDeviceType(DaliCommandEntry* command, const DaliCommandEntry* previous);
    DtrState& DtrStateOf(int line);

    DaliParser* parser; // not owned
    QMap<int, DtrState> dtrByLine;
    int lastDtrLine = -1;
    DtrState* lastDtrState = nullptr; // into dtrByLine, whose nodes stay in place
    // The last row decoded as the repetition of a device type's command, compared only: a third
    // identical frame is no repetition of the repetition.
    const DaliCommandEntry* lastRepetition = nullptr;
};
