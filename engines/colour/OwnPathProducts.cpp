#include "engines/colour/ColourEngine.h"

namespace vornsuite
{

namespace
{
// Taps of one channel's convolution: the history span starts at the newest input and runs
// towards older ones, in step with the taps. Products are single precision and the sum double,
// so a long response of mixed signs does not lose its small tail. Eight independent sums let
// the compiler keep them in vector registers; they differ from one running sum only far below
// the final rounding to float.
float convolveSpan (const float* history, const float* taps, std::size_t count) noexcept
{
    // Named sums rather than an array: GCC then keeps them in registers instead of memory.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
    std::size_t j = 0;

    for (; j + 8 <= count; j += 8)
    {
        s0 += static_cast<double> (history[j] * taps[j]);
        s1 += static_cast<double> (history[j + 1] * taps[j + 1]);
        s2 += static_cast<double> (history[j + 2] * taps[j + 2]);
        s3 += static_cast<double> (history[j + 3] * taps[j + 3]);
        s4 += static_cast<double> (history[j + 4] * taps[j + 4]);
        s5 += static_cast<double> (history[j + 5] * taps[j + 5]);
        s6 += static_cast<double> (history[j + 6] * taps[j + 6]);
        s7 += static_cast<double> (history[j + 7] * taps[j + 7]);
    }

    double total = ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7));

    for (; j < count; ++j)
        total += static_cast<double> (history[j] * taps[j]);

    return static_cast<float> (total);
}

// Largest phase jump one clock-jitter draw may cause. The catalog's jitter moves the phase by at
// most 0.04; without a bound a huge or non-finite jitter would park the phase where no later
// frame brings it back, freezing the held value for good.
constexpr double largestJitterStep = 1.0;

// Bits of the quantiser, kept where 2^(bits - 1) and x x 2^(bits - 1) stay finite and nonzero
// for any audio level. The catalog asks for 3 to 16.
constexpr float fewestBits = 1.0f;
constexpr float mostBits = 24.0f;
} // namespace

void ColourEngine::resetOwnPathProducts() noexcept
{
    ownPath = {};
    ownPath.attackPole = followerCoefficient (0.006);
    ownPath.releasePole = followerCoefficient (0.18);
    ownPath.presencePole = lowpassCoefficient (clampedCutoffHz (3500.0f));

    const float rate = static_cast<float> (sampleRate);
    ownPath.reflectionDelay = { 0.023f * rate, 0.031f * rate, 0.047f * rate };
}

//==================================================================================================
// 30: sample-and-hold at a reduced, jittered clock, then bit reduction and a lowpass.

void ColourEngine::processLoFi (float* dry, float* wet, const float* parameters) noexcept
{
    const float bits = parameters[0];
    const float rate = parameters[1];
    const float jitter = parameters[2];
    const float filter = parameters[3];

    // The held clock never runs faster than the host's, so a rate above it holds every frame.
    // A NaN rate counts as the host rate; a negative one stops the clock instead of winding the
    // phase backwards without end.
    double step = static_cast<double> (rate) < sampleRate ? static_cast<double> (rate)
                                                          : sampleRate;
    if (! (step > 0.0))
        step = 0.0;

    holdPhase += step / sampleRate;

    if (holdPhase >= 1.0)
    {
        const float noise = nextNoise (noiseState);
        double jump = 0.05 * static_cast<double> (jitter) * static_cast<double> (noise);

        if (! (jump >= -largestJitterStep && jump <= largestJitterStep))
            jump = jump > largestJitterStep ? largestJitterStep
                                            : (jump < -largestJitterStep ? -largestJitterStep : 0.0);

        holdPhase = (holdPhase - 1.0) + jump;

        const float q = cached (ownPath.quantiserStep, bits, [] (float b)
        {
            float rounded = std::round (b);   // half away from zero
            rounded = rounded > fewestBits ? rounded : fewestBits;   // NaN lands on the fewest
            rounded = rounded < mostBits ? rounded : mostBits;
            return std::exp2 (rounded - 1.0f);
        });
        heldSample[0] = std::round (dry[0] * q) / q;
        heldSample[1] = std::round (dry[1] * q) / q;
    }

    const float pole = cachedPole (ownPath.loFiPole, filter);

    for (int channel = 0; channel < 2; ++channel)
    {
        float& state = channelMemory[static_cast<std::size_t> (channel)].onePoleState[0];
        onePole (state, heldSample[static_cast<std::size_t> (channel)], pole);
        wet[channel] = state;
    }
}

//==================================================================================================
// 49: weight and clarity shelves with a level-dependent lift and compression.

void ColourEngine::processVoice (float* dry, float* wet, const float* parameters) noexcept
{
    const float front = parameters[0];
    const float clarity = parameters[1];
    const float weight = parameters[2];
    const float body = parameters[3];

    // One follower for both channels, so the stereo image does not move with the gain.
    const float peak = std::fmax (std::abs (dry[0]), std::abs (dry[1]));
    onePole (ownPath.level, peak,
             peak > ownPath.level ? ownPath.attackPole : ownPath.releasePole);

    // Level above the threshold -24 x front dBFS; the floor keeps silence out of the logarithm.
    const float level = 20.0f * std::log10 (std::fmax (1.0e-9f, ownPath.level)) + 24.0f * front;
    float gainDb = front * 3.0f;
    if (level > 0.0f)
        gainDb -= front * 0.6f * level;
    const float gain = decibelsToGain (gainDb);

    const float weightBoost = cachedGain (ownPath.weightGain, weight) - 1.0f;
    const float clarityBoost = cachedGain (ownPath.clarityGain, clarity) - 1.0f;
    const float bodyPole = cachedPole (ownPath.bodyPole, body);

    for (int channel = 0; channel < 2; ++channel)
    {
        auto& memory = channelMemory[static_cast<std::size_t> (channel)];
        const float x = dry[channel];
        onePole (memory.onePoleState[0], x, bodyPole);
        onePole (memory.onePoleState[1], x, ownPath.presencePole);
        const float bodyBand = memory.onePoleState[0];
        const float presenceLow = memory.onePoleState[1];
        wet[channel] = (x + weightBoost * bodyBand + clarityBoost * (x - presenceLow)) * gain;
    }
}

//==================================================================================================
// 53: cabinet response, low and high cut, two early reflections.

void ColourEngine::processCabinet (float* dry, float* wet, const float* parameters) noexcept
{
    const float lowCut = parameters[0];
    const float highCut = parameters[1];
    const float room = parameters[2];

    constexpr auto historySize = static_cast<std::size_t> (maxConvolutionTaps);
    const std::size_t tapCount = impulseResponse.size() < historySize ? impulseResponse.size()
                                                                      : historySize;
    // Newest input slot: the history counts down, so older inputs follow it in memory and the
    // copy one history length on keeps every span contiguous.
    const std::size_t newest = (historySize - convolutionIndex) & (historySize - 1);

    const float lowCutPole = cachedPole (ownPath.lowCutPole, lowCut);
    const float highCutPole = cachedPole (ownPath.highCutPole, highCut);

    const std::size_t lineSize = reflectionLine[0].size();
    const RingTap secondReflection = ringTapFor (lineSize, reflectionWriteIndex,
                                                 ownPath.reflectionDelay[2]);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto c = static_cast<std::size_t> (channel);
        auto& history = convolutionHistory[c];
        auto& memory = channelMemory[c];
        const float x = dry[channel];

        history[newest] = x;
        history[newest + historySize] = x;

        // Before the first prepare() there is no response yet; pass the input as a unit impulse
        // would, as setImpulseResponse() does for an empty response.
        float y = tapCount == 0 ? x
                                : convolveSpan (history.data() + newest, impulseResponse.data(),
                                                tapCount);

        onePole (memory.onePoleState[0], y, lowCutPole);
        y -= memory.onePoleState[0];
        onePole (memory.onePoleState[1], y, highCutPole);
        const float z = memory.onePoleState[1];

        auto& line = reflectionLine[c];
        line[reflectionWriteIndex] = z;

        const float first = readTap (line, ringTapFor (lineSize, reflectionWriteIndex,
                                                       ownPath.reflectionDelay[c]));
        const float second = readTap (line, secondReflection);
        wet[channel] = z + room * (0.4f * first + 0.2f * second);
    }

    convolutionIndex = (convolutionIndex + 1) & (historySize - 1);
    reflectionWriteIndex = reflectionWriteIndex + 1 < lineSize ? reflectionWriteIndex + 1 : 0;
}

} // namespace vornsuite
