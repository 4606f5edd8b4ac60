/*
 * Makes the tooltips, pixmaps and icon paths for the columns of a command entry, mostly from its
 * frame type, frame value and definition. The icon helpers first choose an Icon value, which
 * IconPath turns into a resource path and SharedPixmap into a picture, so both come from one
 * choice. The Column functions need the entry alone. ToolTip and Pixmap also take a model index,
 * because a query's data column depends on the entry that follows it. The path list and the
 * pixmaps are built on first use and then shared by all entries.
 */
#include "telegram/DaliCommandEntryToolTip.h"

#include "telegram/AddressByte.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/EventFrame.h"
#include "telegram/HexText.h"
#include "telegram/IEntryNavigator.h"
#include "telegram/IconProvider.h"
#include "telegram/InstanceByte.h"
#include "telegram/ParameterBlockHtml.h"

#include <QModelIndex>
#include <QObject>
#include <QPixmap>

#include <mutex>

namespace DaliCommandEntryToolTip {

namespace {

// The icons this family shows; names of the ":/Entries/" resources in the same order.
enum Icon {
    Backward, BackwardLater, Forward, Double, ForwardEDali, DoubleEDali, Forward103, Double103, Event103,
    Forward105, Double105, ForwardDsi, AddressSingle, AddressGroup, AddressBroadcast,
    AddressBroadcastUnaddressed, AddressSpecial, AddressBroadcastControlType, AddressInstance,
    AddressInstanceGroup, AddressInstanceType, AddressInstanceFeature, AddressInstanceGroupFeature,
    AddressInstanceTypeFeature, AddressInstanceBroadcast, AddressInstanceDeviceFeature,
    AddressFeatureBroadcast, AddressInstanceBroadcastFeature, AddressFeature, LightOn, LightOff,
    PowerCycle, DaliNo, DaliError, IconCount,
    // Equals IconCount, so it lies one past the last real icon: IconPath has an extra empty path
    // at that place and SharedPixmap must catch it before it indexes its arrays.
    NoIcon = IconCount
};

// The enum value is the index here, so a new icon needs its name at the same position. A missing
// name would still compile, shift the names behind the gap and leave a null pointer at the end.
const char* const iconNames[IconCount] = {
    "Backward", "BackwardLater", "Forward", "Double", "ForwardEDali", "DoubleEDali", "Forward103",
    "Double103", "Event103", "Forward105", "Double105", "ForwardDsi", "AddressSingle", "AddressGroup",
    "AddressBroadcast", "AddressBroadcastUnaddressed", "AddressSpecial", "AddressBroadcastControlType",
    "AddressInstance", "AddressInstanceGroup", "AddressInstanceType", "AddressInstanceFeature",
    "AddressInstanceGroupFeature", "AddressInstanceTypeFeature", "AddressInstanceBroadcast",
    "AddressInstanceDeviceFeature", "AddressFeatureBroadcast", "AddressInstanceBroadcastFeature",
    "AddressFeature", "LightOn", "LightOff", "PowerCycle", "DaliNo", "DaliError",
};

// Looks the path up by enum value in a list that is built on the first call. The reference points
// into that static list, so callers may keep it.
const QString& IconPath(Icon icon)
{
    static const QVector<QString> paths = [] {
        QVector<QString> list;
        list.reserve(IconCount + 1);
        for (const char* name : iconNames)
            list.append(QLatin1String(":/Entries/") + QLatin1String(name));
        // Lands at index IconCount, so NoIcon needs no check of its own and gives an empty path.
        list.append(QString()); // NoIcon
        return list;
    }();
    return paths[icon];
}

// Loaded on first use and kept for the process, so a trimmed pixmap cache never reloads them.
const QPixmap& SharedPixmap(Icon icon)
{
    // One flag per icon: showing one icon loads only that one, and threads that ask for the same
    // icon at once wait for a single load.
    static std::once_flag loaded[IconCount];
    static QPixmap pixmaps[IconCount];
    // Must come before the arrays are touched, since NoIcon would index one element behind their
    // end.
    if (icon >= IconCount)
        return IconProvider::NullPixmap();
    std::call_once(loaded[icon], [icon] { pixmaps[icon] = IconProvider::Instance().Pixmap(IconPath(icon)); });
    return pixmaps[icon];
}

// The name that FrameToolTip puts in front of "command". Raw bits count as custom only when a
// custom command matched; frame types without a case here, such as DsiFrame, give "Unknown".
QString StandardName(const DaliCommandEntry& entry)
{
    switch (entry.frameType) {
    case DaliForward:
        return QObject::tr("Dali", "DaliCommandEntry");
    case EDaliForward:
        return QObject::tr("eD", "DaliCommandEntry");
    case Dali2Forward:
        return QObject::tr("Dali 2", "DaliCommandEntry");
    case RawBits:
        if (entry.customCommand)
            return QObject::tr("Custom", "DaliCommandEntry");
        break;
    }
    return QObject::tr("Unknown", "DaliCommandEntry");
}

// Plain text with line breaks, not HTML. Answers get a heading without standard name or repetition
// note; the binary form follows for every frame type.
QString FrameToolTip(const DaliCommandEntry& entry)
{
    QString text;
    if (entry.frameType == BackwardFrame) {
        text = QStringLiteral("Backward frame\n");
    } else {
        const QString twice = entry.IsReceivedTwice() ? QObject::tr(" (received twice)", "DaliCommandEntry")
                                                      : QString();
        text = QObject::tr("%1 command%2\n", "DaliCommandEntry").arg(StandardName(entry), twice);
    }
    text.append(QObject::tr("Binary: %1", "DaliCommandEntry").arg(DaliCommandEntryText::BinaryText(entry)));
    return text;
}

// Reads the frame value in the DALI-2 layout, so the caller must have checked for Dali2Forward, as
// ColumnToolTip does. Events are handled first, because their bits 15..8 are not an instance byte.
QString InstanceToolTip(const DaliCommandEntry& entry)
{
    const quint32 frame = entry.frameValue;
    if (entry.IsEvent()) {
        // the reserved schemes carry no instance field
        if (DaliCommandEntryText::IsReservedEvent(entry))
            return QString();
        // Bits 14..10 hold the instance type or number, depending on the scheme. Frame 0x028C01
        // shifted by 10 is 0xA3, and the mask leaves 3.
        const int field = (frame >> 10) & 0x1F;
        switch (EventFrame::InstanceScheme(frame)) {
        case EventFrame::InstanceTypeScheme:
            return QObject::tr("Instance type %1", "DaliCommandEntry").arg(field);
        case EventFrame::InstanceNumberScheme:
            return QObject::tr("Instance number %1", "DaliCommandEntry").arg(field);
        default:
            return QString();
        }
    }
    const quint8 instance = quint8(frame >> 8);
    const AddressByte address = entry.GetAddressByte();
    // A special command has no instance byte; its middle byte is data. After address byte 0xC1
    // that byte is the command number, which AddressToolTip shows, so it is not repeated here.
    if (address.GetType() == AddressByte::Special) {
        if (address.value == 0xC1)
            return QString();
        return QObject::tr("Data: %1", "DaliCommandEntry").arg(HexText(instance, 2));
    }
    // The low five bits are the number, for example 5 for 0x85. Only the kinds that name one
    // instance, type or group use it; the broadcast, device and reserved kinds ignore it.
    const int number = instance & 0x1F;
    switch (InstanceByte::GetType(instance)) {
    case InstanceByte::InstanceNumber:
        return QObject::tr("Instance number %1", "DaliCommandEntry").arg(number);
    case InstanceByte::FeatureOnInstanceNumber:
        return QObject::tr("Feature on instance number %1", "DaliCommandEntry").arg(number);
    case InstanceByte::FeatureOnInstanceType:
        return QObject::tr("Feature on instance type %1", "DaliCommandEntry").arg(number);
    case InstanceByte::InstanceGroup:
        return QObject::tr("Instance group %1", "DaliCommandEntry").arg(number);
    case InstanceByte::FeatureOnInstanceGroup:
        return QObject::tr("Feature on instance group %1", "DaliCommandEntry").arg(number);
    case InstanceByte::InstanceType:
        return QObject::tr("Instance type %1", "DaliCommandEntry").arg(number);
    case InstanceByte::FeatureBroadcast:
        return QObject::tr("Feature broadcast", "DaliCommandEntry");
    case InstanceByte::FeatureOnDevice:
        return QObject::tr("Feature on device", "DaliCommandEntry");
    case InstanceByte::FeatureOnInstanceBroadcast:
        return QObject::tr("Feature on instance broadcast", "DaliCommandEntry");
    case InstanceByte::InstanceBroadcast:
        return QObject::tr("Instance broadcast", "DaliCommandEntry");
    case InstanceByte::Reserved:
        return QObject::tr("Reserved instance byte", "DaliCommandEntry");
    default:
        return QString();
    }
}

// Does not rule out events, whose bits 15..8 can look like a feature instance byte by chance. A
// caller that may get an event has to check IsEvent too, as NameIcon does.
bool HasFeatureInstance(const DaliCommandEntry& entry)
{
    return entry.frameType == Dali2Forward && InstanceByte::IsFeature(quint8(entry.frameValue >> 8));
}

// A definition wins over a custom command; only a frame with neither gets the text for
// unrecognized frames.
QString NameToolTip(const DaliCommandEntry& entry)
{
    if (const Definitions::DaliCommand* definition = entry.definition)
        return definition->description;
    if (const Definitions::CustomCommand* custom = entry.customCommand)
        return custom->name;
    return DaliCommandEntryText::UnrecognizedText(entry);
}

// The type field decides what the other fields mean, so the lines differ by type: 0 and 1 show an
// instance type, 3 a previous short address, 4 and 6 a feature type. Other types get no line for
// the value.
QString ManualConfigurationHtml(quint32 frame)
{
    const int type = EventFrame::ManualConfigurationType(frame);
    const int bitNumber = EventFrame::ManualConfigurationBitNumber(frame);
    const int value = EventFrame::ManualConfigurationValue(frame);
    QString text = QStringLiteral("<b>Manual configuration event (Feature 33)</b><br/>");
    text.append(QObject::tr("Type: %1<br/>", "DaliCommandEntry").arg(type));
    // Bit 6 set means that no address is given, shown as MASK; otherwise bits 5..0 are the
    // address. Low bits 0x05 show 5, and 0x45 shows MASK.
    text.append(QObject::tr("Short address: %1<br/>", "DaliCommandEntry")
                    .arg((frame & 0x40) ? QStringLiteral("MASK") : QString::number(frame & 0x3F)));
    if (type != 3)
        text.append(QObject::tr("Bit number of variable: %1<br/>", "DaliCommandEntry").arg(bitNumber));
    if (type == 0 || type == 1)
        text.append(QObject::tr("Instance type: %1<br/>", "DaliCommandEntry").arg(value));
    else if (type == 3)
        text.append(QObject::tr("Previous short address: %1<br/>", "DaliCommandEntry").arg(value));
    else if (type == 4 || type == 6)
        text.append(QObject::tr("Feature type: %1<br/>", "DaliCommandEntry").arg(value));
    return text;
}

// Manual configuration events have a fixed layout and are explained without a definition's
// pattern. Any other event gets one block for each candidate definition that has an info pattern,
// and an empty text when none has.
QString EventToolTip(const DaliCommandEntry& entry)
{
    const quint32 frame = entry.frameValue;
    if (DaliCommandEntryText::IsManualConfiguration(entry))
        return ManualConfigurationHtml(frame);
    const QVector<const Definitions::DaliCommand*> candidates = DaliCommandEntryText::EventCandidates(entry);
    // Counted before candidates without a pattern are skipped, so a single remaining block still
    // says which instance type it belongs to.
    const bool several = candidates.size() > 1;
    // A power notification uses 13 bits of information, any other event 10. Frame 0x028C01 gives
    // 0x001, because the bits above bit 9 belong to the scheme and instance fields.
    const quint16 info =
        quint16(DaliCommandEntryText::IsPowerNotification(entry) ? frame & 0x1FFF : frame & 0x3FF);
    QStringList blocks;
    for (const Definitions::DaliCommand* candidate : candidates) {
        const Definitions::BytePattern* pattern = candidate->infoPattern;
        if (!pattern || pattern->pattern.isEmpty())
            continue;
        const QString prefix = several
            ? QObject::tr("<b>Instance type %1:</b><br/>", "DaliCommandEntry").arg(candidate->instanceType)
            : QString();
        blocks.append(ParameterBlockHtml(info, pattern, prefix));
    }
    return blocks.join(QLatin1String("<br/>"));
}

// Tells whether a byte's layout is worth a block of its own. A single parameter without named
// values is just a number, which the line that DataToolTip adds already shows; a pattern without
// parameters explains nothing.
bool ExplainsSingleParameter(const Definitions::BytePattern* pattern)
{
    return pattern->parameters.size() > 1
        || (pattern->parameters.size() == 1 && !pattern->parameters.first()->values.isEmpty());
}

// The order of the checks matters: custom commands have no definition to ask, queries answer
// before their parameters are looked at, and events are explained by their info bits instead of a
// parameter list.
QString DataToolTip(const DaliCommandEntry& entry)
{
    const Definitions::DaliCommand* definition = entry.definition;
    if (!definition) {
        const Definitions::CustomCommand* custom = entry.customCommand;
        if (custom && custom->definition)
            return ParameterBlockHtml(entry.RawBitsValue(), custom->definition, QString());
        return QString();
    }
    // The answer for a caller without a model index. ToolTip handles queries itself and replaces
    // this text with the state of the actual answer.
    if (definition->ResolvedType() == Definitions::Query)
        return QObject::tr("Dali NO", "DaliCommandEntry");
    if (entry.IsEvent())
        return EventToolTip(entry);
    const Definitions::ParameterList* list = definition->parameterList.get();
    if (!list)
        return QString();
    QStringList pieces;
    for (const Definitions::ParameterReference& reference : list->references) {
        const quint8 value = reference.ByteValue(&entry);
        // The block is optional, but the line with the raw value is added for every reference. A
        // value of 10 ends in "= 0x0a (10)".
        QString piece;
        if (reference.pattern && ExplainsSingleParameter(reference.pattern))
            piece = ParameterBlockHtml(value, reference.pattern, QString());
        piece.append(QStringLiteral("%1 (%2) = 0x%3 (%4)")
                         .arg(reference.label, reference.byteLabel)
                         .arg(value, 2, 16, QLatin1Char('0'))
                         .arg(value));
        pieces.append(piece);
    }
    // References that are not separate are bytes of one larger number, so the total follows the
    // single bytes.
    if (!list->separate) {
        // four joined bytes use all 32 bits; read as int they would show a minus sign
        const quint32 joined = quint32(list->JoinedValue(&entry));
        // Two hexadecimal digits per reference keep leading zeros: two bytes that join to 500 show
        // as 0x01f4 (500).
        pieces.append(QStringLiteral("%1 = 0x%2 (%3)")
                          .arg(definition->params)
                          .arg(joined, 2 * list->references.size(), 16, QLatin1Char('0'))
                          .arg(joined));
    }
    return pieces.join(QLatin1String("<br/>"));
}

// True only with a definition, so callers may use entry.definition without a null check after it.
// ToolTip relies on this.
bool IsQuery(const DaliCommandEntry& entry)
{
    const Definitions::DaliCommand* definition = entry.definition;
    return definition && definition->ResolvedType() == Definitions::Query;
}

// Commands have a second icon for frames received twice. Events, answers and DSI frames have one
// icon each, whether repeated or not.
Icon FrameIcon(const DaliCommandEntry& entry)
{
    switch (entry.frameType) {
    case BackwardFrame:
        return Backward;
    case DaliForward:
        return entry.IsReceivedTwice() ? Double : Forward;
    case EDaliForward:
        return entry.IsReceivedTwice() ? DoubleEDali : ForwardEDali;
    case Dali2Forward:
        if (entry.IsEvent())
            return Event103;
        return entry.IsReceivedTwice() ? Double103 : Forward103;
    case DaliFwForward:
        return entry.IsReceivedTwice() ? Double105 : Forward105;
    case DsiFrame:
        return ForwardDsi;
    default:
        return NoIcon;
    }
}

// Follows the same address kinds as AddressToolTip. Frames without an address and reserved
// addresses get no icon.
Icon AddressIcon(const DaliCommandEntry& entry)
{
    const int type = entry.frameType;
    if (type == BackwardFrame || type == InvalidFrame || type == RawBits)
        return NoIcon;
    // Has to precede AddressOf: here the address byte holds a control type and must not be shown
    // as an ordinary address.
    if (entry.IsEDaliControlTypeBroadcast())
        return AddressBroadcastControlType;
    switch (DaliCommandEntryText::AddressOf(entry).kind) {
    case DaliCommandEntryText::FrameAddress::ShortAddress:
        return AddressSingle;
    case DaliCommandEntryText::FrameAddress::Group:
        return AddressGroup;
    case DaliCommandEntryText::FrameAddress::Broadcast:
        return AddressBroadcast;
    case DaliCommandEntryText::FrameAddress::BroadcastUnaddressed:
        return AddressBroadcastUnaddressed;
    case DaliCommandEntryText::FrameAddress::Special:
        return AddressSpecial;
    case DaliCommandEntryText::FrameAddress::InstanceType:
        return AddressInstanceType;
    case DaliCommandEntryText::FrameAddress::InstanceGroup:
        return AddressInstanceGroup;
    default:
        return NoIcon;
    }
}

// Takes the same decisions as InstanceToolTip and should change together with it. It checks the
// frame type itself, since ColumnIcon calls it for every frame type.
Icon InstanceIcon(const DaliCommandEntry& entry)
{
    if (entry.frameType != Dali2Forward)
        return NoIcon;
    const quint32 frame = entry.frameValue;
    if (entry.IsEvent()) {
        // the reserved schemes carry no instance field
        if (DaliCommandEntryText::IsReservedEvent(entry))
            return NoIcon;
        switch (EventFrame::InstanceScheme(frame)) {
        case EventFrame::InstanceTypeScheme:
            return AddressInstanceType;
        case EventFrame::InstanceNumberScheme:
            return AddressInstance;
        default:
            return NoIcon;
        }
    }
    // The middle byte of a special command is not an instance byte, so classifying it below would
    // show a wrong icon.
    if (entry.GetAddressByte().GetType() == AddressByte::Special)
        return NoIcon;
    switch (InstanceByte::GetType(quint8(frame >> 8))) {
    case InstanceByte::InstanceNumber:
        return AddressInstance;
    case InstanceByte::FeatureOnInstanceNumber:
        return AddressInstanceFeature;
    case InstanceByte::FeatureOnInstanceType:
        return AddressInstanceTypeFeature;
    case InstanceByte::InstanceGroup:
        return AddressInstanceGroup;
    case InstanceByte::FeatureOnInstanceGroup:
        return AddressInstanceGroupFeature;
    case InstanceByte::InstanceType:
        return AddressInstanceType;
    case InstanceByte::FeatureBroadcast:
        return AddressFeatureBroadcast;
    case InstanceByte::FeatureOnDevice:
        return AddressInstanceDeviceFeature;
    case InstanceByte::FeatureOnInstanceBroadcast:
        return AddressInstanceBroadcastFeature;
    case InstanceByte::InstanceBroadcast:
        return AddressInstanceBroadcast;
    default:
        return NoIcon;
    }
}

// DSI levels and power notifications have icons of their own; every other decoded command shows the
// icon of its icon mapping.
bool ShowsMappedIcon(const DaliCommandEntry& entry)
{
    // Either the pixmap or the path is enough. ColumnPixmap and ColumnIconPath must each cope with
    // the one they need being unset.
    return entry.frameType != DsiFrame && !DaliCommandEntryText::IsPowerNotification(entry)
        && (entry.iconPixmap || !entry.iconPath.isEmpty());
}

// The name column's icon when it shows no mapped icon.
Icon NameIcon(const DaliCommandEntry& entry)
{
    // The level is the low byte of the frame: 0 shows the light off, 1 to 255 show it on.
    if (entry.frameType == DsiFrame)
        return quint8(entry.frameValue) == 0 ? LightOff : LightOn;
    if (DaliCommandEntryText::IsPowerNotification(entry))
        return PowerCycle;
    // The event check is needed because HasFeatureInstance looks at bits that mean something else
    // in an event.
    if (HasFeatureInstance(entry) && !entry.IsEvent())
        return AddressFeature;
    return NoIcon;
}

// Covers the columns whose icon depends on the frame's structure. The name column and a query's
// data column are decided by the callers, so they end in NoIcon here.
Icon ColumnIcon(const DaliCommandEntry& entry, int column)
{
    switch (column) {
    case DaliEntryColumn::Entry:
        return FrameIcon(entry);
    case DaliEntryColumn::Address:
        return AddressIcon(entry);
    case DaliEntryColumn::Instance:
        return InstanceIcon(entry);
    default:
        return NoIcon;
    }
}

// The first parameter of the answer layout that has a value for "no answer", as "parameter: value".
QString NoAnswerText(const Definitions::BytePattern* answerPattern)
{
    // Searches parameters and their values in the stored order and stops at the first match. A
    // query without an answer layout, or with no such value in it, falls back to "Dali NO".
    if (answerPattern) {
        for (const Definitions::Parameter* parameter : answerPattern->parameters) {
            for (const Definitions::ParameterValue* value : parameter->values) {
                if (value->noAnswer)
                    return parameter->name + QLatin1String(": ") + value->name;
            }
        }
    }
    return QObject::tr("Dali NO", "DaliCommandEntry");
}

// The entry that follows a query on its line, when it is a command entry.
const DaliCommandEntry* FollowingCommand(const DaliCommandEntry& entry, const QModelIndex& index)
{
    // Without a navigator the following entry cannot be found, which QueryAnswerState then treats
    // as a missing answer.
    IEntryNavigator* navigator = entry.navigator;
    if (!navigator)
        return nullptr;
    const DaliLogEntry* next = navigator->NextEntry(index, &entry);
    // The cast below is unchecked, so IsCommand has to confirm the entry's type first.
    if (!next || !next->IsCommand())
        return nullptr;
    return static_cast<const DaliCommandEntry*>(next);
}

// Missing is also the result when nothing follows, no navigator is set, or the next entry is
// something other than an answer.
enum class AnswerState { Follows, Invalid, Missing };

// Looks at the directly following entry only. Another command in between means that the query got
// no answer.
AnswerState QueryAnswerState(const DaliCommandEntry& entry, const QModelIndex& index)
{
    const DaliCommandEntry* next = FollowingCommand(entry, index);
    if (next && next->frameType == BackwardFrame)
        return AnswerState::Follows;
    // An invalid frame counts as a broken answer only when its error belongs to the answer window;
    // other invalid frames leave the answer missing.
    if (next && next->frameType == InvalidFrame && next->IsAnswerWindowError())
        return AnswerState::Invalid;
    return AnswerState::Missing;
}

} // namespace

// Turns the kind from AddressOf into words. Raw and invalid frames leave early; answers have kind
// None and end with an empty text in the default case.
QString AddressToolTip(const DaliCommandEntry& entry)
{
    using DaliCommandEntryText::FrameAddress;
    const int type = entry.frameType;
    if (type == InvalidFrame || type == RawBits)
        return QString();
    // Only eDALI texts end with a line break. For other frame types the placeholder is filled with
    // an empty string.
    const QString lineBreak = type == EDaliForward ? QStringLiteral("\n") : QString();
    // the address byte of a control type broadcast names the control type, as the column and icon show
    if (entry.IsEDaliControlTypeBroadcast())
        return QObject::tr("Control type %1%2", "DaliCommandEntry").arg(entry.GetAddressByte().value).arg(lineBreak);
    const FrameAddress address = DaliCommandEntryText::AddressOf(entry);
    switch (address.kind) {
    case FrameAddress::ShortAddress:
        // The group is -1 except for a power notification with a valid one, so this text appears
        // only when both the short address and the group are known.
        if (address.lowestGroup >= 0)
            return QObject::tr("Short address %1, lowest device group %2", "DaliCommandEntry")
                .arg(address.number)
                .arg(address.lowestGroup);
        // The empty string fills the last placeholder; without it "%3" would stay visible in the
        // tooltip. The cases below do the same.
        return QObject::tr("Short address %1%2%3", "DaliCommandEntry").arg(address.number).arg(lineBreak, QString());
    case FrameAddress::Group:
        return QObject::tr("Group %1%2%3", "DaliCommandEntry").arg(address.number).arg(lineBreak, QString());
    case FrameAddress::Broadcast:
        return QObject::tr("Broadcast%1%2", "DaliCommandEntry").arg(lineBreak, QString());
    case FrameAddress::BroadcastUnaddressed:
        return QObject::tr("Broadcast unaddressed%1%2", "DaliCommandEntry").arg(lineBreak, QString());
    case FrameAddress::Special:
        // For 0xC1 the number is the instance byte, that is the command within namespace 0. For
        // the other special address bytes it is the special number itself.
        if (type == Dali2Forward && entry.GetAddressByte().value == 0xC1)
            return QObject::tr("Special command namespace 0 command %1%2%3", "DaliCommandEntry")
                .arg(address.number)
                .arg(lineBreak, QString());
        if (type == Dali2Forward)
            return QObject::tr("Special command namespace %1%2%3", "DaliCommandEntry")
                .arg(address.number)
                .arg(lineBreak, QString());
        return QObject::tr("Special command %1%2%3", "DaliCommandEntry").arg(address.number).arg(lineBreak, QString());
    case FrameAddress::InstanceType:
        return QObject::tr("Instance type %1", "DaliCommandEntry").arg(address.number);
    case FrameAddress::InstanceGroup:
        return QObject::tr("Instance group %1", "DaliCommandEntry").arg(address.number);
    case FrameAddress::Reserved:
        // Three things can be reserved, and they are told apart in this order: the event scheme,
        // then the address byte, and what remains is the instance byte.
        if (DaliCommandEntryText::IsReservedEvent(entry))
            return QObject::tr("Reserved event scheme", "DaliCommandEntry");
        if (entry.GetAddressByte().GetType() == AddressByte::Invalid)
            return QObject::tr("Reserved address byte %1%2", "DaliCommandEntry")
                .arg(HexText(entry.GetAddressByte().value, 2), lineBreak);
        return QObject::tr("Reserved instance byte %1", "DaliCommandEntry").arg(HexText(quint8(entry.frameValue >> 8), 2));
    default:
        // A power notification without valid fields has kind None like an answer, but it gets a
        // text that says what is absent.
        if (DaliCommandEntryText::IsPowerNotification(entry))
            return QObject::tr("No short address and no device group", "DaliCommandEntry");
        return QString();
    }
}

// The address column has no case and gives an empty text; its tooltip comes from AddressToolTip.
QString ColumnToolTip(const DaliCommandEntry& entry, int column)
{
    switch (column) {
    case DaliEntryColumn::Entry:
        return FrameToolTip(entry);
    case DaliEntryColumn::Instance:
        return entry.frameType == Dali2Forward ? InstanceToolTip(entry) : QString();
    case DaliEntryColumn::Name:
        return NameToolTip(entry);
    case DaliEntryColumn::AdditionalData:
        return DataToolTip(entry);
    default:
        return QString();
    }
}

// Returns a reference to a pixmap that is shared or held by the entry, never to a local, so no
// picture is copied.
const QPixmap& ColumnPixmap(const DaliCommandEntry& entry, int column)
{
    if (column == DaliEntryColumn::Name) {
        if (entry.frameType == BackwardFrame)
            return SharedPixmap(Backward);
        // A mapped icon known only by its path gives the null pixmap here, and NameIcon is not
        // used as a substitute.
        if (ShowsMappedIcon(entry))
            return entry.iconPixmap ? *entry.iconPixmap : IconProvider::NullPixmap();
        return SharedPixmap(NameIcon(entry));
    }
    // Answers carry no address or instance, so apart from the name column only the entry column
    // has an icon.
    if (entry.frameType == BackwardFrame && column != DaliEntryColumn::Entry)
        return IconProvider::NullPixmap();
    return SharedPixmap(ColumnIcon(entry, column));
}

// Goes through the same choices as ColumnPixmap for entry, address and instance, but gives a
// resource path.
QString ColumnIconPath(const DaliCommandEntry& entry, int column)
{
    if (entry.frameType == BackwardFrame && column != DaliEntryColumn::Entry)
        return QString();
    if (column == DaliEntryColumn::Name) {
        return ShowsMappedIcon(entry) ? entry.iconPath : IconPath(NameIcon(entry));
    }
    // Without an index the next entry is unknown, so each query gets the "no" icon; Pixmap shows
    // the real answer state.
    if (column == DaliEntryColumn::AdditionalData)
        return IsQuery(entry) ? IconPath(DaliNo) : QString();
    return IconPath(ColumnIcon(entry, column));
}

// Other columns and entries go through the entry's own slot. Only a query's data column looks at
// the following entry, so its text can change when an answer is added to the log.
QString ToolTip(const DaliCommandEntry& entry, const QModelIndex& index)
{
    if (index.column() != DaliEntryColumn::AdditionalData || !IsQuery(entry))
        return entry.ColumnToolTip(index.column());
    switch (QueryAnswerState(entry, index)) {
    case AnswerState::Follows:
        return QObject::tr("BWF follows", "DaliCommandEntry");
    case AnswerState::Invalid:
        return QObject::tr("Invalid BWF", "DaliCommandEntry");
    default:
        // The definition is not null here, because IsQuery has already required it. Its answer
        // pattern may be null, which NoAnswerText handles.
        return NoAnswerText(entry.definition->answerPattern);
    }
}

// Uses the same condition and the same three states as ToolTip, so that icon and tooltip agree.
// Change both together.
const QPixmap& Pixmap(const DaliCommandEntry& entry, const QModelIndex& index)
{
    if (index.column() != DaliEntryColumn::AdditionalData || !IsQuery(entry))
        return entry.ColumnPixmap(index.column());
    switch (QueryAnswerState(entry, index)) {
    case AnswerState::Follows:
        return SharedPixmap(BackwardLater);
    case AnswerState::Invalid:
        return SharedPixmap(DaliError);
    default:
        return SharedPixmap(DaliNo);
    }
}

} // namespace DaliCommandEntryToolTip
