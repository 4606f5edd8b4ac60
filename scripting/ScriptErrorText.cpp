/*
 * Builds translated error texts for script failures and syntax checks.
 */
#include "scripting/ScriptErrorText.h"

#include <QScriptSyntaxCheckResult>

QString ScriptErrorText::At(const QString& message, int line, int column)
{
    const bool withColumn = column >= 0;
    // The message goes in last, so a %1 inside it is not taken for a place marker.
    return tr("Error at %1%2%3: %4")
        .arg(line)
        .arg(withColumn ? QStringLiteral(",") : QString())
        .arg(withColumn ? QString::number(column) : QString())
        .arg(message);
}

QString ScriptErrorText::SyntaxErrorMessage(const QScriptSyntaxCheckResult& check)
{
    const QString reason = check.errorMessage().trimmed();
    return tr("Syntax error: %1").arg(reason.isEmpty() ? tr("the script is not valid ECMAScript") : reason);
}
