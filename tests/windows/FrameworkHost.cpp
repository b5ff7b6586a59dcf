// The framework's own VST3 hosting (juce::VST3PluginFormat) on Windows, run under Wine by
// `make windows-test` against the Windows build of the module.
//
//     vorn_windows_framework_host scan MODULE.vst3 [--product ID]
//         scans the module (Twin Choir's unless ID names another product), checks what a host lists
//         (name, vendor, version, buses) and the host parameters, then carries edited state from
//         one instance to a fresh one
//     vorn_windows_framework_host editor MODULE.vst3 [SNAPSHOT.png]
//         opens the plug-in's editor in a desktop window a few times and closes it, and checks the
//         first time that the panel is drawn (needs a display); saves that picture when asked
//
// On Windows the framework takes the DLL inside the bundle ("Contents/x86_64-win/<name>.vst3"),
// not the bundle folder. Exits 0 when every check passed, 1 with one line naming the first failure
// otherwise, and 2 on bad arguments.

#include "core/ProductCatalog.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

struct CheckFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void check (bool ok, const juce::String& what)
{
    if (! ok)
        throw CheckFailure (what.toStdString());
}

template <typename A, typename B>
void checkEqual (const A& actual, const B& expected, const juce::String& what)
{
    if (! (actual == expected))
        throw CheckFailure ((what + ": expected \"" + juce::String (expected) + "\", got \"" + juce::String (actual) + "\"")
                                .toStdString());
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    check (instance != nullptr, "the framework could not create the plug-in: " + error);
    return instance;
}

juce::PluginDescription scan (const juce::File& module)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, module.getFullPathName());
    checkEqual (found.size(), 1, "plug-ins found in " + module.getFullPathName());
    return *found[0];
}

void checkScanAndState (const juce::File& module, int productId)
{
    const auto descriptor = makeDescriptor (productId);
    const bool instrument = familyOf (productId) == ProductFamily::Instrument;
    const auto description = scan (module);
    checkEqual (description.name, "Vorn " + juce::String (descriptor.name), "name");
    checkEqual (description.manufacturerName, "Vorn Audio", "vendor");
    checkEqual (description.version, "0.4.0", "version");
    checkEqual (description.pluginFormatName, "VST3", "format");
    check (description.isInstrument == instrument, instrument ? "not listed as an instrument" : "listed as an instrument");
    checkEqual (description.numInputChannels, instrument ? 0 : 2, "input channels");
    checkEqual (description.numOutputChannels, 2, "output channels");

    auto plugin = load (description);
    const auto& params = plugin->getParameters();
    const int count = descriptor.paramCount;
    // The catalog's labels in catalog order, the bypass after them; an instrument's module adds
    // the framework's stand-ins for MIDI controllers (16 channels of 130), through which a VST3
    // host delivers the sustain pedal, wheels and pitch bend.
    const int controllerStandIns = instrument ? 16 * 130 : 0;
    checkEqual (params.size(), count + 1 + controllerStandIns, "parameter count");
    for (int i = 0; i <= count; ++i)
        checkEqual (params[i]->getName (100), i < count ? descriptor.params[i].label : "Bypass",
                    "name of parameter " + juce::String (i));
    for (int i = count + 1; i < params.size(); ++i)
        check (params[i]->getName (100).startsWith ("MIDI CC "), "parameter " + juce::String (i) + " is no MIDI controller");
    check (plugin->getBypassParameter() == params[count], "the last parameter is not the bypass switch");
    checkEqual (plugin->getMainBusNumInputChannels(), instrument ? 0 : 2, "main input bus channels");
    checkEqual (plugin->getMainBusNumOutputChannels(), 2, "main output bus channels");

    // Edited values go out in the state and come back in a fresh instance, which starts from the
    // defaults, so every value that differs there proves the restore.
    const float edited[] = { 0.75f, 1.0f, 0.25f, 0.9f, 1.0f, 0.3f, 0.1f };
    const int editedCount = std::min (count, 7);
    for (int i = 0; i < editedCount; ++i)
        params[i]->setValueNotifyingHost (edited[i]);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    check (state.getSize() > 0, "the plug-in wrote no state");

    auto restored = load (description);
    const auto& fresh = restored->getParameters();
    int differing = 0;
    for (int i = 0; i < editedCount; ++i)
        differing += std::abs (fresh[i]->getValue() - params[i]->getValue()) > 1.0e-3f ? 1 : 0;
    check (differing >= (editedCount + 1) / 2, "a fresh instance already has most of the edited values");

    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    for (int i = 0; i < editedCount; ++i)
        check (std::abs (fresh[i]->getValue() - params[i]->getValue()) <= 1.0e-3f,
               "parameter " + juce::String (i) + " after restoring the state: expected "
                   + juce::String (params[i]->getValue()) + ", got " + juce::String (fresh[i]->getValue()));

    // And the restored instance hands the host back the very bytes it was given.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    check (again == state, "the restored state differs from the saved one (" + juce::String ((int) state.getSize())
                               + " bytes saved, " + juce::String ((int) again.getSize()) + " bytes now)");

    std::cout << "scan: identity, " << count + 1 << " parameters and state restore as expected\n";
}

// What the screen shows inside the window, read back through GDI as any Windows screen grabber
// does: the plug-in draws into its own child window, which a snapshot of the host's component
// would leave out.
juce::Image grabFromScreen (juce::Component& window)
{
    auto* peer = window.getPeer();
    check (peer != nullptr, "the editor window has no native window");
    auto* hwnd = static_cast<HWND> (peer->getNativeHandle());
    RECT client {};
    check (GetClientRect (hwnd, &client) != 0, "GetClientRect failed");
    POINT origin { 0, 0 };
    ClientToScreen (hwnd, &origin);
    const int width = client.right - client.left, height = client.bottom - client.top;
    check (width > 0 && height > 0, "the editor window has no area");

    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    HBITMAP bitmap = CreateCompatibleBitmap (screen, width, height);
    auto* previous = SelectObject (memory, bitmap);
    const bool copied = BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0;
    SelectObject (memory, previous);

    juce::Image image (juce::Image::ARGB, width, height, false);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<juce::uint32> pixels (static_cast<size_t> (width * height));
    const bool read = copied
                      && GetDIBits (memory, bitmap, 0, static_cast<UINT> (height), pixels.data(), &info, DIB_RGB_COLORS) == height;
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    check (read, "could not read the editor's pixels back from the screen");

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[static_cast<size_t> (y * width + x)] | 0xff000000u));
    return image;
}

// The panel really is drawn: the screen shows many colours in the window, not one fill. Saved as
// PNG when asked, for a person to look at.
void checkPainted (juce::Component& window, const juce::File& snapshot)
{
    const auto image = grabFromScreen (window);
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());

    if (snapshot != juce::File())
    {
        snapshot.deleteFile();
        juce::FileOutputStream out (snapshot);
        juce::PNGImageFormat png;
        check (out.openedOk() && png.writeImageToStream (image, out), "cannot write " + snapshot.getFullPathName());
    }
    check (colours.size() >= 50, "the editor window shows only " + juce::String ((int) colours.size()) + " colours");
}

void checkEditor (const juce::File& module, const juce::File& snapshot)
{
    auto plugin = load (scan (module));
    check (plugin->hasEditor(), "the plug-in has no editor");
    plugin->prepareToPlay (48000.0, 512);

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
        check (window != nullptr, "no editor in round " + juce::String (round));
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (round == 0 ? 1000 : 200);
        check (window->isOnDesktop() && window->isShowing(), "the editor is not showing in round " + juce::String (round));
        checkEqual (window->getWidth(), 1100, "editor width");
        checkEqual (window->getHeight(), 797, "editor height");
        if (round == 0)
            checkPainted (*window, snapshot);
        window.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
    plugin->releaseResources();
    std::cout << "editor: opened and closed three times at 1100 x 797\n";
}

} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args (argv + 1, argc - 1);
    // --product ID: the module is that product's (Twin Choir's, 51, unless given).
    int productId = 51;
    if (const int at = args.indexOf ("--product"); at >= 1 && at + 1 < args.size())
    {
        productId = args[at + 1].getIntValue();
        args.removeRange (at, 2);
    }
    if (productId < 2 || productId > 62)
        return 2;
    if (! ((args.size() == 2 && args[0] == "scan") || ((args.size() == 2 || args.size() == 3) && args[0] == "editor")))
    {
        std::cerr << "usage: vorn_windows_framework_host scan MODULE [--product ID] | editor MODULE [SNAPSHOT.png]\n";
        return 2;
    }
    const auto module = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    juce::ScopedJuceInitialiser_GUI framework;
    try
    {
        if (args[0] == "scan")
            checkScanAndState (module, productId);
        else
            checkEditor (module, args.size() == 3 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[2])
                                                  : juce::File());
    }
    catch (const CheckFailure& failure)
    {
        std::cerr << "FAILED: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
