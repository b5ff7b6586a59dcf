// vorn: the suite's command-line tool. Every failure is one line on stderr and exit code 2.

#include "app/CatalogCommands.h"

#include <iostream>

namespace
{

using juce::ArgumentList;
using juce::ConsoleApplication;

bool wantsHelp (const ArgumentList& args)
{
    return args.containsOption ("--help|-h");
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
        if (arg.isOption())
        {
            if (! flags.contains (arg.text))
                ConsoleApplication::fail ("vorn " + args[0].text + ": unknown option '" + arg.text
                                              + "' (see vorn " + args[0].text + " --help)",
                                          2);
        }
        else
        {
            positional.add (arg.text);
        }
    }
    if (positional.size() > maxPositional)
        ConsoleApplication::fail ("vorn " + args[0].text + ": unexpected argument '"
                                      + positional[maxPositional] + "' (see vorn " + args[0].text + " --help)",
                                  2);
    return positional;
}

void printDetails (const ConsoleApplication::Command& command)
{
    std::cout << "Usage: vorn " << command.argumentDescription << "\n\n"
              << command.longDescription << std::endl;
}

} // namespace

int main (int argc, char* argv[])
{
    ConsoleApplication app;
    const ArgumentList args (argc, argv);

    ConsoleApplication::Command catalog {
        "catalog", "catalog [--json]", "Lists the 61 products of the suite",
        "Prints every product of the suite: ID, family, name, subtitle and parameter count.\n"
        "Options:\n"
        "  --json   print a JSON array of all products in ascending ID, each with its family,\n"
        "           name, subtitle, parameter count, accent colour (\"0xAARRGGBB\") and parameters\n"
        "           (id, label, unit, minimum, maximum, defaultValue)\n"
        "  --help   show this text",
        nullptr
    };
    catalog.command = [catalog] (const ArgumentList& a)
    {
        if (wantsHelp (a))
            return printDetails (catalog);
        checkArguments (a, { "--json" }, 0);
        std::cout << (a.containsOption ("--json") ? vorntool::catalogJson() : vorntool::catalogTable())
                  << std::endl;
    };

    ConsoleApplication::Command layout {
        "layout", "layout [--json] ID", "Shows the panel layout of a product",
        "Prints the panel layout of product ID in the editor's design space (1100 units wide):\n"
        "the layout height, the design height of the editor, the titled section boxes and one knob\n"
        "and one caption rectangle per catalog parameter, in catalog order.\n"
        "Options:\n"
        "  --json   print {\"height\", \"designHeight\", \"sections\": [{\"title\", \"rect\": [x, y, w, h]}],\n"
        "           \"knob\": [[x, y, w, h], ...], \"label\": [[x, y, w, h], ...]}\n"
        "  --help   show this text",
        nullptr
    };
    layout.command = [layout] (const ArgumentList& a)
    {
        if (wantsHelp (a))
            return printDetails (layout);
        const auto positional = checkArguments (a, { "--json" }, 1);
        if (positional.isEmpty())
            ConsoleApplication::fail ("vorn layout: missing product ID (see vorn layout --help)", 2);
        const int id = vorntool::parseProductId (positional[0]);
        std::cout << (a.containsOption ("--json") ? vorntool::layoutJson (id) : vorntool::layoutTable (id))
                  << std::endl;
    };

    app.addCommand (catalog);
    app.addCommand (layout);

    const juce::String overview =
        "vorn - the Vorn suite's command-line tool\n"
        "Usage: vorn COMMAND [OPTIONS]   (vorn COMMAND --help describes a command's options)";
    app.addCommand ({ "--help|-h", "--help", "Prints this list of commands", {},
                      [&app, overview] (const ArgumentList& a)
                      {
                          std::cout << overview << "\n" << std::endl;
                          app.printCommandList (a);
                      } });

    // ConsoleApplication answers an unknown command with exit code 1; ours is 2 like every other
    // usage error, so unknown commands are caught before dispatch.
    return ConsoleApplication::invokeCatchingFailures ([&]
    {
        if (args.size() == 0)
            ConsoleApplication::fail ("vorn: missing command (see vorn --help)", 2);

        for (const auto& command : app.getCommands())
            if (args.indexOfOption (command.commandOption) == 0)
            {
                command.command (args);
                return 0;
            }

        ConsoleApplication::fail ("vorn: unknown command '" + args[0].text + "' (see vorn --help)", 2);
        return 2;
    });
}
