#include "foundation/EnumNames.h"

#include <strings.h>

#include "foundation/LogSystem.h"

int enumFromName(const String& name, const String* names, int count, int defaultValue, const String& label, bool quiet)
{
    // An empty entry matches the empty name: the scan runs before any test of it.
    for (int i = 0; names && i < count; ++i)
        if (strcasecmp(names[i].c_str(), name.c_str()) == 0)
            return i;
    if (!quiet)
        logError("Unknown %s name %s\n", label.c_str(), name.c_str());
    return defaultValue;
}

String enumToName(const String* names, int count, int value, bool asKey)
{
    if (!names || value < 0 || value >= count)
        return String();
    return asKey ? enumNameKey(names[value]) : names[value];
}

String enumNameKey(const String& name)
{
    return "$$" + name + "$$";
}
