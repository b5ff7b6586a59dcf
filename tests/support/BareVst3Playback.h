#pragma once

// A module's processor played the way a bare VST3 host plays it, through the SDK's interfaces
// alone: processor and controller created from the factory and connected to each other, the
// buses set up, blocks of audio with note events, and MIDI controllers and pitch bend sent as the
// parameter changes the controller's MIDI mapping names. No framework code.

#include "tests/support/BareVst3Host.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace vornhost
{

// The note events of one block.
class EventList final : public HostObject<Vst::IEventList>
{
public:
    explicit EventList (size_t capacity) : HostObject (Vst::IEventList_iid) { events.reserve (capacity); }

    void clear() { events.clear(); }
    int32 PLUGIN_API getEventCount() override { return static_cast<int32> (events.size()); }
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;
        e = events[static_cast<size_t> (index)];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

private:
    std::vector<Vst::Event> events;
};

// The changes of one parameter within a block.
class ParameterQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    ParameterQueue() : HostObject (Vst::IParamValueQueue_iid) {}
    ParameterQueue (const ParameterQueue& other) : HostObject (Vst::IParamValueQueue_iid), id (other.id), points (other.points) {}

    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        offset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (offset, value);
        return kResultOk;
    }
};

// The parameter changes of one block: one queue per parameter, points in time order.
class ParameterChanges final : public HostObject<Vst::IParameterChanges>
{
public:
    explicit ParameterChanges (size_t capacity) : HostObject (Vst::IParameterChanges_iid) { queues.reserve (capacity); }

    void clear()
    {
        for (auto& queue : queues)
            queue.points.clear();
        used = 0;
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (used); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && static_cast<size_t> (index) < used ? &queues[static_cast<size_t> (index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < used; ++i)
            if (queues[i].id == id)
            {
                index = static_cast<int32> (i);
                return &queues[i];
            }
        if (used == queues.size())
            queues.emplace_back();
        queues[used].id = id;
        index = static_cast<int32> (used);
        return &queues[used++];
    }

private:
    std::vector<ParameterQueue> queues;
    size_t used = 0;
};

// One MIDI event at a frame of the block it falls in.
struct MidiAt
{
    int32 offset;
    uint8_t status, data1, data2;
};

// The events of `events` (in time order, each with a .sample and a .message holding raw MIDI
// bytes) that fall in [start, start + count), from `next` on, into `block` at their frames.
template <typename Events>
void midiOfBlock (const Events& events, size_t& next, long long start, int count, std::vector<MidiAt>& block)
{
    block.clear();
    for (; next < events.size() && events[next].sample < start + count; ++next)
    {
        const auto& message = events[next].message;
        if (message.getRawDataSize() < 3)
            continue;
        const auto* raw = message.getRawData();
        const long long offset = events[next].sample - start;
        block.push_back ({ static_cast<int32> (offset > 0 ? offset : 0), raw[0], raw[1], raw[2] });
    }
}

// The module's processor and controller, connected and running as a host plays them: stereo (or
// mono) main buses, 32-bit samples, blocks of at most `maxBlock`. An instrument has no audio
// input; it takes its notes on its event bus. `error` says what failed, if anything did; nothing
// else may be used then.
class RunningProcessor
{
public:
    RunningProcessor (IPluginFactory& factory, const Expected& identity, int channelCount, double sampleRate,
                      int maxBlock)
        : channels (channelCount), instrument (identity.instrument), inputPointers (static_cast<size_t> (channelCount)),
          outputPointers (static_cast<size_t> (channelCount)), events (1024), changes (8)
    {
        tresult result = kResultFalse;
        component = create<Vst::IComponent> (factory, identity.classes[0].cid, Vst::IComponent_iid, result);
        if (! require (result == kResultOk && component != nullptr, "creating the processor")
            || ! require (component->initialize (nullptr) == kResultOk, "initialising the processor"))
            return;
        controller = create<Vst::IEditController> (factory, identity.classes[1].cid, Vst::IEditController_iid, result);
        if (! require (result == kResultOk && controller != nullptr, "creating the controller")
            || ! require (controller->initialize (nullptr) == kResultOk, "initialising the controller"))
            return;
        controllerInitialised = true;

        // Hosts connect the two halves directly when they live in one process.
        componentPoint = query<Vst::IConnectionPoint> (*component, Vst::IConnectionPoint_iid);
        controllerPoint = query<Vst::IConnectionPoint> (*controller, Vst::IConnectionPoint_iid);
        if (! require (componentPoint != nullptr && controllerPoint != nullptr, "the halves have no connection point")
            || ! require (componentPoint->connect (controllerPoint.get()) == kResultTrue
                              && controllerPoint->connect (componentPoint.get()) == kResultTrue,
                          "connecting processor and controller"))
            return;
        connected = true;

        if (auto mapping = query<Vst::IMidiMapping> (*controller, Vst::IMidiMapping_iid))
        {
            mapping->getMidiControllerAssignment (0, 0, Vst::kCtrlSustainOnOff, sustainParameter);
            mapping->getMidiControllerAssignment (0, 0, Vst::kPitchBend, pitchBendParameter);
        }

        processor = query<Vst::IAudioProcessor> (*component, Vst::IAudioProcessor_iid);
        if (! require (processor != nullptr, "the processor is no IAudioProcessor"))
            return;
        Vst::SpeakerArrangement arrangement = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        Vst::SpeakerArrangement in = arrangement, out = arrangement;
        if (! require (processor->setBusArrangements (instrument ? nullptr : &in, instrument ? 0 : 1, &out, 1) == kResultOk,
                       "setBusArrangements"))
            return;
        Vst::ProcessSetup setup { Vst::kOffline, Vst::kSample32, maxBlock, sampleRate };
        if (! require (processor->setupProcessing (setup) == kResultOk, "setupProcessing")
            || ! require (component->activateBus (instrument ? Vst::kEvent : Vst::kAudio, Vst::kInput, 0, true) == kResultOk,
                          "activating the input bus")
            || ! require (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk,
                          "activating the output bus")
            || ! require (component->setActive (true) == kResultOk, "setActive"))
            return;
        active = true;
        processor->setProcessing (true);
    }

    ~RunningProcessor()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        processor.reset();
        if (connected)
        {
            componentPoint->disconnect (controllerPoint.get());
            controllerPoint->disconnect (componentPoint.get());
        }
        componentPoint.reset();
        controllerPoint.reset();
        if (controllerInitialised)
            controller->terminate();
        controller.reset();
        if (component != nullptr)
            component->terminate();
    }

    RunningProcessor (const RunningProcessor&) = delete;
    RunningProcessor& operator= (const RunningProcessor&) = delete;

    std::string error;

    // Processes `count` frames from `input` (ignored by an instrument) into `output`, with the
    // block's MIDI: notes become note events, the sustain pedal and pitch bend parameter changes.
    tresult process (const float* const* input, float* const* output, int32 count, const std::vector<MidiAt>& midi)
    {
        events.clear();
        changes.clear();
        for (const auto& m : midi)
            add (m);
        for (int c = 0; c < channels; ++c)
        {
            inputPointers[static_cast<size_t> (c)] = instrument ? nullptr : const_cast<float*> (input[c]);
            outputPointers[static_cast<size_t> (c)] = output[c];
        }
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = channels;
        in.channelBuffers32 = inputPointers.data();
        out.channelBuffers32 = outputPointers.data();

        Vst::ProcessData data {};
        data.processMode = Vst::kOffline;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = count;
        data.numInputs = instrument ? 0 : 1;
        data.numOutputs = 1;
        data.inputs = instrument ? nullptr : &in;
        data.outputs = &out;
        data.inputEvents = &events;
        data.inputParameterChanges = &changes;
        return processor->process (data);
    }

private:
    bool require (bool ok, const char* what)
    {
        if (! ok && error.empty())
            error = what;
        return ok;
    }

    void add (const MidiAt& m)
    {
        const int kind = m.status & 0xf0;
        const auto channel = static_cast<int16> (m.status & 0x0f);
        if (kind == 0x90 || kind == 0x80)
        {
            Vst::Event e {};
            e.sampleOffset = m.offset;
            if (kind == 0x90 && m.data2 > 0)
            {
                e.type = Vst::Event::kNoteOnEvent;
                e.noteOn = { channel, static_cast<int16> (m.data1), 0.0f, static_cast<float> (m.data2) / 127.0f, 0, -1 };
            }
            else
            {
                e.type = Vst::Event::kNoteOffEvent;
                e.noteOff = { channel, static_cast<int16> (m.data1), static_cast<float> (m.data2) / 127.0f, -1, 0.0f };
            }
            events.addEvent (e);
            return;
        }
        // The framework turns these parameter values back into the same controller and bend
        // values: 7-bit values over 128 and 14-bit ones over 16384 are exact.
        int32 index = 0;
        if (kind == 0xb0 && m.data1 == Vst::kCtrlSustainOnOff && sustainParameter != Vst::kNoParamId)
            changes.addParameterData (sustainParameter, index)->addPoint (m.offset, m.data2 / 128.0, index);
        else if (kind == 0xe0 && pitchBendParameter != Vst::kNoParamId)
            changes.addParameterData (pitchBendParameter, index)
                ->addPoint (m.offset, (m.data1 | (m.data2 << 7)) / 16384.0, index);
    }

    int channels;
    bool instrument;
    std::vector<float*> inputPointers, outputPointers;
    EventList events;
    ParameterChanges changes;
    Owned<Vst::IComponent> component;
    Owned<Vst::IEditController> controller;
    Owned<Vst::IConnectionPoint> componentPoint, controllerPoint;
    Owned<Vst::IAudioProcessor> processor;
    Vst::ParamID sustainParameter = Vst::kNoParamId, pitchBendParameter = Vst::kNoParamId;
    bool controllerInitialised = false, connected = false, active = false;
};

} // namespace vornhost

#pragma GCC diagnostic pop
