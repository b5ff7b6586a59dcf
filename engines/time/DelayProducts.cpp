// The echoes: 36 saturating tape echo with wow, 37 clocked sample-and-hold echo, 38 two free
// echoes with cross-feed, 39 four placed taps sharing one feedback path. All read their lines
// before writing them in the same frame.

#include "engines/time/TimeEngine.h"

#include <algorithm>
#include <cmath>

namespace vornsuite
{

// Returns only the wet signal. Product 39 leaves early and skips the widening; the other three
// share the delay reads and the damping step, then differ in what they write back.
TimeEngine::Stereo TimeEngine::processDelay (const float* p, Stereo dry) noexcept
{
    advancePhase (lfoPhase, 0.37 / sampleRate);

    const auto delayOf = [this] (double ms) { return std::max (1.0, milliseconds (ms)); };

    if (productId == 39)
    {
        // Dividing by one plus the summed gain magnitudes keeps the taps' total gain below 1: four
        // gains of 1 give 5, so each tap counts 0.2.
        const float norm = 1.0f + std::abs (p[1]) + std::abs (p[4]) + std::abs (p[7])
                           + std::abs (p[10]);
        Stereo sum;

        for (int tap = 0; tap < 4; ++tap)
        {
            const float* t = p + 3 * tap;   // time, gain, pan
            const float value = echoLine[0].read (delayOf (t[0])) * t[1] / norm;
            const auto slot = static_cast<std::size_t> (tap);
            sum.left += cached (tapPanLeft[slot], t[2], panLeftGain) * value;
            sum.right += cached (tapPanRight[slot], t[2], panRightGain) * value;
        }

        const float step = cachedDampingStep (p[13]);
        // The feedback is taken after panning, as the mean of both sides, so a tap's pan gains
        // also weigh its share in the loop.
        const float damped = flushedOnePole (filterMemory[0], (sum.left + sum.right) / 2.0f, step);
        echoLine[0].write (damped * p[12] + (dry.left + dry.right) / 2.0f);
        return sum;
    }

    // 36, 37, 38 share the parameter slots of time(s), feedback and width.
    const float feedback = p[productId == 38 ? 2 : 1];
    // Product 38 uses slot 1 for its second time, which moves its feedback and cutoff along by
    // one.
    float cutoff = p[productId == 38 ? 4 : 3];
    double clock = 0.0;

    if (productId == 37)
    {
        // A time of 500 ms clocks at 2048 Hz. The ceiling at the sample rate keeps the hold
        // phase's step at 1 or less, so one subtraction per frame is enough to wrap it.
        clock = std::min (sampleRate, std::max (1000.0, 1024000.0 / static_cast<double> (p[0])));
        // The filter follows the clock down: at 2048 Hz the cutoff is capped near 922 Hz with p[2]
        // at 0 and 307 Hz with p[2] at 1.
        cutoff = std::min (cutoff, static_cast<float> ((0.45 - 0.3 * p[2]) * clock));
    }

    const float step = cachedDampingStep (cutoff);

    double timeLeft = p[0], timeRight = p[productId == 38 ? 1 : 0];
    if (productId == 36)
    {
        const double swing = 2.0 * static_cast<double> (p[2]) * p[4];
        timeLeft += swing * fastSin (twoPi * lfoPhase);
        timeRight += swing * fastSin (twoPi * (lfoPhase + 0.11));
    }

    const Stereo read { echoLine[0].read (delayOf (timeLeft)),
                        echoLine[1].read (delayOf (timeRight)) };
    // Products 36 and 38 output this unfiltered read, so their damping is heard only from the
    // second repeat on; 37 replaces it below.
    Stereo wet = read;

    if (productId == 36)
    {
        // Multiplying by k before the tanh and dividing after leaves quiet signals at unit gain
        // and limits the line to about 1/k, 0.25 when p[2] is 1.
        const float k = 1.0f + 3.0f * p[2];
        const float yL = flushedOnePole (filterMemory[0], read.left, step);
        const float yR = flushedOnePole (filterMemory[1], read.right, step);
        float left = (yL * feedback + dry.left) * k, right = (yR * feedback + dry.right) * k;
        fastTanhPair (left, right);
        echoLine[0].write (left / k);
        echoLine[1].write (right / k);
    }
    else if (productId == 37)
    {
        holdPhase += clock / sampleRate;
        if (holdPhase >= 1.0)
        {
            // Subtracting instead of resetting keeps the fraction, so the average hold rate
            // matches the clock.
            holdPhase -= 1.0;
            heldSample = { read.left, read.right };
        }

        const float colour = p[2], noise = p[4];
        const auto nextNoise = [this]
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            // The top 24 bits scale to the range from -1 up to just below 1.
            return static_cast<float> (noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f;
        };

        wet.left = flushedOnePole (filterMemory[0],
                                   colour * heldSample[0] + (1.0f - colour) * read.left, step);
        wet.right = flushedOnePole (filterMemory[1],
                                    colour * heldSample[1] + (1.0f - colour) * read.right, step);
        // The left channel draws its noise first.
        float left = dry.left + wet.left * feedback + nextNoise() * noise;
        float right = wet.right * feedback + dry.right + nextNoise() * noise;
        fastTanhPair (left, right);
        echoLine[0].write (left);
        echoLine[1].write (right);
    }
    else
    {
        const float x = p[3];
        // The weights sum to 1, so cross-feed moves signal between the sides without raising the
        // loop gain.
        const float yL = flushedOnePole (filterMemory[0],
                                         (1.0f - x) * read.left + x * read.right, step);
        echoLine[0].write (yL * feedback + dry.left);
        const float yR = flushedOnePole (filterMemory[1],
                                         (1.0f - x) * read.right + x * read.left, step);
        echoLine[1].write (yR * feedback + dry.right);
    }

    // Widening comes after the writes, so it never builds up in the feedback.
    widen (wet.left, wet.right, p[5]);
    return wet;
}

} // namespace vornsuite
