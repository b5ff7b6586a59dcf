#include "engines/colour/ColourEngine.h"

#include "core/ProductCatalog.h"

namespace vornsuite
{

namespace
{
// Rates outside this range would make the delay lines empty or absurdly large; such a prepare()
// keeps the rate it had instead.
constexpr double lowestSampleRate = 1.0;
constexpr double highestSampleRate = 10000000.0;

std::size_t lineLengthFor (double seconds, double sampleRate)
{
    return static_cast<std::size_t> (seconds * sampleRate) + 4;
}
} // namespace

ColourEngine::ColourEngine (int productIdToUse)
    : productId (productIdToUse),
      parameterCount (parameterCountFor (productIdToUse))
{
    // The response stays empty here on purpose: the first prepare() builds the procedural one
    // at the host's rate rather than at this default.
    resetForRate (48000.0);
}

int ColourEngine::parameterCountFor (int id) noexcept
{
    // The catalog lists every product's parameters; IDs outside the family get its fallback,
    // which has only output and mix.
    return makeColourDescriptor (id).paramCount;
}

void ColourEngine::prepare (double newSampleRate)
{
    resetForRate (newSampleRate);

    if (impulseResponse.empty())
        buildProceduralImpulseResponse();
}

void ColourEngine::resetForRate (double newSampleRate)
{
    if (newSampleRate >= lowestSampleRate && newSampleRate <= highestSampleRate)
        sampleRate = newSampleRate;

    detectorDecimation = static_cast<int> (sampleRate / 8000.0);
    if (detectorDecimation < 1)
        detectorDecimation = 1;

    correctionRatio = 1.0f;
    voiceRatio = { 1.0f, 1.0f };
    correctionPhase = 0.0;
    voicePhase = { 0.0, 0.0 };

    clockSeconds = 0.0;
    holdPhase = 0.0;
    heldSample = { 0.0f, 0.0f };
    channelMemory = {};

    detectorRing.fill (0.0f);
    detectorWriteIndex = 0;
    decimationCounter = 0;
    hopCounter = 0;
    detectedHz = 0.0f;
    detectedNote = 60.0f;

    for (auto& history : convolutionHistory)
        history.fill (0.0f);
    convolutionIndex = 0;

    for (int channel = 0; channel < 2; ++channel)
    {
        tapeLine[channel].assign (lineLengthFor (0.12, sampleRate), 0.0f);
        pitchLine[channel].assign (lineLengthFor (0.12, sampleRate), 0.0f);
        reflectionLine[channel].assign (lineLengthFor (0.1, sampleRate), 0.0f);
    }

    tapeWriteIndex = 0;
    pitchWriteIndex = 0;
    reflectionWriteIndex = 0;

    if (productId == 50 || productId == 51)
        latency = static_cast<int> (0.03 * sampleRate);
    else if (productId == 21 || productId == 23)
        latency = static_cast<int> (0.004 * sampleRate);
    else
        latency = 0;

    const double shaperCutoffHz = std::fmin (1.8 * sampleRate, std::fmax (5.0, 0.42 * sampleRate));
    shaperPole = static_cast<float> (std::exp (-twoPi * shaperCutoffHz / (4.0 * sampleRate)));
    voiceGlide = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    shifterWindowDouble = 0.04 * sampleRate;
    shifterWindow = static_cast<float> (shifterWindowDouble);
    shifterBase = static_cast<float> (0.01 * sampleRate);

    retuneGlide = {};
    wetGain = {};
    harmonyInputs = {};
    correctionInputs = {};
    cachedStepRatio = { 1.0f, 1.0f, 1.0f };
    cachedPhaseStep = { 0.0, 0.0, 0.0 };
    secondsPerSample = 1.0 / sampleRate;
    resetOwnPathProducts();
}

void ColourEngine::buildProceduralImpulseResponse()
{
    // A short resonant burst that stands in for a speaker cabinet until the user loads one,
    // scaled to an absolute sum of 1 / 0.45 so its worst-case gain is the same at every rate.
    constexpr int tapCount = 256;
    impulseResponse.assign (tapCount, 0.0f);

    const float rate = static_cast<float> (sampleRate);
    const float twoPiFloat = static_cast<float> (twoPi);
    float absoluteSum = 0.0f;

    for (int i = 0; i < tapCount; ++i)
    {
        const float t = static_cast<float> (i) / rate;
        const float partials = std::sin (twoPiFloat * 2400.0f * t)
                               + 0.35f * std::sin (twoPiFloat * 420.0f * t);
        const float h = partials * std::exp (-1800.0f * t);
        impulseResponse[static_cast<std::size_t> (i)] = h;
        absoluteSum += std::abs (h);
    }

    if (absoluteSum > 0.0f)
    {
        const float divisor = 0.45f * absoluteSum;

        for (auto& tap : impulseResponse)
            tap /= divisor;
    }
}

void ColourEngine::setImpulseResponse (const std::vector<float>& taps)
{
    const std::size_t kept = taps.size() < static_cast<std::size_t> (maxConvolutionTaps)
                                 ? taps.size()
                                 : static_cast<std::size_t> (maxConvolutionTaps);

    using Offset = std::vector<float>::difference_type;
    impulseResponse.assign (taps.begin(), taps.begin() + static_cast<Offset> (kept));

    if (impulseResponse.empty())
        impulseResponse.assign (1, 1.0f);

    for (auto& history : convolutionHistory)
        history.fill (0.0f);
    convolutionIndex = 0;
}

void ColourEngine::process (float& left, float& right, const float* parameters) noexcept
{
    processFrame (left, right, parameters);
}

void ColourEngine::processRun (float* left, float* right, int frames, const float* parameters) noexcept
{
    for (int i = 0; i < frames; ++i)
        processFrame (left[i], right[i], parameters);
}

inline __attribute__ ((always_inline)) void ColourEngine::processFrame (float& left, float& right,
    const float* parameters) noexcept
{
    // A NaN or infinity must never reach a filter memory or delay line, where it would stay.
    if (! std::isfinite (left))
        left = 0.0f;
    if (! std::isfinite (right))
        right = 0.0f;

    clockSeconds += secondsPerSample;
    if (clockSeconds > 1000.0)
        clockSeconds -= 1000.0;

    float dry[2] = { left, right };
    float wet[2] = { 0.0f, 0.0f };

    switch (productId)
    {
        case 51:
            processHarmony (dry, wet, parameters);
            break;

        case 50:
            processPitchCorrection (dry, wet, parameters);
            break;

        case 30:
            processLoFi (dry, wet, parameters);
            break;

        case 49:
            processVoice (dry, wet, parameters);
            break;

        case 53:
            processCabinet (dry, wet, parameters);
            break;

        default:
            processSaturation (dry, wet, parameters);
            break;
    }

    // Output gain scales only the wet part, so at mix 0 the (delayed) dry comes out untouched.
    const float outputDb = parameters[parameterCount - 2];
    const float mix = parameters[parameterCount - 1];
    const float gain = cachedGain (wetGain, outputDb);

    left = dry[0] + mix * (wet[0] * gain - dry[0]);
    right = dry[1] + mix * (wet[1] * gain - dry[1]);
}

float ColourEngine::cachedPole (CachedValue& cache, float cutoffHz) const noexcept
{
    return cached (cache, cutoffHz, [this] (float hz) { return lowpassCoefficient (clampedCutoffHz (hz)); });
}

float ColourEngine::lowpassCoefficient (float cutoffHz) const noexcept
{
    return static_cast<float> (std::exp (-twoPi * static_cast<double> (cutoffHz) / sampleRate));
}

float ColourEngine::clampedCutoffHz (float cutoffHz) const noexcept
{
    const float lowest = 5.0f;
    const float highest = static_cast<float> (0.45 * sampleRate);
    const float raised = cutoffHz > lowest ? cutoffHz : lowest;   // NaN fails the test: 5 Hz
    return raised < highest ? raised : highest;
}

float ColourEngine::followerCoefficient (double timeSeconds) const noexcept
{
    return static_cast<float> (std::exp (-1.0 / (timeSeconds * sampleRate)));
}

} // namespace vornsuite
