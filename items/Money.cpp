/*
 * Converts between one copper amount and its three coin kinds, and writes amounts as coloured
 * text. The formatters take their coins from splitMoney, which yields zeros for a debt, so only
 * formatMoney, which strips the sign first, can show one. Colour codes come from ColorSystem, and
 * coin names are left as keys between dollar signs. There is no state here beyond the two systems
 * asked.
 */
#include "items/Money.h"

#include "foundation/ColorSystem.h"
#include "foundation/LocSystem.h"

namespace {

String code(ColorType color)
{
    return ColorSystem::getColorCode(color);
}

// Without a localisation system the ending is empty and the text still forms.
String plural(int32_t count)
{
    const LocSystem* loc = LocSystem::instance();
    return loc ? loc->getPluralEnding(count) : String();
}

}  // namespace

void splitMoney(int32_t amount, int32_t& gold, int32_t& silver, int32_t& copper)
{
    if (amount <= 0) {
        gold = silver = copper = 0;
        return;
    }
    // 12345 splits into 1 gold, 23 silver and 45 copper.
    gold = amount / 10000;
    silver = (amount / 100) % 100;
    copper = amount % 100;
}

int32_t joinMoney(int32_t gold, int32_t silver, int32_t copper)
{
    // Computed unsigned so that a total too large for the type wraps instead of overflowing a
    // signed int, which is undefined. Unlike splitMoney it passes negative parts through: 0, 0, -5
    // gives -5.
    return int32_t(uint32_t(gold) * 10000u + uint32_t(silver) * 100u + uint32_t(copper));
}

String formatMoney(int32_t amount, bool spaced)
{
    String text;
    if (amount < 0) {
        text += code(ColorType::Red) + "-" + code(ColorType::Pop);
        // The most negative amount has no positive twin; the largest stands in.
        amount = amount == INT32_MIN ? INT32_MAX : -amount;
    }
    int32_t gold, silver, copper;
    splitMoney(amount, gold, silver, copper);
    const char* blank = spaced ? " " : "";
    // The blank belongs to the gold and silver parts, so spaced text without copper ends in a
    // blank.
    if (gold > 0)
        text += code(ColorType::Gold) + formatString("%d$$GP$$%s", gold, blank) + code(ColorType::Pop);
    if (silver > 0)
        text += code(ColorType::Silver) + formatString("%d$$SP$$%s", silver, blank) + code(ColorType::Pop);
    // Zero is written as 0 copper, so the text is never empty.
    if (copper > 0 || (gold == 0 && silver == 0))
        text += code(ColorType::Copper) + formatString("%d$$CP$$", copper) + code(ColorType::Pop);
    return text;
}

String formatMoneyCompact(int32_t amount)
{
    int32_t gold, silver, copper;
    splitMoney(amount, gold, silver, copper);
    String text;
    if (gold > 0)
        text += formatString("%s%d/", code(ColorType::Gold).c_str(), gold);
    // Silver is written even at 0 once there is gold, to keep the places apart: 10005 reads 1/0/5.
    if (gold > 0 || silver > 0)
        text += formatString("%s%d/", code(ColorType::Silver).c_str(), silver);
    text += formatString("%s%d%s", code(ColorType::Copper).c_str(), copper, code(ColorType::Pop).c_str());
    return text;
}

String formatMoneyLong(int32_t amount)
{
    int32_t gold, silver, copper;
    splitMoney(amount, gold, silver, copper);
    String text;
    // Line breaks follow gold and silver only, so an amount without copper ends in a line break.
    if (gold > 0)
        text += formatString("%s%d $$GoldPiece$$%s\n", code(ColorType::Gold).c_str(), gold, plural(gold).c_str());
    if (silver > 0)
        text += formatString("%s%d $$SilverPiece$$%s\n", code(ColorType::Silver).c_str(), silver,
                             plural(silver).c_str());
    if (copper > 0 || (gold == 0 && silver == 0))
        text += formatString("%s%d $$CopperPiece$$%s", code(ColorType::Copper).c_str(), copper, plural(copper).c_str());
    return text + code(ColorType::Pop);
}

String formatCoinExchange()
{
    const String copper = code(ColorType::Copper), silver = code(ColorType::Silver), gold = code(ColorType::Gold),
                 pop = code(ColorType::Pop);
    // The two lines restate the factors splitMoney uses and must change together with them.
    return formatString("%s%d $$CopperPieces$$%s = %s1 $$SilverPiece$$%s\n", copper.c_str(), 100, pop.c_str(),
                        silver.c_str(), pop.c_str()) +
           formatString("%s%d $$SilverPieces$$%s = %s1 $$GoldPiece$$%s\n", silver.c_str(), 100, pop.c_str(),
                        gold.c_str(), pop.c_str());
}
