// The panel's own drawing and the hardware look, checked on rendered pixels wherever the picture
// is pinned down exactly: meter geometry and colours, screws, cheeks, footer, control faces.

#include "core/Processor.h"
#include "editor/Editor.h"
#include "editor/Look.h"
#include "editor/PanelArtwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Fed in as a sample, a level and a reduction, to check that a value which is not a number draws
// as the resting state: the trace on its centre line, the bars empty.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Googletest builds a new fixture for each test, so gui starts JUCE before the body runs and shuts
// it down only after the body's own images, looks and editors are gone.
class ArtworkTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

// The RGB images made here have no alpha channel, so their pixels read back with alpha ff and
// compare directly with literals such as 0xff0e1c20.
juce::uint32 argb (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// Sums the differences of the three colour channels, from 0 for equal colours to 765 for black
// against white. Alpha takes no part.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// Draws at a scale of one, so panel units are pixel coordinates in the result. The image has 800
// rows, three more than the panel height of 797 handed to drawPanelBody.
juce::Image renderBody (int productId, float inputDb, float outputDb, float reductionDb, const Waveform& waveform)
{
    const auto d = makeDescriptor (productId);
    juce::Image image (juce::Image::RGB, 1100, 800, true);
    juce::Graphics g (image);
    drawPanelBody (g, productId, d, 797, inputDb, outputDb, reductionDb, waveform);
    return image;
}

// A constant waveform makes the trace a level line, so one column of pixels is enough to find its
// height.
Waveform filledWith (float value)
{
    Waveform w;
    w.fill (value);
    return w;
}

// The whole editor window of a product, drawn once; an invalid image if there is no editor, so
// every caller asserts on isValid() before reading pixels.
juce::Image snapshotOf (int productId)
{
    // Declared before the editor and so destroyed after it, because an editor refers to its
    // processor until it is gone. The snapshot is an image of its own and outlives both.
    Processor p (productId);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    if (editor == nullptr)
        return {};
    return editor->createComponentSnapshot (editor->getLocalBounds());
}

} // namespace

//==============================================================================
TEST_F (ArtworkTest, WaveformTraceStaysOnItsScreen)
{
    struct Case
    {
        float sample, expectedY;
    };
    // Full scale lies 33.92 above or below the centre at 185, so 0.5 gives 185 - 16.96 = 168.04,
    // while 2.0 is held at full scale and gives 151.08. Infinity falls back to the centre as NaN
    // does; it is not held at the top like a merely large sample.
    for (const auto c : { Case { 2.0f, 151.08f }, Case { -2.0f, 218.92f }, Case { kNaN, 185.0f },
                          Case { std::numeric_limits<float>::infinity(), 185.0f }, Case { 0.5f, 168.04f } })
    {
        const auto image = renderBody (51, -20.0f, -20.0f, 0.0f, filledWith (c.sample));
        // Centre of the trace in a column clear of the label: rows weighted by how much green
        // they have beyond what the background or the dim centre line can give.
        double weightSum = 0.0, rowSum = 0.0;
        for (int y = 120; y < 260; ++y)
        {
            const auto weight = std::max (0, image.getPixelAt (560, y).getGreen() - 0x50);
            weightSum += weight;
            // Adding 0.5 takes the middle of the pixel row. A line spread evenly over rows 184 and
            // 185 averages to (184.5 + 185.5) / 2 = 185.0, its true centre.
            rowSum += weight * (y + 0.5);
        }
        // Ends the test before the division below could be by zero, and before a faint remnant
        // could count as a trace.
        ASSERT_GT (weightSum, 80.0) << c.sample << ": no trace";
        EXPECT_NEAR (rowSum / weightSum, c.expectedY, 0.35) << c.sample;
        // Nothing of the trace above the screen's top limit.
        for (int y = 132; y < 149; ++y)
            EXPECT_EQ (argb (image, 560, y), 0xff0e1c20u) << c.sample << " row " << y;
    }
}

TEST_F (ArtworkTest, LevelBarsSpanMinusSixtyToZeroDbfs)
{
    struct Case
    {
        float levelDb;
        int x;
        juce::uint32 expected;
    };
    const juce::uint32 hot = 0xfff18863, normal = 0xff9bcdb0, empty = 0xff35433e;
    // The positions fit a bar from 820 to 1030: -30 dB is half of the 60 dB span and ends near
    // 925, between the lit 920 and the empty 930. At 0 dB the bar is hot even at its left end, so
    // the whole bar changes colour, not just its tip. +6 dB is held at full length, and -90 dB or
    // NaN lights nothing.
    for (const auto c : { Case { 0.0f, 821, hot }, Case { 0.0f, 1029, hot }, Case { 6.0f, 1029, hot },
                          Case { -0.1f, 821, normal }, Case { -0.1f, 1028, normal }, Case { -0.1f, 1029, empty }, Case { -30.0f, 920, normal },
                          Case { -30.0f, 930, empty }, Case { -90.0f, 820, empty }, Case { kNaN, 820, empty } })
    {
        // Input bar at y 163, output bar at y 216, both 8 high.
        const auto image = renderBody (51, c.levelDb, c.levelDb, 0.0f, filledWith (0.0f));
        // Row 167 is in the middle of the bar, four below its top at 163, so softened edges cannot
        // disturb an exact comparison. Row 220 below is the same for the output bar.
        EXPECT_EQ (argb (image, c.x, 167), c.expected) << "in " << c.levelDb << " at " << c.x;
        EXPECT_EQ (argb (image, c.x, 220), c.expected) << "out " << c.levelDb << " at " << c.x;
    }
}

TEST_F (ArtworkTest, GainReductionBarSpansZeroToThirtySixDb)
{
    struct Case
    {
        float reductionDb;
        int x;
        juce::uint32 expected;
    };
    const juce::uint32 bar = 0xff835335, track = 0xffada388;
    // These fit a bar from 550 to 780, where 18 of 36 dB ends at 665, between the 660 and 670
    // tried. 40 dB is held at full length; a negative reduction or NaN leaves the track bare.
    for (const auto c : { Case { 40.0f, 779, bar }, Case { 18.0f, 660, bar }, Case { 18.0f, 670, track },
                          Case { -5.0f, 551, track }, Case { kNaN, 551, track } })
    {
        // Both levels and the waveform stay fixed, so the reduction is the only input that differs
        // between cases.
        const auto image = renderBody (3, -20.0f, -20.0f, c.reductionDb, filledWith (0.0f));
        EXPECT_EQ (argb (image, c.x, 213), c.expected) << c.reductionDb << " at " << c.x;
    }
}

TEST_F (ArtworkTest, IllustrationLinesSitWhereTheirKindPutsThem)
{
    // Points on one-unit outlines and connectors (lit: well above the window's fill) and points
    // inside boxes where nothing is drawn (exactly the fill).
    struct Point
    {
        int x, y;
        bool lit;
    };
    struct Case
    {
        int productId;
        std::vector<Point> points;
    };
    const juce::Colour fill (0xff182326);
    const Case cases[] = {
        { 51, { { 72, 200, true }, { 217, 200, true }, { 362, 200, true }, { 209, 190, true }, { 80, 170, false } } },
        { 3, { { 67, 180, true }, { 177, 180, true }, { 287, 180, true }, { 397, 180, true }, { 173, 191, true }, { 75, 178, false } } },
        { 53, { { 93, 165, true }, { 222, 190, false }, { 305, 200, false }, { 300, 200, true } } },
    };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::RGB, 1100, 300, true);
        juce::Graphics g (image);
        // The illustration is drawn without the rest of the panel, so the test paints the
        // background itself. The rectangle covers all the points above, which lets unlit points be
        // compared with one exact colour.
        g.setColour (fill);
        g.fillRect (50, 120, 1000, 132);
        drawIllustration (g, c.productId);
        for (const auto& point : c.points)
        {
            // A one-unit line centred on a pixel edge lights the pixels on both sides of it.
            const auto brightest = std::max (distance (image.getPixelAt (point.x - 1, point.y), fill),
                                             distance (image.getPixelAt (point.x, point.y), fill));
            // A lit line shares its light between two pixels and has no exact colour to expect,
            // hence a threshold. An unlit point must match exactly, and only at its own pixel,
            // because a neighbour may belong to an outline.
            if (point.lit)
                EXPECT_GT (brightest, 60) << c.productId << " at " << point.x << "," << point.y;
            else
                EXPECT_EQ (argb (image, point.x, point.y), fill.getARGB()) << c.productId << " at " << point.x << "," << point.y;
        }
    }
}

TEST_F (ArtworkTest, PanelTexts)
{
    EXPECT_EQ (panelTitleText (makeDescriptor (51)), "Vorn / TWIN CHOIR");
    // The three escaped bytes are the UTF-8 form of a bullet. CharPointer_UTF8 is needed because a
    // plain char literal given to juce::String is taken as ASCII.
    EXPECT_EQ (panelFooterText (51), juce::String (juce::CharPointer_UTF8 ("SIGNAL ANTHOLOGY / 51     \xe2\x80\xa2     SINGLE TITLE 0.4")));
    EXPECT_TRUE (panelFooterText (7).startsWith ("SIGNAL ANTHOLOGY / 07     "));
    EXPECT_EQ (levelReadoutText ("IN", -90.0f), "IN  -90.0 dBFS");
    EXPECT_EQ (levelReadoutText ("OUT", 0.0f), "OUT  0.0 dBFS");
    // One decimal is kept, so -12.34 reads -12.3. A level that is not a number shows dashes
    // instead, as the next line checks.
    EXPECT_EQ (levelReadoutText ("IN", -12.34f), "IN  -12.3 dBFS");
    EXPECT_EQ (levelReadoutText ("IN", kNaN), "IN  --");
    // The text colour depends on what lies behind it: the accent of product 51 takes dark ink, the
    // dark grey below takes ivory.
    EXPECT_EQ (textColourFor (juce::Colour (makeDescriptor (51).accentColour)), juce::Colour (0xff1c2524));
    EXPECT_EQ (textColourFor (juce::Colour (0xff303030)), juce::Colour (0xfffffff0));
}

TEST_F (ArtworkTest, ScrewsCheeksAndFooterOnTheWholeWindow)
{
    const auto image = snapshotOf (51);
    ASSERT_TRUE (image.isValid()) << "no editor";
    // The coordinates below hold only for a window at its unscaled size, so a wrong size ends the
    // test here.
    ASSERT_EQ (image.getWidth(), 1100);
    ASSERT_EQ (image.getHeight(), 797);

    // Each screw head is a light, neutral metal at its upper left; the cheek around it is plain.
    for (const auto& [x, y] : { std::pair { 15, 20 }, { 1085, 20 }, { 15, 777 }, { 1085, 777 } })
    {
        // The metal is shaded, so the test reads one spot up and left of the centre and accepts a
        // range of brightness; red close to blue is what makes it neutral.
        const auto head = image.getPixelAt (x - 2, y - 3);
        EXPECT_GT (head.getGreen(), 0x90) << x << "," << y;
        EXPECT_LT (head.getGreen(), 0xe0) << x << "," << y;
        EXPECT_LT (std::abs (head.getRed() - head.getBlue()), 16) << x << "," << y;
        EXPECT_EQ (argb (image, x, y + 12), 0xff252c2cu) << x << "," << y;
        EXPECT_EQ (argb (image, x, y - 12 < 0 ? y + 14 : y - 12), 0xff252c2cu) << x << "," << y;
    }

    // The footer line is dark panel text centred in its band, clear of the band's ends.
    const auto background = image.getPixelAt (450, 790);
    // Starting values that no pixel can leave in place: the first ink found replaces both, and an
    // inkRight still at -1 means there was none.
    int inkLeft = 1100, inkRight = -1;
    // Ink is what is at least a quarter of the brightness range darker than the bare band, which
    // keeps slight variations in the background from counting as text.
    for (int y = 772; y < 790; ++y)
        for (int x = 50; x < 1050; ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < background.getPerceivedBrightness() - 0.25f)
            {
                inkLeft = std::min (inkLeft, x);
                inkRight = std::max (inkRight, x);
            }
    ASSERT_GE (inkRight, 0) << "no footer text";
    EXPECT_NEAR ((inkLeft + inkRight) / 2.0, 550.0, 6.0);
    EXPECT_GT (inkRight - inkLeft, 150);
    EXPECT_LT (inkRight - inkLeft, 500);
}

TEST_F (ArtworkTest, WoodenCheeksForInstrumentsAndTheRotorOnly)
{
    for (const int id : { 51, 44, 57, 43 })
    {
        const auto image = snapshotOf (id);
        ASSERT_TRUE (image.isValid()) << "no editor for " << id;
        const auto cheek = image.getPixelAt (20, 400);
        // Of the four products, 44 and 57 should be wooden, 51 and 43 plain. 43 and 44 are
        // neighbours, so a rule that took in a range around 44 would fail.
        const bool wood = id == 44 || id > 54;
        // Wood has no single colour to expect, so only its brown cast is checked: red well above
        // green, green above blue. A plain cheek must match exactly.
        if (wood)
            EXPECT_TRUE (cheek.getRed() > cheek.getGreen() + 20 && cheek.getGreen() > cheek.getBlue()) << id;
        else
            EXPECT_EQ (cheek.getARGB(), 0xff252c2cu) << id;
    }
}

TEST_F (ArtworkTest, TextureIsTheSameForTheSameProduct)
{
    const juce::Colour accent (makeDescriptor (51).accentColour);
    // The last argument is the seed. Two calls with equal arguments must agree in every pixel, or
    // the panel would change its look each time it is drawn anew.
    const auto a = makePanelTexture (300, 200, accent, 51 * 1249);
    const auto b = makePanelTexture (300, 200, accent, 51 * 1249);
    const auto other = makePanelTexture (300, 200, accent, 52 * 1249);
    ASSERT_FALSE (a.hasAlphaChannel());
    int different = 0, differentFromOther = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
        {
            // A comparison adds 0 or 1, so both sums count pixels out of 60,000.
            different += argb (a, x, y) != argb (b, x, y);
            differentFromOther += argb (a, x, y) != argb (other, x, y);
        }
    EXPECT_EQ (different, 0);
    EXPECT_GT (differentFromOther, 1000);
    // A size with no area gives an invalid image, so a caller has to check before drawing it.
    EXPECT_FALSE (makePanelTexture (0, 10, accent, 1).isValid());
}

//==============================================================================
TEST_F (ArtworkTest, PressedButtonFaceSinksTwoUnitsAndDims)
{
    vornhardware::Look look;
    juce::TextButton button ("SAVE");
    button.setBounds (0, 0, 75, 28);
    // Only the pressed state varies; colour, size and highlight stay the same, so a difference
    // between two renders comes from pressing alone.
    const auto render = [&] (bool down)
    {
        juce::Image image (juce::Image::RGB, 75, 28, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::red, false, down);
        return image;
    };
    // Walks down the middle column to the first pixel that is not the dark surround, or gives -1
    // if there is none. If neither render had a face, both would give -1 and the expected
    // difference of 2 would fail.
    const auto faceTop = [] (const juce::Image& image)
    {
        for (int y = 2; y < 28; ++y)
            if (image.getPixelAt (37, y).getARGB() != 0xff111512u)
                return y;
        return -1;
    };
    const auto highlight = [] (const juce::Image& image, int row) { return image.getPixelAt (37, row).getPerceivedBrightness(); };

    const auto up = render (false), down = render (true);
    EXPECT_EQ (argb (up, 37, 2), 0xff111512u);
    EXPECT_EQ (faceTop (down) - faceTop (up), 2);
    // Compared one row inside each face, relative to its own top, so the shift of two rows does
    // not mix with the dimming.
    EXPECT_GT (highlight (up, faceTop (up) + 1), highlight (down, faceTop (down) + 1));
}

TEST_F (ArtworkTest, BypassLeverIsUpWhenOn)
{
    vornhardware::Look look;
    juce::ToggleButton toggle ("BYPASS");
    toggle.setBounds (0, 0, 130, 28);
    for (const bool on : { true, false })
    {
        // Only the drawn state matters here, so no listener is told.
        toggle.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::RGB, 130, 28, true);
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, false, false);
        // The lever face (light at its top) sits at y 10 when on and h - 10 = 18 when off.
        const auto leverAt = [&] (int y) { return image.getPixelAt (15, y).getPerceivedBrightness() > 0.75f; };
        // Checking both rows for both states proves that the lever moves: a face lit in both
        // places, or in neither, would fail.
        EXPECT_EQ (leverAt (8), on) << on;
        EXPECT_EQ (leverAt (16), ! on) << on;
    }
}

TEST_F (ArtworkTest, KnobPointerFollowsTheSliderAngle)
{
    vornhardware::Look look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // JUCE's default travel runs from 1.2 pi to 2.8 pi, clockwise from the top, so half way is 1.2
    // pi + 0.8 pi = 2 pi, straight up.
    const auto params = slider.getRotaryParameters();
    const auto render = [&] (float position)
    {
        juce::Image image (juce::Image::RGB, 100, 100, true);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 100, 100, position, params.startAngleRadians, params.endAngleRadians, slider);
        return image;
    };
    // r = 38 around (50, 50): at mid travel (angle 2 pi) the pointer runs straight up from radius
    // 18 to 32; at the start of travel it points down to the left.
    const juce::Colour pointer (0xffeee5cb);
    // This pixel is 25 above the centre, within the pointer's 18 to 32. The same pixel at the
    // start of travel must be far from the pointer's colour, which shows that the pointer moved.
    EXPECT_LT (distance (render (0.5f).getPixelAt (50, 25), pointer), 40);
    EXPECT_GT (distance (render (0.0f).getPixelAt (50, 25), pointer), 150);
}
