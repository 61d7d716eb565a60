/*
 * Holds the named-colour table and turns texts into colours and back into inline text codes. The
 * constant rows feed two things: the constructor copies their values into the single ColorSystem
 * instance, and colorNames copies their names for the lookup by name. A row's index, its ColorType
 * value and the number in a colour code are the same number, so the order of the rows must not
 * change on one side alone. Making, reading and stripping text codes needs no instance; getColor
 * and parseColor do.
 */
#include "foundation/ColorSystem.h"

#include "foundation/EnumNames.h"
#include "foundation/TextParser.h"

// Pins four enumerators, so a name added or dropped before one of them stops the build. It sees
// only the enum: the rows of namedColors have to be kept in step by hand.
static_assert(int(ColorType::Yellow) == 5 && int(ColorType::Pop) == 145 && int(ColorType::None) == 146 &&
                  int(ColorType::LightRed) == 148,
              "the colour names follow the table order");

// Null before create and after destroy; Color tests for that before using the table.
ColorSystem* ColorSystem::instance_ = nullptr;

namespace {
// One row of the constant table. The name serves the lookup only; the instance keeps just the
// three values.
struct NamedColor {
    const char* name;
    float r, g, b;
};

// In ColorType order. Pop stays black: it is no colour of its own.
const NamedColor namedColors[ColorSystem::colorCount] = {
    {"White", 1.0f, 1.0f, 1.0f},
    {"Red", 1.0f, 0.0f, 0.0f},
    {"Green", 0.0f, 1.0f, 0.0f},
    {"Blue", 0.0f, 0.0f, 1.0f},
    {"Grey", 0.502f, 0.502f, 0.502f},
    {"Yellow", 1.0f, 1.0f, 0.0f},
    {"Orange", 1.0f, 0.647f, 0.0f},
    {"Purple", 0.502f, 0.0f, 0.502f},
    {"Cyan", 0.0f, 1.0f, 1.0f},
    {"Pink", 1.0f, 0.784f, 0.796f},
    {"Black", 0.0f, 0.0f, 0.0f},
    {"AliceBlue", 0.941f, 0.973f, 1.0f},
    {"AntiqueWhite", 0.98f, 0.922f, 0.843f},
    {"Aqua", 0.0f, 1.0f, 1.0f},
    {"Aquamarine", 0.502f, 1.0f, 0.831f},
    {"Azure", 0.941f, 1.0f, 1.0f},
    {"Beige", 0.961f, 0.961f, 0.863f},
    {"Bisque", 1.0f, 0.894f, 0.769f},
    {"BlancheDalmond", 1.0f, 0.922f, 0.804f},
    {"BlueViolet", 0.541f, 0.169f, 0.886f},
    {"Bronze", 0.72f, 0.53f, 0.04f},
    {"Brown", 0.647f, 0.165f, 0.165f},
    {"Burlywood", 0.871f, 0.722f, 0.529f},
    {"CadetBlue", 0.373f, 0.62f, 0.627f},
    {"Chartreuse", 0.502f, 1.0f, 0.0f},
    {"Chocolate", 0.824f, 0.412f, 0.118f},
    {"Copper", 0.72f, 0.53f, 0.04f},
    {"Coral", 1.0f, 0.502f, 0.314f},
    {"CornflowerBlue", 0.392f, 0.584f, 0.929f},
    {"Cornsilk", 1.0f, 0.973f, 0.863f},
    {"Crimson", 0.863f, 0.078f, 0.235f},
    {"DarkBlue", 0.0f, 0.0f, 0.545f},
    {"DarkCyan", 0.0f, 0.545f, 0.545f},
    {"DarkGoldenrod", 0.722f, 0.525f, 0.043f},
    {"DarkGreen", 0.0f, 0.392f, 0.0f},
    {"DarkGrey", 0.663f, 0.663f, 0.663f},
    {"DarkKhaki", 0.741f, 0.718f, 0.42f},
    {"DarkMagenta", 0.545f, 0.0f, 0.545f},
    {"DarkOliveGreen", 0.333f, 0.42f, 0.184f},
    {"DarkOrange", 1.0f, 0.549f, 0.0f},
    {"DarkOrchid", 0.6f, 0.196f, 0.8f},
    {"DarkRed", 0.545f, 0.0f, 0.0f},
    {"DarkPink", 0.5f, 0.0f, 0.25f},
    {"DarkPurple", 0.5f, 0.0f, 0.5f},
    {"DarkSalmon", 0.914f, 0.588f, 0.478f},
    {"DarkSeaGreen", 0.553f, 0.737f, 0.561f},
    {"DarkSlateBlue", 0.282f, 0.239f, 0.545f},
    {"DarkSlateGrey", 0.184f, 0.31f, 0.31f},
    {"DarkTurquoise", 0.0f, 0.871f, 0.82f},
    {"DarkViolet", 0.58f, 0.0f, 0.827f},
    {"DarkYellow", 0.5f, 0.5f, 0.0f},
    {"DeepPink", 1.0f, 0.078f, 0.576f},
    {"DeepSkyBlue", 0.0f, 0.749f, 1.0f},
    {"DimGrey", 0.412f, 0.412f, 0.412f},
    {"DodgerBlue", 0.118f, 0.565f, 1.0f},
    {"FireBrick", 0.698f, 0.133f, 0.133f},
    {"FloralWhite", 1.0f, 0.98f, 0.941f},
    {"ForestGreen", 0.133f, 0.545f, 0.133f},
    {"Fuchsia", 1.0f, 0.0f, 1.0f},
    {"Gainsboro", 0.863f, 0.863f, 0.863f},
    {"GhostWhite", 0.973f, 0.973f, 1.0f},
    {"Gold", 1.0f, 0.843f, 0.0f},
    {"Goldenrod", 0.855f, 0.647f, 0.125f},
    {"GreenYellow", 0.678f, 1.0f, 0.184f},
    {"Honeydew", 0.941f, 1.0f, 0.941f},
    {"HotPink", 1.0f, 0.412f, 0.706f},
    {"IndianRed", 0.804f, 0.361f, 0.361f},
    {"Indigo", 0.294f, 0.0f, 0.51f},
    {"Ivory", 1.0f, 1.0f, 0.941f},
    {"Khaki", 0.941f, 0.902f, 0.549f},
    {"Lavender", 0.902f, 0.902f, 0.98f},
    {"LavenderBlush", 1.0f, 0.941f, 0.961f},
    {"Lawngreen", 0.486f, 0.988f, 0.0f},
    {"LemonChiffon", 1.0f, 0.98f, 0.804f},
    {"LightBlue", 0.678f, 0.847f, 0.902f},
    {"LightCoral", 0.941f, 0.502f, 0.502f},
    {"LightCyan", 0.878f, 1.0f, 1.0f},
    {"LightGoldenrod", 0.98f, 0.98f, 0.824f},
    {"LightGreen", 0.565f, 0.933f, 0.565f},
    {"LightGrey", 0.827f, 0.827f, 0.827f},
    {"LightPink", 1.0f, 0.714f, 0.757f},
    {"LightSalmon", 1.0f, 0.627f, 0.478f},
    {"LightSeaGreen", 0.125f, 0.698f, 0.667f},
    {"LightSkyBlue", 0.529f, 0.808f, 0.98f},
    {"LightSlateGrey", 0.467f, 0.533f, 0.6f},
    {"LightSteelBlue", 0.69f, 0.769f, 0.871f},
    {"LightYellow", 1.0f, 1.0f, 0.878f},
    {"Lime", 0.0f, 1.0f, 0.0f},
    {"LimeGreen", 0.196f, 0.804f, 0.196f},
    {"Linen", 0.98f, 0.941f, 0.902f},
    {"Magenta", 1.0f, 0.0f, 1.0f},
    {"Maroon", 0.502f, 0.0f, 0.0f},
    {"MediumAquamarine", 0.4f, 0.804f, 0.667f},
    {"MediumBlue", 0.0f, 0.0f, 0.804f},
    {"MediumOrchid", 0.729f, 0.333f, 0.827f},
    {"MediumPurple", 0.576f, 0.439f, 0.859f},
    {"MediumSeaGreen", 0.235f, 0.702f, 0.443f},
    {"MediumSlateBlue", 0.482f, 0.408f, 0.933f},
    {"MediumSpringGreen", 0.0f, 0.98f, 0.604f},
    {"MediumTurquoise", 0.282f, 0.82f, 0.8f},
    {"MediumVioletRed", 0.78f, 0.082f, 0.522f},
    {"MidnightBlue", 0.098f, 0.098f, 0.439f},
    {"MintCream", 0.961f, 1.0f, 0.98f},
    {"MistyRose", 1.0f, 0.894f, 0.882f},
    {"Moccasin", 1.0f, 0.894f, 0.71f},
    {"NavajoWhite", 1.0f, 0.871f, 0.678f},
    {"Navy", 0.0f, 0.0f, 0.502f},
    {"OldLace", 0.992f, 0.961f, 0.902f},
    {"OliveDrab", 0.42f, 0.557f, 0.137f},
    {"OrangeRed", 1.0f, 0.271f, 0.0f},
    {"Orchid", 0.855f, 0.439f, 0.839f},
    {"PaleGoldenrod", 0.933f, 0.91f, 0.667f},
    {"PaleGreen", 0.596f, 0.984f, 0.596f},
    {"PaleTurquoise", 0.686f, 0.933f, 0.933f},
    {"PaleVioletRed", 0.859f, 0.439f, 0.576f},
    {"PapayaWhip", 1.0f, 0.937f, 0.835f},
    {"PeachPuff", 1.0f, 0.855f, 0.725f},
    {"Peru", 0.804f, 0.522f, 0.247f},
    {"Plum", 0.867f, 0.627f, 0.867f},
    {"PowderBlue", 0.69f, 0.878f, 0.902f},
    {"RosyBrown", 0.737f, 0.561f, 0.561f},
    {"RoyalBlue", 0.255f, 0.412f, 0.882f},
    {"SaddleBrown", 0.545f, 0.271f, 0.075f},
    {"Salmon", 0.98f, 0.502f, 0.447f},
    {"SandyBrown", 0.957f, 0.643f, 0.376f},
    {"SeaGreen", 0.18f, 0.545f, 0.341f},
    {"SeaShell", 1.0f, 0.961f, 0.933f},
    {"Sienna", 0.627f, 0.322f, 0.176f},
    {"Silver", 0.753f, 0.753f, 0.753f},
    {"SkyBlue", 0.529f, 0.808f, 0.922f},
    {"SlateBlue", 0.416f, 0.353f, 0.804f},
    {"Snow", 1.0f, 0.98f, 0.98f},
    {"SpringGreen", 0.0f, 1.0f, 0.502f},
    {"SteelBlue", 0.275f, 0.51f, 0.706f},
    {"Tan", 0.824f, 0.706f, 0.549f},
    {"Teal", 0.0f, 0.502f, 0.502f},
    {"Thistle", 0.847f, 0.749f, 0.847f},
    {"Tomato", 1.0f, 0.388f, 0.278f},
    {"Turquoise", 0.251f, 0.878f, 0.816f},
    {"Violet", 0.933f, 0.51f, 0.933f},
    {"Wheat", 0.961f, 0.871f, 0.702f},
    {"Whitesmoke", 0.961f, 0.961f, 0.961f},
    {"YellowGreen", 0.604f, 0.804f, 0.196f},
    {"GreenRelationLike", 0.25f, 0.75f, 0.0f},
    {"OrangeRelationDislike", 0.75f, 0.25f, 0.0f},
    {"Pop", 0.0f, 0.0f, 0.0f},
    {"None", 1.0f, 1.0f, 1.0f},
    {"LightPurple", 1.0f, 0.0f, 1.0f},
    {"LightRed", 0.75f, 0.0f, 0.0f},
};

// The names as the name lookup takes them, built on first use.
const String* colorNames()
{
    // A function-local static is initialised once and lives until the program ends, so the pointer
    // handed out below stays valid between calls.
    static const Array<String> names = [] {
        Array<String> list;
        for (const NamedColor& entry : namedColors)
            list.push_back(entry.name);
        return list;
    }();
    return names.data();
}

// Takes a wchar_t so that the narrow and the wide parser share one test and a wide character
// arrives here unshortened.
bool isCodeLetter(wchar_t c)
{
    return c == 'c' || c == 'f' || c == 'l';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
}

// An unknown name and the name "None" give the same result, so a caller cannot tell them apart;
// parseColor treats both as possible numbers.
ColorType colorTypeFromName(const String& name)
{
    return ColorType(
        enumFromName(name, colorNames(), ColorSystem::colorCount, int(ColorType::None), "ColorType", true));
}

// The values are copied by index, which is what lets getColor go straight from a ColorType to its
// colour.
ColorSystem::ColorSystem()
{
    for (int i = 0; i < colorCount; ++i)
        colors_[i].set(namedColors[i].r, namedColors[i].g, namedColors[i].b);
}

void ColorSystem::create()
{
    if (!instance_)
        instance_ = new ColorSystem();
}

// References obtained from getColor point into the instance and end with it. Calling this without
// a table does nothing.
void ColorSystem::destroy()
{
    delete instance_;
    // Cleared so that instance() reports the table as missing and create can build a new one.
    instance_ = nullptr;
}

// Indexes 0 to 148 are valid. Numbers read from a text code may be anything, so the range is
// tested here and not left to the callers.
const Color& ColorSystem::getColor(int n) const
{
    return colors_[n >= 0 && n < colorCount ? n : 0];
}

Color ColorSystem::parseColor(const String& text) const
{
    if (text.empty())
        return getColor(ColorType::Black);
    const ColorType type = colorTypeFromName(text);
    if (type != ColorType::None)
        return getColor(type);
    // None and unknown names fall through here and read as numbers.
    TextParser parser;
    parser.setBuffer(text.c_str(), text.length(), false);
    Color color;
    // Each read moves the parser on, so the three statements must stay in r, g, b order.
    color.r = parser.getFloat(false);
    color.g = parser.getFloat(false);
    color.b = parser.getFloat(false);
    return color;
}

// An unknown name becomes None, entry 146, so the result is then "^c146".
String ColorSystem::getColorCodeByName(const String& name)
{
    return getColorCode(int(colorTypeFromName(name)));
}

String ColorSystem::getColorCode(int n)
{
    return makeTextCode('c', n);
}

// Pads with zeros: 'c' and 7 give "^c007". The number has to be within 0 to 999, because the
// parsers read exactly three places after the letter.
String makeTextCode(char letter, int number)
{
    return formatString("^%c%03d", letter, number);
}

// "^c146" gives the letter c and 100 + 40 + 6 = 146. On false the number is left untouched. On
// true it can still be negative or beyond the table when the places hold no digits, so it needs a
// range test before use as an index.
bool parseTextCode(const String& text, int position, char& letter, int& number)
{
    // All five characters must lie inside the text: with a length of 8, position 3 is the last one
    // accepted. This test comes first because the reads after it rely on it.
    if (position < 0 || position > text.length() - 5 || text[position] != '^')
        return false;
    letter = text[position + 1];
    if (!isCodeLetter(letter))
        return false;
    // The digits are not checked: a drawn text takes whatever is there.
    number = 100 * (text[position + 2] - '0') + 10 * (text[position + 3] - '0') + (text[position + 4] - '0');
    return true;
}

// The same reading as parseTextCode, for wide text.
bool parseTextCodeWide(const UCString& text, int position, char& letter, int& number)
{
    if (position < 0 || position > text.length() - 5 || text[position] != L'^')
        return false;
    const wchar_t wideLetter = text[position + 1];
    // The stored letter is shortened to a char and may look valid when the code is not: U+0163 is
    // stored as 'c' yet refused below. Only the return value tells whether there is a code.
    letter = char(wideLetter);
    // Tested before narrowing, so no wide character passes for c, f or l.
    if (!isCodeLetter(wideLetter))
        return false;
    // Wide characters may be far from '0'; wrap instead of overflowing.
    auto digit = [&](int at) { return uint32_t(text[at]) - uint32_t(L'0'); };
    // Ordinary digits come out as usual, "042" as 0 + 40 + 2 = 42. Unsigned arithmetic keeps
    // extreme characters defined; the result is then merely a meaningless number.
    number = int(100u * digit(position + 2) + 10u * digit(position + 3) + digit(position + 4));
    return true;
}

// "a^c001b^^x" becomes "abx": the whole code goes, then each of the two lone carets. No caret is
// ever copied, so the result holds none.
void stripTextCodes(String& text)
{
    // Everything before the caret being looked at holds no caret any more, so
    // one pass gives the same result as searching again from the start.
    String result;
    result.reserve(text.size());
    const size_t count = text.size();
    size_t i = 0;
    while (i < count) {
        if (text[i] != '^') {
            result.push_back(text[i]);
            ++i;
            continue;
        }
        // The length test stands first so that the reads behind it stay inside the text. Unlike
        // parseTextCode this asks for real digits, so of "^cab1" only the caret is removed.
        const bool whole = i + 5 <= count && isCodeLetter(text[i + 1]) && isDigit(text[i + 2]) &&
                           isDigit(text[i + 3]) && isDigit(text[i + 4]);
        // Five steps over the caret, the letter and three digits; one drops just the caret and
        // lets the following characters be looked at afresh.
        i += whole ? 5 : 1;
    }
    // Replaced only after the loop, which reads the old text throughout.
    text = std::move(result);
}
