/*
 * Turns skeletons, boxes, cylinders and posed frames into byte arrays in three little-endian
 * layouts. Bones come first: the mesh shapes look them up by name, and the animation writer takes
 * its bone count and rest positions from them. Shapes break down into flat polygons gathered per
 * surface, and the writers then compute their table offsets from record counts before writing any
 * record. Those offsets hold only while the record sizes, the word counts written and the order of
 * the loops agree, so a change to one needs a change to the others.
 */
#include "content/ModelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace content {

namespace {

constexpr double pi = 3.14159265358979323846;

// Rounds to a multiple of 1/4096: exact in a float, the same on every build.
float quantize(double value)
{
    // 0.1 becomes 410 / 4096 = 0.10009765625. Multiples of this step fit a float's 24-bit
    // significand up to a magnitude of 4096.
    double rounded = std::round(value * 4096.0) / 4096.0;
    // Negative zero compares equal to zero, so this replaces it. real() writes the bit pattern,
    // where the two zeros differ.
    if (rounded == 0.0)
        rounded = 0.0;  // never -0
    return float(rounded);
}

class Bytes {
public:
    void word(int32_t value)
    {
        // Shifting an unsigned copy, lowest byte first, gives the same file bytes whatever the
        // machine's byte order.
        uint32_t v = uint32_t(value);
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
    }
    void real(double value)
    {
        float f = quantize(value);
        uint32_t v;
        std::memcpy(&v, &f, 4);
        word(int32_t(v));
    }
    void vec(const Vec3& v)
    {
        real(v.x);
        real(v.y);
        real(v.z);
    }
    void text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
    }
    void pad()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
    }
    void patch(size_t at, int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
    }
    int32_t size() const { return int32_t(data.size()); }

    std::vector<uint8_t> data;
};

// The first character lands in the lowest byte, so word() writes the four in reading order. Going
// through uint8_t keeps a negative char from spreading its sign bits.
int32_t fourCc(const char* id)
{
    return int32_t(uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
                   uint32_t(uint8_t(id[3])) << 24);
}

}

Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 operator*(const Vec3& a, double f)
{
    return {a.x * f, a.y * f, a.z * f};
}

Quat axisAngle(const Vec3& axis, double angle)
{
    // The axis must have length 1, or the result is not a unit quaternion and rotate() would
    // distort lengths.
    double s = std::sin(angle * 0.5);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5)};
}

// With rotate(), the product a * b applies a first and then b, so a child's rotation goes on the
// left of its parent's.
Quat operator*(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 rotate(const Vec3& v, const Quat& q)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // Multiplying a row vector by this matrix turns it the opposite way to the usual column form:
    // a quarter turn about z takes (1, 0, 0) to (0, -1, 0).
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

// The returned index is what children pass as their parent. Add parents before children, since
// animationFile() resolves the joints in index order.
int Skeleton::add(const std::string& name, int parent, const Vec3& bind)
{
    bones.push_back({name, parent, bind});
    return int(bones.size()) - 1;
}

int Skeleton::find(const std::string& name) const
{
    // The first match wins, so a second bone of the same name cannot be reached by name.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Meshes

void MeshBuilder::surface(int id)
{
    surfaces.emplace_back();
    surfaces.back().id = id;
    // Vertex indices restart at 0 in each surface, so a face start from the previous one must not
    // carry over.
    lastFaceStart = 0;
}

void MeshBuilder::polygon(int bone, const std::vector<Vec3>& points, const Vec3& normal)
{
    // Shapes added before any call of surface() go into a surface with id 0.
    if (surfaces.empty())
        surface(0);
    Surface& s = surfaces.back();
    const int first = int(s.vertices.size());
    // Level of detail: a face's corners merge into its first corner, and a
    // first corner into the previous face's.
    const int previousFace = first == 0 ? 0 : lastFaceStart;
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec3& p = points[i];
        // The angle about the model's z axis wraps once over 0 to 1: a point towards +x gets 0.5,
        // one towards +y 0.75.
        double u = 0.5 + 0.5 * std::atan2(p.y, p.x) / pi;
        double v = p.z / 2.0;
        // Corners are stored anew for each face so that each keeps its flat normal. Bind rotations
        // are identity, so subtracting the joint position is enough to reach bone space.
        s.vertices.push_back({u, v, normal, bone, p - skeleton.bones[size_t(bone)].bind});
        // The first two quads of a surface give 0 0 0 0 and 0 4 4 4; a target never lies above its
        // own vertex's index.
        s.collapse.push_back(i == 0 ? previousFace : first);
    }
    // A fan from the first corner, which needs a convex face: four points give (0, 1, 2) and (0,
    // 2, 3) past first. Fewer than three points add no triangle.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        s.triangles.push_back(first);
        s.triangles.push_back(first + int(i));
        s.triangles.push_back(first + int(i) + 1);
    }
    lastFaceStart = first;
}

void MeshBuilder::quad(int bone, const Vec3 corners[4], const Vec3& normal)
{
    polygon(bone, {corners[0], corners[1], corners[2], corners[3]}, normal);
}

void MeshBuilder::box(const std::string& boneName, const Vec3& c, const Vec3& h)
{
    const int bone = skeleton.find(boneName);
    auto at = [&](double sx, double sy, double sz) { return Vec3{c.x + sx * h.x, c.y + sy * h.y, c.z + sz * h.z}; };
    // Counter-clockwise seen from outside.
    const Vec3 faces[6][4] = {
        {at(1, -1, -1), at(1, 1, -1), at(1, 1, 1), at(1, -1, 1)},
        {at(-1, 1, -1), at(-1, -1, -1), at(-1, -1, 1), at(-1, 1, 1)},
        {at(1, 1, -1), at(-1, 1, -1), at(-1, 1, 1), at(1, 1, 1)},
        {at(-1, -1, -1), at(1, -1, -1), at(1, -1, 1), at(-1, -1, 1)},
        {at(-1, -1, 1), at(1, -1, 1), at(1, 1, 1), at(-1, 1, 1)},
        {at(-1, 1, -1), at(1, 1, -1), at(1, -1, -1), at(-1, -1, -1)},
    };
    // In the same order as the faces above, since the loop pairs them by index.
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
        quad(bone, faces[f], normals[f]);
}

void MeshBuilder::cylinder(const std::string& boneName, const Vec3& base, double radius, double height, int sides)
{
    const int bone = skeleton.find(boneName);
    auto rim = [&](int i, double z) {
        // The modulo makes the last side end on exactly the same point as the first begins,
        // leaving no rounding gap at the seam.
        double a = 2.0 * pi * double(i % sides) / double(sides);
        return Vec3{base.x + radius * std::cos(a), base.y + radius * std::sin(a), base.z + z};
    };
    for (int i = 0; i < sides; ++i) {
        // Half a step on, the normal faces out from the middle of the side: with four sides the
        // first spans 0 to 90 degrees and points to 45.
        double a = 2.0 * pi * (double(i) + 0.5) / double(sides);
        const Vec3 corners[4] = {rim(i, 0), rim(i + 1, 0), rim(i + 1, height), rim(i, height)};
        quad(bone, corners, {std::cos(a), std::sin(a), 0});
    }
    std::vector<Vec3> top;
    std::vector<Vec3> bottom;
    for (int i = 0; i < sides; ++i) {
        top.push_back(rim(i, height));
        // Running backwards keeps the cap counter-clockwise seen from below: with four sides the
        // rim points go 0, 3, 2, 1.
        bottom.push_back(rim(sides - i, 0));
    }
    polygon(bone, top, {0, 0, 1});
    polygon(bone, bottom, {0, 0, -1});
}

std::vector<uint8_t> meshFile(const MeshBuilder& mesh)
{
    int numTris = 0;
    int numVerts = 0;
    for (const MeshBuilder::Surface& s : mesh.surfaces) {
        numTris += int(s.triangles.size() / 3);
        numVerts += int(s.vertices.size());
    }
    // Sizes are in bytes, four to a word: ten header words, six per surface, three per triangle,
    // seven per vertex, five per weight.
    const int32_t headerSize = 40;
    const int32_t surfaceOffset = headerSize;
    const int32_t triOffset = surfaceOffset + int32_t(mesh.surfaces.size()) * 24;
    const int32_t vertOffset = triOffset + numTris * 12;
    const int32_t weightOffset = vertOffset + numVerts * 28;
    const int32_t collapseOffset = weightOffset + numVerts * 20;

    Bytes out;
    out.word(fourCc("QMDM"));
    out.word(3);
    out.word(int32_t(mesh.surfaces.size()));
    out.word(numTris);
    out.word(numVerts);
    out.word(surfaceOffset);
    out.word(triOffset);
    out.word(vertOffset);
    out.word(weightOffset);
    out.word(collapseOffset);

    // Records of earlier surfaces, used to find where each surface's share of the tables begins.
    // After one box of 24 vertices and 12 triangles, the next vertex offset is 672 bytes further
    // and the triangle offset 144.
    int triBase = 0;
    int vertBase = 0;
    for (const MeshBuilder::Surface& s : mesh.surfaces) {
        out.word(s.id);
        out.word(int32_t(s.vertices.size()));
        out.word(int32_t(s.triangles.size() / 3));
        out.word(vertOffset + vertBase * 28);
        out.word(triOffset + triBase * 12);
        out.word(collapseOffset + vertBase * 4);
        triBase += int(s.triangles.size() / 3);
        vertBase += int(s.vertices.size());
    }
    // Indices stay relative to their own surface; the base counts go only into the offsets.
    for (const MeshBuilder::Surface& s : mesh.surfaces)
        for (int index : s.triangles)
            out.word(index);
    // Each vertex has one weight, numbered through the whole file rather than per surface, so the
    // weight loop below must visit vertices in this same order.
    int weight = 0;
    for (const MeshBuilder::Surface& s : mesh.surfaces) {
        for (const MeshBuilder::Vertex& v : s.vertices) {
            out.real(v.u);
            out.real(v.v);
            out.vec(v.normal);
            out.word(1);
            out.word(weight++);
        }
    }
    for (const MeshBuilder::Surface& s : mesh.surfaces) {
        for (const MeshBuilder::Vertex& v : s.vertices) {
            out.word(v.bone);
            out.vec(v.offset);
            out.real(1.0);
        }
    }
    for (const MeshBuilder::Surface& s : mesh.surfaces)
        for (int target : s.collapse)
            out.word(target);
    return out.data;
}

// ---------------------------------------------------------------------------
// Skeletons and animations

std::vector<uint8_t> skeletonFile(const Skeleton& skeleton)
{
    Bytes out;
    out.word(fourCc("QMDS"));
    out.word(1);
    out.word(int32_t(skeleton.bones.size()));
    // Names follow a 12-byte header and 8 bytes per bone. For bones "root" and "head" they start
    // at 28 and 33, the extra byte being the terminating zero.
    int32_t nameOffset = 12 + int32_t(skeleton.bones.size()) * 8;
    for (const Bone& bone : skeleton.bones) {
        out.word(bone.parent);
        out.word(nameOffset);
        nameOffset += int32_t(bone.name.size()) + 1;
    }
    for (const Bone& bone : skeleton.bones)
        out.text(bone.name);
    out.pad();
    return out.data;
}

Pose bindPose(const Skeleton& skeleton)
{
    Pose pose(skeleton.bones.size());
    for (size_t b = 0; b < skeleton.bones.size(); ++b) {
        const Bone& bone = skeleton.bones[b];
        // Keys are relative to the parent: a joint at height 1.5 under one at 1.0 gets 0.5.
        // Rotations keep their identity default.
        pose[b].position = bone.parent < 0 ? bone.bind : bone.bind - skeleton.bones[size_t(bone.parent)].bind;
    }
    return pose;
}

std::vector<uint8_t> animationFile(const Skeleton& skeleton, const AnimationBuilder& animation)
{
    const int frames = animation.frames;
    const int bones = int(skeleton.bones.size());
    std::vector<Pose> poses;
    for (int f = 0; f < frames; ++f) {
        // Each frame starts afresh, so changes do not carry over from the last one. The callback
        // must leave the pose's size alone, because the offsets below count one key per bone.
        Pose pose = bindPose(skeleton);
        if (animation.pose)
            animation.pose(f, pose);
        poses.push_back(pose);
    }

    const int32_t keyOffset = 28;
    const int32_t rootOffset = keyOffset + frames * bones * 28;
    const int32_t boundsOffset = rootOffset + frames * 12;
    Bytes out;
    out.word(fourCc("QMDA"));
    out.word(2);
    out.word(frames);
    out.word(bones);
    out.word(keyOffset);
    out.word(rootOffset);
    out.word(boundsOffset);
    for (const Pose& pose : poses) {
        for (const Key& key : pose) {
            out.real(key.rotation.x);
            out.real(key.rotation.y);
            out.real(key.rotation.z);
            out.real(key.rotation.w);
            out.vec(key.position);
        }
    }
    for (int f = 0; f < frames; ++f)
        out.vec({animation.rootMotion, 0, 0});
    // Bounds: the posed joints, widened to take in the flesh around them.
    for (const Pose& pose : poses) {
        std::vector<Vec3> position(static_cast<size_t>(bones));
        std::vector<Quat> rotation(static_cast<size_t>(bones));
        Vec3 lower{1e9, 1e9, 1e9};
        Vec3 upper{-1e9, -1e9, -1e9};
        for (int b = 0; b < bones; ++b) {
            const int parent = skeleton.bones[size_t(b)].parent;
            position[size_t(b)] = pose[size_t(b)].position;
            rotation[size_t(b)] = pose[size_t(b)].rotation;
            if (parent >= 0) {
                // The parent's entry is already in model space because parents have lower indices.
                // The local offset is turned by the parent's rotation before its position is
                // added.
                position[size_t(b)] = rotate(pose[size_t(b)].position, rotation[size_t(parent)]) +
                                      position[size_t(parent)];
                rotation[size_t(b)] = pose[size_t(b)].rotation * rotation[size_t(parent)];
            }
            const Vec3& p = position[size_t(b)];
            lower = {std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z)};
            upper = {std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z)};
        }
        const double margin = 0.25;
        lower = lower - Vec3{margin, margin, margin};
        upper = upper + Vec3{margin, margin, margin};
        // The box reaches down at least to z = 0: a lowest joint at 1.0 gives 0.75 after the
        // margin and then 0, while one at -0.1 keeps -0.35.
        lower.z = std::min(lower.z, 0.0);
        const Vec3 half = (upper - lower) * 0.5;
        out.vec(lower);
        out.vec(upper);
        // Half the box's diagonal, the radius of a sphere about its centre that holds it. It is
        // taken after the floor adjustment so that it covers the final box.
        out.real(std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z));
    }
    return out.data;
}

}
