#pragma once

// The plug-in modules the build made (the generated BuiltModules.h), as the host tests name their
// cases after them and print them.

#include "BuiltModules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

inline void PrintTo (const BuiltModule& module, std::ostream* os)
{
    *os << module.symbol;
}

inline std::string moduleName (const testing::TestParamInfo<BuiltModule>& info)
{
    return info.param.symbol;
}
