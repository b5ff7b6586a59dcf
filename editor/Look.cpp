/*
 * Paints push buttons, lever toggles, faders and rotary knobs from JUCE fills, gradients and
 * lines, without any image. JUCE calls a draw method with the control's current state, and the
 * method works from back to front: shadow, body, then highlights and pointer, so the order of the
 * calls inside it is part of the picture. No state is kept between calls; the constructor only
 * loads colours that JUCE looks up later. Many derived sizes are floored at zero, so that a tiny
 * control gives empty shapes instead of negative ones.
 */
#include "editor/Look.h"

#include <cmath>

namespace vornhardware
{
namespace
{

// JUCE's rotary convention: angle 0 points up, angles grow clockwise.
juce::Point<float> onCircle (float cx, float cy, float radius, float angle) noexcept
{
    // Screen y grows downwards, hence the minus on the cosine. With radius 10, angle 0 gives (cx,
    // cy - 10) and a quarter turn gives (cx + 10, cy).
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// Gradient end points are in the same absolute coordinates as the area, not relative to it, so a
// caller that moves the ellipse must move both.
void fillEllipseWith (juce::Graphics& g, juce::Rectangle<float> area, juce::ColourGradient gradient)
{
    g.setGradientFill (std::move (gradient));
    g.fillEllipse (area);
}

} // namespace

Look::Look()
{
    // JUCE asks the component for a colour before its look-and-feel, so these values apply only
    // where a control has none of its own set.
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffeee7d3));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff242825));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff71716a));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffeee7d3));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff282c29));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff73736c));
}

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                 bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // The dark surround stays still while the face moves inside it. A button 30 high gets a
    // surround from y 2 to 28 and a face 22 high, at 3 to 25 when released and 5 to 27 when
    // pressed, so the face stays inside in both states.
    const juce::Rectangle<float> outer (bounds.getX() + 2.0f, bounds.getY() + 2.0f,
                                        juce::jmax (bounds.getWidth() - 4.0f, 0.0f),
                                        juce::jmax (bounds.getHeight() - 4.0f, 0.0f));
    g.setColour (juce::Colour (0xff111512));
    g.fillRoundedRectangle (outer, 3.0f);

    // The face sinks by two units when pressed.
    const juce::Rectangle<float> face (outer.getX() + 2.0f, outer.getY() + 2.0f + (down ? 1.0f : -1.0f),
                                       juce::jmax (outer.getWidth() - 4.0f, 0.0f),
                                       juce::jmax (outer.getHeight() - 4.0f, 0.0f));
    // Hovering only lightens the top of the gradient; the background colour passed in by JUCE is
    // not used.
    g.setGradientFill (juce::ColourGradient (juce::Colour (highlighted ? 0xff54584f : 0xff454940),
                                             face.getX(), face.getY(), juce::Colour (0xff1c201c),
                                             face.getX(), face.getBottom(), false));
    g.fillRoundedRectangle (face, 2.0f);

    g.setColour (juce::Colours::white.withAlpha (down ? 0.08f : 0.22f));
    g.drawLine (face.getX() + 2.0f, face.getY() + 1.0f, face.getRight() - 2.0f, face.getY() + 1.0f, 1.0f);
}

void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto h = static_cast<float> (button.getHeight());
    // The plate leaves 5 units free above and below. A button 40 high has its plate from y 5 to
    // 35, with the lever centred at 10 when on and at 30 when off.
    const auto b = h - 10.0f;

    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.fillRoundedRectangle (1.0f, 3.0f, 34.0f, juce::jmax (b + 4.0f, 0.0f), 3.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa7a99c), 3.0f, 5.0f,
                                             juce::Colour (0xff353d36), 33.0f, b + 5.0f, false));
    g.fillRoundedRectangle (3.0f, 5.0f, 30.0f, b, 2.0f);

    // Lever up when on.
    const auto e = button.getToggleState() ? 10.0f : h - 10.0f;
    g.setColour (juce::Colour (0xff111610));
    g.fillEllipse (12.0f, e - 4.0f, 12.0f, 8.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0f0dd), 13.0f, e - 3.0f,
                                             juce::Colour (0xff616a60), 23.0f, e + 3.0f, false));
    g.fillRoundedRectangle (13.0f, e - 3.0f, 11.0f, 6.0f, 2.0f);

    // This lookup also finds a colour set on the button itself, so a caption can be matched to its
    // panel without touching this class.
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (12.0f);
    g.drawText (button.getButtonText(), juce::Rectangle<float> (40.0f, 0.0f, static_cast<float> (button.getWidth()) - 40.0f, h),
                juce::Justification::centredLeft, true);
}

void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const auto top = static_cast<float> (y);
    const auto length = static_cast<float> (height);
    const auto cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    // The position arrives as a y coordinate, already mapped by the slider, so it is used directly
    // as the cap's centre and not scaled by the length.
    const auto p = sliderPos;

    g.setColour (juce::Colour (0xff151a16));
    g.fillRoundedRectangle (cx - 4.0f, top, 8.0f, length, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawLine (cx + 5.0f, top, cx + 5.0f, top + length, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The shadow reaches 14 units below the position and the cap only 9, so a strip of 5 units
    // stays visible under the cap once it is painted over.
    g.fillRoundedRectangle (cx - 18.0f, p - 8.0f, 38.0f, 22.0f, 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd1d0c1), cx, p - 9.0f,
                                             juce::Colour (0xff656c60), cx, p + 9.0f, false));
    g.fillRoundedRectangle (cx - 17.0f, p - 9.0f, 34.0f, 18.0f, 2.0f);
    g.setColour (juce::Colour (0xff272e25));
    g.drawLine (cx - 14.0f, p, cx + 14.0f, p, 2.0f);
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                             float startAngle, float endAngle, juce::Slider&)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    // The 12-unit margin holds what lies outside the knob: scale marks reach r + 8 and the shadow
    // r + 9 at the bottom. A 100 by 100 area gives r = 38 and d = 76.
    const auto r = juce::jmin (w, h) * 0.5f - 12.0f;
    const auto d = 2.0f * r;
    const auto cx = static_cast<float> (x) + w * 0.5f;
    const auto cy = static_cast<float> (y) + h * 0.5f;
    const auto left = cx - r;
    const auto top = cy - r;

    // Soft drop shadow: five discs around (cx + 2, cy + 4), darker towards the middle.
    for (int n = 5; n >= 1; --n)
    {
        const auto spread = static_cast<float> (n);
        const auto size = juce::jmax (d + 2.0f * spread, 0.0f);
        // Alpha runs from 0.037 for the widest disc to 0.073 for the smallest, and the overlapping
        // discs add up, which gives the soft edge.
        g.setColour (juce::Colours::black.withAlpha (static_cast<float> (6 - n) * 0.009f + 0.028f));
        g.fillEllipse (left - spread + 2.0f, top - spread + 4.0f, size, size);
    }

    g.setColour (juce::Colour (0xff817e70));
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven marks make ten equal steps, so the first and last fall exactly on the ends of the
        // pointer's travel.
        const auto angle = startAngle + static_cast<float> (i) * (endAngle - startAngle) / 10.0f;
        g.drawLine (juce::Line<float> (onCircle (cx, cy, r + 5.0f, angle), onCircle (cx, cy, r + 8.0f, angle)), 1.0f);
    }

    fillEllipseWith (g, { left, top, d, d },
                     juce::ColourGradient (juce::Colour (0xff676962), left, top,
                                           juce::Colour (0xff070a09), left + d, top + d, false));

    // Knurled rim, catching light from the upper left.
    for (int k = 0; k < 64; ++k)
    {
        const auto angle = static_cast<float> (k) * juce::MathConstants<float>::twoPi / 64.0f;
        // Largest at an eighth of a turn left of the top (k = 56), where it is about 1.41 and
        // alpha reaches about 0.40. Towards the lower right it turns negative and the line keeps
        // the base alpha of 0.12.
        const auto light = std::cos (angle) - std::sin (angle);
        g.setColour (juce::Colours::white.withAlpha (light > 0.0f ? 0.12f + 0.2f * light : 0.12f));
        g.drawLine (juce::Line<float> (onCircle (cx, cy, r - 1.0f, angle), onCircle (cx, cy, r - 6.0f, angle)), 0.8f);
    }

    const auto s = juce::jmax (d - 10.0f, 0.0f);
    juce::ColourGradient skirt (juce::Colour (0xff41423d), left + 5.0f, top + 5.0f,
                                juce::Colour (0xff101411), left + 5.0f + s, top + 5.0f + s, false);
    skirt.addColour (0.4, juce::Colour (0xff292c26));
    fillEllipseWith (g, { left + 5.0f, top + 5.0f, s, s }, skirt);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (left + 5.0f, top + 5.0f, s, s, 1.0f);

    // Brushed metal cap with machining rings.
    const auto k = 0.39f * r;
    // The cap is 1.22 r wide, a radius of 0.61 r. With r = 38, k is 14.82 and c is 46.36.
    const auto c = juce::jmax (d - 2.0f * k, 0.0f);
    juce::ColourGradient cap (juce::Colour (0xffd8d5c7), left + k, top + k,
                              juce::Colour (0xff5c6058), left + k + c, top + k + c, false);
    cap.addColour (0.34, juce::Colour (0xffa3a69a));
    cap.addColour (0.51, juce::Colour (0xffc9c9ba));
    cap.addColour (0.7, juce::Colour (0xff858a7f));
    fillEllipseWith (g, { left + k, top + k, c, c }, cap);
    for (int i = 1; i <= 13; ++i)
    {
        // Rings step inwards by 0.65 units up to 8.45, so the smallest is 16.9 narrower than the
        // cap; on a small knob that would go below zero without the floor on the size.
        const auto o = 0.65f * static_cast<float> (i);
        const auto size = juce::jmax (c - 2.0f * o, 0.0f);
        g.setColour ((i % 2 == 1 ? juce::Colours::white : juce::Colours::black).withAlpha (0.045f));
        g.drawEllipse (left + k + o, top + k + o, size, size, 0.4f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (left + k, top + k, c, c, 0.8f);

    // Position runs from 0 to 1. With a start of 1.2 pi and an end of 2.8 pi, 0.5 gives 2 pi,
    // which points straight up.
    const auto angle = startAngle + position * (endAngle - startAngle);
    // The pointer starts on the cap, inside its 0.61 r edge, and ends on the skirt, so it has to
    // be drawn after both.
    const auto inner = onCircle (cx, cy, 0.48f * r, angle);
    const auto outer = onCircle (cx, cy, 0.85f * r, angle);
    const juce::Point<float> shadowOffset (1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawLine (juce::Line<float> (inner + shadowOffset, outer + shadowOffset), 3.0f);
    g.setColour (juce::Colour (0xffeee5cb));
    g.drawLine (juce::Line<float> (inner, outer), 2.0f);
}

} // namespace vornhardware
