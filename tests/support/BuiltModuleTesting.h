#pragma once

// The plug-in modules the build made (the generated BuiltModules.h), as the host tests name their
// cases after them and print them.
//
// By default every case loads the module from the build tree. To test modules as they were
// installed instead (from a package or an archive), point the tests at the folders a host scans:
//     VORN_TEST_VST3_DIR   holds "<Name>.vst3" bundles  (/usr/lib/vst3, ~/.vst3)
//     VORN_TEST_LV2_DIR    holds "<Name>.lv2" bundles   (/usr/lib/lv2, ~/.lv2)
//     VORN_TEST_TOOL       the `vorn` tool whose renderings the LV2 bundles are held to
// The bundles keep their names and inner layout there, so each is found by its bundle name.

#include "BuiltModules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo (const BuiltModule& module, std::ostream* os)
{
    *os << module.symbol;
}

inline std::string moduleName (const testing::TestParamInfo<BuiltModule>& info)
{
    return info.param.symbol;
}

namespace builtmodules
{
// The part of `path` from the folder that ends in `suffix` on ("Vorn X.vst3/Contents/..."), or
// the whole path when no folder does.
inline std::string fromBundle (const std::string& path, const std::string& suffix)
{
    const auto end = path.rfind (suffix + "/");
    const auto at = end == std::string::npos ? std::string::npos : path.rfind ('/', end);
    return at == std::string::npos ? path : path.substr (at + 1);
}

inline std::string withoutTrailingSlash (std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace builtmodules

// The modules the cases run on: the build's, or the installed copies of the same products.
inline std::vector<BuiltModule> modulesUnderTest()
{
    static std::deque<std::string> paths; // keeps the redirected paths alive for the test run
    const char* vst3Dir = std::getenv ("VORN_TEST_VST3_DIR");
    const char* lv2Dir = std::getenv ("VORN_TEST_LV2_DIR");
    std::vector<BuiltModule> modules;
    for (auto module : kBuiltModules)
    {
        if (vst3Dir != nullptr && *vst3Dir != '\0')
        {
            paths.push_back (builtmodules::withoutTrailingSlash (vst3Dir) + "/"
                             + builtmodules::fromBundle (module.vst3Binary, ".vst3"));
            module.vst3Binary = paths.back().c_str();
        }
        if (lv2Dir != nullptr && *lv2Dir != '\0')
        {
            const std::string bundle = builtmodules::withoutTrailingSlash (module.lv2Bundle);
            paths.push_back (builtmodules::withoutTrailingSlash (lv2Dir) + "/" + bundle.substr (bundle.rfind ('/') + 1));
            module.lv2Bundle = paths.back().c_str();
        }
        modules.push_back (module);
    }
    return modules;
}

// The tool the LV2 renderings are held to: the one VORN_TEST_TOOL names, or the build's.
inline std::string toolUnderTest (const char* built)
{
    const char* given = std::getenv ("VORN_TEST_TOOL");
    return given != nullptr && *given != '\0' ? given : built;
}
