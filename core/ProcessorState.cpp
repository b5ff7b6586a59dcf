// Saved state, preset files and impulse-response files: everything that comes from outside.

#include "core/Processor.h"
#include "core/StateFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
constexpr int kMaxImpulseFileFrames = 65536;
constexpr int kMaxStoredImpulseBytes = kMaxImpulseLength * 4;
constexpr float kMaxImpulseMagnitude = 4.0f;
constexpr double kMinImpulseRate = 8000.0;
constexpr double kMaxImpulseRate = 384000.0;
} // namespace

juce::ValueTree Processor::buildStateTree()
{
    auto tree = parameters.copyState();
    tree.setProperty ("product", productId, nullptr);
    if (hasCabinetImpulseResponse (productId) && ! impulseResponse.empty())
    {
        tree.setProperty ("cabinetIR", vornstate::encodeSamples (impulseResponse), nullptr);
        tree.setProperty ("cabinetName", cabinetName, nullptr);
        tree.setProperty ("cabinetRate", irSampleRate, nullptr);
    }
    return tree;
}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = buildStateTree().createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

void Processor::restoreState (const void* data, int sizeInBytes)
{
    if (const auto xml = vornstate::readStateXml (data, sizeInBytes))
        restoreStateXml (*xml);
}

bool Processor::restoreStateXml (const juce::XmlElement& xml)
{
    if (! xml.hasTagName (vornstate::kStateTag))
        return false;

    auto tree = juce::ValueTree::fromXml (xml);
    if (! tree.isValid() || static_cast<int> (tree.getProperty ("product", productId)) != productId)
        return false;

    if (hasCabinetImpulseResponse (productId) && tree.hasProperty ("cabinetIR"))
        restoreCabinet (tree);

    sanitiseParameterValues (tree);
    parameters.replaceState (tree);
    return true;
}

void Processor::restoreCabinet (const juce::ValueTree& tree)
{
    auto samples = vornstate::decodeSamples (tree["cabinetIR"].toString(), kMaxStoredImpulseBytes, kMaxImpulseMagnitude);
    if (! samples)
        return;

    // A missing rate means the response was stored at the rate we run at; a non-finite one is as
    // good as missing.
    double rate = publishedSampleRate.load();
    if (tree.hasProperty ("cabinetRate"))
    {
        const auto stored = vornstate::readStateNumber (tree["cabinetRate"]);
        if (std::isfinite (stored))
            rate = std::clamp (stored, kMinImpulseRate, kMaxImpulseRate);
    }
    exchangeImpulseResponse (std::move (*samples), rate, tree["cabinetName"].toString());
}

void Processor::sanitiseParameterValues (juce::ValueTree& tree) const
{
    struct Range
    {
        juce::String id;
        float minimum, maximum, fallback;
        std::atomic<float>* current;
    };
    std::array<Range, kMaxParameters + 1> ranges;
    int count = 0;
    for (int k = 0; k < descriptor.paramCount; ++k)
        ranges[static_cast<size_t> (count++)] = { descriptor.params[k].id, descriptor.params[k].minimum,
                                                  descriptor.params[k].maximum, descriptor.params[k].defaultValue,
                                                  parameterValues[static_cast<size_t> (k)] };
    ranges[static_cast<size_t> (count++)] = { "bypass", 0.0f, 1.0f, 0.0f, bypassValue };

    for (int r = 0; r < count; ++r)
    {
        const auto& range = ranges[static_cast<size_t> (r)];

        // The framework applies the last of several entries for one parameter; the others would
        // only be written out again, so they go.
        juce::ValueTree entry;
        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            auto child = tree.getChild (i);
            if (! child.hasType ("PARAM") || child["id"].toString() != range.id)
                continue;
            if (entry.isValid())
                tree.removeChild (i, nullptr);
            else
                entry = child;
        }

        // A parameter the state does not mention keeps its value, and the tree says so, so the
        // next save is complete instead of an entry without a value.
        if (! entry.isValid())
        {
            entry = juce::ValueTree ("PARAM");
            entry.setProperty ("id", range.id, nullptr);
            entry.setProperty ("value", range.current->load(), nullptr);
            tree.appendChild (entry, nullptr);
            continue;
        }

        // The framework hands restored values to the parameters unchecked, so a NaN would reach
        // the engine through the smoothing. An entry without a value means the default, as it
        // does to the framework; out-of-range values are clamped and non-finite ones reset.
        const auto value = entry.hasProperty ("value") ? vornstate::readStateNumber (entry["value"])
                                                       : static_cast<double> (range.fallback);
        const float safe = std::isfinite (value)
                               ? static_cast<float> (std::clamp (value, (double) range.minimum, (double) range.maximum))
                               : range.fallback;
        entry.setProperty ("value", safe, nullptr);
    }
}

void Processor::exchangeImpulseResponse (std::vector<float> samples, double sampleRate, const juce::String& name)
{
    auto resampled = resampleImpulseResponse (samples, sampleRate, publishedSampleRate.load());
    suspendProcessing (true);
    {
        const juce::ScopedLock lock (getCallbackLock());
        impulseResponse = std::move (samples);
        irSampleRate = sampleRate;
        if (engine != nullptr)
            engine->setImpulseResponse (resampled);
        cabinetName = name;
    }
    suspendProcessing (false);
}

void Processor::showMessage (const juce::String& title, const juce::String& text)
{
    if (messageHandler)
        messageHandler (title, text);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
}

void Processor::savePresetFile (const juce::File& file)
{
    juce::MemoryBlock block;
    getStateInformation (block);

    // Written beside the target and renamed into place, so a failed save never leaves half a
    // preset where a good one was.
    const auto target = file.withFileExtension ("vornpreset");
    juce::TemporaryFile temp (target);
    if (block.isEmpty() || ! temp.getFile().replaceWithData (block.getData(), block.getSize())
        || ! temp.overwriteTargetFileWithTemporary())
        showMessage ("Save failed", "Cannot write this preset.");
}

void Processor::loadPresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    // A preset must name this product; a state from the host may leave it out.
    const auto xml = vornstate::readPresetFile (file);
    if (xml == nullptr || xml->getIntAttribute ("product", 0) != productId || ! restoreStateXml (*xml))
        showMessage ("Wrong preset", "Choose a preset for this Vorn product.");
}

void Processor::loadImpulseResponseFile (const juce::File& file)
{
    const auto fail = [this] { showMessage ("IR load failed", "Choose a valid WAV, AIFF or FLAC impulse response."); };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return fail();

    const double fileRate = reader->sampleRate;
    if (! std::isfinite (fileRate) || fileRate < 1000.0 || fileRate > 1.0e6 || reader->numChannels < 1)
        return fail();

    const auto frames = static_cast<int> (std::min<juce::int64> (reader->lengthInSamples, kMaxImpulseFileFrames));
    if (frames < 1)
        return fail();
    const int channels = reader->numChannels <= 2 ? static_cast<int> (reader->numChannels) : 2;

    juce::AudioBuffer<float> audio (channels, frames);
    audio.clear();
    if (! reader->read (&audio, 0, frames, 0, true, channels > 1))
        return fail();

    // The message thread reads the rate's atomic copy: the host may prepare on another thread.
    const double hostRate = publishedSampleRate.load();
    auto count = static_cast<long long> (static_cast<double> (frames) * hostRate / fileRate);
    if (count > kMaxImpulseLength - 1)
        count = kMaxImpulseLength;
    if (count <= 0)
        return fail();

    // Resampled to the host rate and mixed down in one pass; the level stays the file's own.
    std::vector<float> samples (static_cast<size_t> (count));
    for (long long i = 0; i < count; ++i)
    {
        const double pos = static_cast<double> (i) * fileRate / hostRate;
        const int a = std::min (static_cast<int> (pos), frames - 1);
        const int b = static_cast<int> (pos) < frames - 1 ? a + 1 : frames - 1;
        const auto t = static_cast<float> (pos - a);
        float value = 0.0f;
        for (int c = 0; c < channels; ++c)
            value += audio.getSample (c, a) * (1.0f - t) + audio.getSample (c, b) * t;
        samples[static_cast<size_t> (i)] = std::isfinite (value) ? value / static_cast<float> (channels) : 0.0f;
    }

    // A response louder than the saved state may hold would play now and be dropped silently
    // from the project on the next load, so it is refused here, where the user can be told.
    for (const float sample : samples)
        if (std::abs (sample) > kMaxImpulseMagnitude)
            return fail();

    exchangeImpulseResponse (std::move (samples), hostRate, file.getFileName());
}

void Processor::resetToDefaults()
{
    for (int k = 0; k < descriptor.paramCount; ++k)
        if (auto* parameter = parameters.getParameter (descriptor.params[k].id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
            parameter->endChangeGesture();
        }
}
