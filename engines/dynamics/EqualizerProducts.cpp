// Equalizers of the Dynamics engine (11 to 18). Every chain comes from equalizerChain(), the same
// list the editor's response curves are drawn from.

#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/EqualizerChain.h"

#include <algorithm>
#include <cstring>

namespace vornsuite
{

namespace
{
// 1 / sqrt(2) in single precision, for the mid/side matrix.
constexpr float midSideScale = 0.70710677f;
} // namespace

float DynamicsEngine::equalizerGain (const float* p) noexcept
{
    const int index = equalizerOutputParameter (productId);
    return index >= 0 ? cachedGain (parameterGain[0], p[index]) : 1.0f;
}

float DynamicsEngine::equalizerMixFraction (const float* p) const noexcept
{
    const int index = equalizerMixParameter (productId);
    return index >= 0 ? p[index] * 0.01f : 1.0f;
}

void DynamicsEngine::designEqualizerChain (const float* p) noexcept
{
    // The chain is rebuilt and its sections asked to redesign only when a parameter moved since
    // the last frame: twelve bands of design checks per frame would cost as much as the filters.
    const auto parameterBytes = static_cast<std::size_t> (descriptor.paramCount) * sizeof (float);

    if (chainSections == 0 || std::memcmp (p, chainParameters.data(), parameterBytes) != 0)
    {
        std::memcpy (chainParameters.data(), p, parameterBytes);
        EqualizerSection chain[maxEqualizerSections];
        chainSections = equalizerChain (productId, p, nullptr, 0, chain);

        for (int i = 0; i < chainSections; ++i)
        {
            const auto& s = chain[i];
            sections[static_cast<std::size_t> (i)].design (s.type, s.frequencyHz, s.q, s.gainDb,
                                                           sampleRate);
        }
    }
}

#if defined(__SSE2__) || defined(_M_X64)
void DynamicsEngine::runEqualizerChain (float* left, float* right, int frames) noexcept
{
    // What runPair does for each section, with every section's coefficients and memories kept in
    // registers for the run rather than gathered from the channel filters on every frame.
    PackedBiquadPair packed[maxEqualizerSections];
    const int count = std::min (chainSections, maxEqualizerSections);
    for (int s = 0; s < count; ++s)
        packed[s] = sections[static_cast<std::size_t> (s)].pack();

    // Frame by frame the sections wait on each other: each takes the previous one's output of the
    // same frame. Run as a wavefront instead, step t has section s on frame t - s, fed what section
    // s - 1 gave one step earlier; the sections of a step are independent of each other, so the
    // processor runs them side by side. Each section still sees exactly the inputs it saw before.
    // between[s] holds what section s - 1 handed on at the last step (section 0 reads the run).
    __m128 between[maxEqualizerSections + 1];
    const int steps = count > 0 ? frames + count - 1 : 0;
    for (int t = 0; t < steps; ++t)
    {
        // Sections active in this step: those whose frame t - s lies inside the run. Taken from
        // the last to the first, so each reads its input before its predecessor overwrites it.
        const int last = std::min (count - 1, t);
        const int first = std::max (0, t - frames + 1);
        if (first == 0)
            between[0] = _mm_setr_ps (left[t], right[t], 0.0f, 0.0f);
        for (int s = last; s >= first; --s)
            between[s + 1] = packed[s].step (between[s]);
        if (last == count - 1)
        {
            const int done = t - (count - 1);
            alignas (16) float out[4];
            _mm_store_ps (out, between[count]);
            left[done] = out[0];
            right[done] = out[1];
        }
    }

    for (int s = 0; s < count; ++s)
        sections[static_cast<std::size_t> (s)].unpackMemories (packed[s]);
}

void DynamicsEngine::processEqualizerRun (const float* p, float* left, float* right, int frames) noexcept
{
    designEqualizerChain (p);
    const float gain = equalizerGain (p);
    const float mix = equalizerMixFraction (p);

    for (int start = 0; start < frames; start += equalizerRunLength)
    {
        const int n = std::min (equalizerRunLength, frames - start);
        float* const l = left + start;
        float* const r = right + start;
        // The dry pair stays in the caller's buffer, sanitised: a NaN or infinity must never
        // reach a filter memory.
        for (int i = 0; i < n; ++i)
        {
            runWet[0][static_cast<std::size_t> (i)] = l[i] = std::isfinite (l[i]) ? l[i] : 0.0f;
            runWet[1][static_cast<std::size_t> (i)] = r[i] = std::isfinite (r[i]) ? r[i] : 0.0f;
        }

        // Products 11 to 16 use sections 0, 1, ... in the order of their chain, frame by frame.
        runEqualizerChain (runWet[0].data(), runWet[1].data(), n);

        for (int i = 0; i < n; ++i)
        {
            l[i] = l[i] + (runWet[0][static_cast<std::size_t> (i)] * gain - l[i]) * mix;
            r[i] = r[i] + (runWet[1][static_cast<std::size_t> (i)] * gain - r[i]) * mix;
        }
    }
    reductionDb = 0.0f;
}
#endif

DynamicsEngine::FrameResult DynamicsEngine::processEqualizer (const float* p, float left,
                                                              float right) noexcept
{
    designEqualizerChain (p);

    // Products 11 to 16 use sections 0, 1, ... in the order of their chain.
    float wet[2] = { left, right };
#if defined(__SSE2__) || defined(_M_X64)
    __m128 pair = _mm_setr_ps (left, right, 0.0f, 0.0f);
    for (int i = 0; i < chainSections; ++i)
        pair = sections[static_cast<std::size_t> (i)].runPair (pair);
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, pair);
    wet[0] = lanes[0];
    wet[1] = lanes[1];
#else
    for (int i = 0; i < chainSections; ++i)
        sections[static_cast<std::size_t> (i)].run (wet[0], wet[1]);
#endif

    const float gain = equalizerGain (p);
    FrameResult result;
    result.wet[0] = wet[0] * gain;
    result.wet[1] = wet[1] * gain;
    result.mix = equalizerMixFraction (p);
    return result;
}

DynamicsEngine::FrameResult DynamicsEngine::processDynamicEqualizer (const float* p, float left, float right,
                                                                     const EqualizerSection* chain) noexcept
{
    // Each detector listens to the dry input in its own band; the loudness over the threshold
    // sets how much of the band's range its bell applies (all of it 18 dB above). The chain of
    // the run's parameters gives the detectors' bands and the bells' frequencies.
    const EqualizerSection* detectors = chain;
    float deepestCut = 0.0f;

    for (std::size_t i = 0; i < 4; ++i)
    {
        float bandLeft = left, bandRight = right;
        auto& detector = sections[12 + i];
        detector.design (BiquadType::BandPass, detectors[i].frequencyHz, detectors[i].q, 0.0,
                         sampleRate);
        detector.run (bandLeft, bandRight);

        followPeak (static_cast<int> (i), std::max (std::abs (bandLeft), std::abs (bandRight)),
                    attackTime[i], 5.0f, releaseTime[i], 100.0f);

        const float amount = std::clamp ((levelDb (envelope[i]) - p[6]) / 18.0f, 0.0f, 1.0f);
        bandGainDb[i] = amount * p[i];
        deepestCut = std::max (deepestCut, -bandGainDb[i]);
    }

    // The bells are the chain with the gains the detectors set (curve 1 of the drawn response).
    float wet[2] = { left, right };

    for (std::size_t i = 0; i < 4; ++i)
    {
        const auto& bell = chain[i];
        auto& section = sections[static_cast<std::size_t> (bell.section)];
        section.design (bell.type, bell.frequencyHz, bell.q, bandGainDb[i], sampleRate);
        section.run (wet[0], wet[1]);
    }

    FrameResult result;
    result.wet[0] = wet[0];
    result.wet[1] = wet[1];
    result.mix = equalizerMixFraction (p);
    result.reduction = deepestCut;
    return result;
}

void DynamicsEngine::designMidSideEqualizer (const float* p) noexcept
{
    // The two channel filters of each section carry the mid and the side chain, each with its
    // own gain.
    EqualizerSection mid[2], side[2];
    equalizerChain (18, p, nullptr, 0, mid);
    equalizerChain (18, p, nullptr, 1, side);

    for (int i = 0; i < 2; ++i)
    {
        auto& section = sections[static_cast<std::size_t> (i)];
        section.channel[0].design (static_cast<int> (mid[i].type), mid[i].frequencyHz, mid[i].q,
                                   mid[i].gainDb, sampleRate);
        section.channel[1].design (static_cast<int> (side[i].type), side[i].frequencyHz,
                                   side[i].q, side[i].gainDb, sampleRate);
    }
}

DynamicsEngine::FrameResult DynamicsEngine::processMidSideEqualizer (const float* p, float left,
                                                                     float right) noexcept
{
    // The sections were designed for the run's parameters (designMidSideEqualizer).
    float m = (left + right) * midSideScale;
    float s = (left - right) * midSideScale;

    for (int i = 0; i < 2; ++i)
        sections[static_cast<std::size_t> (i)].run (m, s);

    const float gain = equalizerGain (p);
    FrameResult result;
    result.wet[0] = (m + s) * midSideScale * gain;
    result.wet[1] = (m - s) * midSideScale * gain;
    result.mix = equalizerMixFraction (p);
    return result;
}

} // namespace vornsuite
