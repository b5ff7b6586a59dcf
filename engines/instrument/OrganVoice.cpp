// Product 60: 176 free-running tonewheels, one per semitone, shared by every voice: a voice mixes
// the wheels of its nine drawbar footages, so notes of one pitch read one wheel and stay in
// phase. Per-voice percussion, leakage from the neighbouring wheel and a rotary auto-pan.

#include "engines/instrument/InstrumentEngine.h"

#include <algorithm>

namespace vornsuite
{

namespace
{

// Wheel of each footage (16, 5 1/3, 8, 4, 2 2/3, 2, 1 3/5, 1 1/3, 1), relative to the key.
constexpr int footageWheels[] = { 0, 19, 12, 24, 31, 36, 40, 43, 48 };

// 3 dB a drawbar step, 8 at unity; between 0 and 1 the gain fades linearly to silence.
float drawbarGain (float d) noexcept
{
    if (d <= 0.0f)
        return 0.0f;
    const auto gain = static_cast<float> (std::pow (10.0, 0.15 * (static_cast<double> (d) - 8.0)));
    return d < 1.0f ? gain * d : gain;
}
} // namespace

double InstrumentEngine::wheelPhase (int i) const noexcept
{
    const auto w = static_cast<std::size_t> (i);
    const double phase = wheelPhases[w] + framesSinceAnchor * wheelIncrements[w];
    return phase - std::floor (phase);
}

void InstrumentEngine::advanceWheels() noexcept
{
    // A phase that grows by a fixed increment frame after frame is the same as the anchor phase
    // plus the frame count times the increment (to the rounding of the additions, below 1e-11
    // of a cycle between anchors). So between anchors each wheel's sine and cosine only turn by
    // the increment's angle: four products a wheel instead of a sine, within 1e-12 of the sine
    // of the phase, which is far below a float's rounding.
    if (! wheelsAnchored || framesSinceAnchor >= anchorInterval || wheelBend != pitchBendSemitones)
    {
        const double limit = 0.45 * sampleRate;
        for (std::size_t i = 0; i < wheelPhases.size(); ++i)
        {
            const double phase = wheelPhase (static_cast<int> (i));
            const double frequency = noteFrequencies[i] * bendRatio;
            wheelPhases[i] = phase;
            wheelIncrements[i] = frequency * sampleTime;
            wheelAudible[i] = frequency >= limit ? 0.0 : 1.0;
            wheelSine[i] = std::sin (twoPi * phase);
            wheelCosine[i] = std::cos (twoPi * phase);
            stepSine[i] = std::sin (twoPi * wheelIncrements[i]);
            stepCosine[i] = std::cos (twoPi * wheelIncrements[i]);
        }
        framesSinceAnchor = 0;
        wheelBend = pitchBendSemitones;
        wheelsAnchored = true;
    }

    // The values are taken before the advance.
    for (std::size_t i = 0; i < wheelValues.size(); ++i)
        wheelValues[i] = static_cast<float> (wheelSine[i] * wheelAudible[i]);

#if defined(__SSE2__) || defined(_M_X64)
    for (std::size_t i = 0; i < wheelSine.size(); i += 2)
    {
        const __m128d s = _mm_load_pd (wheelSine.data() + i);
        const __m128d c = _mm_load_pd (wheelCosine.data() + i);
        const __m128d ds = _mm_load_pd (stepSine.data() + i);
        const __m128d dc = _mm_load_pd (stepCosine.data() + i);
        _mm_store_pd (wheelSine.data() + i, _mm_add_pd (_mm_mul_pd (s, dc), _mm_mul_pd (c, ds)));
        _mm_store_pd (wheelCosine.data() + i, _mm_sub_pd (_mm_mul_pd (c, dc), _mm_mul_pd (s, ds)));
    }
#else
    for (std::size_t i = 0; i < wheelSine.size(); ++i)
    {
        const double s = wheelSine[i], c = wheelCosine[i];
        wheelSine[i] = s * stepCosine[i] + c * stepSine[i];
        wheelCosine[i] = c * stepCosine[i] - s * stepSine[i];
    }
#endif
    ++framesSinceAnchor;
}

void InstrumentEngine::renderDrawbarManor (const float* p) noexcept
{
    std::array<float, 9> gains {};
    for (std::size_t k = 0; k < gains.size(); ++k)
        gains[k] = cached (drawbarGains[k], p[5 + k], drawbarGain);

    const int percussionWheel = p[15] < 2.5f ? 24 : 31;
    const float pan = 0.7f * p[19] * static_cast<float> (std::sin (twoPi * lfoPhase));

    for (std::size_t k = 0; k < static_cast<std::size_t> (active.count); ++k)
    {
        Voice& v = *active.voice[k];
        const float* wheels = wheelValues.data() + v.note;

        float h = 0.0f;
        for (std::size_t f = 0; f < gains.size(); ++f)
            h += gains[f] * wheels[footageWheels[f]];

        // Each voice strikes its own percussion, decaying from the voice's start.
        const float percussion = wheels[percussionWheel] * p[14] * static_cast<float> (decayOf (v, 0));
        advanceDecays (v, 1);
        const float leakage = p[17] * wheels[13];

        active.sample[k] = (h + percussion + leakage) * 0.23f;
        active.pan[k] = pan;
    }
}

} // namespace vornsuite
