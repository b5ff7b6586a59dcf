// The equalizers' spectrum view as a user and a host meet it: where it sits, what its analyser
// reads from the processor's output, what the drawn axis and curves show (on rendered pixels),
// and what dragging, wheeling and double-clicking its nodes do to the parameters, gestures
// included.

#include "app/HostDisplay.h"
#include "core/Processor.h"
#include "editor/Editor.h"
#include "editor/SpectrumView.h"
#include "tests/support/BlockProcessing.h"
#include "tests/support/ParameterEvents.h"
#include "tests/support/ProbeEngine.h"
#include "tests/support/ProcessorTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace
{

using vornspectrum::View;

// The view at the editor's design size: plot from x 42 to 948, y 28 to 208, 0 dB at y 118.
constexpr int kWidth = 990;
constexpr int kHeight = 240;
constexpr float kPlotLeft = 42.0f;
constexpr float kPlotRight = kWidth - 42.0f;
constexpr float kZeroDbY = 118.0f;

class SpectrumViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ignoreXErrorsLikeAHost(); }
    juce::ScopedJuceInitialiser_GUI gui;
};

// A processor of the product at `rate` whose engine passes its input through, so what the
// analyser sees is exactly what the test plays.
std::unique_ptr<Processor> transparentProcessor (int productId, double rate = 48000.0)
{
    auto p = std::make_unique<Processor> (productId);
    p->setEngineForTesting (std::make_unique<ProbeEngine> (0, 0.0f, true));
    p->prepareToPlay (rate, 512);
    return p;
}

std::unique_ptr<View> viewOf (Processor& p)
{
    auto view = std::make_unique<View> (p);
    view->setSize (kWidth, kHeight);
    return view;
}

juce::AudioBuffer<float> sine (double frequency, double rate, int frames, float leftGain, float rightGain)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto s = static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        audio.setSample (0, i, leftGain * s);
        audio.setSample (1, i, rightGain * s);
    }
    return audio;
}

void play (Processor& p, juce::AudioBuffer<float> audio)
{
    processInBlocks (p, audio, { 512, 100, 1 });
}

juce::Image render (View& view)
{
    return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
}

// Pixel column of a frequency on an axis from 20 Hz to top.
float xOf (double frequency, double top)
{
    const auto fraction = std::log (frequency / 20.0) / std::log (top / 20.0);
    return kPlotLeft + (kPlotRight - kPlotLeft) * static_cast<float> (fraction);
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}

// The response curves: saturated gold (0xffefc478) and teal (0xff82d9cf) on a dark plot, where
// nothing else but the nodes comes close.
bool isGold (juce::Colour c)
{
    return c.getRed() > 170 && c.getGreen() > 130 && c.getBlue() < 150 && c.getRed() > c.getBlue() + 70;
}

bool isTeal (juce::Colour c)
{
    return c.getGreen() > 160 && c.getBlue() > 150 && c.getRed() + 40 < c.getGreen();
}

// Rows of the plot (with the strokes' overhang) whose pixel in column x passes `matches`.
std::vector<int> rowsWhere (const juce::Image& image, int x, const std::function<bool (juce::Colour)>& matches)
{
    std::vector<int> rows;
    for (int y = 24; y <= 212; ++y)
        if (matches (image.getPixelAt (x, y)))
            rows.push_back (y);
    return rows;
}

bool nearANode (const View& view, int x)
{
    for (int k = 0; k < static_cast<int> (view.getNodes().size()); ++k)
        if (std::abs (view.getNodePosition (k).x - static_cast<float> (x)) < 12.0f)
            return true;
    return false;
}

juce::MouseEvent mouseAt (View& view, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now, position, now, clicks, false };
}

void click (View& view, juce::Point<float> position)
{
    view.mouseDown (mouseAt (view, position));
    view.mouseUp (mouseAt (view, position));
}

void drag (View& view, juce::Point<float> from, juce::Point<float> to)
{
    view.mouseDown (mouseAt (view, from));
    view.mouseDrag (mouseAt (view, to));
    view.mouseUp (mouseAt (view, to));
}

// What a host requires of the gestures: every value change inside a gesture of its parameter, no
// gesture begun twice without an end. Fails on the first violation; else gives what is open.
::testing::AssertionResult openGestures (const juce::StringArray& events, std::set<int>& open)
{
    const auto failure = [&events] (const char* what, const juce::String& event)
    { return ::testing::AssertionFailure() << what << event << " in " << events.joinIntoString (", "); };
    open.clear();
    for (const auto& event : events)
    {
        const auto index = event.fromLastOccurrenceOf (" ", false, false).getIntValue();
        if (event.startsWith ("begin") && ! open.insert (index).second)
            return failure ("begun twice: ", event);
        if (event.startsWith ("end") && open.erase (index) == 0)
            return failure ("ended without a begin: ", event);
        if (event.startsWith ("value") && open.count (index) == 0)
            return failure ("change outside a gesture: ", event);
    }
    return ::testing::AssertionSuccess();
}

// ... and none left open at the end.
::testing::AssertionResult gesturesClosed (const juce::StringArray& events)
{
    std::set<int> open;
    if (auto valid = openGestures (events, open); ! valid)
        return valid;
    if (! open.empty())
        return ::testing::AssertionFailure() << "left open: " << *open.begin() << " in "
                                             << events.joinIntoString (", ");
    return ::testing::AssertionSuccess();
}

// Catalog indices whose value a host saw change.
std::set<int> changed (const juce::StringArray& events)
{
    std::set<int> indices;
    for (const auto& event : events)
        if (event.startsWith ("value"))
            indices.insert (event.fromLastOccurrenceOf (" ", false, false).getIntValue());
    return indices;
}

} // namespace

//==============================================================================
TEST_F (SpectrumViewTest, TheEqualizerEditorsShowItAtItsScaledDesignRectangle)
{
    for (const int id : { 10, 11, 14, 18, 19, 51 })
    {
        Processor p (id);
        std::unique_ptr<juce::AudioProcessorEditor> base (p.createEditorIfNeeded());
        auto* editor = dynamic_cast<Editor*> (base.get());
        ASSERT_NE (editor, nullptr) << id;
        auto* view = editor->getSpectrumView();
        ASSERT_EQ (view != nullptr, id >= 11 && id <= 18) << id;
        if (view == nullptr)
            continue;

        EXPECT_EQ (view->getName(), "Interactive spectrum EQ");
        EXPECT_EQ (view->getParentComponent(), editor);
        EXPECT_TRUE (view->isVisible());
        for (const int width : { 1100, 1650 })
        {
            const auto height = width * editor->getDesignHeight() / 1100;
            editor->setSize (width, height);
            const auto sx = static_cast<float> (width) / 1100.0f;
            const auto sy = static_cast<float> (height) / static_cast<float> (editor->getDesignHeight());
            const juce::Rectangle<int> expected (static_cast<int> (55 * sx), static_cast<int> (120 * sy),
                                                 static_cast<int> (990 * sx), static_cast<int> (240 * sy));
            EXPECT_EQ (view->getBounds(), expected) << id << " at " << width;
        }
    }
}

TEST_F (SpectrumViewTest, AFullScaleSineOnBothChannelsReadsZeroDecibelsAtItsBin)
{
    // Bin 100 of a 2048-point transform at 48 kHz: the sine completes whole cycles in a block.
    constexpr double rate = 48000.0, frequency = 100.0 * rate / 2048.0;
    struct Case
    {
        float left, right, expectedDb;
    };
    for (const auto c : { Case { 1.0f, 1.0f, 0.0f }, Case { 1.0f, 0.0f, -3.01f }, Case { 0.0f, 0.5f, -9.03f },
                          Case { 0.5f, 0.5f, -6.02f } })
    {
        auto p = transparentProcessor (12, rate);
        auto view = viewOf (*p);
        play (*p, sine (frequency, rate, 8 * 2048, c.left, c.right));
        view->refresh();

        const auto& db = view->getSpectrumDb();
        const auto context = ::testing::Message() << c.left << " / " << c.right;
        EXPECT_NEAR (db[100], c.expectedDb, 0.05f) << context;
        EXPECT_EQ (std::max_element (db.begin(), db.end()) - db.begin(), 100) << context;
        // The window keeps the line narrow: far bins stay far down.
        for (const int bin : { 1, 50, 90, 110, 300, 1023 })
            EXPECT_LT (db[static_cast<size_t> (bin)], c.expectedDb - 60.0f) << context << " bin " << bin;
    }

    // Whole blocks only: what is short of a block waits in the FIFO for the next tick.
    auto p = transparentProcessor (12, rate);
    auto view = viewOf (*p);
    play (*p, sine (frequency, rate, 3000, 1.0f, 1.0f));
    view->refresh();
    EXPECT_EQ (p->analyserFramesRead(), 2048u);
    EXPECT_NEAR (view->getSpectrumDb()[100], 0.0f, 0.05f);
    play (*p, sine (frequency, rate, 1096, 1.0f, 1.0f));
    view->refresh();
    EXPECT_EQ (p->analyserFramesRead(), 4096u);
}

TEST_F (SpectrumViewTest, WithoutNewBlocksTheSpectrumFallsOneAndAHalfDecibelsPerTickToTheFloor)
{
    auto p = transparentProcessor (12);
    auto view = viewOf (*p);
    const auto& db = view->getSpectrumDb();
    for (const auto level : db)
        ASSERT_EQ (level, -100.0f);

    play (*p, sine (1000.0, 48000.0, 2048, 0.7f, 0.7f));
    view->refresh();
    ASSERT_GT (db[43], -10.0f);

    // Less than a block arriving counts as nothing new.
    int ticksToFloor = 0;
    for (int tick = 0; tick < 80; ++tick)
    {
        if (tick % 10 == 0)
            play (*p, sine (1000.0, 48000.0, 200, 0.7f, 0.7f));
        const auto before = db;
        view->refresh();
        for (size_t k = 0; k < db.size(); ++k)
            ASSERT_FLOAT_EQ (db[k], std::max (before[k] - 1.5f, -100.0f)) << "tick " << tick << " bin " << k;
        if (ticksToFloor == 0 && *std::max_element (db.begin(), db.end()) == -100.0f)
            ticksToFloor = tick + 1;
    }
    EXPECT_GT (ticksToFloor, 50); // from about -3 dB
    EXPECT_LT (ticksToFloor, 70);

    // Blocks of digital silence bring a peak down by 4 dB each, to the same floor.
    const auto waiting = static_cast<int> (p->analyserFramesWritten() - p->analyserFramesRead());
    play (*p, sine (1000.0, 48000.0, 2048 - waiting, 0.0f, 0.0f));
    view->refresh();
    play (*p, sine (1000.0, 48000.0, 2048, 0.7f, 0.7f));
    view->refresh();
    const auto peak = db[43];
    play (*p, sine (1000.0, 48000.0, 3 * 2048, 0.0f, 0.0f));
    view->refresh();
    EXPECT_FLOAT_EQ (db[43], peak - 12.0f);
    for (int tick = 0; tick < 4; ++tick) // 32 dB a tick, from about -15 dB
    {
        play (*p, sine (1000.0, 48000.0, 8 * 2048, 0.0f, 0.0f));
        view->refresh();
    }
    for (const auto level : db)
        ASSERT_EQ (level, -100.0f);
}

TEST_F (SpectrumViewTest, TheAxisEndsAtTwentyKilohertzOnlyWhenTheRateReachesIt)
{
    struct Case
    {
        double rate, top;
        bool twentyK;
    };
    for (const auto c : { Case { 44100.0, 19845.0, false }, Case { 48000.0, 20000.0, true },
                          Case { 96000.0, 20000.0, true } })
    {
        auto p = transparentProcessor (12, c.rate);
        auto view = viewOf (*p);
        EXPECT_DOUBLE_EQ (view->getMaximumFrequency(), c.top) << c.rate;
        const auto image = render (*view);
        const auto context = ::testing::Message() << c.rate << " Hz";

        // Grid lines at rows between the level lines, where nothing else is drawn.
        const juce::Colour plot (0xff0d151b);
        const auto gridLine = plot.interpolatedWith (juce::Colours::white, 0.09f);
        for (const int y : { 40, 95, 185 })
        {
            const auto at20k = image.getPixelAt (static_cast<int> (kPlotRight), y);
            EXPECT_LE (channelDistance (at20k, c.twentyK ? gridLine : plot), 4) << context << " row " << y;
            // The 10 kHz line is there either way.
            const auto at10k = image.getPixelAt (juce::roundToInt (xOf (10000.0, c.top)), y);
            EXPECT_LE (channelDistance (at10k, gridLine), 4) << context << " row " << y;
        }

        // "20k" under the line's foot, left of the level labels of the right margin.
        int labelPixels = 0;
        for (int x = 930; x < 950; ++x)
            for (int y = 211; y < 227; ++y)
                labelPixels += channelDistance (image.getPixelAt (x, y), plot) > 120 ? 1 : 0;
        EXPECT_EQ (labelPixels > 0, c.twentyK) << context << ": " << labelPixels;
    }
}

TEST_F (SpectrumViewTest, BypassFlattensEveryCurveWhileTheSpectrumKeepsMoving)
{
    // Mid low shelf up, side high shelf down: both curves leave the 0 dB line.
    auto p = transparentProcessor (18);
    setValue (*p, "mid_low", 12.0f);
    setValue (*p, "side_high", -12.0f);
    auto view = viewOf (*p);

    const auto lowX = juce::roundToInt (xOf (30.0, 20000.0));
    const auto highX = juce::roundToInt (xOf (15000.0, 20000.0));
    const auto active = render (*view);
    const auto goldLow = rowsWhere (active, lowX, isGold);
    const auto tealHigh = rowsWhere (active, highX, isTeal);
    ASSERT_FALSE (goldLow.empty());
    ASSERT_FALSE (tealHigh.empty());
    EXPECT_LT (goldLow.back(), kZeroDbY - 35.0f);  // about +12 dB
    EXPECT_GT (tealHigh.front(), kZeroDbY + 35.0f); // about -12 dB

    setValue (*p, "bypass", 1.0f);
    const juce::Colour plot (0xff0d151b);
    for (int round = 0; round < 2; ++round)
    {
        // A new tone each round: the spectrum follows it, bypass or not.
        const double frequency = round == 0 ? 2350.0 : 150.0;
        const auto columnOfTone = juce::roundToInt (xOf (frequency, 20000.0));
        play (*p, sine (frequency, 48000.0, 8 * 2048, 0.9f, 0.9f));
        view->refresh();
        const auto image = render (*view);
        const auto context = ::testing::Message() << frequency << " Hz";
        EXPECT_GT (view->getSpectrumDb()[static_cast<size_t> (frequency * 2048.0 / 48000.0)], -6.0f) << context;
        EXPECT_GT (channelDistance (image.getPixelAt (columnOfTone, 40), plot), 30) << context;
        if (round == 1)
        {
            EXPECT_LT (view->getSpectrumDb()[100], -30.0f) << "the first tone has faded by 32 dB";
        }

        // Teal covers gold on the shared line; no curve pixel anywhere off it.
        for (int x = static_cast<int> (kPlotLeft) + 1; x < static_cast<int> (kPlotRight); ++x)
        {
            if (nearANode (*view, x))
                continue;
            const auto teal = rowsWhere (image, x, isTeal);
            ASSERT_FALSE (teal.empty()) << context << " column " << x;
            for (const auto& rows : { teal, rowsWhere (image, x, isGold) })
                for (const auto y : rows)
                    ASSERT_NEAR (y, kZeroDbY, 2.0f) << context << " column " << x;
        }
    }

    // The single curve of another product, whose gain shows on its nodes too.
    auto strip = transparentProcessor (12);
    setValue (*strip, "low", 15.0f);
    setValue (*strip, "bypass", 1.0f);
    auto stripView = viewOf (*strip);
    const auto image = render (*stripView);
    for (int x = static_cast<int> (kPlotLeft) + 1; x < static_cast<int> (kPlotRight); ++x)
    {
        if (nearANode (*stripView, x))
            continue;
        const auto gold = rowsWhere (image, x, isGold);
        ASSERT_FALSE (gold.empty()) << "column " << x;
        for (const auto y : gold)
            ASSERT_NEAR (y, kZeroDbY, 2.0f) << "column " << x;
    }
}

TEST_F (SpectrumViewTest, ADraggedNodeFollowsThePointerThroughItsParameters)
{
    // Node, pointer offset from where it sits, and which way its gain parameter must go.
    struct Case
    {
        int productId, node;
        float dx, dy;
        const char* gainId;
        float gainSign;
        const char* frequencyId;
    };
    for (const auto c : { Case { 11, 1, 25.0f, 30.0f, "low_cut", 1.0f, "low_freq" },   // cut: pulled down cuts more
                          Case { 11, 3, -30.0f, 20.0f, "high_cut", 1.0f, "high_freq" },
                          Case { 11, 0, 10.0f, -25.0f, "low_boost", 1.0f, "low_freq" },
                          Case { 12, 2, -60.0f, 40.0f, "mid_gain", -1.0f, "mid_freq" },
                          Case { 13, 0, -50.0f, -20.0f, "gain", 1.0f, "frequency" },
                          Case { 14, 1, 40.0f, -30.0f, "boost", 1.0f, "fundamental" },
                          Case { 17, 1, 20.0f, 15.0f, "range2", -1.0f, "frequency" },
                          Case { 18, 2, 30.0f, -30.0f, "side_low", 1.0f, "low_freq" } })  // drawn 7 px lower
    {
        auto p = transparentProcessor (c.productId);
        auto view = viewOf (*p);
        const auto context = ::testing::Message() << c.productId << " node " << c.node + 1;
        const auto start = view->getNodePosition (c.node);
        const auto target = start.translated (c.dx, c.dy);
        const auto gainBefore = valueOf (*p, c.gainId);
        const auto frequencyBefore = valueOf (*p, c.frequencyId);

        ParameterEvents host (*p);
        drag (*view, start, target);
        EXPECT_EQ (view->getSelectedNode(), c.node) << context;
        EXPECT_NEAR (view->getNodePosition (c.node).x, target.x, 0.3f) << context;
        EXPECT_NEAR (view->getNodePosition (c.node).y, target.y, 0.3f) << context;
        EXPECT_GT ((valueOf (*p, c.gainId) - gainBefore) * c.gainSign, 1.0f) << context;
        EXPECT_EQ (valueOf (*p, c.frequencyId) > frequencyBefore, c.dx > 0.0f) << context;
        EXPECT_TRUE (gesturesClosed (host.events)) << context;
    }

    // Past the plot, a parameter stops at its catalog limits.
    auto p = transparentProcessor (12);
    auto view = viewOf (*p);
    drag (*view, view->getNodePosition (2), { 2000.0f, -500.0f });
    EXPECT_FLOAT_EQ (valueOf (*p, "mid_gain"), 18.0f);
    EXPECT_FLOAT_EQ (valueOf (*p, "mid_freq"), 8000.0f);
    drag (*view, view->getNodePosition (2), { -100.0f, 900.0f });
    EXPECT_FLOAT_EQ (valueOf (*p, "mid_gain"), -18.0f);
    EXPECT_FLOAT_EQ (valueOf (*p, "mid_freq"), 150.0f);

    // Away from every node a press selects nothing and a drag changes nothing.
    ParameterEvents host (*p);
    drag (*view, { 500.0f, 40.0f }, { 600.0f, 100.0f });
    EXPECT_EQ (view->getSelectedNode(), -1);
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
}

TEST_F (SpectrumViewTest, ScalpelHexMovesAllNodesSidewaysAndOneBandUpAndDown)
{
    auto p = transparentProcessor (15);
    auto view = viewOf (*p);
    std::vector<juce::Point<float>> before;
    for (int k = 0; k < 6; ++k)
        before.push_back (view->getNodePosition (k));

    // Sideways and up on the third node: the shared scale carries every node along.
    ParameterEvents host (*p);
    drag (*view, before[2], before[2].translated (40.0f, -30.0f));
    EXPECT_GT (valueOf (*p, "frequency"), 1.2f);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_NEAR (view->getNodePosition (k).x, before[static_cast<size_t> (k)].x + 40.0f, 0.3f) << k;
        const auto rise = k == 2 ? 30.0f : 0.0f;
        EXPECT_NEAR (view->getNodePosition (k).y, before[static_cast<size_t> (k)].y - rise, 0.3f) << k;
    }
    EXPECT_EQ (changed (host.events), (std::set<int> { 2, 6 }));
    EXPECT_TRUE (gesturesClosed (host.events));

    // Straight down on the fifth: only its own gain moves.
    const auto scale = valueOf (*p, "frequency");
    const auto fifth = view->getNodePosition (4);
    drag (*view, fifth, fifth.translated (0.0f, 45.0f));
    // 180 pixels of plot span 48 dB.
    EXPECT_NEAR (valueOf (*p, "gain5"), -12.0f, 0.01f);
    EXPECT_NEAR (valueOf (*p, "gain3"), 8.0f, 0.01f);
    for (const auto* id : { "gain1", "gain2", "gain4", "gain6" })
        EXPECT_EQ (valueOf (*p, id), 0.0f) << id;
    EXPECT_FLOAT_EQ (valueOf (*p, "frequency"), scale);
    EXPECT_FLOAT_EQ (valueOf (*p, "q"), 1.0f);
}

TEST_F (SpectrumViewTest, TheWheelSetsTheQOfTheNodeUnderThePointerOrTheOneClickedLast)
{
    // Product, node clicked first (-1: none), node the wheel is over (-1: empty plot), wheel step,
    // and the Q parameter with its expected value ("" when nothing may change).
    struct Case
    {
        const char* what;
        int productId, clicked, over;
        float deltaY;
        const char* qId;
        float expected;
    };
    for (const auto c : { Case { "last clicked", 12, 2, -1, 0.5f, "mid_q", 0.8f * std::sqrt (2.0f) },
                          Case { "under the pointer", 12, -1, 2, -1.0f, "mid_q", 0.4f },
                          Case { "up to the limit", 12, 2, -1, 10.0f, "mid_q", 5.0f },
                          Case { "shared Q", 15, 0, -1, 1.0f, "q", 2.0f },
                          Case { "node without Q under the pointer", 12, 2, 1, 1.0f, "", 0.0f },
                          Case { "nothing clicked, nothing under", 12, -1, -1, 1.0f, "", 0.0f },
                          Case { "graphic EQ has no Q", 16, 5, -1, 1.0f, "", 0.0f },
                          Case { "graphic EQ, over a node", 16, -1, 7, 1.0f, "", 0.0f } })
    {
        auto p = transparentProcessor (c.productId);
        auto view = viewOf (*p);
        if (c.clicked >= 0)
            click (*view, view->getNodePosition (c.clicked));
        const auto position = c.over >= 0 ? view->getNodePosition (c.over) : juce::Point<float> (470.0f, 40.0f);

        ParameterEvents host (*p);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        view->mouseWheelMove (mouseAt (*view, position), wheel);

        if (std::string (c.qId).empty())
        {
            EXPECT_TRUE (host.events.isEmpty()) << c.what << ": " << host.events.joinIntoString (", ");
            continue;
        }
        const auto index = p->getParameterState().getParameter (c.qId)->getParameterIndex();
        EXPECT_NEAR (valueOf (*p, c.qId), c.expected, 0.002f) << c.what;
        EXPECT_EQ (host.events, oneGesture (index)) << c.what;
    }
}

TEST_F (SpectrumViewTest, DoubleClickResetsTheBandItHits)
{
    // Product 11 away from its defaults; each band resets only its own parameters.
    struct Case
    {
        int node;
        std::set<std::string> reset;
    };
    for (const auto& c : { Case { 1, { "low_cut", "low_freq" } }, Case { 3, { "high_cut", "high_freq" } },
                           Case { 2, { "high_boost", "high_freq", "bandwidth" } } })
    {
        auto p = transparentProcessor (11);
        const std::map<std::string, float> set { { "low_boost", 5.0f }, { "low_cut", 6.0f }, { "low_freq", 150.0f },
                                                 { "high_boost", 4.0f }, { "high_cut", 7.0f }, { "high_freq", 5000.0f },
                                                 { "bandwidth", 2.0f }, { "output", -3.0f } };
        for (const auto& [id, value] : set)
            setValue (*p, id.c_str(), value);
        auto view = viewOf (*p);

        // The whole sequence the framework delivers for a double-click.
        ParameterEvents host (*p);
        const auto at = view->getNodePosition (c.node);
        view->mouseDown (mouseAt (*view, at));
        view->mouseUp (mouseAt (*view, at));
        view->mouseDown (mouseAt (*view, at, 2));
        view->mouseDoubleClick (mouseAt (*view, at, 2));
        view->mouseUp (mouseAt (*view, at, 2));

        const auto& d = p->getDescriptor();
        for (int i = 0; i < d.paramCount; ++i)
        {
            const std::string id = d.params[i].id;
            const auto expected = c.reset.count (id) > 0 ? d.params[i].defaultValue : set.at (id);
            EXPECT_NEAR (valueOf (*p, id.c_str()), expected, 1e-3f) << "node " << c.node + 1 << " " << id;
        }
        EXPECT_EQ (changed (host.events).size(), c.reset.size()) << host.events.joinIntoString (", ");
        EXPECT_TRUE (gesturesClosed (host.events)) << "node " << c.node + 1;
    }

    // Nowhere near a node: nothing.
    auto p = transparentProcessor (11);
    setValue (*p, "low_cut", 6.0f);
    auto view = viewOf (*p);
    ParameterEvents host (*p);
    view->mouseDoubleClick (mouseAt (*view, { 600.0f, 40.0f }, 2));
    EXPECT_TRUE (host.events.isEmpty());
    EXPECT_FLOAT_EQ (valueOf (*p, "low_cut"), 6.0f);
}

TEST_F (SpectrumViewTest, NoGestureIsLeftOpen)
{
    // Sequences a user can produce, ending in the middle of a drag while the editor closes.
    Processor p (15);
    std::unique_ptr<juce::AudioProcessorEditor> base (p.createEditorIfNeeded());
    auto* editor = dynamic_cast<Editor*> (base.get());
    ASSERT_NE (editor, nullptr);
    auto* view = editor->getSpectrumView();
    ASSERT_NE (view, nullptr);

    ParameterEvents host (p);
    const auto first = view->getNodePosition (0);
    view->mouseDown (mouseAt (*view, first));
    view->mouseDrag (mouseAt (*view, first.translated (5.0f, -10.0f)));
    // The wheel mid-drag closes the drag's gestures; the drag goes on in new ones.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.25f;
    view->mouseWheelMove (mouseAt (*view, { 470.0f, 40.0f }), wheel);
    view->mouseDrag (mouseAt (*view, first.translated (10.0f, -20.0f)));
    // A press on another node without the release of the first (the release went elsewhere)
    // closes the first node's gestures.
    const auto fourth = view->getNodePosition (3);
    view->mouseDown (mouseAt (*view, fourth));
    view->mouseDrag (mouseAt (*view, fourth.translated (-5.0f, 20.0f)));
    std::set<int> open;
    ASSERT_TRUE (openGestures (host.events, open));
    EXPECT_EQ (open, (std::set<int> { 3, 6 })) << host.events.joinIntoString (", ");

    base.reset();
    EXPECT_TRUE (gesturesClosed (host.events));
    EXPECT_EQ (changed (host.events), (std::set<int> { 0, 3, 6, 7 }));
}

TEST_F (SpectrumViewTest, ReadsTheAnalyserWhileAudioRuns)
{
    // The audio thread fills the FIFO while editors come and go, each view reading, drawing and
    // dragging as the message thread does. Whatever it missed, each view ends up showing the tone.
    constexpr double rate = 48000.0, frequency = 100.0 * rate / 2048.0;
    auto p = transparentProcessor (15, rate);
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        for (long long n = 0; running.load();)
        {
            for (int i = 0; i < 256; ++i, ++n)
            {
                const auto phase = juce::MathConstants<double>::twoPi * frequency * static_cast<double> (n) / rate;
                const auto s = static_cast<float> (0.5 * std::sin (phase));
                block.setSample (0, i, s);
                block.setSample (1, i, s);
            }
            p->processBlock (block, midi);
        }
    });

    for (int round = 0; round < 10; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> base (p->createEditorIfNeeded());
        auto* editor = dynamic_cast<Editor*> (base.get());
        auto* view = editor != nullptr ? editor->getSpectrumView() : nullptr;
        if (view == nullptr)
        {
            // Not an ASSERT: the audio thread has to be stopped and joined first.
            ADD_FAILURE() << "no view in round " << round;
            break;
        }
        const auto node = view->getNodePosition (round % 6);
        view->mouseDown (mouseAt (*view, node));
        for (int tick = 0; tick < 20; ++tick)
        {
            juce::Thread::sleep (2);
            view->refresh();
            view->mouseDrag (mouseAt (*view, node.translated (0.0f, static_cast<float> (tick % 7 - 3))));
            if (tick % 5 == 0)
                editor->createComponentSnapshot (editor->getLocalBounds());
        }
        // A tick with a new block shows the tone at its level (one without lets it fall).
        for (int wait = 0; wait < 2000 && p->analyserFramesWritten() - p->analyserFramesRead() < 2048u; ++wait)
            juce::Thread::sleep (1);
        view->refresh();
        const auto& db = view->getSpectrumDb();
        EXPECT_NEAR (db[100], -6.02f, 0.05f) << "round " << round;
        EXPECT_EQ (std::max_element (db.begin(), db.end()) - db.begin(), 100) << "round " << round;
        EXPECT_EQ (p->analyserFramesRead() % 2048u, 0u);
        base.reset(); // mid-drag
    }
    running.store (false);
    audio.join();
}
