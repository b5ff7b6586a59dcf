#pragma once

#include "core/ProductCatalog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class Processor;

namespace juce::dsp
{
class FFT;
}

namespace vornspectrum
{

// One draggable band of an equalizer. Catalog indices are -1 where the band has no such
// parameter: no gain keeps it on the 0 dB line, no frequency pins it at `frequency`.
struct SpectrumNode
{
    int gainParam = -1;
    int frequencyParam = -1;
    int qParam = -1;
    float frequency = 1000.0f;      // Hz, when there is no frequency parameter
    float frequencyScale = 1.0f;    // node frequency = frequency parameter x this
    float gainScale = 1.0f;         // node gain in dB = gain parameter x this
};

// The bands of equalizer product productId (11 to 18) in the order they are numbered on screen;
// empty for any other product.
std::vector<SpectrumNode> buildSpectrumNodes (int productId);

// The interactive spectrum display of the equalizers: a live FFT of the processor's stereo
// output, the response of the product's filter chain from the current parameter values, and one
// node per band that can be dragged (gain and frequency), wheeled (Q) and double-clicked (reset).
// All band settings live in the parameters; the view keeps only its smoothed spectrum and which
// node was picked last. Message thread only: it is the analyser FIFO's single reader and never
// waits for the audio thread.
class View : public juce::Component
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int binCount = fftSize / 2;
    // Below this a bin reads as silence; also where a new view starts.
    static constexpr float floorDb = -100.0f;

    explicit View (Processor& processor);
    ~View() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // Analyses what the processor wrote, then repaints. The editor calls it from its own 30 Hz
    // timer, so the view is painted once a tick rather than on a second, unaligned clock.
    void refresh();

    // Read by the tests.
    const std::array<float, binCount>& getSpectrumDb() const noexcept { return spectrumDb; }
    const std::vector<SpectrumNode>& getNodes() const noexcept { return nodes; }
    int getSelectedNode() const noexcept { return selectedNode; }
    // Where node `index` is drawn, in this component's pixels.
    juce::Point<float> getNodePosition (int index) const;
    // Right end of the frequency axis: 20 kHz, or 0.45 x the sample rate below 44.44 kHz.
    double getMaximumFrequency() const noexcept;

private:
    void analyseSpectrum();

    void paintGrid (juce::Graphics& g) const;
    void paintSpectrum (juce::Graphics& g) const;
    void paintCurves (juce::Graphics& g) const;
    void paintNodes (juce::Graphics& g) const;
    void paintTexts (juce::Graphics& g) const;

    double sampleRate() const noexcept;
    // Plot geometry, from the current size.
    float plotHeight() const noexcept { return static_cast<float> (getHeight()) - 60.0f; }
    float plotWidth() const noexcept { return static_cast<float> (getWidth()) - 84.0f; }
    float xForFrequency (double frequencyHz) const noexcept;
    double frequencyForX (float x) const noexcept;
    float yForGain (float gainDb) const noexcept;

    float rawValue (int catalogIndex) const noexcept;
    // The parameter in its own units, clamped to its catalog range, host notified.
    void setParameter (int catalogIndex, float value);
    void beginGesture (int catalogIndex);
    void endGestures();

    int nodeAt (juce::Point<float> position) const;
    // Product 18 draws its side shelves this far below the mid ones, which they would cover.
    float nodeOffset (int index) const noexcept;

    Processor& processor;
    const int productId;
    const ProductDescriptor descriptor;
    std::array<juce::RangedAudioParameter*, kMaxParameters> parameters {};
    std::array<std::atomic<float>*, kMaxParameters> rawValues {};
    std::atomic<float>* bypass = nullptr;

    std::array<float, binCount> spectrumDb;
    std::vector<SpectrumNode> nodes;
    int selectedNode = -1;
    std::vector<int> openGestures;

    std::unique_ptr<juce::dsp::FFT> fft;
    std::array<float, fftSize> window {};
    std::array<float, fftSize> blockLeft {}, blockRight {};
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, binCount> power {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (View)
};

} // namespace vornspectrum
