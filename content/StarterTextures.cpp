// Writes the starter textures under a folder given on the command line (the
// committed copy lives in Assets): ground tiles of the town, the fens, the
// mire, the caves and the crypt; the skins the starter models name; effect
// particles; cursors; skill, trait, crest and quest icons; and the pieces of
// the interface. Everything is painted from code with seeded noise, cell
// patterns and shapes, in the muted greens, peat browns and stone greys of
// the fen-and-moor country. Only integer hashes, arithmetic and square roots
// go into a pixel, so the same source gives the same bytes again. The
// textures the models' skins and the skills name without a "Textures/" file
// of that name get shader definitions in Shaders/StarterArt.sdr that point
// at them. After a change, write the committed copy again with:
// quellmoor_textures Assets (from the source folder).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Colours and images

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

// Takes 0xRRGGBB: 0x4a3a28 gives 74, 58 and 40, each divided by 255, so about 0.29, 0.23 and 0.16.
Color hex(uint32_t value, float alpha = 1.0f)
{
    return {float((value >> 16) & 255) / 255.0f, float((value >> 8) & 255) / 255.0f, float(value & 255) / 255.0f,
            alpha};
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Rises from 0 at edge0 to 1 at edge1 with a level start and finish, so painted borders have no
// hard line: smooth(0.45, 0.7, 0.575) is 0.5. The edges must differ, as their distance is a
// divisor. Most painters use 1 - smooth(...) for something that fades outwards.
float smooth(float edge0, float edge1, float x)
{
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

float radius(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// Blends alpha together with the colour and doesn't clamp t, so a t outside 0 to 1 shoots past the
// two colours. Callers keep t in range or rely on toByte, which clamps at the end.
Color mix(const Color& a, const Color& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Leaves alpha alone. A factor above 1 may push a channel over 1; that is allowed until toByte.
Color scale(const Color& c, float f)
{
    return {c.r * f, c.g * f, c.b * f, c.a};
}

Color withAlpha(const Color& c, float alpha)
{
    return {c.r, c.g, c.b, alpha};
}

// Three colours along t in 0..1.
Color ramp(const Color& low, const Color& middle, const Color& high, float t)
{
    // Low to middle takes the first half of t and middle to high the second: 0.25 lies halfway
    // between low and middle, and 0.5 is the middle colour itself. Painters feed it sums that can
    // leave 0 to 1, hence the clamp.
    t = clamp01(t);
    return t < 0.5f ? mix(low, middle, t * 2.0f) : mix(middle, high, t * 2.0f - 1.0f);
}

// Pixels lie row by row from the top. Each one always carries alpha; the flag only decides whether
// writeTga stores it. New pixels are opaque black, so a picture with a transparent ground has to
// be emptied first, as clear does.
struct Image {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::vector<Color> pixels;

    Image(int w, int h, bool withAlpha) : width(w), height(h), alpha(withAlpha), pixels(size_t(w) * h) {}
    Color& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Color& at(int x, int y) const { return pixels[size_t(y) * width + x]; }

    // Calls paint(u, v) at every pixel centre, u and v in 0..1, v down the picture.
    template <typename Paint>
    void fill(Paint paint)
    {
        // Sampling at pixel centres keeps u and v off 0 and 1: a 128-pixel picture runs from about
        // 0.004 to 0.996. So the last column of a repeating tile is no copy of the first.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                at(x, y) = paint((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
    }
};

// ---------------------------------------------------------------------------
// Noise: integer hashes on a lattice that wraps, so ground tiles repeat
// without seams.

uint32_t hash(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Keeps 24 bits because a float holds that many exactly; the result can be 0 but never rounds up
// to 1.
float hashUnit(int x, int y, uint32_t seed)
{
    return float(hash(x, y, seed) & 0xFFFFFF) / float(0x1000000);
}

// The % operator keeps the sign of the value, so -1 with a period of 7 gives -1, and adding 7
// makes it 6. That is the cell at the opposite border. The period must be above zero.
int wrap(int value, int period)
{
    const int m = value % period;
    return m < 0 ? m + period : m;
}

// Value noise with periods px, py lattice cells over u, v in 0..1.
float valueNoise(float u, float v, int px, int py, uint32_t seed)
{
    const float x = u * float(px);
    const float y = v * float(py);
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    float fx = x - float(x0);
    float fy = y - float(y0);
    // Eases the position inside the cell, so that the slope is zero at lattice lines and the grid
    // does not show as creases.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const float a = hashUnit(wrap(x0, px), wrap(y0, py), seed);
    const float b = hashUnit(wrap(x0 + 1, px), wrap(y0, py), seed);
    const float c = hashUnit(wrap(x0, px), wrap(y0 + 1, py), seed);
    const float d = hashUnit(wrap(x0 + 1, px), wrap(y0 + 1, py), seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Octaves of value noise, each twice as fine and half as strong; 0..1.
float fbm(float u, float v, int px, int py, int octaves, uint32_t seed)
{
    float sum = 0.0f;
    float weight = 0.5f;
    float total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += valueNoise(u, v, px << i, py << i, seed + uint32_t(i) * 101u) * weight;
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

// The short form for equal cell counts both ways. Five arguments mean period, octaves, seed; six
// mean px, py, octaves, seed. One argument too many or too few therefore still compiles but picks
// the other meaning.
float fbm(float u, float v, int period, int octaves, uint32_t seed)
{
    return fbm(u, v, period, period, octaves, seed);
}

// Cells around jittered points, one per lattice square, wrapping: the
// distance to the nearest point, to the second nearest, and the nearest
// cell's id.
struct CellHit {
    float nearest = 9.0f;
    float second = 9.0f;
    uint32_t id = 0;
    float dx = 0.0f;  // from the nearest point, in cells
    float dy = 0.0f;
};

// The jitter moves each point around the middle of its square: 0.8 keeps it between 0.1 and 0.9 of
// the square. The nine squares around the sample are searched. Painters use nearest for round
// things such as pebbles and clumps, and second minus nearest, which falls to 0 on the border
// between two cells, for gaps and cracks.
CellHit cells(float u, float v, int px, int py, uint32_t seed, float jitter = 0.8f)
{
    const float x = u * float(px);
    const float y = v * float(py);
    const int cx = int(std::floor(x));
    const int cy = int(std::floor(y));
    CellHit hit;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int gx = wrap(cx + i, px);
            const int gy = wrap(cy + j, py);
            // The hash takes the wrapped square, but the position stays unwrapped. A cell that
            // crosses the tile's edge thus has the same point and the same id on both sides, while
            // its distance is still measured straight.
            const float fx = float(cx + i) + 0.5f + (hashUnit(gx, gy, seed) - 0.5f) * jitter;
            const float fy = float(cy + j) + 0.5f + (hashUnit(gx, gy, seed + 7u) - 0.5f) * jitter;
            const float dx = x - fx;
            const float dy = y - fy;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < hit.nearest) {
                // The old nearest point becomes the second before it is overwritten; in the other
                // order the distance would be lost.
                hit.second = hit.nearest;
                hit.nearest = d;
                hit.id = hash(gx, gy, seed + 13u);
                hit.dx = dx;
                hit.dy = dy;
            } else if (d < hit.second) {
                hit.second = d;
            }
        }
    return hit;
}

// Draws independent values for one cell by changing the salt. TownPath asks the same pebble with
// salts 5, 2 and 4 for whether it exists, how large it is and how dark.
float idUnit(uint32_t id, uint32_t salt)
{
    return hashUnit(int(id & 0xFFFF), int(id >> 16), salt);
}

// ---------------------------------------------------------------------------
// Light: a height field shades its colours as if lit from the upper left.

void shadeByHeight(Image& image, const std::vector<float>& height, float strength, bool wraps = true)
{
    // A vector of length 1 (0.25 + 0.25 + 0.5), pointing left, up and out of the picture. With
    // another length the brightness of flat ground would shift.
    const float lx = -0.5f, ly = -0.5f, lz = 0.7071f;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            auto h = [&](int sx, int sy) {
                if (wraps) {
                    // Looking across the border to the other side gives the edge pixels the slope
                    // they have when the tile repeats, so no line shows there.
                    sx = wrap(sx, image.width);
                    sy = wrap(sy, image.height);
                } else {
                    sx = std::clamp(sx, 0, image.width - 1);
                    sy = std::clamp(sy, 0, image.height - 1);
                }
                return height[size_t(sy) * image.width + sx];
            };
            const float dx = (h(x + 1, y) - h(x - 1, y)) * strength;
            const float dy = (h(x, y + 1) - h(x, y - 1)) * strength;
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            const float light = (-dx * lx - dy * ly + lz) / length;
            Color& c = image.at(x, y);
            c = withAlpha(scale(c, 0.35f + 0.9f * light), c.a);
        }
}

// Samples at the same pixel centres as Image::fill, so that heights and colours line up.
std::vector<float> heightField(const Image& image, const std::function<float(float, float)>& height)
{
    std::vector<float> field(size_t(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            field[size_t(y) * image.width + x] = height((float(x) + 0.5f) / float(image.width),
                                                        (float(y) + 0.5f) / float(image.height));
    return field;
}

// Paints colour and height together and shades the result.
Image litSurface(int size, float strength, const std::function<Color(float, float)>& color,
                 const std::function<float(float, float)>& height)
{
    Image image(size, size, false);
    image.fill(color);
    shadeByHeight(image, heightField(image, height), strength);
    return image;
}

// ---------------------------------------------------------------------------
// Shapes: a predicate over picture coordinates (pixels, y down), sampled
// four by four for smooth edges.

using Shape = std::function<bool(float, float)>;

Shape circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape ring(float cx, float cy, float inner, float outer)
{
    return [=](float x, float y) {
        const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

Shape box(float x0, float y0, float x1, float y1)
{
    return [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

// All points within r of the line from a to b. For capsule(8, 8, 24, 24, 2.6) and the point (16,
// 20), t is 320 / 512 = 0.625, the closest point is (18, 18) and the squared distance 8 exceeds
// 6.76, so it lies outside. The two ends must differ, as the squared length is a divisor.
Shape capsule(float ax, float ay, float bx, float by, float r)
{
    return [=](float x, float y) {
        const float vx = bx - ax, vy = by - ay;
        const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
        const float dx = x - (ax + vx * t), dy = y - (ay + vy * t);
        return dx * dx + dy * dy <= r * r;
    };
}

// Counts how many edges a ray to the right crosses; an odd number means inside, so hollows and
// notches work. j follows one behind i and starts at the last point, which closes the outline
// without repeating the first. A level edge has both ends on the same side and is skipped, which
// also keeps yj - yi from being zero.
Shape polygon(std::vector<std::pair<float, float>> points)
{
    return [points](float x, float y) {
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto& [xi, yi] = points[i];
            const auto& [xj, yj] = points[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    };
}

Shape ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0f; };
}

// Overlapping parts count once, so drawShape gives the whole union a single outline. Parts drawn
// one by one would each get their own outline and shadow.
Shape any(std::vector<Shape> parts)
{
    return [parts](float x, float y) {
        for (const Shape& part : parts)
            if (part(x, y))
                return true;
        return false;
    };
}

// Mostly used with ring and box to leave an arc: the bow, the satchel's strap and the hook of the
// question mark are made this way.
Shape cut(Shape shape, Shape hole)
{
    return [shape, hole](float x, float y) { return shape(x, y) && !hole(x, y); };
}

// Scales a shape drawn on a 32-pixel grid to a picture of the given size.
Shape onGrid(Shape shape, int size)
{
    const float f = 32.0f / float(size);
    return [shape, f](float x, float y) { return shape(x * f, y * f); };
}

// Asks the shape at 16 points in each pixel, an eighth of a pixel from its edges and a quarter
// apart. Four hits give 0.25. The result is the share of the pixel that is covered, used later as
// the strength of the paint.
std::vector<float> coverage(const Shape& shape, int width, int height)
{
    std::vector<float> cover(size_t(width) * height, 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += shape(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f);
            cover[size_t(y) * width + x] = float(hits) / 16.0f;
        }
    return cover;
}

// Grows coverage by a pixel: the largest of each pixel's neighbours.
std::vector<float> grow(const std::vector<float>& cover, int width, int height)
{
    std::vector<float> out(cover.size(), 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float best = 0.0f;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const int sx = x + i, sy = y + j;
                    if (sx >= 0 && sy >= 0 && sx < width && sy < height)
                        best = std::max(best, cover[size_t(sy) * width + sx] * (i && j ? 0.7f : 1.0f));
                }
            out[size_t(y) * width + x] = best;
        }
    return out;
}

// Most uses give only the two fill colours and take the dark outline and the shadow from the
// defaults. Details inside a drawing, such as the dots of the talk bubble, set the shadow to 0 so
// that they lie flat on it.
struct Stroke {
    Color top;
    Color bottom;
    Color outline = hex(0x15130f);
    float shadow = 0.45f;
};

// Draws a shape over the image: a vertical gradient fill with a grain of
// noise, a dark outline one pixel wide and a soft shadow down and right.
void drawShape(Image& image, const Shape& shape, const Stroke& stroke, uint32_t seed)
{
    const int w = image.width, h = image.height;
    const std::vector<float> fill = coverage(shape, w, h);
    const std::vector<float> outline = grow(fill, w, h);
    const std::vector<float> shadow = grow(outline, w, h);
    // One pixel for pictures of 32 and two for those of 64. The shadow is the outline grown once
    // more, so it shows beyond the outline on the far side.
    const int offset = std::max(1, w / 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color& c = image.at(x, y);
            const int sx = x - offset, sy = y - offset;
            if (stroke.shadow > 0.0f && sx >= 0 && sy >= 0) {
                const float s = shadow[size_t(sy) * w + sx] * stroke.shadow;
                // Darkens what is there and raises alpha to at least the shadow's strength, so on
                // a transparent ground the shadow becomes a half-clear dark patch. Taking the
                // larger alpha also means that an opaque ground stays opaque.
                c = {c.r * (1 - s), c.g * (1 - s), c.b * (1 - s), std::max(c.a, s)};
            }
            const size_t at = size_t(y) * w + x;
            const float o = outline[at];
            if (o > 0.0f)
                c = {c.r + (stroke.outline.r - c.r) * o, c.g + (stroke.outline.g - c.g) * o,
                     c.b + (stroke.outline.b - c.b) * o, std::max(c.a, o)};
            const float f = fill[at];
            if (f > 0.0f) {
                // The grain varies the paint by a tenth either way, on a lattice of 16 cells over
                // the whole picture rather than over the shape.
                const float grain = 0.9f + 0.2f * valueNoise(float(x) / float(w), float(y) / float(h), 16, 16, seed);
                const Color paint = scale(mix(stroke.top, stroke.bottom, float(y) / float(h - 1)), grain);
                c = {c.r + (paint.r - c.r) * f, c.g + (paint.g - c.g) * f, c.b + (paint.b - c.b) * f, std::max(c.a, f)};
            }
        }
}

// ---------------------------------------------------------------------------
// Output

std::string outputRoot;
// Set by writeBytes and never cleared. A failed file doesn't stop the run; the rest are still
// written, and main reports the failure through its exit code.
bool failed = false;
std::vector<std::string> written;

void writeBytes(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = std::filesystem::path(outputRoot) / name;
    std::error_code error;
    // The error code is passed only to avoid an exception. If the folder is still missing, opening
    // the file fails, and the test of the stream below reports it.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "Could not write %s\n", path.string().c_str());
        failed = true;
    }
}

// Adding 0.5 rounds to the nearest step, so 0.5 becomes 128. The clamp catches the colours that
// shading and scale have pushed outside 0 to 1.
uint8_t toByte(float v)
{
    return uint8_t(int(clamp01(v) * 255.0f + 0.5f));
}

void put16(std::string& out, int value)
{
    out.push_back(char(value & 0xff));
    out.push_back(char((value >> 8) & 0xff));
}

// Uncompressed true colour, 24 or 32 bits, rows stored bottom-up.
void writeTga(const std::string& name, const Image& image)
{
    std::string out;
    out.push_back(0);
    out.push_back(0);
    // Type 2 is uncompressed true colour.
    out.push_back(2);
    out.append(5, '\0');
    put16(out, 0);
    put16(out, 0);
    put16(out, image.width);
    put16(out, image.height);
    out.push_back(char(image.alpha ? 32 : 24));
    // The low bits of the descriptor tell how many bits are alpha. The origin bit stays 0, which
    // means the lower left, and so the loop below starts at the last row.
    out.push_back(char(image.alpha ? 8 : 0));
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) {
            const Color& c = image.at(x, y);
            // TGA keeps the channels as blue, green, red, then alpha.
            out.push_back(char(toByte(c.b)));
            out.push_back(char(toByte(c.g)));
            out.push_back(char(toByte(c.r)));
            if (image.alpha)
                out.push_back(char(toByte(c.a)));
        }
    writeBytes(name, out);
    written.push_back(name);
}

// ---------------------------------------------------------------------------
// The fen-and-moor palette

const Color peatDark = hex(0x2a2118);
const Color peat = hex(0x4a3a28);
const Color earth = hex(0x6b5436);
const Color straw = hex(0xa89a5e);
const Color moorGrass = hex(0x6d7240);
const Color olive = hex(0x55622f);
const Color moss = hex(0x4f6b2e);
const Color mossBright = hex(0x7d9a3c);
const Color bogGreen = hex(0x2f4128);
const Color heather = hex(0x6b4a5e);
const Color stoneDark = hex(0x4a4a46);
const Color stone = hex(0x7a786e);
const Color stoneLight = hex(0xa5a295);
const Color lichen = hex(0x9aa55e);
const Color waterDark = hex(0x1e2a26);
const Color water = hex(0x34483f);
const Color waterLight = hex(0x6f8a7c);
const Color bronze = hex(0x8a6a3a);
const Color bronzeLight = hex(0xd0b070);
const Color parchment = hex(0xe6dcb8);
const Color bone = hex(0xd8d0b8);
// Pure greys with equal channels, so a tint multiplied over the light plates keeps its own hue.
const Color lightPlateDark = hex(0x9c9c9c);
const Color lightPlate = hex(0xc4c4c4);

// ---------------------------------------------------------------------------
// Ground tiles: 128 pixels, repeating

constexpr int groundSize = 128;

// Stones are the cells and gaps are the strips where two cells are almost equally near. count is
// the number of stones along each side of the tile. The functions capture by reference, which
// works because litSurface calls them before it returns.
Image cobbles(uint32_t seed, int count, const Color& stoneA, const Color& stoneB, const Color& gap, float gapWidth)
{
    return litSurface(
        groundSize, 6.0f,
        [&](float u, float v) {
            const CellHit hit = cells(u, v, count, count, seed);
            const float edge = hit.second - hit.nearest;
            const float detail = fbm(u, v, 16, 3, seed + 1);
            if (edge < gapWidth) {
                const float m = fbm(u, v, 8, 3, seed + 2);
                // Earth fills the gap, and moss takes over where the noise climbs from 0.45 to
                // 0.7.
                return scale(mix(gap, moss, smooth(0.45f, 0.7f, m)), 0.8f + 0.3f * detail);
            }
            const Color base = mix(stoneA, stoneB, idUnit(hit.id, 3));
            return scale(base, 0.82f + 0.35f * detail);
        },
        [&](float u, float v) {
            const CellHit hit = cells(u, v, count, count, seed);
            const float edge = hit.second - hit.nearest;
            // The stone rises from half the gap width to three times it: for 0.06 that is from
            // 0.03 to 0.18, which gives a rounded shoulder instead of a step. The fine noise
            // roughens its top.
            return smooth(gapWidth * 0.5f, gapWidth * 3.0f, edge) * 0.8f + fbm(u, v, 16, 3, seed + 1) * 0.2f;
        });
}

// Bricks or flags in rows, every other row shifted half a block.
struct Masonry {
    float edge;  // distance to the nearest joint, in block heights
    uint32_t id;
};

// Odd rows are shifted by half a block, so the block at their right edge continues at the left.
// With 2 columns, u = 0.9 gives x = 2.3 and column 2, which wraps to 0, the same id as at u = 0.1.
// Use an even number of rows, or two rows with the same shift meet where the tile repeats.
Masonry masonry(float u, float v, int columns, int rows)
{
    const float y = v * float(rows);
    const int row = int(std::floor(y));
    const float x = u * float(columns) + (row % 2 ? 0.5f : 0.0f);
    const int column = int(std::floor(x));
    const float fx = x - float(column), fy = y - float(row);
    const float aspect = float(rows) / float(columns);
    const float edge = std::min(std::min(fx, 1.0f - fx) / aspect, std::min(fy, 1.0f - fy));
    return {edge, hash(wrap(column, columns), row, 77u)};
}

// The block's id picks a shade between a and b, with the tile's seed as salt, so two tiles with
// the same layout still colour their blocks differently.
Image masonryTile(uint32_t seed, int columns, int rows, const Color& a, const Color& b, const Color& joint,
                  float jointWidth)
{
    return litSurface(
        groundSize, 5.0f,
        [&](float u, float v) {
            const Masonry m = masonry(u, v, columns, rows);
            const float detail = fbm(u, v, 16, 4, seed);
            if (m.edge < jointWidth)
                return scale(joint, 0.8f + 0.3f * detail);
            Color c = scale(mix(a, b, idUnit(m.id, seed)), 0.8f + 0.35f * detail);
            // Lichen creeps in from the joints.
            const float l = fbm(u, v, 8, 3, seed + 5) * (1.0f - smooth(0.0f, 0.25f, m.edge));
            return mix(c, lichen, smooth(0.35f, 0.6f, l) * 0.5f);
        },
        [&](float u, float v) {
            const Masonry m = masonry(u, v, columns, rows);
            return smooth(0.0f, jointWidth * 2.5f, m.edge) * 0.7f + fbm(u, v, 16, 4, seed) * 0.3f;
        });
}

// Blades of grass: streaks finer across than along.
Image grass(uint32_t seed, const Color& low, const Color& middle, const Color& high, const Color& flower, float flowers)
{
    return litSurface(
        groundSize, 3.0f,
        [&](float u, float v) {
            const float patch = fbm(u, v, 4, 4, seed);
            const float blades = fbm(u, v, 48, 12, 2, seed + 1);
            // Both noises average 0.5, so the sum averages 0.5 as well, the middle colour; tall
            // blades in a bright patch lean towards high.
            Color c = ramp(low, middle, high, patch * 0.6f + blades * 0.6f - 0.1f);
            const CellHit dot = cells(u, v, 12, 12, seed + 2, 0.9f);
            // A flower has a radius of 0.12 cells, little more than a pixel, and fades from 0.05
            // outwards.
            if (idUnit(dot.id, 9) < flowers && dot.nearest < 0.12f)
                c = mix(c, flower, 1.0f - smooth(0.05f, 0.12f, dot.nearest));
            return c;
        },
        [&](float u, float v) { return fbm(u, v, 48, 12, 2, seed + 1) * 0.7f + fbm(u, v, 4, 4, seed) * 0.3f; });
}

Image waterSurface(uint32_t seed, const Color& deep, const Color& middle, const Color& light, const Color& scum,
                   float scumAmount)
{
    return litSurface(
        groundSize, 2.0f,
        [&](float u, float v) {
            const float depth = fbm(u, v, 3, 4, seed);
            // Folding the noise at 0.5 gives 0 along the lines where it crosses that value, and
            // those lines become thin bright ripples. Fewer cells across than down stretch them
            // sideways.
            const float ripple = std::fabs(fbm(u, v, 6, 10, 3, seed + 1) * 2.0f - 1.0f);
            Color c = ramp(deep, middle, light, depth * 0.7f + (1.0f - smooth(0.0f, 0.12f, ripple)) * 0.45f);
            const float s = fbm(u, v, 8, 4, seed + 2);
            // Scum lies only where its own noise passes 0.62 and is at its full amount from 0.72,
            // which makes separate patches.
            return mix(c, scum, smooth(0.62f, 0.72f, s) * scumAmount);
        },
        [&](float u, float v) { return fbm(u, v, 6, 10, 3, seed + 1) * 0.4f; });
}

// Paints stalks over a finished water tile and then shades a second time, with a height of 0 for
// the water. Flat ground passes that shading almost unchanged, so only the stalks and their rims
// are altered.
Image reeds(uint32_t seed)
{
    Image image = waterSurface(seed, waterDark, water, waterLight, olive, 0.6f);
    // Stalks stand in columns of cells; each leans a little.
    std::vector<float> height(size_t(groundSize) * groundSize, 0.0f);
    for (int y = 0; y < groundSize; ++y)
        for (int x = 0; x < groundSize; ++x) {
            const float u = (float(x) + 0.5f) / float(groundSize);
            const float v = (float(y) + 0.5f) / float(groundSize);
            for (int k = 0; k < 3; ++k) {
                // Three layers of 14, 19 and 24 columns, one stalk to a column; a later layer
                // covers an earlier one in both colour and height.
                const int columns = 14 + k * 5;
                const float cx = u * float(columns);
                const int column = int(std::floor(cx));
                const uint32_t id = hash(wrap(column, columns), k, seed + 3);
                // The four bytes of one hash give the stalk's start, length, lean and colour.
                const float start = float(id & 255) / 255.0f;
                const float length = 0.3f + float((id >> 8) & 255) / 255.0f * 0.5f;
                // Measures down from the start and wraps at the lower edge: start 0.9 and v = 0.1
                // give 0.2. The 2.0 keeps the value positive for fmod.
                const float along = std::fmod(v - start + 2.0f, 1.0f);
                if (along > length)
                    continue;
                const float lean = (float((id >> 16) & 255) / 255.0f - 0.5f) * 0.6f;
                // The centre moves at most 0.15 from the middle of the column and the stalk is at
                // most 0.09 wide to each side. It never reaches the next column, which matters
                // because only the pixel's own column is tested.
                const float centre = 0.5f + lean * (along / length - 0.5f);
                const float width = 0.09f * (1.0f - 0.6f * along / length);
                const float d = std::fabs(cx - float(column) - centre);
                if (d < width) {
                    const float t = d / width;
                    Color stalk = mix(mix(straw, olive, float((id >> 24) & 255) / 255.0f), peat, along / length * 0.5f);
                    image.at(x, y) = mix(stalk, scale(stalk, 0.6f), t);
                    // Highest in the middle and falling to 0 at the rim, so the shading makes the
                    // stalk round.
                    height[size_t(y) * groundSize + x] = 1.0f - t * t;
                }
            }
        }
    shadeByHeight(image, height, 1.5f);
    return image;
}

// Each tile has fixed seeds, from 11 for the town, 21 for the fens, 31 for the mire, 41 for the
// caves and 51 for the crypt. The functions given to litSurface repeat the same seeds for colour
// and for height.
void makeGround()
{
    writeTga("Textures/Ground/TownCobble.tga", cobbles(11, 7, stone, hex(0x8a7a62), peatDark, 0.06f));
    writeTga("Textures/Ground/TownGrass.tga", grass(12, bogGreen, moss, mossBright, hex(0xe8e0a0), 0.25f));
    writeTga("Textures/Ground/TownPath.tga",
             litSurface(
                 groundSize, 4.0f,
                 [](float u, float v) {
                     const CellHit pebble = cells(u, v, 16, 16, 13);
                     Color c = ramp(peat, earth, hex(0x8f7a55), fbm(u, v, 4, 5, 14));
                     // About a third of the cells hold a pebble, with a radius of 0.22 to 0.32
                     // cells. The height function below repeats the test and the radius so that
                     // each pebble is also a bump.
                     if (idUnit(pebble.id, 5) < 0.35f && pebble.nearest < 0.22f + 0.1f * idUnit(pebble.id, 2))
                         c = mix(c, mix(stoneDark, stone, idUnit(pebble.id, 4)), 0.7f);
                     return c;
                 },
                 [](float u, float v) {
                     const CellHit pebble = cells(u, v, 16, 16, 13);
                     const float r = idUnit(pebble.id, 5) < 0.35f ? 0.22f + 0.1f * idUnit(pebble.id, 2) : 0.0f;
                     // r is 0 in a cell without a pebble, and the test keeps smooth from dividing
                     // by it.
                     return (r > 0.0f ? 1.0f - smooth(0.0f, r, pebble.nearest) : 0.0f) * 0.4f +
                            fbm(u, v, 8, 4, 15) * 0.6f;
                 }));

    writeTga("Textures/Ground/FenGrass.tga", grass(21, olive, moorGrass, straw, heather, 0.35f));
    writeTga("Textures/Ground/FenMoss.tga",
             litSurface(
                 groundSize, 5.0f,
                 [](float u, float v) {
                     const CellHit clump = cells(u, v, 9, 9, 22);
                     // Each clump is highest at its point and level with the ground 0.75 cells
                     // away; the same dome drives the colour, so the tops are the brightest green.
                     const float dome = 1.0f - smooth(0.0f, 0.75f, clump.nearest);
                     Color c = ramp(bogGreen, moss, mossBright, dome * 0.8f + fbm(u, v, 32, 2, 23) * 0.4f);
                     return mix(c, hex(0x9a4a3a), smooth(0.7f, 0.78f, fbm(u, v, 8, 3, 24)) * 0.5f);
                 },
                 [](float u, float v) {
                     const CellHit clump = cells(u, v, 9, 9, 22);
                     return (1.0f - smooth(0.0f, 0.75f, clump.nearest)) * 0.8f + fbm(u, v, 32, 2, 23) * 0.2f;
                 }));
    writeTga("Textures/Ground/FenThicket.tga",
             litSurface(
                 groundSize, 7.0f,
                 [](float u, float v) {
                     const CellHit leaf = cells(u, v, 14, 14, 25);
                     // A coarser layer of cells, with half as many per side, browns whole groups
                     // of leaves together.
                     const CellHit under = cells(u, v, 7, 7, 26);
                     const float lit = idUnit(leaf.id, 1);
                     Color c = mix(mix(bogGreen, olive, lit), hex(0x3a2a1c), idUnit(under.id, 2) * 0.4f);
                     return scale(c, 0.55f + 0.6f * (1.0f - smooth(0.0f, 0.7f, leaf.nearest)));
                 },
                 [](float u, float v) {
                     const CellHit leaf = cells(u, v, 14, 14, 25);
                     return (1.0f - smooth(0.0f, 0.7f, leaf.nearest)) + fbm(u, v, 4, 3, 27) * 0.5f;
                 }));
    writeTga("Textures/Ground/FenPool.tga",
             waterSurface(28, hex(0x1a1d14), hex(0x3a3520), hex(0x6a6a48), mossBright, 0.5f));

    // clang-format off
    writeTga("Textures/Ground/MireMud.tga",
             litSurface(
                 groundSize, 4.0f,
                 [](float u, float v) {
                     const float h = fbm(u, v, 5, 5, 31);
                     Color c = ramp(peatDark, peat, earth, h * 1.2f - 0.1f);
                     // Low ground holds water that shines.
                     return mix(c, hex(0x505a50), (1.0f - smooth(0.3f, 0.38f, h)) * 0.6f);
                 },
                 [](float u, float v) { return std::max(fbm(u, v, 5, 5, 31), 0.34f); }));
    // clang-format on
    writeTga("Textures/Ground/MireReeds.tga", reeds(32));
    writeTga("Textures/Ground/MireStone.tga", cobbles(33, 4, stoneDark, lichen, peat, 0.05f));
    writeTga("Textures/Ground/MireWater.tga", waterSurface(34, waterDark, water, waterLight, olive, 0.35f));

    writeTga("Textures/Ground/CaveGravel.tga", cobbles(41, 18, stoneDark, stone, hex(0x1c1a18), 0.08f));
    writeTga("Textures/Ground/CaveRock.tga",
             litSurface(
                 groundSize, 9.0f,
                 [](float u, float v) {
                     // Folds the noise so that 0.5 becomes the crest of a ridge: 0.5 gives 1, and
                     // both 0.25 and 0.75 give 0.5. The height uses the same fold, so bright
                     // crests are also the high ones.
                     const float ridge = 1.0f - std::fabs(fbm(u, v, 4, 5, 42) * 2.0f - 1.0f);
                     return ramp(hex(0x1e1c1a), stoneDark, hex(0x6a6256), ridge * 0.9f + fbm(u, v, 16, 3, 43) * 0.2f);
                 },
                 [](float u, float v) { return 1.0f - std::fabs(fbm(u, v, 4, 5, 42) * 2.0f - 1.0f); }));
    writeTga("Textures/Ground/CaveStone.tga",
             litSurface(
                 groundSize, 4.0f,
                 [](float u, float v) {
                     const CellHit crack = cells(u, v, 5, 5, 44);
                     Color c = ramp(stoneDark, stone, hex(0x8a8272), fbm(u, v, 6, 5, 45));
                     // The cracks are only painted, darkening to 0.6 on the border between two
                     // cells; they have no part in the height.
                     return scale(c, 0.6f + 0.4f * smooth(0.0f, 0.05f, crack.second - crack.nearest));
                 },
                 [](float u, float v) { return fbm(u, v, 6, 5, 45) * 0.6f; }));

    // clang-format off
    writeTga("Textures/Ground/CryptDust.tga",
             litSurface(
                 groundSize, 2.5f,
                 [](float u, float v) {
                     Color c = ramp(hex(0x4a443a), hex(0x7a7060), hex(0x9a9282), fbm(u, v, 4, 5, 51));
                     const CellHit speck = cells(u, v, 24, 24, 52);
                     if (speck.nearest < 0.12f && idUnit(speck.id, 1) < 0.4f)
                         c = scale(c, 0.7f);
                     return c;
                 },
                 [](float u, float v) { return fbm(u, v, 8, 4, 53); }));
    // clang-format on
    writeTga("Textures/Ground/CryptFlag.tga",
             masonryTile(54, 2, 4, hex(0x5e5a52), hex(0x7e786a), hex(0x24201c), 0.05f));
    writeTga("Textures/Ground/CryptWall.tga",
             masonryTile(55, 4, 8, hex(0x4c4842), hex(0x6a645a), hex(0x1c1a16), 0.07f));
}

// ---------------------------------------------------------------------------
// Skins: materials for the models' surfaces

Image cloth(uint32_t seed, const Color& base, int size = 64)
{
    return litSurface(
        size, 2.0f,
        [=](float u, float v) {
            const float weave = valueNoise(u, v, 64, 8, seed) * 0.5f + valueNoise(u, v, 8, 64, seed + 1) * 0.5f;
            const float fold = fbm(u, v, 3, 3, seed + 2);
            return scale(base, 0.7f + 0.25f * weave + 0.3f * fold);
        },
        [=](float u, float v) { return fbm(u, v, 3, 3, seed + 2); });
}

// The distance to the nearest grain point both lightens the colour and raises the surface, so the
// lines between the grains stand up a little.
Image leather(uint32_t seed, const Color& base, int size = 64)
{
    return litSurface(
        size, 3.0f,
        [=](float u, float v) {
            const CellHit grain = cells(u, v, 20, 20, seed);
            return scale(base, 0.75f + 0.3f * fbm(u, v, 4, 4, seed + 1) + 0.1f * grain.nearest);
        },
        [=](float u, float v) { return cells(u, v, 20, 20, seed).nearest * 0.3f + fbm(u, v, 4, 4, seed + 1) * 0.4f; });
}

// Eight times as many cells across as down draw the noise out into hairs running down the picture;
// the broad patches only change the colour.
Image fur(uint32_t seed, const Color& dark, const Color& light, int size = 64)
{
    return litSurface(
        size, 3.0f,
        [=](float u, float v) {
            const float strands = fbm(u, v, 32, 4, 2, seed);
            const float patch = fbm(u, v, 3, 3, seed + 1);
            return mix(dark, light, clamp01(strands * 0.8f + patch * 0.5f - 0.2f));
        },
        [=](float u, float v) { return fbm(u, v, 32, 4, 2, seed); });
}

Image planks(uint32_t seed, const Color& wood, int count, bool ironBands, int size = 64)
{
    return litSurface(
        size, 4.0f,
        [=](float u, float v) {
            const float x = u * float(count);
            const int plank = int(std::floor(x));
            const float across = x - float(plank);
            // Each plank reads its own strip of the noise, set off by 0.37 and with its own seed,
            // so the grain doesn't run across a joint. Taking only a quarter of u stretches the
            // noise sideways within a plank.
            const float grain = fbm(u * 0.25f + float(plank) * 0.37f, v, 4, 1, 2, seed + uint32_t(plank));
            Color c = scale(wood, 0.7f + 0.45f * grain + 0.15f * hashUnit(plank, 0, seed));
            if (across < 0.06f || across > 0.94f)
                c = scale(c, 0.4f);
            if (ironBands && (std::fabs(v - 0.2f) < 0.05f || std::fabs(v - 0.8f) < 0.05f)) {
                c = mix(hex(0x3a3a3a), hex(0x6a6660), fbm(u, v, 16, 2, seed + 9));
                // Nail heads sit in the middle of each plank where a band crosses it, narrower
                // than the band itself so that iron shows around them.
                if (std::fabs(across - 0.5f) < 0.08f && (std::fabs(v - 0.2f) < 0.02f || std::fabs(v - 0.8f) < 0.02f))
                    c = hex(0x9a968a);
            }
            return c;
        },
        [=](float u, float v) {
            const float across = u * float(count) - std::floor(u * float(count));
            // The bands are tested again exactly as in the colour function, so the painted iron is
            // also the raised part.
            const float band = ironBands && (std::fabs(v - 0.2f) < 0.05f || std::fabs(v - 0.8f) < 0.05f) ? 0.4f : 0.0f;
            return smooth(0.0f, 0.1f, std::min(across, 1.0f - across)) * 0.6f + band;
        });
}

// A skin of colour bands from top to bottom of the picture, over cloth.
Image garment(uint32_t seed, const Color& top, const Color& belt, const Color& bottom, const Color& trim)
{
    Image base = cloth(seed, top, 128);
    Image lower = cloth(seed + 1, bottom, 128);
    Image strap = leather(seed + 2, belt, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float v = (float(y) + 0.5f) / 128.0f;
            Color& c = base.at(x, y);
            if (v > 0.6f)
                c = lower.at(x, y);
            if (std::fabs(v - 0.55f) < 0.05f)
                c = strap.at(x, y);
            // Studs five pixels wide, one every 32 columns, along the middle of the belt; tested
            // after the strap so that they lie on it.
            if (std::fabs(v - 0.55f) < 0.02f && (x % 32) < 5)
                c = scale(bronzeLight, 0.9f);
            if (std::fabs(v - 0.03f) < 0.03f || std::fabs(v - 0.97f) < 0.03f)
                c = mix(c, trim, 0.8f);
        }
    return base;
}

// A face: skin over the lower part, hair or hood above, two dark eyes.
Image head(uint32_t seed, const Color& skin, const Color& hair, bool hooded, const Color& eyes)
{
    Image image = hooded ? cloth(seed, hair) : fur(seed, scale(hair, 0.6f), hair);
    // Rounded: darker towards the sides and the chin, rosy at the cheeks.
    const Image face = litSurface(
        64, 1.0f,
        [=](float u, float v) {
            const float side = std::fabs(u - 0.5f) * 2.0f;
            // The sides lose up to 30 percent with the square of the distance from the middle, and
            // the chin up to 20 percent from 0.7 downwards.
            Color c = scale(skin, (0.85f + 0.2f * fbm(u, v, 4, 3, seed + 1)) * (1.0f - 0.3f * side * side) *
                                      (1.0f - 0.2f * smooth(0.7f, 1.0f, v)));
            const float cheek = std::min(radius(u - 0.25f, v - 0.64f), radius(u - 0.75f, v - 0.64f));
            return mix(c, hex(0xc06a5a), (1.0f - smooth(0.0f, 0.12f, cheek)) * 0.25f);
        },
        [=](float u, float v) { return fbm(u, v, 4, 3, seed + 1) * 0.3f; });
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (y > (hooded ? 22 : 18))
                image.at(x, y) = face.at(x, y);
    // Eyes under a brow's shadow, the shade of a nose, a mouth.
    const struct {
        Shape shape;
        Color color;
        float strength;
    } marks[] = {
        {any({capsule(18, 28.5f, 26, 28.5f, 1.5f), capsule(38, 28.5f, 46, 28.5f, 1.5f)}), scale(skin, 0.55f), 0.6f},
        {any({circle(22, 32, 2.6f), circle(42, 32, 2.6f)}), eyes, 1.0f},
        {polygon({{32, 34}, {35, 44}, {30, 44}}), scale(skin, 0.7f), 0.5f},
        {capsule(27, 50, 37, 50, 1.1f), hex(0x6a3a30), 0.8f},
    };
    for (const auto& mark : marks) {
        const std::vector<float> cover = coverage(mark.shape, 64, 64);
        for (int i = 0; i < 64 * 64; ++i)
            image.pixels[size_t(i)] = mix(image.pixels[size_t(i)], mark.color, cover[size_t(i)] * mark.strength);
    }
    return image;
}

// A glowing surface for effects and magic: bright swirls on dark.
Image glowSurface(uint32_t seed, const Color& core, const Color& edge)
{
    Image image(64, 64, false);
    image.fill([=](float u, float v) {
        const float swirl = 1.0f - std::fabs(fbm(u + v * 0.5f, v, 4, 4, seed) * 2.0f - 1.0f);
        const float t = smooth(0.3f, 1.0f, swirl);
        return mix(scale(edge, 0.35f), core, t * t);
    });
    return image;
}

// The file names here are the ones that the table in makeShaderFile points to. A skin that is
// renamed or added needs its row changed or added there as well.
void makeSkins()
{
    // People
    writeTga("Textures/Skins/wardenBody.tga", garment(101, hex(0x4a5a2e), hex(0x5a3e24), hex(0x3e3a2a), bronze));
    writeTga("Textures/Skins/wardenHead.tga", head(102, hex(0xc89a78), hex(0x4a5a2e), true, hex(0x1a1a14)));
    writeTga("Textures/Skins/seerBody.tga", garment(103, heather, hex(0x3e2e24), hex(0x4e3a48), hex(0xb8b8a8)));
    writeTga("Textures/Skins/seerHead.tga", head(104, hex(0xd8b094), hex(0x9a9890), false, hex(0x2a3a4a)));
    writeTga("Textures/Skins/thornguardBody.tga", garment(105, hex(0x6a4a2e), hex(0x2e2418), hex(0x4a3a26), moss));
    writeTga("Textures/Skins/thornguardHead.tga", head(106, hex(0xa87a58), hex(0x2a2018), false, hex(0x1a140e)));
    writeTga("Textures/Skins/townsfolkBody.tga",
             garment(107, hex(0x9a8a6a), hex(0x4a3a28), hex(0x6a5a42), hex(0x7a4a3a)));
    writeTga("Textures/Skins/townsfolkHead.tga", head(108, hex(0xd0a080), hex(0x6a4a2a), false, hex(0x2a1a10)));
    writeTga("Textures/Skins/creatureBody.tga", fur(109, bogGreen, hex(0x6a6a3a), 128));
    writeTga("Textures/Skins/creatureHead.tga", head(110, hex(0x5a6a3a), hex(0x3a4a26), false, hex(0xe0d040)));

    // Creatures
    writeTga("Textures/Skins/fenHound.tga", fur(111, hex(0x3a3228), hex(0x8a7a60), 128));
    writeTga("Textures/Skins/marshWisp.tga", glowSurface(112, hex(0xe0fff0), hex(0x4a9a8a)));
    Image shambler = litSurface(
        128, 5.0f,
        [](float u, float v) {
            const float mud = fbm(u, v, 4, 5, 113);
            // Roots are the borders between large cells, 0.06 wide, painted brown here and raised
            // by the same formula in the height.
            const CellHit root = cells(u, v, 6, 6, 114);
            Color c = ramp(peatDark, peat, moss, mud);
            return mix(c, hex(0x6a5034), (1.0f - smooth(0.0f, 0.06f, root.second - root.nearest)) * 0.8f);
        },
        [](float u, float v) {
            const CellHit root = cells(u, v, 6, 6, 114);
            return fbm(u, v, 4, 5, 113) * 0.6f + (1.0f - smooth(0.0f, 0.06f, root.second - root.nearest)) * 0.5f;
        });
    writeTga("Textures/Skins/mireShamblerBody.tga", shambler);
    writeTga("Textures/Skins/mireShamblerHead.tga", head(115, hex(0x4a3a28), hex(0x3a4a26), false, hex(0xb0e040)));

    // Worn props
    writeTga("Textures/Skins/hoodAsh.tga", cloth(121, hex(0x8a8680)));
    writeTga("Textures/Skins/hoodPeat.tga", cloth(122, hex(0x4a3626)));
    writeTga("Textures/Skins/hoodMoss.tga", cloth(123, moss));
    // clang-format off
    writeTga("Textures/Skins/antlersBog.tga",
             litSurface(
                 64, 4.0f,
                 [](float u, float v) {
                     return scale(mix(bone, hex(0x5a4a36), smooth(0.5f, 1.0f, v)), 0.8f + 0.3f * fbm(u, v, 4, 16, 3, 124));
                 },
                 [](float u, float v) { return fbm(u, v, 4, 16, 3, 124); }));
    // clang-format on
    Image lantern = litSurface(
        64, 4.0f,
        [](float u, float v) {
            // Splits u into eight reeds. The value is 0 in the middle of a reed and 0.5 at its
            // sides, so the middle is both lighter and higher.
            const float weave = std::fabs(u * 8.0f - std::floor(u * 8.0f) - 0.5f);
            Color c = scale(straw, 0.6f + 0.5f * (1.0f - weave) + 0.2f * fbm(u, v, 8, 2, 125));
            // A glowing band around the middle of the picture, at its fullest within 0.05 of v =
            // 0.5 and gone 0.3 away.
            const float glow = 1.0f - smooth(0.05f, 0.3f, std::fabs(v - 0.5f));
            return mix(c, hex(0xffd070), glow * 0.7f);
        },
        [](float u, float) { return 1.0f - std::fabs(u * 8.0f - std::floor(u * 8.0f) - 0.5f); });
    writeTga("Textures/Skins/reedLantern.tga", lantern);

    // Objects
    writeTga("Textures/Skins/gateStone.tga", masonryTile(131, 2, 4, stoneDark, stone, peatDark, 0.06f));
    writeTga("Textures/Skins/gatePortal.tga", glowSurface(132, hex(0xd8e8ff), hex(0x5a4a9a)));
    writeTga("Textures/Skins/doorPlanks.tga", planks(133, hex(0x6a4a2a), 4, true));
    writeTga("Textures/Skins/chestWood.tga", planks(134, hex(0x7a5a34), 5, false));
    writeTga("Textures/Skins/chestLid.tga", planks(135, hex(0x7a5a34), 5, true));
    writeTga("Textures/Skins/torchPole.tga", planks(136, hex(0x3a2a1a), 1, false, 32));
    writeTga("Textures/Skins/torchFlame.tga", glowSurface(137, hex(0xfff0b0), hex(0xd05010)));

    // Projectiles
    writeTga("Textures/Skins/arrow.tga", planks(141, hex(0x9a7a4a), 1, false, 32));
    writeTga("Textures/Skins/bolt.tga", glowSurface(142, hex(0xe0ffd0), hex(0x3a8a4a)));

    // Effects
    writeTga("Textures/Skins/teleport.tga", glowSurface(151, hex(0xe0f0ff), hex(0x3a6aba)));
    writeTga("Textures/Skins/poisonExplosion.tga", glowSurface(152, hex(0xd0ff90), hex(0x3a7a1a)));
    writeTga("Textures/Skins/fireExplosion.tga", glowSurface(153, hex(0xffe8a0), hex(0xc03808)));
    writeTga("Textures/Skins/iceExplosion.tga", glowSurface(154, hex(0xf0ffff), hex(0x5aa0c8)));
    writeTga("Textures/Skins/lightningSource.tga", glowSurface(155, hex(0xffffff), hex(0x7a6ad8)));
    writeTga("Textures/Skins/lightningDest.tga", glowSurface(156, hex(0xffffff), hex(0x7a6ad8)));
    writeTga("Textures/Skins/lightningExplosion.tga", glowSurface(157, hex(0xfff8ff), hex(0x8a5ae0)));
    writeTga("Textures/Skins/lightningBoltExplosionWeather.tga", glowSurface(158, hex(0xffffff), hex(0x9aa0e8)));
}

// ---------------------------------------------------------------------------
// Effect particles: 64 pixels, white-hot cores with alpha, for the effects
// to tint.

Image particle(const std::function<Color(float, float)>& paint)
{
    Image image(64, 64, true);
    image.fill([&](float u, float v) { return paint(u * 2.0f - 1.0f, v * 2.0f - 1.0f); });
    return image;
}

void makeParticles()
{
    writeTga("Textures/Effects/glow.tga", particle([](float x, float y) {
                 const float r = radius(x, y);
                 const float a = 1.0f - smooth(0.0f, 1.0f, r);
                 // Squaring draws the light in towards the centre: at half the radius alpha is
                 // 0.25 instead of 0.5.
                 return withAlpha(hex(0xffffff), a * a);
             }));
    writeTga("Textures/Effects/spark.tga", particle([](float x, float y) {
                 const float r = radius(x, y);
                 const float cross = std::max(1.0f - smooth(0.0f, 0.08f, std::fabs(x)),
                                              1.0f - smooth(0.0f, 0.08f, std::fabs(y)));
                 // A round core joined with two thin crossing arms that fade out towards the rim.
                 // The larger of the two counts, so that the middle isn't brightened twice.
                 const float a = std::max(1.0f - smooth(0.0f, 0.35f, r), cross * (1.0f - smooth(0.2f, 1.0f, r)));
                 return withAlpha(mix(hex(0xffc060), hex(0xffffff), 1.0f - smooth(0.0f, 0.3f, r)), a);
             }));
    writeTga("Textures/Effects/smoke.tga", particle([](float x, float y) {
                 const float r = radius(x, y);
                 const float puff = fbm(x * 0.5f + 0.5f, y * 0.5f + 0.5f, 4, 4, 161);
                 // The noise moves the edge in or out by up to a quarter of the radius, which
                 // makes the puff's outline uneven.
                 const float a = (1.0f - smooth(0.3f, 1.0f, r + (0.5f - puff) * 0.5f)) * 0.8f;
                 return withAlpha(mix(hex(0x6a6a66), hex(0xcfcfc8), puff), a);
             }));
    writeTga("Textures/Effects/flame.tga", particle([](float x, float y) {
                 // A teardrop, round below and drawn up into a tip.
                 const float stretch = y < 0.0f ? 1.0f + y * 0.6f : 1.0f;
                 // Dividing x by a shrinking stretch narrows the flame upwards: the factor is 0.7
                 // at y = -0.5 and 0.4 at the top. The floor of 0.2 keeps the divisor well away
                 // from zero.
                 const float r = radius(x / std::max(stretch, 0.2f), y * 0.8f);
                 const float lick = fbm(x * 0.5f + 0.5f, y * 0.5f + 0.5f, 3, 6, 3, 162);
                 const float heat = 1.0f - smooth(0.0f, 0.9f, r + (lick - 0.5f) * 0.4f);
                 return withAlpha(ramp(hex(0xa02008), hex(0xff8a20), hex(0xfff0b0), heat * 1.2f),
                                  smooth(0.0f, 0.25f, heat));
             }));
    writeTga("Textures/Effects/raindrop.tga", particle([](float x, float y) {
                 const float across = 1.0f - smooth(0.0f, 0.12f, std::fabs(x));
                 const float along = 1.0f - smooth(0.5f, 1.0f, std::fabs(y));
                 // Brightest towards the lower end, where the last factor nears 1; it nears 0.4 at
                 // the upper end.
                 return withAlpha(hex(0xd8e8f0), across * along * (0.4f + 0.6f * (y * 0.5f + 0.5f)));
             }));
    writeTga("Textures/Effects/snowflake.tga", particle([](float x, float y) {
                 // Six arms: the three lines through the centre at 0, 60 and 120 degrees.
                 const float c = 0.8660254f;
                 const float d0 = std::fabs(y);
                 // The distance from a line is the product with its unit normal. For the line at
                 // 60 degrees that normal is (0.866, -0.5). The smallest of the three distances
                 // decides how close the pixel is to an arm.
                 const float d1 = std::fabs(c * x - 0.5f * y);
                 const float d2 = std::fabs(c * x + 0.5f * y);
                 const float arm = 1.0f - smooth(0.03f, 0.09f, std::min(d0, std::min(d1, d2)));
                 const float r = radius(x, y);
                 const float a = std::max(arm * (1.0f - smooth(0.7f, 0.9f, r)), 1.0f - smooth(0.1f, 0.2f, r));
                 return withAlpha(hex(0xf8fcff), a);
             }));
    writeTga("Textures/Effects/ice.tga", particle([](float x, float y) {
                 // Weighting y less than x makes a tall diamond: alpha ends where the sum reaches
                 // 0.45, which is 0.45 from the centre sideways and 1.0 up or down. Opposite
                 // quarters share a shade, like cut faces.
                 const float shard = std::fabs(x) * 1.0f + std::fabs(y) * 0.45f;
                 const float a = 1.0f - smooth(0.35f, 0.45f, shard);
                 const float facet = x * y > 0.0f ? 1.0f : 0.75f;
                 return withAlpha(scale(mix(hex(0x9ad8f0), hex(0xf0ffff), 1.0f - shard * 2.0f), facet), a * 0.9f);
             }));
    writeTga("Textures/Effects/ring.tga", particle([](float x, float y) {
                 const float r = radius(x, y);
                 // Strongest at a radius of 0.72 and gone 0.18 to either side, so the ring ends at
                 // 0.9, inside the picture.
                 const float a = 1.0f - smooth(0.0f, 0.18f, std::fabs(r - 0.72f));
                 return withAlpha(hex(0xffffff), a);
             }));
}

// ---------------------------------------------------------------------------
// Cursors: 32 pixels, the hot spot at the upper left; the talk bubble is
// drawn centred on the pointer instead.

Image clear(int size)
{
    Image image(size, size, true);
    for (Color& c : image.pixels)
        c = {0, 0, 0, 0};
    return image;
}

// Shapes are given straight in pixels, since the pictures are as large as the 32-pixel grid. Each
// cursor is built from the back to the front, and the numbers at the end of the drawShape calls
// only seed the grain.
void makeCursors()
{
    const Stroke pale{parchment, hex(0xa89a70)};
    const Stroke steel{hex(0xe8e8f0), hex(0x8a8a98)};
    const Stroke wood{hex(0xb08050), hex(0x6a4424)};
    const Stroke gold{bronzeLight, bronze};

    Image normal = clear(32);
    drawShape(normal, polygon({{1, 1}, {1, 22}, {6, 17}, {10, 26}, {14, 24}, {10, 15}, {17, 15}}), pale, 201);
    writeTga("Textures/cursors/normalCursor.tga", normal);

    Image attack = clear(32);
    drawShape(attack, any({polygon({{1, 1}, {7, 2}, {22, 17}, {17, 22}, {2, 7}}), capsule(15, 24, 24, 15, 1.8f)}),
              steel, 202);
    drawShape(attack, capsule(22, 22, 28, 28, 2.2f), wood, 203);
    writeTga("Textures/cursors/attackCursor.tga", attack);

    Image loot = clear(32);
    drawShape(loot, any({circle(16, 21, 9), polygon({{11, 12}, {21, 12}, {18, 7}, {14, 7}})}),
              Stroke{hex(0xc0a070), hex(0x7a5a34)}, 204);
    drawShape(loot, box(11, 10.5f, 21, 12.5f), gold, 205);
    // The small pointer comes last so that it lies over the sack and marks the hot spot.
    drawShape(loot, polygon({{1, 1}, {1, 9}, {3, 7}, {5, 10}, {6, 9}, {5, 6}, {8, 6}}), pale, 206);
    writeTga("Textures/cursors/lootCursor.tga", loot);

    Image use = clear(32);
    drawShape(use, any({ring(10, 10, 3.5f, 7.5f), capsule(15, 15, 27, 27, 2.2f), box(20, 22, 25, 24.5f)}), gold, 207);
    writeTga("Textures/cursors/useCursor.tga", use);

    Image talk = clear(32);
    drawShape(talk, any({ellipse(17, 12, 13, 9), polygon({{8, 17}, {14, 19}, {5, 28}})}),
              Stroke{hex(0xf4f0e0), hex(0xc8c0a0)}, 208);
    // Outline and fill have the same colour and there is no shadow, so the dots are simply a pixel
    // larger all round.
    drawShape(talk, any({circle(11, 12, 1.6f), circle(17, 12, 1.6f), circle(23, 12, 1.6f)}),
              Stroke{hex(0x3a3a30), hex(0x3a3a30), hex(0x3a3a30), 0.0f}, 209);
    writeTga("Textures/cursors/talkCursor.tga", talk);

    Image grabbed = clear(32);
    const Stroke skin{hex(0xe8c0a0), hex(0xb08060)};
    drawShape(grabbed,
              any({ellipse(16, 19, 10, 8), circle(9, 11, 3.2f), circle(14, 10, 3.4f), circle(19, 10, 3.4f),
                   circle(24, 12, 3.2f)}),
              skin, 210);
    writeTga("Textures/cursors/grabbedCursor.tga", grabbed);

    Image busy = clear(32);
    drawShape(busy, any({box(7, 2, 25, 5), box(7, 27, 25, 30)}), wood, 211);
    drawShape(busy, any({polygon({{9, 5}, {23, 5}, {16, 16}}), polygon({{16, 16}, {23, 27}, {9, 27}})}),
              Stroke{hex(0xd8f0f0), hex(0xa0c0c0)}, 212);
    // The sand is drawn inside the glass already painted, again with a plain outline and no shadow
    // so that it seems to lie within.
    drawShape(busy, any({polygon({{12, 8}, {20, 8}, {16, 14}}), polygon({{16, 20}, {21, 26}, {11, 26}})}),
              Stroke{hex(0xe0c070), hex(0xb09040), hex(0xb09040), 0.0f}, 213);
    writeTga("Textures/cursors/busyCursor.tga", busy);

    Image repair = clear(32);
    drawShape(repair, capsule(12, 12, 27, 27, 2.0f), wood, 214);
    drawShape(repair, polygon({{2, 10}, {10, 2}, {16, 8}, {8, 16}}), steel, 215);
    writeTga("Textures/cursors/repairCursor.tga", repair);

    Image throwing = clear(32);
    // Cutting away everything below the ring's centre leaves its upper half as the arc of the
    // throw, and the triangle makes the arrowhead at the right end.
    drawShape(throwing,
              any({cut(ring(18, 20, 8, 11.5f), box(0, 20, 32, 32)), polygon({{29.5f, 18}, {24, 26}, {18, 18}})}), pale,
              216);
    drawShape(throwing, circle(8, 25, 4.5f), Stroke{stoneLight, stoneDark}, 217);
    writeTga("Textures/cursors/throwCursor.tga", throwing);
}

// ---------------------------------------------------------------------------
// Icons: 64 pixels in a bronze frame

Image iconBackground(uint32_t seed, const Color& inner, const Color& outer)
{
    Image image(64, 64, false);
    image.fill([=](float u, float v) {
        // The factor 1.6 brings the middle of each side to 0.8 and takes the corners past 1, where
        // the clamp holds them at the outer colour.
        const float r = radius(u - 0.5f, v - 0.5f) * 1.6f;
        Color c = scale(mix(inner, outer, clamp01(r)), 0.85f + 0.3f * fbm(u, v, 8, 3, seed));
        const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v)) * 64.0f;
        if (edge < 4.0f) {
            // The frame: lit above and left, dark below and right.
            const float light = (u + v < 1.0f) ? 1.15f : 0.7f;
            c = scale(mix(bronze, bronzeLight, fbm(u, v, 16, 2, seed + 1) * 0.6f), edge < 1.0f ? 0.5f : light);
        }
        return c;
    });
    return image;
}

// One row in the tables of makeIcons. The name becomes the file name, and the symbol is drawn on
// the 32-pixel grid and doubled by makeIcon.
struct IconDesign {
    const char* name;
    Color inner, outer;
    Shape symbol;  // on a 32-pixel grid
    Stroke stroke;
};

// Uses seed and seed + 1. The callers move on by 7 for each icon, so no two neighbours get the
// same pair.
void makeIcon(const std::string& path, const IconDesign& icon, uint32_t seed)
{
    Image image = iconBackground(seed, icon.inner, icon.outer);
    drawShape(image, onGrid(icon.symbol, 64), icon.stroke, seed + 1);
    writeTga(path, image);
}

const Stroke iconSteel{hex(0xf0f0f4), hex(0x9a9aa8)};
const Stroke iconGold{hex(0xffe8a0), hex(0xb08a40)};
const Stroke iconLeaf{hex(0xb8e080), hex(0x4a7a2a)};
const Stroke iconMagic{hex(0xe8fff8), hex(0x70c8b0)};

// Blade, guard and grip along the diagonal, with the tip at the upper left. The wardenStrike skill
// and the sword item share it, so a change shows in both.
Shape sword()
{
    return any({polygon({{7, 7}, {11, 7}, {23, 19}, {19, 23}, {7, 11}}), capsule(17, 25, 25, 17, 1.5f),
                capsule(23, 23, 27, 27, 1.8f)});
}

// Alternates between the outer and the inner radius. For star(16, 17, 12, 5) the first point is
// (16, 5) and the second about (18.9, 13.0). The directions are written out as numbers so that no
// sine or cosine goes into a pixel and the bytes stay the same.
Shape star(float cx, float cy, float outer, float inner)
{
    // Five points, the first straight up; the unit vectors of 36-degree steps.
    static const float c[10][2] = {
        {0, -1}, {0.5878f, -0.809f}, {0.9511f, -0.309f}, {0.9511f, 0.309f},   {0.5878f, 0.809f},
        {0, 1},  {-0.5878f, 0.809f}, {-0.9511f, 0.309f}, {-0.9511f, -0.309f}, {-0.5878f, -0.809f}};
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 10; ++i) {
        const float r = i % 2 ? inner : outer;
        points.push_back({cx + c[i][0] * r, cy + c[i][1] * r});
    }
    return polygon(points);
}

void makeIcons()
{
    const Color fenInner = hex(0x4a6a3a), fenOuter = hex(0x1a2418);
    const Color seerInner = hex(0x5a4a7a), seerOuter = hex(0x1e1828);
    const Color thornInner = hex(0x7a5a3a), thornOuter = hex(0x241a12);
    const IconDesign skills[] = {
        {"wardenStrike", fenInner, fenOuter, sword(), iconSteel},
        {"wardenCleave", fenInner, fenOuter,
         any({capsule(8, 26, 22, 8, 1.6f), polygon({{16, 6}, {27, 8}, {28, 19}, {21, 15}})}), iconSteel},
        {"wardenRally", fenInner, fenOuter,
         any({capsule(9, 5, 9, 28, 1.4f), polygon({{10, 6}, {26, 9}, {21, 13}, {26, 18}, {10, 17}})}), iconGold},
        {"wardenBogHide", fenInner, fenOuter, polygon({{16, 4}, {26, 8}, {25, 18}, {16, 28}, {7, 18}, {6, 8}}),
         iconLeaf},
        {"seerTouch", seerInner, seerOuter,
         any({ellipse(16, 19, 7, 8), capsule(11, 15, 9, 6, 1.7f), capsule(15, 12, 15, 4, 1.7f),
              capsule(19, 13, 21, 5, 1.7f), capsule(22, 18, 26, 12, 1.7f)}),
         iconMagic},
        {"seerMarshBolt", seerInner, seerOuter,
         polygon({{19, 3}, {9, 17}, {15, 17}, {11, 29}, {23, 13}, {17, 13}, {22, 3}}),
         Stroke{hex(0xf0ffe0), hex(0x80d060)}},
        {"seerMend", seerInner, seerOuter, any({box(13, 6, 19, 26), box(6, 13, 26, 19)}),
         Stroke{hex(0xfff0f0), hex(0xd07070)}},
        {"seerMistStep", seerInner, seerOuter,
         any({ellipse(11, 21, 4, 6), ellipse(21, 11, 4, 6), circle(9, 13, 1.5f), circle(19, 3.5f, 1.5f)}), iconMagic},
        {"seerWispCall", seerInner, seerOuter, any({circle(19, 12, 6.5f), polygon({{14, 15}, {7, 28}, {19, 18}})}),
         Stroke{hex(0xf0fff8), hex(0x60c0a8)}},
        {"thornguardJab", thornInner, thornOuter,
         any({capsule(6, 26, 22, 10, 1.3f), polygon({{20, 6}, {27, 5}, {26, 12}, {22, 14}, {18, 10}})}), iconSteel},
        {"thornguardReedShot", thornInner, thornOuter,
         any({cut(ring(10, 16, 11, 13.5f), box(0, 0, 11, 32)), capsule(11, 4, 11, 28, 0.6f),
              capsule(6, 16, 26, 16, 0.9f), polygon({{27, 16}, {23, 13}, {23, 19}})}),
         Stroke{hex(0xe0c890), hex(0x8a6a3a)}},
        {"thornguardFleet", thornInner, thornOuter,
         any({polygon({{6, 8}, {14, 16}, {6, 24}, {10, 24}, {18, 16}, {10, 8}}),
              polygon({{15, 8}, {23, 16}, {15, 24}, {19, 24}, {27, 16}, {19, 8}})}),
         iconLeaf},
    };
    // One counter runs through the skills, traits, first crests, quest marks and items. It is
    // raised before use, so the first skill gets 307. A row put into the middle of a table changes
    // the grain of each picture after it; new rows disturb nothing only at the very end, or with a
    // counter of their own.
    uint32_t seed = 300;
    for (const IconDesign& icon : skills)
        makeIcon(std::string("Textures/Skills/") + icon.name + ".tga", icon, seed += 7);

    const Color traitInner = hex(0x6a6048), traitOuter = hex(0x221e16);
    const IconDesign traits[] = {
        {"thrifty", traitInner, traitOuter, any({ring(16, 16, 6, 10), box(14, 11, 18, 21)}), iconGold},
        {"warlike", traitInner, traitOuter,
         any({capsule(7, 7, 25, 25, 2.0f), capsule(25, 7, 7, 25, 2.0f), capsule(5, 21, 11, 27, 1.2f),
              capsule(27, 21, 21, 27, 1.2f)}),
         iconSteel},
        {"peaceable", traitInner, traitOuter, any({ellipse(16, 14, 6, 10), capsule(16, 22, 16, 29, 1.0f)}), iconLeaf},
        {"devout", traitInner, traitOuter, star(16, 17, 12, 5), Stroke{hex(0xfffce0), hex(0xd0b860)}},
    };
    for (const IconDesign& icon : traits)
        makeIcon(std::string("Textures/Traits/") + icon.name + ".tga", icon, seed += 7);

    // Crests: a shield on transparent ground, large and small.
    const Shape shield = polygon({{4, 3}, {28, 3}, {28, 15}, {24, 23}, {16, 30}, {8, 23}, {4, 15}});
    struct Crest {
        const char* name;
        Color field;
        Shape emblem;
        Stroke stroke;
    };
    const Crest crests[] = {
        {"human", hex(0x8a2a24), any({box(11, 12, 21, 24), box(10, 9, 13, 13), box(15, 9, 17, 13), box(19, 9, 22, 13)}),
         iconGold},
        {"fenwardens", hex(0x2e4a2a),
         any({capsule(16, 8, 16, 26, 1.2f), ellipse(12, 14, 2.5f, 5), ellipse(20, 17, 2.5f, 5),
              ellipse(16, 8, 2, 3.5f)}),
         Stroke{hex(0xe0d8a0), hex(0xa89a5e)}},
    };
    for (const Crest& crest : crests)
        for (int size : {64, 32}) {
            Image image = clear(size);
            // The field runs from 1.3 times its colour at the top to 0.7 at the bottom, inside a
            // bright bronze outline. The emblem goes on after it with a seed of its own.
            drawShape(image, onGrid(shield, size),
                      Stroke{scale(crest.field, 1.3f), scale(crest.field, 0.7f), bronzeLight, 0.4f}, seed += 7);
            drawShape(image, onGrid(crest.emblem, size), crest.stroke, seed += 7);
            writeTga(std::string("Textures/Crests/") + crest.name + (size == 32 ? "Small" : "") + ".tga", image);
        }
    // The crests of the covenant kinds added later draw from their own seed,
    // so every picture made after them stays as it was.
    const Crest laterCrests[] = {
        {"ashcourt", hex(0x4a4644),
         any({capsule(9, 9, 23, 25, 1.6f), capsule(23, 9, 9, 25, 1.6f), ellipse(16, 10, 3, 2.5f)}),
         Stroke{hex(0xf0a050), hex(0xa05a24)}},
        {"millreach", hex(0x3a5a78),
         any({ring(16, 16, 4, 8), capsule(16, 6, 16, 26, 1.0f), capsule(6, 16, 26, 16, 1.0f)}), iconGold},
    };
    // Starts far above the values that the shared counter reaches, and leaves that counter
    // untouched.
    uint32_t laterSeed = 9100;
    for (const Crest& crest : laterCrests)
        for (int size : {64, 32}) {
            Image image = clear(size);
            drawShape(image, onGrid(shield, size),
                      Stroke{scale(crest.field, 1.3f), scale(crest.field, 0.7f), bronzeLight, 0.4f}, laterSeed += 7);
            drawShape(image, onGrid(crest.emblem, size), crest.stroke, laterSeed += 7);
            writeTga(std::string("Textures/Crests/") + crest.name + (size == 32 ? "Small" : "") + ".tga", image);
        }

    // Quest marks over heads and on the map.
    const Shape exclamation = any({capsule(16, 5, 16, 19, 3.2f), circle(16, 26, 3.4f)});
    // The box removes the lower left part of the ring, which leaves the hook; a short stem and a
    // dot complete the mark.
    const Shape question = any(
        {cut(ring(16, 11, 4, 8), box(0, 11, 13, 32)), capsule(17, 18, 16, 21, 2.2f), circle(16, 27, 2.8f)});
    // These pictures are 32 pixels wide, so the shapes need no onGrid. The pairs in Icons and UI
    // share a shape and colours and differ only in their grain.
    for (const auto& [name, shape] : {std::pair<const char*, Shape>{"Textures/Icons/questAvailable.tga", exclamation},
                                      {"Textures/Icons/questCompleted.tga", question},
                                      {"Textures/UI/mapQuestAvailable.tga", exclamation},
                                      {"Textures/UI/mapQuestCompleted.tga", question}}) {
        Image image = clear(32);
        drawShape(image, shape, Stroke{hex(0xfff080), hex(0xe0a020), hex(0x3a2a08)}, seed += 7);
        writeTga(name, image);
    }

    // Items: one icon per kind of item, on a dark ground that the rarity outline frames.
    const Color itemInner = hex(0x4a4438), itemOuter = hex(0x16140f);
    // jerkin and breastplate have the same outline and are told apart by the leather and steel
    // colours alone.
    const IconDesign items[] = {
        {"generic", itemInner, itemOuter, ellipse(16, 17, 8, 9), Stroke{hex(0xd8c8a0), hex(0x8a7a5a)}},
        {"satchel", itemInner, itemOuter,
         any({box(7, 12, 25, 27), cut(ring(16, 12, 4, 6.5f), box(0, 12, 32, 32)), box(13, 15, 19, 19)}),
         Stroke{hex(0xc8a070), hex(0x6a4a2a)}},
        {"sword", itemInner, itemOuter, sword(), iconSteel},
        {"axe", itemInner, itemOuter,
         any({capsule(9, 27, 21, 7, 1.4f), polygon({{15, 5}, {26, 7}, {27, 17}, {19, 13}})}), iconSteel},
        {"mace", itemInner, itemOuter, any({capsule(8, 27, 18, 13, 1.4f), circle(21, 10, 6)}), iconSteel},
        {"dagger", itemInner, itemOuter,
         any({polygon({{10, 10}, {13, 10}, {23, 20}, {20, 23}, {10, 13}}), capsule(19, 25, 25, 19, 1.3f),
              capsule(23, 23, 27, 27, 1.5f)}),
         iconSteel},
        {"staff", itemInner, itemOuter, any({capsule(8, 28, 22, 8, 1.5f), circle(23, 7, 3.5f)}),
         Stroke{hex(0xd8b880), hex(0x7a5a30)}},
        {"bow", itemInner, itemOuter, any({cut(ring(8, 16, 12, 14.5f), box(0, 0, 9, 32)), capsule(9, 3, 9, 29, 0.6f)}),
         Stroke{hex(0xe0c890), hex(0x8a6a3a)}},
        {"cap", itemInner, itemOuter, any({cut(ellipse(16, 18, 10, 9), box(0, 18, 32, 32)), box(5, 18, 27, 21)}),
         Stroke{hex(0xc8a070), hex(0x6a4a2a)}},
        {"jerkin", itemInner, itemOuter,
         polygon({{10, 5}, {14, 8}, {18, 8}, {22, 5}, {28, 10}, {24, 14}, {23, 27}, {9, 27}, {8, 14}, {4, 10}}),
         Stroke{hex(0xc8a070), hex(0x6a4a2a)}},
        {"breastplate", itemInner, itemOuter,
         polygon({{10, 5}, {14, 8}, {18, 8}, {22, 5}, {28, 10}, {24, 14}, {23, 27}, {9, 27}, {8, 14}, {4, 10}}),
         iconSteel},
        {"boots", itemInner, itemOuter, any({box(8, 5, 15, 22), box(8, 20, 25, 27)}),
         Stroke{hex(0xc8a070), hex(0x6a4a2a)}},
        {"shield", itemInner, itemOuter, polygon({{16, 4}, {27, 8}, {26, 18}, {16, 28}, {6, 18}, {5, 8}}),
         Stroke{hex(0xd8b880), hex(0x7a5a30)}},
        {"potion", itemInner, itemOuter, any({circle(16, 20, 8), box(13, 6, 19, 14)}),
         Stroke{hex(0xff9080), hex(0xa02020)}},
        {"food", itemInner, itemOuter, any({ellipse(16, 19, 10, 7), circle(12, 11, 3)}),
         Stroke{hex(0xe0c080), hex(0x9a6a30)}},
    };
    for (const IconDesign& icon : items)
        makeIcon(std::string("Textures/Items/") + icon.name + ".tga", icon, seed += 7);
}

// ---------------------------------------------------------------------------
// The interface

Image solid(int size, const Color& color, bool alpha = false)
{
    Image image(size, size, alpha);
    for (Color& c : image.pixels)
        c = color;
    return image;
}

// A bevelled plate of peat-dark wood with a bronze rim; pressed plates are
// lit from below, highlighted ones glow green at the rim. A light plate is
// the same shape in pale greys, for pieces the interface tints as it draws
// them (the buttons): the tint gives the colour, the greys the grain and bevel.
enum class Plate { Normal, Down, Highlighted };
enum class PlateTone { Wood, Light };

// Draws a plate whose alpha follows its outline. Only the top, the bottom and the round caps count
// as edges, so a flat side has no rim, and a button's middle piece runs into its caps without a
// line between them.
Image plate(int width, int height, uint32_t seed, Plate state, bool roundLeft, bool roundRight,
            PlateTone tone = PlateTone::Wood)
{
    Image image(width, height, true);
    const float rim = 3.0f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            // Round caps: the distance to the cap's circle.
            const float r = float(height) / 2.0f - 1.0f;
            float inside = std::min(fy, float(height) - fy);
            if (roundLeft && fx < r + 1.0f)
                inside = std::min(inside, r + 1.0f - radius(fx - (r + 1.0f), fy - float(height) / 2.0f));
            if (roundRight && fx > float(width) - r - 1.0f)
                inside = std::min(inside, r + 1.0f - radius(fx - (float(width) - r - 1.0f), fy - float(height) / 2.0f));
            Color c;
            if (inside <= 0.0f) {
                c = {0, 0, 0, 0};
            } else if (tone == PlateTone::Light) {
                // The noise wraps across the width, so pieces with the same seed and height carry
                // the grain on from one to the next. Reading a quarter of the height draws it out
                // into long streaks.
                const float grain = fbm(fx / float(width), fy / float(height) * 0.25f, 8, 2, 3, seed);
                c = scale(mix(lightPlateDark, lightPlate, grain), 0.9f + 0.2f * (1.0f - fy / float(height)));
                if (inside < rim) {
                    const bool upper = fy < float(height) / 2.0f;
                    // A pressed plate swaps the bright and the dark rim, which makes it look
                    // pushed in.
                    const bool lit = state == Plate::Down ? !upper : upper;
                    c = lit ? hex(0xffffff) : hex(0x6a6a6a);
                    if (state == Plate::Highlighted)
                        c = mix(c, hex(0xffffff), 0.6f);
                }
                // Comes after the rim has been painted, so the rim darkens along with the face.
                if (state == Plate::Down)
                    c = scale(c, 0.75f);
                if (state == Plate::Highlighted)
                    c = mix(c, hex(0xffffff), 0.4f);
                // The outermost pixel centre lies 0.5 inside the edge and so gets half alpha,
                // which softens the outline.
                c.a = clamp01(inside);
            } else {
                const float grain = fbm(fx / float(width), fy / float(height) * 0.25f, 8, 2, 3, seed);
                c = scale(mix(peatDark, peat, grain), 0.9f + 0.2f * (1.0f - fy / float(height)));
                if (inside < rim) {
                    const bool upper = fy < float(height) / 2.0f;
                    const bool lit = state == Plate::Down ? !upper : upper;
                    c = scale(mix(bronze, bronzeLight, lit ? 0.7f : 0.1f), lit ? 1.1f : 0.6f);
                    if (state == Plate::Highlighted)
                        c = mix(c, hex(0xb0f070), 0.45f);
                }
                if (state == Plate::Down)
                    c = scale(c, 0.8f);
                if (state == Plate::Highlighted)
                    c = mix(c, hex(0x7a9a40), 0.12f);
                c.a = clamp01(inside);
            }
            image.at(x, y) = c;
        }
    return image;
}

// A square frame of the given colour with alpha: solid at the rim, glowing
// inwards, clear in the middle.
Image frame(int size, const Color& color, float width, float glow)
{
    Image image(size, size, true);
    image.fill([=](float u, float v) {
        const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v)) * float(size);
        // A glow of 0 is handled apart, since smooth would otherwise divide by zero.
        const float a = edge < width ? 1.0f : glow > 0.0f ? (1.0f - smooth(width, width + glow, edge)) * 0.7f : 0.0f;
        return withAlpha(color, a);
    });
    return image;
}

// hardness is the radius up to which the blob keeps its full strength; from there it fades to
// nothing at 1, so hardness must stay below 1.
Image softBlob(int size, const Color& color, float hardness, float strength)
{
    Image image(size, size, true);
    image.fill([=](float u, float v) {
        const float r = radius(u * 2.0f - 1.0f, v * 2.0f - 1.0f);
        return withAlpha(color, (1.0f - smooth(hardness, 1.0f, r)) * strength);
    });
    return image;
}

Image glyph(int size, const Shape& shape, const Stroke& stroke, uint32_t seed)
{
    Image image = clear(size);
    drawShape(image, onGrid(shape, size), stroke, seed);
    return image;
}

void makeInterface()
{
    writeTga("Textures/UI/white.tga", solid(8, hex(0xffffff)));
    writeTga("Textures/UI/black.tga", solid(8, hex(0x000000)));
    writeTga("Textures/white.tga", solid(8, hex(0xffffff)));
    writeTga("Textures/black.tga", solid(8, hex(0x000000)));

    Image panel = plate(128, 128, 401, Plate::Normal, false, false);
    // Dropping alpha stores the panel as a solid 24-bit picture, without the half-clear rows at
    // the plate's top and bottom.
    panel.alpha = false;
    writeTga("Textures/UI/panel.tga", panel);

    Image gradientGreen(128, 16, true);
    gradientGreen.fill([](float u, float v) {
        return withAlpha(scale(mix(mossBright, olive, v), 0.9f + 0.2f * fbm(u, v, 16, 2, 2, 402)), 1.0f - u);
    });
    writeTga("Textures/UI/gradiant_green.tga", gradientGreen);
    Image gradientWhite(128, 16, true);
    gradientWhite.fill([](float u, float) { return withAlpha(hex(0xffffff), 1.0f - u); });
    writeTga("Textures/UI/gradiantWhite.tga", gradientWhite);

    // Buttons: the left cap, the middle that stretches, the right cap, light
    // so that the button colour they are drawn in shows.
    const std::pair<Plate, const char*> states[] = {{Plate::Normal, ""},
                                                    {Plate::Down, "Down"},
                                                    {Plate::Highlighted, "Highlighted"}};
    // The seed stays the same through the loop on purpose: the three pieces then match along their
    // joints, and the grain stands still when a button changes its state.
    uint32_t seed = 410;
    for (const auto& [state, suffix] : states) {
        const PlateTone light = PlateTone::Light;
        writeTga(std::string("Textures/UI/buttonLeft") + suffix + ".tga",
                 plate(32, 32, seed, state, true, false, light));
        writeTga(std::string("Textures/UI/buttonMiddle") + suffix + ".tga",
                 plate(32, 32, seed, state, false, false, light));
        writeTga(std::string("Textures/UI/buttonRight") + suffix + ".tga",
                 plate(32, 32, seed, state, false, true, light));
    }

    Image unchecked = plate(32, 32, 420, Plate::Down, false, false);
    writeTga("Textures/UI/checkbox_uncheck.tga", unchecked);
    // The tick is painted on a copy of the empty box, so nothing but the tick changes when it is
    // switched on.
    Image checked = unchecked;
    drawShape(checked, polygon({{6, 16}, {10, 12}, {14, 17}, {25, 5}, {28, 9}, {14, 25}}), iconLeaf, 421);
    writeTga("Textures/UI/checkbox.tga", checked);

    writeTga("Textures/UI/dropdown_bg.tga", plate(64, 32, 422, Plate::Normal, false, false));
    Image menu = plate(64, 64, 423, Plate::Down, false, false);
    writeTga("Textures/UI/dropdown_menu.tga", menu);
    Image arrow = plate(32, 32, 424, Plate::Normal, false, false);
    drawShape(arrow, polygon({{8, 11}, {24, 11}, {16, 22}}), iconGold, 425);
    writeTga("Textures/UI/scrollbar_downarrow.tga", arrow);

    Image rows(64, 64, true);
    rows.fill([](float u, float v) {
        // Eight stripes of eight pixels each, moss and peat in turn. An even number lets the
        // pattern repeat downwards.
        const bool odd = int(v * 8.0f) % 2 == 1;
        return withAlpha(scale(odd ? moss : peat, 0.8f + 0.2f * fbm(u, v, 8, 2, 426)), odd ? 0.35f : 0.2f);
    });
    writeTga("Textures/UI/rows01.tga", rows);

    Image bar(128, 16, true);
    bar.fill([](float u, float v) {
        // A narrow strip around the middle, solid within 0.15 of it and clear from 0.3. Its upper
        // half is darker than its lower half, which makes it look sunken.
        const float groove = 1.0f - smooth(0.15f, 0.3f, std::fabs(v - 0.5f));
        return withAlpha(scale(mix(peatDark, bronze, v < 0.5f ? 0.1f : 0.5f), 0.8f + 0.2f * fbm(u, v, 16, 2, 427)),
                         groove);
    });
    writeTga("Textures/UI/slider_bar.tga", bar);
    Image notch = clear(16);
    drawShape(notch, onGrid(polygon({{6, 2}, {26, 2}, {26, 22}, {16, 30}, {6, 22}}), 16), iconGold, 428);
    writeTga("Textures/UI/slider_notch.tga", notch);

    // Both stair pictures share the steps, and only the little triangle turns over. y runs down
    // the picture, so the tip at 11 points down and the one at 5 points up.
    const Shape steps = polygon(
        {{3, 27}, {3, 21}, {10, 21}, {10, 15}, {17, 15}, {17, 9}, {24, 9}, {24, 3}, {29, 3}, {29, 27}});
    Image down = glyph(32, any({steps, polygon({{4, 4}, {14, 4}, {9, 11}})}), Stroke{stoneLight, stoneDark}, 429);
    writeTga("Textures/UI/stairsDown.tga", down);
    Image up = glyph(32, any({steps, polygon({{4, 12}, {14, 12}, {9, 5}})}), Stroke{stoneLight, stoneDark}, 430);
    writeTga("Textures/UI/stairsUp.tga", up);

    // The help window's border: edges that stretch and four corners.
    auto border = [](bool horizontal, uint32_t s) {
        Image image(32, 32, true);
        image.fill([=](float u, float v) {
            // Edges at the top and bottom vary with v, those at the sides with u. The band is
            // brightest along its middle, and its alpha fades near both borders.
            const float across = horizontal ? v : u;
            const float grain = fbm(u, v, 8, 2, s);
            const float band = 1.0f - std::fabs(across - 0.5f) * 2.0f;
            Color c = scale(mix(bronze, bronzeLight, band * 0.8f), 0.75f + 0.3f * grain);
            return withAlpha(c, smooth(0.0f, 0.25f, band));
        });
        return image;
    };
    writeTga("Textures/helpBorderTop.tga", border(true, 431));
    writeTga("Textures/helpBorderBottom.tga", border(true, 432));
    writeTga("Textures/helpBorderLeft.tga", border(false, 433));
    writeTga("Textures/helpBorderRight.tga", border(false, 434));
    const char* corners[] = {"UpperLeft", "UpperRight", "LowerLeft", "LowerRight"};
    for (int i = 0; i < 4; ++i) {
        Image corner = clear(32);
        // The four corners share one shape, which needs no turning because it is round; only the
        // grain differs.
        drawShape(corner, any({ring(16, 16, 6, 11), circle(16, 16, 3)}), iconGold, 435 + uint32_t(i));
        writeTga(std::string("Textures/helpBorder") + corners[i] + ".tga", corner);
    }

    writeTga("Textures/outline.tga", frame(64, hex(0xffffff), 2.0f, 0.0f));
    writeTga("Textures/outline2.tga", frame(64, bronzeLight, 3.0f, 4.0f));
    writeTga("Textures/skillOutline.tga", frame(64, hex(0xffe8a0), 3.0f, 6.0f));

    // The named textures of the game rules.
    writeTga("Textures/UI/circle.tga", softBlob(64, hex(0xffffff), 0.9f, 1.0f));
    writeTga("Textures/UI/shadow.tga", softBlob(64, hex(0x000000), 0.2f, 0.7f));
    writeTga("Textures/UI/projectedShadow.tga", softBlob(64, hex(0x000000), 0.5f, 0.55f));
    writeTga("Textures/UI/x.tga", glyph(32, any({capsule(8, 8, 24, 24, 2.6f), capsule(24, 8, 8, 24, 2.6f)}),
                                        Stroke{hex(0xff8070), hex(0xb02a20)}, 440));
    writeTga("Textures/UI/plus.tga", glyph(32, any({box(14, 6, 18, 26), box(6, 14, 26, 18)}), iconLeaf, 441));
    writeTga("Textures/UI/minus.tga", glyph(32, box(6, 14, 26, 18), Stroke{hex(0xff8070), hex(0xb02a20)}, 442));
    Image missing = iconBackground(443, hex(0x5a2a3a), hex(0x1a0c10));
    drawShape(missing, onGrid(any({capsule(9, 9, 23, 23, 2.0f), capsule(23, 9, 9, 23, 2.0f)}), 64),
              Stroke{hex(0xe07080), hex(0x904050)}, 444);
    writeTga("Textures/UI/missingTile.tga", missing);
    Image empty(64, 64, false);
    empty.fill([](float u, float v) {
        const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v)) * 64.0f;
        Color c = scale(peatDark, 0.7f + 0.3f * fbm(u, v, 8, 3, 445));
        if (edge < 3.0f)
            c = scale(bronze, u + v < 1.0f ? 0.45f : 0.9f);
        return c;
    });
    writeTga("Textures/UI/emptyTile.tga", empty);

    const std::pair<const char*, uint32_t> outlines[] = {{"White", 0xffffff}, {"Red", 0xff5040},    {"Green", 0x80f060},
                                                         {"Blue", 0x6090ff},  {"Orange", 0xffa040}, {"Cyan", 0x60f0f0}};
    for (const auto& [name, color] : outlines)
        writeTga(std::string("Textures/UI/outline") + name + ".tga", frame(64, hex(color), 2.0f, 5.0f));
    // One soft patch of light for each of these names, at 0.8 of full strength in the centre.
    const std::pair<const char*, uint32_t> glows[] = {
        {"Set", 0x60f060}, {"Unique", 0xd0a040}, {"Artifact", 0xff7030}, {"Legendary", 0xc070ff}};
    for (const auto& [name, color] : glows)
        writeTga(std::string("Textures/UI/glow") + name + ".tga", softBlob(64, hex(color), 0.3f, 0.8f));

    writeTga("Textures/UI/slotHighlight.tga", frame(64, hex(0x9ae060), 2.0f, 8.0f));
    writeTga("Textures/UI/slotHighlightBad.tga", frame(64, hex(0xe05040), 2.0f, 8.0f));
    writeTga("Textures/UI/itemOutline.tga", frame(64, hex(0xffffff), 1.0f, 3.0f));
    Image unidentified = clear(64);
    drawShape(
        unidentified,
        onGrid(any({cut(ring(16, 11, 4, 8), box(0, 11, 13, 32)), capsule(17, 18, 16, 21, 2.2f), circle(16, 27, 2.8f)}),
               64),
        Stroke{hex(0xd0d8ff), hex(0x7080c0)}, 446);
    writeTga("Textures/UI/unidentifiedItem.tga", unidentified);
    // A single crack for both states; yellow warns and red means broken.
    const Shape crack = polygon({{14, 2}, {19, 9}, {15, 13}, {21, 20}, {17, 30}, {18, 20}, {12, 14}, {16, 9}});
    writeTga("Textures/UI/almostBrokenItem.tga", glyph(64, crack, Stroke{hex(0xffe060), hex(0xc09020)}, 447));
    writeTga("Textures/UI/brokenItem.tga", glyph(64, crack, Stroke{hex(0xff6050), hex(0xa02018)}, 448));
}

// ---------------------------------------------------------------------------
// Shader definitions for the names that reach textures through a shader:
// the models' skins (folder of the skin plus surface name) and the skills'
// icons.

void makeShaderFile()
{
    // shader is the name that other files ask for; texture is the picture's path without the
    // leading Textures/ and the .tga, which are added as the text is built.
    struct Entry {
        const char* shader;
        const char* texture;
        bool additive;
    };
    const Entry entries[] = {
        {"Models/Characters/wardenBody", "Skins/wardenBody", false},
        {"Models/Characters/wardenHead", "Skins/wardenHead", false},
        {"Models/Characters/seerBody", "Skins/seerBody", false},
        {"Models/Characters/seerHead", "Skins/seerHead", false},
        {"Models/Characters/thornguardBody", "Skins/thornguardBody", false},
        {"Models/Characters/thornguardHead", "Skins/thornguardHead", false},
        {"Models/Characters/townsfolkBody", "Skins/townsfolkBody", false},
        {"Models/Characters/townsfolkHead", "Skins/townsfolkHead", false},
        {"Models/Characters/creatureBody", "Skins/creatureBody", false},
        {"Models/Characters/creatureHead", "Skins/creatureHead", false},
        {"Models/Monsters/fenHound", "Skins/fenHound", false},
        {"Models/Monsters/marshWisp", "Skins/marshWisp", true},
        {"Models/Monsters/mireShamblerBody", "Skins/mireShamblerBody", false},
        {"Models/Monsters/mireShamblerHead", "Skins/mireShamblerHead", false},
        {"Models/Props/hoodAsh", "Skins/hoodAsh", false},
        {"Models/Props/hoodPeat", "Skins/hoodPeat", false},
        {"Models/Props/hoodMoss", "Skins/hoodMoss", false},
        {"Models/Props/antlersBog", "Skins/antlersBog", false},
        {"Models/Props/reedLantern", "Skins/reedLantern", false},
        {"Models/Objects/gateStone", "Skins/gateStone", false},
        {"Models/Objects/gatePortal", "Skins/gatePortal", true},
        {"Models/Objects/doorPlanks", "Skins/doorPlanks", false},
        {"Models/Objects/chestWood", "Skins/chestWood", false},
        {"Models/Objects/chestLid", "Skins/chestLid", false},
        {"Models/Objects/torchPole", "Skins/torchPole", false},
        {"Models/Objects/torchFlame", "Skins/torchFlame", true},
        {"Models/Projectiles/arrow", "Skins/arrow", false},
        {"Models/Projectiles/bolt", "Skins/bolt", true},
        {"Models/Effects/teleport", "Skins/teleport", true},
        {"Models/Effects/poisonExplosion", "Skins/poisonExplosion", true},
        {"Models/Effects/fireExplosion", "Skins/fireExplosion", true},
        {"Models/Effects/iceExplosion", "Skins/iceExplosion", true},
        {"Models/Effects/lightningSource", "Skins/lightningSource", true},
        {"Models/Effects/lightningDest", "Skins/lightningDest", true},
        {"Models/Effects/lightningExplosion", "Skins/lightningExplosion", true},
        {"Models/Effects/lightningBoltExplosionWeather", "Skins/lightningBoltExplosionWeather", true},
        {"Skills/wardenStrike", "Skills/wardenStrike", false},
        {"Skills/wardenCleave", "Skills/wardenCleave", false},
        {"Skills/wardenRally", "Skills/wardenRally", false},
        {"Skills/wardenBogHide", "Skills/wardenBogHide", false},
        {"Skills/seerTouch", "Skills/seerTouch", false},
        {"Skills/seerMarshBolt", "Skills/seerMarshBolt", false},
        {"Skills/seerMend", "Skills/seerMend", false},
        {"Skills/seerMistStep", "Skills/seerMistStep", false},
        {"Skills/seerWispCall", "Skills/seerWispCall", false},
        {"Skills/thornguardJab", "Skills/thornguardJab", false},
        {"Skills/thornguardReedShot", "Skills/thornguardReedShot", false},
        {"Skills/thornguardFleet", "Skills/thornguardFleet", false},
        {"Items/generic", "Items/generic", false},
        {"Items/satchel", "Items/satchel", false},
        {"Items/sword", "Items/sword", false},
        {"Items/axe", "Items/axe", false},
        {"Items/mace", "Items/mace", false},
        {"Items/dagger", "Items/dagger", false},
        {"Items/staff", "Items/staff", false},
        {"Items/bow", "Items/bow", false},
        {"Items/cap", "Items/cap", false},
        {"Items/jerkin", "Items/jerkin", false},
        {"Items/breastplate", "Items/breastplate", false},
        {"Items/boots", "Items/boots", false},
        {"Items/shield", "Items/shield", false},
        {"Items/potion", "Items/potion", false},
        {"Items/food", "Items/food", false},
    };
    std::string text = "// Made by the starter-texture program; change the program, not this file.\n"
                       "// The models' skin surfaces and the icons of skills and items, drawn from the starter\n"
                       "// textures.\n";
    for (const Entry& entry : entries) {
        text += std::string("\n") + entry.shader + "\n{\n    {\n        texture Textures/" + entry.texture + ".tga\n";
        // One One adds the picture to what is already drawn, so black leaves no trace and no alpha
        // is needed.
        if (entry.additive)
            text += "        blendFunc One One\n";
        // A model's own surfaces take the light around them; glows and icons do not.
        else if (std::string(entry.shader).rfind("Models/", 0) == 0)
            text += "        colorGen Sphere\n";
        text += "    }\n}\n";
    }
    writeBytes("Shaders/StarterArt.sdr", text);
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <asset folder>\n", argv[0]);
        return 2;
    }
    // Must come before the makers, as writeBytes builds each path from it. The makers use fixed
    // seeds and share no counters, so their order among themselves doesn't change a picture.
    outputRoot = argv[1];
    makeGround();
    makeSkins();
    makeParticles();
    makeCursors();
    makeIcons();
    makeInterface();
    makeShaderFile();
    // A wrong call gives 2 and a file that could not be written gives 1, so a script can tell the
    // two apart.
    return failed ? 1 : 0;
}
