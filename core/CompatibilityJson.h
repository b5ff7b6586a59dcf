#pragma once

#include <string>
#include <vector>

// The text a module's compatibility class hands to hosts: one entry per processor class that
// replaces older class IDs, naming the new class and the ones it stands for. Hosts' parsers
// expect at least one old ID in every entry, so a class that replaces nothing gets no entry, and
// a module that replaces nothing answers the empty list "[]". Class IDs are given in the
// 32-digit text form hosts print.
inline std::string compatibilityJson (const std::string& processorClassId,
                                      const std::vector<std::string>& replacedClassIds)
{
    if (replacedClassIds.empty())
        return "[]";

    std::string json = "[{\"New\": \"" + processorClassId + "\", \"Old\": [";

    for (std::size_t i = 0; i < replacedClassIds.size(); ++i)
        json += (i == 0 ? "\"" : ", \"") + replacedClassIds[i] + "\"";

    return json + "]}]";
}
