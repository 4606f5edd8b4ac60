#pragma once

#include <QCoreApplication>
#include <QString>

class QScriptSyntaxCheckResult;

// The error texts of a script, as the page's status and the console of batch mode show them: "Error at
// 3,7: Syntax error: Expected `;'" for a script that does not parse, "Error at 12: ..." for one that
// ended with an uncaught error.
class ScriptErrorText
{
    Q_DECLARE_TR_FUNCTIONS(ScriptErrorText)

public:
    // "Error at 3,7: message", the column left out when it is negative.
    static QString At(const QString& message, int line, int column);
    // "Syntax error: " and the reason of the check. The parser gives none for many errors (an operator
    // where an operand belongs, a stray brace), so the text then says plainly that the script does not
    // parse instead of ending in the colon.
    static QString SyntaxErrorMessage(const QScriptSyntaxCheckResult& check);
};
