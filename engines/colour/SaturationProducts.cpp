#include "engines/colour/ColourEngine.h"

#include <algorithm>

#include <cmath>

namespace vornsuite
{

namespace
{
// pi / 2 and 2 / pi rounded to float, as the wavefolder uses them: |c| <= 1 then maps onto
// itself to within float rounding and 1.5 folds back to 0.5.
constexpr float halfPi = 1.5707964f;
constexpr float twoOverPi = 0.63661975f;

// tanh(0.08): the guitar curve's middle stage is offset by 0.08 for even harmonics, and
// subtracting its value at rest keeps the curve through the origin.
constexpr float guitarRestOffset = 0.0798297673f;

// Split frequencies of the preamp tone stacks: bass/mid and mid/treble.
constexpr float guitarSplitHz = 180.0f;
constexpr float bassSplitHz = 120.0f;
constexpr float stackUpperSplitHz = 2200.0f;


//==================================================================================================
// The curves, one per product family member; each runs four times per channel per frame. one()
// is a single sub-sample; the tanh curves also have four(), the same arithmetic four lanes wide.
using Constants = ColourEngine::SaturationCurve;

// 21 and 24: tanh with a bias inside, re-centred, level-compensated by sqrt(D).
struct BiasedTanh
{
    static constexpr bool fourLanes = true;
    static float one (const Constants& c, float u) noexcept
    {
        return (fastTanh (c.drive * u + c.bias) - c.biasOffset) / c.driveRoot;
    }
#if VORN_HAVE_FAST_TANH4
    static __m128 four (const Constants& c, __m128 u) noexcept
    {
        const __m128 t = fastTanh4 (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (c.drive), u), _mm_set1_ps (c.bias)));
        return _mm_div_ps (_mm_sub_ps (t, _mm_set1_ps (c.biasOffset)), _mm_set1_ps (c.driveRoot));
    }
#endif
};

// 22, 23 (softness or age scale the argument after the drive) and 25, 54 (shape 1).
struct ScaledTanh
{
    static constexpr bool fourLanes = true;
    static float one (const Constants& c, float u) noexcept
    {
        return fastTanh (c.drive * u * c.shape) / c.driveRoot;
    }
#if VORN_HAVE_FAST_TANH4
    static __m128 four (const Constants& c, __m128 u) noexcept
    {
        const __m128 t = fastTanh4 (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (c.drive), u), _mm_set1_ps (c.shape)));
        return _mm_div_ps (t, _mm_set1_ps (c.driveRoot));
    }
#endif
};

// 26: the console's softer arctangent knee.
struct Arctangent
{
    static constexpr bool fourLanes = false;
    static float one (const Constants& c, float u) noexcept { return std::atan (c.drive * u) / c.driveRoot; }
};

// 27: exponential diode knee; the negative half-wave is scaled by the symmetry, in level and
// in knee, so symmetry 1 gives the same knee on both sides.
struct Diode
{
    static constexpr bool fourLanes = false;
    static float one (const Constants& c, float u) noexcept
    {
        const float v = c.drive * u;
        const float y = v >= 0.0f ? 1.0f - std::exp (-v)
                                  : -c.shape * (1.0f - std::exp (v / c.shape));
        return y / c.driveRoot;
    }
};

// 28: two cascaded tanh stages; the output level is fixed, not compensated, as fuzz is meant
// to be loud.
struct Fuzz
{
    static constexpr bool fourLanes = true;
    static float one (const Constants& c, float u) noexcept
    {
        return 0.55f * (fastTanh (3.0f * fastTanh (c.drive * u + c.bias)) - c.biasOffset);
    }
#if VORN_HAVE_FAST_TANH4
    static __m128 four (const Constants& c, __m128 u) noexcept
    {
        const __m128 inner = fastTanh4 (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (c.drive), u), _mm_set1_ps (c.bias)));
        const __m128 outer = fastTanh4 (_mm_mul_ps (_mm_set1_ps (3.0f), inner));
        return _mm_mul_ps (_mm_set1_ps (0.55f), _mm_sub_ps (outer, _mm_set1_ps (c.biasOffset)));
    }
#endif
};

// 29: a triangle fold, asin(sin) of the scaled input; identity for |c| <= 1.
struct Wavefold
{
    static constexpr bool fourLanes = false;
    static float one (const Constants& c, float u) noexcept
    {
        float x = c.fold * (u + c.offset);

        if (x < 0.0f)
            x = x * c.shape;

        return twoOverPi * std::asin (std::sin (halfPi * x));
    }
};

// 52: three stages; the middle one is offset for asymmetry. drive already holds 0.4 D.
struct GuitarStages
{
    static constexpr bool fourLanes = true;
    static float one (const Constants& c, float u) noexcept
    {
        return 0.55f * fastTanh (1.5f * (fastTanh (2.0f * fastTanh (c.drive * u) + 0.08f)
                                         - guitarRestOffset));
    }
#if VORN_HAVE_FAST_TANH4
    static __m128 four (const Constants& c, __m128 u) noexcept
    {
        const __m128 first = fastTanh4 (_mm_mul_ps (_mm_set1_ps (c.drive), u));
        const __m128 second = fastTanh4 (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.0f), first), _mm_set1_ps (0.08f)));
        const __m128 third = fastTanh4 (_mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (second, _mm_set1_ps (guitarRestOffset))));
        return _mm_mul_ps (_mm_set1_ps (0.55f), third);
    }
#endif
};

// Calls use (CurveType {}) with the curve of a saturation product; other IDs call nothing.
template <typename Use>
void withCurveOf (int productId, Use&& use) noexcept
{
    switch (productId)
    {
        case 21: case 24: use (BiasedTanh {}); break;
        case 22: case 23: case 25: case 54: use (ScaledTanh {}); break;
        case 26: use (Arctangent {}); break;
        case 27: use (Diode {}); break;
        case 28: use (Fuzz {}); break;
        case 29: use (Wavefold {}); break;
        case 52: use (GuitarStages {}); break;
        default: break;
    }
}
} // namespace

//==================================================================================================
ColourEngine::SaturationCurve ColourEngine::saturationCurveFor (int id,
                                                                const float* parameters) noexcept
{
    SaturationCurve c;
    c.productId = id;

    // The drive parameter is first except for the console, where it is third; the wavefolder
    // has none.
    const float driveDb = id == 26 ? parameters[2] : parameters[0];
    const float drive = decibelsToGain (driveDb);
    c.drive = drive;
    c.driveRoot = std::sqrt (drive);

    switch (id)
    {
        case 21:
            c.bias = 0.2f * parameters[2];
            c.biasOffset = fastTanh (c.bias); // the curve's own tanh, so it passes through 0
            break;

        case 22:
            c.shape = parameters[3];
            c.driveRoot = parameters[3] * std::sqrt (drive);
            break;

        case 23:
            c.shape = 1.0f + parameters[1];
            break;

        case 24:
            c.bias = parameters[1];
            c.biasOffset = fastTanh (c.bias); // the curve's own tanh, so it passes through 0
            break;

        case 27:
            c.shape = parameters[1];
            break;

        case 28:
            c.bias = parameters[1];
            c.biasOffset = fastTanh (3.0f * fastTanh (c.bias));
            break;

        case 29:
            c.fold = parameters[0];
            c.shape = parameters[1];
            c.offset = parameters[2];
            break;

        case 52:
            c.drive = 0.4f * drive;
            break;

        default:
            break;
    }

    return c;
}

float ColourEngine::applySaturationCurve (const SaturationCurve& c, float u) noexcept
{
    float y = 0.0f;
    withCurveOf (c.productId, [&] (auto curve) { y = decltype (curve)::one (c, u); });
    return y;
}
void ColourEngine::refreshSaturationConstants (const float* parameters) noexcept
{
    // Parameters arrive smoothed and mostly hold still: recompute only on a change. A NaN
    // never compares equal, so it simply recomputes every frame.
    // The product's own parameters, before output and mix (at most five here).
    const int count = std::min (parameterCount - 2, static_cast<int> (saturationInputs.size()));
    const bool rateChanged = saturationRate != sampleRate;
    bool same = ! rateChanged;

    for (int i = 0; i < count && same; ++i)
        same = parameters[i] == saturationInputs[static_cast<std::size_t> (i)];

    if (same)
        return;

    for (int i = 0; i < count; ++i)
        saturationInputs[static_cast<std::size_t> (i)] = parameters[i];
    saturationRate = sampleRate;

    saturationCurve = saturationCurveFor (productId, parameters);

    // Poles at fixed frequencies depend on the rate alone: while a parameter glides they keep
    // their values instead of costing an exp every frame.
    const auto pole = [this] (float cutoffHz) { return lowpassCoefficient (clampedCutoffHz (cutoffHz)); };
    const auto fixedPole = [&] (std::size_t slot, float cutoffHz)
    {
        if (rateChanged)
            saturationPole[slot] = pole (cutoffHz);
    };
    saturationGain = { 0.0f, 0.0f, 0.0f };

    switch (productId)
    {
        case 21:
            saturationPole[0] = pole (7000.0f + 250.0f * parameters[1]);
            saturationGain[0] = decibelsToGain (parameters[4]);
            break;

        case 22:
            fixedPole (0, 90.0f);
            fixedPole (1, 6500.0f);
            saturationGain[0] = decibelsToGain (parameters[2]);   // air
            saturationGain[1] = decibelsToGain (parameters[1]);   // bump
            break;

        case 23:
            saturationPole[0] = pole ((1.0f - 0.4f * parameters[1]) * parameters[4]);
            break;

        case 24:
            fixedPole (0, 3000.0f);
            break;

        case 25:
            fixedPole (0, 180.0f);
            saturationPole[1] = pole (parameters[2]);
            saturationGain[0] = decibelsToGain (parameters[1]);
            break;

        case 26:
            fixedPole (0, 1500.0f);
            saturationGain[0] = decibelsToGain (parameters[0]);   // input
            saturationGain[1] = decibelsToGain (parameters[1]);   // tone
            break;

        case 27: case 28:
            saturationPole[0] = pole (parameters[2]);
            break;

        case 52: case 54:
            fixedPole (0, productId == 52 ? guitarSplitHz : bassSplitHz);
            fixedPole (1, stackUpperSplitHz);
            if (productId == 52)
                saturationPole[2] = pole (4500.0f + 5000.0f * parameters[4]);
            saturationGain = { decibelsToGain (parameters[1]), decibelsToGain (parameters[2]),
                               decibelsToGain (parameters[3]) };
            break;

        default:
            break;
    }
}

//==================================================================================================
namespace
{
// Both channels' 4x oversampled shapers, with the same arithmetic per channel as
// ColourEngine::oversampledShape. The eight curve values come first and the two channels'
// lowpass chains are interleaved: each chain is a long serial dependency, and side by side the
// two overlap instead of waiting for each other.
template <typename Shape>
inline void shapeStereo (ColourEngine::ShaperState& left, ColourEngine::ShaperState& right,
                         const float* x, float a, float* out, const Constants& c) noexcept
{
    ColourEngine::ShaperState* const states[2] = { &left, &right };

    // All eight sub-samples of the frame first, then the curve over all of them at once, so the
    // costly curves can run four lanes wide.
    float sub[8];
    for (int ch = 0; ch < 2; ++ch)
    {
        const float previous = states[ch]->previousInput;

        for (int i = 1; i <= 4; ++i)
            sub[4 * ch + i - 1] = previous + (x[ch] - previous) * static_cast<float> (i) / 4.0f;
    }

    float shaped[8];
#if VORN_HAVE_FAST_TANH4
    if constexpr (Shape::fourLanes)
    {
        _mm_storeu_ps (shaped, Shape::four (c, _mm_loadu_ps (sub)));
        _mm_storeu_ps (shaped + 4, Shape::four (c, _mm_loadu_ps (sub + 4)));
    }
    else
#endif
    {
        for (int k = 0; k < 8; ++k)
            shaped[k] = Shape::one (c, sub[k]);
    }

    for (int i = 0; i < 4; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            ColourEngine::onePole (states[ch]->lowpass1, shaped[4 * ch + i], a);
            ColourEngine::onePole (states[ch]->lowpass2, states[ch]->lowpass1, a);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        states[ch]->previousInput = x[ch];
        out[ch] = states[ch]->lowpass2;
    }
}
} // namespace

void ColourEngine::processSaturation (float* dry, float* wet, const float* parameters) noexcept
{
    const int id = productId;

    if (! ((id >= 21 && id <= 29) || id == 52 || id == 54))
        return;   // not a saturation product: silent wet pair

    refreshSaturationConstants (parameters);

    const auto& pole = saturationPole;
    const auto& gain = saturationGain;
    float shaperIn[2] = { dry[0], dry[1] };

    // Pre-stages.
    if (id == 21 || id == 23)
    {
        for (int ch = 0; ch < 2; ++ch)
            tapeLine[static_cast<std::size_t> (ch)][tapeWriteIndex] = dry[ch];

        // Wow (one slow and one fast component) bends the read position around the fixed
        // latency, which is larger than the deepest modulation, so the read never overtakes
        // the write. ringTapFor clamps anything a hostile depth could produce.
        const float slow = std::sin (static_cast<float> (twoPi * 0.8 * clockSeconds));
        const float fast = std::sin (static_cast<float> (twoPi * 7.3 * clockSeconds));
        const float m = slow + 0.15f * fast;
        const float depth = id == 21 ? parameters[3] : (parameters[1] + 0.3f) * parameters[3];
        const float latencyDelay = static_cast<float> (latency);
        const float delay = 0.001f * static_cast<float> (sampleRate) * depth * m + latencyDelay;

        const std::size_t size = tapeLine[0].size();
        const RingTap dryTap = ringTapFor (size, tapeWriteIndex, latencyDelay);
        const RingTap modulatedTap = ringTapFor (size, tapeWriteIndex, delay);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& line = tapeLine[static_cast<std::size_t> (ch)];
            dry[ch] = readTap (line, dryTap);
            shaperIn[ch] = readTap (line, modulatedTap);
        }

        tapeWriteIndex = tapeWriteIndex + 1 < size ? tapeWriteIndex + 1 : 0;
    }
    else
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& lp = channelMemory[static_cast<std::size_t> (ch)].onePoleState;
            const float x = dry[ch];

            switch (id)
            {
                case 25:
                    // Lows are emphasised before the core, so they saturate first, as in an iron.
                    onePole (lp[0], x, pole[0]);
                    shaperIn[ch] = x + (gain[0] - 1.0f) * lp[0];
                    break;

                case 26:
                {
                    const float g = x * gain[0];
                    onePole (lp[0], g, pole[0]);
                    shaperIn[ch] = g + (gain[1] - 1.0f) * (g - lp[0]);
                    break;
                }

                case 52:
                case 54:
                    // Three-band stack; at equal gains the bands sum back to x.
                    onePole (lp[0], x, pole[0]);
                    onePole (lp[1], x, pole[1]);
                    shaperIn[ch] = gain[0] * lp[0] + gain[1] * (lp[1] - lp[0]) + gain[2] * (x - lp[1]);
                    break;

                default:
                    break;
            }
        }
    }

    // Shapers.
    float s[2] = { 0.0f, 0.0f };
    withCurveOf (id, [&] (auto curve)
    {
        shapeStereo<decltype (curve)> (channelMemory[0].shaper, channelMemory[1].shaper, shaperIn,
                                       shaperPole, s, saturationCurve);
    });

    // Post-stages and DC blockers, left first (the cassette draws its noise in that order).
    for (int ch = 0; ch < 2; ++ch)
    {
        ChannelMemory& memory = channelMemory[static_cast<std::size_t> (ch)];
        auto& lp = memory.onePoleState;
        const float sc = s[ch];
        float v = sc;

        switch (id)
        {
            case 21:
                onePole (lp[0], sc, pole[0]);
                v = lp[0] + (gain[0] - 1.0f) * (sc - lp[0]);
                break;

            case 22:
                onePole (lp[0], sc, pole[0]);   // head bump band
                onePole (lp[1], sc, pole[1]);   // below the air band
                v = sc + (gain[0] - 1.0f) * (sc - lp[1]) + (gain[1] - 1.0f) * lp[0];
                break;

            case 23:
            {
                onePole (lp[0], sc, pole[0]);
                // Drawn even at noise 0, so the hiss pattern does not depend on the setting.
                const float n = nextNoise (noiseState);
                v = lp[0] + 0.003f * parameters[2] * n;
                break;
            }

            case 24:
                onePole (lp[0], sc, pole[0]);
                v = sc + 0.75f * parameters[2] * (sc - lp[0]);
                break;

            case 25:
                onePole (lp[1], sc, pole[1]);
                v = lp[1];
                break;

            case 27:
            case 28:
                onePole (lp[0], sc, pole[0]);
                v = lp[0];
                break;

            case 52:
                onePole (lp[2], sc, pole[2]);
                v = lp[2];
                break;

            default:   // 26, 29 and 54 end at the shaper
                break;
        }

        wet[ch] = dcBlock (v, memory.dcPreviousInput, memory.dcPreviousOutput);
    }
}

} // namespace vornsuite
