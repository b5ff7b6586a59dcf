#pragma once

#include "core/Engine.h"

// An engine the test controls: it reports a chosen latency and gain reduction, and either passes
// its input through or outputs a fixed value. It remembers the last frame it was given.
class ProbeEngine final : public vornsuite::Engine
{
public:
    explicit ProbeEngine (int latencyToReport, float fixedOutput = 0.0f, bool passInputThrough = false)
        : latency (latencyToReport), output (fixedOutput), passThrough (passInputThrough) {}

    void prepare (double) override {}
    void process (float& left, float& right, const float*) noexcept override
    {
        lastLeft = left;
        lastRight = right;
        ++frames;
        if (! passThrough)
            left = right = output;
    }
    float bandMeter (int) const noexcept override { return 0.0f; }
    int latencySamples() const noexcept override { return latency; }
    float gainReduction() const noexcept override { return reduction; }
    void noteOn (int, float) noexcept override {}
    void noteOff (int) noexcept override {}
    void allNotesOff() noexcept override {}
    void setPitchBend (float) noexcept override {}
    void setImpulseResponse (const std::vector<float>&) override {}

    int latency;
    float output;
    bool passThrough;
    float lastLeft = 0.0f, lastRight = 0.0f;
    int frames = 0;
    float reduction = 0.0f; // what the engine reports as gain reduction, in dB
};
