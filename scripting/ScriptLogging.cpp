/*
 * Defines the logging category, with info as its lowest default level.
 */
#include "scripting/ScriptLogging.h"

Q_LOGGING_CATEGORY(lcScripting, "tarvex.scripting", QtInfoMsg)
