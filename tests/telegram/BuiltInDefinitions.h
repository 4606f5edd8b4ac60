#pragma once

#include "telegram/DaliParser.h"

#include <QCoreApplication>

// The built-in definitions, loaded once for the test program.
inline DaliParser& BuiltIn()
{
    static DaliParser* parser = [] {
        auto* loaded = new DaliParser(qApp);
        loaded->LoadDefinitions();
        return loaded;
    }();
    return *parser;
}
