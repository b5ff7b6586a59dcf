// The modulation effects: 41 ensemble of up to six chorus voices, 42 through-zero flanger with
// its dry path delayed to match, 43 phaser of 2 to 12 first-order all-passes, 44 rotating
// speaker with horn and drum rotors that speed up and slow down.

#include "engines/time/TimeEngine.h"

#include <algorithm>
#include <cmath>

namespace vornsuite
{

namespace
{
// sin and cos of the ensemble's fixed voice offsets 2 pi v / 6; with them one sine and one
// cosine of the LFO give every voice's sine.
struct VoiceAngles
{
    double sine[6];
    double cosine[6];
};

// 2^y for the phaser's sweep, y within -3 to 3: 2^n for the nearest whole n times the series of
// e^(f ln 2) to the seventh power for the rest f (|f| <= 0.5), within 1e-8 of the true value
// (relative), where the library's exp2 was a tenth of the phaser's cost.
float sweepOctaves (float y) noexcept
{
    constexpr float powers[] = { 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
    const int nearest = static_cast<int> (y + 3.5f);   // n + 3, truncation being floor here
    const float t = (y - static_cast<float> (nearest - 3)) * 0.693147180559945f;
    const float e = 1.0f + t * (1.0f + t * (0.5f + t * (1.0f / 6.0f + t * (1.0f / 24.0f
                    + t * (1.0f / 120.0f + t * (1.0f / 720.0f + t * (1.0f / 5040.0f)))))));
    return e * powers[nearest];
}

// Built at static initialisation, not on the first frame: a function-local static would run its
// sines and take the initialisation guard on the audio thread.
const VoiceAngles voiceAngles = []
{
    VoiceAngles a {};
    for (int v = 0; v < 6; ++v)
    {
        a.sine[v] = std::sin (twoPi * v / 6.0);
        a.cosine[v] = std::cos (twoPi * v / 6.0);
    }
    return a;
}();
} // namespace

TimeEngine::Stereo TimeEngine::processModulation (const float* p, Stereo& dry) noexcept
{
    switch (productId)
    {
        case 42: return processFlanger (p, dry);
        case 43: return processPhaser (p, dry);
        case 44: return processRotor (p, dry);
        default: break;
    }

    // 41: voice v reads the left line when even, the right when odd, at depth sin(2 pi (phase +
    // v / 6)) + delay ms, panned by sin(2 pi v / 6) limited by the width.
    advancePhase (lfoPhase, static_cast<double> (p[0]) / sampleRate);
    const VoiceAngles& angles = voiceAngles;
    const double angle = twoPi * lfoPhase;
    double sine, cosine;
    fastSinCos (angle, sine, cosine);
    const int voices = static_cast<int> (p[2] + 0.5f);   // half away from zero, p[2] >= 1
    const float panScale = std::min (1.0f, p[3]);
    const float share = 1.0f / static_cast<float> (voices);
    Stereo wet;

    for (int v = 0; v < voices; ++v)
    {
        const double lfo = sine * angles.cosine[v] + cosine * angles.sine[v];
        const float tap = echoLine[static_cast<std::size_t> (v % 2)]
                              .read (milliseconds (p[1] * lfo + p[4]));
        const float pan = static_cast<float> (angles.sine[v]) * panScale;
        wet.left += (1.0f - pan) * tap * share;
        wet.right += (1.0f + pan) * tap * share;
    }

    echoLine[0].write (dry.left);
    echoLine[1].write (dry.right);
    widen (wet.left, wet.right, p[3]);
    return wet;
}

TimeEngine::Stereo TimeEngine::processFlanger (const float* p, Stereo& dry) noexcept
{
    advancePhase (lfoPhase, static_cast<double> (p[4]) / sampleRate);

    // The dry path is held back by the latency Y, the wet read sits Y further than the flange
    // time, so a flange time of 0 lines the two up however negative the time swings.
    const double latencyDelay = static_cast<double> (latency);
    const double offsetMs = p[0] + (p[3] < 0.5f ? 11.0 : 0.0);
    const double phases[2] = { lfoPhase, lfoPhase + 0.03 };
    const float input[2] = { dry.left, dry.right };
    float delayed[2], wet[2];

    for (std::size_t c = 0; c < 2; ++c)
    {
        delayed[c] = echoLine[c].read (latencyDelay);
        const double timeMs = p[1] * fastSin (twoPi * phases[c]) + offsetMs;
        wet[c] = tankLine[c].read (milliseconds (timeMs) + latencyDelay);
        echoLine[c].write (input[c]);
        // Flushed so that the loop, fed back by up to 0.9, dies into zeros, not subnormals.
        tankLine[c].write (flushedTiny (input[c] + p[2] * wet[c]));
    }

    dry = { delayed[0], delayed[1] };
    return { wet[0] * p[5], wet[1] * p[5] };
}

TimeEngine::Stereo TimeEngine::processPhaser (const float* p, Stereo dry) noexcept
{
    advancePhase (lfoPhase, static_cast<double> (p[1]) / sampleRate);
    const int stages = static_cast<int> (p[0] + 0.5f);   // half away from zero, p[0] >= 2
    const auto nyquistShare = static_cast<float> (pi / sampleRate);
    const auto highest = static_cast<float> (0.4 * sampleRate);

    // The coefficient (1 - t) / (1 + t) with t = tan(pi f / rate) is tan(pi / 4 - pi f / rate),
    // an angle within +-pi / 4 for f from 20 Hz to 0.4 x rate. There the continued fraction of
    // tan taken to 9 (x (945 - 105 x^2 + x^4) / (945 - 420 x^2 + 15 x^4)) is within 2e-8 of it,
    // and costs far less than tan and a division. It only sets a float all-pass, so it is
    // worked out in float.
    const auto coefficient = [&] (float s)
    {
        const float hz = std::min (std::max (20.0f, p[4] * sweepOctaves (3.0f * p[2] * s)),
                                   highest);
        const float x = static_cast<float> (pi / 4.0) - nyquistShare * hz;
        const float x2 = x * x;
        return x * (945.0f - 105.0f * x2 + x2 * x2) / (945.0f - 420.0f * x2 + 15.0f * x2 * x2);
    };

    // sin(spread + angle) from the sine and cosine of the angle and of the spread, which holds
    // still most of the time.
    const auto angle = static_cast<float> (twoPi * lfoPhase);
    float sine, cosine;
    fastSinCos (angle, sine, cosine);
    if (! spreadTurn.valid || spreadTurn.degrees != p[5])
    {
        const double radians = static_cast<double> (p[5]) * pi / 180.0;
        spreadTurn = { true, p[5], static_cast<float> (std::sin (radians)),
                       static_cast<float> (std::cos (radians)) };
    }
    const float a0 = coefficient (sine);
    const float a1 = coefficient (sine * spreadTurn.cosine + cosine * spreadTurn.sine);

    float x0 = p[3] * phaserFeedback[0] + dry.left;
    float x1 = p[3] * phaserFeedback[1] + dry.right;
    auto& m0 = phaserState[0];
    auto& m1 = phaserState[1];

    // Both channels' chains side by side, each stage y = -a x + m, m = x + a y, two stages at a
    // time: the second output m' - a (m - a x) is (m' - a m) + a^2 x, whose bracket does not
    // wait for x, so the chain from stage to stage is half as long. The memories and the
    // chain's output are flushed like the filter memories (below): with the feedback and a
    // coefficient near 0 a fading chain would otherwise keep subnormals. (Inside one frame a
    // stage may still pass one on to the next; none is kept or heard.)
    const float square0 = a0 * a0, square1 = a1 * a1;
    const auto count = static_cast<std::size_t> (stages);
    std::size_t k = 0;
    for (; k + 1 < count; k += 2)
    {
        const float y0 = m0[k] - a0 * x0;
        const float y1 = m1[k] - a1 * x1;
        const float z0 = (m0[k + 1] - a0 * m0[k]) + square0 * x0;
        const float z1 = (m1[k + 1] - a1 * m1[k]) + square1 * x1;
        m0[k] = x0 + a0 * y0;
        m1[k] = x1 + a1 * y1;
        m0[k + 1] = y0 + a0 * z0;
        m1[k + 1] = y1 + a1 * z1;
        x0 = z0;
        x1 = z1;
    }
    if (k < count)
    {
        const float y0 = m0[k] - a0 * x0;
        const float y1 = m1[k] - a1 * x1;
        m0[k] = x0 + a0 * y0;
        m1[k] = x1 + a1 * y1;
        x0 = y0;
        x1 = y1;
    }

    // One pass over all the memories, which the compiler does four at a time; those of unused
    // stages were flushed when they were last in use, so it leaves them as they are.
    for (auto* memory : { &m0, &m1 })
        for (float& m : *memory)
            m = flushedTiny (m);

    x0 = flushedTiny (x0);
    x1 = flushedTiny (x1);
    phaserFeedback = { x0, x1 };
    return { x0, x1 };
}

TimeEngine::Stereo TimeEngine::processRotor (const float* p, Stereo dry) noexcept
{
    const double target = p[0] >= 0.5f ? 6.3 : 0.75;
    const float approach = cached (rotorStep, p[1], [this] (float seconds)
    {
        return static_cast<float> (-std::expm1 (-1.0 / (static_cast<double> (seconds)
                                                        * sampleRate)));
    });
    rotorSpeed += (target - rotorSpeed) * approach;

    advancePhase (lfoPhase, rotorSpeed / sampleRate);
    advancePhase (drumPhase, 0.78 * rotorSpeed / sampleRate);
    const double hornSine = fastSin (twoPi * lfoPhase);
    const double drumSine = fastSin (twoPi * drumPhase);

    const float drive = p[5];
    const float m = fastTanh ((dry.left + dry.right) / 2.0f * drive) / drive;
    const float step = cachedDampingStep (p[4]);
    const float low = flushedOnePole (filterMemory[0], m, step);
    const float high = m - low;

    // The sines of h + pi and d + pi are the negated sines of h and d.
    const double k = p[3];
    const float hornL = echoLine[0].read (milliseconds (3.0 + 1.2 * k * hornSine));
    const float drumL = echoLine[1].read (milliseconds (4.0 + 0.4 * k * drumSine));
    const float hornR = echoLine[0].read (milliseconds (3.0 - 1.2 * k * hornSine));
    const float drumR = echoLine[1].read (milliseconds (4.0 - 0.4 * k * drumSine));
    echoLine[0].write (high);
    echoLine[1].write (low);

    const auto hornGain = static_cast<float> (2.0 * p[2]);
    const auto drumGain = static_cast<float> (2.0 * (1.0 - p[2]));
    const auto hornSwing = static_cast<float> (0.5 * k * hornSine);
    const auto drumSwing = static_cast<float> (0.25 * k * drumSine);

    return { (1.0f + drumSwing) * drumL * drumGain + (1.0f + hornSwing) * hornL * hornGain,
             (1.0f - hornSwing) * hornR * hornGain + (1.0f - drumSwing) * drumR * drumGain };
}

} // namespace vornsuite
