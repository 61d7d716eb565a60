#pragma once
// Named colours and the inline text codes: a caret, a letter and three digits
// inside a displayed text that switch the colour or font of the rest of it.

#include "foundation/Color.h"
#include "foundation/String.h"

// The entries of the named-colour table, in table order: a value is the
// index of its entry. Pop in a text code returns to the colour before.
// clang-format off
enum class ColorType : int {
    White, Red, Green, Blue, Grey, Yellow, Orange, Purple, Cyan, Pink,
    Black, AliceBlue, AntiqueWhite, Aqua, Aquamarine, Azure, Beige, Bisque, BlancheDalmond, BlueViolet,
    Bronze, Brown, Burlywood, CadetBlue, Chartreuse, Chocolate, Copper, Coral, CornflowerBlue, Cornsilk,
    Crimson, DarkBlue, DarkCyan, DarkGoldenrod, DarkGreen, DarkGrey, DarkKhaki, DarkMagenta, DarkOliveGreen, DarkOrange,
    DarkOrchid, DarkRed, DarkPink, DarkPurple, DarkSalmon, DarkSeaGreen, DarkSlateBlue, DarkSlateGrey, DarkTurquoise, DarkViolet,
    DarkYellow, DeepPink, DeepSkyBlue, DimGrey, DodgerBlue, FireBrick, FloralWhite, ForestGreen, Fuchsia, Gainsboro,
    GhostWhite, Gold, Goldenrod, GreenYellow, Honeydew, HotPink, IndianRed, Indigo, Ivory, Khaki,
    Lavender, LavenderBlush, Lawngreen, LemonChiffon, LightBlue, LightCoral, LightCyan, LightGoldenrod, LightGreen, LightGrey,
    LightPink, LightSalmon, LightSeaGreen, LightSkyBlue, LightSlateGrey, LightSteelBlue, LightYellow, Lime, LimeGreen, Linen,
    Magenta, Maroon, MediumAquamarine, MediumBlue, MediumOrchid, MediumPurple, MediumSeaGreen, MediumSlateBlue, MediumSpringGreen, MediumTurquoise,
    MediumVioletRed, MidnightBlue, MintCream, MistyRose, Moccasin, NavajoWhite, Navy, OldLace, OliveDrab, OrangeRed,
    Orchid, PaleGoldenrod, PaleGreen, PaleTurquoise, PaleVioletRed, PapayaWhip, PeachPuff, Peru, Plum, PowderBlue,
    RosyBrown, RoyalBlue, SaddleBrown, Salmon, SandyBrown, SeaGreen, SeaShell, Sienna, Silver, SkyBlue,
    SlateBlue, Snow, SpringGreen, SteelBlue, Tan, Teal, Thistle, Tomato, Turquoise, Violet,
    Wheat, Whitesmoke, YellowGreen, GreenRelationLike, OrangeRelationDislike, Pop, None, LightPurple, LightRed,
};
// clang-format on

// The name of a colour ignoring case, or ColorType::None without a message.
ColorType colorTypeFromName(const String& name);

// The named-colour table: one entry per ColorType, filled once when created.
class ColorSystem {
public:
    static constexpr int colorCount = 149;

    // Makes the table; nothing when it exists.
    static void create();
    static void destroy();
    static ColorSystem* instance() { return instance_; }
    // The table has no commands; kept for the start-up's registration steps.
    static void registerCommands() {}

    // Entry n, or entry 0 (White) when n is outside the table.
    const Color& getColor(int n) const;
    const Color& getColor(ColorType type) const { return getColor(int(type)); }
    // Black for an empty text; the table entry for a colour name other than
    // None; otherwise three numbers r, g, b, each missing one being 0.
    Color parseColor(const String& text) const;

    // The colour text code of table entry n: "^c" and n in three digits.
    static String getColorCode(int n);
    static String getColorCode(ColorType type) { return getColorCode(int(type)); }
    // The colour text code of the named colour; that of None for an unknown name.
    static String getColorCodeByName(const String& name);

private:
    ColorSystem();

    static ColorSystem* instance_;
    Color colors_[colorCount];
};

// "^", the letter and the number in three digits ("%c%c%03d").
String makeTextCode(char letter, int number);

// Reads the text code at position: false when fewer than five characters
// remain, the character there is no caret, or the letter is not c, f or l
// (the letter is stored in that last case all the same).
bool parseTextCode(const String& text, int position, char& letter, int& number);
bool parseTextCodeWide(const UCString& text, int position, char& letter, int& number);

// Removes every text code; a caret that starts none is removed alone.
void stripTextCodes(String& text);
