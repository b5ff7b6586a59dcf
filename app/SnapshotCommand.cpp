/*
 * Draws plug-in editors off screen, either to save them as PNG files or to time their repaints.
 * Both commands check their options, start JUCE's GUI and have openWithTestSignal run sound
 * through a processor and hand back its editor. A snapshot then resizes that editor, ticks its
 * timer by hand and saves the picture through writePng. The bench leaves the editor at its opening
 * size and times several kinds of drawing into one shared image.
 */
#include "app/SnapshotCommand.h"

#include "app/CatalogCommands.h"
#include "app/HostDisplay.h"
#include "app/MidiRendering.h"
#include "app/RenderCommands.h"
#include "core/Processor.h"
#include "editor/Editor.h"
#include "editor/PanelArtwork.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace vorntool
{
namespace
{

// Opens the product's editor with something to show. Effects get two seconds of the tool's sung
// tone first, so the meters, the waveform screen and the pitch products have something to show.
// Instruments, which have no input, play a held C major chord once the editor is open, so their
// keyboard shows it down as it shows any host's notes.
std::unique_ptr<juce::AudioProcessorEditor> openWithTestSignal (Processor& processor)
{
    constexpr double rate = 48000.0;
    const int length = static_cast<int> (2.0 * rate);

    // A processor without input channels counts as an instrument and takes the path after this
    // block.
    if (processor.getTotalNumInputChannels() > 0)
    {
        // Four pitches fit in the two seconds, one per half second: about 220, 233, 247 and 262
        // Hz.
        auto audio = sungTone (length, rate);
        renderBuffer (processor, audio, rate, 512, false);
        // The caller owns the editor and must destroy it before the processor it belongs to.
        return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    constexpr juce::uint8 velocity = 100;
    std::vector<TimedMidi> events;
    // All three notes start at sample 0 and no note-off follows, so C, E and G are still held when
    // the render ends.
    for (const int note : { 60, 64, 67 })
        events.push_back ({ 0, juce::MidiMessage::noteOn (1, note, velocity) });

    juce::AudioBuffer<float> audio (2, length);
    // A new AudioBuffer holds undefined samples, so it is silenced before the instrument renders
    // into it.
    audio.clear();
    renderInstrument (processor, audio, events, rate, 512);
    processor.showPlayedNotesOnKeyboard();
    return editor;
}

void writePng (const juce::Image& image, const juce::File& target)
{
    // A directory that already exists counts as success.
    if (! target.getParentDirectory().createDirectory())
        usageError ("snapshot", "cannot create '" + target.getParentDirectory().getFullPathName() + "'");
    // Through a temporary file, so a failed write never leaves half a picture behind.
    juce::TemporaryFile temporary (target);
    {
        // The enclosing braces close the stream before the swap below: its buffered bytes must be
        // written out first, and Windows may refuse to move a file that is still open.
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            usageError ("snapshot", "cannot write '" + target.getFullPathName() + "'");
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        usageError ("snapshot", "cannot write '" + target.getFullPathName() + "'");
}

// Best time of several runs of `paints` calls, in milliseconds per call.
template <typename Paint>
double millisecondsPerPaint (int paints, Paint&& paint)
{
    // Starts far above a plausible time, so the first run replaces it. The minimum is kept because
    // other work on the machine slows a run down and would distort an average.
    double best = 1e9;
    for (int run = 0; run < 5; ++run)
    {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < paints; ++i)
            paint();
        // The whole run is divided by its number of calls: 40 paints in 80 ms count as 2 ms each.
        best = std::min (best, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count() / paints);
    }
    return best;
}

} // namespace

juce::Image snapshotPanel (int productId, int width)
{
    // Declared before the editor, so it is destroyed after it.
    Processor processor (productId);
    const auto editor = openWithTestSignal (processor);
    // Throws std::bad_cast if the processor's editor is of another class.
    auto& panel = dynamic_cast<Editor&> (*editor);
    // Truncated like the window's own limits, so 1650 wide stays within them.
    panel.setSize (width, width * panel.getDesignHeight() / Editor::designWidth);
    // A second of the editor's refresh, so the smoothed gain reduction has settled.
    for (int tick = 0; tick < 30; ++tick)
        panel.timerCallback();
    // At scale 1 each unit of the panel becomes one pixel, so the picture has the panel's own
    // size.
    return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
}

void runPaintBench (const juce::ArgumentList& args)
{
    // Zero means no product was given, which is tested once the loop is done.
    int productId = 0;
    for (int i = 1; i < args.size(); ++i)
    {
        juce::String value;
        if (optionWithValue (args, i, "--product", "bench", value))
            productId = parseProductId (value);
        else if (args[i].text != "--paint")
            usageError ("bench", "--paint takes only --product ID, got '" + args[i].text + "'");
    }
    if (productId == 0)
        usageError ("bench", "missing --product ID");

    ignoreXErrorsLikeAHost();
    // Has to outlive the processor, editor and images below, so it is declared ahead of them.
    const juce::ScopedJuceInitialiser_GUI gui;
    Processor processor (productId);
    const auto editor = openWithTestSignal (processor);
    auto& panel = dynamic_cast<Editor&> (*editor);
    const auto designHeight = panel.getDesignHeight();

    // The software renderer, as the window uses it, into an image of the window's size.
    juce::Image target (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    // The timings below share this context and paint over what earlier calls left, without
    // clearing the image in between.
    juce::Graphics g (target);
    constexpr int paints = 40;
    // Includes the child components, while the direct paint call below draws the panel alone.
    const auto whole = millisecondsPerPaint (paints, [&] { panel.paintEntireComponent (g, true); });
    const auto artwork = millisecondsPerPaint (paints, [&] { panel.paint (g); });
    juce::Image texture;
    // One call per run, since each builds a complete texture. The five runs assign the same
    // variable and the last result is what the baseline draws, so this has to come before it.
    const auto textureRender = millisecondsPerPaint (1, [&]
    {
        texture = makePanelTexture (Editor::designWidth, designHeight,
                                    juce::Colour (processor.getDescriptor().accentColour), productId * 1249);
    });
    // Baseline: the least any repaint does, drawing the panel texture rendered once.
    const auto blit = millisecondsPerPaint (paints, [&] { g.drawImageAt (texture, 0, 0); });

    const auto ms = [] (double value) { return juce::String (value, 3) + " ms"; };
    // About 33.3 ms, so a whole-window paint of 5 ms is reported as 15.0 % of a frame.
    constexpr double frameMs = 1000.0 / 30.0;
    std::cout << "product        " << productId << " " << processor.getDescriptor().name << ", window "
              << panel.getWidth() << " x " << panel.getHeight() << ", best of 5 runs of " << paints << " paints\n"
              << "whole window   " << ms (whole) << " per paint (" << juce::String (100.0 * whole / frameMs, 1)
              << " % of a frame at 30 Hz), " << juce::String (whole / std::max (blit, 1e-9), 1) << "x the baseline\n"
              << "panel artwork  " << ms (artwork) << " (texture, cheeks, screws, header, sections, display, meters)\n"
              << "baseline       " << ms (blit) << " (drawing the prepared texture alone)\n"
              << "texture        " << ms (textureRender) << " to render once, when the editor opens" << std::endl;
}

void runSnapshot (const juce::ArgumentList& args)
{
    int productId = 0;
    int width = Editor::designWidth;
    bool all = false;
    juce::StringArray positional;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& text = args[i].text;
        juce::String value;
        if (optionWithValue (args, i, "--product", "snapshot", value))
            productId = parseProductId (value);
        else if (optionWithValue (args, i, "--width", "snapshot", value))
        {
            width = value.getIntValue();
            // getIntValue ignores trailing text, so "1200px" reads as 1200. Turning the number
            // back into text and comparing it with the input rejects that, and "01200" too.
            if (width < 990 || width > 1650 || juce::String (width) != value.trim())
                usageError ("snapshot", "--width takes a whole number from 990 to 1650 (the window's limits), got '" + value + "'");
        }
        else if (text == "--all")
            all = true;
        else if (args[i].isOption())
            usageError ("snapshot", "unknown option '" + text + "' (see vorn snapshot --help)");
        else
            positional.add (text);
    }
    if (positional.size() != 1)
        usageError ("snapshot", all ? "--all takes one output directory" : "missing OUT.png (see vorn snapshot --help)");
    // Refuses both options together as well as neither: --all with product 7 compares true with
    // true, and no option at all compares false with false.
    if (all == (productId != 0))
        usageError ("snapshot", "give either --product ID or --all");

    ignoreXErrorsLikeAHost();
    const juce::ScopedJuceInitialiser_GUI gui;
    // A relative path starts at the working directory. It names the PNG itself for one product,
    // but the output directory with --all.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    if (! all)
    {
        writePng (snapshotPanel (productId, width), target);
        std::cout << "Wrote " << target.getFullPathName() << std::endl;
        return;
    }

    // Every product gets a fresh processor and editor. Ids are padded to two digits, so product 7
    // goes to vorn-07.png and the names sort in id order.
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        const auto file = target.getChildFile ("vorn-" + juce::String (id).paddedLeft ('0', 2) + ".png");
        writePng (snapshotPanel (id, width), file);
        std::cout << "Wrote " << file.getFullPathName() << std::endl;
    }
}

} // namespace vorntool
