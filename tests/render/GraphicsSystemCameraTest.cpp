// The camera: where it stands, its projections, view planes and culling,
// the fade test and the shadow matrix. Pure math, read with no display.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/CameraPlanes.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "tests/render/GraphicsSystemFake.h"

namespace {

using quellmoor_test::GraphicsSystemFixture;

// Takes the point with w = 1 and returns x, y and z without dividing by the resulting w. A view or
// model matrix needs no division; for a projection or the shadow matrix the caller asks for w and
// divides itself.
Vector3 transform(const Matrix4x4& m, const Vector3& p, float* wOut = nullptr)
{
    const Vector4 r = m * Vector4(p.x, p.y, p.z, 1.0f);
    if (wOut)
        *wOut = r.w;
    return {r.x, r.y, r.z};
}

void expectNear(const Vector3& actual, const Vector3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class GraphicsSystemCameraTest : public GraphicsSystemFixture {
protected:
    void SetUp() override
    {
        // The base makes the services and the graphics system that startDisplay then works on, so
        // it has to run first.
        GraphicsSystemFixture::SetUp();
        startDisplay();
    }

    // The camera on a player standing at (x, y) of level 0.
    void standAt(float x, float y, bool noPerspective = false)
    {
        // Kept in a member because the callback outlives this call: it captures only the fixture
        // and reads the position afresh each time it is asked.
        player = Position(0, Vector2(x, y));
        graphics->frameSystems().getPlayerPosition = [this](Position& p) {
            p = player;
            return true;
        };
        // Setting the camera makes GL calls, so a recorder stands by for them and is gone on
        // return; a test's own recorder starts with an empty list.
        GLRecorder quiet;
        graphics->setPlayerCamera(graphics->getZoom(false), false, noPerspective);
    }

    Position player;
};

TEST_F(GraphicsSystemCameraTest, CameraOffsetsFollowTheViewSettings)
{
    standAt(100.0f, 200.0f);
    const Position3& eye = graphics->getCameraEye();
    // The default offset from the target is (500, -500, 707.1068), 1000 units long: 100 + 500, 200
    // - 500 and 0 + 707.1068.
    expectNear(Vector3(eye.x, eye.y, eye.z), Vector3(600.0f, -300.0f, 707.1068f), 0.01f, "default");

    setVar("r_overheadView", "1");
    const Vector3 overhead = graphics->getCameraOffset(1.0f, false);
    EXPECT_NEAR(overhead.length(), 1000.0f, 0.01f);
    EXPECT_GT(overhead.z, 999.0f);

    // Perspective: halfway between close and far at zoom 1 of 0.6..1.4.
    setVar("r_perspectiveView", "1");
    // Both offsets point along (1, -1) on the ground and differ in steepness and length. The root
    // takes out the slope: here 400 along the ground and 0.7 * 400 up, divided by sqrt(1.49), is
    // 400 long again; the far one is 700 long at slope 1.4.
    const Vector3 close = Vector3(282.8427f, -282.8427f, 0.7f * 400.0f) * (1.0f / std::sqrt(1.0f + 0.49f));
    const Vector3 far = Vector3(494.9747f, -494.9747f, 1.4f * 700.0f) * (1.0f / std::sqrt(1.0f + 1.96f));
    standAt(0.0f, 0.0f);
    // r_overheadView is still 1 here, so this also shows that the perspective setting wins over
    // it.
    expectNear(graphics->getCameraOffset(1.0f, false), (close + far) * 0.5f, 0.01f, "halfway");
    // With an empty zoom range the camera sits at the far offset.
    setVar("zoomMin", "1.0");
    // With both ends equal the zoom's share of the range would be 0 / 0, so this case needs an
    // answer of its own.
    setVar("zoomMax", "1.0");
    standAt(0.0f, 0.0f);
    expectNear(graphics->getCameraOffset(1.0f, false), far, 0.01f, "far");
    // Without perspective asked for, the default offset holds whatever the settings.
    setVar("r_overheadView", "0");
    // r_perspectiveView is still 1 and the zoom range still empty; the true argument alone brings
    // the default offset back.
    expectNear(graphics->getCameraOffset(1.0f, true), Vector3(500.0f, -500.0f, 707.1068f), 0.01f, "no perspective");
}

TEST_F(GraphicsSystemCameraTest, OrthographicProjectionNumbers)
{
    // Half the height is 240 times the zoom, and half the width is that times the screen's aspect:
    // 240 * 1.4 = 336 and 336 * 800 / 600 = 448. A wider screen shows more at the sides and the
    // same height: 240 * 1280 / 720 = 426.6667.
    const struct {
        int width, height;
        const char* zoom;
        double halfWidth, halfHeight;
    } cases[] = {
        {800, 600, "1.0", 320.0, 240.0},
        {800, 600, "1.4", 448.0, 336.0},
        {1280, 720, "1.0", 426.6667, 240.0},
    };
    for (const auto& c : cases) {
        graphics->setScreenSize(c.width, c.height);
        setVar("zoom", c.zoom);
        graphics->updateFiltering();
        // Made only after the size and zoom are set, so that the list holds just what
        // setPlayerCamera does.
        GLRecorder recorder;
        graphics->setPlayerCamera(graphics->getZoom(false), true, false);
        const int ortho = recorder.find("Ortho");
        ASSERT_GE(ortho, 0) << c.zoom;
        const Array<double>& a = recorder.calls()[size_t(ortho)].args;
        // In glOrtho's order: left, right, bottom, top, near, far. The depth range of 2 to 2048 is
        // the one the perspective projection uses too.
        const double expected[6] = {-c.halfWidth, c.halfWidth, -c.halfHeight, c.halfHeight, 2.0, 2048.0};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(a[size_t(i)], expected[i], 1e-3) << c.width << " " << c.zoom << " " << i;
        // Projection set, then back to the model-view; the buffers cleared as asked.
        EXPECT_LT(recorder.find("LoadMatrixf"), ortho);
        // The search starts at the Ortho call, so a clear made before the projection would not
        // count.
        EXPECT_GT(recorder.find("Clear", ortho), ortho);
    }
}

TEST_F(GraphicsSystemCameraTest, PerspectiveProjectionNumbers)
{
    Matrix4x4 m;
    graphics->buildProjection(1.0f, m);
    // Matrices are indexed by column, then row, as GL stores them. Half the horizontal angle is 30
    // degrees at zoom 1, and 0.75 is the height of a 4:3 screen over its width.
    EXPECT_NEAR(m.m[0][0], 1.7320508f, 1e-5);  // 1 / tan 30
    EXPECT_NEAR(m.m[1][1], 2.3094011f, 1e-5);  // 1 / (0.75 tan 30)
    // From near 2 and far 2048: -(2048 + 2) / (2048 - 2) = -2050 / 2046, and the next entry is -2
    // * 2048 * 2 / 2046 = -8192 / 2046.
    EXPECT_NEAR(m.m[2][2], -1.001955f, 1e-6);
    EXPECT_NEAR(m.m[3][2], -4.00391f, 1e-5);
    // This entry puts -z into w, so the division by w is a division by the distance ahead of the
    // eye. At z = -2 the depth is 2.00391 - 4.00391 = -2 over a w of 2, which gives -1.
    EXPECT_FLOAT_EQ(m.m[2][3], -1.0f);
    EXPECT_FLOAT_EQ(m.m[3][3], 0.0f);
    // The near and far planes land on the ends of the depth range.
    float w = 0.0f;
    EXPECT_NEAR(transform(m, Vector3(0.0f, 0.0f, -2.0f), &w).z / w, -1.0f, 1e-5);
    EXPECT_NEAR(transform(m, Vector3(0.0f, 0.0f, -2048.0f), &w).z / w, 1.0f, 1e-5);

    // Wide screens widen the horizontal angle only; the zoom widens both.
    graphics->setScreenSize(1280, 720);
    // Half of 90 degrees at zoom 0.5 is 22.5. The wide screen multiplies the angle itself, not its
    // tangent, by (16 / 9) / (4 / 3) = 1.3333, which makes 30 degrees across; the vertical entry
    // keeps 22.5.
    setVar("r_fov", "90");
    graphics->buildProjection(0.5f, m);
    EXPECT_NEAR(m.m[0][0], 1.0f / std::tan(Math::degreesToRadians(22.5f) * 1.3333333f), 1e-5);
    EXPECT_NEAR(m.m[1][1], 1.0f / (0.75f * std::tan(Math::degreesToRadians(22.5f))), 1e-5);
}

TEST_F(GraphicsSystemCameraTest, WorldModelViewLooksAtTheTarget)
{
    standAt(1000.0f, 2000.0f);
    const Matrix4x4& view = graphics->getWorldModelView();
    // The target lies straight ahead on GL's -z axis, at the eye's distance.
    expectNear(transform(view, Vector3(1000.0f, 2000.0f, 0.0f)), Vector3(0.0f, 0.0f, -1000.0f), 0.05f, "target");
    // Along the ground, (1, 1) runs across the view to the right; straight up
    // the world leans towards the top of the screen.
    const Vector3 side = transform(view, Vector3(1010.0f, 2010.0f, 0.0f)) -
                         transform(view, Vector3(1000.0f, 2000.0f, 0.0f));
    // The step of (10, 10) is 14.14 long and at right angles to the view, so its whole length
    // shows up in x. Subtracting two transformed points cancels the view's translation.
    EXPECT_GT(side.x, 14.0f);
    EXPECT_NEAR(side.y, 0.0f, 1e-3);
    const Vector3 up = transform(view, Vector3(1000.0f, 2000.0f, 10.0f)) -
                       transform(view, Vector3(1000.0f, 2000.0f, 0.0f));
    EXPECT_GT(up.y, 0.0f);
    // The same matrix went to GL as it is.
    GLRecorder recorder;
    graphics->loadWorldModelView();
    EXPECT_EQ(std::memcmp(recorder.lastMatrix(), &view.m[0][0], sizeof(float) * 16), 0);
    // The target is at the centre of the interface's screen.
    const Vector2 centre = graphics->worldToScreen(Vector3(1000.0f, 2000.0f, 0.0f));
    // worldToScreen answers in the interface's 640 by 480 units, whose middle is (320, 240).
    EXPECT_NEAR(centre.x, 320.0f, 1e-2);
    EXPECT_NEAR(centre.y, 240.0f, 1e-2);
}

TEST_F(GraphicsSystemCameraTest, BehindTheCameraAlongTheGround)
{
    standAt(0.0f, 0.0f);
    // The eye is at (500, -500): the view runs along (-1, 1).
    const struct {
        // The last two points lie just either side of the line through the eye. From the eye they
        // are (500, 510) and (500, 490) on the ground; against (-1, 1) that gives 10, ahead, and
        // -10, behind. The eye's height must stay out of it, or the second would count as ahead.
        Vector3 p;
        bool behind;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, false},
        {{600.0f, -600.0f, 0.0f}, true},
        {{1000.0f, 10.0f, 0.0f}, false},
        {{1000.0f, -10.0f, 50.0f}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphics->isBehindCamera(c.p), c.behind) << c.p.x << " " << c.p.y;
    // Exactly beside the eye (a.b = 0) is not behind.
    const Position3& eye = graphics->getCameraEye();
    // From the eye to the target on the ground. Turning it a quarter either way, to (-a.y, a.x) or
    // (a.y, -a.x), gives a product of exactly zero with it.
    const Vector2 a(0.0f - eye.x, 0.0f - eye.y);
    EXPECT_FALSE(graphics->isBehindCamera(Vector3(eye.x - a.y, eye.y + a.x, 0.0f)));
    EXPECT_FALSE(graphics->isBehindCamera(Vector3(eye.x + a.y, eye.y - a.x, 0.0f)));
}

TEST_F(GraphicsSystemCameraTest, OrthographicViewCullsTilesOnlyWhenAsked)
{
    standAt(0.0f, 0.0f);
    ASSERT_EQ(graphics->getFrustumPlanes().size(), 4u);
    // Read from the renderer rather than written down, so the limits in the cases below follow it.
    const float radius = graphics->getTileCullRadius();
    ASSERT_GT(radius, 0.0f);
    // Across the view (along (1, 1)) the screen reaches 320 units from the target.
    const Vector3 across(0.70710677f, 0.70710677f, 0.0f);
    // The last two distances lie half a unit either side of the limit, which is the screen's edge
    // plus the cull radius.
    const struct {
        float distance;
        bool culled;
    } cases[] = {{0.0f, false}, {300.0f, false}, {320.0f + radius - 0.5f, false}, {320.0f + radius + 0.5f, true}};
    for (const auto& c : cases) {
        // The box is only 2 units wide, yet the radius decides: a tile stays until its centre is a
        // full radius past the edge.
        const Vector3 centre = across * c.distance;
        const Vector3 half(1.0f, 1.0f, 0.0f);
        setVar("r_CullTiles", "1");
        EXPECT_EQ(graphics->shouldCullTile(centre - half, centre + half), c.culled) << c.distance;
        // The mirrored tile meets the plane on the opposite side of the view.
        EXPECT_EQ(graphics->shouldCullTile((centre * -1.0f) - half, (centre * -1.0f) + half), c.culled) << -c.distance;
        setVar("r_CullTiles", "0");
        EXPECT_FALSE(graphics->shouldCullTile(centre - half, centre + half)) << c.distance;
    }
}

TEST_F(GraphicsSystemCameraTest, PerspectiveViewPlanesFaceOut)
{
    setVar("r_perspectiveView", "1");
    // The setting comes before this call because the camera, and the view the checks read, is set
    // up here.
    standAt(0.0f, 0.0f);
    EXPECT_FALSE(graphics->isSphereOutsideView(Vector3(0.0f, 0.0f, 0.0f), 1.0f));
    // Behind the eye, beyond the eye's side and well off to one side.
    const Position3& eye = graphics->getCameraEye();
    // On the line from the target through the eye, 300 units further on along each axis.
    EXPECT_TRUE(graphics->isSphereOutsideView(Vector3(eye.x + 300.0f, eye.y - 300.0f, eye.z + 300.0f), 1.0f));
    EXPECT_TRUE(graphics->isSphereOutsideView(Vector3(3000.0f, 3000.0f, 0.0f), 10.0f));
    // The centre is 3000 * sqrt(2) = 4243 units from the target; a radius of 4000 brings the
    // sphere to within 243 of it, back inside the view.
    EXPECT_FALSE(graphics->isSphereOutsideView(Vector3(3000.0f, 3000.0f, 0.0f), 4000.0f));
    EXPECT_TRUE(graphics->isBoxOutsideView(Vector3(2900.0f, 2900.0f, 0.0f), Vector3(3000.0f, 3000.0f, 50.0f)));
    // The box holds the target itself, so it must stay although its far corner is well outside.
    EXPECT_FALSE(graphics->isBoxOutsideView(Vector3(-10.0f, -10.0f, 0.0f), Vector3(3000.0f, 3000.0f, 50.0f)));
}

TEST_F(GraphicsSystemCameraTest, GroundColumnsLeftOutOfARowAreOutsideTheView)
{
    // Every column a row's span leaves out is a ground box the view planes
    // cull; and the span leaves out most of a wide row.
    for (const char* perspective : {"0", "1"}) {
        setVar("r_perspectiveView", perspective);
        standAt(1000.0f, 2000.0f);
        // 500 columns of 4 units span x from 0 to 2000, and rows 400 to 599 span y from 1600 to
        // 2400, so the target at (1000, 2000) is in the middle of the grid.
        const float tile = 4.0f;
        int keptCells = 0;
        for (int row = 400; row < 600; row += 3) {
            // Passed in as the whole row and read back as the columns to keep, first included and
            // end not; equal values keep none.
            int first = 0;
            int end = 500;
            graphics->getGroundColumnsInView(row, tile, first, end);
            ASSERT_LE(first, end) << row;
            keptCells += end - first;
            for (int column = 0; column < 500; ++column) {
                if (column >= first && column < end)
                    continue;
                const Vector3 lower(float(column) * tile, float(row) * tile, 0.0f);
                const Vector3 upper(float(column + 1) * tile, float(row + 1) * tile, 0.0f);
                // The check goes one way only. A kept column outside the view merely costs a draw,
                // while a dropped one inside it would leave a hole in the ground.
                EXPECT_TRUE(graphics->isBoxOutsideView(lower, upper)) << perspective << " " << row << " " << column;
            }
        }
        // Rows 400 to 598 in steps of 3 are 67 rows of 500 columns; fewer than half of those cells
        // may be kept.
        EXPECT_LT(keptCells, 67 * 500 / 2) << perspective;
    }
}

TEST(PlaneMath, BuildAndCullBoxes)
{
    // The order of the points picks the side the normal faces: (1, 0, 0) cross (0, 1, 0) is +z.
    // Swapping the last two would turn it down.
    const Plane ground = PlaneMath::buildFromPoints(Vector3(0.0f, 0.0f, 0.1f), Vector3(1.0f, 0.0f, 0.1f),
                                                    Vector3(0.0f, 1.0f, 0.1f));
    expectNear(ground.normal, Vector3(0.0f, 0.0f, 1.0f), 1e-6f, "normal");
    EXPECT_FLOAT_EQ(ground.d, 0.1f);
    const Plane wall = PlaneMath::buildFromVectors(Vector3(1.0f, 0.0f, 0.0f), Vector3(5.0f, 7.0f, 9.0f));
    // d is the normal times a point of the plane, 1 * 5 + 0 * 7 + 0 * 9 = 5, so the plane holds
    // the points where normal times p equals d.
    EXPECT_FLOAT_EQ(wall.d, 5.0f);

    const struct {
        Vector3 min, max;
        bool culled;
    } cases[] = {
        {{6.0f, 0.0f, 0.0f}, {8.0f, 1.0f, 1.0f}, true},    // wholly in front
        {{4.0f, 0.0f, 0.0f}, {8.0f, 1.0f, 1.0f}, false},   // across the plane
        {{5.0f, 0.0f, 0.0f}, {8.0f, 1.0f, 1.0f}, false},   // touching it
        {{-3.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, false},  // behind
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaneMath::cullBox(wall, c.min, c.max), c.culled) << c.min.x << ".." << c.max.x;
    // A slanted plane: the corner nearest against the normal decides.
    const Plane slant = PlaneMath::buildFromVectors(Vector3(0.70710677f, -0.70710677f, 0.0f),
                                                    Vector3(0.0f, 0.0f, 0.0f));
    // The least product takes the smallest x and the largest y: (2 + 1) * 0.7071 = 2.12 is in
    // front, so the box goes. In the next box (0 - 1) * 0.7071 is behind, so it stays.
    EXPECT_TRUE(PlaneMath::cullBox(slant, Vector3(2.0f, -3.0f, 0.0f), Vector3(3.0f, -1.0f, 1.0f)));
    EXPECT_FALSE(PlaneMath::cullBox(slant, Vector3(0.0f, -3.0f, 0.0f), Vector3(3.0f, 1.0f, 1.0f)));
}

TEST_F(GraphicsSystemCameraTest, ShadowMatrixFlattensAlongTheLightRays)
{
    const Plane ground = PlaneMath::buildFromPoints(Vector3(0.0f, 0.0f, 0.1f), Vector3(1.0f, 0.0f, 0.1f),
                                                    Vector3(0.0f, 1.0f, 0.1f));
    // With w = 1 the light is a point with a place, so its rays spread out instead of running
    // parallel.
    const Vector4 light(100.0f, 50.0f, 400.0f, 1.0f);
    Matrix4x4 shadow;
    GraphicsSystem::buildShadowMatrix(light, ground, shadow);
    // For the first point the ray is stretched by 399.9 / 340 = 1.1762, which puts the shadow at
    // about (-5.86, 14.71, 0.1). The last point is already on the plane and stays where it is.
    const Vector3 points[] = {{10.0f, 20.0f, 60.0f}, {-30.0f, 5.0f, 200.0f}, {0.0f, 0.0f, 0.1f}};
    for (const Vector3& p : points) {
        float w = 0.0f;
        Vector3 q = transform(shadow, p, &w);
        q *= 1.0f / w;
        EXPECT_NEAR(q.z, 0.1f, 1e-4) << p.z;
        // On the ray from the light through the point.
        const Vector3 toPoint = p - Vector3(light.x, light.y, light.z);
        const Vector3 toShadow = q - Vector3(light.x, light.y, light.z);
        Vector3 cross;
        cross.setCross(toPoint, toShadow);
        // The cross product over both lengths is the sine of the angle between the rays, so one
        // tolerance suits near and far points alike.
        EXPECT_NEAR(cross.length() / (toPoint.length() * toShadow.length()), 0.0f, 1e-4) << p.z;
    }
}

TEST_F(GraphicsSystemCameraTest, ModelMatrixPlacesTheModelThenViewsIt)
{
    standAt(0.0f, 0.0f);
    Matrix3x3 turned;  // forward +y, right -x, up +z
    // Each row is where one model axis ends up in the world. The model point (0, 3, 2) therefore
    // lands at (40, 50, 0) + 3 * (-1, 0, 0) + 2 * (0, 0, 1) = (37, 50, 2).
    turned.setRow(0, Vector3(0.0f, 1.0f, 0.0f));
    turned.setRow(1, Vector3(-1.0f, 0.0f, 0.0f));
    turned.setRow(2, Vector3(0.0f, 0.0f, 1.0f));
    Matrix4x4 model;
    graphics->buildModelMatrix(Vector3(40.0f, 50.0f, 0.0f), turned, model);
    const Matrix4x4& view = graphics->getWorldModelView();
    // The model matrix already includes the view, so the expected world point goes through the
    // view matrix before the two are compared.
    expectNear(transform(model, Vector3(10.0f, 0.0f, 0.0f)), transform(view, Vector3(40.0f, 60.0f, 0.0f)), 1e-3f,
               "forward");
    expectNear(transform(model, Vector3(0.0f, 3.0f, 2.0f)), transform(view, Vector3(37.0f, 50.0f, 2.0f)), 1e-3f,
               "right and up");
}

struct FadeModel {
    explicit FadeModel(const char* text)
    {
        // The names have to be in place before the parse, which meets alpha types written as words
        // such as South.
        GameRules::setupEnumNames();
        model.parse(text, int(std::strlen(text)), "fade.mdl");
    }
    ModelResource model;
};

TEST_F(GraphicsSystemCameraTest, FadeTestByAlphaTypeAndPlace)
{
    FadeModel south("InWayAlphaType South\n");
    FadeModel east("InWayAlphaType East\n");
    // The offsets bound the player's place relative to the object. An object 20 below puts the
    // player at (0, 20), inside -10 to 30; one 20 above puts it at (0, -20), outside.
    FadeModel below("InWayAlphaType Below\nInWayMinOffset -10 -10\nInWayMaxOffset 10 30\n");
    FadeModel never("InWayAlphaType Never\n");
    const Bounds2 playerBounds(300.0f, 200.0f, 340.0f, 260.0f);
    const struct {
        // Points into the models above, which must outlive the table.
        const ModelResource* model;
        // Both cases called behind have a negative dx and a positive dy. Otherwise the facing
        // picks the axis: the south type looks for a negative dy at 0 and 4 and a positive dx at
        // 2, and the east type has the two swapped.
        float dx, dy;  // object minus player
        int direction;
        bool fades;
        const char* what;
    } cases[] = {
        {&never.model, 20.0f, -20.0f, 1, false, "never fades"},
        {&south.model, -20.0f, 20.0f, 0, false, "straight behind the player"},
        {&east.model, -5.0f, 40.0f, 2, false, "behind, any type"},
        {&south.model, 5.0f, -20.0f, 0, true, "south type facing 0: below the player"},
        {&south.model, 5.0f, 20.0f, 4, false, "south type facing 4: above the player"},
        {&south.model, 5.0f, 20.0f, 2, true, "south type facing 2: to the east"},
        {&east.model, 5.0f, 20.0f, 0, true, "east type facing 0: to the east"},
        {&east.model, -5.0f, -20.0f, 6, true, "east type facing 6: below"},
        {&east.model, 5.0f, 2.0f, 2, false, "east type facing 2: above"},
        // Other facings: in front without screen bounds (no animation) never fades.
        {&south.model, 20.0f, -20.0f, 1, false, "no bounds to overlap"},
        {&below.model, 0.0f, -20.0f, 3, true, "below: the player inside the offsets"},
        {&below.model, 0.0f, 20.0f, 3, false, "below: the player outside them"},
    };
    const Position playerAt(0, Vector2(500.0f, 500.0f));
    for (const auto& c : cases) {
        const Position object(0, Vector2(500.0f + c.dx, 500.0f + c.dy));
        EXPECT_EQ(graphics->shouldFadeObject(c.model, object, c.direction, 1.0f, &playerAt, playerBounds), c.fades)
            << c.what;
    }
    // Without a local player nothing fades.
    const Position object(0, Vector2(505.0f, 480.0f));
    // The same object as the south case at facing 0, which fades; only the missing player differs.
    EXPECT_FALSE(graphics->shouldFadeObject(&south.model, object, 0, 1.0f, nullptr, playerBounds));
    // Below: only on the player's level.
    const Position otherLevel(1, Vector2(500.0f, 480.0f));
    // The same place as the below case that fades, one level up.
    EXPECT_FALSE(graphics->shouldFadeObject(&below.model, otherLevel, 3, 1.0f, &playerAt, playerBounds));
}

TEST_F(GraphicsSystemCameraTest, ModelCullingFollowsItsSettings)
{
    standAt(0.0f, 0.0f);
    FadeModel uncullable("Cull 0\n");
    FadeModel plain("");
    const Vector3 far(50000.0f, 50000.0f, 0.0f);
    // The point is about 70,700 units from the target, far out of view, so only the model's own
    // Cull 0 keeps it.
    EXPECT_FALSE(graphics->shouldCullModel(&uncullable.model, far, 0, 0, 1.0f, nullptr));
    // The origin is the camera's target, so the place cannot be the reason for culling in these
    // two checks.
    EXPECT_TRUE(graphics->shouldCullModel(nullptr, Vector3(), 0, 0, 1.0f, nullptr));
    EXPECT_TRUE(graphics->shouldCullModel(&plain.model, Vector3(), 0, 0, 1.0f, nullptr));  // no such animation
    setVar("r_CullModels", "0");
    // The setting is looked at before the model: with culling off even a null model is reported as
    // not culled.
    EXPECT_FALSE(graphics->shouldCullModel(nullptr, Vector3(), 0, 0, 1.0f, nullptr));
}

}  // namespace
