#include "foundation/ColorSystem.h"

static_assert(int(ColorType::Yellow) == 5 && int(ColorType::Pop) == 145 && int(ColorType::None) == 146
                  && int(ColorType::LightRed) == 148,
              "the colour names follow the table order");

namespace {
bool isCodeLetter(char c)
{
    return c == 'c' || c == 'f' || c == 'l';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
}

String ColorSystem::getColorCode(int n)
{
    return makeTextCode('c', n);
}

String makeTextCode(char letter, int number)
{
    return formatString("^%c%03d", letter, number);
}

bool parseTextCode(const String& text, int position, char& letter, int& number)
{
    if (position < 0 || position + 5 > text.length() || text[position] != '^')
        return false;
    letter = text[position + 1];
    if (!isCodeLetter(letter))
        return false;
    // The digits are not checked: a drawn text takes whatever is there.
    number = 100 * (text[position + 2] - '0') + 10 * (text[position + 3] - '0') + (text[position + 4] - '0');
    return true;
}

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
        const bool whole = i + 5 <= count && isCodeLetter(text[i + 1]) && isDigit(text[i + 2])
            && isDigit(text[i + 3]) && isDigit(text[i + 4]);
        i += whole ? 5 : 1;
    }
    text = std::move(result);
}
