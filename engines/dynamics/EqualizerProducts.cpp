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

DynamicsEngine::FrameResult DynamicsEngine::processEqualizer (const float* p, float left,
                                                              float right) noexcept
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

DynamicsEngine::FrameResult DynamicsEngine::processDynamicEqualizer (const float* p, float left,
                                                                     float right) noexcept
{
    // Each detector listens to the dry input in its own band; the loudness over the threshold
    // sets how much of the band's range its bell applies (all of it 18 dB above).
    EqualizerSection detectors[4];
    equalizerChain (17, p, nullptr, 0, detectors);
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

    EqualizerSection bells[4];
    equalizerChain (17, p, bandGainDb.data(), 1, bells);
    float wet[2] = { left, right };

    for (const auto& bell : bells)
    {
        auto& section = sections[static_cast<std::size_t> (bell.section)];
        section.design (bell.type, bell.frequencyHz, bell.q, bell.gainDb, sampleRate);
        section.run (wet[0], wet[1]);
    }

    FrameResult result;
    result.wet[0] = wet[0];
    result.wet[1] = wet[1];
    result.mix = equalizerMixFraction (p);
    result.reduction = deepestCut;
    return result;
}

DynamicsEngine::FrameResult DynamicsEngine::processMidSideEqualizer (const float* p, float left,
                                                                     float right) noexcept
{
    // The two channel filters of each section carry the mid and the side chain, each with its
    // own gain.
    EqualizerSection mid[2], side[2];
    equalizerChain (18, p, nullptr, 0, mid);
    equalizerChain (18, p, nullptr, 1, side);

    float m = (left + right) * midSideScale;
    float s = (left - right) * midSideScale;

    for (int i = 0; i < 2; ++i)
    {
        auto& section = sections[static_cast<std::size_t> (i)];
        section.channel[0].design (static_cast<int> (mid[i].type), mid[i].frequencyHz, mid[i].q,
                                   mid[i].gainDb, sampleRate);
        section.channel[1].design (static_cast<int> (side[i].type), side[i].frequencyHz,
                                   side[i].q, side[i].gainDb, sampleRate);
        section.run (m, s);
    }

    const float gain = equalizerGain (p);
    FrameResult result;
    result.wet[0] = (m + s) * midSideScale * gain;
    result.wet[1] = (m - s) * midSideScale * gain;
    result.mix = equalizerMixFraction (p);
    return result;
}

} // namespace vornsuite
