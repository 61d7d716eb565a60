// The camera: where it stands, its projections and view planes, what is
// culled, what fades, the model and shadow matrices and the debug grids.
//
// Matrices are the engine's: row-major, a point as a row vector on the left
// (p' = p * M). Loaded into GL as they are, they read as GL's column-major
// matrices for column vectors, so they need no transposing.

#include <algorithm>
#include <cmath>

#include "client/ClientFrontEnd.h"
#include "foundation/Matrix.h"
#include "render/CameraPlanes.h"
#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "render/TextureResource.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "world/World.h"

namespace {

// Near and far planes of both projections.
constexpr float nearPlane = 2.0f;
// The frustum planes leave both distances out, so culling never drops a thing for being too near
// or too far; only the projection clips there.
constexpr float farPlane = 2048.0f;

// Turns the camera's forward, right and up axes into GL's eye axes
// (x right, y up, looking down -z).
const Matrix4x4& axisMatrix()
{
    static const Matrix4x4 axes = [] {
        Matrix4x4 m;
        m.m[0][2] = -1.0f;
        m.m[1][0] = -1.0f;
        m.m[2][1] = 1.0f;
        m.m[3][3] = 1.0f;
        return m;
    }();
    return axes;
}

// The ground direction the camera looks along, and its offset from the target.
Vector3 offsetOf(float distance, float height)
{
    // The ground part has length 1, so height is the slope of the view and distance the full
    // length of the offset. With distance 100 and height 1 the normalised vector is (-0.5, 0.5,
    // -0.707) and the result (50, -50, 70.7): the eye stands towards +x and -y, above the target.
    Vector3 offset(-0.70710677f, 0.70710677f, -height);
    offset.normalize();
    return offset * -distance;
}

Vector3 rowTimes(const Vector3& p, const Matrix4x4& m, float& w)
{
    Vector4 v(p.x, p.y, p.z, 1.0f);
    Vector4 r = m * v;
    w = r.w;
    // The result is not divided by w. The caller has to do that, and must handle a w of zero.
    return {r.x, r.y, r.z};
}

// The rotation (rows: the model's forward, right and up in the world) with
// the position as translation: model space to world space.
Matrix4x4 placementMatrix(const Vector3& position, const Matrix3x3& rotation)
{
    // The fourth column stays 0 in the three axis rows, so directions are turned but not moved.
    Matrix4x4 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = rotation.m[r][c];
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    m.m[3][3] = 1.0f;
    return m;
}

// The first animation frame's box of a model, or false without one.
bool frameBox(const ModelResource* model, int animation, int frame, Vector3& min, Vector3& max, float* radius)
{
    // On every false return min, max and radius are left unwritten, so callers must not read them
    // then.
    if (!model)
        return false;
    const Animation* entry = model->getAnimation(animation);
    if (!entry)
        return false;
    const AnimationResource* file = entry->getAnimationResource();
    if (!file)
        return false;
    min = file->getFrameBoundsMin(frame);
    max = file->getFrameBoundsMax(frame);
    if (radius)
        *radius = file->getFrameRadius(frame);
    return true;
}

}

namespace PlaneMath {

// Points on the plane satisfy normal · p = d, so d has the opposite sign of the fourth coefficient
// in ax + by + cz + d = 0; buildShadowMatrix negates it for that reason. The normal is taken as it
// comes and must have length 1 where distances are compared with a radius.
Plane buildFromVectors(const Vector3& normal, const Vector3& point)
{
    return Plane(normal, normal.dot(point));
}

// The order of the points picks the side the normal points to: a, b, c anticlockwise as seen from
// the side it faces. Three points on one line give no usable normal.
Plane buildFromPoints(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Vector3 normal;
    normal.setCross(b - a, c - a);
    normal.normalize();
    return Plane(normal, normal.dot(a));
}

// A plane's positive side is the outside. With normal (1, 0, 0) and d 10, a box from x 12 to 14 is
// tested at 12, lies 2 outside and is culled; one from 8 to 14 is tested at 8 and stays. A box
// that just touches the plane stays too.
bool cullBox(const Plane& plane, const Vector3& min, const Vector3& max)
{
    // The corner furthest against the normal decides.
    const Vector3 nearest(plane.normal.x > 0.0f ? min.x : max.x, plane.normal.y > 0.0f ? min.y : max.y,
                          plane.normal.z > 0.0f ? min.z : max.z);
    return plane.getDistance(nearest) > 0.0f;
}

}

// ---- camera set-up ----

void GraphicsSystem::updatePerspectiveOffsets()
{
    farOffset_ = offsetOf(viewFarDistVar_.getFloat(), viewFarZVar_.getFloat());
    closeOffset_ = offsetOf(viewCloseDistVar_.getFloat(), viewCloseZVar_.getFloat());
}

// The zoom passed in is not used; the perspective view blends by getZoomFraction, 0 giving the
// close offset and 1 the far one. It reads the stored offsets, so updatePerspectiveOffsets has to
// run first for changed settings to count.
Vector3 GraphicsSystem::getCameraOffset(float zoom, bool noPerspective) const
{
    (void)zoom;
    if (isPerspectiveView() && !noPerspective) {
        const float f = getZoomFraction();
        return closeOffset_ + (farOffset_ - closeOffset_) * f;
    }
    return isOverheadView() ? overheadOffset_ : defaultOffset_;
}

void GraphicsSystem::setPlayerCamera(float zoom, bool clear, bool noPerspective)
{
    // Without a local player the camera stays where it was.
    Position player;
    const bool following = askFrameSystem(frameSystems_.getPlayerPosition, false, player);
    // setCamera writes the shaken target back into cameraTarget_. Taking the player's position
    // afresh here, and adding no shake without a player, keeps the shake from adding up frame
    // after frame.
    if (following)
        cameraTarget_ = player;
    if (isPerspectiveView() && !noPerspective)
        updatePerspectiveOffsets();
    // A shaking screen moves eye and target together, so the view keeps its angle.
    const Position3 target = following ? Position3(cameraTarget_) + cameraShake_ : Position3(cameraTarget_);
    const Position3 eye = target + getCameraOffset(zoom, noPerspective);
    setCamera(target, eye, zoom, noPerspective);
    if (clear)
        clearBuffers();
}

// The order matters: the eye is first brought into the target's level, then the rotation is built,
// and the view matrix and the frustum planes both read that rotation and eye.
void GraphicsSystem::setCamera(const Position3& target, const Position3& eye, float zoom, bool noPerspective)
{
    cameraTarget_ = Position(target);
    cameraEye_ = eye;
    // Levels have their own coordinates, so an eye given on another level is converted before the
    // two are subtracted. A negative level on either side skips the conversion.
    if (target.level >= 0 && eye.level >= 0 && eye.level != target.level)
        cameraEye_.convertToLevel(target.level);
    cameraEye_.level = target.level;

    float yaw = 0.0f;
    float pitch = 0.0f;
    const Vector3 look(target.x - cameraEye_.x, target.y - cameraEye_.y, target.z - cameraEye_.z);
    Math::vectorToAngles(yaw, pitch, look);
    Vector3 forward, right, up;
    Math::anglesToVectors(forward, right, up, yaw, pitch, 0.0f);
    // The row order forward, right, up is a contract: buildWorldModelView, axisMatrix and
    // buildFrustumPlanes pick the axes by index.
    rotation_.setRow(0, forward);
    rotation_.setRow(1, right);
    rotation_.setRow(2, up);

    buildWorldModelView();
    loadWorldModelView();
    if (isPerspectiveView() && !noPerspective) {
        setPerspectiveProjection(zoom);
        buildFrustumPlanes(false, zoom);
    } else {
        setOrthoProjection(zoom);
        buildFrustumPlanes(true, zoom);
    }
    // GL clears the depth buffer only while depth writes are on, and setPlayerCamera's callers may
    // clear right after this.
    stateCache_.setDepthMask(true, false);
}

void GraphicsSystem::buildWorldModelView()
{
    // World to camera axes: each column one of the camera's axes, less the eye.
    const Vector3 eye(cameraEye_.x, cameraEye_.y, cameraEye_.z);
    Matrix4x4 view;
    for (int axis = 0; axis < 3; ++axis) {
        const Vector3 row = rotation_.getRow(axis);
        view.m[0][axis] = row.x;
        view.m[1][axis] = row.y;
        view.m[2][axis] = row.z;
        // This moves the eye to the origin. With the eye at (50, -50, 70.7) looking at the origin,
        // the origin's forward part is 0 - (-100) = 100, which axisMatrix then turns into z =
        // -100.
        view.m[3][axis] = -row.dot(eye);
    }
    view.m[3][3] = 1.0f;
    worldModelView_ = view * axisMatrix();
}

void GraphicsSystem::loadWorldModelView()
{
    // This is also how drawing code returns to world coordinates after loading a model's own
    // matrix.
    loadMatrix(worldModelView_);
}

// It replaces the matrix of whichever mode is current, so the projection code switches the mode
// before the call and back after it.
void GraphicsSystem::loadMatrix(const Matrix4x4& matrix)
{
    gl().LoadMatrixf(&matrix.m[0][0]);
}

void GraphicsSystem::loadIdentity()
{
    gl().LoadIdentity();
}

// At zoom 1 the view spans 640 by 480 world units, the width widened by the widescreen scale; zoom
// 2 shows twice as much each way.
void GraphicsSystem::setOrthoProjection(float zoom)
{
    const float s = getWidescreenScale();
    const float halfWidth = 320.0f * zoom * s;
    const float halfHeight = 240.0f * zoom;
    const GLFunctions& g = gl();
    g.MatrixMode(GL_PROJECTION);
    g.LoadIdentity();
    g.Ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
    g.MatrixMode(GL_MODELVIEW);

    // The same matrix, kept for projecting points.
    Matrix4x4 m;
    // These entries must match the Ortho call above, or worldToScreen and what is drawn drift
    // apart. The volume is symmetric, so x and y need no translation. Depth check: an eye z of -2
    // gives (4 - 2050) / 2046 = -1, the near end.
    m.m[0][0] = 1.0f / halfWidth;
    m.m[1][1] = 1.0f / halfHeight;
    m.m[2][2] = -2.0f / (farPlane - nearPlane);
    m.m[3][2] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m.m[3][3] = 1.0f;
    projection_ = m;
}

void GraphicsSystem::setPerspectiveProjection(float zoom)
{
    // The eye has already been placed by now, so offsets refreshed here count from the next camera
    // set-up on.
    updatePerspectiveOffsets();
    buildProjection(zoom, projection_);
    const GLFunctions& g = gl();
    g.MatrixMode(GL_PROJECTION);
    loadMatrix(projection_);
    g.MatrixMode(GL_MODELVIEW);
}

void GraphicsSystem::buildProjection(float zoom, Matrix4x4& out) const
{
    const float s = getWidescreenScale();
    // This is half the horizontal field of view in radians, and zoom scales the angle itself.
    // Times the widescreen scale it has to stay below a right angle, where the tangent would jump
    // to negative values.
    const float a = Math::degreesToRadians(fovVar_.getFloat() * zoom / 2.0f);
    Matrix4x4 m;
    // The vertical half-angle is that of a 640 by 480 screen.
    m.m[0][0] = 1.0f / std::tan(a * s);
    // 0.75 is 480 / 640. With a field of view of 90, zoom 1 and scale 1, the half-angle is 45
    // degrees, so the x factor is 1 and this one 1.333.
    m.m[1][1] = 1.0f / (0.75f * std::tan(a));
    m.m[2][2] = (farPlane + nearPlane) / (nearPlane - farPlane);
    // This puts -z into w, so a point 100 in front of the eye is divided by 100. The last diagonal
    // entry must therefore stay 0.
    m.m[2][3] = -1.0f;
    m.m[3][2] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    out = m;
}

// Builds the four side planes with their normals pointing out of the view, which all the culling
// tests rely on. It must run again whenever the eye, rotation, zoom or projection changes, as
// setCamera does.
void GraphicsSystem::buildFrustumPlanes(bool orthographic, float zoom)
{
    const Vector3 eye(cameraEye_.x, cameraEye_.y, cameraEye_.z);
    const Vector3 forward = rotation_.getRow(0);
    const Vector3 right = rotation_.getRow(1);
    const Vector3 up = rotation_.getRow(2);
    const float s = getWidescreenScale();
    frustum_.clear();
    if (orthographic) {
        const float halfWidth = 320.0f * zoom * s;
        const float halfHeight = 240.0f * zoom;
        // The orthographic sides are parallel to the view direction, each pushed out from the eye
        // by half the view's size. At zoom 1 a point 250 above the axis is 10 outside the top
        // plane.
        frustum_.push_back(PlaneMath::buildFromVectors(up, eye + up * halfHeight));
        frustum_.push_back(PlaneMath::buildFromVectors(-up, eye - up * halfHeight));
        frustum_.push_back(PlaneMath::buildFromVectors(right, eye + right * halfWidth));
        frustum_.push_back(PlaneMath::buildFromVectors(-right, eye - right * halfWidth));
        return;
    }
    // Wider vertically than the projection, so that culling stays conservative.
    const float h = Math::degreesToRadians(fovVar_.getFloat() * zoom * s / 2.0f);
    // With a field of view of 90 this is 45 degrees, while the projection's vertical half-angle is
    // only about 36.9.
    const float v = Math::degreesToRadians(fovVar_.getFloat() * zoom / 2.0f);
    // All four planes pass through the eye. Since sin² + cos² = 1 the normals have length 1, so a
    // sphere's radius can be compared directly. At h = 45 degrees a point 10 ahead and 12 along
    // the right axis lies (12 - 10) · 0.707 = 1.4 outside.
    const Vector3 normals[4] = {
        forward * -std::sin(h) + right * std::cos(h),
        forward * -std::sin(h) - right * std::cos(h),
        forward * -std::sin(v) + up * std::cos(v),
        forward * -std::sin(v) - up * std::cos(v),
    };
    for (const Vector3& normal : normals)
        frustum_.push_back(PlaneMath::buildFromVectors(normal, eye));
}

// Everything drawn must share the coordinates of the camera target's level, so positions on
// another level are converted on a copy. Where either level is negative the coordinates pass
// through unchanged.
Vector3 GraphicsSystem::toRenderVector(const Position3& position) const
{
    Position3 p = position;
    if (cameraTarget_.level >= 0 && p.level >= 0 && p.level != cameraTarget_.level)
        p.convertToLevel(cameraTarget_.level);
    return {p.x, p.y, p.z};
}

// ---- culling ----

bool GraphicsSystem::isSphereOutsideView(const Vector3& centre, float radius) const
{
    // One plane with the whole sphere beyond it is enough to reject. False does not prove it
    // visible: a sphere past a corner of the view can straddle two planes and stay. With no planes
    // built, nothing is outside.
    for (const Plane& plane : frustum_)
        if (plane.getDistance(centre) - radius > 0.0f)
            return true;
    return false;
}

bool GraphicsSystem::isBoxOutsideView(const Vector3& min, const Vector3& max) const
{
    for (const Plane& plane : frustum_)
        if (PlaneMath::cullBox(plane, min, max))
            return true;
    return false;
}

// Narrows a column range the caller has already filled in; end is one past the last column. It can
// only shrink the range, and it leaves it alone for a tile size of zero or less.
void GraphicsSystem::getGroundColumnsInView(int row, float tileSize, int& first, int& end) const
{
    if (!(tileSize > 0.0f))
        return;
    const float low = float(row) * tileSize;
    const float high = float(row + 1) * tileSize;
    for (const Plane& plane : frustum_) {
        // The box's corner nearest the plane's inside decides (cullBox): along
        // the row a column is culled once c + n.x x > 0, x its near side.
        const Vector3& n = plane.normal;
        // This is cullBox's distance without its x part. The z part is left out because ground
        // tiles lie at height 0.
        const double c = double(n.y) * double(n.y > 0.0f ? low : high) - double(plane.d);
        // Such a plane runs nearly along the row, so it cuts off no particular column, and the
        // division below would blow up.
        if (std::fabs(n.x) < 1e-6f)
            continue;
        // t is the plane's crossing counted in columns, clamped so that the casts to int stay in
        // range. Normal (1, 0, 0) with d 100 and tiles of 32 gives t = 3.125 and an end of 5:
        // column 3 is the last that counts and 4 is spare. The opposite normal with d -100 gives
        // the same t and a first column of 2, again one to spare against rounding.
        const double t = std::clamp(-c / (double(n.x) * double(tileSize)), -1.0e6, 1.0e6);
        if (n.x > 0.0f)
            // Culled where column x T > t T: from floor(t) + 2 on, a column beyond the edge.
            end = std::min(end, int(std::floor(t)) + 2);
        else
            // Culled where (column + 1) T < t T: up to ceil(t) - 3.
            first = std::max(first, int(std::ceil(t)) - 2);
    }
    // An empty range comes back as first == end, never with a negative length.
    if (end < first)
        end = first;
}

bool GraphicsSystem::shouldCullTile(const Vector3& min, const Vector3& max) const
{
    if (cullTilesVar_.getInt() == 0)
        return false;
    // A fixed sphere stands in for the tile, so tileCullRadius_ has to reach the corners, or tiles
    // would vanish at the edge while still partly visible. For a tile of 32 that is at least 22.6.
    return isSphereOutsideView((min + max) * 0.5f, tileCullRadius_);
}

// The cheap answers come first, then the sphere, and the box only for what the sphere keeps. With
// culling switched off even a null model yields false, so false does not promise that there is a
// model to draw.
bool GraphicsSystem::shouldCullModel(const ModelResource* model, const Vector3& position, int animation, int frame,
                                     float scale, const Matrix3x3* rotation) const
{
    if (cullModelsVar_.getInt() == 0)
        return false;
    if (!model)
        return true;
    if (!model->getSettings().cull)
        return false;
    if (!model->getAnimation(animation))
        return true;
    Vector3 min, max;
    float radius = 0.0f;
    // An animation whose file has not loaded yet has no box to test: it stays.
    if (!frameBox(model, animation, frame, min, max, &radius))
        return false;
    const Vector3 centre = position + (min + max) * (0.5f * scale);
    if (isSphereOutsideView(centre, radius * scale))
        return true;
    // The box test needs the model's orientation; callers that pass none settle for the sphere.
    if (!rotation)
        return false;
    // The box's corners turned with the model, and the box around them.
    Vector3 low(1e30f, 1e30f, 1e30f);
    Vector3 high(-1e30f, -1e30f, -1e30f);
    // Bits 0, 1 and 2 of the corner number choose max over min for x, y and z: corner 5 is max x,
    // min y, max z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local((corner & 1 ? max.x : min.x) * scale, (corner & 2 ? max.y : min.y) * scale,
                            (corner & 4 ? max.z : min.z) * scale);
        // The rotation's rows are the model's axes in the world, so a local point is x · row 0 + y
        // · row 1 + z · row 2, the same turn placementMatrix gives.
        const Vector3 p = position + rotation->transposeMultiply(local);
        low.set(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high.set(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    return isBoxOutsideView(low, high);
}

bool GraphicsSystem::shouldCullModelAt(const ModelResource* model, const Position3& position, int animation, int frame,
                                       float scale, const Matrix3x3* rotation) const
{
    return shouldCullModel(model, toRenderVector(position), animation, frame, scale, rotation);
}

bool GraphicsSystem::isBehindCamera(const Vector3& p) const
{
    // Only the ground directions count, height is ignored. With the eye at (50, -50) and the
    // target at the origin, a point at (60, -60) gives (-50, 50) against (10, -10): the dot
    // product is negative, so it is behind.
    Vector2 a(cameraTarget_.x - cameraEye_.x, cameraTarget_.y - cameraEye_.y);
    Vector2 b(p.x - cameraEye_.x, p.y - cameraEye_.y);
    a.normalize();
    b.normalize();
    return a.dot(b) < 0.0f;
}

// ---- screen bounds and fading ----

Vector2 GraphicsSystem::worldToScreen(const Vector3& p) const
{
    // The client's projection knows the wide interface and the flat view; without a client the camera's own.
    if (const ClientFrontEnd* front = ClientFrontEnd::instance()) {
        // p is already in the target level's coordinates, as toRenderVector returns them, so that
        // level is stamped on it.
        Position3 at;
        at.level = cameraTarget_.level;
        at.x = p.x, at.y = p.y, at.z = p.z;
        return front->worldToScreenWithHeight(at, true);
    }
    float w = 1.0f;
    const Vector3 eye = rowTimes(p, worldModelView_, w);
    const Vector3 clip = rowTimes(eye, projection_, w);
    if (w == 0.0f)
        return {320.0f, 240.0f};
    // Clip coordinates from -1 to 1 become a 640 by 480 screen with y downwards: (0.5, 0.5) at w =
    // 1 lands on (480, 120).
    return {(clip.x / w + 1.0f) * 320.0f, (1.0f - clip.y / w) * 240.0f};
}

bool GraphicsSystem::getModelScreenBounds(const ModelResource* model, const Vector3& position, int animation, int frame,
                                          float scale, Bounds2& bounds) const
{
    Vector3 min, max;
    if (!frameBox(model, animation, frame, min, max, nullptr))
        return false;
    // The settings can shrink or grow the box used for fading: x scales both ground axes, y the
    // height.
    const Vector2 inWay = model->getSettings().inWayScale;
    const Vector3 factor(scale * inWay.x, scale * inWay.x, scale * inWay.y);
    // The rectangle starts inside out, so the first corner replaces all four sides. The caller's
    // bounds are written only on success.
    Bounds2 result(1e30f, 1e30f, -1e30f, -1e30f);
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 p(position.x + (corner & 1 ? max.x : min.x) * factor.x,
                        position.y + (corner & 2 ? max.y : min.y) * factor.y,
                        position.z + (corner & 4 ? max.z : min.z) * factor.z);
        const Vector2 screen = worldToScreen(p);
        result.minX = std::min(result.minX, screen.x);
        result.minY = std::min(result.minY, screen.y);
        result.maxX = std::max(result.maxX, screen.x);
        result.maxY = std::max(result.maxY, screen.y);
    }
    bounds = result;
    return true;
}

// Decides whether an object stands in the way of the player. The answers by position come first;
// projecting the model's box is the costly last step. playerBounds must have been measured with
// the current camera to be comparable.
bool GraphicsSystem::shouldFadeObject(const ModelResource* model, const Position& p, int direction, float scale,
                                      const Position* player, const Bounds2& playerBounds) const
{
    if (!player || !model)
        return false;
    const ModelSettings& settings = model->getSettings();
    if (settings.inWayAlphaType == InWayAlphaType::Never)
        return false;
    const Vector2 delta = p - *player;
    const float dx = delta.x;
    const float dy = delta.y;

    // This type ignores the screen: it fades while the player stands inside a rectangle around the
    // object, edges included, on the same level.
    if (settings.inWayAlphaType == InWayAlphaType::Below) {
        if (player->level != p.level)
            return false;
        return player->x >= p.x + settings.inWayMinOffset.x && player->x <= p.x + settings.inWayMaxOffset.x &&
               player->y >= p.y + settings.inWayMinOffset.y && player->y <= p.y + settings.inWayMaxOffset.y;
    }
    // Behind the player as the camera sees it.
    if (dx <= 0.0f && dy >= 0.0f)
        return false;
    // A quarter turn swaps which axis runs across the object, so the South and East types swap
    // their tests with it. The odd, diagonal directions fit neither case and go on to the general
    // test.
    const bool northSouth = direction == 0 || direction == 4;
    const bool eastWest = direction == 2 || direction == 6;
    if (settings.inWayAlphaType == InWayAlphaType::South && (northSouth || eastWest))
        return northSouth ? dy < 0.0f : dx > 0.0f;
    if (settings.inWayAlphaType == InWayAlphaType::East && (northSouth || eastWest))
        return northSouth ? dx > 0.0f : dy < 0.0f;
    // The camera looks towards -x and +y, so dx - dy tells how much nearer than the player the
    // object is. Together with the earlier test this drops everything with dx <= dy: an offset of
    // (10, 20) is further away, while (20, 10) goes on to the screen test.
    if ((dx >= 0.0f && dy >= 0.0f && dx <= dy) || (dx <= 0.0f && dy <= 0.0f && dx <= dy))
        return false;
    Bounds2 bounds;
    const Vector3 at = toRenderVector(Position3(p));
    if (!getModelScreenBounds(model, at, 0, 0, scale, bounds))
        return false;
    return bounds.intersects(playerBounds);
}

// ---- model and shadow matrices ----

void GraphicsSystem::buildModelMatrix(const Vector3& position, const Matrix3x3& rotation, Matrix4x4& out) const
{
    out = placementMatrix(position, rotation) * worldModelView_;
}

void GraphicsSystem::buildShadowMatrix(const Vector4& light, const Plane& plane, Matrix4x4& out)
{
    // Points go to the plane along the rays from the light: (P.L) I - L P^T,
    // stored for row vectors.
    const float p[4] = {plane.normal.x, plane.normal.y, plane.normal.z, -plane.d};
    const float l[4] = {light.x, light.y, light.z, light.w};
    // With the plane z = 0.1 and a light at (0, 0, 100, 1) this is 99.9. The point (10, 0, 50)
    // then becomes (999, 0, 5, 50), and after the division by w (19.98, 0, 0.1), where the light's
    // ray meets the plane. The result's w is seldom 1, so the division is needed.
    const float dot = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3] * l[3];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = (r == c ? dot : 0.0f) - p[r] * l[c];
}

void GraphicsSystem::buildProjectedShadowMatrix(const Vector3& position, const Matrix3x3& rotation,
                                                const Vector4& light, Matrix4x4& out) const
{
    // Just above the ground, so the shadow does not fight with it.
    const Plane ground = PlaneMath::buildFromPoints(Vector3(0.0f, 0.0f, 0.1f), Vector3(1.0f, 0.0f, 0.1f),
                                                    Vector3(0.0f, 1.0f, 0.1f));
    Matrix4x4 shadow;
    buildShadowMatrix(light, ground, shadow);
    // The model is flattened in world space, between its placement and the camera, because the
    // light and the ground plane are given in world coordinates.
    out = placementMatrix(position, rotation) * shadow * worldModelView_;
}

// ---- sprite models ----

void GraphicsSystem::drawSpriteModel(const ModelResource* model, int animation, float seconds,
                                     const Position3& position, int direction, float scale, bool unlit)
{
    const Animation* frames = model ? model->getAnimation(animation) : nullptr;
    if (!frames || frames->frames <= 0)
        return;
    // The frame at the time, looping.
    int frame = 0;
    if (frames->fps > 0.0f && std::isfinite(seconds)) {
        // At 10 frames a second, 2.35 seconds and 8 frames this is 23, and 23 mod 8 shows frame 7.
        // The remainder is taken in double before the cast, so a very long time cannot overflow
        // the int. Negative times show frame 0.
        const double shown = std::floor(double(std::max(0.0f, seconds)) * double(frames->fps));
        frame = int(std::fmod(shown, double(frames->frames)));
    }
    const TextureResource* image = getTextureResource(frames->getFrameTexture(direction, frame));
    if (!image || image->glTexture <= 0)
        return;
    Color color(1.0f, 1.0f, 1.0f);
    if (!unlit)
        if (LightingSystem* lighting = LightingSystem::instance()) {
            const float w = float(image->width()) * scale;
            const float h = float(image->height()) * scale;
            color = lighting->getLightAt(
                Position(position.level, Vector2(position.x - w / 2.0f, position.y + h / 2.0f)));
        }
    Vector3 forward, right, up;
    // The mask wraps any direction into 0 to 7: 9 becomes 1 and -1 becomes 7.
    Math::getDirectionAxes(forward, right, up, GridDirection(direction & 7));
    Matrix3x3 rotation;
    rotation.setRow(0, forward);
    rotation.setRow(1, right);
    rotation.setRow(2, up);
    Matrix4x4 matrix;
    buildModelMatrix(toRenderVector(position), rotation, matrix);
    loadMatrix(matrix);

    const GLFunctions& g = gl();
    g.BindTexture(GL_TEXTURE_2D, GLuint(image->glTexture));
    // Clamping keeps filtering from blending the opposite edge of the image into the quad's
    // border.
    stateCache_.setTextureWrap(GLuint(image->glTexture), GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, false);
    stateCache_.setDepthTest(true, false);
    stateCache_.setDepthMask(true, false);
    stateCache_.setBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false);
    // The image's top row at the quad's top.
    constexpr float half = 11.3f;
    constexpr float height = 64.0f;
    struct Corner {
        float x, y, z, s, t;
    };
    // The quad stands upright across the model's x = y diagonal. Its width is 22.6 · √2, about 32,
    // against a height of 64.
    const Corner corners[4] = {{-half, -half, 0.0f, 0.0f, 1.0f},
                               {-half, -half, height, 0.0f, 0.0f},
                               {half, half, height, 1.0f, 0.0f},
                               {half, half, 0.0f, 1.0f, 1.0f}};
    g.Color4f(color.r, color.g, color.b, 1.0f);
    g.Begin(GL_TRIANGLES);
    for (const int i : {0, 1, 2, 0, 2, 3}) {
        g.TexCoord2f(corners[i].s, corners[i].t);
        g.Vertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    g.End();
    g.BindTexture(GL_TEXTURE_2D, 0);
    // The model's matrix replaced the world's, so later drawing in world coordinates depends on
    // this reload.
    loadWorldModelView();
}

void GraphicsSystem::drawSpriteModelAt(const ModelResource* model, int animation, float seconds, const Vector2& point,
                                       int direction, float scale, bool unlit)
{
    Position player;
    // A bare point has no level, so the player's is used, or the camera target's when there is no
    // player.
    if (!askFrameSystem(frameSystems_.getPlayerPosition, false, player))
        player.level = cameraTarget_.level;
    drawSpriteModel(model, animation, seconds, Position3(Position(player.level, point)), direction, scale, unlit);
}

// ---- debug grids ----

void GraphicsSystem::beginDebugGrid()
{
    // The scene already drawn is not cleared, so the squares appear on top of it. This call also
    // moves cameraTarget_ to the player, which is why the grids read it only afterwards.
    setPlayerCamera(getZoom(false), false, false);
    resetGLState();
    loadWorldModelView();
    stateCache_.setBlend(false, GL_ONE, GL_ZERO, false);
    // While the white texture is not loaded, name 0 leaves the squares untextured.
    gl().BindTexture(GL_TEXTURE_2D, GLuint(std::max(0, getWhiteTextureName())));
    // The batch stays open until endDebugGrid. GL accepts little besides vertex data in between,
    // so nothing called from the grid loops may change GL state, and every begin needs its end.
    gl().Begin(GL_QUADS);
}

void GraphicsSystem::endDebugGrid()
{
    // The batch has to be closed before the depth state is touched, as GL refuses state changes
    // inside it.
    gl().End();
    stateCache_.setDepthTest(true, false);
}

namespace {

// Adds one quad, 4 units wide and 2 above the ground, to the batch beginDebugGrid opened; it is
// not valid outside one.
void gridSquare(const Vector2& at, bool red)
{
    const GLFunctions& g = gl();
    g.Color4f(1.0f, red ? 0.0f : 1.0f, red ? 0.0f : 1.0f, 1.0f);
    g.Vertex3f(at.x - 2.0f, at.y - 2.0f, 2.0f);
    g.Vertex3f(at.x + 2.0f, at.y - 2.0f, 2.0f);
    g.Vertex3f(at.x + 2.0f, at.y + 2.0f, 2.0f);
    g.Vertex3f(at.x - 2.0f, at.y + 2.0f, 2.0f);
}

float gridStep()
{
    GameRules* rules = GameRules::instance();
    return rules ? float(rules->GridSize) : worldGrid().cellWidth;
}

}

// Tests 31 by 31 points, 15 steps each way from the camera target. Red marks a blocked point;
// without a world all squares are white.
void GraphicsSystem::drawCollisionGrid(bool sight)
{
    World* world = World::instance();
    const float step = gridStep();
    beginDebugGrid();
    for (int j = -15; j <= 15; ++j) {
        for (int i = -15; i <= 15; ++i) {
            Position point = cameraTarget_ + Vector2(float(i) * step, float(j) * step);
            point.snapToGrid();
            const bool blocked = world &&
                                 (sight ? world->isPositionSightBlocked(point) : world->isPositionBlocked(point));
            // The snapped point may carry another level than the camera's, so it is converted like
            // everything else that is drawn.
            const Vector3 at = toRenderVector(Position3(point));
            gridSquare(Vector2(at.x, at.y), blocked);
        }
    }
    endDebugGrid();
}

void GraphicsSystem::drawSightGrid()
{
    const float step = gridStep();
    beginDebugGrid();
    for (int j = -24; j <= 24; ++j) {
        for (int i = -24; i <= 24; ++i) {
            Position point = cameraTarget_ + Vector2(float(i) * step, float(j) * step);
            point.snapToGrid();
            // The fallback is false, so without an answer about visibility the squares are red,
            // the colour of unseen points.
            const bool visible = askFrameSystem(frameSystems_.isPositionVisible, false, point);
            const Vector3 at = toRenderVector(Position3(point));
            gridSquare(Vector2(at.x, at.y), !visible);
        }
    }
    endDebugGrid();
}
