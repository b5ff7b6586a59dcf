#pragma once

#include "editor/Look.h"
#include "editor/PanelLayout.h"
#include "editor/SpectrumView.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <vector>

class Processor;

// The plug-in window, built entirely from the product's descriptor: one knob or fader per catalog
// parameter, placed by the panel layout, bound to the processor's parameters through attachments
// (the editor keeps no parameter state of its own), the preset and bypass buttons and, for the
// equalizers, the spectrum view. It works in a design space 1100 units wide and scales that to
// the window.
class Editor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit Editor (Processor& owner);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Opens an asynchronous file chooser: 0 loads a preset, 1 saves one, 2 loads a cabinet IR.
    void dialog (int mode);

    // What the chooser of `mode` does with its result. It holds only a safe pointer to this
    // editor, so a result arriving after the editor closed, or an empty one (cancelled), does
    // nothing.
    std::function<void (const juce::File&)> chooserResultHandler (int mode);

    static constexpr int designWidth = kDesignWidth;
    int getDesignHeight() const noexcept { return designHeight; }
    float getSmoothedReduction() const noexcept { return smoothedReduction; }

    // Read by the tests and the snapshot tool.
    juce::Slider& getKnob (int index) { return *knobs[static_cast<size_t> (index)]; }
    int getKnobCount() const noexcept { return static_cast<int> (knobs.size()); }
    juce::Label& getKnobLabel (int index) { return *knobLabels[static_cast<size_t> (index)]; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getDefaultButton() noexcept { return defaultButton; }
    juce::TextButton& getLoadIrButton() noexcept { return loadIrButton; }
    juce::ToggleButton& getBypassButton() noexcept { return bypassButton; }
    juce::FileChooser* getChooser() noexcept { return chooser.get(); }
    juce::MidiKeyboardComponent* getKeyboard() noexcept { return keyboard.get(); }
    vornspectrum::View* getSpectrumView() noexcept { return spectrumView.get(); }

    // A fader instead of a rotary knob for this catalog parameter?
    static bool isFader (int productId, int parameterIndex) noexcept;

private:
    Processor& processor;
    vornhardware::Look look;
    std::vector<std::unique_ptr<juce::Slider>> knobs;
    std::vector<std::unique_ptr<juce::Label>> knobLabels;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> knobAttachments;
    juce::ToggleButton bypassButton { "BYPASS" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton loadButton { "LOAD" };
    juce::TextButton defaultButton { "DEFAULT" };
    juce::TextButton loadIrButton { "LOAD IR" };
    std::unique_ptr<juce::FileChooser> chooser;
    juce::TooltipWindow tooltipWindow { this, 600 };
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;
    // The spectrum EQ view of products 11..18 sits after the keyboard, so it is destroyed
    // (closing any gesture it holds) before the keyboard and the buttons.
    std::unique_ptr<vornspectrum::View> spectrumView;
    juce::Image backgroundImage;
    float smoothedReduction = 0.0f;
    int designHeight = 600;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
