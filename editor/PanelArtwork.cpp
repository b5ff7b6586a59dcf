/*
 * Paints the panel behind the controls in fixed design units. The texture is rendered into an
 * image by one function, while drawPanelBody paints the changing part: it rebuilds the layout,
 * draws the section boxes, then either prints a line of levels for spectrum products or fills the
 * display window with the illustration, a meter or waveform and two level readouts. No state is
 * kept between calls, so the levels and waveform come in as arguments each time. Non-finite
 * readings are replaced before they reach a bar width or a coordinate.
 */
#include "editor/PanelArtwork.h"

#include "editor/PanelLayout.h"

#include <cmath>

namespace
{

// Light accents take dark text and a lightened section fill; dark ones ivory text and a darkened fill.
bool isBrightAccent (juce::Colour accent) noexcept { return accent.getPerceivedBrightness() > 0.6f; }

juce::String oneDecimal (float value) { return juce::String (value, 1); }

// Level bar spanning -60 to 0 dBFS, orange once the level reaches full scale.
void drawLevelBar (juce::Graphics& g, float levelDb, int y)
{
    g.setColour (juce::Colour (0xff35433e));
    g.fillRect (820, y, 210, 8);
    // A level of -15 gives 210 * 45 / 60 = 157.5, cut to 157 units; -60 and below give an empty
    // bar. The level must be finite, because converting a NaN to int is undefined, and
    // drawLevelReadout sees to that.
    const auto width = levelDb >= 0.0f ? 210 : juce::jmax (0, static_cast<int> (210.0f * (levelDb + 60.0f) / 60.0f));
    g.setColour (juce::Colour (levelDb >= 0.0f ? 0xfff18863 : 0xff9bcdb0));
    g.fillRect (820, y, width, 8);
}

void drawLevelReadout (juce::Graphics& g, const char* name, float levelDb, int textY, int barY)
{
    g.setColour (juce::Colour (0xffdce9df));
    g.setFont (12.0f);
    g.drawFittedText (levelReadoutText (name, levelDb), 820, textY, 210, 20, juce::Justification::centred, 1);
    // The text receives the raw level and can print dashes, while the bar receives -90, which is
    // below its range and leaves it empty.
    drawLevelBar (g, std::isfinite (levelDb) ? levelDb : -90.0f, barY);
}

void drawReductionMeter (juce::Graphics& g, float reductionDb)
{
    // NaN, infinity and negative reductions all read as 0, so neither the number nor the bar needs
    // a further check.
    const auto r = std::isfinite (reductionDb) && reductionDb > 0.0f ? reductionDb : 0.0f;
    g.setColour (juce::Colour (0xffe3d2a8));
    g.fillRoundedRectangle (535.0f, 132.0f, 260.0f, 106.0f, 5.0f);

    g.setColour (juce::Colour (0xff29322f));
    g.setFont (11.0f);
    g.drawFittedText ("AGGREGATE REDUCTION", 545, 138, 240, 20, juce::Justification::centred, 1);
    g.setFont (24.0f);
    g.drawFittedText (oneDecimal (r) + " dB", 545, 160, 240, 34, juce::Justification::centred, 1);

    g.setColour (juce::Colour (0xffada388));
    g.fillRect (550, 209, 230, 8);
    g.setColour (juce::Colour (0xff835335));
    // The bar stops at 36 dB while the number above it does not: 18 dB fills 115 of 230 units, and
    // 45 dB fills all 230 and still prints 45.0.
    g.fillRect (550, 209, juce::jlimit (0, 230, static_cast<int> (230.0f * r / 36.0f)), 8);

    g.setColour (juce::Colour (0xff29322f));
    g.setFont (9.0f);
    // The spaces set the positions of the scale numbers, so this text, the font size and the
    // divisor of 36 above belong together.
    g.drawFittedText ("0                 18                 36 dB", 545, 220, 240, 14, juce::Justification::centred, 1);
}

// Samples beyond +-1 sit on the screen's edges and a non-finite one on the centre line, so a
// wild output can never draw outside the screen.
float waveformY (float sample) noexcept
{
    if (! std::isfinite (sample))
        return 185.0f;
    if (sample < -1.0f)
        return 218.92f;
    if (sample > 1.0f)
        return 151.08f;
    // Zero lies on the centre line at 185 and 0.5 at 168.04. The limits returned above are this
    // formula's own results at -1 and 1, so the trace has no jump where clipping begins.
    return 185.0f - 33.92f * sample;
}

void drawWaveformScreen (juce::Graphics& g, const Waveform& waveform)
{
    g.setColour (juce::Colour (0xff0e1c20));
    g.fillRoundedRectangle (535.0f, 132.0f, 260.0f, 106.0f, 5.0f);
    g.setColour (juce::Colour (0xff34464a));
    g.drawLine (543.0f, 185.0f, 787.0f, 185.0f, 1.0f);

    juce::Path trace;
    for (size_t i = 0; i < waveform.size(); ++i)
    {
        // 255 is the number of gaps between 256 samples, which puts the first point at x 543 and
        // the last at 787, the ends of the centre line. A different Waveform length needs a
        // different divisor.
        const juce::Point<float> point (543.0f + 244.0f * static_cast<float> (i) / 255.0f, waveformY (waveform[i]));
        if (i == 0)
            trace.startNewSubPath (point);
        else
            trace.lineTo (point);
    }
    g.setColour (juce::Colour (0xffa9d9cd));
    g.strokePath (trace, juce::PathStrokeType (1.3f));

    g.setFont (10.0f);
    g.drawFittedText ("OUTPUT WAVEFORM", 543, 218, 244, 16, juce::Justification::centred, 1);
}

void drawSections (juce::Graphics& g, int productId, const PanelLayout& layout, juce::Colour text, juce::Colour fill)
{
    for (int k = 0; k < layout.sectionCount; ++k)
    {
        const auto& section = layout.sections[k];
        const auto x = static_cast<float> (section.x);
        const auto y = static_cast<float> (section.y);
        const auto w = static_cast<float> (section.width);
        const auto h = static_cast<float> (section.height);

        g.setColour (juce::Colours::black.withAlpha (0.2f));
        g.fillRoundedRectangle (x, y + 3.0f, w, h, 6.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (x, y, w, h, 6.0f);
        g.setColour (text.withAlpha (0.32f));
        // The half-unit inset keeps the whole one-unit outline inside the box.
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f, 1.0f);
        g.setColour (text.withAlpha (0.12f));
        g.fillRect (x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), 27.0f);

        g.setColour (text);
        g.setFont (11.0f);
        g.drawFittedText (section.title, section.x + 7, section.y + 3, section.width - 14, 23, juce::Justification::centred, 2);

        // The four tap columns (39) and the four operator columns (57) get a stripe each.
        if ((productId == 39 || productId == 57) && k <= 3)
        {
            g.setColour (text.withAlpha (0.22f));
            // The stripe starts below the title band, which ends at y + 28, and stops 8 units
            // above the bottom edge. It goes by section position, so reordering these products'
            // sections moves the stripes.
            g.fillRect (x + 3.0f, y + 32.0f, 3.0f, h - 40.0f);
        }
    }
}

} // namespace

// Uses the same brightness test as the section fill in drawPanelBody; with separate thresholds,
// dark text could end up on a darkened fill.
juce::Colour textColourFor (juce::Colour accent) noexcept
{
    return isBrightAccent (accent) ? juce::Colour (0xff1c2524) : juce::Colours::ivory;
}

juce::Image makePanelTexture (int w, int h, juce::Colour c, int seed)
{
    // Returns a null image for an empty size; the random positions further down also need a range
    // above zero.
    if (w <= 0 || h <= 0)
        return {};

    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Graphics g (image);
    const auto width = static_cast<float> (w);
    const auto height = static_cast<float> (h);

    juce::ColourGradient base (c.brighter (0.24f), 0.0f, 0.0f, c.darker (0.26f), width, height, false);
    base.addColour (0.4, c.brighter (0.07f));
    base.addColour (0.65, c);
    g.setGradientFill (base);
    g.fillAll();

    // The draws below come from one generator in a fixed order: that order is the pattern.
    juce::Random random (seed);
    // This threshold is separate from the text colour's 0.6. It allows stronger row lines and
    // longer specks on bright metal.
    const bool bright = c.getPerceivedBrightness() > 0.48f;

    for (int y = 0; y < h; ++y)
    {
        const auto alpha = random.nextFloat() * (bright ? 0.035f : 0.018f);
        g.setColour ((y % 2 == 0 ? juce::Colours::black : juce::Colours::white).withAlpha (alpha));
        g.drawHorizontalLine (y, 0.0f, width);
    }

    // Widened before multiplying so that a large image cannot overflow int. A size of 1100 by 700
    // gives 770000 pixels and 154000 specks.
    const auto area = static_cast<juce::int64> (w) * h;
    if (area > 4)
    {
        const auto specks = area / 5;
        for (juce::int64 i = 0; i < specks; ++i)
        {
            // Each draw has its own statement because C++ does not fix the order in which call
            // arguments are evaluated, and another order would change the pattern.
            const auto x = random.nextInt (w);
            const auto y = random.nextInt (h);
            const auto alpha = random.nextFloat() * 0.035f;
            // Bright panels draw a length from 1 to 9; dark ones skip that draw, so with the same
            // seed the two kinds use different random sequences from here on.
            const auto length = bright ? random.nextInt (9) + 1 : 1;
            g.setColour ((i % 2 == 0 ? juce::Colours::black : juce::Colours::white).withAlpha (alpha));
            g.fillRect (x, y, length, 1);
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.045f));
    for (int i = 0; i < 65; ++i)
    {
        const auto x = static_cast<float> (random.nextInt (w));
        const auto y = static_cast<float> (random.nextInt (h));
        // Scratches are 4 to 28 units long and drop only 0.3, so they follow the direction of the
        // brushing.
        const auto length = 4.0f + 24.0f * random.nextFloat();
        g.drawLine (x, y, x + length, y + 0.3f, 0.45f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.32f));
    g.drawLine (31.0f, 2.0f, width - 31.0f, 2.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawLine (31.0f, height - 3.0f, width - 31.0f, height - 3.0f, 2.0f);
    return image;
}

void drawPanelBody (juce::Graphics& g, int productId, const ProductDescriptor& descriptor, int designHeight,
                    float inputDb, float outputDb, float reductionDb, const Waveform& waveform)
{
    // Restores the caller's clip region on every way out, including the early return for spectrum
    // products.
    juce::Graphics::ScopedSaveState saved (g);
    // Nothing may reach the header, the footer or the keyboard band.
    g.reduceClipRegion (50, 120, 1000, juce::jmax (designHeight - (familyOf (productId) == ProductFamily::Instrument ? 225 : 145), 0));

    // The boxes line up with the controls only if those are placed from a layout built with the
    // same id and descriptor.
    const auto layout = buildPanelLayout (productId, descriptor);
    const juce::Colour accent (descriptor.accentColour);
    const bool brightAccent = isBrightAccent (accent);
    const auto text = textColourFor (accent);
    const auto fill = brightAccent ? accent.interpolatedWith (juce::Colours::white, 0.22f)
                                   : accent.interpolatedWith (juce::Colour (0xff111c20), 0.35f);
    drawSections (g, productId, layout, text, fill);

    if (hasSpectrumView (productId))
    {
        // A non-finite level prints as -90.0 here, unlike the dashes of levelReadoutText.
        const auto shown = [] (float db) { return std::isfinite (db) ? db : -90.0f; };
        g.setColour (text);
        g.setFont (11.0f);
        g.drawFittedText ("INPUT " + oneDecimal (shown (inputDb)) + " dBFS    /    OUTPUT "
                              + oneDecimal (shown (outputDb)) + " dBFS",
                          55, 370, 650, 22, juce::Justification::centred, 1);
        if (productId == 17)
        {
            const auto r = std::isfinite (reductionDb) && reductionDb > 0.0f ? reductionDb : 0.0f;
            g.drawFittedText ("AGGREGATE REDUCTION " + oneDecimal (r) + " dB", 705, 370, 340, 22,
                              juce::Justification::centred, 1);
        }
        // Spectrum products get no display window: their sections start at y 400, and this
        // function draws nothing for them above the text line at 370.
        return;
    }

    g.setColour (juce::Colour (0xff182326));
    g.fillRoundedRectangle (50.0f, 120.0f, 1000.0f, 132.0f, 7.0f);
    drawIllustration (g, productId);

    // Both displays fill the same rectangle, from x 535 to 795, so exactly one of them is drawn.
    if (hasReductionMeter (productId))
        drawReductionMeter (g, reductionDb);
    else
        drawWaveformScreen (g, waveform);

    drawLevelReadout (g, "IN", inputDb, 139, 163);
    drawLevelReadout (g, "OUT", outputDb, 192, 216);
}

juce::String panelTitleText (const ProductDescriptor& descriptor)
{
    return "Vorn / " + juce::String (descriptor.name).toUpperCase();
}

juce::String panelFooterText (int productId)
{
    // CharPointer_UTF8 is needed because a juce::String made from a plain char pointer expects
    // ASCII.
    const juce::String bullet (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));
    // Padding to two digits turns 7 into 07 and leaves 42 as it is.
    return "SIGNAL ANTHOLOGY / " + juce::String (productId).paddedLeft ('0', 2) + "     " + bullet
           + "     SINGLE TITLE 0.4";
}

juce::String levelReadoutText (const char* name, float levelDb)
{
    return juce::String (name) + "  " + (std::isfinite (levelDb) ? oneDecimal (levelDb) + " dBFS" : juce::String ("--"));
}
