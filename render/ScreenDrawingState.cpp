// The 2-D matrices of screen drawing: an orthographic projection of the
// unit square and an identity model-view, so UI points mapped to normalised
// device coordinates land where they are meant to.

#include "render/GLFunctions.h"

void loadScreenMatrices()
{
    gl().MatrixMode(GL_PROJECTION);
    gl().LoadIdentity();
    gl().Ortho(-1.0, 1.0, -1.0, 1.0, 0.0, 1.0);
    gl().MatrixMode(GL_MODELVIEW);
    gl().LoadIdentity();
}
