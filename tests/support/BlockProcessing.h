#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

// Processes the whole buffer in place as a host would, in consecutive blocks whose sizes cycle
// through blockSizes (zero-sized blocks included). The last block is cut at the buffer's end.
// blockSizes must hold at least one size above zero.
inline void processInBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& audio,
                             const std::vector<int>& blockSizes, bool bypassed = false)
{
    juce::MidiBuffer midi;
    int start = 0;
    for (size_t b = 0; start < audio.getNumSamples(); ++b)
    {
        const int n = std::min (blockSizes[b % blockSizes.size()], audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        if (bypassed)
            p.processBlockBypassed (view, midi);
        else
            p.processBlock (view, midi);
        start += n;
    }
}
