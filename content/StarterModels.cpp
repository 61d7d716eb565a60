// Writes the starter models under a folder given on the command line (the
// committed copy lives in Assets/Models): a jointed figure for people and
// humanoid creatures, a hound, a wisp, chests, doors, gates, torches,
// projectiles, worn props and effects, with their skeletons, meshes,
// animations, tags and skins. Everything is made from code; run it again
// and the same bytes come out. After a change, write the committed copy
// again with: quellmoor_models Assets/Models (from the source folder).

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/ModelWriter.h"

using namespace content;

namespace {

constexpr double pi = 3.14159265358979323846;
// The model space can be read from the shapes below: x runs forward (the hound's head box sits at
// x 0.62), y to the left (the bones ending in L have positive y) and z up from the ground at 0.
const Vec3 pitchAxis{0, 1, 0};  // forward and back
const Vec3 rollAxis{1, 0, 0};   // side to side
const Vec3 turnAxis{0, 0, 1};   // about the vertical

// Set once by main before the first writer runs; writeBytes joins each file name to it, so a write
// before that would land in the current folder.
std::string outputRoot;
// Set by writeBytes and never cleared, so a good write later on cannot hide an earlier bad one.
// The run carries on after a failure, and main turns the flag into the exit code.
bool failed = false;

// The name is relative to the output folder, such as "Characters/figure.mds". This is not the same
// as the paths inside the text files, which start with "Models/".
void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::path path = std::filesystem::path(outputRoot) / name;
    std::error_code error;
    // The error code is not looked at here. If the folder cannot be made, the stream below does
    // not open, the write on it does nothing, and the check after it reports the file.
    std::filesystem::create_directories(path.parent_path(), error);
    // Binary mode keeps "\n" as one byte on every platform. The text files also come through here,
    // so their bytes would otherwise differ between Windows and the rest.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "Could not write %s\n", path.string().c_str());
        failed = true;
    }
}

void writeText(const std::string& name, const std::string& text)
{
    writeBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Fixed at four decimals so that the tag files come out the same on each run; 0.19 is written as
// 0.1900 and the square root of a half as 0.7071.
std::string number(double value)
{
    char text[32];
    // Adding 0.0 turns a negative zero into a plain zero, so it is not written with a minus sign.
    std::snprintf(text, sizeof(text), "%.4f", value + 0.0);
    return text;
}

// Linear between (frame, value) points; held before the first and after the last.
double curve(double frame, const std::vector<std::pair<double, double>>& points)
{
    // The list must have at least one point, because front() is read without a check. Points go in
    // rising frame order.
    if (frame <= points.front().first)
        return points.front().second;
    for (size_t i = 1; i < points.size(); ++i) {
        // Getting here means the frame lies past point i - 1, so b.first is greater than a.first
        // and the division cannot be by zero. With points {6, -2.4} and {9, 0.9}, frame 8 gives
        // -2.4 + 3.3 * 2 / 3 = -0.2.
        if (frame <= points[i].first) {
            const auto& a = points[i - 1];
            const auto& b = points[i];
            return a.second + (b.second - a.second) * (frame - a.first) / (b.first - a.first);
        }
    }
    return points.back().second;
}

// Adds a rotation, in radians, to what the bone already has in this pose, so helpers such as
// breathe and bowHold can be stacked on the same bone. The bone must exist in the skeleton: its
// index is used without a check.
void turn(Pose& pose, const Skeleton& skeleton, const char* bone, const Vec3& axis, double angle)
{
    Key& key = pose[size_t(skeleton.find(bone))];
    // The new turn goes on the left of the old one. Rotations about different axes do not commute,
    // so swapping two calls for the same bone can change the pose.
    key.rotation = axisAngle(axis, angle) * key.rotation;
}

// Adds an offset to the bone's position in the pose. It touches position where turn touches
// rotation, so a lift and a turn of one bone can be called in either order.
void lift(Pose& pose, const Skeleton& skeleton, const char* bone, const Vec3& by)
{
    Key& key = pose[size_t(skeleton.find(bone))];
    key.position = key.position + by;
}

// ---------------------------------------------------------------------------
// Model and tag text

struct Command {
    // Kept as text because it is copied straight to the front of the command's line, as in "8
    // attackMarker".
    std::string frame;
    std::string name;
};

struct AnimationEntry {
    // What the model calls the animation. Several names may share one file: dying and dyingBow
    // both play figure_dying.
    std::string name;
    std::string file;   // within the animation folder, without extension
    std::string flags;  // "matchMoveSpeed" and the like
    std::vector<Command> server;
};

// The sound a dying animation plays on the client, by its animation file.
std::string deathSoundOf(const std::string& file)
{
    // The test is on the file and not on the entry's name, so dyingBow gets the same sound as
    // dying without a case of its own.
    if (file == "figure_dying")
        return "Creatures/figureDeath.wav";
    if (file == "hound_dying")
        return "Creatures/houndDeath.wav";
    if (file == "wisp_dying")
        return "Creatures/wispDeath.wav";
    // Empty means no sound, and modelText then leaves out the client block.
    return std::string();
}

struct ModelText {
    // "dir", "skeleton", "mesh", "tags" and "skin" lines, in order: each file
    // is named relative to the "dir" before it.
    std::string parts;
    // Written as a "dir" line after the parts and ends in a slash, like the folders given to
    // partLines.
    std::string animationFolder;  // holds the Anims folder
    std::vector<AnimationEntry> animations;
    // May be left empty, as for creatures and effects; modelText then writes no collision block at
    // all.
    std::vector<std::string> collision;  // rows
    // Must end in a newline when not empty, since modelText puts the next key directly behind it.
    std::string extra;                   // further keys, one per line
};

// Builds one "dir" line and the files that belong to it. A model that takes files from two folders
// joins two of these results, as the shambler and the objects do.
std::string partLines(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string t = "dir " + folder + "\n";
    for (const auto& [key, file] : files)
        t += key + " " + file + "\n";
    return t;
}

std::string modelText(const ModelText& m)
{
    std::string t = "// Made by the starter-model program; change the program, not this file.\n";
    t += "type 3d\n";
    // The parts end in a newline of their own, so the further keys can follow without a separator.
    t += m.parts;
    t += m.extra;
    if (!m.collision.empty()) {
        t += "collision\n{\n";
        for (const std::string& row : m.collision)
            t += "    " + row + "\n";
        t += "}\n";
    }
    // This line is needed even though the parts have "dir" lines. An object's parts end in
    // Models/Shared/ for its tags, and without a new folder here its Anims/ paths would be taken
    // from there.
    t += "dir " + m.animationFolder + "\n";
    t += "animations\n{\n";
    for (const AnimationEntry& a : m.animations) {
        t += "    " + a.name + " Anims/" + a.file + (a.flags.empty() ? "" : " " + a.flags) + "\n    {\n";
        // The server block is written even when there are no commands, so an idle has an empty
        // one; the client block appears just for the dying files.
        t += "        server\n        {\n";
        for (const Command& c : a.server)
            t += "            " + c.frame + " " + c.name + "\n";
        t += "        }\n";
        if (const std::string sound = deathSoundOf(a.file); !sound.empty())
            t += "        client\n        {\n            entry sound " + sound + "\n        }\n";
        t += "    }\n";
    }
    t += "}\n";
    return t;
}

struct TagEntry {
    std::string name;
    std::string bone;
    // Measured from the bone, not from the ground: the figure's origin tag has z -0.95 on the
    // pelvis, which stands at 0.95, and so comes out at 0.
    Vec3 position;
    Quat rotation;
};

// Writes one line per tag: name, bone, position x y z, then rotation with w first and x y z after
// it. tag_hip begins "tag_hip pelvis 0.0000 0.1900 0.0000".
std::string tagText(const std::vector<TagEntry>& tags)
{
    std::string t;
    for (const TagEntry& tag : tags) {
        t += tag.name + " " + tag.bone + " " + number(tag.position.x) + " " + number(tag.position.y) + " " +
             number(tag.position.z) + " " + number(tag.rotation.w) + " " + number(tag.rotation.x) + " " +
             number(tag.rotation.y) + " " + number(tag.rotation.z) + "\n";
    }
    return t;
}

// Shader names are left for the renderer to supply.
std::string skinText(const std::string& folder, const std::vector<std::pair<int, std::string>>& surfaces)
{
    std::string t = "dir " + folder + "\n";
    // The ids have to match the surface numbers used while building the mesh. The figure's mesh
    // uses 0 for the body and 1 for the head, so its skins list both.
    for (const auto& [id, shader] : surfaces)
        t += "surface " + std::to_string(id) + " " + shader + "\n";
    return t;
}

// One animation file per entry, under folder/Anims/.
void writeAnimations(const std::string& folder, const Skeleton& skeleton,
                     const std::vector<std::pair<std::string, AnimationBuilder>>& animations)
{
    // The folder has no slash at its end here, unlike those given to partLines and skinText. The
    // builders' pose functions refer to the skeleton of the caller, which must still be alive at
    // this point.
    for (const auto& [file, builder] : animations)
        writeBytes(folder + "/Anims/" + file + ".mda", animationFile(skeleton, builder));
}

// For clips without root motion of their own, whether or not the bones move. With no arguments it
// makes a single frame with no pose function, as used for the closed chest and door. Frames count
// from 0, so a clip of 16 frames has its last curve point at 15.
AnimationBuilder still(std::function<void(int, Pose&)> pose = nullptr, int frames = 1)
{
    AnimationBuilder a;
    a.frames = frames;
    a.pose = std::move(pose);
    return a;
}

// Like still, but the model also travels by perFrame units each frame. The figure's walk covers 20
// * 0.125 = 2.5 units in a cycle and its slow walk half of that.
AnimationBuilder moving(int frames, double perFrame, std::function<void(int, Pose&)> pose)
{
    AnimationBuilder a = still(std::move(pose), frames);
    a.rootMotion = perFrame;
    return a;
}

// ---------------------------------------------------------------------------
// The jointed figure: people and humanoid creatures

Skeleton figureSkeleton()
{
    // Positions are in model space and not relative to the parent: the hand at 0.93 hangs below
    // the lower arm at 1.18. A parent has to be added before its children, because add gives back
    // the index they need; -1 marks the root.
    Skeleton s;
    int pelvis = s.add("pelvis", -1, {0, 0, 0.95});
    int spine = s.add("spine", pelvis, {0, 0, 1.15});
    s.add("head", spine, {0, 0, 1.52});
    int upperL = s.add("upperArmL", spine, {0, 0.22, 1.45});
    int lowerL = s.add("lowerArmL", upperL, {0, 0.22, 1.18});
    s.add("handL", lowerL, {0, 0.22, 0.93});
    int upperR = s.add("upperArmR", spine, {0, -0.22, 1.45});
    int lowerR = s.add("lowerArmR", upperR, {0, -0.22, 1.18});
    s.add("handR", lowerR, {0, -0.22, 0.93});
    int thighL = s.add("thighL", pelvis, {0, 0.1, 0.9});
    s.add("shinL", thighL, {0, 0.1, 0.5});
    int thighR = s.add("thighR", pelvis, {0, -0.1, 0.9});
    s.add("shinR", thighR, {0, -0.1, 0.5});
    return s;
}

// bulk widens every part: 1 for people, more for the shambler.
MeshBuilder figureMesh(const Skeleton& s, double bulk)
{
    // Bulk scales the sideways and front-to-back measures but not the heights, so the parts still
    // meet at the joints and the same skeleton and clips fit every bulk. The head and feet stay as
    // they are.
    MeshBuilder m(s);
    m.surface(0);  // body
    m.box("pelvis", {0, 0, 0.95}, {0.12 * bulk, 0.17 * bulk, 0.08});
    m.box("spine", {0, 0, 1.27}, {0.12 * bulk, 0.18 * bulk, 0.19});
    for (double side : {1.0, -1.0}) {
        const bool left = side > 0;
        // The arm moves out with the wider trunk: at bulk 1.35 its centre is at 0.22 * 1.35 =
        // 0.297, while the bone stays at 0.22.
        m.box(left ? "upperArmL" : "upperArmR", {0, side * 0.22 * bulk, 1.32}, {0.05 * bulk, 0.05 * bulk, 0.13});
        m.box(left ? "lowerArmL" : "lowerArmR", {0, side * 0.22 * bulk, 1.06}, {0.045 * bulk, 0.045 * bulk, 0.12});
        // The hand follows the arm outwards but keeps its size.
        m.box(left ? "handL" : "handR", {0, side * 0.22 * bulk, 0.88}, {0.04, 0.03, 0.05});
        m.box(left ? "thighL" : "thighR", {0, side * 0.1, 0.71}, {0.07 * bulk, 0.07 * bulk, 0.19});
        m.box(left ? "shinL" : "shinR", {0, side * 0.1, 0.29}, {0.06 * bulk, 0.06 * bulk, 0.23});
        m.box(left ? "shinL" : "shinR", {0.04, side * 0.1, 0.03}, {0.1, 0.05, 0.03});
    }
    // People are built with exactly 1.0 and so do not get this part.
    if (bulk > 1.0)
        m.box("spine", {-0.16, 0, 1.4}, {0.1, 0.15, 0.12});  // a hunched back
    m.surface(1);                                            // head
    m.box("head", {0, 0, 1.63}, {0.1, 0.09, 0.11});
    m.cylinder("head", {0, 0, 1.48}, 0.045, 0.06, 6);
    return m;
}

// Gives 0 at frame 0 and again at frame "frames", which is one past the last stored frame. A
// looping clip therefore joins up without showing the same pose twice, as long as cycles is a
// whole number. With 20 frames, frame 5 gives 1 and frame 15 gives -1.
double wave(int frame, int frames, double cycles = 1.0)
{
    return std::sin(2.0 * pi * cycles * double(frame) / double(frames));
}

// The period of 20 is fixed here, so clips that use this must be 20 frames long to loop without a
// jump.
void breathe(const Skeleton& s, int f, Pose& p)
{
    turn(p, s, "spine", pitchAxis, 0.04 * wave(f, 20));
    // The constant 0.05 is larger than the 0.03 swing, so the arm's angle stays between -0.02 and
    // -0.08 and does not cross zero. The right arm mirrors it with opposite signs.
    turn(p, s, "upperArmL", rollAxis, -0.05 - 0.03 * wave(f, 20));
    turn(p, s, "upperArmR", rollAxis, 0.05 + 0.03 * wave(f, 20));
}

// One full step cycle over the given frames, with amount as the largest thigh angle in radians. At
// frame 5 of 20 with amount 0.45, the left thigh is at 0.45, the right thigh at -0.45, the right
// shin at -0.54 and the left shin straight.
void stride(const Skeleton& s, int f, int frames, double amount, Pose& p, bool swingArms = true)
{
    const double w = wave(f, frames);
    turn(p, s, "thighL", pitchAxis, amount * w);
    turn(p, s, "thighR", pitchAxis, -amount * w);
    // A knee bends just in the half of the cycle in which its own thigh has a negative angle, and
    // is straight in the other half. The max with 0 keeps it from bending the wrong way.
    turn(p, s, "shinL", pitchAxis, -1.2 * amount * std::max(0.0, -w));
    turn(p, s, "shinR", pitchAxis, -1.2 * amount * std::max(0.0, w));
    // Arms swing against the leg on the same side. The bow walk switches this off, since the swing
    // would add to the angles bowHold sets.
    if (swingArms) {
        turn(p, s, "upperArmL", pitchAxis, -0.8 * amount * w);
        turn(p, s, "upperArmR", pitchAxis, 0.8 * amount * w);
    }
    // The body rises twice in a cycle: by 0.03 when the thighs pass each other at frames 0 and 10
    // of 20, and not at all when they are furthest apart at 5 and 15.
    lift(p, s, "pelvis", {0, 0, 0.03 * std::fabs(std::cos(2.0 * pi * f / frames))});
}

// Adds fixed angles on top of the pose, so callers run breathe or stride first and then this. Arm
// movement from those calls is kept and not replaced.
void bowHold(const Skeleton& s, Pose& p)
{
    turn(p, s, "upperArmL", pitchAxis, 1.5);
    turn(p, s, "upperArmR", pitchAxis, 1.3);
    turn(p, s, "lowerArmR", pitchAxis, -1.2);
}

// The arm of an overhead blow: back and up, down through the hit at frame 8, back to rest.
double blow(int f)
{
    // At frame 8 this gives -0.2, in the middle of the fast part: the arm moves 1.1 radians a
    // frame from 6 to 9, against 0.4 on the way up. The hit markers in figureEntries stand at 8,
    // so a change of timing has to be made in both places.
    return curve(f, {{0, 0}, {6, -2.4}, {9, 0.9}, {15, 0}});
}

// Eases from 0 at frame 0 to exactly 1 at the last frame, starting and ending at rest. It divides
// by frames - 1 because these clips end instead of looping, so frames must be at least 2. Frame 3
// of 10 gives k = 1/3 and a result of about 0.26.
double fallen(int f, int frames)
{
    double k = double(f) / double(frames - 1);
    return k * k * (3.0 - 2.0 * k);
}

void dyingPose(const Skeleton& s, int f, int frames, Pose& p)
{
    const double k = fallen(f, frames);
    // All other bones hang from the pelvis, so a quarter turn here lays the whole body down. The
    // drop of 0.78 brings the pelvis from 0.95 to 0.17 above the ground.
    turn(p, s, "pelvis", pitchAxis, -0.5 * pi * k);
    lift(p, s, "pelvis", {0, 0, -0.78 * k});
    turn(p, s, "upperArmL", rollAxis, -0.9 * k);
    turn(p, s, "upperArmR", rollAxis, 0.9 * k);
    turn(p, s, "head", pitchAxis, 0.3 * k);
}

// clang-format off
std::vector<std::pair<std::string, AnimationBuilder>> figureAnimations(const Skeleton& s)
{
    // The pose functions keep a reference to the skeleton passed in, so the list must not outlive
    // it. Names must match the file names in figureEntries, and frame counts must match the
    // numbers used inside the poses.
    std::vector<std::pair<std::string, AnimationBuilder>> a;
    a.push_back({"figure_idle", still([&s](int f, Pose& p) { breathe(s, f, p); }, 20)});
    a.push_back({"figure_idleBow", still([&s](int f, Pose& p) { breathe(s, f, p); bowHold(s, p); }, 20)});
    a.push_back({"figure_idleStealth", still([&s](int f, Pose& p) {
                     breathe(s, f, p);
                     // Lowering the pelvis takes the whole body down; the bent thighs and shins
                     // below shorten the legs to go with it.
                     lift(p, s, "pelvis", {0, 0, -0.18});
                     turn(p, s, "spine", pitchAxis, 0.35);
                     turn(p, s, "thighL", pitchAxis, 0.7);
                     turn(p, s, "thighR", pitchAxis, 0.7);
                     turn(p, s, "shinL", pitchAxis, -1.1);
                     turn(p, s, "shinR", pitchAxis, -1.1);
                 }, 20)});
    // In a walk the 20 is given twice, once for the clip's length and once for the stride's
    // period. If they differ, the step jumps where the clip starts over.
    a.push_back({"figure_walk", moving(20, 0.125, [&s](int f, Pose& p) { stride(s, f, 20, 0.45, p); })});
    a.push_back({"figure_walkSlow", moving(20, 0.0625, [&s](int f, Pose& p) { stride(s, f, 20, 0.25, p); })});
    a.push_back({"figure_walkBow", moving(20, 0.125, [&s](int f, Pose& p) {
                     stride(s, f, 20, 0.45, p, false);
                     bowHold(s, p);
                 })});
    a.push_back({"figure_attack", still([&s](int f, Pose& p) {
                     // The punch reaches its furthest at frame 8, where the hit markers are. The
                     // elbow folds to 1.2 by frame 5 and is almost straight, at 0.1, by the hit.
                     const double jab = curve(f, {{0, 0}, {5, -0.4}, {8, 1.45}, {15, 0}});
                     turn(p, s, "upperArmR", pitchAxis, jab);
                     turn(p, s, "lowerArmR", pitchAxis, curve(f, {{0, 0}, {5, 1.2}, {8, 0.1}, {15, 0}}));
                     turn(p, s, "spine", turnAxis, -0.25 * jab);
                 }, 16)});
    a.push_back({"figure_attackOneHand", still([&s](int f, Pose& p) {
                     turn(p, s, "upperArmR", pitchAxis, blow(f));
                     turn(p, s, "spine", turnAxis, 0.2 * blow(f));
                 }, 16)});
    a.push_back({"figure_attackOneHandWithShield", still([&s](int f, Pose& p) {
                     turn(p, s, "upperArmR", pitchAxis, blow(f));
                     // The shield arm holds one pose for the whole clip while the right arm
                     // strikes.
                     turn(p, s, "upperArmL", pitchAxis, 1.1);
                     turn(p, s, "lowerArmL", turnAxis, 0.9);
                 }, 16)});
    a.push_back({"figure_attackTwoHand", still([&s](int f, Pose& p) {
                     turn(p, s, "upperArmR", pitchAxis, blow(f));
                     turn(p, s, "upperArmL", pitchAxis, blow(f));
                     // The back bends just while the blow's angle is above zero: not yet at frame
                     // 8, where it is -0.2, but by 0.3 * 0.9 = 0.27 at frame 9.
                     turn(p, s, "spine", pitchAxis, 0.3 * std::max(0.0, blow(f)));
                 }, 16)});
    a.push_back({"figure_attackBow", still([&s](int f, Pose& p) {
                     // The draw builds up to frame 7 and drops to 0 in a single frame, so the
                     // string hand lets go at frame 8 together with the marker. The right arm's
                     // angle goes from 1.7 to 0.2 in that step.
                     const double draw = curve(f, {{0, 0}, {7, 1}, {8, 0}, {15, 0}});
                     turn(p, s, "upperArmL", pitchAxis, 1.5);
                     turn(p, s, "upperArmR", pitchAxis, 1.5 * draw + 0.2);
                     turn(p, s, "lowerArmR", pitchAxis, -2.0 * draw);
                 }, 16)});
    a.push_back({"figure_throwItem", still([&s](int f, Pose& p) {
                     turn(p, s, "upperArmR", pitchAxis, curve(f, {{0, 0}, {6, -2.0}, {8, 1.3}, {15, 0}}));
                 }, 16)});
    a.push_back({"figure_dying", still([&s](int f, Pose& p) { dyingPose(s, f, 20, p); }, 20)});
    // Holds the last frame of figure_dying, number 19 of 20, so the body does not jump when one
    // clip follows the other. If the length of the dying clip changes, these numbers have to
    // change with it.
    a.push_back({"figure_dead", still([&s](int, Pose& p) { dyingPose(s, 19, 20, p); }, 2)});
    a.push_back({"figure_fall", still([&s](int f, Pose& p) {
                     const double k = fallen(f, 10);
                     turn(p, s, "upperArmL", pitchAxis, -2.6 * k);
                     turn(p, s, "upperArmR", pitchAxis, -2.6 * k);
                     turn(p, s, "thighL", pitchAxis, 0.6 * k);
                     turn(p, s, "shinL", pitchAxis, -0.9 * k);
                 }, 10)});
    a.push_back({"figure_jump", still([&s](int f, Pose& p) {
                     // Two crouches: one before take-off, deepest at frame 3, and one on landing,
                     // deepest at frame 10.
                     const double crouch = curve(f, {{0, 0}, {3, 1}, {4, 0}, {9, 0}, {10, 1}, {11, 0}});
                     // Height follows half a sine wave between frames 3 and 9, the frames of the
                     // jump entry's startMarker and endMarker. Frame 4 gives 0.5 and frame 6 the
                     // top, a lift of 0.45. The crouch is 0 all through the flight, so the two do
                     // not mix.
                     const double air = f > 3 && f < 9 ? std::sin(pi * (f - 3) / 6.0) : 0.0;
                     lift(p, s, "pelvis", {0, 0, 0.45 * air - 0.15 * crouch});
                     turn(p, s, "thighL", pitchAxis, 0.5 * crouch);
                     turn(p, s, "thighR", pitchAxis, 0.5 * crouch);
                     turn(p, s, "shinL", pitchAxis, -0.8 * crouch);
                     turn(p, s, "shinR", pitchAxis, -0.8 * crouch);
                 }, 12)});
    return a;
}

std::vector<AnimationEntry> figureEntries()
{
    // Both markers fall on the frame where the clips land: the jab is at full reach, the blow is
    // coming down and the bow is let go. The throw has its own list, with skillMarker alone.
    const std::vector<Command> hit = {{"8", "attackMarker"}, {"8", "skillMarker"}};
    return {
        {"idle", "figure_idle", "", {}},
        {"idleBow", "figure_idleBow", "", {}},
        {"idleStealth", "figure_idleStealth", "", {}},
        {"walk", "figure_walk", "matchMoveSpeed", {}},
        {"walkSlow", "figure_walkSlow", "matchMoveSpeed", {}},
        {"walkBow", "figure_walkBow", "matchMoveSpeed", {}},
        {"attack", "figure_attack", "matchAttackSpeed", hit},
        {"attackOneHand", "figure_attackOneHand", "matchAttackSpeed", hit},
        {"attackOneHandWithShield", "figure_attackOneHandWithShield", "matchAttackSpeed", hit},
        {"attackTwoHand", "figure_attackTwoHand", "matchAttackSpeed", hit},
        {"attackBow", "figure_attackBow", "matchAttackSpeed", hit},
        {"throwItem", "figure_throwItem", "matchSkillSpeed", {{"8", "skillMarker"}}},
        {"dying", "figure_dying", "", {}},
        {"dyingBow", "figure_dying", "", {}},
        {"dead", "figure_dead", "", {}},
        {"fall", "figure_fall", "", {}},
        {"jump", "figure_jump", "", {{"3", "startMarker"}, {"9", "endMarker"}}},
    };
}

const double halfTurn = std::sqrt(0.5);

void writeFigures()
{
    // One skeleton, mesh, tag file and set of clips serve all the people, so a change to any of
    // them shows in every one. A person's own files are just a model text and a skin.
    const Skeleton s = figureSkeleton();
    writeBytes("Characters/figure.mds", skeletonFile(s));
    writeBytes("Characters/figure.mdm", meshFile(figureMesh(s, 1.0)));
    writeAnimations("Characters", s, figureAnimations(s));
    // The helmet, hip, back and other tags follow their bones through the animations. Their
    // offsets are made for the mesh at bulk 1.0, and the shambler reads this same file.
    writeText("Characters/figure.tag", tagText({
        {"origin", "pelvis", {0, 0, -0.95}, {}},
        {"tag_head", "head", {0, 0, 0.12}, {}},
        {"tag_helmet", "head", {0, 0, 0.1}, {}},
        {"tag_hip", "pelvis", {0, 0.19, 0}, {}},
        {"tag_relic", "spine", {-0.15, 0, 0.15}, {}},
        {"tag_back", "spine", {-0.14, 0, 0.1}, {}},
        {"tag_chest", "spine", {0.14, 0, 0.1}, {}},
        // Weapons point forward out of the fist.
        {"tag_rightHand", "handR", {0, 0, -0.04}, {0, halfTurn, 0, halfTurn}},
        {"tag_leftHand", "handL", {0, 0, -0.04}, {0, halfTurn, 0, halfTurn}},
        {"tag_shield", "lowerArmL", {0, 0.07, -0.12}, {}},
    }));

    const char* people[] = {"warden", "seer", "thornguard", "creature", "townsfolk"};
    for (const char* name : people) {
        ModelText m;
        m.parts = partLines("Models/Characters/", {{"skeleton", "figure.mds"}, {"mesh", "figure.mdm"},
                                                   {"tags", "figure.tag"}, {"skin", std::string(name) + ".skn"}});
        m.animationFolder = "Models/Characters/";
        m.animations = figureEntries();
        writeText(std::string("Characters/") + name + ".mdl", modelText(m));
        // The shader names are put together from the person's name, such as wardenBody and
        // wardenHead.
        writeText(std::string("Characters/") + name + ".skn",
                  skinText("Models/Characters/", {{0, std::string(name) + "Body"}, {1, std::string(name) + "Head"}}));
    }

    // The shambler is a bulkier figure with the same bones and motions.
    writeBytes("Monsters/shambler.mdm", meshFile(figureMesh(s, 1.35)));
    ModelText m;
    // Mesh and skin come from the Monsters folder, skeleton and tags from Characters. This works
    // because the wider mesh was built on the same skeleton, so its bones match.
    m.parts = partLines("Models/Monsters/", {{"mesh", "shambler.mdm"}, {"skin", "mireShambler.skn"}}) +
              partLines("Models/Characters/", {{"skeleton", "figure.mds"}, {"tags", "figure.tag"}});
    m.animationFolder = "Models/Characters/";
    m.animations = figureEntries();
    writeText("Monsters/mireShambler.mdl", modelText(m));
    writeText("Monsters/mireShambler.skn", skinText("Models/Monsters/", {{0, "mireShamblerBody"}, {1, "mireShamblerHead"}}));
}

// ---------------------------------------------------------------------------
// The hound: a four-legged beast

void writeHound()
{
    // The body is the root and everything else hangs from it, so moving or turning it takes the
    // whole hound along. The jaw hangs from the head and the head from the neck.
    Skeleton s;
    int body = s.add("body", -1, {0, 0, 0.55});
    int neck = s.add("neck", body, {0.38, 0, 0.62});
    int head = s.add("head", neck, {0.52, 0, 0.7});
    s.add("jaw", head, {0.58, 0, 0.64});
    s.add("tail", body, {-0.42, 0, 0.62});
    s.add("legFL", body, {0.3, 0.12, 0.48});
    s.add("legFR", body, {0.3, -0.12, 0.48});
    s.add("legBL", body, {-0.3, 0.12, 0.48});
    s.add("legBR", body, {-0.3, -0.12, 0.48});

    MeshBuilder m(s);
    m.surface(0);
    m.box("body", {0, 0, 0.56}, {0.42, 0.14, 0.12});
    m.box("neck", {0.45, 0, 0.67}, {0.1, 0.07, 0.07});
    m.box("head", {0.62, 0, 0.72}, {0.12, 0.08, 0.07});
    m.box("head", {0.56, 0.05, 0.81}, {0.03, 0.02, 0.04});
    m.box("head", {0.56, -0.05, 0.81}, {0.03, 0.02, 0.04});
    m.box("jaw", {0.68, 0, 0.63}, {0.09, 0.06, 0.025});
    m.box("tail", {-0.62, 0, 0.64}, {0.2, 0.03, 0.03});
    m.box("legFL", {0.3, 0.12, 0.24}, {0.045, 0.045, 0.24});
    m.box("legFR", {0.3, -0.12, 0.24}, {0.045, 0.045, 0.24});
    m.box("legBL", {-0.3, 0.12, 0.24}, {0.045, 0.045, 0.24});
    m.box("legBR", {-0.3, -0.12, 0.24}, {0.045, 0.045, 0.24});
    writeBytes("Monsters/hound.mds", skeletonFile(s));
    writeBytes("Monsters/hound.mdm", meshFile(m));

    // Legs move in diagonal pairs: front left with back right, front right with back left, half a
    // cycle apart. The tail wags twice for each step cycle.
    auto trot = [&s](int f, int frames, double amount, Pose& p) {
        const double w = wave(f, frames);
        turn(p, s, "legFL", pitchAxis, amount * w);
        turn(p, s, "legBR", pitchAxis, amount * w);
        turn(p, s, "legFR", pitchAxis, -amount * w);
        turn(p, s, "legBL", pitchAxis, -amount * w);
        turn(p, s, "tail", turnAxis, 0.3 * wave(f, frames, 2));
    };
    // A quarter roll lays the hound on its side while the body sinks by 0.4, from 0.55 to 0.15.
    // The dying clip runs through it in 16 frames, and the dead clip holds its last frame, 15.
    auto collapse = [&s](int f, int frames, Pose& p) {
        const double k = fallen(f, frames);
        turn(p, s, "body", rollAxis, 0.5 * pi * k);
        lift(p, s, "body", {0, 0, -0.4 * k});
        turn(p, s, "neck", pitchAxis, 0.3 * k);
    };
    // The lambdas are copied into the pose functions, but the copies still refer to the local
    // skeleton. Writing the clips inside this function keeps that reference good. The walk covers
    // 16 * 0.1875 = 3 units in a cycle.
    writeAnimations("Monsters", s, {
        {"hound_idle", still([&s](int f, Pose& p) {
             turn(p, s, "tail", turnAxis, 0.4 * wave(f, 20, 2));
             turn(p, s, "neck", pitchAxis, 0.05 * wave(f, 20));
         }, 20)},
        {"hound_walk", moving(16, 0.1875, [trot](int f, Pose& p) { trot(f, 16, 0.5, p); })},
        {"hound_walkSlow", moving(16, 0.09375, [trot](int f, Pose& p) { trot(f, 16, 0.25, p); })},
        {"hound_attack", still([&s](int f, Pose& p) {
             // Neck, jaw and body share their timing: the jaw is widest at frame 4 with the neck
             // drawn back, then shuts at frame 6 as the neck and the body's 0.15 lunge reach their
             // furthest.
             turn(p, s, "neck", pitchAxis, curve(f, {{0, 0}, {4, -0.3}, {6, 0.4}, {11, 0}}));
             turn(p, s, "jaw", pitchAxis, curve(f, {{0, 0}, {4, 0.6}, {6, 0}, {11, 0}}));
             lift(p, s, "body", {curve(f, {{0, 0}, {6, 0.15}, {11, 0}}), 0, 0});
         }, 12)},
        {"hound_dying", still([collapse](int f, Pose& p) { collapse(f, 16, p); }, 16)},
        {"hound_dead", still([collapse](int, Pose& p) { collapse(15, 16, p); }, 2)},
        {"hound_fall", still([&s](int f, Pose& p) {
             const double k = fallen(f, 8);
             // Both left legs turn one way and both right legs the other, so the two sides mirror
             // each other.
             turn(p, s, "legFL", rollAxis, -0.6 * k);
             turn(p, s, "legFR", rollAxis, 0.6 * k);
             turn(p, s, "legBL", rollAxis, -0.6 * k);
             turn(p, s, "legBR", rollAxis, 0.6 * k);
         }, 8)},
    });
    writeText("Monsters/hound.tag", tagText({
        {"origin", "body", {0, 0, -0.55}, {}},
        {"tag_head", "head", {0.02, 0, 0.09}, {}},
        {"tag_mouth", "jaw", {0.1, 0, 0}, {}},
        {"tag_back", "body", {0, 0, 0.13}, {}},
    }));
    // Frame 6 is where the jaw closes in hound_attack. The figure's clips use 8, so the two lists
    // are not interchangeable.
    const std::vector<Command> hit = {{"6", "attackMarker"}, {"6", "skillMarker"}};
    ModelText t;
    t.parts = partLines("Models/Monsters/", {{"skeleton", "hound.mds"}, {"mesh", "hound.mdm"},
                                              {"tags", "hound.tag"}, {"skin", "fenHound.skn"}});
    t.animationFolder = "Models/Monsters/";
    t.animations = {
        {"idle", "hound_idle", "", {}},
        {"walk", "hound_walk", "matchMoveSpeed", {}},
        {"walkSlow", "hound_walkSlow", "matchMoveSpeed", {}},
        {"attack", "hound_attack", "matchAttackSpeed", hit},
        {"dying", "hound_dying", "", {}},
        {"dead", "hound_dead", "", {}},
        {"fall", "hound_fall", "", {}},
    };
    writeText("Monsters/fenHound.mdl", modelText(t));
    writeText("Monsters/fenHound.skn", skinText("Models/Monsters/", {{0, "fenHound"}}));
}

// ---------------------------------------------------------------------------
// The wisp: a glowing core that floats above its root

void writeWisp()
{
    Skeleton s;
    // The root stays on the ground and is not moved by any clip. All of the mesh is on the core,
    // so the origin tag keeps still while the wisp bobs.
    int root = s.add("root", -1, {0, 0, 0});
    s.add("core", root, {0, 0, 1.2});
    MeshBuilder m(s);
    m.surface(0);
    m.box("core", {0, 0, 1.2}, {0.14, 0.14, 0.14});
    m.cylinder("core", {0, 0, 1.17}, 0.24, 0.06, 8);
    writeBytes("Monsters/wisp.mds", skeletonFile(s));
    writeBytes("Monsters/wisp.mdm", meshFile(m));
    // Serves the idle and both walks, which differ just in how far they travel. Bob and spin both
    // come back to their start after the given frames, so the clips loop.
    auto hover = [&s](int f, int frames, Pose& p) {
        lift(p, s, "core", {0, 0, 0.1 * wave(f, frames)});
        turn(p, s, "core", turnAxis, 2.0 * pi * f / frames);
    };
    // Takes the core from 1.2 down to 0.2 above the ground. Dying and falling use the same
    // movement at different lengths, and the dead clip holds its end.
    auto sink = [&s](int f, int frames, Pose& p) { lift(p, s, "core", {0, 0, -1.0 * fallen(f, frames)}); };
    writeAnimations("Monsters", s, {
        {"wisp_idle", still([hover](int f, Pose& p) { hover(f, 20, p); }, 20)},
        {"wisp_walk", moving(20, 0.125, [hover](int f, Pose& p) { hover(f, 20, p); })},
        {"wisp_walkSlow", moving(20, 0.0625, [hover](int f, Pose& p) { hover(f, 20, p); })},
        {"wisp_attack", still([&s](int f, Pose& p) {
             lift(p, s, "core", {curve(f, {{0, 0}, {6, 0.4}, {11, 0}}), 0, 0});
         }, 12)},
        {"wisp_dying", still([sink](int f, Pose& p) { sink(f, 16, p); }, 16)},
        {"wisp_dead", still([sink](int, Pose& p) { sink(15, 16, p); }, 2)},
        {"wisp_fall", still([sink](int f, Pose& p) { sink(f, 8, p); }, 8)},
    });
    writeText("Monsters/wisp.tag", tagText({
        {"origin", "root", {0, 0, 0}, {}},
        {"tag_head", "core", {0, 0, 0.2}, {}},
    }));
    const std::vector<Command> hit = {{"6", "attackMarker"}, {"6", "skillMarker"}};
    ModelText t;
    t.parts = partLines("Models/Monsters/", {{"skeleton", "wisp.mds"}, {"mesh", "wisp.mdm"},
                                              {"tags", "wisp.tag"}, {"skin", "marshWisp.skn"}});
    t.animationFolder = "Models/Monsters/";
    t.extra = "lightColor \"0.55 0.9 0.6\"\nlightIntensity 2\nAllowShadows 0\n";
    t.animations = {
        {"idle", "wisp_idle", "", {}},
        {"walk", "wisp_walk", "matchMoveSpeed", {}},
        {"walkSlow", "wisp_walkSlow", "matchMoveSpeed", {}},
        {"attack", "wisp_attack", "matchAttackSpeed", hit},
        {"dying", "wisp_dying", "", {}},
        {"dead", "wisp_dead", "", {}},
        {"fall", "wisp_fall", "", {}},
    };
    writeText("Monsters/marshWisp.mdl", modelText(t));
    writeText("Monsters/marshWisp.skn", skinText("Models/Monsters/", {{0, "marshWisp"}}));
}

// ---------------------------------------------------------------------------
// Objects: chest, door, gate, torch

ModelText objectText(const std::string& name, std::vector<AnimationEntry> animations)
{
    // One name stands for the skeleton, mesh and skin files, so writeObjects has to write all
    // three under it. The shared tag file names a bone called root, which every object's skeleton
    // must therefore have.
    ModelText t;
    t.parts = partLines("Models/Objects/", {{"skeleton", name + ".mds"}, {"mesh", name + ".mdm"},
                                             {"skin", name + ".skn"}}) +
              partLines("Models/Shared/", {{"tags", "origin.tag"}});
    t.animationFolder = "Models/Objects/";
    t.animations = std::move(animations);
    return t;
}

void writeObjects()
{
    // Shared by the objects here and by the single-bone models from writeSingle, which name it in
    // their parts.
    writeText("Shared/origin.tag", tagText({{"origin", "root", {0, 0, 0}, {}}}));

    // Chest: the lid hinges at the back.
    Skeleton chest;
    int root = chest.add("root", -1, {0, 0, 0});
    chest.add("lid", root, {-0.3, 0, 0.5});
    MeshBuilder chestMesh(chest);
    chestMesh.surface(0);
    chestMesh.box("root", {0, 0, 0.25}, {0.45, 0.3, 0.25});
    chestMesh.surface(1);
    chestMesh.box("lid", {0, 0, 0.58}, {0.46, 0.31, 0.08});
    writeBytes("Objects/chest.mds", skeletonFile(chest));
    writeBytes("Objects/chest.mdm", meshFile(chestMesh));
    // The opening clip adds 0.2 radians a frame and reaches 1.8 at frame 9, the same angle the
    // open clip holds, so the lid does not jump between them.
    auto lid = [&chest](double angle, Pose& p) { turn(p, chest, "lid", pitchAxis, angle); };
    auto burst = [&chest](int f, int frames, Pose& p) {
        const double k = fallen(f, frames);
        // The sine throws the lid up and the straight term brings it down. Halfway it is 0.5 -
        // 0.225 = 0.275 above its hinge height; at the end it is 0.45 below and 0.3 further back.
        lift(p, chest, "lid", {-0.3 * k, 0, 0.5 * std::sin(pi * k) - 0.45 * k});
        turn(p, chest, "lid", rollAxis, 1.3 * k);
        turn(p, chest, "root", rollAxis, 0.12 * k);
    };
    writeAnimations("Objects", chest, {
        {"chest_closed", still()},
        {"chest_opening", still([lid](int f, Pose& p) { lid(1.8 * f / 9.0, p); }, 10)},
        {"chest_open", still([lid](int, Pose& p) { lid(1.8, p); })},
        {"chest_break", still([burst](int f, Pose& p) { burst(f, 10, p); }, 10)},
        {"chest_broken", still([burst](int, Pose& p) { burst(9, 10, p); })},
    });
    ModelText chestText = objectText("chest", {
        {"closed", "chest_closed", "", {}},
        {"opening", "chest_opening", "", {}},
        {"open", "chest_open", "", {}},
        {"break", "chest_break", "", {}},
        {"broken", "chest_broken", "", {}},
    });
    // Four rows of four, with the middle two by two cells set and a free border round them.
    chestText.collision = {"0 0 0 0", "0 1 1 0", "0 1 1 0", "0 0 0 0"};
    writeText("Objects/chest.mdl", modelText(chestText));
    writeText("Objects/chest.skn", skinText("Models/Objects/", {{0, "chestWood"}, {1, "chestLid"}}));

    // Door: one panel across the tile, hinged at its west end.
    Skeleton door;
    // The variable is used again for each object; it holds an index into the skeleton just begun,
    // so it must be set anew before that skeleton's other bones are added.
    root = door.add("root", -1, {0, 0, 0});
    door.add("panel", root, {-1.0, 0, 0});
    MeshBuilder doorMesh(door);
    doorMesh.surface(0);
    doorMesh.box("panel", {0, 0, 1.1}, {1.0, 0.06, 1.1});
    // The posts belong to the root and not to the panel, so they stand still while the door swings
    // or falls.
    doorMesh.box("root", {-1.1, 0, 1.2}, {0.1, 0.12, 1.2});
    doorMesh.box("root", {1.1, 0, 1.2}, {0.1, 0.12, 1.2});
    writeBytes("Objects/door.mds", skeletonFile(door));
    writeBytes("Objects/door.mdm", meshFile(doorMesh));
    // k runs from 0 for shut to 1 for a quarter turn. Callers divide by 9.0 and not 9, since
    // whole-number division would leave the door shut until frame 9. Closing is the opening run
    // backwards.
    auto swing = [&door](double k, Pose& p) { turn(p, door, "panel", turnAxis, 0.5 * pi * k); };
    auto topple = [&door](int f, int frames, Pose& p) {
        const double k = fallen(f, frames);
        // The panel's bone sits at ground height, so this roll tips the panel over its bottom
        // edge. The 0.06 lift matches the panel's y measure in the mesh and keeps it from lying
        // half in the ground.
        turn(p, door, "panel", rollAxis, 0.5 * pi * k);
        lift(p, door, "panel", {0, 0, 0.06 * k});
    };
    writeAnimations("Objects", door, {
        {"door_closed", still()},
        {"door_opening", still([swing](int f, Pose& p) { swing(f / 9.0, p); }, 10)},
        {"door_open", still([swing](int, Pose& p) { swing(1.0, p); })},
        {"door_closing", still([swing](int f, Pose& p) { swing(1.0 - f / 9.0, p); }, 10)},
        {"door_breaking", still([topple](int f, Pose& p) { topple(f, 10, p); }, 10)},
        {"door_broken", still([topple](int, Pose& p) { topple(9, 10, p); })},
    });
    ModelText doorText = objectText("door", {
        {"closed", "door_closed", "", {}},
        {"opening", "door_opening", "", {}},
        {"open", "door_open", "", {}},
        {"closing", "door_closing", "", {}},
        {"breaking", "door_breaking", "", {}},
        {"broken", "door_broken", "", {}},
    });
    doorText.collision = {"1 1 1 1"};
    doorText.extra = "BlocksSight 1\n";
    writeText("Objects/door.mdl", modelText(doorText));
    writeText("Objects/door.skn", skinText("Models/Objects/", {{0, "doorPlanks"}}));

    // Gate: two posts, a lintel and a ring of light that turns.
    Skeleton gate;
    root = gate.add("root", -1, {0, 0, 0});
    // Placed at the centre of the ring's box, so the ring spins on the spot.
    gate.add("ring", root, {0, 0, 1.2});
    MeshBuilder gateMesh(gate);
    gateMesh.surface(0);
    gateMesh.cylinder("root", {0, 1.1, 0}, 0.15, 2.4, 8);
    gateMesh.cylinder("root", {0, -1.1, 0}, 0.15, 2.4, 8);
    gateMesh.box("root", {0, 0, 2.5}, {0.2, 1.3, 0.12});
    gateMesh.surface(1);
    gateMesh.box("ring", {0, 0, 1.2}, {0.03, 0.9, 0.9});
    writeBytes("Objects/gate.mds", skeletonFile(gate));
    writeBytes("Objects/gate.mdm", meshFile(gateMesh));
    // The idle clip turns the ring half a circle in 20 frames, 9 degrees a frame. That still
    // loops, because the ring's box has the same shape after half a turn.
    writeAnimations("Objects", gate, {
        {"gate_idle", still([&gate](int f, Pose& p) { turn(p, gate, "ring", rollAxis, 2.0 * pi * f / 40.0); }, 20)},
        {"gate_active", still([&gate](int f, Pose& p) {
             // Four times the idle speed: 36 degrees a frame, two whole turns in the clip.
             turn(p, gate, "ring", rollAxis, 2.0 * pi * f / 10.0);
             lift(p, gate, "ring", {0, 0, 0.05 * wave(f, 20)});
         }, 20)},
    });
    ModelText gateText = objectText("gate", {
        {"idle", "gate_idle", "", {}},
        {"active", "gate_active", "", {}},
    });
    // The second row has its two ends set and its middle left at 0, in keeping with two posts and
    // an opening between them.
    gateText.collision = {"0 0 0 0", "1 0 0 1", "0 0 0 0", "0 0 0 0"};
    gateText.extra = "lightColor \"0.5 0.6 1\"\nlightIntensity 2\n";
    writeText("Objects/gate.mdl", modelText(gateText));
    writeText("Objects/gate.skn", skinText("Models/Objects/", {{0, "gateStone"}, {1, "gatePortal"}}));

    // Torch: a pole and a flame that sinks into it when put out.
    Skeleton torch;
    root = torch.add("root", -1, {0, 0, 0});
    torch.add("flame", root, {0, 0, 1.6});
    MeshBuilder torchMesh(torch);
    torchMesh.surface(0);
    torchMesh.cylinder("root", {0, 0, 0}, 0.05, 1.55, 6);
    torchMesh.surface(1);
    torchMesh.box("flame", {0, 0, 1.7}, {0.08, 0.08, 0.12});
    writeBytes("Objects/torch.mds", skeletonFile(torch));
    writeBytes("Objects/torch.mdm", meshFile(torchMesh));
    // The burning flame makes one turn in 10 frames and sways twice. The off clip is one frame
    // with the flame lowered by 0.35, which puts its centre at 1.35, under the pole's top at 1.55.
    writeAnimations("Objects", torch, {
        {"torch_idle", still([&torch](int f, Pose& p) {
             turn(p, torch, "flame", turnAxis, 2.0 * pi * f / 10.0);
             turn(p, torch, "flame", rollAxis, 0.1 * wave(f, 10, 2));
         }, 10)},
        {"torch_off", still([&torch](int, Pose& p) { lift(p, torch, "flame", {0, 0, -0.35}); })},
    });
    ModelText torchText = objectText("torch", {
        {"idle", "torch_idle", "", {}},
        {"off", "torch_off", "", {}},
    });
    torchText.collision = {"1"};
    torchText.extra = "lightColor \"1 0.7 0.35\"\nlightIntensity 4\n";
    writeText("Objects/torch.mdl", modelText(torchText));
    writeText("Objects/torch.skn", skinText("Models/Objects/", {{0, "torchPole"}, {1, "torchFlame"}}));
}

// ---------------------------------------------------------------------------
// Single-bone models: projectiles and worn props

void writeSingle(const std::string& folder, const std::string& name, const MeshBuilder& mesh, const std::string& skin, const std::vector<std::pair<int, std::string>>& surfaces,
                 const std::string& extra = "")
{
    // The mesh and model take the name, while the skin has a name of its own, so one shape can
    // have several skins. The mesh has to be built on the skeleton from writeSingles, because the
    // model text names that shared file.
    writeBytes(folder + "/" + name + ".mdm", meshFile(mesh));
    ModelText t;
    t.parts = partLines("Models/" + folder + "/", {{"mesh", name + ".mdm"}, {"skin", skin + ".skn"}}) +
              partLines("Models/Shared/", {{"skeleton", "single.mds"}, {"tags", "origin.tag"}});
    t.animationFolder = "Models/Shared/";
    t.animations = {{"idle", "single_idle", "", {}}};
    t.extra = extra;
    writeText(folder + "/" + name + ".mdl", modelText(t));
    writeText(folder + "/" + skin + ".skn", skinText("Models/" + folder + "/", surfaces));
}

void writeSingles()
{
    Skeleton s;
    s.add("root", -1, {0, 0, 0});
    // The skeleton and the one-frame idle are written once here, and all models made by
    // writeSingle point to them.
    writeBytes("Shared/single.mds", skeletonFile(s));
    writeAnimations("Shared", s, {{"single_idle", still()}});

    MeshBuilder arrow(s);
    arrow.surface(0);
    // The shaft lies along x, the forward axis, with the wider head at 0.38 and the flat tail
    // piece at -0.32.
    arrow.box("root", {0, 0, 0}, {0.35, 0.015, 0.015});
    arrow.box("root", {0.38, 0, 0}, {0.05, 0.04, 0.01});
    arrow.box("root", {-0.32, 0, 0}, {0.05, 0.005, 0.04});
    writeSingle("Projectiles", "arrow", arrow, "arrow", {{0, "arrow"}}, "AllowShadows 0\n");

    MeshBuilder bolt(s);
    bolt.surface(0);
    bolt.box("root", {0, 0, 0}, {0.12, 0.12, 0.12});
    bolt.box("root", {-0.2, 0, 0}, {0.12, 0.05, 0.05});
    writeSingle("Projectiles", "bolt", bolt, "bolt", {{0, "bolt"}}, "AllowShadows 0\nlightColor \"0.6 0.7 1\"\nlightIntensity 1\n");

    MeshBuilder lantern(s);
    lantern.surface(0);
    lantern.box("root", {0, 0, -0.12}, {0.07, 0.07, 0.09});
    lantern.cylinder("root", {0, 0, -0.03}, 0.05, 0.05, 6);
    writeSingle("Props", "reedLantern", lantern, "reedLantern", {{0, "reedLantern"}},
                "lightColor \"1 0.8 0.5\"\nlightIntensity 1.5\n");

    MeshBuilder hood(s);
    hood.surface(0);
    hood.box("root", {-0.01, 0, 0.04}, {0.12, 0.11, 0.09});
    hood.box("root", {-0.1, 0, -0.06}, {0.04, 0.13, 0.08});
    writeSingle("Props", "hood", hood, "hoodMoss", {{0, "hoodMoss"}});
    // Further skins for the same hood mesh. writeSingle has written hoodMoss, the skin hood.mdl
    // names; these two give surface 0 another shader and have no model file of their own.
    writeText("Props/hoodAsh.skn", skinText("Models/Props/", {{0, "hoodAsh"}}));
    writeText("Props/hoodPeat.skn", skinText("Models/Props/", {{0, "hoodPeat"}}));

    MeshBuilder antlers(s);
    antlers.surface(0);
    // Builds both antlers from one set of numbers by flipping the sign of y.
    for (double side : {1.0, -1.0}) {
        antlers.box("root", {0, side * 0.12, 0.1}, {0.02, 0.1, 0.02});
        antlers.box("root", {0, side * 0.2, 0.22}, {0.02, 0.02, 0.12});
        antlers.box("root", {0.05, side * 0.2, 0.28}, {0.06, 0.015, 0.015});
    }
    writeSingle("Props", "antlers", antlers, "antlersBog", {{0, "antlersBog"}});
}

// ---------------------------------------------------------------------------
// Effects: a core that turns and rises above the origin

void writeEffects()
{
    Skeleton s;
    int root = s.add("root", -1, {0, 0, 0});
    s.add("core", root, {0, 0, 0.8});
    writeBytes("Effects/effect.mds", skeletonFile(s));
    writeAnimations("Effects", s, {
        {"effect_idle", still([&s](int f, Pose& p) {
             // The turn is divided by 20, so the frame after the last would be the start again,
             // while the rise is divided by 19 so that the last frame reaches the full 0.2.
             turn(p, s, "core", turnAxis, 2.0 * pi * f / 20.0);
             lift(p, s, "core", {0, 0, 0.2 * f / 19.0});
         }, 20)},
    });
    writeText("Effects/effect.tag", tagText({
        {"origin", "root", {0, 0, 0}, {}},
        {"tag_core", "core", {0, 0, 0}, {}},
    }));

    MeshBuilder burst(s);
    burst.surface(0);
    // Three slabs cross at the core's own position, 0.8, each thin along another axis, so the
    // shape looks much the same from all sides and spins in place.
    burst.box("core", {0, 0, 0.8}, {0.6, 0.06, 0.6});
    burst.box("core", {0, 0, 0.8}, {0.06, 0.6, 0.6});
    burst.box("core", {0, 0, 0.8}, {0.6, 0.6, 0.06});
    writeBytes("Effects/burst.mdm", meshFile(burst));

    MeshBuilder column(s);
    column.surface(0);
    // The tall part is on the core and turns and rises with it; the flat disc below is on the root
    // and stays on the ground.
    column.cylinder("core", {0, 0, 0}, 0.35, 2.2, 8);
    column.cylinder("root", {0, 0, 0}, 0.7, 0.05, 8);
    writeBytes("Effects/column.mdm", meshFile(column));

    struct Effect {
        const char* name;
        const char* mesh;
        // Holds its own quotation marks, because the text is placed as it is behind lightColor.
        const char* light;
    };
    // Two meshes serve all of these effects; what sets one apart from another with the same mesh
    // is its skin and light colour.
    const Effect effects[] = {
        {"teleport", "column.mdm", "\"0.6 0.7 1\""},
        {"fireExplosion", "burst.mdm", "\"1 0.5 0.15\""},
        {"iceExplosion", "burst.mdm", "\"0.6 0.85 1\""},
        {"lightningExplosion", "burst.mdm", "\"0.85 0.85 1\""},
        {"poisonExplosion", "burst.mdm", "\"0.45 0.9 0.3\""},
        {"lightningSource", "column.mdm", "\"0.85 0.85 1\""},
        {"lightningDest", "column.mdm", "\"0.85 0.85 1\""},
        {"lightningBoltExplosionWeather", "burst.mdm", "\"0.9 0.9 1\""},
    };
    for (const Effect& e : effects) {
        ModelText t;
        t.parts = partLines("Models/Effects/", {{"skeleton", "effect.mds"}, {"mesh", e.mesh},
                                                 {"tags", "effect.tag"}, {"skin", std::string(e.name) + ".skn"}});
        t.animationFolder = "Models/Effects/";
        t.extra = std::string("lightColor ") + e.light + "\nlightIntensity 3\nAllowShadows 0\nInWayAlphaType Never\n";
        t.animations = {{"idle", "effect_idle", "", {}}};
        writeText(std::string("Effects/") + e.name + ".mdl", modelText(t));
        writeText(std::string("Effects/") + e.name + ".skn", skinText("Models/Effects/", {{0, e.name}}));
    }
    // clang-format on
}

}

int main(int argc, char** argv)
{
    // Exit codes are 2 for a wrong number of arguments, 1 when a file could not be written and 0
    // otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    outputRoot = argv[1];
    // The writers share nothing but the output folder and the failure flag, so their order does
    // not matter. All must run for a full set, though: the single-bone models name the origin.tag
    // that writeObjects makes.
    writeFigures();
    writeHound();
    writeWisp();
    writeObjects();
    writeSingles();
    writeEffects();
    return failed ? 1 : 0;
}
