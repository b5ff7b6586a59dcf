// The editor as a user and a host meet it: window size and limits, where every control sits,
// what the controls do to the parameters, file choosers that outlive their editor, and the
// editor coming and going while audio runs.

#include "app/HostDisplay.h"
#include "core/Processor.h"
#include "editor/Editor.h"
#include "editor/PanelLayout.h"
#include "tests/support/ParameterEvents.h"
#include "tests/support/ProbeEngine.h"
#include "tests/support/ProcessorTesting.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{

// SetUpTestSuite runs once, before the first test, while gui is made anew for each one. The
// editors and processors are locals of the test bodies and so are gone before JUCE shuts down.
class EditorTest : public ::testing::Test
{
protected:
    // Some tests put windows on the desktop; the test is their host.
    static void SetUpTestSuite() { ignoreXErrorsLikeAHost(); }
    juce::ScopedJuceInitialiser_GUI gui;
};

// The processor's editor, owned by the caller; null if there is none or it is another kind, so
// every caller asserts on it before use.
std::unique_ptr<Editor> openEditor (Processor& p)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    // An editor of another kind stays with the first pointer, which deletes it on return.
    if (auto* ours = dynamic_cast<Editor*> (editor.get()))
    {
        // The first pointer lets go before the second takes over, so the editor never has two
        // owners.
        editor.release();
        return std::unique_ptr<Editor> (ours);
    }
    return {};
}

// Position and size are each cut to whole pixels on their own. A height of 28 in a 797-unit design
// shown 1195 pixels high is 28 * 1195 / 797 = 41.98 and becomes 41; rounding to nearest would give
// 42 and fail the comparisons.
juce::Rectangle<int> scaledRect (const PanelRect& r, float sx, float sy)
{
    return { static_cast<int> (static_cast<float> (r.x) * sx), static_cast<int> (static_cast<float> (r.y) * sy),
             static_cast<int> (static_cast<float> (r.width) * sx), static_cast<int> (static_cast<float> (r.height) * sy) };
}

// The press and the current position are both the centre and the drag flag is false, so the event
// is a click on the spot. Tests that drag derive a moved event from it, which keeps the original
// press position.
juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods, int clicks)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, centre, now, clicks, false };
}

} // namespace

//==============================================================================
TEST_F (EditorTest, OpensAtDesignSizeAndResizesOnlyWithinLimitsKeepingItsRatio)
{
    Processor p (51);
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 797);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 0.9 and 1.5 times the design size, cut to whole pixels: 0.9 * 797 = 717.3
    // gives 717, and 1.5 * 797 = 1195.5 gives 1195.
    EXPECT_EQ (constrainer->getMinimumWidth(), 990);
    EXPECT_EQ (constrainer->getMinimumHeight(), 717);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1650);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1195);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1100.0 / 797.0);

    // Requests as a host or the corner resizer would make them, dragging the bottom-right corner.
    struct Case
    {
        int width, height;
    };
    // The requests are one too large, one too small, two with the wrong ratio and one already at
    // the upper limit.
    for (const auto request : { Case { 5000, 5000 }, Case { 10, 10 }, Case { 1320, 797 }, Case { 1100, 1000 }, Case { 1650, 1195 } })
    {
        juce::Rectangle<int> bounds (0, 0, request.width, request.height);
        // checkBounds corrects the rectangle in place. The four flags stand for top, left, bottom
        // and right, so the top-left corner stays put while the other two edges move.
        constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);
        const auto context = ::testing::Message() << request.width << " x " << request.height << " -> "
                                                  << bounds.getWidth() << " x " << bounds.getHeight();
        EXPECT_GE (bounds.getWidth(), 990) << context;
        EXPECT_LE (bounds.getWidth(), 1650) << context;
        EXPECT_GE (bounds.getHeight(), 717) << context;
        EXPECT_LE (bounds.getHeight(), 1195) << context;
        // Whole pixels cannot keep the ratio exactly: a width of 1650 asks for a height of 1195.5
        // but the limit is 1195, so a difference of up to one pixel is allowed.
        EXPECT_NEAR (bounds.getWidth() * 797.0 / 1100.0, bounds.getHeight(), 1.0) << context;
    }
}

TEST_F (EditorTest, EveryControlSitsAtItsScaledLayoutRectangleForEveryProduct)
{
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        Processor p (id);
        auto editor = openEditor (p);
        ASSERT_NE (editor, nullptr);
        const auto& d = p.getDescriptor();
        const auto layout = buildPanelLayout (id, d);
        // The design height differs between products, so it is read from the editor and checked
        // against the layout before any rectangle is scaled with it.
        const int designHeight = editor->getDesignHeight();
        ASSERT_EQ (designHeight, designHeightFor (id, layout)) << id;
        ASSERT_EQ (editor->getKnobCount(), d.paramCount) << id;

        // One editor goes through all three widths. A layout that rescaled the current bounds
        // instead of the design rectangles would gather rounding errors on the way from 1650 down
        // to 990 and miss its places.
        for (const auto width : { 1100, 1650, 990 })
        {
            const int height = static_cast<int> (width * designHeight / 1100.0);
            editor->setSize (width, height);
            const auto sx = static_cast<float> (width) / 1100.0f;
            // Taken from the height after it was cut to whole pixels, so it can differ slightly
            // from sx: 1195 / 797 is 1.4994 where sx is 1.5.
            const auto sy = static_cast<float> (height) / static_cast<float> (designHeight);
            for (int i = 0; i < d.paramCount; ++i)
            {
                EXPECT_EQ (editor->getKnob (i).getBounds(), scaledRect (layout.knob[i], sx, sy)) << id << " knob " << i << " at " << width;
                EXPECT_EQ (editor->getKnobLabel (i).getBounds(), scaledRect (layout.label[i], sx, sy)) << id << " caption " << i;
            }
            EXPECT_EQ (editor->getBypassButton().getBounds(), scaledRect ({ 905, 79, 130, 28 }, sx, sy)) << id;
            EXPECT_EQ (editor->getDefaultButton().getBounds(), scaledRect ({ 940, 35, 95, 28 }, sx, sy)) << id;
            if (auto* keyboard = editor->getKeyboard())
            {
                // Placed from the bottom edge, since the design height varies: it starts 105 units
                // up and is 75 high, which leaves 30 units below it.
                EXPECT_EQ (keyboard->getBounds(), scaledRect ({ 50, designHeight - 105, 1000, 75 }, sx, sy)) << id;
            }
        }
    }
}

TEST_F (EditorTest, ControlsFollowTheCatalog)
{
    // Product 51: seven rotary knobs with their captions in dark panel text, value boxes that show
    // the parameter's text and unit, and a reset to the catalog default.
    Processor p (51);
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    const auto& d = p.getDescriptor();
    for (int i = 0; i < d.paramCount; ++i)
    {
        auto& knob = editor->getKnob (i);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << i;
        EXPECT_EQ (knob.getName(), juce::String (d.params[i].label));
        EXPECT_EQ (knob.getTooltip(), juce::String (d.params[i].label) + ": Shift-drag for fine control; double-click resets; type in the value box.");
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        // The catalog holds the default in single precision and it passes through the parameter's
        // range, so it is compared with a small tolerance.
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), d.params[i].defaultValue, 1e-4);
        EXPECT_EQ (editor->getKnobLabel (i).getText(), juce::String (d.params[i].label));
        EXPECT_EQ (editor->getKnobLabel (i).findColour (juce::Label::textColourId), juce::Colour (0xff1c2524));
    }
    EXPECT_EQ (editor->getKnob (2).getTextFromValue (4.0), "4.000 st");
    EXPECT_EQ (editor->getKnob (5).getTextFromValue (-6.5), "-6.500 dB");
    // Three decimals, a space, then the unit. A parameter without a unit keeps the space, so the
    // trailing blank in the expected text is intended.
    EXPECT_EQ (editor->getKnob (4).getTextFromValue (0.7), "0.700 ");
    EXPECT_EQ (editor->getBypassButton().findColour (juce::ToggleButton::textColourId), juce::Colour (0xff1c2524));

    // Faders where the panel has them, and ivory captions on a dark panel.
    Processor eq (16);
    auto eqEditor = openEditor (eq);
    ASSERT_NE (eqEditor, nullptr);
    // Parameters 0 to 12 are faders on this product and those after them are rotary, so the test
    // pins the place where the style changes.
    for (int i = 0; i < eq.getDescriptor().paramCount; ++i)
        EXPECT_EQ (eqEditor->getKnob (i).getSliderStyle(),
                   i <= 12 ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag) << i;
    EXPECT_EQ (eqEditor->getKnobLabel (0).findColour (juce::Label::textColourId), juce::Colour (0xfffffff0));
}

TEST_F (EditorTest, LoadIrIsShownOnTheCabinetOnly)
{
    for (const int id : { 51, 52, 53, 54, 2, 57 })
    {
        Processor p (id);
        auto editor = openEditor (p);
        ASSERT_NE (editor, nullptr);
        auto& loadIr = editor->getLoadIrButton();
        // isVisible() reports only the button's own flag, so the parent is checked as well: a
        // button that was never added to the editor does not count as shown.
        const bool shown = loadIr.getParentComponent() == editor.get() && loadIr.isVisible();
        EXPECT_EQ (shown, id == 53) << id;
        // Naming the base pointer type lets one loop hold the buttons whatever their own classes
        // are.
        for (auto* button : std::initializer_list<juce::Component*> { &editor->getSaveButton(), &editor->getLoadButton(),
                                                                       &editor->getDefaultButton(), &editor->getBypassButton() })
            EXPECT_TRUE (button->isVisible() && button->getParentComponent() == editor.get()) << id;
        EXPECT_EQ (editor->getKeyboard() != nullptr, id >= 55) << id;
    }
}

TEST_F (EditorTest, DoubleClickAndAltClickReturnToTheDefaultAndTellTheHost)
{
    Processor p (51);
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    // Knobs are numbered like the catalog's parameters: knob 2 drives interval1, and the gesture
    // expected below carries the same index.
    auto& voice1 = editor->getKnob (2);

    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        int clicks;
    };
    for (const auto& c : { Case { "double-click", juce::ModifierKeys::leftButtonModifier, 2 },
                           Case { "alt-click", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 1 } })
    {
        // Moves the value well away from its default of 4, so that the reset has something to
        // change.
        setValue (p, "interval1", -9.0f);
        ASSERT_EQ (valueOf (p, "interval1"), -9.0f);

        // Made after the value was moved, and anew for each case, so its list holds only what the
        // click causes.
        ParameterEvents host (p);
        const auto event = mouseEventOn (voice1, c.mods, c.clicks);
        // JUCE delivers a double-click through a handler of its own, while the alt-click is
        // recognised in the ordinary press, so the two cases take different routes to the same
        // result.
        if (c.clicks == 2)
            voice1.mouseDoubleClick (event);
        else
        {
            voice1.mouseDown (event);
            voice1.mouseUp (event);
        }
        EXPECT_FLOAT_EQ (valueOf (p, "interval1"), 4.0f) << c.what;
        EXPECT_EQ (host.events, oneGesture (2)) << c.what;
    }

    // A plain click leaves the value where it is.
    setValue (p, "interval1", -9.0f);
    // Press and release are at the same point, so there is no drag distance to turn into a change,
    // and without the alt key there is no reset.
    const auto plain = mouseEventOn (voice1, juce::ModifierKeys::leftButtonModifier, 1);
    voice1.mouseDown (plain);
    voice1.mouseUp (plain);
    EXPECT_EQ (valueOf (p, "interval1"), -9.0f);
}

TEST_F (EditorTest, ShiftDragIsFourTimesFiner)
{
    Processor p (51);
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    for (const int index : { 4, 6 }) // spread and mix, both 0 to 1
    {
        auto& knob = editor->getKnob (index);
        // Sets the same start value before each drag and returns only the change, so results can
        // be compared. Up is towards smaller y, hence the minus sign. Starting at 0.2 leaves room
        // above, since a drag that ran into the maximum of 1 would spoil the ratio.
        const auto dragUp = [&] (juce::ModifierKeys mods, float pixels)
        {
            knob.setValue (0.2, juce::sendNotificationSync);
            const auto down = mouseEventOn (knob, mods, 1);
            knob.mouseDown (down);
            knob.mouseDrag (down.withNewPosition (down.position.translated (0.0f, -pixels)));
            knob.mouseUp (down.withNewPosition (down.position.translated (0.0f, -pixels)));
            return knob.getValue() - 0.2;
        };
        const auto plain = dragUp (juce::ModifierKeys::leftButtonModifier, 100.0f);
        const auto fine = dragUp (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier), 100.0f);
        // Without this check a drag with no effect would pass the next one, since 0 * 4 equals 0.
        EXPECT_GT (plain, 0.1) << index;
        EXPECT_NEAR (fine * 4.0, plain, 0.01) << index;
        // The next plain drag is back to normal.
        EXPECT_NEAR (dragUp (juce::ModifierKeys::leftButtonModifier, 100.0f), plain, 1e-6) << index;
    }
}

TEST_F (EditorTest, DefaultButtonResetsEveryCatalogParameterInItsOwnGestureAndKeepsBypass)
{
    Processor p (51);
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    const auto& d = p.getDescriptor();
    // Puts the parameters at their maximum, so that a reset that skipped one whose default is
    // lower would show.
    for (int k = 0; k < d.paramCount; ++k)
        setValue (p, d.params[k].id, d.params[k].maximum);
    setValue (p, "bypass", 1.0f);
    // The change was made on the processor, not by clicking, so this also checks that the button
    // follows its parameter.
    EXPECT_TRUE (editor->getBypassButton().getToggleState());

    ParameterEvents host (p);
    // triggerClick() only posts a message. Without running the message loop on the next line, the
    // checks would see the old values.
    editor->getDefaultButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // The whole event list is compared, so a missing, merged, reordered or additional gesture
    // fails, even if the final values are right.
    EXPECT_EQ (host.events, gesturesInOrder (d.paramCount));
    for (int k = 0; k < d.paramCount; ++k)
    {
        EXPECT_NEAR (valueOf (p, d.params[k].id), d.params[k].defaultValue, 1e-4f) << d.params[k].id;
        // The knob is checked besides the parameter, because the window has to follow the reset
        // too.
        EXPECT_NEAR (editor->getKnob (k).getValue(), d.params[k].defaultValue, 1e-4) << d.params[k].id;
    }
    EXPECT_EQ (valueOf (p, "bypass"), 1.0f);
    EXPECT_TRUE (editor->getBypassButton().getToggleState());
}

TEST_F (EditorTest, ChooserResultsReachTheProcessorOnlyWhileTheEditorLives)
{
    // Declared first so that the folder outlives the processor, the editor and the handlers that
    // use files in it.
    TempFolder folder;
    Processor p (51);
    Messages messages (p);
    setValue (p, "key", 7.0f);
    const auto preset = folder.dir.getChildFile ("g.vornpreset");
    p.savePresetFile (preset);
    ASSERT_TRUE (preset.existsAsFile());
    // The preset holds 7 and the processor now holds 2, so the value tells whether the file was
    // loaded.
    setValue (p, "key", 2.0f);

    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    // The handlers are what a chooser calls with its result, mode 0 for loading and 1 for saving.
    // They are kept as objects of their own here so they can be called after the editor is gone.
    auto load = editor->chooserResultHandler (0);
    auto save = editor->chooserResultHandler (1);

    // Cancelled: the chooser hands back no file.
    load (juce::File());
    save (juce::File());
    EXPECT_EQ (valueOf (p, "key"), 2.0f);
    EXPECT_TRUE (messages.titles.isEmpty());

    // A result while the editor is open goes to the processor ...
    load (preset);
    EXPECT_NEAR (valueOf (p, "key"), 7.0f, 1e-4f);
    // The name is given without an extension; the file must appear as saved.vornpreset.
    save (folder.dir.getChildFile ("saved"));
    EXPECT_TRUE (folder.dir.getChildFile ("saved.vornpreset").existsAsFile());

    // ... and one arriving after the editor closed does nothing at all.
    setValue (p, "key", 2.0f);
    // Destroys the editor while both handlers still exist. Had they used it without first checking
    // that it lives, the calls below would reach a deleted object.
    editor.reset();
    load (preset);
    save (folder.dir.getChildFile ("late"));
    // A load that went through would have put back the 7 from the preset.
    EXPECT_EQ (valueOf (p, "key"), 2.0f);
    EXPECT_FALSE (folder.dir.getChildFile ("late.vornpreset").exists());
    EXPECT_TRUE (messages.titles.isEmpty());
}

TEST_F (EditorTest, CancellingARealChooserChangesNothing)
{
    // Without a platform dialog the framework shows its own modal chooser on the desktop (which
    // is why this test runs under a display). Dismiss it as the user would.
    Processor p (51);
    Messages messages (p);
    setValue (p, "key", 5.0f);
    // The complete state as text, so a change to any stored value would show in the comparisons
    // below, not just one to the key.
    const auto before = p.buildStateTree().toXmlString();
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);

    for (const int mode : { 0, 1 })
    {
        editor->dialog (mode);
        ASSERT_NE (editor->getChooser(), nullptr);
        // The chooser opens without blocking, so the loop runs for a moment to let it appear.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        if (! juce::FileChooser::isPlatformDialogAvailable())
        {
            // Index 0 is the front-most modal component. If none is open it is null, the cast
            // gives null too, and the ASSERT ends the test before the pointer is used.
            auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
            ASSERT_NE (dynamic_cast<juce::FileChooserDialogBox*> (modal), nullptr) << mode;
            modal->exitModalState (0);
            // The end of a modal state is reported through the message loop. It has to run here so
            // that the cancelled result arrives before the next chooser opens or the state is
            // compared.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }
    }
    EXPECT_EQ (p.buildStateTree().toXmlString(), before);
    EXPECT_TRUE (messages.titles.isEmpty());

    // An editor closed while its chooser is still open takes the chooser with it.
    editor->dialog (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // A chooser left behind would still be modal and block input to other windows, although its
    // owner is gone.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (p.buildStateTree().toXmlString(), before);
}

TEST_F (EditorTest, TimerSmoothsTheGainReduction)
{
    Processor p (51);
    // The processor takes ownership; the plain pointer is kept only to set the next reading, and
    // stays valid while the processor holds this engine.
    auto* engine = new ProbeEngine (0, 0.0f, true);
    p.setEngineForTesting (std::unique_ptr<vornsuite::Engine> (engine));
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    // The new reading reaches the editor only by way of a processed block, so each change of the
    // value is followed by one.
    const auto process = [&] (float reductionDb)
    {
        engine->reduction = reductionDb;
        block.clear();
        p.processBlock (block, midi);
    };

    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    process (10.0f);
    // Called by hand. The message loop does not run in this test, so the real timer cannot add a
    // step of its own and the values are exact.
    editor->timerCallback();
    // Each tick covers a fifth of the remaining distance: 0 + 0.2 * 10 = 2.0, then 2.0 + 0.2 * (10
    // - 2.0) = 3.6.
    EXPECT_FLOAT_EQ (editor->getSmoothedReduction(), 2.0f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getSmoothedReduction(), 3.6f);

    // A non-finite reading must not stick: the next good one is followed again.
    process (std::numeric_limits<float>::quiet_NaN());
    editor->timerCallback();
    EXPECT_TRUE (std::isfinite (editor->getSmoothedReduction()));
    process (10.0f);
    // Each tick leaves 0.8 of the gap, so even a gap of 10 would shrink to about 2e-9 after 100
    // ticks. A NaN kept in the smoothed value would survive all of them.
    for (int i = 0; i < 100; ++i)
        editor->timerCallback();
    EXPECT_NEAR (editor->getSmoothedReduction(), 10.0f, 1e-3f);
}

TEST_F (EditorTest, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    Processor p (51);
    p.prepareToPlay (48000.0, 256);
    // Both are shared by the two threads, hence atomic, and are declared before the thread because
    // it uses them by reference.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        // The buffers belong to the audio thread alone, so the processor is the only object both
        // threads work on.
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        float phase = 0.0f;
        while (running.load())
        {
            // The phase runs on from block to block, which keeps the sine unbroken. A step of
            // 0.0577 at 48 kHz is about 441 Hz.
            for (int i = 0; i < 256; ++i, phase += 0.0577f)
            {
                const auto sample = 0.5f * std::sin (phase);
                block.setSample (0, i, sample);
                block.setSample (1, i, sample);
            }
            p.processBlock (block, midi);
            blocks.fetch_add (1);
        }
    });

    for (int round = 0; round < 50; ++round)
    {
        auto editor = openEditor (p);
        if (editor == nullptr)
        {
            // Not an ASSERT: the audio thread has to be stopped and joined first.
            ADD_FAILURE() << "no editor in round " << round;
            break;
        }
        editor->timerCallback();
        // A full paint, reading meters and the waveform ring while the audio thread writes them.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (image.getWidth(), 1100);
        // Changes a parameter while the editor is open and audio runs, stepping from 0.0 to 0.9
        // and round again; round 37 gives 0.7.
        setValue (p, "spread", static_cast<float> (round % 10) / 10.0f);
        editor.reset();
        // createEditorIfNeeded() hands back an editor that is still registered, so the processor
        // must have forgotten this one before the next round asks.
        EXPECT_EQ (p.getActiveEditor(), nullptr);
    }
    // The flag has to be cleared before join(), which would otherwise wait forever, and the join
    // has to come before the end of the test, because destroying a thread that is still joinable
    // ends the program.
    running = false;
    audio.join();
    // Without at least one processed block the rounds above would not have run against any audio.
    EXPECT_GT (blocks.load(), 0);
}
