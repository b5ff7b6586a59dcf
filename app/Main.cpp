// vorn: the suite's command-line tool. Every failure is one line on stderr and exit code 2.

#include "app/CatalogCommands.h"
#include "app/RenderCommands.h"
#include "app/SnapshotCommand.h"

#include <iostream>

namespace
{

using juce::ArgumentList;
using juce::ConsoleApplication;

// Compared as plain text: the framework's short-option matching also takes "-1" for "-h",
// which would turn a negative value into a help request.
bool wantsHelp (const ArgumentList& args)
{
    // Starts at 1 because index 0 is the command word. The whole text must match, but at any later
    // position, so "--help" counts even where the value of another option would stand.
    for (int i = 1; i < args.size(); ++i)
        if (args[i].text == "--help" || args[i].text == "-h")
            return true;
    return false;
}

// Refuses any argument after the command word that the command does not know, so a typo never
// silently does something else. Returns the positional arguments.
juce::StringArray checkArguments (const ArgumentList& args, const juce::StringArray& flags,
                                  int maxPositional)
{
    juce::StringArray positional;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // A leading dash makes an option, so "vorn layout -1" is refused as an unknown option and
        // never gets as far as the product ID check.
        if (arg.isOption())
        {
            // The whole text is looked up, case included, so only bare flags pass: "--json=1" and
            // "--JSON" are both unknown. usageError throws, so the first unknown option ends the
            // command.
            if (! flags.contains (arg.text))
                vorntool::usageError (args[0].text, "unknown option '" + arg.text + "' (see vorn " + args[0].text + " --help)");
        }
        else
        {
            positional.add (arg.text);
        }
    }
    // Runs after the loop, so an unknown option is reported before a surplus argument. The element
    // at maxPositional is the first one too many: with a limit of 1, "layout 51 52" has two
    // positionals and the message names "52". Too few is not an error here; the caller has to
    // check for that.
    if (positional.size() > maxPositional)
        vorntool::usageError (args[0].text, "unexpected argument '" + positional[maxPositional] + "' (see vorn "
                                                + args[0].text + " --help)");
    return positional;
}

void printDetails (const ConsoleApplication::Command& command)
{
    // argumentDescription begins with the command word itself, so only the program name is put in
    // front of it.
    std::cout << "Usage: vorn " << command.argumentDescription << "\n\n"
              << command.longDescription << std::endl;
}

} // namespace

int main (int argc, char* argv[])
{
    ConsoleApplication app;
    const ArgumentList args (argc, argv);

    // Every command answers --help with its own description before anything else.
    const auto withHelp = [] (ConsoleApplication::Command c, std::function<void (const ArgumentList&)> run)
    {
        // The lambda captures its copy of c before this assignment takes effect, so the copy still
        // has the null command it was built with. It only supplies the help texts; the work is
        // done by run, which is captured by value because this function's parameters are gone when
        // the command is called.
        c.command = [c, run] (const ArgumentList& a)
        {
            // Returning here skips run and with it the argument checks, so "vorn layout --help"
            // works without an ID and ends with exit code 0.
            if (wantsHelp (a))
                return printDetails (c);
            run (a);
        };
        return c;
    };

    // The product count in this text is a literal, not worked out from kFirstProductId and
    // kLastProductId. A change to the catalog has to be carried over by hand, here and in the
    // snapshot help.
    const auto catalog = withHelp ({ "catalog", "catalog [--json]", "Lists the 61 products of the suite",
        "Prints every product of the suite: ID, family, name, subtitle and parameter count.\n"
        "Options:\n"
        "  --json   print a JSON array of all products in ascending ID, each with its family,\n"
        "           name, subtitle, parameter count, accent colour (\"0xAARRGGBB\") and parameters\n"
        "           (id, label, unit, minimum, maximum, defaultValue)\n"
        "  --help   show this text", nullptr },
        [] (const ArgumentList& a)
        {
            // Called for its check alone: with a limit of 0 there are no positionals to return. It
            // must come before the output, so that a refused command leaves stdout empty.
            checkArguments (a, { "--json" }, 0);
            // The table already ends its last row with a newline, so std::endl adds an empty line
            // after it.
            std::cout << (a.containsOption ("--json") ? vorntool::catalogJson() : vorntool::catalogTable())
                      << std::endl;
        });

    const auto layout = withHelp ({ "layout", "layout [--json] ID", "Shows the panel layout of a product",
        "Prints the panel layout of product ID in the editor's design space (1100 units wide):\n"
        "the layout height, the design height of the editor, the titled section boxes and one knob\n"
        "and one caption rectangle per catalog parameter, in catalog order.\n"
        "Options:\n"
        "  --json   print {\"height\", \"designHeight\", \"sections\": [{\"title\", \"rect\": [x, y, w, h]}],\n"
        "           \"knob\": [[x, y, w, h], ...], \"label\": [[x, y, w, h], ...]}\n"
        "  --help   show this text", nullptr },
        [] (const ArgumentList& a)
        {
            // Flags and positionals are told apart by the dash, not by their place, so "layout
            // --json 51" and "layout 51 --json" do the same.
            const auto positional = checkArguments (a, { "--json" }, 1);
            // Without this check positional[0] would be an empty string, and the user would read a
            // complaint about a malformed ID instead of a missing one.
            if (positional.isEmpty())
                vorntool::usageError ("layout", "missing product ID (see vorn layout --help)");
            // Throws on an ID outside the catalog, so the layout functions below are called only
            // with one that is in range.
            const int id = vorntool::parseProductId (positional[0]);
            std::cout << (a.containsOption ("--json") ? vorntool::layoutJson (id) : vorntool::layoutTable (id))
                      << std::endl;
        });

    // checkArguments is not used for this command: it knows only flags without values, so it would
    // refuse "--product" or, if that were listed, count the 51 of "--product 51" as a positional.
    // runRender gets the full argument list, with "render" at index 0, and --help is the one
    // option already dealt with.
    const auto render = withHelp ({ "render",
        "render --product ID [--set id=value]... [--bypass] [--block N] [--tail SECONDS|auto] [--compensate] [--channels 1|2] IN OUT"
        " | render --product ID [--set id=value]... --midi FILE.mid [--rate R] [--block N] [--tail SECONDS|auto]"
        " [--channels 1|2] OUT",
        "Runs a product over an audio file (an instrument over a MIDI file), offline, as a host would",
        "Reads IN (WAV, AIFF, FLAC or Ogg Vorbis, known by its content when its extension is not one\n"
        "of theirs) at its own sample rate, runs it through the product's processor and writes OUT\n"
        "with the channels processed: the input's own, mono or stereo (mono files use the mono\n"
        "layout), unless --channels says otherwise.\n"
        "OUT's extension, in any case, picks the format: .wav writes 32-bit float WAV, .flac 24-bit\n"
        "FLAC, .aif or .aiff 24-bit AIFF (the 24-bit formats clip at full scale); any other extension\n"
        "is refused before anything is rendered. By default OUT has exactly the input's length,\n"
        "latency included, which is what a host receives. Prints product, rate, latency, peaks and\n"
        "the real-time factor.\n"
        "An instrument (products 55 to 62) takes no IN: it plays FILE.mid (a Standard MIDI File of\n"
        "format 0 or 1; all tracks, with the file's tempo map) and writes OUT in stereo (mono with\n"
        "--channels 1) at R Hz for the file's length plus the tail, each event at its own sample.\n"
        "Options:\n"
        "  --product ID        catalog product to run (required)\n"
        "  --set id=value      set a parameter before processing, in its natural unit; repeatable\n"
        "  --bypass            switch the product's bypass on\n"
        "  --block N           block size in samples (default 512)\n"
        "  --tail SECONDS      append this much silent input (instruments: this much after the file's\n"
        "                      end, default 1)\n"
        "  --tail auto         append the tail the product reports (30 s for the reverbs, 10 s for the\n"
        "                      instruments), ended once the output has stayed below -120 dBFS for one\n"
        "                      second\n"
        "  --midi FILE.mid     the MIDI file an instrument plays (instruments only)\n"
        "  --rate R            an instrument's sample rate, 8000 to 384000 (default 48000)\n"
        "  --compensate        drop the reported latency from the start (and render that much more)\n"
        "  --channels N        process IN as N channels, 1 or 2: 2 feeds a mono IN to both inputs, or\n"
        "                      takes the first two of more channels; 1 averages all of IN's channels.\n"
        "                      IN with more than two channels is refused without it. An instrument\n"
        "                      plays in stereo; 1 averages its two channels into a mono OUT\n"
        "  --preset FILE       apply a .vornpreset of the same product first (--set overrides it)\n"
        "  --ir FILE           load a cabinet impulse response (WAV, AIFF or FLAC; product 53 only)\n"
        "  --help              show this text\n"
        "Bad input gives one line on stderr and exit code 2, and no output file.", nullptr },
        vorntool::runRender);

    // Like render, this goes straight to its function with the full argument list. The default
    // product and the file names in the text are literals, to be kept in step with runDemo by
    // hand.
    const auto demo = withHelp ({ "demo", "demo [--product ID] [--out DIR]",
        "Renders a sung-like melody and its Twin Choir harmony, or a phrase played by an instrument",
        "Synthesises a short sung-like melody in C major (about 8 s at 48 kHz) and writes it and its\n"
        "Vorn Twin Choir rendering with default settings to DIR (default: out/). With the ID of\n"
        "another effect the melody goes through that product instead; with an instrument's ID a short\n"
        "phrase is written as demo-phrase.mid and played by the instrument.\n"
        "Options:\n"
        "  --product ID   the product to demonstrate (default 51, Twin Choir)\n"
        "  --out DIR      where to write demo-melody.wav or demo-phrase.mid and demo-NAME.wav\n"
        "  --help         show this text", nullptr },
        vorntool::runDemo);

    const auto bench = withHelp ({ "bench", "bench --product ID [--seconds S] | bench --paint --product ID",
        "Measures a product's offline speed against a plain copy",
        "Processes S seconds (default 20) of a 48 kHz stereo test tone in blocks of 512 and prints the\n"
        "real-time factor of the product and, in the same run, of a plain copy of the same audio\n"
        "through the same block walk as the baseline. An instrument plays 16 voices instead: a\n"
        "16-note chord held by the sustain pedal and a second chord that steals voices, every 2 s.\n"
        "Options:\n"
        "  --product ID   catalog product to measure (required)\n"
        "  --seconds S    length of the test audio\n"
        "  --paint        instead, time one repaint of the product's editor at its design size (whole\n"
        "                 window and panel artwork) against drawing its prepared texture alone\n"
        "  --help         show this text", nullptr },
        [] (const ArgumentList& a)
        {
            // --paint may stand anywhere after the command word. The return keeps the audio bench
            // from running as well; both functions receive the same full list, "--paint" included
            // for the first.
            if (a.containsOption ("--paint"))
                return vorntool::runPaintBench (a);
            vorntool::runBench (a);
        });

    // Dispatch looks at the first word only, so "save" and "show" are not commands of their own:
    // they reach runPreset as the argument at index 1.
    const auto preset = withHelp ({ "preset",
        "preset save --product ID [--set id=value]... FILE | preset show FILE",
        "Writes or shows a preset file",
        "preset save --product ID [--set id=value]... FILE\n"
        "    writes a preset of product ID with its default values, changed by each --set (natural\n"
        "    units), to FILE with the extension .vornpreset (any other extension is replaced)\n"
        "preset show FILE\n"
        "    prints the product a preset belongs to and its parameter values\n"
        "Options:\n"
        "  --help   show this text", nullptr },
        vorntool::runPreset);

    const auto snapshot = withHelp ({ "snapshot", "snapshot (--product ID | --all) [--width W] OUT",
        "Renders a product's editor to a PNG without opening a window",
        "Feeds the product two seconds of a sung-like test tone so meters and waveform show\n"
        "something, then renders its editor off screen.\n"
        "Options:\n"
        "  --product ID   the product to draw; OUT is the PNG file to write\n"
        "  --all          draw all 61 products; OUT is a directory, files are vorn-NN.png\n"
        "  --width W      window width, 990 to 1650 (default 1100); the height keeps the panel's ratio\n"
        "  --help         show this text", nullptr },
        vorntool::runSnapshot);

    // The order of these calls is the order of the printed command list, and also the order in
    // which findCommand tries the commands. The application keeps its own copies.
    app.addCommand (catalog);
    app.addCommand (layout);
    app.addCommand (render);
    app.addCommand (demo);
    app.addCommand (bench);
    app.addCommand (preset);
    app.addCommand (snapshot);

    const juce::String overview =
        "vorn - the Vorn suite's command-line tool\n"
        "Usage: vorn COMMAND [OPTIONS]   (vorn COMMAND --help describes a command's options)";
    // Either spelling works as the first argument. The entry does without withHelp because it is
    // the help itself. app is captured by reference: a copy would be taken before this entry is
    // added and would leave it out of the list. The reference stays valid because app lives until
    // main returns.
    app.addCommand ({ "--help|-h", "--help", "Prints this list of commands", {},
                      [&app, overview] (const ArgumentList& a)
                      {
                          std::cout << overview << "\n" << std::endl;
                          // The arguments are passed on because the framework takes the executable
                          // name it prints from them.
                          app.printCommandList (a);
                      } });

    // ConsoleApplication answers an unknown command with exit code 1; ours is 2 like every other
    // usage error, so unknown commands are caught before dispatch.
    return ConsoleApplication::invokeCatchingFailures ([&]
    {
        // Has to come first: with no arguments findCommand would find nothing, and the message at
        // the end would read args[0] from an empty list.
        if (args.size() == 0)
            ConsoleApplication::fail ("vorn: missing command (see vorn --help)", 2);

        // true accepts a match at index 0 only. Otherwise a command word further along could win:
        // in "vorn preset show demo" the file name would match the demo command, which was added
        // before preset.
        if (const auto* command = app.findCommand (args, true))
        {
            // A failure inside the command is thrown through this call to invokeCatchingFailures,
            // which prints its message and returns its code. Coming back normally therefore means
            // success, and the next line returns 0.
            command->command (args);
            return 0;
        }

        ConsoleApplication::fail ("vorn: unknown command '" + args[0].text + "' (see vorn --help)", 2);
        // Not reached, since fail() throws; it gives this path of the lambda an int to return.
        return 2;
    });
}
