#pragma once
// Builds the binary and text model files of the starter content from code:
// skeletons of named bones, meshes of boxes and cylinders fixed to bones,
// and key-framed animations. Every float is rounded to a multiple of 1/4096
// before it is written, so the files come out byte for byte the same on
// every build of this program.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace content {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Quat {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& a, double f);
// A turn of angle radians about a unit axis.
Quat axisAngle(const Vec3& axis, double angle);
// Hamilton product.
Quat operator*(const Quat& a, const Quat& b);
// The row vector v times the rotation matrix of q.
Vec3 rotate(const Vec3& v, const Quat& q);

struct Bone {
    std::string name;
    int parent = -1;
    Vec3 bind;  // model-space joint position; bind rotations are identity
};

struct Skeleton {
    std::vector<Bone> bones;
    int add(const std::string& name, int parent, const Vec3& bind);
    int find(const std::string& name) const;
};

// One surface: quads and caps of boxes and cylinders, each vertex fully
// weighted to one bone.
struct MeshBuilder {
    struct Vertex {
        double u, v;
        Vec3 normal;
        int bone;
        Vec3 offset;  // in the bone's space
    };
    struct Surface {
        int id = 0;
        std::vector<Vertex> vertices;
        std::vector<int> triangles;
        std::vector<int> collapse;
    };

    explicit MeshBuilder(const Skeleton& skeleton) : skeleton(skeleton) {}

    // Starts a new surface; later shapes go into it.
    void surface(int id);
    void box(const std::string& bone, const Vec3& centre, const Vec3& half);
    // Upright, about the z axis.
    void cylinder(const std::string& bone, const Vec3& base, double radius, double height, int sides);

    const Skeleton& skeleton;
    std::vector<Surface> surfaces;

private:
    void quad(int bone, const Vec3 corners[4], const Vec3& normal);
    void polygon(int bone, const std::vector<Vec3>& points, const Vec3& normal);

    int lastFaceStart = 0;
};

// One key of one bone, relative to its parent.
struct Key {
    Quat rotation;
    Vec3 position;
};

// The local key of every bone for one frame; starts from the bind pose.
using Pose = std::vector<Key>;
Pose bindPose(const Skeleton& skeleton);

struct AnimationBuilder {
    int frames = 1;
    // Fills the pose of frame f (0 .. frames - 1); the pose comes in as the bind pose.
    std::function<void(int frame, Pose& pose)> pose;
    // Distance moved forward during each frame.
    double rootMotion = 0.0;
};

std::vector<uint8_t> skeletonFile(const Skeleton& skeleton);
std::vector<uint8_t> meshFile(const MeshBuilder& mesh);
std::vector<uint8_t> animationFile(const Skeleton& skeleton, const AnimationBuilder& animation);

}
