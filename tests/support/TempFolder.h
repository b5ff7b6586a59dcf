#pragma once

// A scratch folder for one test, with a way to put audio files in it.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

struct TempFolder
{
    TempFolder() : dir (name.getFile()) { dir.createDirectory(); }

    ~TempFolder()
    {
        // A test may leave files or folders read-only; they must not outlive it.
        dir.setReadOnly (false, true);
        dir.deleteRecursively();
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    // Writes a WAV file with sample (channel, frame) in every slot and returns it. 32 bits are
    // written as floats, so the samples read back exactly.
    juce::File writeWav (const juce::String& fileName, int channels, int frames, double rate,
                         const std::function<float (int channel, int frame)>& sample,
                         int bitsPerSample = 32)
    {
        const auto file = dir.getChildFile (fileName);
        file.deleteFile(); // output streams append to an existing file
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, static_cast<unsigned> (channels), bitsPerSample, {}, 0));
        if (writer == nullptr)
        {
            ADD_FAILURE() << "cannot write " << file.getFullPathName();
            return file;
        }
        stream.release(); // the writer owns the stream now

        juce::AudioBuffer<float> audio (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, sample (c, i));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
        return file;
    }

    juce::TemporaryFile name; // only lends its unique path to the folder
    juce::File dir;
};
