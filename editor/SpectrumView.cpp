/*
 * Shows a live spectrum with filter curves over it and lets the user edit the filters by dragging
 * nodes. On each refresh() whole blocks are drained from the processor's FIFO into spectrumDb,
 * which the next paint turns into a filled shape. Editing runs the other way: the mouse handlers
 * find a node, turn pixels into parameter units and write to the host inside a change gesture.
 * Painting then reads the parameters back, so the view holds no second copy of their values.
 * Drawing and dragging share one coordinate mapping, so its forward and inverse forms must change
 * together.
 */
#include "editor/SpectrumView.h"

#include "core/Processor.h"
#include "engines/dynamics/EqualizerChain.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace vornspectrum
{
namespace
{

// Left margin in pixels. paintGrid() uses the same value on the right, and the 84 taken off the
// width in paintSpectrum() and paintCurves() is twice this number, so they have to change
// together.
constexpr float plotLeft = 42.0f;
constexpr float plotTop = 28.0f;
// Half the height of the gain axis: the plot spans -24 to +24 dB with 0 dB in the middle. Nodes
// and curves are clamped to it for drawing.
constexpr float maxGainDb = 24.0f;
// Lowest spectrum level on the plot; 0 dBFS is at the top.
constexpr float spectrumRangeDb = 96.0f;
// As many blocks as the FIFO holds: one tick never needs more.
constexpr int maxBlocksPerTick = static_cast<int> (Processor::kAnalyserSize) / View::fftSize;
// Power of a bin as (re^2 + im^2) x 8 / 2^22: a Hann-windowed full-scale sine gives 2^18 at its
// bin in the framework's unscaled forward transform, so each channel adds 0.5 and a sine on both
// reads 0 dB.
constexpr float powerScale = 8.0f / 4194304.0f;
// Fall of every bin per tick when no new block has arrived.
constexpr float idleFallDb = 1.5f;
// Fall of a peak per analysed block.
constexpr float blockFallDb = 4.0f;
// Pick distance in pixels from a node's centre, well beyond the 7 pixel radius of the disc, so a
// near miss still grabs it.
constexpr float hitRadius = 24.0f;
constexpr float nodeDiameter = 14.0f;

const juce::Colour background (0xff0d151b);
const juce::Colour labelColour (0xffb0bec5);
const juce::Colour textColour (0xffd5e1e5);
const juce::Colour spectrumColour (0xff69aab5);
// Indexed by curve number, like curveThickness, so both need an entry for each curve paintCurves()
// can draw. The titles in paintTexts() call these gold and teal.
const juce::Colour curveColours[] = { juce::Colour (0xffefc478), juce::Colour (0xff82d9cf) };
constexpr float curveThickness[] = { 2.0f, 2.5f };

// Integer division drops the remainder, so 2000 gives "2k" but 1500 would give "1k". The grid
// passes only whole thousands from 1000 up.
juce::String frequencyLabel (int frequencyHz)
{
    return frequencyHz < 1000 ? juce::String (frequencyHz) : juce::String (frequencyHz / 1000) + "k";
}

} // namespace

// Each entry lists the gain, frequency and Q parameter indices, then a fixed frequency, a
// frequency scale and a gain scale. An index of -1 means the node has no such control. The fixed
// frequency counts only when there is no frequency parameter; otherwise the node sits at the
// parameter's value times the scale.
std::vector<SpectrumNode> buildSpectrumNodes (int productId)
{
    switch (productId)
    {
        // Nodes 0 and 1 share frequency parameter 2, and nodes 3 and 4 of the catalog share
        // parameter 5. The scale of 1.8 sets the second node apart: at a parameter value of 80 it
        // is drawn at 144 Hz. A gain scale of -1 draws a positive amount as a cut, so 6 appears at
        // -6 dB.
        case 11:
            return { { 0, 2, -1, 80.0f, 1.0f, 1.0f }, { 1, 2, -1, 80.0f, 1.8f, -1.0f },
                     { 3, 5, 6, 8000.0f, 1.0f, 1.0f }, { 4, 5, -1, 8000.0f, 1.3f, -1.0f } };
        // The first node has no gain parameter, so it stays on the 0 dB line and moves only
        // sideways. The second and last have no frequency parameter and move only up and down.
        case 12:
            return { { -1, 0, -1, 20.0f, 1.0f, 1.0f }, { 1, -1, -1, 110.0f, 1.0f, 1.0f },
                     { 3, 2, 4, 1000.0f, 1.0f, 1.0f }, { 5, -1, -1, 9000.0f, 1.0f, 1.0f } };
        case 13:
            return { { 1, 0, 2, 10000.0f, 1.0f, 1.0f } };
        case 14:
            return { { -1, 0, 3, 25.0f, 1.0f, 1.0f }, { 2, 1, -1, 80.0f, 1.0f, 1.0f } };
        case 15:
        {
            std::vector<SpectrumNode> bands;
            int i = 0;
            // Parameter 6 multiplies every centre, so it is one control for six bands: at 1.5 the
            // 60 Hz node is drawn at 90 Hz and the 540 Hz node at 810 Hz.
            for (const auto centre : { 60.0f, 180.0f, 540.0f, 1600.0f, 4800.0f, 12000.0f })
                bands.push_back ({ i++, 6, 7, centre, centre, 1.0f });
            return bands;
        }
        case 16:
        {
            std::vector<SpectrumNode> bands;
            int i = 0;
            // The position in this list is also the gain parameter's index, so the order must
            // match the catalog. With no frequency or Q parameter these nodes move only vertically
            // and ignore the wheel.
            for (const auto centre : { 31.0f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 3000.0f,
                                       4000.0f, 6000.0f, 8000.0f, 16000.0f })
                bands.push_back ({ i++, -1, -1, centre, 1.0f, 1.0f });
            return bands;
        }
        case 17:
        {
            std::vector<SpectrumNode> bands;
            int i = 0;
            for (const auto centre : { 120.0f, 600.0f, 2800.0f, 9000.0f })
                bands.push_back ({ i++, 4, 5, centre, centre, 1.0f });
            return bands;
        }
        // Nodes 0 and 2 share a frequency parameter, as do 1 and 3, so at equal gains each pair
        // would coincide; nodeOffset() keeps them apart.
        case 18:
            return { { 0, 4, -1, 180.0f, 1.0f, 1.0f }, { 1, 5, -1, 6000.0f, 1.0f, 1.0f },
                     { 2, 4, -1, 180.0f, 1.0f, 1.0f }, { 3, 5, -1, 6000.0f, 1.0f, 1.0f } };
        default:
            return {};
    }
}

//==============================================================================
View::View (Processor& owner)
    : processor (owner),
      productId (owner.getProductId()),
      descriptor (owner.getDescriptor()),
      nodes (buildSpectrumNodes (owner.getProductId())),
      fft (std::make_unique<juce::dsp::FFT> (fftOrder))
{
    // Keeps two handles per parameter: the object for writing through the host and the atomic raw
    // value for reading. Either lookup gives null for an unknown ID, which is why rawValue() and
    // setParameter() test for it.
    auto& state = processor.getParameterState();
    for (int i = 0; i < std::min (static_cast<int> (descriptor.paramCount), kMaxParameters); ++i)
    {
        parameters[static_cast<size_t> (i)] = state.getParameter (descriptor.params[i].id);
        rawValues[static_cast<size_t> (i)] = state.getRawParameterValue (descriptor.params[i].id);
    }
    bypass = state.getRawParameterValue ("bypass");

    // Must be filled before the first analysis, because every new level is compared with the
    // previous one.
    spectrumDb.fill (floorDb);
    for (size_t i = 0; i < window.size(); ++i)
    {
        // Dividing by fftSize - 1 makes the Hann window symmetric, with zero at both the first and
        // the last sample.
        const auto phase = juce::MathConstants<double>::twoPi * static_cast<double> (i) / (fftSize - 1);
        window[i] = static_cast<float> (0.5 - 0.5 * std::cos (phase));
    }

    setName ("Interactive spectrum EQ");
    // Needs the window, the FFT and spectrumDb to be ready, so it comes last.
    analyseSpectrum();
}

View::~View()
{
    // Destroying the view in the middle of a drag would otherwise leave the host with a gesture
    // that never ends.
    endGestures();
}

// One display tick. The idle fall is applied per call, so the calling rate sets how fast the trace
// sinks in silence.
void View::refresh()
{
    analyseSpectrum();
    repaint();
}

// Takes blocks of fftSize frames end to end, without overlap, until too few are left or the tick's
// limit is reached. A bin rises at once to a louder level but falls in limited steps, which
// steadies the display.
void View::analyseSpectrum()
{
    int blocks = 0;
    for (; blocks < maxBlocksPerTick; ++blocks)
    {
        // Free-running counters: the unsigned difference is right across their wrap.
        const auto read = processor.analyserFramesRead();
        // A partial block stays in the FIFO and is completed by a later tick.
        if (processor.analyserFramesWritten() - read < static_cast<juce::uint32> (fftSize))
            break;

        for (int k = 0; k < fftSize; ++k)
        {
            const auto frame = processor.analyserFrame (read + static_cast<juce::uint32> (k));
            blockLeft[static_cast<size_t> (k)] = frame.first;
            blockRight[static_cast<size_t> (k)] = frame.second;
        }
        // The read position moves only after the whole block has been copied, so the frames are
        // not released while still being read.
        processor.consumeAnalyserFrames (read + static_cast<juce::uint32> (fftSize));

        // Both channels add into this array, so it restarts from zero for each block.
        power.fill (0.0f);
        for (const auto* channel : { &blockLeft, &blockRight })
        {
            // The transform works in place and leaves interleaved real and imaginary pairs here,
            // so the first channel's result has to be cleared before the second is loaded.
            std::fill (fftData.begin(), fftData.end(), 0.0f);
            juce::FloatVectorOperations::multiply (fftData.data(), channel->data(), window.data(), fftSize);
            fft->performRealOnlyForwardTransform (fftData.data(), true);
            for (size_t k = 0; k < static_cast<size_t> (binCount); ++k)
            {
                const auto re = fftData[2 * k];
                const auto im = fftData[2 * k + 1];
                power[k] += (re * re + im * im) * powerScale;
            }
        }

        for (size_t k = 0; k < static_cast<size_t> (binCount); ++k)
        {
            // The lower limit keeps the logarithm finite: a silent bin reads -100 dB, just below
            // the plot's bottom edge.
            const auto levelDb = 10.0f * std::log10 (std::max (power[k], 1.0e-10f));
            // A bin at -10 dB followed by a block at -30 dB goes to -14 dB; a block at -5 dB would
            // lift it straight to -5 dB.
            spectrumDb[k] = std::max (spectrumDb[k] - blockFallDb, levelDb);
        }
    }

    // Runs only when no block was analysed, so the two falls never add up within one tick.
    if (blocks == 0)
        for (auto& level : spectrumDb)
            level = std::max (level - idleFallDb, floorDb);
}

//==============================================================================
double View::sampleRate() const noexcept
{
    // Zero, negative, infinite and NaN rates all fall back to 48 kHz, so later divisions by the
    // rate stay valid.
    const auto rate = processor.getPublishedSampleRate();
    return rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
}

// At 48 kHz the 20 kHz cap applies; at 44.1 kHz the axis ends at 19845 Hz.
double View::getMaximumFrequency() const noexcept
{
    // Kept above the axis' 20 Hz start so the logarithmic axis stays defined at absurd rates.
    return std::max (std::min (0.45 * sampleRate(), 20000.0), 40.0);
}

// Equal frequency ratios take equal widths. With a 20 kHz top, 200 Hz lies a third of the way
// across, since log 10 / log 1000 is 1/3. Frequencies off the axis are pinned to its ends.
float View::xForFrequency (double frequencyHz) const noexcept
{
    const auto top = getMaximumFrequency();
    const auto f = std::clamp (frequencyHz, 20.0, top);
    return plotLeft + plotWidth() * static_cast<float> (std::log (f / 20.0) / std::log (top / 20.0));
}

// Inverse of xForFrequency(). A pointer outside the plot gives the nearest end of the axis, and a
// plot without width gives 20 Hz instead of dividing by zero.
double View::frequencyForX (float x) const noexcept
{
    const auto t = plotWidth() > 0.0f ? std::clamp ((x - plotLeft) / plotWidth(), 0.0f, 1.0f) : 0.0f;
    return 20.0 * std::pow (getMaximumFrequency() / 20.0, static_cast<double> (t));
}

// With a plot 200 pixels high, 0 dB is at y = 128 and +12 dB at 128 - 50 = 78. There is no clamp
// here, so callers limit the gain first.
float View::yForGain (float gainDb) const noexcept
{
    const auto p = plotHeight();
    return 0.5f * p + plotTop - p * gainDb / (2.0f * maxGainDb);
}

// Moves product 18's second pair of nodes 7 pixels down. mouseDrag() adds the same offset back, so
// the shift never leaks into the gain.
float View::nodeOffset (int index) const noexcept
{
    return productId == 18 && index >= 2 ? 7.0f : 0.0f;
}

juce::Point<float> View::getNodePosition (int index) const
{
    const auto& node = nodes[static_cast<size_t> (index)];
    const auto frequency = node.frequencyParam >= 0 ? rawValue (node.frequencyParam) * node.frequencyScale
                                                    : node.frequency;
    // Only the drawn position is limited to the axis; the parameter keeps its value.
    const auto gain = node.gainParam >= 0 ? rawValue (node.gainParam) * node.gainScale : 0.0f;
    return { xForFrequency (frequency), yForGain (std::clamp (gain, -maxGainDb, maxGainDb)) + nodeOffset (index) };
}

// Returns the index of the closest node, or -1 when none is nearer than hitRadius. The strict
// comparison gives a tie to the lower index.
int View::nodeAt (juce::Point<float> position) const
{
    int nearest = -1;
    auto nearestDistance = hitRadius;
    for (int k = 0; k < static_cast<int> (nodes.size()); ++k)
    {
        const auto distance = getNodePosition (k).getDistanceFrom (position);
        if (distance < nearestDistance)
        {
            nearest = k;
            nearestDistance = distance;
        }
    }
    return nearest;
}

//==============================================================================
float View::rawValue (int catalogIndex) const noexcept
{
    // Callers must rule out -1 first, since a negative index would wrap to a huge one in the cast.
    const auto* value = rawValues[static_cast<size_t> (catalogIndex)];
    return value != nullptr ? value->load() : 0.0f;
}

// Takes a value in the parameter's own units, with any node scale already divided out, and limits
// it to the catalog range before normalising it for the host. Callers open a gesture first.
void View::setParameter (int catalogIndex, float value)
{
    auto* parameter = parameters[static_cast<size_t> (catalogIndex)];
    if (parameter == nullptr)
        return;
    const auto& spec = descriptor.params[catalogIndex];
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (std::clamp (value, spec.minimum, spec.maximum)));
}

// Does nothing if the gesture is already open, so mouseDrag() can call it on every move while the
// host still sees a single begin.
void View::beginGesture (int catalogIndex)
{
    auto* parameter = parameters[static_cast<size_t> (catalogIndex)];
    const bool open = std::find (openGestures.begin(), openGestures.end(), catalogIndex) != openGestures.end();
    if (parameter == nullptr || open)
        return;
    openGestures.push_back (catalogIndex);
    parameter->beginChangeGesture();
}

void View::endGestures()
{
    // Forgotten first, so a listener reacting to the end cannot see it still open.
    const auto open = std::move (openGestures);
    openGestures.clear();
    // Only indices with a non-null parameter ever enter the list, so no test is needed here.
    for (const auto index : open)
        parameters[static_cast<size_t> (index)]->endChangeGesture();
}

//==============================================================================
void View::mouseDown (const juce::MouseEvent& e)
{
    endGestures();
    // A click away from every node yields -1 and so clears the selection.
    selectedNode = nodeAt (e.position);
    if (selectedNode >= 0)
    {
        const auto& node = nodes[static_cast<size_t> (selectedNode)];
        if (node.gainParam >= 0)
            beginGesture (node.gainParam);
        if (node.frequencyParam >= 0)
            beginGesture (node.frequencyParam);
    }
    repaint();
}

void View::mouseDrag (const juce::MouseEvent& e)
{
    // The gain formula below divides by the plot height.
    if (selectedNode < 0 || plotHeight() <= 0.0f)
        return;

    // The gestures are normally open since the mouse-down; a wheel step in between closes them,
    // so they are reopened rather than writing outside one.
    const auto& node = nodes[static_cast<size_t> (selectedNode)];
    if (node.frequencyParam >= 0)
    {
        beginGesture (node.frequencyParam);
        // Undoes the node's scale. Dragging product 15's 540 Hz band to 1080 Hz asks for a
        // multiplier of 2, which moves the other five bands as well.
        setParameter (node.frequencyParam, static_cast<float> (frequencyForX (e.position.x)) / node.frequencyScale);
    }
    if (node.gainParam >= 0)
    {
        const auto p = plotHeight();
        // Solves yForGain() for the gain. With a plot 200 pixels high, y = 78 gives (128 - 78) *
        // 48 / 200 = 12 dB. On a node with gain scale -1, a point at -12 dB becomes a parameter
        // value of 12.
        const auto gain = (0.5f * p + plotTop - e.position.y + nodeOffset (selectedNode)) * 2.0f * maxGainDb / p;
        beginGesture (node.gainParam);
        setParameter (node.gainParam, gain / node.gainScale);
    }
    repaint();
}

void View::mouseUp (const juce::MouseEvent&)
{
    // The node stays selected: it keeps its highlight and the wheel.
    endGestures();
}

void View::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = nodeAt (e.position);
    if (hit < 0)
        return;

    endGestures();
    const auto& node = nodes[static_cast<size_t> (hit)];
    // Defaults are in parameter units, so no scale applies. Where bands share frequency or Q,
    // resetting one node resets that setting for all of them.
    for (const auto index : { node.gainParam, node.frequencyParam, node.qParam })
    {
        if (index < 0)
            continue;
        beginGesture (index);
        setParameter (index, descriptor.params[index].defaultValue);
    }
    endGestures();
    repaint();
}

void View::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto under = nodeAt (e.position);
    // The node under the pointer wins; elsewhere the wheel acts on the selected one.
    const auto target = under >= 0 ? under : selectedNode;
    if (target < 0)
        return;
    const auto q = nodes[static_cast<size_t> (target)].qParam;
    if (q < 0)
        return;

    // Closes any gestures of a running drag, so that the Q step is a complete gesture of its own.
    endGestures();
    beginGesture (q);
    // Steps are ratios: a delta of 1 doubles Q, -1 halves it, and opposite deltas cancel unless a
    // range limit cuts in.
    setParameter (q, rawValue (q) * std::pow (2.0f, wheel.deltaY));
    endGestures();
    repaint();
}

//==============================================================================
void View::paint (juce::Graphics& g)
{
    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    // Without room inside the margins only the background and texts are drawn. The order matters:
    // the spectrum lies behind the curves, and the nodes stay on top.
    if (plotHeight() > 0.0f && plotWidth() > 0.0f)
    {
        paintGrid (g);
        paintSpectrum (g);
        paintCurves (g);
        paintNodes (g);
    }
    paintTexts (g);
}

void View::paintGrid (juce::Graphics& g) const
{
    const auto bottom = plotHeight() + plotTop;
    const auto top = getMaximumFrequency();

    // The 20 kHz line only where the axis reaches it.
    g.setFont (11.0f);
    for (const int f : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        // At 44.1 kHz the axis stops short of 20 kHz, and xForFrequency() would pin that line to
        // the right edge under a wrong label.
        if (f > top)
            continue;
        const auto x = xForFrequency (f);
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.drawVerticalLine (juce::roundToInt (x), plotTop, bottom);
        g.setColour (labelColour);
        const auto labelTop = static_cast<float> (static_cast<int> (bottom) + 3);
        g.drawText (frequencyLabel (f), juce::Rectangle<float> (x - 18.0f, labelTop, 36.0f, 16.0f),
                    juce::Justification::centred, false);
    }

    // EQ gain on the left, spectrum level on the right, sharing the five lines.
    const auto right = static_cast<float> (getWidth()) - plotLeft;
    for (const int gain : { -24, -12, 0, 12, 24 })
    {
        const auto y = static_cast<int> (yForGain (static_cast<float> (gain)));
        g.setColour (juce::Colours::white.withAlpha (gain == 0 ? 0.25f : 0.08f));
        g.drawHorizontalLine (y, plotLeft, right);
        g.setColour (labelColour);
        g.drawText (juce::String (gain), 0, y - 7, 37, 14, juce::Justification::centredRight, false);
        // Maps the gain lines to spectrum levels: +24 becomes 0, 0 becomes -48 and -24 becomes -96
        // dBFS. This holds only while maxGainDb is 24 and spectrumRangeDb is 96.
        g.drawText (juce::String (2 * gain - 48), getWidth() - 38, y - 7, 35, 14,
                    juce::Justification::centredLeft, false);
    }
}

void View::paintSpectrum (juce::Graphics& g) const
{
    const auto p = plotHeight();
    const auto bottom = p + plotTop;
    const auto logRange = std::log (getMaximumFrequency() / 20.0);
    const auto binsPerHz = fftSize / sampleRate();
    const auto columns = getWidth() - 84;

    // One point per pixel column.
    juce::Path spectrum;
    spectrum.startNewSubPath (plotLeft, bottom);
    for (int j = 0; j <= columns; ++j)
    {
        // Same logarithmic spacing as xForFrequency(), so the shape lines up with the grid.
        const auto f = 20.0 * std::exp (logRange * j / columns);
        // Starting at bin 1 leaves out DC, and the upper limit keeps the index inside spectrumDb.
        const auto bin = static_cast<size_t> (std::clamp (static_cast<int> (f * binsPerHz), 1, binCount - 1));
        // Turns the level into a fraction of the plot height: -96 dB gives 0, -48 dB gives 0.5 and
        // 0 dB gives 1.
        const auto level = std::clamp ((spectrumDb[bin] + spectrumRangeDb) / spectrumRangeDb, 0.0f, 1.0f);
        spectrum.lineTo (plotLeft + static_cast<float> (j), bottom - level * p);
    }
    spectrum.lineTo (static_cast<float> (getWidth()) - plotLeft, bottom);
    spectrum.closeSubPath();
    g.setColour (spectrumColour.withAlpha (0.28f));
    g.fillPath (spectrum);
}

void View::paintCurves (juce::Graphics& g) const
{
    // The chain as the parameters are now, every second column; flat while bypassed.
    std::array<float, kMaxParameters> values {};
    for (int i = 0; i < descriptor.paramCount && i < kMaxParameters; ++i)
        values[static_cast<size_t> (i)] = rawValue (i);
    std::array<float, 4> bandGains {};
    for (int b = 0; b < 4; ++b)
        bandGains[static_cast<size_t> (b)] = processor.getBandMeter (b);

    // A missing bypass parameter counts as not bypassed.
    const bool bypassed = bypass != nullptr && bypass->load() > 0.5f;
    const auto rate = sampleRate();
    const auto logRange = std::log (getMaximumFrequency() / 20.0);
    const auto columns = getWidth() - 84;
    const int curves = productId == 17 || productId == 18 ? 2 : 1;

    for (int curve = 0; curve < curves; ++curve)
    {
        // Product 17's second curve is the response its detectors apply right now.
        const auto* gains = productId == 17 && curve == 1 ? bandGains.data() : nullptr;
        // The response is designed once per curve from this snapshot and then evaluated column by
        // column. A null gains pointer is passed for every case but product 17's second curve.
        const auto response = vornsuite::designEqualizerResponse (productId, values.data(), rate, gains, curve);
        juce::Path path;
        for (int i = 0; i <= columns; i += 2)
        {
            auto gain = 0.0f;
            if (! bypassed)
            {
                const auto f = 20.0 * std::exp (logRange * i / columns);
                const auto magnitude = std::abs (response.at (f));
                // Tiny magnitudes, below -160 dB, skip the logarithm and go to the bottom of the
                // plot, so an exact zero cannot produce minus infinity.
                gain = magnitude > 1.0e-8 ? static_cast<float> (20.0 * std::log10 (magnitude)) : -maxGainDb;
                gain = std::clamp (gain, -maxGainDb, maxGainDb);
            }
            const juce::Point<float> point (plotLeft + static_cast<float> (i), yForGain (gain));
            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        g.setColour (curveColours[curve]);
        g.strokePath (path, juce::PathStrokeType (curveThickness[curve]));
    }
}

void View::paintNodes (juce::Graphics& g) const
{
    g.setFont (10.0f);
    for (int k = 0; k < static_cast<int> (nodes.size()); ++k)
    {
        const auto centre = getNodePosition (k);
        const auto disc = juce::Rectangle<float> (nodeDiameter, nodeDiameter).withCentre (centre);
        // Steps the hue by a fixed amount per node and wraps at 1: node 6 reaches 1.02 and becomes
        // 0.02.
        const auto hue = std::fmod (0.09f + 0.155f * static_cast<float> (k), 1.0f);
        g.setColour (juce::Colour::fromHSV (hue, 0.65f, 0.98f, 1.0f));
        g.fillEllipse (disc);
        if (k == selectedNode)
        {
            g.setColour (juce::Colours::white);
            g.drawEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (centre), 1.5f);
        }
        g.setColour (juce::Colours::black);
        g.drawText (juce::String (k + 1), disc, juce::Justification::centred, false);
    }
}

void View::paintTexts (juce::Graphics& g) const
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    g.setColour (textColour);
    g.setFont (11.0f);

    // Products 17 and 18 are the ones for which paintCurves() draws two curves, so the colours
    // named here must follow curveColours.
    const char* title = productId == 17   ? "DYNAMIC EQ  /  gold: range  |  teal: active response"
                        : productId == 18 ? "MID / SIDE EQ  /  gold: mid  |  teal: side"
                                          : "SPECTRUM EQ  /  gold: filter response";
    g.drawText (title, juce::Rectangle<float> (14.0f, 5.0f, width - 28.0f, 18.0f),
                juce::Justification::centredLeft, true);

    // Products 15 and 17 share one frequency scale and one Q across their bands.
    juce::String help = "Drag nodes: gain / frequency  |  wheel: Q  |  double-click: reset   |   "
                        "FFT: stereo output, dBFS";
    // The general hint would mislead here, as a sideways drag or the wheel changes all bands and
    // only the vertical drag is per band.
    if (productId == 15 || productId == 17)
        help = juce::String ("Frequency and Q are linked across bands  |  vertical drag: individual ")
               + (productId == 15 ? "gain" : "range") + "  |  FFT: output";
    g.drawText (help, juce::Rectangle<float> (12.0f, height - 19.0f, width - 24.0f, 16.0f),
                juce::Justification::centredLeft, true);
}

} // namespace vornspectrum
