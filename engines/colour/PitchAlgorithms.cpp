// Pitch products of the Colour engine: 51 (key-aware dual harmony) and 50 (pitch correction),
// with the three pieces they share: the pitch detector, the scale snap and the windowed
// two-tap shifter. The small per-frame helpers are defined inline here: only this file uses
// them, and they run several times per frame.

#include "engines/colour/ColourEngine.h"

namespace vornsuite
{

namespace
{

// std::lround (halves away from zero) for |value| up to 1e6, without a libm call on the
// per-frame path: adding 0.5 to such a float in double never rounds across an integer, so
// truncating the sum gives the same integer.
int roundHalfAway (float value) noexcept
{
    const double shifted = static_cast<double> (value) + (value < 0.0f ? -0.5 : 0.5);
    return static_cast<int> (shifted);
}

// floor() for the modest magnitudes of a window phase, again without a libm call.
double floorOf (double value) noexcept
{
    const double truncated = static_cast<double> (static_cast<long long> (value));
    return truncated > value ? truncated - 1.0 : truncated;
}

// Discrete parameters (key, scale) arrive as smoothed floats. Rounding half away from zero
// follows the knob; NaN counts as 0 and huge values are held where the int conversion is safe.
int roundedIndex (float value) noexcept
{
    if (value != value)
        return 0;

    const float held = value < -1.0e6f ? -1.0e6f : (value > 1.0e6f ? 1.0e6f : value);
    return roundHalfAway (held);
}

// Continuous pitch parameters (intervals, amount) are held inside +-limit, NaN counting as 0,
// so a target ratio can never overflow into a state that stays infinite or NaN.
float heldWithin (float value, float limit) noexcept
{
    if (value != value)
        return 0.0f;

    return value < -limit ? -limit : (value > limit ? limit : value);
}

// 128 semitones is far beyond the catalog's +-12 yet keeps 2^(x / 12) finite.
constexpr float intervalLimitSemitones = 128.0f;
// A snapped note is at most a semitone from the detected one, so amount x shift stays within
// 16 semitones: far beyond the catalog's 0 to 1, still finite.
constexpr float amountLimit = 16.0f;

constexpr bool majorScale[12] = { true, false, true, false, true, true,
                                  false, true, false, true, false, true };
constexpr bool minorScale[12] = { true, false, true, true, false, true,
                                  false, true, true, false, true, false };
} // namespace

//==================================================================================================
int ColourEngine::snapToScale (float targetNote, int key, int scale) noexcept
{
    const int rounded = roundHalfAway (targetNote);

    if (scale == 0)
        return rounded;

    const bool* allowed = scale == 1 ? majorScale : minorScale;
    float bestDistance = 1000.0f;
    int best = rounded;

    // Ascending with a strict comparison: of two equally near notes the lower one wins.
    for (int note = rounded - 7; note <= rounded + 7; ++note)
    {
        int pitchClass = (note - key) % 12;
        if (pitchClass < 0)
            pitchClass += 12;

        if (! allowed[pitchClass])
            continue;

        const float distance = std::abs (targetNote - static_cast<float> (note));

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = note;
        }
    }

    return best;
}

//==================================================================================================
void ColourEngine::feedPitchDetector (float left, float right) noexcept
{
    // Every n-th value is kept without an anti-alias filter: the detector wants the period of
    // a voice's fundamental, far below the 4 kHz band edge of the kept stream.
    if (++decimationCounter < detectorDecimation)
        return;

    decimationCounter = 0;
    detectorRing[static_cast<std::size_t> (detectorWriteIndex)] = (left + right) * 0.5f;
    detectorWriteIndex = (detectorWriteIndex + 1) % detectorRingSize;

    if (++hopCounter < analysisHop)
        return;

    hopCounter = 0;
    detectedHz = analysePitch();
    detectedNote = detectedHz > 0.0f ? 69.0f + 12.0f * std::log2 (detectedHz / 440.0f) : 60.0f;
}

double ColourEngine::sumOfSquares (const double* values, int count) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += values[i] * values[i];

    return sum;
}

namespace
{
// Eight partial sums break the add dependency chain (and let the compiler pair them into
// vector lanes); the products of two floats are exact in double, so only the double rounding of
// the additions differs from a single running sum. count must be a multiple of 8.
double dotProduct (const double* a, const double* b, int count) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;

    for (int i = 0; i < count; i += 8)
    {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
        s4 += a[i + 4] * b[i + 4];
        s5 += a[i + 5] * b[i + 5];
        s6 += a[i + 6] * b[i + 6];
        s7 += a[i + 7] * b[i + 7];
    }

    return ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7));
}

// Frequency of the correlation peak at whole lag `lag`, read between lags: the vertex of the
// parabola through c(lag - 1), c(lag), c(lag + 1), held within half a lag. In the vocal range
// neighbouring lags of the decimated stream are 4 to 6 % apart, so rate / lag alone can be
// 45 cents off. Without both neighbours, or with three values that do not bend down, the whole
// lag is all there is to go on.
float frequencyBetweenLags (double rate, int lag, bool haveNeighbours, float before, float at,
                            float after) noexcept
{
    const double curvature = static_cast<double> (before) - 2.0 * at + after;

    if (! haveNeighbours || ! (curvature < 0.0))
        return static_cast<float> (rate / lag);

    double offset = 0.5 * (static_cast<double> (before) - after) / curvature;
    offset = offset < -0.5 ? -0.5 : (offset > 0.5 ? 0.5 : offset);
    return static_cast<float> (rate / (lag + offset));
}
} // namespace

float ColourEngine::analysePitch() noexcept
{
    // Unwrap the ring oldest-first so every lagged window is one contiguous run.
    for (int k = 0; k < detectorRingSize; ++k)
        analysisBuffer[static_cast<std::size_t> (k)]
            = detectorRing[static_cast<std::size_t> ((detectorWriteIndex + k) % detectorRingSize)];

    // x[n] for n = 0..511 is the newest window; x[n - L] reaches back at most 400 more values.
    const double* x = analysisBuffer.data() + (detectorRingSize - analysisWindow);
    const double energy = sumOfSquares (x, analysisWindow);

    if (energy < 0.0001)
        return 0.0f;

    const double decimatedRate = sampleRate / detectorDecimation;
    int minLag = static_cast<int> (decimatedRate / 1000.0);
    int maxLag = static_cast<int> (decimatedRate / 65.0);
    if (minLag < 2)
        minLag = 2;
    if (maxLag > 400)
        maxLag = 400;

    if (minLag > maxLag)
        return 0.0f;

    // The lagged window's energy slides by one value per lag instead of being summed afresh.
    // A slide that cancels most of what it held (a loud stretch leaving the window) would keep
    // absolute rounding residue of the loud part, so the sum is then recomputed directly.
    double lagEnergy = sumOfSquares (x - minLag, analysisWindow);
    double slideScale = lagEnergy;

    float previous = -1.0f;          // c(L - 1); the value before minLag counts as -1
    float beforePrevious = -1.0f;    // c(L - 2)
    float best = -1.0f;
    int bestLag = 0;
    float beforeBest = -1.0f;        // c(bestLag - 1) and c(bestLag + 1), kept as the lags pass
    float afterBest = -1.0f;         // so the fallback needs no second pass

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (lag > minLag)
        {
            const double entering = x[-lag];
            const double leaving = x[analysisWindow - lag];
            lagEnergy += entering * entering;

            if (lagEnergy > slideScale)
                slideScale = lagEnergy;

            lagEnergy -= leaving * leaving;

            if (lagEnergy < 1.0e-3 * slideScale)
            {
                lagEnergy = sumOfSquares (x - lag, analysisWindow);
                slideScale = lagEnergy;
            }
        }

        const double cross = dotProduct (x, x - lag, analysisWindow);
        const double product = energy * lagEnergy;
        const double normalised = product > 1.0e-20 ? cross / std::sqrt (product) : cross / 1.0e-10;
        const auto correlation = static_cast<float> (normalised);

        // First local maximum above 0.88: the fundamental's period, not a later multiple. At
        // minLag + 1 the peak is minLag itself, whose left neighbour was never evaluated.
        if (previous > beforePrevious && correlation < previous && previous > 0.88f)
            return frequencyBetweenLags (decimatedRate, lag - 1, lag - 1 > minLag, beforePrevious,
                                         previous, correlation);

        if (lag == bestLag + 1)
            afterBest = correlation;

        if (correlation > best)
        {
            best = correlation;
            bestLag = lag;
            beforeBest = previous;
        }

        beforePrevious = previous;
        previous = correlation;
    }

    if (! (best > 0.7f && bestLag > 0))
        return 0.0f;

    return frequencyBetweenLags (decimatedRate, bestLag, bestLag > minLag && bestLag < maxLag,
                                 beforeBest, best, afterBest);
}

//==================================================================================================
inline ColourEngine::ShifterTaps ColourEngine::shifterTapsFor (double phase) const noexcept
{
    // Two taps half a window apart sweep the delay between B and B + W; each one's weight is
    // zero exactly where its delay wraps, so the jump is never heard.
    double otherPhase = phase + 0.5;
    if (otherPhase >= 1.0)
        otherPhase -= 1.0;

    const float delay1 = static_cast<float> (phase) * shifterWindow + shifterBase;
    const float delay2 = static_cast<float> (otherPhase) * shifterWindow + shifterBase;
    const std::size_t size = pitchLine[0].size();

    ShifterTaps taps;
    taps.tap1 = ringTapFor (size, pitchWriteIndex, delay1);
    taps.tap2 = ringTapFor (size, pitchWriteIndex, delay2);
    taps.weight1 = hannWeight (phase);
    return taps;
}

inline float ColourEngine::shiftedSample (int channel, const ShifterTaps& taps) const noexcept
{
    const auto& line = pitchLine[static_cast<std::size_t> (channel)];
    return readTap (line, taps.tap1) * taps.weight1
           + readTap (line, taps.tap2) * (1.0f - taps.weight1);
}

inline void ColourEngine::advancePhase (int slot, double& phase, float ratio) noexcept
{
    const auto s = static_cast<std::size_t> (slot);

    // A ratio above 1 shortens the delay, so the phase falls; below 1 it rises.
    if (ratio != cachedStepRatio[s])
    {
        cachedStepRatio[s] = ratio;
        cachedPhaseStep[s] = (1.0 - static_cast<double> (ratio)) / shifterWindowDouble;
    }

    phase += cachedPhaseStep[s];

    // Subtracting the floor only does something once per window cycle.
    if (phase < 0.0 || phase >= 1.0)
    {
        phase -= floorOf (phase);

        // A phase a hair below 0 rounds to exactly 1 here; 1 and 0 are the same point.
        if (phase >= 1.0)
            phase = 0.0;
    }
}

inline std::size_t ColourEngine::dryReadIndex() const noexcept
{
    // The dry delay is a whole number of samples, so a ring read's interpolation weight is 0
    // and the stored sample itself is the value (also for samples too large to subtract). The
    // latency (0.03 s) is always shorter than the line (0.12 s), so one wrap suffices.
    const auto delay = static_cast<std::size_t> (latency);
    return pitchWriteIndex >= delay ? pitchWriteIndex - delay
                                    : pitchWriteIndex + pitchLine[0].size() - delay;
}

inline void ColourEngine::writePitchLines (float left, float right) noexcept
{
    pitchLine[0][pitchWriteIndex] = left;
    pitchLine[1][pitchWriteIndex] = right;
}

inline void ColourEngine::advancePitchWriteIndex() noexcept
{
    if (++pitchWriteIndex >= pitchLine[0].size())
        pitchWriteIndex = 0;
}

inline bool ColourEngine::repeats (TargetInputs& last, const std::array<float, 5>& now) noexcept
{
    if (last.valid && last.values == now)
        return true;

    last.valid = true;
    last.values = now;
    return false;
}

float ColourEngine::targetRatioFor (float note, float offset, float amount, int key,
                                    int scale) noexcept
{
    const int snapped = snapToScale (note + offset, key, scale);
    return std::exp2 ((static_cast<float> (snapped) - note) * amount / 12.0f);
}

float ColourEngine::retuneGlideFor (float retuneMs) noexcept
{
    return cached (retuneGlide, retuneMs, [this] (float ms)
    {
        const double timeConstantSamples = static_cast<double> (ms) * 0.001 * sampleRate;
        return ms > 0.0f ? static_cast<float> (1.0 - std::exp (-1.0 / timeConstantSamples)) : 1.0f;
    });
}

//==================================================================================================
inline ColourEngine::ShifterTaps ColourEngine::advanceVoice (int voice, float target) noexcept
{
    const auto v = static_cast<std::size_t> (voice);
    voiceRatio[v] += voiceGlide * (target - voiceRatio[v]);
    advancePhase (voice, voicePhase[v], voiceRatio[v]);
    return shifterTapsFor (voicePhase[v]);
}

//==================================================================================================
void ColourEngine::processHarmony (float* dry, float* wet, const float* parameters) noexcept
{
    feedPitchDetector (dry[0], dry[1]);
    writePitchLines (dry[0], dry[1]);

    // With no pitch the voices harmonise middle C, so the harmony never stops sounding.
    const float inputNote = detectedHz > 0.0f ? detectedNote : 60.0f;

    if (! repeats (harmonyInputs, { parameters[0], parameters[1], parameters[2], parameters[3],
                                    inputNote }))
    {
        const int key = roundedIndex (parameters[0]);
        const int scale = roundedIndex (parameters[1]);

        for (std::size_t v = 0; v < 2; ++v)
        {
            const float interval = heldWithin (parameters[2 + v], intervalLimitSemitones);
            voiceTarget[v] = targetRatioFor (inputNote, interval, 1.0f, key, scale);
        }
    }

    const ShifterTaps voice1 = advanceVoice (0, voiceTarget[0]);
    const ShifterTaps voice2 = advanceVoice (1, voiceTarget[1]);

    // Voice 1 leans left and voice 2 right; spread pulls the other one out of each side.
    const float spread = parameters[4];
    const float gains[2][2] = { { 1.0f, 1.0f - spread }, { 1.0f - spread, 1.0f } };
    const std::size_t dryIndex = dryReadIndex();

    for (int channel = 0; channel < 2; ++channel)
    {
        dry[channel] = pitchLine[static_cast<std::size_t> (channel)][dryIndex];
        wet[channel] = 0.6f * (shiftedSample (channel, voice1) * gains[channel][0]
                               + shiftedSample (channel, voice2) * gains[channel][1]);
    }

    advancePitchWriteIndex();
}

void ColourEngine::processPitchCorrection (float* dry, float* wet, const float* parameters) noexcept
{
    feedPitchDetector (dry[0], dry[1]);
    writePitchLines (dry[0], dry[1]);

    float target = 1.0f;

    if (detectedHz > 0.0f)
    {
        if (! repeats (correctionInputs, { parameters[0], parameters[1], parameters[3], 0.0f,
                                           detectedNote }))
        {
            const int key = roundedIndex (parameters[0]);
            const int scale = roundedIndex (parameters[1]);
            const float amount = heldWithin (parameters[3], amountLimit);
            correctionTarget = targetRatioFor (detectedNote, 0.0f, amount, key, scale);
        }

        target = correctionTarget;
    }

    // Losing the pitch glides back to 1 at the same retune speed.
    correctionRatio += retuneGlideFor (parameters[2]) * (target - correctionRatio);
    advancePhase (2, correctionPhase, correctionRatio);

    // Close enough to 1, the shifter's crossfade would only colour the signal: pass it straight.
    const bool unshifted = std::abs (correctionRatio - 1.0f) < 0.0001f;
    const ShifterTaps taps = unshifted ? ShifterTaps {} : shifterTapsFor (correctionPhase);
    const std::size_t dryIndex = dryReadIndex();

    for (int channel = 0; channel < 2; ++channel)
    {
        dry[channel] = pitchLine[static_cast<std::size_t> (channel)][dryIndex];
        wet[channel] = unshifted ? dry[channel] : shiftedSample (channel, taps);
    }

    advancePitchWriteIndex();
}

} // namespace vornsuite
