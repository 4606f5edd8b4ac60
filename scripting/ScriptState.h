#pragma once

#include <QMetaType>

// What a script page shows of its script.
enum ScriptState : int {
    ScriptIdle = 0,
    ScriptRunning = 1,
    ScriptPaused = 2,
    ScriptFinished = 3,
    ScriptError = 4
};

Q_DECLARE_METATYPE(ScriptState)
