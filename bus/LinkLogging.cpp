/*
 * Defines the link's log category, with info as its lowest level.
 */
#include "bus/LinkLogging.h"

Q_LOGGING_CATEGORY(lcLink, "tarvex.link", QtInfoMsg)
