#pragma once

#include "core/ProductCatalog.h"
#include "engines/BuildingBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vornsuite
{

// DSP engine of the instrument family (products 55 to 62): sixteen voices played through
// noteOn / noteOff at their sample positions, one stereo frame per process() call. The product
// ID chooses the note logic and the voice algorithm on every frame; Engine, reached through
// Model<InstrumentEngine>, is the one virtual boundary. Nothing here allocates: every table is a
// fixed-size member.
class InstrumentEngine
{
public:
    static constexpr int voiceCount = 16;

    // One voice. The whole record is cleared when a voice starts or is freed.
    struct Voice
    {
        int note = -1;           // MIDI note, -1 when free
        int stage = 0;           // envelope: 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
        int drumType = 0;        // drum sound of the kit, 0 elsewhere
        bool gate = false;       // from note-on until note-off
        std::uint64_t age = 0;   // noteCounter at the voice's start
        double pitch = 60.0;     // sounding pitch in semitones, fractional while gliding
        double time = 0.0;       // seconds since the voice started
        float velocity = 0.0f;
        float level = 0.0f;      // amplitude envelope

        // Voice memory of the algorithms: oscillator phases in cycles, filter states, feedback.
        std::array<double, 6> phases {};
        std::array<float, 4> memory {};
        // exp(-time / tau) for the time constants the algorithm reads every frame, carried from
        // frame to frame by one factor (see advanceDecays).
        std::array<double, 3> decays { 1.0, 1.0, 1.0 };
        // The filter coefficient and the envelope level it was computed for (-1: none yet).
        float filterLevel = -1.0f;
        float filterCoefficient = 0.0f;
        // The pan position its algorithm last asked for (and the setting it depends on, -1: none
        // yet), and the position's equal-power gains.
        float pan = 0.0f;
        float panSetting = -1.0f;
        float panLeft = 0.707106781186547524f;
        float panRight = 0.707106781186547524f;
    };

    // Remembers the product and its catalog record; runs at 48000 Hz and stays silent until
    // the first prepare().
    explicit InstrumentEngine (int productId);

    // Stores the rate (not finite or below 8000 Hz runs at 48000), frees every voice and clears
    // the note memory, pitch bend, LFO and output filter.
    void prepare (double sampleRate);
    // One frame: the input is ignored and both samples are overwritten with the instrument's
    // output. parameters holds 32 values in catalog order, or is null (the defaults).
    void process (float& left, float& right, const float* parameters) noexcept;
    // `frames` frames in place with the same parameters, as many process() calls would give.
    void processRun (float* left, float* right, int frames, const float* parameters) noexcept;

    // velocity 0..1 (above 1 counts as 1; 0 or below is a note-off). Notes outside 0..127 and
    // non-finite velocities are ignored.
    void noteOn (int note, float velocity) noexcept;
    void noteOff (int note) noexcept;
    // Every voice stops at once, without release, and the note memory is cleared.
    void allNotesOff() noexcept;
    // Semitones, clamped to +-48; not finite counts as 0. Applies from the next frame.
    void setPitchBend (float semitones) noexcept;

    //==============================================================================================
    // Cheap read-only views of the state, for tests.
    const Voice& voice (int index) const noexcept
    {
        return voices[static_cast<std::size_t> (index & 15)];
    }
    double currentSampleRate() const noexcept { return sampleRate; }
    double pitchBend() const noexcept { return pitchBendSemitones; }
    static bool isMonophonic (int productId) noexcept { return productId == 56 || productId == 62; }
    // The organ's tonewheel i (MIDI note i - 12): the value the voices read this frame, and the
    // phase in cycles its next value will be taken at.
    static constexpr int wheelCount = 176;
    float wheelValue (int i) const noexcept { return wheelValues[static_cast<std::size_t> (i)]; }
    double wheelPhase (int i) const noexcept;
    //==============================================================================================
    // Building blocks shared by the voice algorithms.

    // sin(2 pi x) for x in turns (|x| below 2^30), in single precision: within 3e-7 of the
    // library's sine. The FM and tine voices take up to ten sines per voice and frame, which
    // through the library would cost more than everything else together. The argument is
    // reduced to the nearest whole turn by truncation (no library rounding call) and folded onto
    // a quarter turn with sin(2 pi a) = sin(2 pi (0.5 - a)); there an odd polynomial of degree
    // 9, fitted for the least largest error (3.4e-9), stands for the sine.
    static float sineOfTurns (float x) noexcept
    {
        const float whole = static_cast<float> (static_cast<int> (x + std::copysign (0.5f, x)));
        const float reduced = x - whole;
        const float a = std::abs (reduced);
        const float q = std::min (a, 0.5f - a);
        const float q2 = q * q;
        const float q4 = q2 * q2;
        // Estrin's scheme: shorter chains of dependent operations than Horner's.
        const float low = 6.2831851601f + q2 * -41.3416550334f;
        const float high = (81.6010041732f + q2 * -76.5497842627f) + q4 * 39.5367193098f;
        const float sine = q * (low + q4 * high);
        return std::copysign (sine, reduced);
    }

    // sineOfTurns of count values, count a multiple of 4: four lanes at a time, each lane equal
    // to the scalar result. The groups of four do not depend on each other, so the processor
    // overlaps them; the voices hand all their sines of one kind over at once for that reason.
    static void sineOfTurns (const float* x, float* out, int count) noexcept
    {
        for (int i = 0; i < count; i += 4)
            sineOfTurns4 (x + i, out + i);
    }

    // sineOfTurns of four values at once; each lane equals the scalar result exactly.
    static void sineOfTurns4 (const float* x, float* out) noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        const __m128 signBit = _mm_set1_ps (-0.0f);
        const __m128 v = _mm_loadu_ps (x);
        const __m128 half = _mm_or_ps (_mm_and_ps (v, signBit), _mm_set1_ps (0.5f));
        const __m128 whole = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_add_ps (v, half)));
        const __m128 reduced = _mm_sub_ps (v, whole);
        const __m128 a = _mm_andnot_ps (signBit, reduced);
        const __m128 q = _mm_min_ps (a, _mm_sub_ps (_mm_set1_ps (0.5f), a));
        const __m128 q2 = _mm_mul_ps (q, q);
        const __m128 q4 = _mm_mul_ps (q2, q2);
        const auto term = [] (__m128 base, __m128 power, float c)
        {
            return _mm_add_ps (base, _mm_mul_ps (power, _mm_set1_ps (c)));
        };
        const __m128 low = term (_mm_set1_ps (6.2831851601f), q2, -41.3416550334f);
        const __m128 high = term (term (_mm_set1_ps (81.6010041732f), q2, -76.5497842627f),
                                  q4, 39.5367193098f);
        const __m128 sine = _mm_mul_ps (q, _mm_add_ps (low, _mm_mul_ps (q4, high)));
        const __m128 signOfReduced = _mm_and_ps (signBit, reduced);
        _mm_storeu_ps (out, _mm_or_ps (_mm_andnot_ps (signBit, sine), signOfReduced));
#else
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = sineOfTurns (x[lane]);
#endif
    }

    // fastTanh (BuildingBlocks.h) of count values, count a multiple of 4, each lane equal to the
    // scalar result.
    static void fastTanhLanes (const float* x, float* out, int count) noexcept
    {
        for (int i = 0; i < count; i += 4)
        {
#if VORN_HAVE_FAST_TANH4
            _mm_storeu_ps (out + i, fastTanh4 (_mm_loadu_ps (x + i)));
#else
            for (int lane = i; lane < i + 4; ++lane)
                out[lane] = fastTanh (x[lane]);
#endif
        }
    }

    // Keeps the fractional part of a phase that has grown by less than one turn.
    static double wrapPhase (double phase) noexcept { return phase >= 1.0 ? phase - 1.0 : phase; }

    // Two-pole state-variable lowpass step with coefficient g = tan(pi fc / rate) and damping k;
    // s1 and s2 are the voice's filter memories.
    static float stateVariableLowpass (float x, float g, float k, float& s1, float& s2) noexcept
    {
        const float bp = (s1 + g * (x - s2)) / (1.0f + g * (g + k));
        const float lp = s2 + g * bp;
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
        return lp;
    }

    // tan(pi fc / rate) for a cutoff raised to 10 Hz and held at 0.42 x rate.
    float lowpassCoefficient (double cutoffHz) const noexcept;

    // The next value in [-1, 1) of the engine's 32-bit xorshift noise, shared by all voices.
    float nextNoise() noexcept
    {
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        return static_cast<float> (noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }

private:
    // The body of process(), inlined into both process() and processRun().
    void processFrame (float& left, float& right, const float* parameters) noexcept;
    // The voices sounding in this frame, in index order, with their frequencies: the voice
    // algorithms fill in each one's mono sample and pan in [-1, 1].
    struct ActiveVoices
    {
        int count = 0;
        std::array<Voice*, voiceCount> voice {};
        std::array<double, voiceCount> frequency {};
        std::array<float, voiceCount> sample {};
        std::array<float, voiceCount> pan {};
    };

    // An exponential decay exp(-time / tau) shared by all voices: the factor of one frame,
    // recomputed (and every voice's value re-anchored) only when tau changes.
    struct DecaySlot
    {
        float tau = -1.0f;
        double factor = 0.0;
        bool changed = true;
    };

    // The envelope's steps for one frame: attack increment, decay coefficient, release factor.
    struct EnvelopeRates
    {
        float attackStep = 0.0f, decayCoefficient = 0.0f, releaseFactor = 0.0f, sustain = 0.0f;
    };

    int polyphonicVoiceFor (int note) const noexcept;
    void startVoice (Voice& v, int note, float velocity, int drumType) noexcept;
    void freeVoice (Voice& v) noexcept { v = Voice {}; }
    EnvelopeRates envelopeRates (const float* p) noexcept;
    // Advances the envelope of a voice by one frame; false when the voice ended this frame.
    bool advanceEnvelope (Voice& v, const EnvelopeRates& rates) noexcept;
    // Frame-wide values the voice algorithms share, computed once before the voice loop.
    void beginFrame (const float* p) noexcept;
    void setDecay (int slot, float tau) noexcept;
    // exp(-time / tau) of a slot for this frame: carried on from the last frame, or computed
    // afresh when tau has just changed.
    double decayOf (Voice& v, int slot) noexcept
    {
        const auto& s = decaySlots[static_cast<std::size_t> (slot)];
        auto& value = v.decays[static_cast<std::size_t> (slot)];
        if (s.changed)
            value = std::exp (-v.time / static_cast<double> (s.tau));
        return value;
    }

    // Carries the first `slots` decays of a voice on to the next frame.
    void advanceDecays (Voice& v, int slots) noexcept
    {
        for (int k = 0; k < slots; ++k)
            carryDecay (v.decays[static_cast<std::size_t> (k)],
                        decaySlots[static_cast<std::size_t> (k)].factor);
    }

    // One frame of a carried decay. A value below 1e-25 is inaudible everywhere it is used;
    // holding it at 0 keeps the voices out of the subnormals.
    static void carryDecay (double& value, double factor) noexcept { value = flushedTiny (value * factor); }

    // 1 - exp(-1 / (T x rate)) of a glide time T > 0, in double precision.
    double glideCoefficient (float glideSeconds) noexcept;

    // The voice algorithms, one per product, over the active voices (SubtractiveVoices.cpp,
    // FmVoice.cpp, TineVoice.cpp). The FM and tine voices run in lanes, four voices at a time.
    void renderClassicThrone (const float* p) noexcept;
    void renderSoloLine (const float* p) noexcept;
    void renderPhaseBrass (const float* p) noexcept;
    void renderTinePlush (const float* p) noexcept;
    void renderSpectralVista (const float* p) noexcept;   // WavetableVoice.cpp
    void renderKitCurrent (const float* p) noexcept;      // DrumVoices.cpp
    void renderDrawbarManor (const float* p) noexcept;    // OrganVoice.cpp
    // Every tonewheel's value for this frame, then one frame on (OrganVoice.cpp).
    void advanceWheels() noexcept;
    void renderFloorDrop (const float* p) noexcept;       // BassVoice.cpp

    // Fills `wavetables` from the spectra of the three families (WavetableVoice.cpp).
    void buildWavetables() noexcept;

    // Kept first: every frame starts by switching on it.
    int productId = 0;
    ProductDescriptor descriptor;
    ParameterIntake intake;
    double sampleRate = 48000.0;
    double sampleTime = 1.0 / 48000.0;
    double pitchBendSemitones = 0.0;
    double lfoPhase = 0.0;
    bool prepared = false;
    std::uint64_t noteCounter = 0;
    std::uint32_t noiseState = 6464791u;
    std::array<Voice, voiceCount> voices {};
    std::array<std::uint64_t, 128> noteStamps {};
    std::array<float, 128> noteVelocities {};
    std::array<double, 176> noteFrequencies {};
    std::array<float, 2> postFilterState {};
    ActiveVoices active;

    // Derived caches (not signal state); prepare() invalidates them.
    CachedValue outputGain, attackStep, decayCoefficient, releaseFactor;
    float glideTime = -1.0f;
    double glideStep = 0.0;
    double bendRatio = 1.0;                 // 2^(bend / 12), set with the bend
    std::array<DecaySlot, 3> decaySlots {};
    // Frame values of the voice algorithms (beginFrame).
    double vibratoRatio = 1.0;
    float detuneCents = -1.0f;
    double detuneRatio = 1.0;               // 2^(cents / 2400)
    double detuneBelow = 1.0;               // its inverse
    float tremoloGain = 1.0f;
    float filterDamping = 2.0f;
    bool filterInputsChanged = true;
    std::array<float, 3> filterInputs {};

    // The drum kit's frame values: every decay factor it uses, for the time scale they were
    // computed for, the pitch ratio and the tone filter's coefficient (DrumVoices.cpp).
    struct KitFrame
    {
        float timeScale = -1.0f;   // (tail + 0.5) x decay
        bool rescaled = true;      // timeScale changed this frame: the voices re-anchor
        double end = 0.1;          // seconds a voice lives
        std::array<double, 11> factors {};
        CachedValue pitchRatio, toneCoefficient;
    };
    KitFrame kit;

    // Product 58: three families x three spectra x eight band-limited levels of 1025 samples
    // (one cycle and a guard sample equal to the first), built at construction (they do not
    // depend on the rate); empty for the other products.
    static constexpr int wavetableLength = 1024;
    static constexpr int wavetableStride = wavetableLength + 1;
    static constexpr int wavetableLevels = 8;
    std::vector<float> wavetables;
    CachedValue wavetableCutoff;

    // Product 60: the tonewheels. Each wheel's phase grows by its increment every frame; its
    // sine is carried from frame to frame by a rotation (sine and cosine turned by the
    // increment's angle), re-anchored on the exact phase every anchorInterval frames and
    // whenever the pitch bend changes the increments.
    static constexpr int anchorInterval = 4096;
    std::array<double, wheelCount> wheelPhases {};      // phase at the last anchor
    std::array<double, wheelCount> wheelIncrements {};
    alignas (16) std::array<double, wheelCount> wheelSine {}, wheelCosine {};
    alignas (16) std::array<double, wheelCount> stepSine {}, stepCosine {};
    alignas (16) std::array<double, wheelCount> wheelAudible {};   // 1, or 0 at 0.45 x rate and up
    std::array<float, wheelCount> wheelValues {};
    int framesSinceAnchor = 0;
    double wheelBend = 0.0;
    bool wheelsAnchored = false;
    std::array<CachedValue, 9> drawbarGains {};
};

} // namespace vornsuite
