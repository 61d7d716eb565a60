// Writes the starter fonts under a folder given on the command line (the
// committed copy lives in Assets): for each font a ".fnt" glyph table in
// Fonts/ and its glyph image, white with the glyphs' coverage as alpha, in
// Textures/Fonts/. The glyphs are rendered with FreeType from DejaVu Sans,
// so the same FreeType and font files give the same bytes again. After a
// change, write the committed copy again with: quellmoor_fonts Assets (from
// the source folder).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int imageWidth = 256;
// Printable ASCII; every other code has no glyph.
constexpr int firstCode = 32;
constexpr int lastCode = 126;

struct StarterFont {
    const char* name;
    int pixelHeight;  // the line height the game expects of it
};

// The names the game rules' font keys give, at their nominal heights on a
// 480-line screen.
const StarterFont fonts[] = {{"small", 12}, {"default", 16}, {"large", 20}, {"huge", 24}};

struct Glyph {
    int x = 0;
    int y = 0;  // from the image's top
    int width = 0;
};

bool writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "Could not write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

void put16(std::string& out, int value)
{
    out.push_back(char(value & 0xff));
    out.push_back(char((value >> 8) & 0xff));
}

// Uncompressed 32-bit true colour, rows stored bottom-up.
std::string makeTga(const std::vector<uint8_t>& alpha, int width, int height)
{
    std::string out;
    out.push_back(0);  // no image ID
    out.push_back(0);  // no colour map
    out.push_back(2);  // true colour
    out.append(5, '\0');
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.push_back(32);
    out.push_back(8);  // eight alpha bits, bottom-left origin
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < width; ++x) {
            out.append(3, char(0xff));
            out.push_back(char(alpha[size_t(row) * width + x]));
        }
    return out;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

bool makeFont(FT_Library library, const StarterFont& font, const std::filesystem::path& root)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontFile, 0, &face) != 0) {
        std::fprintf(stderr, "Could not open %s\n", fontFile);
        return false;
    }
    // Ascent plus descent fill the line; the em size is chosen to fit.
    const double lineUnits = double(face->ascender - face->descender);
    const int emPixels = int(double(font.pixelHeight) * face->units_per_EM / lineUnits);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(emPixels));
    const int ascent = int((face->size->metrics.ascender + 63) >> 6);
    const int lineHeight = font.pixelHeight;

    // Lay the glyph cells out in rows, one pixel apart.
    std::vector<Glyph> glyphs(lastCode - firstCode + 1);
    int x = 1;
    int y = 1;
    for (int code = firstCode; code <= lastCode; ++code) {
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) != 0) {
            FT_Done_Face(face);
            return false;
        }
        Glyph& glyph = glyphs[code - firstCode];
        glyph.width = std::max(1, int((face->glyph->advance.x + 63) >> 6) - 1);
        // A glyph whose ink runs well past its advance (the slashes) gets a
        // cell that holds its stroke; a single antialiased edge column is
        // still cut, so ordinary glyphs keep their spacing.
        const int inkRight = face->glyph->bitmap_left + int(face->glyph->bitmap.width);
        if (inkRight - glyph.width >= 2)
            glyph.width = inkRight;
        if (x + glyph.width + 1 > imageWidth) {
            x = 1;
            y += lineHeight + 1;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width + 1;
    }
    int height = 1;
    while (height < y + lineHeight + 1)
        height *= 2;

    std::vector<uint8_t> alpha(size_t(imageWidth) * height, 0);
    for (int code = firstCode; code <= lastCode; ++code) {
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) != 0) {
            FT_Done_Face(face);
            return false;
        }
        const Glyph& glyph = glyphs[code - firstCode];
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int left = glyph.x + face->glyph->bitmap_left;
        const int top = glyph.y + ascent - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = left + int(column);
                const int py = top + int(row);
                // Ink outside the cell is cut rather than bleeding into a neighbour.
                if (px < glyph.x || px >= glyph.x + glyph.width || py < glyph.y || py >= glyph.y + lineHeight)
                    continue;
                alpha[size_t(py) * imageWidth + px] = bitmap.buffer[row * unsigned(bitmap.pitch) + column];
            }
    }
    FT_Done_Face(face);

    std::string text = "// Glyphs of DejaVu Sans at " + std::to_string(lineHeight) + " pixels a line.\n";
    text += "size " + std::to_string(lineHeight) + "\n\ncharIndexes {\n";
    for (int code = 0; code < 256; ++code) {
        const int index = code >= firstCode && code <= lastCode ? code - firstCode : -1;
        text += std::to_string(index) + (code % 16 == 15 ? "\n" : " ");
    }
    text += "}\n\ncharData {\n";
    for (int index = 0; index < 256; ++index) {
        if (index >= int(glyphs.size())) {
            text += "-1 -1 -1 -1 -1 -1\n";
            continue;
        }
        const Glyph& glyph = glyphs[index];
        text += number(double(glyph.x) / imageWidth) + " " + number(double(glyph.y) / height) + " " +
                number(double(glyph.x + glyph.width) / imageWidth) + " " +
                number(double(glyph.y + lineHeight) / height) + " " + std::to_string(glyph.width) + " " +
                std::to_string(lineHeight) + "\n";
    }
    text += "}\n";

    return writeFile(root / "Fonts" / (std::string(font.name) + ".fnt"), text) &&
           writeFile(root / "Textures" / "Fonts" / (std::string(font.name) + ".tga"),
                     makeTga(alpha, imageWidth, height));
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <asset folder>\n", argv[0]);
        return 2;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "FreeType did not start\n");
        return 1;
    }
    bool ok = true;
    for (const StarterFont& font : fonts)
        ok = makeFont(library, font, argv[1]) && ok;
    FT_Done_FreeType(library);
    return ok ? 0 : 1;
}
