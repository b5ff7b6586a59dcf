#pragma once

#include "engines/BuildingBlocks.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vornsuite
{

// DSP engine of the Colour family (products 21 to 30 and 49 to 54). One stereo frame per call,
// in place. The product ID chooses the algorithm on every frame; there are no per-product
// subclasses and no virtual functions: Engine, reached through Model<ColourEngine>, is the one
// virtual boundary.
class ColourEngine
{
public:
    // Remembers the product and sizes every buffer for 48 kHz, so the engine is usable (and
    // safe) even if process() is called before the first prepare().
    explicit ColourEngine (int productId);

    // Number of catalog parameters of a Colour product, output and mix included (2 if unknown).
    static int parameterCountFor (int productId) noexcept;

    // Resizes delay lines for the rate, recomputes coefficients and clears all signal state.
    // Keeps the noise state and a non-empty impulse response. Allocates; never on the audio path.
    void prepare (double sampleRate);
    // One frame in place. parameters must hold at least parameterCountFor (productId) floats.
    void process (float& left, float& right, const float* parameters) noexcept;
    // `frames` frames in place with the same parameters, as many process() calls would give.
    void processRun (float* left, float* right, int frames, const float* parameters) noexcept;
    // Samples by which the output lags the input; constant between prepare() calls.
    int latencySamples() const noexcept { return latency; }
    // Replaces the cabinet response (at most 2048 taps, empty becomes a unit impulse) and
    // clears the convolution histories. Allocates; the caller keeps process() from overlapping.
    void setImpulseResponse (const std::vector<float>& taps);

    //==============================================================================================
    // Cheap read-only views of the state, for tests and meters.
    double currentSampleRate() const noexcept { return sampleRate; }
    int decimationFactor() const noexcept { return detectorDecimation; }
    // Last detected fundamental in Hz; 0 means no pitch.
    float detectedPitchHz() const noexcept { return detectedHz; }
    // Smoothed playback ratio of harmony voice 0 or 1 (other indices are clamped).
    float voiceRatioOf (int voice) const noexcept { return voiceRatio[voice <= 0 ? 0 : 1]; }
    // Smoothed playback ratio of the pitch correction; 1 at rest.
    float correctionRatioNow() const noexcept { return correctionRatio; }
    const std::vector<float>& impulseResponseTaps() const noexcept { return impulseResponse; }

    //==============================================================================================
    // Building blocks shared by the product algorithms. All are allocation-free and noexcept.

    // 10^(0.05 dB) in single precision.
    static float decibelsToGain (float dB) noexcept { return vornsuite::decibelsToGain (dB); }

    // One-pole lowpass step toward x with pole a; the state is flushed to 0 below 1e-20 so a
    // decaying filter never lands in the slow subnormal range.
    static void onePole (float& state, float x, float a) noexcept
    {
        state += (1.0f - a) * (x - state);

        if (std::abs (state) < 1.0e-20f)
            state = 0.0f;
    }

    // Pole for a cutoff in Hz at the current rate: exp(-2 pi fc / rate).
    float lowpassCoefficient (float cutoffHz) const noexcept;
    // Cutoff kept inside [5 Hz, 0.45 x rate]; NaN lands on 5 Hz.
    float clampedCutoffHz (float cutoffHz) const noexcept;
    // Pole of a follower with time constant timeSeconds: exp(-1 / (timeSeconds x rate)).
    float followerCoefficient (double timeSeconds) const noexcept;

    // First-order DC blocker y = x - x1 + 0.995 y1 on one channel's memories. The output
    // memory gets the same 1e-20 flush as the filters: it decays by 0.995 per sample forever.
    static float dcBlock (float x, float& previousInput, float& previousOutput) noexcept
    {
        const float y = x - previousInput + 0.995f * previousOutput;
        previousInput = x;
        previousOutput = std::abs (y) < 1.0e-20f ? 0.0f : y;
        return y;
    }

    // Where a fractional read lands in a ring: the two neighbouring samples and the weight of
    // the newer one. Rings of equal size and write index share it, so stereo lines compute the
    // position once per frame.
    struct RingTap
    {
        std::size_t index = 0;
        std::size_t next = 0;
        float fraction = 0.0f;
    };

    // Position delaySamples behind writeIndex (< size) in a ring of size > 0 samples. The delay
    // is clamped to [0, size - 1], NaN counting as 0, so no value can index outside the ring.
    static RingTap ringTapFor (std::size_t size, std::size_t writeIndex,
                               float delaySamples) noexcept
    {
        // Signed 64-bit conversions: plain SSE2 has no unsigned ones, and this runs several
        // times per frame.
        const auto ringSize = static_cast<std::int64_t> (size);
        const double highestDelay = static_cast<double> (ringSize - 1);
        double delay = static_cast<double> (delaySamples);

        if (! (delay >= 0.0))
            delay = 0.0;
        else if (delay > highestDelay)
            delay = highestDelay;

        double position = static_cast<double> (static_cast<std::int64_t> (writeIndex)) - delay;

        if (position < 0.0)
            position += static_cast<double> (ringSize);

        // position >= 0 here, so truncation is the floor.
        auto index = static_cast<std::int64_t> (position);
        const auto fraction = static_cast<float> (position - static_cast<double> (index));

        // Rounding can land a position just below 0 exactly on size; wrap it.
        if (index >= ringSize)
            index -= ringSize;

        RingTap tap;
        tap.index = static_cast<std::size_t> (index);
        tap.next = index + 1 < ringSize ? static_cast<std::size_t> (index + 1) : 0;
        tap.fraction = fraction;
        return tap;
    }

    // Linear interpolation at a tap; a whole-sample delay (fraction 0) gives the stored sample.
    static float readTap (const std::vector<float>& ring, const RingTap& tap) noexcept
    {
        const float current = ring[tap.index];
        return current + (ring[tap.next] - current) * tap.fraction;
    }

    // Fractional ring read delaySamples behind writeIndex of a non-empty ring.
    static float readRing (const std::vector<float>& ring, std::size_t writeIndex,
                           float delaySamples) noexcept
    {
        return readTap (ring, ringTapFor (ring.size(), writeIndex, delaySamples));
    }

    // 32-bit xorshift step on state; returns state x 2^-31 - 1, uniform in [-1, 1].
    static float nextNoise (std::uint32_t& state) noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (static_cast<double> (state) * (1.0 / 2147483648.0) - 1.0);
    }

    // Hann weight 0.5 - 0.5 cos(2 pi phase), phase in [0, 1] (engines/BuildingBlocks.h).
    static float hannWeight (double phase) noexcept { return vornsuite::hannWeight (phase); }

    // Memories of one channel's 4x oversampled shaper.
    struct ShaperState
    {
        float previousInput = 0.0f;
        float lowpass1 = 0.0f;
        float lowpass2 = 0.0f;
    };

    // 4x oversampled curve: the curve sees four linearly interpolated sub-samples, each followed
    // by two cascaded one-poles with pole a; only the fourth filtered value leaves.
    template <typename Curve>
    static float oversampledShape (ShaperState& state, float x, float a, Curve&& curve) noexcept
    {
        for (int i = 1; i <= 4; ++i)
        {
            const float u = state.previousInput
                            + (x - state.previousInput) * static_cast<float> (i) / 4.0f;
            onePole (state.lowpass1, curve (u), a);
            onePole (state.lowpass2, state.lowpass1, a);
        }

        state.previousInput = x;
        return state.lowpass2;
    }

    // Pole of the shaper's anti-alias lowpasses at the current rate (0.42 x rate, 4x oversampled).
    float shaperCoefficient() const noexcept { return shaperPole; }

    // Nearest note to targetNote allowed by key (0..11 = C..B) and scale (0 chromatic, 1 major,
    // anything else natural minor); the lower note wins a tie. targetNote must be finite and
    // within a few thousand semitones.
    static int snapToScale (float targetNote, int key, int scale) noexcept;

private:
    // Everything prepare() does except building the procedural impulse response.
    void resetForRate (double newSampleRate);
    void buildProceduralImpulseResponse();

    // Product algorithms; they fill wet[] and, for 50 and 51, replace dry[] with the delayed
    // input. They live in PitchAlgorithms.cpp.
    void processHarmony (float* dry, float* wet, const float* parameters) noexcept;
    void processPitchCorrection (float* dry, float* wet, const float* parameters) noexcept;
    // The shared per-channel saturation path (pre-stage, shaper, post-stage, DC blocker) of 21 to
    // 29, 52 and 54; 21 and 23 also replace dry[] with their tape line read at the latency.
    // SaturationProducts.cpp.
    void processSaturation (float* dry, float* wet, const float* parameters) noexcept;
    // Products with paths of their own: 30 lo-fi, 49 voice presence, 53 cabinet.
    // OwnPathProducts.cpp.
    void processLoFi (float* dry, float* wet, const float* parameters) noexcept;
    void processVoice (float* dry, float* wet, const float* parameters) noexcept;
    void processCabinet (float* dry, float* wet, const float* parameters) noexcept;

    // Pitch detector shared by 50 and 51: decimated store plus an analysis every 128 values.
    void feedPitchDetector (float left, float right) noexcept;
    float analysePitch() noexcept;
    // Sum of squares of count doubles starting at values.
    static double sumOfSquares (const double* values, int count) noexcept;

    // Window delays and Hann weight of one shifter phase, shared by both channels.
    struct ShifterTaps
    {
        RingTap tap1;
        RingTap tap2;
        float weight1 = 0.0f;
    };

    // Taps and weight of the two-tap shifter at a window phase in [0, 1).
    ShifterTaps shifterTapsFor (double phase) const noexcept;
    // One channel's shifted sample: the two taps of its pitch line, crossfaded.
    float shiftedSample (int channel, const ShifterTaps& taps) const noexcept;
    // Advances a window phase by (1 - ratio) / W and wraps it into [0, 1); slot 0 and 1 are the
    // voices, 2 the correction.
    void advancePhase (int slot, double& phase, float ratio) noexcept;
    void writePitchLines (float left, float right) noexcept;
    // Index of the pitch-line sample latencySamples old.
    std::size_t dryReadIndex() const noexcept;
    void advancePitchWriteIndex() noexcept;
    // Target ratio 2^((snap (note + offset) - note) x amount / 12) of a voice or the correction.
    static float targetRatioFor (float note, float offset, float amount, int key,
                                 int scale) noexcept;
    // One harmony voice's frame: glides the ratio, advances the phase, returns the taps.
    ShifterTaps advanceVoice (int voice, float target) noexcept;
    // 1 - exp(-1 / (retune x 0.001 x rate)), cached; 1 (instant) for a non-positive or NaN time.
    float retuneGlideFor (float retuneMs) noexcept;

    static constexpr int detectorRingSize = 1024;
    static constexpr int analysisWindow = 512;
    static constexpr int analysisHop = 128;
    static constexpr int maxConvolutionTaps = 2048;

    struct ChannelMemory
    {
        std::array<float, 3> onePoleState {};
        ShaperState shaper;
        float dcPreviousInput = 0.0f;
        float dcPreviousOutput = 0.0f;
    };

    // Kept first: every frame starts by switching on it.
    int productId = 0;
    int parameterCount = 2;
    double sampleRate = 48000.0;
    double clockSeconds = 0.0;
    double holdPhase = 0.0;
    std::uint32_t noiseState = 73919u;
    std::array<float, 2> heldSample {};
    std::array<ChannelMemory, 2> channelMemory {};

    std::array<std::vector<float>, 2> tapeLine;
    std::size_t tapeWriteIndex = 0;
    std::array<std::vector<float>, 2> pitchLine;
    std::size_t pitchWriteIndex = 0;
    std::array<std::vector<float>, 2> reflectionLine;
    std::size_t reflectionWriteIndex = 0;

    std::array<float, detectorRingSize> detectorRing {};
    int detectorWriteIndex = 0;
    int decimationCounter = 0;
    int hopCounter = 0;
    int detectorDecimation = 6;
    float detectedHz = 0.0f;
    // MIDI note of detectedHz (60 while there is no pitch), refreshed after each analysis so
    // the per-frame path needs no logarithm.
    float detectedNote = 60.0f;
    // Unwrapped detector ring in double precision, oldest value first; analysis scratch.
    std::array<double, detectorRingSize> analysisBuffer {};

    float correctionRatio = 1.0f;
    double correctionPhase = 0.0;
    std::array<float, 2> voiceRatio { 1.0f, 1.0f };
    std::array<double, 2> voicePhase {};

    int latency = 0;

    std::vector<float> impulseResponse;
    // Each input is stored twice, maxConvolutionTaps apart and counting down, so the taps of a
    // frame read one contiguous span in tap order: a loop the compiler can vectorise.
    std::array<std::array<float, 2 * maxConvolutionTaps>, 2> convolutionHistory {};
    std::size_t convolutionIndex = 0;

    // Rate-dependent constants and per-frame caches (derived state, not signal state).
    float shaperPole = 0.0f;
    float voiceGlide = 0.0f;           // 1 - exp(-1 / (0.02 x rate))
    float shifterWindow = 0.0f;        // W = 0.04 x rate samples
    float shifterBase = 0.0f;          // B = 0.01 x rate samples
    double shifterWindowDouble = 0.0;  // W for the phase increment

    // Caches of parameter-derived values (CachedValue, engines/BuildingBlocks.h); those of
    // rate-dependent values are invalidated by prepare().

    // Pole of a clamped-cutoff one-pole, cached on the raw cutoff parameter.
    float cachedPole (CachedValue& cache, float cutoffHz) const noexcept;

    CachedValue retuneGlide;   // 50: follower coefficient of the retune time
    CachedValue wetGain;       // output gain of every product

    // The raw parameters and input note the current targets were computed from. They come
    // smoothed and mostly hold still, so a frame that repeats them reuses the targets. (A NaN
    // never compares equal, so it simply recomputes.)
    struct TargetInputs
    {
        bool valid = false;
        std::array<float, 5> values {};
    };

    static bool repeats (TargetInputs& last, const std::array<float, 5>& now) noexcept;

    TargetInputs harmonyInputs;
    TargetInputs correctionInputs;
    std::array<float, 2> voiceTarget { 1.0f, 1.0f };
    float correctionTarget = 1.0f;
    // Phase step (1 - ratio) / W per slot, cached on the ratio: a settled ratio repeats exactly.
    std::array<float, 3> cachedStepRatio { 1.0f, 1.0f, 1.0f };
    std::array<double, 3> cachedPhaseStep { 0.0, 0.0, 0.0 };
    double secondsPerSample = 1.0 / 48000.0;

    // Own-path products (30 lo-fi, 49 voice presence, 53 cabinet); OwnPathProducts.cpp.
    struct OwnPathState
    {
        float level = 0.0f;              // 49: peak follower shared by both channels
        float attackPole = 0.0f;         // 49: follower pole, 6 ms
        float releasePole = 0.0f;        // 49: follower pole, 180 ms
        float presencePole = 0.0f;       // 49: 3500 Hz lowpass
        std::array<float, 3> reflectionDelay {};   // 53: left, right first reflection; second
        CachedValue quantiserStep;       // 30: 2^(bits - 1)
        CachedValue loFiPole;
        CachedValue bodyPole;            // 49
        CachedValue weightGain;
        CachedValue clarityGain;
        CachedValue lowCutPole;          // 53
        CachedValue highCutPole;
    };

    // Clears the state above and derives its rate-dependent constants; part of prepare().
    void resetOwnPathProducts() noexcept;
    OwnPathState ownPath;

    // Saturation products
public:
    // Parameter-derived constants of one product's saturation curve, so the per-sub-sample
    // curve does no pow, sqrt or tanh of parameters.
    struct SaturationCurve
    {
        int productId = 0;
        float drive = 1.0f;        // D, the drive gain (0.4 D for 52, whose first stage is soft)
        float driveRoot = 1.0f;    // divisor of the curve's output: sqrt(D) (softness x sqrt(D) for 22)
        float bias = 0.0f;         // added to the tanh argument (0.2 bias for 21)
        float biasOffset = 0.0f;   // curve value at u = 0, subtracted so silence stays silent
        float shape = 1.0f;        // softness (22), 1 + age (23), symmetry (27, 29)
        float fold = 1.0f;         // 29
        float offset = 0.0f;       // 29
    };

    // Curve constants of product productId (21 to 29, 52, 54) from its raw parameter array.
    static SaturationCurve saturationCurveFor (int productId, const float* parameters) noexcept;
    // The product's curve at one sub-sample u, before the shaper's lowpasses.
    static float applySaturationCurve (const SaturationCurve& curve, float u) noexcept;
    // Raw state of the noise generator; lets tests see that it advances.
    std::uint32_t noiseStateNow() const noexcept { return noiseState; }

private:
    // The body of process(), inlined into both process() and processRun().
    void processFrame (float& left, float& right, const float* parameters) noexcept;
    // Recomputes curve constants, band gains and one-pole poles when a parameter or the rate
    // changed since the last frame.
    void refreshSaturationConstants (const float* parameters) noexcept;

    SaturationCurve saturationCurve;
    std::array<float, 5> saturationInputs {};
    double saturationRate = 0.0;           // rate the poles were computed for; 0 = none yet
    std::array<float, 3> saturationPole {};    // poles of onePoleState[0..2]
    std::array<float, 3> saturationGain {};    // per-product linear gains (tone, air, bands ...)
};

} // namespace vornsuite
