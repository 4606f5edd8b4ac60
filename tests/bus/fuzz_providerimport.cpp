// Provider configuration files (.prc) come from outside: any file must be imported or refused with a
// reason without a crash, a hang or undefined behaviour. A refused file leaves the configuration as it
// was; an imported one stays within the bounds of the configuration, and exports to a file that imports
// again to the same lines.
//
// The kinds are the analyzer's own, except that nothing looks for interfaces when a kind is selected:
// that would start the interface server or open serial ports, neither of which the import reaches.
//
// With TARVEX_FUZZ_SEEDS set to a folder, the start writes provider configuration files there and the
// run ends; the fuzz script seeds an empty corpus with them.

#include "bus/DaliBusAccessDaliProvider.h"
#include "bus/DaliSciProvider.h"
#include "bus/PebraRemoteProvider.h"
#include "bus/ProviderConfiguration.h"
#include "tests/FuzzSeeds.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

template <class Kind>
class Quiet : public Kind
{
public:
    explicit Quiet(QObject* parent) : Kind(parent) {}
    bool Initialize() override { return true; }
    DaliProvider* Clone() override { return new Quiet(this); }
};

QList<ProviderFactory> Kinds()
{
    return {
        [](QObject* parent) -> DaliProvider* { return new Quiet<DaliBusAccessDaliProvider>(parent); },
        [](QObject* parent) -> DaliProvider* { return new Quiet<DaliSciProvider>(parent); },
        [](QObject* parent) -> DaliProvider* { return new Quiet<PebraRemoteProvider>(parent); },
    };
}

struct Configuration
{
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ProviderConfiguration configuration{Kinds()};

    Configuration() { configuration.Initialize(&settings); }
};

QList<int> LinesOf(const QList<DaliProvider*>& providers)
{
    QList<int> lines;
    for (const DaliProvider* provider : providers)
        lines.append(provider->Line());
    return lines;
}

void WriteSeeds(const QString& folder)
{
    Configuration made;
    ProviderConfiguration& configuration = made.configuration;
    int line = 0;
    for (const QString& kind : {QStringLiteral("SCIPlus"), QStringLiteral("pebra"),
                                QStringLiteral("DaliBusAccessDaliProvider"), QStringLiteral("SCIPlus")}) {
        DaliProvider* provider = configuration.CreateProvider(kind);
        if (!provider)
            std::abort();
        provider->SetLine(line += 3);
        configuration.AppendConfiguredProvider(provider);
    }
    configuration.NotifyListUpdated();
    configuration.SetMultiMode(true);
    configuration.SetActiveLine(6);
    QString message;
    if (!configuration.ExportFile(QDir(folder).filePath(QStringLiteral("lines.prc")), &message)
        || !WriteFuzzFile(QDir(folder).filePath(QStringLiteral("legacy.prc")),
                      "[SCIPlus]\nCOM=7\nAutoConnect=true\n"
                      "[ProviderConfiguration]\nMultiMode=true\nSelectedProviderName=SCIPlus\n"
                      "[ProviderConfiguration/Provider1]\nType=SCIPlus\nLine=2\n"
                      "[ProviderConfiguration/Provider1/SCIPlus]\nCOM=5\nPort=\n"))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The providers' tool-bar parts are widgets. The minimal platform, because the offscreen one leaves
    // its screen behind at exit, which the leak checker reports.
    qputenv("QT_QPA_PLATFORM", "minimal");
    static QApplication application(*argc, *argv);
    WriteSeedsWhenAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.prc"));
    if (!WriteFuzzFile(path, QByteArray(reinterpret_cast<const char*>(data), int(size))))
        std::abort();

    Configuration target;
    ProviderConfiguration& configuration = target.configuration;
    DaliProvider* const single = configuration.SingleProvider();
    QString message;
    if (!configuration.ImportFile(path, &message)) {
        if (message.isEmpty() || !configuration.GetConfiguredProviders().isEmpty() || configuration.IsMultiMode()
            || configuration.SingleProvider() != single)
            std::abort();
        return 0;
    }
    const QList<DaliProvider*> imported = configuration.GetConfiguredProviders();
    if (imported.size() > ProviderConfiguration::MaxImportedProviders || configuration.ActiveLine() < 0
        || configuration.ActiveLine() > ProviderConfiguration::MaxLine)
        std::abort();
    for (int line : LinesOf(imported)) {
        if (line < 0 || line > ProviderConfiguration::MaxLine)
            std::abort();
    }

    const QString exported = dir.filePath(QStringLiteral("exported.prc"));
    QFile::remove(exported);
    if (!configuration.ExportFile(exported, &message))
        std::abort();
    Configuration again;
    if (!again.configuration.ImportFile(exported, &message)
        || LinesOf(again.configuration.GetConfiguredProviders()) != LinesOf(imported)
        || again.configuration.IsMultiMode() != configuration.IsMultiMode()
        || again.configuration.ActiveLine() != configuration.ActiveLine())
        std::abort();
    return 0;
}
