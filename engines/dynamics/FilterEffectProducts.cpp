// Filter effects of the Dynamics engine: 19 the 2x oversampled nonlinear ladder lowpass whose
// cutoff can follow the input envelope, 20 the three vowel resonators morphing under an LFO.

#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>
#include <array>

namespace vornsuite
{

namespace
{

// Formants of the five vowels (Hz) and the weights of the three resonators.
constexpr float vowelFormantsHz[5][3] = { { 800.0f, 1150.0f, 2900.0f },
                                          { 400.0f, 1700.0f, 2600.0f },
                                          { 300.0f, 2200.0f, 3000.0f },
                                          { 500.0f, 800.0f, 2600.0f },
                                          { 350.0f, 650.0f, 2400.0f } };
constexpr float formantWeights[3] = { 1.0f, 0.7f, 0.4f };

// Their natural logarithms, taken once rather than six times a frame.
const auto vowelFormantLogs = []
{
    std::array<std::array<float, 3>, 5> logs {};
    for (std::size_t v = 0; v < 5; ++v)
        for (std::size_t k = 0; k < 3; ++k)
            logs[v][k] = std::log (vowelFormantsHz[v][k]);
    return logs;
}();

// Where a morph position (0 to 4, past 4 holds the last vowel, below 0 the first) falls: the
// two vowels either side and the fraction of the way to the second.
struct VowelMorph
{
    std::size_t first = 0, second = 0;
    float fraction = 0.0f;

    explicit VowelMorph (float position) noexcept
    {
        if (position > 4.0f)
        {
            first = second = 4;
        }
        else if (position >= 0.0f)
        {
            first = static_cast<std::size_t> (position);
            second = std::min<std::size_t> (first + 1, 4);
            fraction = position - static_cast<float> (first);
        }
    }

    // The log of resonator k's centre: the morph between two vowels is geometric.
    float logCentre (std::size_t k) const noexcept
    {
        return fraction * vowelFormantLogs[second][k] + (1.0f - fraction) * vowelFormantLogs[first][k];
    }
};
} // namespace

DynamicsEngine::FrameResult DynamicsEngine::processLadder (const float* p, float left,
                                                           float right, float peak) noexcept
{
    followPeak (0, peak, attackTime[0], p[4], releaseTime[0], 3.0f * p[4]);

    // The envelope opens the cutoff by up to `tracking` octaves; above full scale counts as 1.
    const float tracking = envelope[0] > 0.0f ? p[3] * std::min (envelope[0], 1.0f) : 0.0f;
    float cutoffHz = p[0] * std::exp2 (tracking);
    cutoffHz = cutoffHz < 20.0f ? 20.0f : cutoffHz;
    cutoffHz = std::min (cutoffHz, static_cast<float> (0.4 * sampleRate));

    // Trapezoidal one-poles at twice the sample rate. The cutoff holds still unless the envelope
    // tracks, so the tangent is taken only when it moves.
    if (cutoffHz != ladderCutoffHz)
    {
        ladderCutoffHz = cutoffHz;
        ladderG = std::tan (pi * static_cast<double> (cutoffHz) / (2.0 * sampleRate));
    }
    const double g = ladderG;
    const double G = g / (1.0 + g);
    const double k = 3.95 * static_cast<double> (p[1]);
    const double G2 = G * G;
    const double G3 = G2 * G;
    const double D = 1.0 + k * G2 * G2;
    const double drive = cachedGain (parameterGain[0], p[2]);
    const double resonanceMakeup = 1.0 + 0.5 * static_cast<double> (p[1]);
    const float outputGain = cachedGain (parameterGain[1], p[5]);

    const float input[2] = { left, right };
    FrameResult result;

#if defined(__SSE2__) || defined(_M_X64)
    // Both channels side by side, one in each lane; every lane does the scalar arithmetic below
    // operation for operation, so each channel's result is the same to the bit.
    {
        const auto pair = [] (double a, double b) { return _mm_setr_pd (a, b); };
        const auto splat = [] (double v) { return _mm_set1_pd (v); };
        __m128d s[4];
        for (std::size_t i = 0; i < 4; ++i)
            s[i] = pair (ladderState[0][i], ladderState[1][i]);
        __m128d y = pair (outputSmoother[0], outputSmoother[1]);
        const __m128d x = pair (input[0], input[1]);
        const __m128d previous = pair (previousInput[0], previousInput[1]);
        const __m128d vG = splat (G), vG2 = splat (G2), vG3 = splat (G3), vDrive = splat (drive);
#if VORN_REFERENCE_MATH
        const __m128d vK = splat (k), vD = splat (D), onePlusG = splat (1.0 + g);
#else
        const __m128d inverseD = splat (1.0 / D), feedbackScale = splat (k / ((1.0 + g) * D));
#endif
        const __m128d subSamples[2] = { _mm_mul_pd (_mm_mul_pd (_mm_add_pd (previous, x), splat (0.5)), vDrive),
                                        _mm_mul_pd (x, vDrive) };

        for (const __m128d v : subSamples)
        {
            const __m128d sum = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (vG3, s[0]), _mm_mul_pd (vG2, s[1])),
                                                        _mm_mul_pd (vG, s[2])),
                                            s[3]);
#if VORN_REFERENCE_MATH
            const __m128d feedback = _mm_div_pd (sum, onePlusG);
            const __m128d w = quickTanh2 (_mm_div_pd (_mm_sub_pd (v, _mm_mul_pd (vK, feedback)), vD));
#else
            // (v - k sum / (1 + g)) / D with the two divisions taken out of the loop the stages
            // wait on: they are constants of the frame.
            const __m128d w = quickTanh2 (_mm_sub_pd (_mm_mul_pd (v, inverseD), _mm_mul_pd (sum, feedbackScale)));
#endif

            __m128d e = _mm_mul_pd (_mm_sub_pd (w, quickTanh2 (s[0])), vG);
            const __m128d y1 = _mm_add_pd (s[0], e);
            s[0] = flushedTiny2 (_mm_add_pd (y1, e));

            e = _mm_mul_pd (_mm_sub_pd (quickTanh2 (y1), quickTanh2 (s[1])), vG);
            const __m128d y2 = _mm_add_pd (s[1], e);
            s[1] = flushedTiny2 (_mm_add_pd (y2, e));

            e = _mm_mul_pd (_mm_sub_pd (quickTanh2 (y2), quickTanh2 (s[2])), vG);
            const __m128d y3 = _mm_add_pd (s[2], e);
            s[2] = flushedTiny2 (_mm_add_pd (y3, e));

            e = _mm_mul_pd (_mm_sub_pd (quickTanh2 (y3), quickTanh2 (s[3])), vG);
            const __m128d y4 = _mm_add_pd (s[3], e);
            s[3] = flushedTiny2 (_mm_add_pd (y4, e));

            y = flushedTiny2 (_mm_add_pd (y, _mm_mul_pd (_mm_sub_pd (y4, y), splat (0.65))));
        }

        alignas (16) double lanes[2];
        for (std::size_t i = 0; i < 4; ++i)
        {
            _mm_store_pd (lanes, s[i]);
            ladderState[0][i] = lanes[0];
            ladderState[1][i] = lanes[1];
        }
        _mm_store_pd (lanes, y);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            previousInput[ch] = input[ch];
            outputSmoother[ch] = lanes[ch];
            result.wet[ch] = static_cast<float> (lanes[ch] * resonanceMakeup) * outputGain;
        }
    }
#else
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        auto& s = ladderState[ch];
        double y = outputSmoother[ch];
        const double x = input[ch];
        // The half-sample point first, then the sample itself.
        const double subSamples[2] = { (static_cast<double> (previousInput[ch]) + x) * 0.5 * drive,
                                       x * drive };

        // Every memory gets the engine's 1e-25 flush, so silence ends in exact zeros.
        for (const double v : subSamples)
        {
            const double feedback = (G3 * s[0] + G2 * s[1] + G * s[2] + s[3]) / (1.0 + g);
            const double w = preciseTanh ((v - k * feedback) / D);

            double e = (w - preciseTanh (s[0])) * G;
            const double y1 = s[0] + e;
            s[0] = flushedTiny (y1 + e);

            e = (preciseTanh (y1) - preciseTanh (s[1])) * G;
            const double y2 = s[1] + e;
            s[1] = flushedTiny (y2 + e);

            e = (preciseTanh (y2) - preciseTanh (s[2])) * G;
            const double y3 = s[2] + e;
            s[2] = flushedTiny (y3 + e);

            e = (preciseTanh (y3) - preciseTanh (s[3])) * G;
            const double y4 = s[3] + e;
            s[3] = flushedTiny (y4 + e);

            y = flushedTiny (y + (y4 - y) * 0.65);
        }

        previousInput[ch] = input[ch];
        outputSmoother[ch] = y;
        result.wet[ch] = static_cast<float> (y * resonanceMakeup) * outputGain;
    }

#endif

    result.mix = p[6] * 0.01f;
    return result;
}

#if ! (defined(__SSE2__) || defined(_M_X64))
// The vowels frame by frame, where there is no SSE2 for runVowels.
DynamicsEngine::FrameResult DynamicsEngine::processVowels (const float* p, float left,
                                                           float right) noexcept
{
    const VowelMorph morph (p[0] + p[1] + static_cast<float> (std::sin (lfoPhase)) * p[3]);

    const float shift = cached (parameterGain[1], p[5],
                                [] (float semitones) { return std::exp2 (semitones / 12.0f); });
    float wet[2] = { 0.0f, 0.0f };

    for (std::size_t k = 0; k < 3; ++k)
    {
        const float centreHz = std::exp (morph.logCentre (k)) * shift;
        float bandLeft = left, bandRight = right;
        sections[k].design (BiquadType::BandPass, centreHz, p[4], 0.0, sampleRate);
        sections[k].run (bandLeft, bandRight);
        wet[0] += formantWeights[k] * bandLeft;
        wet[1] += formantWeights[k] * bandRight;
    }

    lfoPhase += twoPi * static_cast<double> (p[2]) / sampleRate;
    if (lfoPhase >= twoPi)
        lfoPhase -= twoPi;

    const float outputGain = cachedGain (parameterGain[0], p[6]);
    FrameResult result;
    result.wet[0] = wet[0] * outputGain;
    result.wet[1] = wet[1] * outputGain;
    result.mix = p[7] * 0.01f;
    return result;
}
#endif

#if defined(__SSE2__) || defined(_M_X64)
void DynamicsEngine::runVowels (const float* p, float* left, float* right, int frames) noexcept
{
    // processVowels over a run: the three resonators follow the LFO and are designed anew on
    // every frame, so they are designed straight into registers (the per-frame forms of sin, cos
    // and exp; no design caches to consult, since the centres never hold), and their memories stay
    // in registers between frames.
    const float shift = cached (parameterGain[1], p[5],
                                [] (float semitones) { return std::exp2 (semitones / 12.0f); });
    const float outputGain = cachedGain (parameterGain[0], p[6]);
    const float mix = p[7] * 0.01f;
    const double lfoStep = twoPi * static_cast<double> (p[2]) / sampleRate;
#if ! VORN_REFERENCE_MATH
    const __m128d highestHz = _mm_set1_pd (0.45 * sampleRate);
    const __m128d radiansPerHz = _mm_set1_pd (twoPi / sampleRate);
    const __m128d inverseTwoQ = _mm_set1_pd (0.5 / clampedBiquadDesign (static_cast<int> (BiquadType::BandPass), 1000.0, p[4], 0.0, sampleRate).q);
    // The LFO's sine by rotation from the phase at the start of the run: within 1e-13 of the
    // sine of the phase over a run, and a few operations a frame instead of a sine.
    double lfoSine, lfoCosine, stepSine, stepCosine;
    fastSinCos (lfoPhase, lfoSine, lfoCosine);
    fastSinCos (lfoStep, stepSine, stepCosine);
#endif

    PackedBiquadPair packed[3];
    for (std::size_t k = 0; k < 3; ++k)
        packed[k] = sections[k].pack();

    // Per chunk: the designs of its frames first (they wait on nothing but the LFO, so frames
    // overlap), then the resonators frame after frame.
    constexpr int chunk = 8;
    BiquadCoefficients designed[chunk][3];
    for (int start = 0; start < frames; start += chunk)
    {
        const int n = std::min (chunk, frames - start);
#if ! VORN_REFERENCE_MATH
        // Two frames at a time, one in each lane (a last odd frame fills both).
        for (int i = 0; i < n; i += 2)
        {
            const bool pair = i + 1 < n;
            double sine[2];
            for (int lane = 0; lane < (pair ? 2 : 1); ++lane)
            {
                sine[lane] = lfoSine;
                const double rotatedSine = lfoSine * stepCosine + lfoCosine * stepSine;
                lfoCosine = lfoCosine * stepCosine - lfoSine * stepSine;
                lfoSine = rotatedSine;
                lfoPhase += lfoStep;
                if (lfoPhase >= twoPi)
                    lfoPhase -= twoPi;
            }
            sine[1] = pair ? sine[1] : sine[0];

            const VowelMorph morphs[2] = { VowelMorph (p[0] + p[1] + static_cast<float> (sine[0]) * p[3]),
                                           VowelMorph (p[0] + p[1] + static_cast<float> (sine[1]) * p[3]) };

            for (std::size_t k = 0; k < 3; ++k)
            {
                // fastExp, then the shift in single precision, then the design's clamps.
                const __m128d e = fastExp2x2 (_mm_mul_pd (_mm_setr_pd (morphs[0].logCentre (k), morphs[1].logCentre (k)),
                                                          _mm_set1_pd (1.44269504088896340736)));
                const __m128 centre = _mm_mul_ps (_mm_cvtpd_ps (e), _mm_set1_ps (shift));
                const __m128d hz = _mm_min_pd (_mm_max_pd (_mm_cvtps_pd (centre), _mm_set1_pd (5.0)), highestHz);
                __m128d sin0, cos0;
                fastSinCos2 (_mm_mul_pd (hz, radiansPerHz), sin0, cos0);

                // The RBJ band-pass (constant 0 dB peak), normalised by one reciprocal of a0.
                const __m128d alpha = _mm_mul_pd (sin0, inverseTwoQ);
                const __m128d scale = _mm_div_pd (_mm_set1_pd (1.0), _mm_add_pd (_mm_set1_pd (1.0), alpha));
                const __m128d b0 = _mm_mul_pd (alpha, scale);
                const __m128d a1 = _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (-2.0), cos0), scale);
                const __m128d a2 = _mm_mul_pd (_mm_sub_pd (_mm_set1_pd (1.0), alpha), scale);
                alignas (16) double lanes[3][2];
                _mm_store_pd (lanes[0], b0);
                _mm_store_pd (lanes[1], a1);
                _mm_store_pd (lanes[2], a2);
                for (int lane = 0; lane < (pair ? 2 : 1); ++lane)
                    designed[i + lane][k] = { lanes[0][lane], 0.0, -lanes[0][lane], lanes[1][lane], lanes[2][lane] };
            }
        }
#else
        for (int i = 0; i < n; ++i)
        {
            const VowelMorph morph (p[0] + p[1] + static_cast<float> (fastSin (lfoPhase)) * p[3]);

            for (std::size_t k = 0; k < 3; ++k)
            {
                const float centreHz = fastExp (morph.logCentre (k)) * shift;
                const BiquadDesign design = clampedBiquadDesign (static_cast<int> (BiquadType::BandPass), centreHz, p[4], 0.0, sampleRate);
                double sine, cosine;
                fastSinCos (twoPi * design.frequencyHz / design.sampleRate, sine, cosine);
                designBiquad (design, cosine, sine, designed[i][k]);
            }

            lfoPhase += lfoStep;
            if (lfoPhase >= twoPi)
                lfoPhase -= twoPi;
        }
#endif

        for (int f = 0; f < n; ++f)
        {
            const float dryLeft = sanitised (left[start + f]);
            const float dryRight = sanitised (right[start + f]);
            const __m128 input = _mm_setr_ps (dryLeft, dryRight, 0.0f, 0.0f);
            __m128 wet = _mm_setzero_ps();
            for (std::size_t k = 0; k < 3; ++k)
            {
                packed[k].setCoefficients (designed[f][k]);
                wet = _mm_add_ps (wet, _mm_mul_ps (_mm_set1_ps (formantWeights[k]), packed[k].step (input)));
            }

            alignas (16) float lanes[4];
            _mm_store_ps (lanes, wet);
            left[start + f] = dryLeft + (lanes[0] * outputGain - dryLeft) * mix;
            right[start + f] = dryRight + (lanes[1] * outputGain - dryRight) * mix;
        }
    }

    // The sections keep the memories; their design caches no longer describe the coefficients,
    // so they are cleared for whoever designs them next.
    for (std::size_t k = 0; k < 3; ++k)
    {
        alignas (16) double coefficients[5][2];
        _mm_store_pd (coefficients[0], packed[k].b0);
        _mm_store_pd (coefficients[1], packed[k].b1);
        _mm_store_pd (coefficients[2], packed[k].b2);
        _mm_store_pd (coefficients[3], packed[k].a1);
        _mm_store_pd (coefficients[4], packed[k].a2);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            auto& filter = sections[k].channel[ch];
            filter.reset();
            filter.coefficients = { coefficients[0][ch], coefficients[1][ch], coefficients[2][ch],
                                    coefficients[3][ch], coefficients[4][ch] };
        }
        sections[k].unpackMemories (packed[k]);
    }
    if (frames > 0)
        reductionDb = 0.0f;
}
#endif

} // namespace vornsuite
