#pragma once
// Name tables of enumerations: the value of an enumeration is the index of
// its name. Names are matched ignoring the case of ASCII letters.

#include "foundation/Containers.h"
#include "foundation/String.h"

// The value whose name equals name (ignoring case), or defaultValue; a miss
// prints "Unknown <label> name <name>" unless quiet.
int enumFromName(const String& name, const String* names, int count, int defaultValue, const String& label, bool quiet);
// A copy of the name of value, or its translation key "$$name$$" when asKey
// is set; the empty text for a value outside the table.
String enumToName(const String* names, int count, int value, bool asKey);
// The translation key of a name, translated where it is shown.
String enumNameKey(const String& name);

// A table filled once by its owner at start-up and only read afterwards.
template <typename T>
class EnumNames {
public:
    void setup(const String& tableLabel, int count, T fallback)
    {
        label = tableLabel;
        names.resize(count > 0 ? size_t(count) : 0);
        defaultValue = fallback;
    }

    void set(T value, const String& name)
    {
        int index = int(value);
        if (index >= 0 && index < names.count())
            names[index] = name;
    }

    // quietWhenEmpty: an empty name that matches nothing yields the default silently.
    T nameToNum(const String& name, bool quiet = false, bool quietWhenEmpty = false) const
    {
        if (quietWhenEmpty && name.empty())
            quiet = true;
        return T(enumFromName(name, names.data(), names.count(), int(defaultValue), label, quiet));
    }

    String numToName(T value, bool asKey = false) const
    {
        return enumToName(names.data(), names.count(), int(value), asKey);
    }

    const String& getLabel() const { return label; }
    int getCount() const { return names.count(); }
    T getDefault() const { return defaultValue; }

private:
    String label;
    Array<String> names;
    T defaultValue{};
};
