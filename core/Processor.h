#pragma once

#include "core/Engine.h"
#include "core/KeyboardBridge.h"
#include "core/ProductCatalog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

constexpr int kMaxImpulseLength = 2048;

// Linear-interpolation resampling of an impulse response, cut to kMaxImpulseLength taps.
// The source must not be empty.
std::vector<float> resampleImpulseResponse (const std::vector<float>& source, double fromRate, double toRate);

// The suite's one AudioProcessor: a thin, real-time-safe frame around the product's engine. It
// smooths parameters, aligns the dry path with the engine's latency, crossfades bypass, guards
// against non-finite output and publishes meters to the editor without locks.
class Processor : public juce::AudioProcessor
{
public:
    explicit Processor (int productId);
    ~Processor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The state tree as saved: parameter state, the product it belongs to and, for the cabinet
    // product, a loaded impulse response with its name and rate.
    juce::ValueTree buildStateTree();
    // Restores a saved state of this product; anything else is ignored and nothing changes.
    // Values are clamped into their ranges (non-finite ones become the default) on the way in.
    void restoreState (const void* data, int sizeInBytes);

    // The editor's file actions. Failures are reported through the message handler.
    void savePresetFile (const juce::File& file);
    void loadPresetFile (const juce::File& file);
    void loadImpulseResponseFile (const juce::File& file);
    // DEFAULT: every catalog parameter (not bypass) back to its default, each in its own gesture.
    void resetToDefaults();

    // Where user-facing messages go: an asynchronous warning box by default. Tests and the
    // command-line tool install their own handler to see which message would appear.
    using MessageHandler = std::function<void (const juce::String& title, const juce::String& text)>;
    void setMessageHandler (MessageHandler handler) { messageHandler = std::move (handler); }

    const std::vector<float>& getStoredImpulseResponse() const noexcept { return impulseResponse; }
    double getImpulseResponseRate() const noexcept { return irSampleRate; }

    int getProductId() const noexcept { return productId; }
    const ProductDescriptor& getDescriptor() const noexcept { return descriptor; }
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    vornsuite::Engine* getEngine() noexcept { return engine.get(); }
    // Replaces the engine (tests use this to drive the frame with a controlled engine).
    void setEngineForTesting (std::unique_ptr<vornsuite::Engine> replacement) { engine = std::move (replacement); }

    float getInputPeak() const noexcept { return inputPeak.load(); }
    float getOutputPeak() const noexcept { return outputPeak.load(); }
    float getReductionMeter() const noexcept { return reductionMeter.load(); }
    float getBandMeter (int band) const noexcept { return bandMeters[static_cast<size_t> (band & 3)].load(); }
    double getPublishedSampleRate() const noexcept { return publishedSampleRate.load(); }
    float getWaveformSample (int index) const noexcept
    {
        return waveform[static_cast<size_t> (index & 255)].load (std::memory_order_relaxed);
    }
    unsigned getWaveformIndex() const noexcept { return waveformIndex.load (std::memory_order_relaxed) & 255u; }

    static constexpr juce::uint32 kAnalyserSize = 16384;
    // Single consumer side of the analyser stream (products 11 to 18).
    juce::uint32 analyserFramesWritten() const noexcept { return analyserWriteCount.load (std::memory_order_acquire); }
    juce::uint32 analyserFramesRead() const noexcept { return analyserReadCount.load (std::memory_order_relaxed); }
    std::pair<float, float> analyserFrame (juce::uint32 position) const noexcept
    {
        return analyserFifo[position & (kAnalyserSize - 1)];
    }
    void consumeAnalyserFrames (juce::uint32 newReadCount) noexcept
    {
        analyserReadCount.store (newReadCount, std::memory_order_release);
    }

    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    // Message thread: shows on the keyboard the notes the host played since the last call (an
    // open editor's timer does this on its own).
    void showPlayedNotesOnKeyboard() { keyboardBridge.showPlayedNotes(); }
    juce::String getCabinetName() const { return cabinetName; }

private:
    // Effects have a main input; instruments only an output.
    static BusesProperties busesFor (int productId);
    void processFrames (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassedByHost) noexcept;
    // Moves every parameter smoother one frame toward its target; false when that changed none of
    // them, which leaves them where they are for good while the targets stay.
    bool stepSmoothers (const float* targets) noexcept;
    // Frames [start, start + count) of the block through the dry delay, the engine (one call for
    // all of them), the bypass crossfade and the guards. count is at most kRunLength.
    struct BlockPeaks
    {
        float in = 0.0f, out = 0.0f;
    };
    void processRun (float* left, float* right, int start, int count, float bypassTarget, int latency,
                     bool analyse, BlockPeaks& peaks) noexcept;
    // One MIDI event as raw bytes (instruments); fromHost events are also shown on the keyboard.
    void handleMidiEvent (const juce::uint8* data, int size, bool fromHost) noexcept;
    void showMessage (const juce::String& title, const juce::String& text);
    // restoreState once the bytes have been read as XML (a preset file is read only once); false
    // when the XML is not a state of this product.
    bool restoreStateXml (const juce::XmlElement& xml);
    // Swaps in a new stored impulse response while no audio callback can run.
    void exchangeImpulseResponse (std::vector<float> samples, double sampleRate, const juce::String& name);
    void restoreCabinet (const juce::ValueTree& tree);
    void sanitiseParameterValues (juce::ValueTree& tree) const;
    bool isInstrument() const noexcept { return familyOf (productId) == ProductFamily::Instrument; }

    std::unique_ptr<vornsuite::Engine> engine;
    std::array<std::atomic<float>*, kMaxParameters> parameterValues {};
    std::array<float, kMaxParameters> smoothedParameters {};
    std::atomic<float>* bypassValue = nullptr;
    float smoothingCoefficient = 0.001f;
    float bypassGain = 1.0f;
    std::vector<float> dryLeft, dryRight;
    size_t dryIndex = 0;
    // The dry pair of each frame of a run (delayed by the latency), and the right input a mono
    // layout feeds the engine: the engine works in place on the host's buffer.
    static constexpr int kRunLength = 256;
    std::array<float, kRunLength> runDryLeft {}, runDryRight {}, runMonoRight {};
    std::array<bool, 128> heldNotes {};
    std::array<bool, 128> sustainedNotes {};
    bool sustainPedal = false;
    double hostSampleRate = 48000.0; // prepareToPlay's side; the message thread reads publishedSampleRate
    double irSampleRate = 48000.0;
    std::vector<float> impulseResponse;
    std::vector<std::pair<float, float>> analyserFifo;
    std::atomic<juce::uint32> analyserWriteCount { 0 };
    std::atomic<juce::uint32> analyserReadCount { 0 };
    std::atomic<double> publishedSampleRate { 48000.0 };
    std::array<std::atomic<float>, 4> bandMeters {};
    const int productId;
    const ProductDescriptor descriptor;
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    KeyboardBridge keyboardBridge { keyboardState, *this };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> reductionMeter { 0.0f };
    std::array<std::atomic<float>, 256> waveform {};
    std::atomic<juce::uint32> waveformIndex { 0 };
    juce::uint32 waveformCounter = 0;
    juce::String cabinetName { "Original procedural cabinet" };
    MessageHandler messageHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
