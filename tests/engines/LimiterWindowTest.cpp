// The lookahead limiter keeps its window maximum from frame to frame and asks its maximum tree
// only when the frame leaving the window held the maximum. Against a plain model that scans the
// whole window every frame, the output must be the same to the bit, whatever the signal and
// however the lookahead moves.

#include "tests/support/DynamicsEngineTesting.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vornsuite::dynamicstest
{
namespace
{

// The limiter written the plain way: a delay ring and a scan over the window of every frame.
struct PlainLimiter
{
    explicit PlainLimiter (double rate)
        : sampleRate (rate),
          latency (static_cast<int> (std::ceil (0.01 * rate))),
          frames (static_cast<std::size_t> (latency) + 1, { 0.0f, 0.0f }),
          peaks (static_cast<std::size_t> (latency) + 1, 0.0f)
    {
    }

    void process (float& left, float& right, const Parameters& p)
    {
        const std::size_t n = frames.size();
        const auto w = static_cast<std::size_t> (counter % n);
        frames[w] = { left, right };
        peaks[w] = std::max (std::abs (left), std::abs (right));

        const std::size_t q = (w + 1) % n;
        const long a = std::clamp (std::lround (static_cast<double> (p[1]) * sampleRate * 0.001), 1L,
                                   static_cast<long> (latency));
        float windowPeak = 0.0f;
        for (long k = 0; k <= a; ++k)
            windowPeak = std::max (windowPeak, peaks[(q + static_cast<std::size_t> (k)) % n]);

        const float ceiling = DynamicsEngine::decibelsToGain (p[0]);
        const float inputGain = DynamicsEngine::decibelsToGain (p[3]);
        const float target = std::min (ceiling / std::max (windowPeak * inputGain, 1.0e-20f), 1.0f);
        gain = target < gain ? target
                             : DynamicsEngine::followerStep (
                                   gain, target, DynamicsEngine::followerCoefficient (p[2], sampleRate));

        const float mix = p[4] * 0.01f;
        const auto& d = frames[q];
        left = std::clamp (d[0] + (d[0] * inputGain * gain - d[0]) * mix, -ceiling, ceiling);
        right = std::clamp (d[1] + (d[1] * inputGain * gain - d[1]) * mix, -ceiling, ceiling);
        ++counter;
    }

    double sampleRate;
    int latency;
    std::vector<std::array<float, 2>> frames;
    std::vector<float> peaks;
    std::uint64_t counter = 0;
    float gain = 0.0f;
};

TEST (CeilingKeeperWindow, MatchesAPlainScanOfTheWholeWindow)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        DynamicsEngine engine (9);
        engine.prepare (rate);
        PlainLimiter plain (rate);

        // Bursts of noise with decaying and sudden peaks, so the maximum leaves the window often;
        // the lookahead sweeps and jumps, so the window length changes too.
        std::uint32_t noise = 12345u;
        auto parameters = catalogDefaults (9);
        parameters[0] = -6.0f;   // ceiling

        for (int i = 0; i < 60000; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float white = static_cast<float> (noise >> 8) / 8388608.0f - 1.0f;
            const float envelope = (i / 700) % 3 == 0 ? 1.5f : 0.2f * static_cast<float> ((i % 900) + 1) / 900.0f;
            float left = white * envelope, right = -0.5f * white * envelope;
            float plainLeft = left, plainRight = right;

            parameters[1] = i < 20000 ? 5.0f : (i < 40000 ? 0.1f + 9.9f * static_cast<float> (i % 5000) / 5000.0f
                                                          : (i % 4000 < 2000 ? 10.0f : 0.3f));
            engine.process (left, right, parameters.data());
            plain.process (plainLeft, plainRight, parameters);

            ASSERT_EQ (left, plainLeft) << "frame " << i;
            ASSERT_EQ (right, plainRight) << "frame " << i;
        }
    }
}

} // namespace
} // namespace vornsuite::dynamicstest
