#pragma once

class DaliLogEntry;

// What the log-file reader, writer and the live log file need of the log model.
class IDaliLogFileModel
{
public:
    // Its children are the top-level rows in display order.
    virtual DaliLogEntry* RootEntry() = 0;
    // The model takes ownership.
    virtual void AddLoadedEntry(DaliLogEntry* entry) = 0;
    virtual void BeginLoad() = 0;
    // Also after a failed load.
    virtual void EndLoad() = 0;

protected:
    ~IDaliLogFileModel() = default;
};
