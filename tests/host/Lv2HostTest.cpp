// Every built LV2 bundle as LV2 hosts see it: Debian's lilv tools list and describe it, and a small
// host on the lilv library (the one most Linux hosts build on) renders files through it, sets its
// parameters the way hosts do, with patch:Set messages, and carries them over in its state. What
// comes out is held to what the command-line tool renders from the same file.

#include "tests/support/BuiltModuleTesting.h"
#include "app/MidiRendering.h"
#include "core/Processor.h"
#include "core/ProductCatalog.h"

#include "tests/support/HostedPerformance.h"
#include "tests/support/TempFolder.h"

#include <lilv/lilv.h>

// The LV2 headers' iteration macros declare their variables in parentheses, which -Wparentheses
// flags in C++; that is the headers' style, not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// An exit code of -1 marks a command that could not be started; the text then says which one, so a
// test that prints the output explains itself.
struct Result
{
    int exitCode;
    juce::String output; // stdout and stderr together
};

// Runs a command to its end and collects what it prints. The output is read before waiting for the
// exit: a child that fills the pipe blocks until somebody reads, so waiting first could hold both
// sides up until the timeout.
Result run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + command[0] };
    auto output = process.readAllProcessOutput();
    // The end of the output can come slightly before the end of the process, so the exit code is
    // asked for after a wait of up to 60 seconds.
    process.waitForProcessToFinish (60000);
    return { static_cast<int> (process.getExitCode()), output };
}

// The folder that holds the bundle: what a user adds to LV2_PATH.
juce::String searchPath (const BuiltModule& module)
{
    // LV2_PATH lists folders that contain bundles, not bundles themselves, hence the parent.
    return juce::File (module.lv2Bundle).getParentDirectory().getFullPathName();
}

// URIs to integers and back, as every LV2 host provides them.
class UridMap
{
public:
    // Both C structs carry this object's address as their handle, and the captureless lambdas turn
    // it back into a UridMap to reach the members.
    UridMap()
    {
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->idOf (uri); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID id)
        { return static_cast<UridMap*> (handle)->uriOf (id); };
    }

    // A copy would carry handles that still point at the original, so copying is ruled out.
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    // Returns the number already given to a URI or assigns the next one. Numbers start at 1
    // because LV2 reserves 0 for "no URID": the first new URI gets 1, the second 2, and asking for
    // the first again gives 1.
    LV2_URID idOf (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        // Each string has its own allocation, so a pointer handed out by uriOf stays valid when
        // the vector grows. Strings held directly in the vector would move, and short ones keep
        // their characters inside the object.
        uris.push_back (std::make_unique<std::string> (uri));
        const auto id = static_cast<LV2_URID> (uris.size());
        ids.emplace (*uris.back(), id);
        return id;
    }

    // The number is the vector index plus one; 0 and numbers not yet assigned give null.
    const char* uriOf (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1]->c_str() : nullptr; }

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris;
};

// Frames per block for the LV2 instance, the tool and the in-process processor alike. Outputs are
// compared sample by sample, so all three have to cut the audio at the same places.
constexpr int kBlock = 512;
// Size in bytes of each event buffer: 65536, held as 8192 words of 64 bits.
constexpr uint32_t kEventCapacity = 1 << 16;

// One plug-in instance with its ports wired to buffers, run in blocks as a host runs it.
class Lv2Instance
{
public:
    // Describes the host to the plug-in, instantiates it and connects a buffer to each audio, atom
    // and control port. If instantiation fails the constructor returns early and valid() is false,
    // so callers check that before anything else.
    Lv2Instance (LilvWorld& worldIn, const LilvPlugin& pluginIn, UridMap& urids, double rate)
        : world (worldIn), plugin (pluginIn), map (urids)
    {
        maxBlock = kBlock;
        minBlock = 0;
        sampleRate = static_cast<float> (rate);
        const auto intType = map.idOf (LV2_ATOM__Int);
        // The entries point at the members set above rather than holding values, so those members
        // have to live as long as the instance. The last entry, with key 0 and a null value, ends
        // the array.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map.idOf (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map.idOf (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, map.idOf (LV2_PARAMETERS__sampleRate), sizeof (float),
              map.idOf (LV2_ATOM__Float), &sampleRate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &map.map };
        unmapFeature = { LV2_URID__unmap, &map.unmap };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        // A promise without data: no block exceeds the maximum length in the options. play() keeps
        // it by running at most kBlock frames.
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // LV2 passes features as an array of pointers ended by a null one. The same array is
        // handed over again when state is saved and restored.
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (&plugin, rate, features.data());
        if (instance == nullptr)
            return;

        LilvNode* audioPort = lilv_new_uri (&world, LV2_CORE__AudioPort);
        LilvNode* atomPort = lilv_new_uri (&world, LV2_ATOM__AtomPort);
        LilvNode* controlPort = lilv_new_uri (&world, LV2_CORE__ControlPort);
        LilvNode* inputPort = lilv_new_uri (&world, LV2_CORE__InputPort);
        LilvNode* latencyDesignation = lilv_new_uri (&world, LV2_CORE__latency);

        const auto portCount = lilv_plugin_get_num_ports (&plugin);
        // One value per port of whatever kind, so a port's index is also its index here. The
        // vector gets its full size before any port is connected, since the plug-in keeps the
        // addresses of its elements.
        controls.assign (portCount, 0.0f);
        // Fills in the default values; the null arguments skip minimum and maximum. A port without
        // a default comes back as NaN, which is replaced by 0 below.
        lilv_plugin_get_port_ranges_float (&plugin, nullptr, nullptr, controls.data());
        eventIn.assign (kEventCapacity / sizeof (uint64_t), 0);
        eventOut.assign (kEventCapacity / sizeof (uint64_t), 0);
        for (uint32_t i = 0; i < portCount; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (&plugin, i);
            const bool input = lilv_port_is_a (&plugin, port, inputPort);
            if (lilv_port_is_a (&plugin, port, audioPort))
            {
                auto& buffers = input ? audioIn : audioOut;
                // Growing the outer vector moves the inner vectors but not the samples they own,
                // so addresses connected for earlier channels remain good.
                buffers.emplace_back (kBlock, 0.0f);
                lilv_instance_connect_port (instance, i, buffers.back().data());
            }
            else if (lilv_port_is_a (&plugin, port, atomPort))
            {
                lilv_instance_connect_port (instance, i, input ? eventIn.data() : eventOut.data());
            }
            else if (lilv_port_is_a (&plugin, port, controlPort))
            {
                if (std::isnan (controls[i]))
                    controls[i] = 0.0f;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        // The latency port is found by its designation, not by name or position. It is a control
        // port, so its value lands in controls like the others.
        const auto* latency = lilv_plugin_get_port_by_designation (&plugin, nullptr, latencyDesignation);
        if (latency != nullptr)
            latencyPort = static_cast<int> (lilv_port_get_index (&plugin, latency));

        for (auto* node : { audioPort, atomPort, controlPort, inputPort, latencyDesignation })
            lilv_node_free (node);
    }

    ~Lv2Instance()
    {
        if (instance != nullptr)
        {
            // LV2 pairs deactivate with an earlier activate, so an instance that was created but
            // not activated is just freed.
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    // The plug-in holds addresses of this object's buffers and options, which a copy would not
    // take over.
    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    bool valid() const { return instance != nullptr; }
    int inputChannels() const { return static_cast<int> (audioIn.size()); }
    int outputChannels() const { return static_cast<int> (audioOut.size()); }
    // The value the port holds now. The plug-in writes it while running, so it is read after
    // play(); -1 means there is no latency port.
    int reportedLatency() const { return latencyPort >= 0 ? static_cast<int> (controls[(size_t) latencyPort]) : -1; }

    // Has to come before play(), as LV2 allows run only on an activated instance.
    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }

    void deactivate()
    {
        lilv_instance_deactivate (instance);
        active = false;
    }

    // A patch:Set for the next block, the way hosts and UIs change a parameter.
    void setParameter (const juce::String& parameterUri, float value) { pendingSets.push_back ({ parameterUri, value }); }

    // Plays the performance (its audio is replaced by the output) in blocks, with MIDI events at
    // their frames and pending parameter changes at the start of the first block.
    void play (Performance& performance)
    {
        const int total = performance.audio.getNumSamples();
        size_t nextEvent = 0;
        // The last block takes what is left: 96000 frames make 187 blocks of 512 and one of 256.
        for (int start = 0; start < total; start += kBlock)
        {
            const int n = std::min (kBlock, total - start);
            beginEvents();
            // Parameter changes go in at frame 0 ahead of the MIDI events, because the events of a
            // sequence must be in time order. The list is then cleared, so each change is sent
            // once.
            for (const auto& set : pendingSets)
                writePatchSet (set.first, set.second);
            pendingSets.clear();
            // Takes the events that fall before the end of this block and relies on their being
            // sorted by sample. An event at sample 1000 is passed over in the first block and
            // written in the second, which starts at 512, at frame 488.
            for (; nextEvent < performance.events.size() && performance.events[nextEvent].sample < start + n; ++nextEvent)
            {
                const auto& message = performance.events[nextEvent].message;
                const auto frame = std::max<juce::int64> (0, performance.events[nextEvent].sample - start);
                // Each event is a time stamp, an atom header with size and type, then the bytes,
                // in that order. The forge's write also pads the body to 8 bytes, so the next
                // event starts aligned.
                lv2_atom_forge_frame_time (&forge, frame);
                lv2_atom_forge_atom (&forge, static_cast<uint32_t> (message.getRawDataSize()), map.idOf (LV2_MIDI__MidiEvent));
                lv2_atom_forge_write (&forge, message.getRawData(), static_cast<uint32_t> (message.getRawDataSize()));
            }
            lv2_atom_forge_pop (&forge, &sequenceFrame);

            // If the performance has fewer channels than the plug-in has inputs, its last channel
            // feeds the remaining ones. An instrument has no audio inputs, so the loop does
            // nothing for it.
            for (int c = 0; c < inputChannels(); ++c)
                std::copy_n (performance.audio.getReadPointer (std::min (c, performance.audio.getNumChannels() - 1), start), n,
                             audioIn[(size_t) c].data());
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventOut.data());
            // Before each run the output sequence's size tells the plug-in how much room follows
            // the header, 65536 - 8 = 65528 bytes. The plug-in overwrites it with what it wrote,
            // so it is set anew for each block.
            out->atom.type = 0;
            out->atom.size = kEventCapacity - sizeof (LV2_Atom);
            lilv_instance_run (instance, static_cast<uint32_t> (n));
            for (int c = 0; c < std::min (outputChannels(), performance.audio.getNumChannels()); ++c)
                std::copy_n (audioOut[(size_t) c].data(), n, performance.audio.getWritePointer (c, start));
        }
    }

    // The plug-in's state as a host saves it with a project, and restored into another instance.
    LilvState* saveState()
    {
        // Combines the plug-in's own state with the port values portValue supplies. The four null
        // arguments are folders for files belonging to the state, none of which are used here. The
        // caller owns the result and releases it with lilv_state_free.
        return lilv_state_new_from_instance (&plugin, instance, &map.map, nullptr, nullptr, nullptr, nullptr,
                                             portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }

    // Hands the plug-in its saved data and passes the port values to setPortValue. The state
    // remains the caller's.
    void restoreState (const LilvState& state)
    {
        lilv_state_restore (&state, instance, setPortValue, this, 0, features.data());
    }

private:
    // Points the forge back at the start of eventIn and opens an empty sequence, so the last
    // block's events are not sent again. Unit 0 means that times count in frames. play() closes
    // the sequence once the events are in.
    void beginEvents()
    {
        lv2_atom_forge_init (&forge, &map.map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventIn.data()), kEventCapacity);
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    }

    // Writes one event: a patch:Set object that names the parameter by the URID of its URI and
    // gives the new value as a float. It needs the sequence opened by beginEvents.
    void writePatchSet (const juce::String& parameterUri, float value)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, map.idOf (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map.idOf (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, map.idOf (parameterUri.toRawUTF8()));
        lv2_atom_forge_key (&forge, map.idOf (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        // Closes the object, so that what is written next belongs to the sequence and not to this
        // message.
        lv2_atom_forge_pop (&forge, &object);
    }

    // Control input ports (if any) travel in the state too.
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        // lilv calls this back with a port's symbol and the pointer given to saveState. The
        // address returned is that of the live value in controls; a symbol the plug-in does not
        // have gives null.
        auto& me = *static_cast<Lv2Instance*> (self);
        LilvNode* name = lilv_new_string (&me.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (&me.plugin, name);
        lilv_node_free (name);
        if (port == nullptr)
            return nullptr;
        *size = sizeof (float);
        *type = me.map.idOf (LV2_ATOM__Float);
        return &me.controls[lilv_port_get_index (&me.plugin, port)];
    }

    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& me = *static_cast<Lv2Instance*> (self);
        LilvNode* name = lilv_new_string (&me.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (&me.plugin, name);
        lilv_node_free (name);
        // Values that are not plain floats, or whose symbol is unknown, are left out and the port
        // keeps what it had. Writing into controls is enough, since the port is connected to that
        // element.
        if (port != nullptr && size == sizeof (float) && type == me.map.idOf (LV2_ATOM__Float))
            me.controls[lilv_port_get_index (&me.plugin, port)] = *static_cast<const float*> (value);
    }

    // The world, the plug-in description and the URID map are borrowed, and have to outlive the
    // instance.
    LilvWorld& world;
    const LilvPlugin& plugin;
    UridMap& map;
    int32_t maxBlock = 0, minBlock = 0;
    float sampleRate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    bool active = false;

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    std::vector<uint64_t> eventIn, eventOut; // 64-bit aligned, as atom sequences must be
    int latencyPort = -1;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
    // Parameter URIs and values waiting for the next play(); until then the plug-in knows nothing
    // of them.
    std::vector<std::pair<juce::String, float>> pendingSets;
};

class Lv2Bundle : public testing::TestWithParam<BuiltModule>
{
protected:
    void SetUp() override
    {
        world = lilv_world_new();
        // The slash at the end is needed: a bundle URI names a folder, and the files in it are
        // resolved relative to it.
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, (juce::String (GetParam().lv2Bundle) + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        LilvNode* uri = lilv_new_uri (world, GetParam().lv2Uri);
        // The description found here belongs to the world and goes when TearDown frees it.
        // Instances are locals of the test bodies, so they are gone by then.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        ASSERT_NE (plugin, nullptr) << GetParam().lv2Uri << " not found in " << GetParam().lv2Bundle;
    }

    void TearDown() override { lilv_world_free (world); }

    int productId() const { return GetParam().productId; }
    bool isInstrument() const { return familyOf (productId()) == ProductFamily::Instrument; }

    // What a test plays: a tone for an effect; for an instrument the demo phrase, written as a
    // MIDI file for the tool and read back the way the tool reads it, so both see the same events.
    Performance performance (int samples)
    {
        if (! isInstrument())
            return performanceFor (productId(), 48000.0, samples);

        const auto midi = folder.dir.getChildFile ("phrase.mid");
        // A FileOutputStream appends to a file that exists, and a test may call this several
        // times, so the old phrase is removed first. The inner scope closes the stream before the
        // file is read back.
        midi.deleteFile();
        {
            juce::FileOutputStream stream (midi);
            const auto phrase = vorntool::demoPhrase (vornsuite::InstrumentEngine::isMonophonic (productId()));
            EXPECT_TRUE (stream.openedOk() && phrase.writeTo (stream, 1));
        }
        vorntool::MidiScore score;
        juce::String error;
        EXPECT_TRUE (vorntool::readMidiScore (midi, 48000.0, score, error)) << error;
        Performance p;
        p.audio.setSize (2, samples);
        // setSize leaves the samples undefined, and the performance's audio should start out
        // silent.
        p.audio.clear();
        p.events = score.events;
        return p;
    }

    // What the tool renders from the same input (the file for an effect, the phrase for an
    // instrument), in blocks of the same size.
    juce::AudioBuffer<float> renderWithTool (const Performance& performance)
    {
        juce::StringArray command { juce::String (toolUnderTest (VORN_TOOL_PATH)), "render", "--product",
                                    juce::String (productId()), "--block", juce::String (kBlock) };
        const auto out = folder.dir.getChildFile ("tool.wav");
        out.deleteFile();
        if (isInstrument())
        {
            command.addArray ({ "--midi", folder.dir.getChildFile ("phrase.mid").getFullPathName(), "--rate", "48000",
                                out.getFullPathName() });
        }
        else
        {
            const auto& audio = performance.audio;
            const auto in = folder.writeWav ("in.wav", 2, audio.getNumSamples(), 48000.0,
                                             [&] (int c, int i) { return audio.getSample (c, i); });
            command.addArray ({ in.getFullPathName(), out.getFullPathName() });
        }
        const auto result = run (command);
        EXPECT_EQ (result.exitCode, 0) << result.output;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        juce::AudioBuffer<float> rendered;
        if (reader == nullptr)
        {
            ADD_FAILURE() << "the tool wrote no readable file";
            return rendered;
        }
        rendered.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true);
        return rendered;
    }

    // The processor with one parameter (if any) changed, then prepared, as an LV2 instance whose
    // state was restored before the host activated it, playing the performance.
    void playInProcess (Performance& p, const char* id = nullptr, float value = 0.0f)
    {
        Processor local (productId());
        if (id != nullptr)
            for (auto* parameter : local.getParameterTree().getParameters (true))
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                if (ranged != nullptr && ranged->getParameterID() == id)
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
            }
        local.prepareToPlay (48000.0, kBlock);
        ::play (local, p, kBlock);
    }

    // A setting that changes what the product plays on the test performance, or the comparison
    // of a changed parameter proves nothing: the first parameter whose 30 % or 80 % point does.
    std::pair<const char*, float> audibleSetting()
    {
        // Plays one second with the defaults, then once for each candidate value, and returns the
        // first that is clearly heard. Two points are tried per parameter because one of them may
        // lie at or near the default.
        const auto descriptor = makeDescriptor (productId());
        auto defaults = performance (48000);
        playInProcess (defaults);
        for (int i = 0; i < descriptor.paramCount; ++i)
            for (const float at : { 0.3f, 0.8f })
            {
                const auto& spec = descriptor.params[i];
                // For a range of -12 to 12 the two points are -4.8 and 7.2.
                const float value = spec.minimum + at * (spec.maximum - spec.minimum);
                auto changed = performance (48000);
                playInProcess (changed, spec.id, value);
                // A thousand times the 1e-6 the state test tolerates, so a plug-in that lost the
                // setting could not pass by being close enough.
                if (largestDifference (defaults.audio, changed.audio) > 1e-3f)
                    return { spec.id, value };
            }
        return { nullptr, 0.0f };
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    // Shared by the instances of a test, so a URID stored in a state saved from one means the same
    // URI when another restores it.
    UridMap urids;
    TempFolder folder;
};

TEST_P (Lv2Bundle, ListedAndDescribedByTheLilvTools)
{
    ::setenv ("LV2_PATH", searchPath (GetParam()).toRawUTF8(), 1);

    // The tools run as child processes and inherit LV2_PATH, which is why it is set before they
    // start. lv2ls prints one URI per line, so the check below looks for a whole line.
    const auto listed = run ({ "lv2ls" });
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_TRUE (juce::StringArray::fromLines (listed.output).contains (GetParam().lv2Uri)) << listed.output;

    const auto info = run ({ "lv2info", GetParam().lv2Uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    const auto& text = info.output;
    EXPECT_TRUE (text.contains ("Name:              Vorn " + juce::String (makeDescriptor (productId()).name))) << text;
    EXPECT_TRUE (text.contains ("Author:            Vorn Audio")) << text;
    EXPECT_FALSE (text.contains ("Author Email") || text.contains ("Author Homepage")) << text; // none given
    EXPECT_TRUE (text.contains ("Has latency:       yes")) << text;
    EXPECT_TRUE (text.contains ("http://lv2plug.in/ns/ext/state#interface")) << text;
    EXPECT_TRUE (text.contains ("Symbol:      audio_out_1") && text.contains ("Symbol:      audio_out_2")) << text;
    // An effect must have this port and an instrument must not; the comparison covers both cases.
    EXPECT_EQ (text.contains ("Symbol:      audio_in_1"), ! isInstrument()) << text;
    EXPECT_FALSE (text.contains ("Symbol:      audio_in_3") || text.contains ("Symbol:      audio_out_3")) << text;
}

// The parameters a host offers are the catalog's, in its units, with the bypass.
TEST_P (Lv2Bundle, OffersTheCatalogParameters)
{
    const auto descriptor = makeDescriptor (productId());
    LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
    LilvNode* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    LilvNode* minimum = lilv_new_uri (world, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri (world, LV2_CORE__maximum);
    LilvNodes* parameters = lilv_plugin_get_value (plugin, writable); // also loads the plug-in's data

    std::map<std::string, std::string> labels;
    std::map<std::string, std::pair<float, float>> ranges;
    LILV_FOREACH (nodes, i, parameters)
    {
        const auto* parameter = lilv_nodes_get (parameters, i);
        const std::string uri = lilv_node_as_uri (parameter);
        if (LilvNode* l = lilv_world_get (world, parameter, label, nullptr))
        {
            labels[uri] = lilv_node_as_string (l);
            lilv_node_free (l);
        }
        LilvNode* lo = lilv_world_get (world, parameter, minimum, nullptr);
        LilvNode* hi = lilv_world_get (world, parameter, maximum, nullptr);
        // A parameter that lacks either bound gets no entry. Both nodes are freed below in either
        // case, as lilv accepts null there.
        if (lo != nullptr && hi != nullptr)
            ranges[uri] = { lilv_node_as_float (lo), lilv_node_as_float (hi) };
        lilv_node_free (lo);
        lilv_node_free (hi);
    }
    for (auto* node : { writable, label, minimum, maximum })
        lilv_node_free (node);
    lilv_nodes_free (parameters);

    // The extra one is the bypass. The count is checked before the lookups below, because
    // operator[] adds an empty entry for each URI it does not find.
    EXPECT_EQ (labels.size(), static_cast<size_t> (descriptor.paramCount + 1));
    for (int i = 0; i < descriptor.paramCount; ++i)
    {
        const auto& p = descriptor.params[i];
        // A parameter's URI is the plug-in's URI, a colon and the catalog id;
        // ParameterChangesTravelInTheState builds the same form.
        const auto uri = std::string (GetParam().lv2Uri) + ":" + p.id;
        EXPECT_EQ (labels[uri], p.label) << uri;
        EXPECT_FLOAT_EQ (ranges[uri].first, p.minimum) << uri;
        EXPECT_FLOAT_EQ (ranges[uri].second, p.maximum) << uri;
    }
    EXPECT_EQ (labels[std::string (GetParam().lv2Uri) + ":bypass"], "Bypass");
}

TEST_P (Lv2Bundle, RendersWhatTheToolRendersAndReportsTheLatency)
{
    Lv2Instance lv2 (*world, *plugin, urids, 48000.0);
    ASSERT_TRUE (lv2.valid());
    EXPECT_EQ (lv2.inputChannels(), isInstrument() ? 0 : 2);
    EXPECT_EQ (lv2.outputChannels(), 2);
    lv2.activate();

    // The order matters: performance() writes the phrase the tool reads, and the tool has to
    // render before play() replaces the input audio with the output.
    auto played = performance (96000);
    const auto reference = renderWithTool (played);
    ASSERT_EQ (reference.getNumChannels(), 2);
    // Stretched or cut to the length the tool rendered, keeping the input and adding silence, so
    // that any tail is compared too.
    played.audio.setSize (2, reference.getNumSamples(), true, true);
    lv2.play (played);

    EXPECT_LE (largestDifference (played.audio, reference), 1e-6f);
    // Two silent outputs would also match, so the plug-in must have produced sound.
    EXPECT_GT (played.audio.getMagnitude (0, 0, played.audio.getNumSamples()), 1e-3f);

    Processor local (productId());
    local.prepareToPlay (48000.0, kBlock);
    // Read after play(), once the plug-in has had blocks in which to write its latency port.
    EXPECT_EQ (lv2.reportedLatency(), local.getLatencySamples());
}

// A host changes a parameter, saves the project and opens it again: the reopened instance plays
// what the processor plays when it is prepared with the same setting (activation prepares the
// instance, so the restored values hold from the first frame on, with no glide from the defaults).
TEST_P (Lv2Bundle, ParameterChangesTravelInTheState)
{
    const auto [id, value] = audibleSetting();
    ASSERT_NE (id, nullptr) << "no parameter changes what the product plays";
    LilvState* state = nullptr;
    {
        // This instance is destroyed at the end of the scope, so the saved state is all that links
        // it to the reopened one.
        Lv2Instance edited (*world, *plugin, urids, 48000.0);
        ASSERT_TRUE (edited.valid());
        edited.activate();
        edited.setParameter (juce::String (GetParam().lv2Uri) + ":" + id, value);
        // setParameter merely queues the change, and playing delivers it. Four blocks, 2048
        // frames, pass before the state is saved; saving without them would store the default.
        auto warmUp = performance (4 * kBlock);
        edited.play (warmUp);
        state = edited.saveState();
    }
    ASSERT_NE (state, nullptr);

    Lv2Instance reopened (*world, *plugin, urids, 48000.0);
    ASSERT_TRUE (reopened.valid());
    reopened.restoreState (*state);
    lilv_state_free (state);
    reopened.activate();
    auto played = performance (48000);
    // Copied before playing, because play() overwrites the audio it is given.
    auto reference = played;
    reopened.play (played);
    playInProcess (reference, id, value);
    EXPECT_LE (largestDifference (played.audio, reference.audio), 1e-6f);
}

// The Colour engine's noise generator runs on across prepare, by design, as it does when a VST3
// host re-activates these products: their hiss goes on from where it was rather than repeating.
bool noiseRunsOnAcrossPrepare (int productId)
{
    return productId == 23 || productId == 30;
}

// A host stops half-way through a bounce and bounces the region again, twice, deactivating and
// activating the instance each time, as hosts do before an offline bounce: every bounce starts
// from a fresh instance, whatever the one before left in delay lines and voices, so both are the
// same and both are what the tool renders. Whatever the product, a reactivated instance plays
// what the processor plays when it is prepared again after the same history.
TEST_P (Lv2Bundle, ReactivationStartsOverAsAFreshInstance)
{
    Lv2Instance lv2 (*world, *plugin, urids, 48000.0);
    ASSERT_TRUE (lv2.valid());
    lv2.activate();

    auto full = performance (96000);
    const auto reference = renderWithTool (full);
    ASSERT_EQ (reference.getNumChannels(), 2);
    full.audio.setSize (2, reference.getNumSamples(), true, true);

    auto cut = full;
    cut.audio.setSize (2, 24000, true);
    auto localCut = cut, localFirst = full;
    lv2.play (cut);
    ASSERT_GT (cut.audio.getMagnitude (0, cut.audio.getNumSamples() - kBlock, kBlock), 1e-4f)
        << "the stopped bounce must leave sound in the instance, or the ones after it prove nothing";

    auto first = full, second = full;
    lv2.deactivate();
    lv2.activate();
    lv2.play (first);
    lv2.deactivate();
    lv2.activate();
    lv2.play (second);

    Processor local (productId());
    local.prepareToPlay (48000.0, kBlock);
    ::play (local, localCut, kBlock);
    local.releaseResources();
    local.prepareToPlay (48000.0, kBlock);
    ::play (local, localFirst, kBlock);
    EXPECT_LE (largestDifference (first.audio, localFirst.audio), 1e-6f);

    if (noiseRunsOnAcrossPrepare (productId()))
        return;
    EXPECT_LE (largestDifference (first.audio, reference), 1e-6f);
    EXPECT_EQ (largestDifference (first.audio, second.audio), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Modules, Lv2Bundle, testing::ValuesIn (modulesUnderTest()), moduleName);

} // namespace
