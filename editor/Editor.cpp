/*
 * Builds the plug-in window from the processor's product descriptor and keeps it in step with the
 * processor. The constructor creates the child controls, and its closing setSize call makes
 * resized() place them from the panel layout. From then on a 30 Hz timer smooths the
 * gain-reduction reading, refreshes the spectrum view if there is one and repaints, and paint()
 * pulls peaks, waveform and names from the processor. Child bounds are scaled by hand in resized()
 * while painting is scaled by a transform, so both must use the same factors. Preset and
 * impulse-response files go through dialog(), whose result arrives later through
 * chooserResultHandler().
 */
#include "editor/Editor.h"

#include "core/Processor.h"
#include "editor/PanelArtwork.h"
#include "editor/PanelLayout.h"

#include <cmath>

namespace
{

// A slider that keeps the framework's drag behaviour, except that a drag started with Shift held
// is four times finer (and a fader then moves relative to the mouse instead of jumping to it), as
// every control's tooltip promises.
class Knob : public juce::Slider
{
public:
    Knob (SliderStyle style, TextEntryBoxPosition textBox)
        : juce::Slider (style, textBox), normalSensitivity (getMouseDragSensitivity()) {}

    // JUCE reads the sensitivity as the number of pixels dragged for the full range, so a larger
    // number is finer: 250 normally becomes 1000 with Shift. Both settings are made before the
    // base call, because the base class already acts on the mouse position during mouseDown and a
    // fader would otherwise jump first. Shift is sampled only here, so pressing or releasing it in
    // mid-drag changes nothing.
    void mouseDown (const juce::MouseEvent& e) override
    {
        const bool fine = e.mods.isShiftDown();
        setMouseDragSensitivity (fine ? 4 * normalSensitivity : normalSensitivity);
        setSliderSnapsToMousePosition (! fine);
        juce::Slider::mouseDown (e);
    }

private:
    // Captured once at construction so that repeated Shift drags start from the same base and do
    // not multiply each other.
    const int normalSensitivity;
};

// Settings for one file chooser. The text pointers refer to string literals, so the struct can be
// returned by value without owning anything.
struct ChooserMode
{
    const char* title;
    const char* pattern;
    int flags;
};

// The mode numbers must agree with the switch in chooserResultHandler(), which decides what
// happens to the chosen file. Saving is the one mode that asks before overwriting.
ChooserMode chooserMode (int mode) noexcept
{
    using Browser = juce::FileBrowserComponent;
    switch (mode)
    {
        case 1: return { "Save Vorn preset", "*.vornpreset", Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting };
        case 2: return { "Load cabinet impulse response", "*.wav;*.aiff;*.flac", Browser::openMode | Browser::canSelectFiles };
        default: return { "Load Vorn preset", "*.vornpreset", Browser::openMode | Browser::canSelectFiles };
    }
}

// Design units to window pixels, truncated toward zero.
juce::Rectangle<int> scaled (int x, int y, int w, int h, float sx, float sy) noexcept
{
    // Each value is truncated on its own, so a right or bottom edge can land a pixel short of the
    // exact position. At a scale of 1.5 the save button's x of 770 becomes 1155 and its width of
    // 75 becomes 112, not 112.5.
    return { static_cast<int> (static_cast<float> (x) * sx), static_cast<int> (static_cast<float> (y) * sy),
             static_cast<int> (static_cast<float> (w) * sx), static_cast<int> (static_cast<float> (h) * sy) };
}

// Draws a screw head centred on (x, y) in design units. The layers go from back to front: a shadow
// one unit lower, the metal head, a thin rim and the slot.
void drawScrew (juce::Graphics& g, float x, float y)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (x - 8.0f, y - 7.0f, 16.0f, 16.0f);

    // The gradient runs from light at the upper left to dark at the lower right, so the head looks
    // lit from above.
    juce::ColourGradient head (juce::Colour (0xffd4d4cc), x - 5.0f, y - 6.0f, juce::Colour (0xff373b3a), x + 5.0f, y + 6.0f, false);
    head.addColour (0.45, juce::Colour (0xff92958d));
    head.addColour (0.6, juce::Colour (0xff555956));
    g.setGradientFill (head);
    g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);

    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawEllipse (x - 5.5f, y - 5.5f, 11.0f, 11.0f, 0.6f);
    g.setColour (juce::Colour (0xff171c1c));
    g.drawLine (x - 3.0f, y + 2.0f, x + 3.0f, y - 2.0f, 2.0f);
    // The same slot line moved by (0.5, 1) in a light colour, which reads as the lit lower edge of
    // the groove.
    g.setColour (juce::Colour (0xffb9b9ad));
    g.drawLine (x - 2.5f, y + 3.0f, x + 3.5f, y - 1.0f, 0.6f);
}

// Paints a strip 30 units wide from `left`, over the full given height. The caller has to pass the
// same left edge it used for the plain side strip, since this covers it.
void drawWoodCheek (juce::Graphics& g, float left, float height)
{
    juce::ColourGradient wood (juce::Colour (0xff24170f), left, 0.0f, juce::Colour (0xff795132), left + 30.0f, 0.0f, false);
    wood.addColour (0.35, juce::Colour (0xff67432b));
    g.setGradientFill (wood);
    g.fillRect (left, 0.0f, 30.0f, height);

    // The lines start 0.85 units apart, which puts the last one at 34 * 0.85 = 28.9. The two sine
    // terms add at most 0.9, so its centre stays at or below 29.8, within the 30-unit strip. The
    // line number also shifts the phase of both waves, so neighbouring lines do not run parallel.
    for (int i = 0; i < 35; ++i)
    {
        const auto fi = static_cast<float> (i);
        juce::Path grain;
        for (float y = 0.0f; y <= height; y += 4.0f)
        {
            const juce::Point<float> point (left + 0.85f * fi + 0.7f * std::sin (0.018f * y + 0.6f * fi)
                                                + 0.2f * std::sin (0.06f * y + fi),
                                            y);
            // The exact float comparison works because y starts at the literal zero and only
            // grows.
            if (y == 0.0f)
                grain.startNewSubPath (point);
            else
                grain.lineTo (point);
        }
        g.setColour (i % 3 == 0 ? juce::Colours::white.withAlpha (0.07f) : juce::Colours::black.withAlpha (0.15f));
        g.strokePath (grain, juce::PathStrokeType (0.65f));
    }

    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawLine (left + 2.0f, 0.0f, left + 2.0f, height, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawLine (left + 29.0f, 0.0f, left + 29.0f, height, 1.0f);
}

} // namespace

// The index is the parameter's position in the product's descriptor, as passed by the constructor.
// Reordering a descriptor's parameters therefore means changing the ranges here too. Product 60,
// for example, has nine faders at positions 5 to 13 and knobs elsewhere.
bool Editor::isFader (int productId, int index) noexcept
{
    switch (productId)
    {
        case 6: return index == 0 || index == 1;
        case 9: return index == 0 || index == 3;
        case 10: return index >= 2 && index <= 4;
        case 15: return index >= 0 && index <= 5;
        case 16: return index >= 0 && index <= 12;
        case 17: return index >= 0 && index <= 3;
        case 60: return index >= 5 && index <= 13;
        case 61: return index >= 7 && index <= 12;
        default: return false;
    }
}

Editor::Editor (Processor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    // Set on the editor itself; children without a look of their own inherit it from their parent.
    setLookAndFeel (&look);

    const auto productId = processor.getProductId();
    const auto& descriptor = processor.getDescriptor();
    const juce::Colour accent (descriptor.accentColour);
    const auto textColour = textColourFor (accent);

    // Must come before the texture, the resize limits and setSize(), which all use the height.
    designHeight = designHeightFor (productId, buildPanelLayout (productId, descriptor));
    // Rendered once at design size. paint() stretches this image through its transform rather than
    // building a new texture per frame or window size.
    backgroundImage = makePanelTexture (designWidth, designHeight, accent, productId * 1249);

    auto& parameters = processor.getParameterState();
    // One pass per parameter adds one entry to each of the three vectors, so the same index finds
    // a knob, its label and its attachment. resized() uses that index for the layout arrays as
    // well.
    for (int i = 0; i < descriptor.paramCount; ++i)
    {
        const auto& spec = descriptor.params[i];
        std::unique_ptr<juce::Slider> slider = std::make_unique<Knob> (isFader (productId, i) ? juce::Slider::LinearVertical
                                                                                              : juce::Slider::RotaryHorizontalVerticalDrag,
                                                                       juce::Slider::TextBoxBelow);
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 115, 25);
        slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff232b2b));
        slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::ivory);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff78827a));
        slider->setTextValueSuffix (" " + juce::String (spec.unit));
        slider->setName (spec.label);
        slider->setTooltip (juce::String (spec.label) + ": Shift-drag for fine control; double-click resets; type in the value box.");
        // The last argument lets a single click with Alt held reset the value, in addition to a
        // double-click.
        slider->setDoubleClickReturnValue (true, spec.defaultValue, juce::ModifierKeys::altModifier);
        slider->setWantsKeyboardFocus (true);
        addAndMakeVisible (*slider);
        // The attachment takes over the parameter's range and current value and keeps a reference
        // to the slider. Moving the unique_ptr afterwards leaves the slider at the same address,
        // and the attachments are declared after the knobs, so they are destroyed first.
        knobAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, spec.id, *slider));
        knobs.push_back (std::move (slider));

        auto label = std::make_unique<juce::Label> (juce::String(), spec.label);
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font (13.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (*label);
        knobLabels.push_back (std::move (label));
    }

    for (auto* button : { &saveButton, &loadButton, &defaultButton })
        addAndMakeVisible (*button);
    // The numbers are the modes of chooserMode(): 1 saves a preset, 0 loads one and 2, further
    // down, loads an impulse response.
    saveButton.onClick = [this] { dialog (1); };
    loadButton.onClick = [this] { dialog (0); };
    defaultButton.onClick = [this] { processor.resetToDefaults(); };

    addAndMakeVisible (bypassButton);
    bypassButton.setColour (juce::ToggleButton::textColourId, textColour);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, "bypass", bypassButton);

    // The button exists for every product but is only shown by the cabinet.
    if (hasCabinetImpulseResponse (productId))
    {
        addAndMakeVisible (loadIrButton);
        loadIrButton.onClick = [this] { dialog (2); };
    }

    if (familyOf (productId) == ProductFamily::Instrument)
    {
        keyboard = std::make_unique<juce::MidiKeyboardComponent> (processor.getKeyboardState(),
                                                                  juce::MidiKeyboardComponent::horizontalKeyboard);
        // Notes 24 to 96 can be reached by scrolling; the view starts at 36, an octave above the
        // lowest.
        keyboard->setAvailableRange (24, 96);
        keyboard->setLowestVisibleKey (36);
        addAndMakeVisible (*keyboard);
    }

    if (hasSpectrumView (productId))
    {
        spectrumView = std::make_unique<vornspectrum::View> (processor);
        addAndMakeVisible (*spectrumView);
    }

    // The texture covers every pixel, so nothing behind the editor ever needs painting.
    setOpaque (true);
    setResizable (true, true);
    // The limits are 0.9 and 1.5 times the design size: 990 and 1650 for the width of 1100, and
    // 540 to 900 for a design height of 600.
    setResizeLimits (990, static_cast<int> (0.9 * designHeight), 1650, static_cast<int> (1.5 * designHeight));
    // The cast avoids an integer division, which would turn 1100 / 600 into 1 instead of 1.83.
    getConstrainer()->setFixedAspectRatio (static_cast<double> (designWidth) / designHeight);
    // This triggers resized(), so all children have to exist by now; one created later would have
    // no bounds until the next resize.
    setSize (designWidth, designHeight);
    startTimerHz (30);
}

// The look is a member and is destroyed before the component base class, so the editor must let go
// of it first. Stopping the timer first keeps callbacks away from a half-destroyed editor.
Editor::~Editor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void Editor::resized()
{
    const auto sx = static_cast<float> (getWidth()) / static_cast<float> (designWidth);
    const auto sy = static_cast<float> (getHeight()) / static_cast<float> (designHeight);
    const auto layout = buildPanelLayout (processor.getProductId(), processor.getDescriptor());

    saveButton.setBounds (scaled (770, 35, 75, 28, sx, sy));
    loadButton.setBounds (scaled (855, 35, 75, 28, sx, sy));
    defaultButton.setBounds (scaled (940, 35, 95, 28, sx, sy));
    bypassButton.setBounds (scaled (905, 79, 130, 28, sx, sy));
    loadIrButton.setBounds (scaled (740, 79, 145, 28, sx, sy));

    // Relies on the layout having been built from the same descriptor as the knobs, so that entry
    // i means the same parameter in both.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& knob = layout.knob[i];
        const auto& caption = layout.label[i];
        knobs[i]->setBounds (scaled (knob.x, knob.y, knob.width, knob.height, sx, sy));
        knobLabels[i]->setBounds (scaled (caption.x, caption.y, caption.width, caption.height, sx, sy));
    }

    if (spectrumView != nullptr)
        spectrumView->setBounds (scaled (55, 120, 990, 240, sx, sy));

    if (keyboard != nullptr)
    {
        // The 36 white keys from C2 to C7 fill the band. At the component's default key width the
        // whole range fits with room to spare, so it would start at C1 and leave a blank strip.
        // The width is set before the bounds so the keyboard keeps C2 (or where it was scrolled).
        const auto band = scaled (50, designHeight - 105, 1000, 75, sx, sy);
        keyboard->setKeyWidth (static_cast<float> (band.getWidth()) / 36.0f);
        keyboard->setBounds (band);
    }
}

void Editor::timerCallback()
{
    // A non-finite reading would stick in the smoother for good; read it as no reduction.
    const auto reduction = processor.getReductionMeter();
    // Each tick covers a fifth of the remaining distance. With a steady reading of 10 the value
    // goes 0, 2, 3.6, 4.88, so the meter glides instead of jumping.
    smoothedReduction += ((std::isfinite (reduction) ? reduction : 0.0f) - smoothedReduction) * 0.2f;
    if (spectrumView != nullptr)
        spectrumView->refresh();
    repaint();
}

void Editor::paint (juce::Graphics& g)
{
    const auto productId = processor.getProductId();
    const auto& descriptor = processor.getDescriptor();
    const auto height = static_cast<float> (designHeight);
    const auto text = textColourFor (juce::Colour (descriptor.accentColour));

    // From here on the coordinates are design units. Child components are not affected by this
    // transform, which is why resized() scales their bounds itself.
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (getWidth()) / static_cast<float> (designWidth),
                                                  static_cast<float> (getHeight()) / height));
    g.drawImageAt (backgroundImage, 0, 0);

    // Instruments and product 44 get wooden sides; the others keep the flat dark strips filled
    // below.
    const bool wood = familyOf (productId) == ProductFamily::Instrument || productId == 44;
    g.setColour (juce::Colour (wood ? 0xff59351f : 0xff252c2c));
    g.fillRect (0.0f, 0.0f, 30.0f, height);
    g.fillRect (1070.0f, 0.0f, 30.0f, height);
    if (wood)
        for (auto left : { 0.0f, 1070.0f })
            drawWoodCheek (g, left, height);

    g.setColour (juce::Colours::ivory.withAlpha (0.12f));
    g.drawRect (juce::Rectangle<float> (35.0f, 10.0f, 1030.0f, height - 20.0f), 2.0f);

    // Naming std::pair in the first element fixes the list's type, so the others can be plain
    // braces. The x values 15 and 1085 are the centres of the two side strips.
    for (auto [x, y] : { std::pair { 15.0f, 20.0f }, { 1085.0f, 20.0f }, { 15.0f, height - 20.0f }, { 1085.0f, height - 20.0f } })
        drawScrew (g, x, y);

    g.setColour (text);
    g.setFont (juce::Font (32.0f, juce::Font::bold));
    g.drawText (panelTitleText (descriptor), 55, 30, 700, 48, juce::Justification::centredLeft, true);
    g.setFont (14.0f);
    g.drawText (descriptor.subtitle, 57, 83, 690, 24, juce::Justification::centredLeft, true);

    // Oldest sample first; the ring is read without a lock, so a frame may mix two blocks.
    Waveform waveform;
    const auto start = processor.getWaveformIndex();
    // The mask wraps the position around a ring of 256 samples: with a start of 250, i = 5 reads
    // slot 255 and i = 6 reads slot 0.
    for (unsigned i = 0; i < waveform.size(); ++i)
        waveform[i] = processor.getWaveformSample (static_cast<int> ((start + i) & 255u));

    // The floor of -90 dB gives silence a finite reading, since a gain of zero would otherwise be
    // minus infinity.
    drawPanelBody (g, productId, descriptor, designHeight, juce::Decibels::gainToDecibels (processor.getInputPeak(), -90.0f),
                   juce::Decibels::gainToDecibels (processor.getOutputPeak(), -90.0f), smoothedReduction, waveform);

    if (hasCabinetImpulseResponse (productId))
    {
        g.setColour (text);
        g.setFont (12.0f);
        g.drawText (processor.getCabinetName(), 55, designHeight - 47, 990, 18, juce::Justification::centredLeft, true);
    }

    g.setColour (text.withAlpha (0.7f));
    g.setFont (11.0f);
    g.drawText (panelFooterText (productId), 50, designHeight - 25, 1000, 18, juce::Justification::centred, true);
}

void Editor::dialog (int mode)
{
    const auto spec = chooserMode (mode);
    // Kept in a member because launchAsync() returns while the dialog is still open and the
    // chooser must outlive this call. Opening another dialog replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> (spec.title,
                                                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   spec.pattern, true, false, nullptr);
    // The handler is captured by value, so the callback does not touch `this`. Cancelling yields
    // an empty file, which the handler filters out.
    chooser->launchAsync (spec.flags, [handler = chooserResultHandler (mode)] (const juce::FileChooser& finished)
                          { handler (finished.getResult()); });
}

std::function<void (const juce::File&)> Editor::chooserResultHandler (int mode)
{
    // SafePointer turns null when the component is deleted. The processor is reached through the
    // editor, so it may only be fetched after the null check.
    return [editor = juce::Component::SafePointer<Editor> (this), mode] (const juce::File& file)
    {
        if (editor == nullptr || file == juce::File())
            return;
        auto& owner = editor->processor;
        switch (mode)
        {
            case 0: owner.loadPresetFile (file); break;
            case 1: owner.savePresetFile (file); break;
            case 2: owner.loadImpulseResponseFile (file); break;
            default: break;
        }
    };
}
