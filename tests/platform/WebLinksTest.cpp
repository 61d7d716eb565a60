/*
 * Checks how mail and web links are built from typed text, and which links count as openable. Both
 * builders escape characters as a percent sign and two small hexadecimal digits: makeMailLink
 * keeps the text of one field from starting another, and makeWebLink leaves the characters that
 * give an address its structure. A random test ties the parts together: whatever the builders
 * return, isOpenableLink must accept.
 */
#include "platform/WebLinks.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct LinkCase {
    const char* what;
    String input;
    const char* link;
};

TEST(WebLinks, MailLinksEncodeEveryField)
{
    // Inside a field the characters ?, = and & are escaped, since as they stand they would begin a
    // new field: ?cc=all becomes %3fcc%3dall. The @ of the recipient is kept.
    const struct {
        const char* what;
        String recipient, subject, body;
        const char* link;
    } cases[] = {
        {"all empty", "", "", "", "mailto:"},
        {"recipient only", "ann@example.org", "", "", "mailto:ann@example.org"},
        {"subject", "ann@example.org", "Hi there", "", "mailto:ann@example.org?subject=Hi%20there"},
        {"subject and body", "ann@example.org", "S", "B", "mailto:ann@example.org?subject=S&body=B"},
        // An empty subject leaves the body part straight after the question mark.
        {"body alone", "", "", "a&b\nc", "mailto:?&body=a%26b%0ac"},
        {"recipient cannot add fields", "ann@example.org?cc=all&bcc=x", "", "",
         "mailto:ann@example.org%3fcc%3dall%26bcc%3dx"},
        {"subject cannot add a body", "", "x&body=evil", "", "mailto:?subject=x%26body%3devil"},
        {"quotes, percent and high bytes", "", "\"50%\" \xc3\xa9", "", "mailto:?subject=%2250%25%22%20%c3%a9"},
        {"line ends and tabs", "", "", "one\r\ntwo\tthree", "mailto:?&body=one%0d%0atwo%09three"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeMailLink(c.recipient, c.subject, c.body), c.link) << c.what;
}

TEST(WebLinks, WebLinksKeepTheAddressStructureAndEncodeTheRest)
{
    const LinkCase cases[] = {
        {"plain", "www.example.org", "http://www.example.org"},
        {"path and query", "example.org/a/b?q=1&r=2#top", "http://example.org/a/b?q=1&r=2#top"},
        {"blank", "example.org/a b", "http://example.org/a%20b"},
        {"shell characters", "x.org/`id`;$(id)|<a>\"b\"\\", "http://x.org/%60id%60;$(id)%7c%3ca%3e%22b%22%5c"},
        {"line end", "x.org/\n--flag", "http://x.org/%0a--flag"},
        {"escape kept", "x.org/a%20b", "http://x.org/a%20b"},
        {"lone percent", "x.org/50%", "http://x.org/50%25"},
        {"percent without hex", "x.org/%zz", "http://x.org/%25zz"},
        {"high bytes", "x.org/\xc3\xa9", "http://x.org/%c3%a9"},
        {"empty", "", "http://"},
        {"https kept", "HTTPS://x.org/a b", "https://x.org/a%20b"},
        {"http not doubled", "http://x.org/", "http://x.org/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeWebLink(c.input), c.link) << c.what;
}

TEST(WebLinks, OnlyVisibleHttpHttpsAndMailtoLinksOpen)
{
    // The scheme is compared without regard to case. A web link needs the two slashes, so http:
    // alone fails, while mailto: alone passes. A blank, a line end, 0x7f or a byte above it
    // anywhere makes the link unopenable.
    const struct {
        const char* link;
        bool openable;
    } cases[] = {
        {"http://example.org", true},
        {"HTTPS://example.org/a?b=c", true},
        {"mailto:", true},
        {"MailTo:ann@example.org?subject=x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"example.org", false},
        {"", false},
        {"http:", false},
        {"http://example.org/a b", false},
        {"http://example.org/\n", false},
        {"http://example.org/\x7f", false},
        {"http://example.org/\xc3\xa9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOpenableLink(c.link), c.openable) << c.link;
}

TEST(WebLinks, WhateverIsTypedTheBuiltLinksAreOpenable)
{
    // With a fixed seed the same library produces the same texts on each run, so a failure can be
    // repeated.
    std::mt19937 random(1234);
    // Drawn as int and cast afterwards, because the standard does not define this distribution for
    // char types.
    std::uniform_int_distribution<int> byte(0, 255);
    // Zero is included, so empty fields are tried too.
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 500; ++round) {
        String a, b, c;
        for (String* text : {&a, &b, &c})
            for (int i = length(random); i > 0; --i)
                *text += char(byte(random));
        ASSERT_TRUE(isOpenableLink(makeWebLink(a))) << makeWebLink(a);
        ASSERT_TRUE(isOpenableLink(makeMailLink(a, b, c))) << makeMailLink(a, b, c);
    }
}

TEST(WebLinks, PercentEncodingKeepsOnlyUnreservedAndTheGivenCharacters)
{
    // With a null second argument only letters, digits and the four marks - . _ ~ are kept;
    // otherwise the characters it lists are kept as well.
    EXPECT_EQ(percentEncode("Az09-._~", nullptr), "Az09-._~");
    EXPECT_EQ(percentEncode("a/b:c", nullptr), "a%2fb%3ac");
    EXPECT_EQ(percentEncode("a/b:c", "/"), "a/b%3ac");
    // The length is given because a plain C string would end at the leading zero byte.
    EXPECT_EQ(percentEncode(String("\0x", 2), "/"), "%00x");
    // Where char is signed this byte is negative, and it must still come out as two digits.
    EXPECT_EQ(percentEncode("\xff", nullptr), "%ff");
}

}
