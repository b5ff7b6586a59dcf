/*
 * Sets up the delay engine's memory and tables and routes each stereo frame to the algorithm of
 * its product. The constructor fixes the product; prepare() then sizes the lines and derives
 * everything that depends on the sample rate, and until it has run the frames pass through
 * unchanged. Each frame takes its parameters, replaces non-finite input by silence, runs one
 * family of algorithms and blends the result with the dry pair. The helpers at the end turn times
 * and frequencies into coefficients, and the feedback line times are cached between parameter
 * changes.
 */
#include "engines/time/TimeEngine.h"

#include <algorithm>
#include <cmath>

namespace vornsuite
{

namespace
{
constexpr double defaultSampleRate = 48000.0;
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;
} // namespace

// intake is built from descriptor, which works because the header declares descriptor first:
// members are initialised in declaration order, whatever the order here.
TimeEngine::TimeEngine (int productIdToUse)
    : productId (productIdToUse),
      descriptor (makeTimeDescriptor (productIdToUse)),
      intake (descriptor),
      roles (rolesFor (productIdToUse))
{
}

bool TimeEngine::hasAlgorithm (int id) noexcept
{
    return id >= 31 && id <= 48;
}

TimeEngine::ReverbRoles TimeEngine::rolesFor (int id) noexcept
{
    // Catalog positions (core/TimeCatalog.cpp); the parameters only one reverb has are read by
    // that reverb itself.
    //          size decay predelay damping diffusion modulation width
    switch (id)
    {
        case 31: return { 0,   1,    2,       3,      4,        -1,        5 };
        case 32: return { -1,  0,    2,       3,      1,        4,         5 };
        case 33: return { -1,  1,    -1,      2,      -1,       -1,        5 };
        case 34: return { 0,   3,    4,       2,      -1,       -1,        5 };
        case 35: return { 0,   1,    5,       4,      -1,       2,         3 };
        case 40: return { 4,   1,    -1,      3,      -1,       -1,        5 };
        default: return {};
    }
}

double TimeEngine::allpassDelay (int id, int line, double rate) noexcept
{
    const auto ms = [rate] (double value) { return value * 0.001 * rate; };
    switch (id)
    {
        case 31: case 34: case 40:   // input diffusion
            return line == 0 ? 0.0037 * rate : (line == 1 ? 0.0061 * rate : 0.0);
        case 32:   // input diffusion, two in series per channel, then one in each tank half
        {
            constexpr double delays[] = { 4.7, 9.3, 6.0, 11.4, 23.0, 29.0 };
            return line < 6 ? ms (delays[line]) : 0.0;
        }
        case 33:   // dispersion j of waveguide e on line 4e + j: 0.35 + j (0.17 + 0.13 e) ms
            return ms (0.35 + (line % 4) * (0.17 + 0.13 * (line / 4)));
        case 35:   // output diffusion, two in series per channel
        {
            constexpr double delays[] = { 12.7, 4.3, 14.7, 5.3 };
            return line < 4 ? ms (delays[line]) : 0.0;
        }
        default:
            return 0.0;
    }
}

void TimeEngine::prepare (double newSampleRate)
{
    // Infinite rates take the default too, not the nearest limit. The finite test must come first,
    // as clamp would hand a NaN straight back.
    sampleRate = std::clamp (std::isfinite (newSampleRate) ? newSampleRate : defaultSampleRate,
                             lowestSampleRate, highestSampleRate);

    // The margin leaves room beyond the nominal time, since a tap reaches at most N - 2. At 48 kHz
    // the echo lines get 105600 + 256 samples.
    const auto length = [this] (double seconds, std::size_t margin)
    { return std::max<std::size_t> (8, static_cast<std::size_t> (seconds * sampleRate) + margin); };

    for (auto& line : echoLine)
        line.reset (length (2.2, 256));
    for (auto& line : tankLine)
        line.reset (length (0.4, 256));
    for (auto& line : allpassLine)
        line.reset (length (0.06, 16));
    for (auto& line : voiceLine)
        line.reset (length (0.3, 16));

    lfoPhase = 0.0;
    drumPhase = 0.0;
    rotorSpeed = 0.0;
    voicePhase = {};
    holdPhase = 0.0;
    heldSample = {};
    filterMemory = {};
    phaserState = {};
    phaserFeedback = {};
    hilbertRing = {};
    hilbertIndex = 0;
    noiseState = 1;

    // A Blackman-windowed ideal Hilbert filter, 2 / (i pi) at the odd offsets i from its centre.
    for (int j = 0; j < hilbertLength; ++j)
    {
        // i runs from -64 to 64. The even test also catches the centre, i = 0, where the formula
        // would divide by zero, and comparing with 0 works for negative i, whose odd remainders
        // are -1.
        const int i = j - hilbertLength / 2;
        const double window = 0.42 - 0.5 * std::cos (2.0 * pi * j / 128.0)
                              + 0.08 * std::cos (4.0 * pi * j / 128.0);
        hilbert[static_cast<std::size_t> (j)]
            = i % 2 == 0 ? 0.0f : static_cast<float> (2.0 / (i * pi) * window);
    }
    // q = 0 takes tap 127 and q = 63 takes tap 1, so processShifter can walk its ring forwards in
    // steps of two.
    for (std::size_t q = 0; q < hilbertOdd.size(); ++q)
        hilbertOdd[q] = hilbert[hilbertLength - 2 - 2 * q];

    // 42 rounds up, so 529.2 samples at 44.1 kHz become 530. The 64 of 48 is the centre of the
    // 129-tap filter and does not depend on the rate.
    if (productId == 42)
        latency = static_cast<int> (std::ceil (0.012 * sampleRate));
    else
        latency = productId == 48 ? 64 : 0;

    // Must follow the resets above, because tapFor limits a delay by the line's current size. A
    // line without an all-pass has delay 0, which becomes a tap of 1.
    for (std::size_t k = 0; k < allpassTap.size(); ++k)
        allpassTap[k] = allpassLine[k].tapFor (allpassDelay (productId, static_cast<int> (k),
                                                             sampleRate));

    // These caches are keyed on parameters alone, so they must be dropped here: after a rate
    // change an unmoved knob would otherwise keep coefficients of the old rate.
    dampingStep = {};
    tapPanLeft = {};
    tapPanRight = {};
    lines = {};
    shimmerStep = {};
    rotorStep = {};
    spreadTurn = {};
    outputGain = {};
    doublerStep = {};
    prepared = true;
}

std::size_t TimeEngine::delayMemorySamples() const noexcept
{
    std::size_t total = 0;
    const auto add = [&total] (const auto& group)
    {
        for (const auto& line : group)
            total += line.samples.capacity();
    };
    add (echoLine);
    add (tankLine);
    add (allpassLine);
    add (voiceLine);
    return total;
}

void TimeEngine::process (float& left, float& right, const float* parameters) noexcept
{
    processFrame (left, right, parameters);
}

void TimeEngine::processRun (float* left, float* right, int frames, const float* parameters) noexcept
{
    for (int i = 0; i < frames; ++i)
        processFrame (left[i], right[i], parameters);
}

inline __attribute__ ((always_inline)) void TimeEngine::processFrame (float& left, float& right,
    const float* parameters) noexcept
{
    // The ID test also lets the last branch below stand for the reverbs, 31 to 35 and 40, without
    // naming them.
    if (! prepared || ! hasAlgorithm (productId))
        return;

    const float* p = intake.take (parameters);

    // A NaN or infinity must never reach a line or filter memory, where it would ring on.
    const float dryLeft = std::isfinite (left) ? left : 0.0f;
    const float dryRight = std::isfinite (right) ? right : 0.0f;

    // Products 42 and 48 overwrite this pair with their delayed input, so the blend below must
    // read dry, not the original samples, to stay aligned with wet.
    Stereo dry { dryLeft, dryRight };
    Stereo wet;
    if (productId >= 36 && productId <= 39)
        wet = processDelay (p, dry);
    else if (productId >= 41 && productId <= 44)
        wet = processModulation (p, dry);
    else if (productId >= 45)
        wet = processStereoPitch (p, dry);
    else
        wet = processReverb (p, dryLeft, dryRight);

    // Mix is the last catalog parameter of the product. With dry 0.8, wet 0.4 and mix 0.25 the
    // output is 0.7.
    const float mix = p[descriptor.paramCount - 1];
    left = dry.left + mix * (wet.left - dry.left);
    right = dry.right + mix * (wet.right - dry.right);
}

//==================================================================================================
// Building blocks

float TimeEngine::decayGain (double delaySamples, float seconds, double rate) noexcept
{
    // For 2400 samples, 2 s and 48 kHz the exponent is -0.075 and the gain about 0.841; 40 passes
    // fill the 2 s and multiply to 0.001. The cap keeps very long decays below unity gain.
    const double gain = std::pow (10.0, -3.0 * delaySamples
                                            / (static_cast<double> (seconds) * rate));
    return static_cast<float> (std::min (gain, 0.9995));
}

float TimeEngine::lowpassStep (float hz, double rate) noexcept
{
    // 1000 Hz at 48 kHz gives about 0.123. The cutoff limit keeps the step at or below about 0.941
    // at any rate.
    const double cutoff = std::min (0.45 * rate, static_cast<double> (hz));
    return static_cast<float> (1.0 - std::exp (-2.0 * pi * cutoff / rate));
}

// The cache compares only shape and decaySeconds, so count (at most 8) and delayMs must stay the
// same between prepare() calls. The returned reference is to the member that the next
// recomputation overwrites.
const TimeEngine::LineTimes& TimeEngine::lineTimes (float shape, float decaySeconds, int count,
                                                    double (*delayMs) (int, float)) noexcept
{
    if (! lines.valid || lines.shape != shape || lines.decay != decaySeconds)
    {
        lines.valid = true;
        lines.shape = shape;
        lines.decay = decaySeconds;

        for (int k = 0; k < count; ++k)
        {
            const auto slot = static_cast<std::size_t> (k);
            lines.delay[slot] = std::max (1.0, milliseconds (delayMs (k, shape)));
            lines.tap[slot] = tankLine[slot].tapFor (lines.delay[slot]);
            lines.gain[slot] = decayGain (lines.delay[slot], decaySeconds, sampleRate);
        }
    }

    return lines;
}

} // namespace vornsuite
