// SPDX-License-Identifier: MIT
#include "spin.h"

#include <GL/glut.h>

// One corner of the square: its colour, then its position in normalised device coordinates.
struct Corner
{
    GLfloat red, green, blue;
    GLfloat x, y;
};

// Drawn in this order, anticlockwise from the lower left. The weak components are 0.1, not 0.
static const Corner squareCorners[] = {
    {1.0f, 0.1f, 0.1f, -0.6f, -0.6f}, // lower left, red
    {0.1f, 0.1f, 1.0f, 0.6f, -0.6f},  // lower right, blue
    {0.1f, 1.0f, 0.1f, 0.6f, 0.6f},   // upper right, green
    {1.0f, 1.0f, 0.1f, -0.6f, 0.6f},  // upper left, yellow
};

static GLfloat spinAngle = 0.0f; // degrees, anticlockwise
static const GLfloat spinStep = 0.25f;

void drawFrame()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glRotatef(spinAngle, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    for (const Corner& corner : squareCorners)
    {
        glColor3f(corner.red, corner.green, corner.blue);
        glVertex2f(corner.x, corner.y);
    }
    glEnd();
    glPopMatrix();
    glutSwapBuffers();

    spinAngle += spinStep;
    // A float that only grows stops at 2^22 degrees (after 2^24 frames), where adding a quarter
    // rounds back to the same value and the square would stand still for good. Taking off one
    // full turn changes no picture: every multiple of 0.25 below 720 is exact, so frame k is
    // drawn at exactly (0.25 * k) mod 360, for ever.
    if (spinAngle >= 360.0f)
        spinAngle -= 360.0f;
}
