#pragma once

#include "core/ProductCatalog.h"
#include "engines/BuildingBlocks.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornsuite
{

// A delay line of the Time engine: the samples and the index the next write goes to. Its read
// holds the delay within [1, N - 2] and falls back to sample 0 for a position it cannot place (a
// NaN delay); the Colour engine's ring read clamps to [0, N - 1] and reads NaN as 0, so the two
// stay apart.
struct DelayLine
{
    // Where a read of a delay d lands: whole = ceil (d) samples behind the write index, and
    // from there the fraction ceil (d) - d of the way toward the next newer sample. This is the
    // read position p = i - d split into trunc (p) and p - trunc (p), with the fraction taken
    // from d alone, so a fixed delay's tap can be worked out once and reused.
    struct Tap
    {
        int whole = 1;
        float fraction = 0.0f;
    };

    std::vector<float> samples;
    int size = 0;
    int writeIndex = 0;

    // The tap of a delay of delaySamples (not NaN), held within [1, N - 2].
    Tap tapFor (double delaySamples) const noexcept
    {
        const double longest = static_cast<double> (size - 2);
        const double delay = delaySamples < 1.0 ? 1.0
                                                : (delaySamples > longest ? longest : delaySamples);
        int whole = static_cast<int> (delay);
        whole += static_cast<double> (whole) < delay ? 1 : 0;
        return { whole, static_cast<float> (static_cast<double> (whole) - delay) };
    }

    // The signal at a tap, linearly interpolated.
    float read (Tap tap) const noexcept
    {
        int index = writeIndex - tap.whole;
        index += index < 0 ? size : 0;
        const int next = index + 1 < size ? index + 1 : 0;
        const float current = samples[static_cast<std::size_t> (index)];
        return current + (samples[static_cast<std::size_t> (next)] - current) * tap.fraction;
    }

    // The signal delaySamples behind the write index; a NaN delay reads sample 0.
    float read (double delaySamples) const noexcept
    {
        return delaySamples == delaySamples ? read (tapFor (delaySamples)) : samples[0];
    }

    // Stores x at the write index and moves the index on by one.
    void write (float x) noexcept
    {
        samples[static_cast<std::size_t> (writeIndex)] = x;
        if (++writeIndex == size)
            writeIndex = 0;
    }

    // Resizes to length zeros with the write index at 0, giving back any larger allocation.
    void reset (std::size_t length)
    {
        std::vector<float> (length, 0.0f).swap (samples);
        size = static_cast<int> (length);
        writeIndex = 0;
    }
};

// DSP engine of the Time / Space family (products 31 to 48). One stereo frame per call, in
// place. The product ID chooses the algorithm on every frame; Engine, reached through
// Model<TimeEngine>, is the one virtual boundary.
class TimeEngine
{
public:
    // Remembers the product and its catalog record. Holds no lines until the first prepare(),
    // and leaves the samples alone until then.
    explicit TimeEngine (int productId);

    // True for the products whose algorithm this engine runs: all eighteen, 31 to 48.
    static bool hasAlgorithm (int productId) noexcept;

    // Stores the rate (NaN runs at 48000, others held within 8000 to 384000), sizes every delay
    // line for it, clears all signal state and builds the Hilbert taps. Allocates.
    void prepare (double sampleRate);
    // One frame in place. parameters holds 32 values in catalog order, or is null (defaults).
    // Leaves the samples untouched before the first prepare() and for IDs outside 31 to 48.
    void process (float& left, float& right, const float* parameters) noexcept;
    // `frames` frames in place with the same parameters, as many process() calls would give.
    void processRun (float* left, float* right, int frames, const float* parameters) noexcept;
    // Frames by which the output lags the input: ceil(0.012 x rate) for 42, 64 for 48, else 0.
    int latencySamples() const noexcept { return latency; }

    //==============================================================================================
    // Read-only views for tests.
    double currentSampleRate() const noexcept { return sampleRate; }
    // Samples held by all 24 delay lines together (their allocations, not just their sizes).
    std::size_t delayMemorySamples() const noexcept;
    static constexpr int hilbertLength = 129;
    const std::array<float, hilbertLength>& hilbertTaps() const noexcept { return hilbert; }

    //==============================================================================================
    // Building blocks shared by the product algorithms.

    // min(10^(-3 d / (T x rate)), 0.9995): the gain that makes a loop of d samples fall by 60 dB
    // in T seconds, never above 0.9995.
    static float decayGain (double delaySamples, float seconds, double sampleRate) noexcept;
    // 1 - exp(-2 pi min(0.45 x rate, hz) / rate): the step of a damping or tone lowpass.
    static float lowpassStep (float hz, double sampleRate) noexcept;
    // The product's damping or tone step for hz, taken again only when hz changes.
    float cachedDampingStep (float hz) noexcept
    {
        return cached (dampingStep, hz, [this] (float f) { return lowpassStep (f, sampleRate); });
    }
    // All-pass stage on a line: r = read at the tap, y = r - c x; x + c y is written, flushed
    // below 1e-25 like the filter memories so that a silent line ends in zeros; returns y.
    static float allpass (DelayLine& line, DelayLine::Tap tap, float x, float c) noexcept
    {
        const float y = line.read (tap) - c * x;
        line.write (flushedTiny (x + c * y));
        return y;
    }
    // Mid/side width: mid (l + r) / 2 and side w (l - r) / 2 become l = mid + side, r = mid - side.
    static void widen (float& left, float& right, float width) noexcept
    {
        const float mid = (left + right) / 2.0f;
        const float side = width * (left - right) / 2.0f;
        left = mid + side;
        right = mid - side;
    }
    // Advances a phase by increment and reduces it to [0, 1) by subtracting its floor.
    static void advancePhase (double& phase, double increment) noexcept
    {
        phase += increment;
        phase -= std::floor (phase);
    }

private:
    // The body of process(), inlined into both process() and processRun().
    void processFrame (float& left, float& right, const float* parameters) noexcept;
    struct Stereo
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    // Where a reverb finds each of its roles in the parameter array; -1 where it has none.
    struct ReverbRoles
    {
        int size = -1;        // 1 without
        int decay = -1;
        int predelay = -1;    // 0 ms without
        int damping = -1;     // the tone lowpass of 33
        int diffusion = -1;   // 0.65 without
        int modulation = -1;
        int width = -1;
    };

    static ReverbRoles rolesFor (int productId) noexcept;
    // The fixed delay in samples of the all-pass on allpassLine[line] (0 where none).
    static double allpassDelay (int productId, int line, double sampleRate) noexcept;

    // Delays and decay gains of a reverb's feedback lines, recomputed only when the parameters
    // they come from change (the gains need a pow each).
    struct LineTimes
    {
        bool valid = false;
        float shape = 0.0f;   // size or tension
        float decay = 0.0f;
        std::array<double, 8> delay {};   // samples
        std::array<DelayLine::Tap, 8> tap {};
        std::array<float, 8> gain {};
    };

    // The delays in samples (at least 1) of count lines whose delay in ms is delayMs (line,
    // shape), with their decay gains for decaySeconds; shape is the parameter they follow.
    const LineTimes& lineTimes (float shape, float decaySeconds, int count,
                                double (*delayMs) (int line, float shape)) noexcept;

    // Shared front end and back end of the reverbs (ReverbProducts.cpp).
    Stereo processReverb (const float* p, float left, float right) noexcept;
    // 31 and 40 (eight lines) and 34 (four lines, early reflections) (ReverbProducts.cpp).
    Stereo processNetwork (const float* p, Stereo pre, float damping) noexcept;
    Stereo earlyReflections (float size, float predelayMs) const noexcept;
    // Plate 32, spring 33 and hall 35 (PlateSpringHall.cpp).
    Stereo processPlate (const float* p, Stereo pre, float damping) noexcept;
    Stereo processSpring (const float* p, Stereo input, float tone) noexcept;
    Stereo processHall (const float* p, Stereo pre, float damping) noexcept;

    // Echoes and multi-tap delays 36 to 39 (DelayProducts.cpp).
    Stereo processDelay (const float* p, Stereo dry) noexcept;
    // Ensemble 41, flanger 42, phaser 43, rotating speaker 44 (ModulationProducts.cpp); 42 replaces
    // the dry pair with its latency-delayed input.
    Stereo processModulation (const float* p, Stereo& dry) noexcept;
    Stereo processFlanger (const float* p, Stereo& dry) noexcept;
    Stereo processPhaser (const float* p, Stereo dry) noexcept;
    Stereo processRotor (const float* p, Stereo dry) noexcept;
    // Tremolo 45, width 46, doubler 47, sideband shifter 48 (StereoPitchProducts.cpp); 48
    // replaces the dry pair with its latency-delayed input.
    Stereo processStereoPitch (const float* p, Stereo& dry) noexcept;
    Stereo processDoubler (const float* p, Stereo dry) noexcept;
    Stereo processShifter (const float* p, Stereo& dry) noexcept;

    double milliseconds (double ms) const noexcept { return ms * 0.001 * sampleRate; }

    // Kept first: every frame starts by switching on it.
    int productId = 0;
    ProductDescriptor descriptor;
    ParameterIntake intake;
    ReverbRoles roles;
    double sampleRate = 48000.0;
    bool prepared = false;
    int latency = 0;

    std::array<DelayLine, 2> echoLine;
    std::array<DelayLine, 8> tankLine;
    std::array<DelayLine, 12> allpassLine;
    std::array<DelayLine, 2> voiceLine;

    double lfoPhase = 0.0;
    double drumPhase = 0.0;                  // 44
    double rotorSpeed = 0.0;                 // 44
    std::array<double, 2> voicePhase {};     // 40, 47, 48
    double holdPhase = 0.0;                  // 37
    std::array<float, 2> heldSample {};      // 37
    std::array<float, 8> filterMemory {};
    std::array<std::array<float, 12>, 2> phaserState {};   // 43
    std::array<float, 2> phaserFeedback {};                // 43
    std::array<float, hilbertLength> hilbert {};
    // 48: each channel's last 129 inputs, every one stored at S and again at S + 129, so that
    // the window behind any index S lies in one piece.
    std::array<std::array<float, 2 * hilbertLength>, 2> hilbertRing {};
    int hilbertIndex = 0;
    std::array<float, hilbertLength / 2> hilbertOdd {};   // h[127 - 2q]: the odd taps, reversed
    std::uint32_t noiseState = 1;            // 37

    // Derived values (not signal state); prepare() sets or invalidates them.
    std::array<DelayLine::Tap, 12> allpassTap {};   // each all-pass line has one fixed delay
    CachedValue dampingStep;
    std::array<CachedValue, 4> tapPanLeft, tapPanRight;   // 39's pan gains, cached on each tap's pan
    LineTimes lines;
    struct ShifterStep
    {
        bool valid = false;
        float semitones = 0.0f;
        double increment = 0.0;   // (1 - 2^(st / 12)) / (0.06 x rate) per frame
    } shimmerStep;
    CachedValue rotorStep;    // 44: 1 - exp(-1 / (acceleration x rate))
    struct SpreadTurn         // 43: sin and cos of the right channel's phase offset
    {
        bool valid = false;
        float degrees = 0.0f;
        float sine = 0.0f;
        float cosine = 1.0f;
    } spreadTurn;
    CachedValue outputGain;   // 46, 48
    struct DoublerStep
    {
        bool valid = false;
        float detune = 0.0f;
        float window = 0.0f;
        std::array<double, 2> increment {};   // (1 - 2^(-+detune / 1200)) / W per frame
    } doublerStep;
};

} // namespace vornsuite
