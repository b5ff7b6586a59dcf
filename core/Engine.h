#pragma once

#include <memory>
#include <type_traits>
#include <vector>

namespace vornsuite
{

class DynamicsEngine;
class ColourEngine;
class TimeEngine;
class InstrumentEngine;

// The one virtual boundary between the processor and a family's DSP. The engines themselves
// are plain classes; Model<E> adapts one of them. Everything but setImpulseResponse runs on the
// audio thread (or from prepareToPlay/releaseResources), never concurrently.
class Engine
{
public:
    virtual ~Engine() = default;

    // Sizes delay lines for the rate, recomputes coefficients, clears signal state.
    virtual void prepare (double sampleRate) = 0;
    // One stereo frame in place; parameters holds 32 smoothed values in catalog order.
    virtual void process (float& left, float& right, const float* parameters) noexcept = 0;
    // `frames` consecutive frames in place with the same parameters: exactly what as many
    // process() calls would give, in one call.
    virtual void processRun (float* left, float* right, int frames, const float* parameters) noexcept
    {
        for (int i = 0; i < frames; ++i)
            process (left[i], right[i], parameters);
    }
    // Per-band meter of the Dynamics engine (band 0..3); 0 for the other families.
    virtual float bandMeter (int band) const noexcept = 0;
    // Samples by which the output lags the input; constant between prepare calls.
    virtual int latencySamples() const noexcept = 0;
    virtual float gainReduction() const noexcept = 0;
    virtual void noteOn (int note, float velocity) noexcept = 0;
    virtual void noteOff (int note) noexcept = 0;
    virtual void allNotesOff() noexcept = 0;
    // Semitones; the processor maps the wheel onto +-2.
    virtual void setPitchBend (float semitones) noexcept = 0;
    // Taps at the current host rate; only the cabinet product uses them.
    virtual void setImpulseResponse (const std::vector<float>& taps) = 0;
};

// Adapter holding one family engine by value. Operations a family does not have get their
// fixed answer here, so the engines carry no empty member functions.
template <typename E>
class Model final : public Engine
{
public:
    explicit Model (int productId) : engine (productId) {}

    void prepare (double sampleRate) override { engine.prepare (sampleRate); }

    void process (float& left, float& right, const float* parameters) noexcept override
    {
        engine.process (left, right, parameters);
    }

    // The family's own run, where its frame function is inlined into the loop.
    void processRun (float* left, float* right, int frames, const float* parameters) noexcept override
    {
        engine.processRun (left, right, frames, parameters);
    }

    float bandMeter (int band) const noexcept override
    {
        if constexpr (std::is_same_v<E, DynamicsEngine>)
            return engine.bandMeter (band < 0 ? 0 : (band > 3 ? 3 : band));
        else
            return (void) band, 0.0f;
    }

    int latencySamples() const noexcept override
    {
        if constexpr (std::is_same_v<E, InstrumentEngine>)
            return 0;
        else
            return engine.latencySamples();
    }

    float gainReduction() const noexcept override
    {
        if constexpr (std::is_same_v<E, DynamicsEngine>)
            return engine.gainReduction();
        else
            return 0.0f;
    }

    void noteOn (int note, float velocity) noexcept override
    {
        if constexpr (std::is_same_v<E, InstrumentEngine>)
            engine.noteOn (note, velocity);
        else
            (void) note, (void) velocity;
    }

    void noteOff (int note) noexcept override
    {
        if constexpr (std::is_same_v<E, InstrumentEngine>)
            engine.noteOff (note);
        else
            (void) note;
    }

    void allNotesOff() noexcept override
    {
        if constexpr (std::is_same_v<E, InstrumentEngine>)
            engine.allNotesOff();
    }

    void setPitchBend (float semitones) noexcept override
    {
        if constexpr (std::is_same_v<E, InstrumentEngine>)
            engine.setPitchBend (semitones);
        else
            (void) semitones;
    }

    void setImpulseResponse (const std::vector<float>& taps) override
    {
        if constexpr (std::is_same_v<E, ColourEngine>)
            engine.setImpulseResponse (taps);
        else
            (void) taps;
    }

    E engine;
};

} // namespace vornsuite
