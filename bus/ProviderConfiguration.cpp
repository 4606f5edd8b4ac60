/*
 * Builds one prototype per provider kind, clones configured providers from them, and keeps which
 * of these is the bus interface in single and in multi mode. Settings flow through one path: a
 * load disconnects and replaces the configured list, picks the single provider, then sets mode and
 * active line; a save writes a snapshot of the same data. Import and export run that path on an
 * INI file, with a full check before an import. `stateMutex` guards `state` and is not recursive,
 * so providers are connected or disconnected and signals emitted only after it is released.
 * Initialize must come before a save or an export.
 */
#include "bus/ProviderConfiguration.h"

#include "bus/ForwardProvider.h"
#include "bus/ProviderDataRegistry.h"
#include "bus/ReceivedEntryQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

const QString GroupName = QStringLiteral("ProviderConfiguration");
// GroupName itself starts with this prefix, so child groups must be matched inside the GroupName
// group; at the top level the whole configuration would pass for a provider group.
const QString ProviderPrefix = QStringLiteral("Provider");

// The number after "Provider" in a provider group's name; -1 when the rest is no decimal number.
int ProviderGroupNumber(const QString& group)
{
    // The caller has already checked the prefix. The digit test refuses signs and spaces, which
    // toInt alone would let through: "Provider+3" gives -1, "Provider12" gives 12.
    const QStringRef rest = group.midRef(ProviderPrefix.size());
    if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit(); }))
        return -1;
    bool ok = false;
    const int number = rest.toInt(&ok);
    // A row of digits too large for an int fails here and counts as no number.
    return ok ? number : -1;
}

// The provider groups among the child groups, in the order in which they were saved: numbered groups by
// their number (a store lists Provider10 before Provider2), then any others in the store's order.
QStringList ProviderGroups(const QStringList& childGroups)
{
    QStringList groups;
    for (const QString& group : childGroups) {
        if (group.startsWith(ProviderPrefix))
            groups.append(group);
    }
    // Provider10, ProviderX, Provider2 become Provider2, Provider10, ProviderX. Groups without a
    // number compare as equal (-1 against -1), so only a stable sort keeps them in the store's
    // order.
    std::stable_sort(groups.begin(), groups.end(), [](const QString& a, const QString& b) {
        const int numberA = ProviderGroupNumber(a);
        const int numberB = ProviderGroupNumber(b);
        // Exactly one of the two has a number: the numbered one goes first. Comparing the numbers
        // alone would put -1 in front.
        if ((numberA < 0) != (numberB < 0))
            return numberB < 0;
        return numberA < numberB;
    });
    return groups;
}

// Values read from an INI file are text; other stores keep their types.
bool IsBoolValue(const QVariant& value)
{
    if (value.userType() == QMetaType::Bool)
        return true;
    if (value.userType() != QMetaType::QString)
        return false;
    // Other words must be refused, because QVariant::toBool takes nearly any non-empty text for
    // true: "no" or "off" would switch the setting on.
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("false") || text == QLatin1String("1")
           || text == QLatin1String("0");
}

// True only when the value is a whole number that was converted; `result` is meaningful only then.
// Text is read as decimal, so "7" gives 7 while "0x10" and "7.5" fail. Doubles and booleans are
// refused by their type.
bool IntValue(const QVariant& value, int* result)
{
    bool ok = false;
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        *result = value.toInt(&ok);
        return ok;
    case QMetaType::QString:
        *result = value.toString().trimmed().toInt(&ok, 10);
        return ok;
    default:
        return false;
    }
}

// Accepts 0 to MaxLine, both included: 0 is a valid stored value, as it stands for a provider
// without a line.
bool IsLineValue(const QVariant& value)
{
    int line = 0;
    return IntValue(value, &line) && line >= 0 && line <= ProviderConfiguration::MaxLine;
}

} // namespace

ProviderConfiguration::ProviderConfiguration() : ProviderConfiguration(ProviderKinds()) {}

ProviderConfiguration::ProviderConfiguration(const QList<ProviderFactory>& kinds)
    : kinds(kinds), entryQueue(std::make_shared<ReceivedEntryQueue>())
{
    // Made in the constructor, so GetForwardProvider returns a usable pointer before Initialize
    // has built any provider.
    forwardProvider = new ForwardProvider(this);
}

ProviderConfiguration::~ProviderConfiguration()
{
    // Readers leave the registry while the prototypes still exist, since TypeName() is asked of
    // each of them.
    for (DaliProvider* prototype : qAsConst(prototypes))
        ProviderDataRegistry::Instance().Unregister(prototype->TypeName());
    {
        // Emptied before the prototypes are deleted, so a lookup made during their destruction
        // finds no provider instead of one that is half gone.
        std::lock_guard<std::mutex> lock(stateMutex);
        state.configuredProviders.clear();
        state.singleProvider = nullptr;
    }
    offeredProviders.clear();
    // While the configuration is still whole: a provider may report its status as it goes.
    QList<DaliProvider*> doomed;
    // Swapped out first, so the member list is already empty if a provider's last status report
    // leads back into this object.
    doomed.swap(prototypes);
    qDeleteAll(doomed);
    delete forwardProvider;
}

void ProviderConfiguration::Initialize(QSettings* settings)
{
    // A second call must not hook the same prototypes again: each status change would then be
    // emitted twice.
    if (prototypes.isEmpty()) {
        CreatePrototypes();
        for (DaliProvider* prototype : qAsConst(prototypes)) {
            HookProvider(prototype);
            ProviderDataRegistry::Instance().Register(prototype);
        }
    }
    // Comes before LoadSettings, which accepts a selected provider only if it is among the offered
    // ones and falls back to the first of them.
    UpdateOfferedProviders();
    LoadSettings(settings);
    // Set after the load, so a save triggered during it writes nothing and cannot overwrite the
    // store with half-loaded values.
    initialized = true;
    emit initializationFinished();
}

// Empty factories and factories that return null are skipped. The order of `kinds` is kept, and it
// matters: the first prototype is the default single provider.
void ProviderConfiguration::CreatePrototypes()
{
    for (const ProviderFactory& kind : qAsConst(kinds)) {
        DaliProvider* prototype = kind ? kind(this) : nullptr;
        if (!prototype)
            continue;
        prototype->setParent(this);
        prototypes.append(prototype);
    }
}

// Call it once per provider, before the provider is connected, so that its entries have a queue to
// go to. Null is accepted, which lets callers pass on the result of a failed creation.
void ProviderConfiguration::HookProvider(DaliProvider* provider)
{
    if (!provider)
        return;
    provider->SetEntryQueue(entryQueue);
    // Direct, so the signal is emitted on the provider's own thread without waiting for an event
    // loop. Slots that touch the GUI therefore need a queued or automatic connection. Using `this`
    // as the context ends the link when either object is destroyed.
    connect(provider, &DaliProvider::ConnectionStatusChanged, this,
            [this, provider](DaliProvider::ConnectionStatus status) { emit ConnectionStatusChanged(provider, status); },
            Qt::DirectConnection);
    connect(provider, &DaliProvider::BusStatusChanged, this,
            [this, provider](DaliProvider::BusStatus status) { emit BusStatusChanged(provider, status); },
            Qt::DirectConnection);
}

DaliProvider* ProviderConfiguration::FindPrototype(const QString& typeName) const
{
    for (DaliProvider* prototype : prototypes) {
        if (prototype->TypeName() == typeName)
            return prototype;
    }
    return nullptr;
}

void ProviderConfiguration::LoadSettings(QSettings* settings)
{
    // Works on a copy of the list, so the lock is free while Disconnect runs; a status slot may
    // call a getter here that takes the lock.
    for (DaliProvider* provider : GetConfiguredProviders()) {
        if (provider->IsConnected())
            provider->Disconnect();
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.configuredProviders.clear();
    }

    // The prototypes read their settings from the level at which the store was handed in, so this
    // must happen before GroupName is entered.
    for (DaliProvider* prototype : qAsConst(prototypes))
        prototype->Load(settings);

    settings->beginGroup(GroupName);

    const QString selectedName = settings->value(QStringLiteral("SelectedProviderName"), QString()).toString();
    DaliProvider* selected = selectedName.isEmpty() ? nullptr : FindPrototype(selectedName);
    // An empty, unknown or no longer offered name falls back to the first offered provider. With
    // nothing offered, `selected` is null and the single provider stays as it is.
    if (!selected || !offeredProviders.contains(selected))
        selected = offeredProviders.isEmpty() ? nullptr : offeredProviders.first();
    if (selected && selected != SingleProvider())
        SetSingleProvider(selected);

    // Collected in a local list and published in one step below, so worker threads see the empty
    // list or the full one, not one that is still growing.
    QList<DaliProvider*> loaded;
    for (const QString& group : ProviderGroups(settings->childGroups())) {
        settings->beginGroup(group);
        const QString type = settings->value(QStringLiteral("Type"), QString()).toString();
        DaliProvider* prototype = FindPrototype(type);
        // Runs inside the provider's own group, so the prototype reads that provider's keys. A
        // group with an unknown type gives no instance and is passed over.
        DaliProvider* instance = prototype ? prototype->CreateFromSettings(settings) : nullptr;
        HookProvider(instance);
        if (instance) {
            loaded.append(instance);
            const int line = settings->value(QStringLiteral("Line"), 0).toInt();
            if (line != 0)
                instance->SetLine(line);
        }
        settings->endGroup();
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.configuredProviders = loaded;
    }

    // Needs the new list in place: once multi mode is on, CurrentProvider searches that list for
    // the active line.
    SetMultiMode(settings->value(QStringLiteral("MultiMode"), false).toBool());

    const int storedLine = settings->value(QStringLiteral("ActiveLine"), 0).toInt();
    // A stored line that no loaded provider sits on is ignored, and the active line keeps its
    // value.
    if (IsLineUsed(storedLine)) {
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            state.activeLine = storedLine;
        }
        emit activeLineChanged();
    }

    autoConnect = settings->value(QStringLiteral("AutoConnect"), true).toBool();
    settings->endGroup();
    UpdateOfferedProviders();
}

void ProviderConfiguration::SaveSettings(QSettings* settings)
{
    if (!initialized)
        return;
    for (DaliProvider* prototype : qAsConst(prototypes))
        prototype->Save(settings);

    // One snapshot serves the whole save, so mode, line and providers written to the store belong
    // together.
    const State current = Snapshot();
    settings->beginGroup(GroupName);
    settings->setValue(QStringLiteral("MultiMode"), current.multiMode);
    // In single mode this records whether the provider is connected at this moment, not the loaded
    // `autoConnect` flag: saved while disconnected, the next load gets false and
    // ConnectAutoConnectProviders does nothing. Multi mode stores true, because there each
    // provider has its own AutoConnect.
    settings->setValue(QStringLiteral("AutoConnect"),
                       current.multiMode || (current.singleProvider && current.singleProvider->IsConnected()));
    settings->setValue(QStringLiteral("ActiveLine"), current.activeLine);
    if (current.singleProvider)
        settings->setValue(QStringLiteral("SelectedProviderName"), current.singleProvider->TypeName());

    const QList<DaliProvider*>& configured = current.configuredProviders;
    const int count = configured.size();
    for (const QString& group : settings->childGroups()) {
        if (group.startsWith(ProviderPrefix) && std::max(ProviderGroupNumber(group), 0) >= count)
            settings->remove(group);
    }
    for (int k = 0; k < count; ++k) {
        DaliProvider* provider = configured.at(k);
        // Group names count from 1, so three providers become Provider1 to Provider3;
        // ProviderGroups restores this order on loading.
        settings->beginGroup(ProviderPrefix + QString::number(k + 1));
        settings->setValue(QStringLiteral("Type"), provider->TypeName());
        settings->setValue(QStringLiteral("Line"), provider->Line());
        provider->Save(settings);
        settings->endGroup();
    }
    settings->endGroup();
}

bool ProviderConfiguration::ImportFile(const QString& fileName, QString* errorMessage)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // Returns false so that a refusal can be reported and returned in one statement; a null
    // errorMessage is allowed.
    auto refuse = [errorMessage](const QString& message) {
        if (errorMessage)
            *errorMessage = message;
        return false;
    };
    const QFileInfo info(fileName);
    // Opened first: QSettings takes a file it cannot read for an empty configuration.
    QFile probe(fileName);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
        return refuse(tr("The file \"%1\" could not be read.").arg(shown));
    // Checked before QSettings parses the content. A file of exactly MaxImportFileSize bytes still
    // passes.
    if (info.size() > MaxImportFileSize)
        return refuse(tr("The file \"%1\" is too large to be a provider configuration.").arg(shown));
    probe.close();

    QSettings file(fileName, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return refuse(tr("The file \"%1\" is damaged and cannot be read as a provider configuration.").arg(shown));
    QString reason;
    // The last point at which the import can be refused: LoadSettings disconnects the configured
    // providers and replaces the list without a way back.
    if (!CheckImport(file, shown, &reason))
        return refuse(reason);
    LoadSettings(&file);
    return true;
}

// The message says what makes the file unfit.
bool ProviderConfiguration::CheckImport(QSettings& file, const QString& shown, QString* errorMessage) const
{
    auto refuse = [errorMessage](const QString& message) {
        *errorMessage = message;
        return false;
    };
    auto invalid = [&refuse, &shown](const QString& key) {
        return refuse(tr("The file \"%1\" holds an invalid value for \"%2\".").arg(shown, key));
    };
    // The type test comes first because QSettings returns an INI value with unquoted commas as a
    // string list, which cannot name a kind.
    auto isKnownKind = [this](const QVariant& value) {
        return value.userType() == QMetaType::QString && FindPrototype(value.toString());
    };
    auto unknownKind = [&refuse, &shown](const QVariant& value) {
        return refuse(tr("The file \"%1\" names the provider kind \"%2\", which this program does not have.")
                          .arg(shown, value.toString()));
    };
    auto checkAutoConnect = [&file](const QString& group) {
        const QString key = group + QStringLiteral("/AutoConnect");
        return !file.contains(key) || IsBoolValue(file.value(key));
    };

    // Read before beginGroup, since childGroups() lists only the groups below the current one.
    const QStringList topGroups = file.childGroups();
    if (!topGroups.contains(GroupName))
        return refuse(tr("The file \"%1\" is not a provider configuration.").arg(shown));
    for (DaliProvider* prototype : prototypes) {
        if (topGroups.contains(prototype->TypeName()) && !checkAutoConnect(prototype->TypeName()))
            return invalid(prototype->TypeName() + QStringLiteral("/AutoConnect"));
    }

    file.beginGroup(GroupName);
    // Leaves the group on every return path. ImportFile passes the same QSettings on to
    // LoadSettings, which would otherwise look for GroupName inside GroupName and find nothing.
    struct GroupGuard
    {
        QSettings& settings;
        ~GroupGuard() { settings.endGroup(); }
    } guard{file};

    for (const QString& key : {QStringLiteral("MultiMode"), QStringLiteral("AutoConnect")}) {
        if (file.contains(key) && !IsBoolValue(file.value(key)))
            return invalid(GroupName + '/' + key);
    }
    if (file.contains(QStringLiteral("ActiveLine")) && !IsLineValue(file.value(QStringLiteral("ActiveLine"))))
        return invalid(GroupName + QStringLiteral("/ActiveLine"));
    const QVariant selected = file.value(QStringLiteral("SelectedProviderName"));
    // An empty name is allowed: it means no selection, and loading then takes the first offered
    // provider.
    if (file.contains(QStringLiteral("SelectedProviderName")) && !selected.toString().isEmpty()
        && !isKnownKind(selected))
        return unknownKind(selected);

    // The same selection that LoadSettings uses, so exactly the groups that would be loaded are
    // counted and checked. 64 providers pass, 65 are refused.
    const QStringList groups = ProviderGroups(file.childGroups());
    if (groups.size() > MaxImportedProviders)
        return refuse(tr("The file \"%1\" holds more than %2 providers.")
                          .arg(shown, QString::number(MaxImportedProviders)));
    for (const QString& group : groups) {
        const QString path = GroupName + '/' + group + '/';
        const QVariant type = file.value(group + QStringLiteral("/Type"));
        if (!type.isValid() || type.toString().isEmpty())
            return invalid(path + QStringLiteral("Type"));
        if (!isKnownKind(type))
            return unknownKind(type);
        const QString lineKey = group + QStringLiteral("/Line");
        if (file.contains(lineKey) && !IsLineValue(file.value(lineKey)))
            return invalid(path + QStringLiteral("Line"));
        // Here a provider's own settings are looked up one level deeper, in a subgroup named after
        // its type.
        if (!checkAutoConnect(group + '/' + type.toString()))
            return invalid(path + type.toString() + QStringLiteral("/AutoConnect"));
    }
    return true;
}

bool ProviderConfiguration::ExportFile(const QString& fileName, QString* errorMessage)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // Tested before the file is touched: SaveSettings writes nothing at this stage, so the clear()
    // below would leave an existing file empty.
    if (!initialized) {
        if (errorMessage)
            *errorMessage = tr("The provider configuration is not set up yet, so \"%1\" was not written.").arg(shown);
        return false;
    }
    QSettings file(fileName, QSettings::IniFormat);
    file.clear();
    SaveSettings(&file);
    // QSettings writes lazily; only after sync() does status() tell whether the file could be
    // written.
    file.sync();
    if (file.status() != QSettings::NoError) {
        if (errorMessage)
            *errorMessage = tr("The provider configuration could not be written to \"%1\".").arg(shown);
        return false;
    }
    return true;
}

// In single mode the stored overall flag decides alone; in multi mode each provider's
// AutoConnect() must agree as well. Providers in a state other than NotConnected are left alone,
// so a connection being made is not started twice.
void ProviderConfiguration::ConnectAutoConnectProviders()
{
    if (!autoConnect)
        return;
    if (!IsMultiMode()) {
        DaliProvider* single = SingleProvider();
        if (single && single->GetConnectionStatus() == DaliProvider::NotConnected)
            single->Connect();
        return;
    }
    for (DaliProvider* provider : GetConfiguredProviders()) {
        if (provider->AutoConnect() && provider->GetConnectionStatus() == DaliProvider::NotConnected)
            provider->Connect();
    }
}

DaliProvider* ProviderConfiguration::CreateProvider(const QString& typeName, QString* failure)
{
    QString reason;
    DaliProvider* prototype = FindPrototype(typeName);
    DaliProvider* instance = nullptr;
    if (!prototype)
        reason = tr("This program has no provider of the kind \"%1\".").arg(typeName);
    else
        instance = prototype->CreateInstance(&reason);
    // An instance that did not start (a prototype that had started before, without its library) would
    // make a row that can never connect; it is refused as its prototype would be. No one has seen it yet.
    if (instance && !reason.isEmpty()) {
        delete instance;
        instance = nullptr;
    }
    // Hooked only after the refusal above, so a deleted instance has never been linked to the
    // queue or to the signals. For null this does nothing.
    HookProvider(instance);
    if (failure)
        *failure = reason;
    return instance;
}

IDaliCommunication* ProviderConfiguration::GetForwardProvider() const
{
    return forwardProvider;
}

QList<DaliProvider*> ProviderConfiguration::GetPrototypes() const
{
    return prototypes;
}

QList<DaliProvider*> ProviderConfiguration::GetOfferedProviders() const
{
    return offeredProviders;
}

// Returns a copy, so callers can loop over it and call providers without holding the lock, even
// while the list is being edited.
QList<DaliProvider*> ProviderConfiguration::GetConfiguredProviders() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return state.configuredProviders;
}

void ProviderConfiguration::UpdateOfferedProviders()
{
    offeredProviders = prototypes;
    emit listUpdated();
}

void ProviderConfiguration::NotifyListUpdated()
{
    emit listUpdated();
}

void ProviderConfiguration::AppendConfiguredProvider(DaliProvider* provider)
{
    if (!provider)
        return;
    std::lock_guard<std::mutex> lock(stateMutex);
    state.configuredProviders.append(provider);
}

// A null provider or an index outside the list changes nothing. The replaced provider is not
// deleted here.
void ProviderConfiguration::ReplaceConfiguredProvider(int index, DaliProvider* provider)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (provider && index >= 0 && index < state.configuredProviders.size())
        state.configuredProviders[index] = provider;
}

void ProviderConfiguration::RemoveConfiguredProvider(int index)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (index >= 0 && index < state.configuredProviders.size())
        state.configuredProviders.removeAt(index);
}

// `to` is the position after the move: moving 0 to 2 in A, B, C gives B, C, A. Both indexes must
// lie in the list, otherwise the call does nothing.
void ProviderConfiguration::MoveConfiguredProvider(int from, int to)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const int count = state.configuredProviders.size();
    if (from >= 0 && from < count && to >= 0 && to < count)
        state.configuredProviders.move(from, to);
}

ProviderConfiguration::State ProviderConfiguration::Snapshot() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return state;
}

bool ProviderConfiguration::IsMultiMode() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return state.multiMode;
}

void ProviderConfiguration::SetMultiMode(bool on)
{
    State before;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (state.multiMode == on)
            return;
        // The mode switches first and the old mode's providers are disconnected afterwards, from
        // this copy. New sends therefore already pick by the new mode when the disconnecting
        // starts.
        before = state;
        state.multiMode = on;
    }
    if (on) {
        if (before.singleProvider && before.singleProvider->IsConnected())
            before.singleProvider->Disconnect();
    } else {
        for (DaliProvider* provider : qAsConst(before.configuredProviders)) {
            if (provider->IsConnected())
                provider->Disconnect();
        }
    }
    emit multiModeChanged();
}

int ProviderConfiguration::ActiveLine() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return state.activeLine;
}

void ProviderConfiguration::SetActiveLine(int line)
{
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (state.activeLine == line)
            return;
        state.activeLine = line;
    }
    // Emitted after the lock is released: a directly connected slot that calls ActiveLine() would
    // otherwise deadlock.
    emit activeLineChanged();
}

DaliProvider* ProviderConfiguration::SingleProvider() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return state.singleProvider;
}

void ProviderConfiguration::SetSingleProvider(DaliProvider* provider)
{
    DaliProvider* old = SingleProvider();
    if (provider == old)
        return;
    if (old) {
        if (old->IsConnected())
            old->Disconnect();
        old->Deinitialize();
    }
    // Slots still get the old provider from SingleProvider(), but it is already disconnected and
    // deinitialized.
    emit singleProviderChanging(old, provider);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.singleProvider = provider;
    }
    // A failure shows when the user connects it.
    if (provider)
        provider->Initialize();
}

DaliProvider* ProviderConfiguration::CurrentProvider() const
{
    // Mode, active line and list are read under one lock, so they match each other. If several
    // providers share the active line, the first in list order is taken.
    std::lock_guard<std::mutex> lock(stateMutex);
    if (state.multiMode) {
        for (DaliProvider* provider : state.configuredProviders) {
            if (provider->Line() == state.activeLine)
                return provider;
        }
    }
    return state.singleProvider;
}

DaliProvider* ProviderConfiguration::GetProviderOfLine(int line) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // In single mode only the single provider can match, and only by its own line; the configured
    // list is not searched.
    if (!state.multiMode)
        return state.singleProvider && state.singleProvider->Line() == line ? state.singleProvider : nullptr;
    for (DaliProvider* provider : state.configuredProviders) {
        if (provider->Line() == line)
            return provider;
    }
    return nullptr;
}

// Looks at the configured list in either mode, unlike GetUsedLines, which returns nothing in
// single mode.
bool ProviderConfiguration::IsLineUsed(int line) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return std::any_of(state.configuredProviders.begin(), state.configuredProviders.end(),
                       [line](const DaliProvider* provider) { return provider->Line() == line; });
}

QList<int> ProviderConfiguration::GetUsedLines() const
{
    QList<int> lines;
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!state.multiMode)
        return lines;
    for (const DaliProvider* provider : state.configuredProviders) {
        if (provider->Line() != 0)
            lines.append(provider->Line());
    }
    return lines;
}

bool ProviderConfiguration::IsFrameTypeSupported(int frameKind) const
{
    // Taken as a snapshot so that the providers are asked without the lock being held.
    const State current = Snapshot();
    for (DaliProvider* provider : current.configuredProviders) {
        if (provider->IsFrameTypeSupported(frameKind))
            return true;
    }
    return !current.multiMode && current.singleProvider && current.singleProvider->IsFrameTypeSupported(frameKind);
}
