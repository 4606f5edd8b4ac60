#pragma once

#include "../bus/EndToEndHelpers.h"

#include "app/ProductInfo.h"

#include <QByteArray>
#include <QProcess>
#include <QSettings>

// Helpers of the tests that run the real Tarvex in batch mode on the real pebra-emulator.

// How one run of Tarvex --execute ended.
struct BatchOutcome
{
    bool ended = false; // within two minutes
    int exitCode = -1;  // -1 when it did not end normally
    QByteArray output;
    QByteArray errors;
};

inline BatchOutcome ExecuteScript(const QProcessEnvironment& environment, const QString& script)
{
    BatchOutcome outcome;
    QProcess analyzer;
    analyzer.setProcessEnvironment(environment);
    analyzer.start(Binary(QStringLiteral("app/Tarvex")), {QStringLiteral("--execute"), script});
    if (!analyzer.waitForStarted(10000))
        return outcome;
    outcome.ended = analyzer.waitForFinished(120000);
    if (!outcome.ended) {
        analyzer.kill();
        analyzer.waitForFinished(5000);
    }
    outcome.exitCode = outcome.ended && analyzer.exitStatus() == QProcess::NormalExit ? analyzer.exitCode() : -1;
    outcome.output = analyzer.readAllStandardOutput();
    outcome.errors = analyzer.readAllStandardError();
    return outcome;
}

// The analyzer's store selects the USB interface on the emulator's interface PB000001 and connects at
// start, without the change log of a first start.
inline void ConnectAnalyzerAtStart()
{
    QSettings settings(ProductInfo::OrganizationName(), ProductInfo::ApplicationName());
    settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
    settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("pebra"));
    settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
    settings.setValue(QStringLiteral("pebra/Port"), QStringLiteral("PB000001"));
}
