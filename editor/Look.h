#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornhardware
{

// Controls drawn as hardware: machined knobs with a knurled rim and printed scale, fader caps on
// a dark track, raised push buttons and a lever switch for toggles. Product-neutral: panel colour
// comes from the artwork and the captions, never from here. Everything not drawn below is
// LookAndFeel_V4's dark scheme.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

} // namespace vornhardware
