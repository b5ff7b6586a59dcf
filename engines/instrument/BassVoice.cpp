// Product 62: a driven sine whose pitch starts above the note and falls to it, with a noise click
// at the strike. Monophonic; the frame glides the pitch between legato notes. The sine runs at
// twice the sample rate so that the drive's harmonics fold back less.

#include "engines/instrument/InstrumentEngine.h"

#include <algorithm>

namespace vornsuite
{

void InstrumentEngine::renderFloorDrop (const float* p) noexcept
{
    const float drive = p[9] + 1.0f;
    const double highest = 0.44 * sampleRate;
    const double halfSampleTime = 0.5 * sampleTime;

    for (std::size_t k = 0; k < static_cast<std::size_t> (active.count); ++k)
    {
        Voice& v = *active.voice[k];

        // Both envelopes run from the voice's start: a legato note change keeps its time, so
        // the drop and the click play once per phrase.
        const double drop = decayOf (v, 0);
        const auto click = static_cast<float> (decayOf (v, 1));
        const double f = std::min (active.frequency[k] * std::exp2 ((p[5] + p[6] * drop) / 12.0),
                                   highest);
        const double step = f * halfSampleTime;

        float sum = 0.0f;
        for (int half = 0; half < 2; ++half)
        {
            const double s = std::sin (2.0 * 3.14159265358979323846 * v.phases[0]);
            v.phases[0] = wrapPhase (v.phases[0] + step);
            const float w = nextNoise();
            sum += fastTanh (drive * (w * p[10] * click + static_cast<float> (s))) * 0.5f;
        }

        advanceDecays (v, 2);
        active.sample[k] = sum;
        active.pan[k] = 0.0f;
    }
}

} // namespace vornsuite
