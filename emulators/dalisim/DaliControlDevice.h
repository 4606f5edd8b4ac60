#pragma once

#include "emulators/dalisim/DaliControlGear.h"
#include "emulators/dalisim/DaliMemoryBanks.h"

#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace DaliSim {

// Instance types of IEC 62386-103 input devices that the simulation offers.
enum InstanceType : quint8 { PushButton = 1, OccupancySensor = 3, LightSensor = 4 };

// Event schemes of SET EVENT SCHEME.
enum EventScheme : quint8 { SchemeInstance = 0, SchemeDevice = 1, SchemeDeviceInstance = 2, SchemeDeviceGroup = 3, SchemeInstanceGroup = 4 };

// One control device after IEC 62386-103 with input instances that send 24-bit event messages.
class DaliControlDevice
{
public:
    struct Instance {
        quint8 type = PushButton;
        bool enabled = true;
        quint8 scheme = SchemeInstance;
        quint8 priority = 4;
        quint8 primaryGroup = Mask;
        quint8 group1 = Mask;
        quint8 group2 = Mask;
        quint32 eventFilter = 0xFFFFFF;
        quint8 inputValue = 0;
    };
    struct Config {
        int shortAddress = -1;
        quint32 randomAddress = NoRandomAddress;
        std::vector<quint8> instanceTypes{PushButton};
        quint64 identification = 0;
        quint32 randomSeed = 1;
    };

    explicit DaliControlDevice(const Config& config);

    // Handles a 24-bit forward frame (not an event); returns the backward frame when the device answers.
    std::optional<quint8> HandleForward(quint32 frame, const FrameContext& context);
    // The event frame an instance sends for the event information (10 bits), or nothing when the
    // instance is disabled, filtered or the device is quiescent.
    std::optional<quint32> Event(int instance, quint16 eventInfo) const;
    // The power notification a device sends after the bus power came back.
    quint32 PowerNotification() const;

    int ShortAddress() const { return shortAddress; }
    quint32 RandomAddress() const { return addressing.Address(); }
    int InstanceCount() const { return int(instances.size()); }
    const Instance& InstanceAt(int i) const { return instances[size_t(i)]; }
    Instance& InstanceAt(int i) { return instances[size_t(i)]; }
    quint32 Groups() const { return groups; }
    bool Quiescent() const { return quiescent; }
    InitialisationState Initialisation() const { return addressing.State(); }
    std::optional<quint8> MemoryByte(int bank, int location) const { return memory.Byte(bank, location); }

private:
    bool IsAddressed(quint8 addressByte) const;
    std::optional<quint8> HandleDevice(quint8 opcode, const FrameContext& context);
    std::optional<quint8> HandleInstance(Instance& instance, quint8 opcode, const FrameContext& context);
    std::optional<quint8> HandleSpecial(quint8 opcode, quint8 data, const FrameContext& context);
    void ChangeShortAddress(quint8 data);

    int shortAddress;
    quint32 groups = 0;
    std::vector<Instance> instances;
    DaliMemoryBanks memory;
    std::array<quint8, 3> dtr{};
    bool quiescent = false;
    bool applicationControllerEnabled = false;
    bool powerCycleNotification = true;
    bool writeEnabled = false;
    bool resetState = true;
    DaliRandomAddressing addressing;
};

} // namespace DaliSim
