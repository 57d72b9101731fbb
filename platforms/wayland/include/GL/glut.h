// SPDX-License-Identifier: MIT
// The GLUT calls the program makes, as our Wayland layer (glut.cpp) provides them: the same
// names, signatures and constants as every GLUT, declared here for that layer alone.
#pragma once

#include <GL/gl.h>

#define GLUT_RGB 0
#define GLUT_DOUBLE 2

extern "C"
{
    void glutInit(int* argCount, char** argVector);
    void glutInitDisplayMode(unsigned int mode);
    void glutInitWindowSize(int width, int height);
    int glutCreateWindow(const char* title);
    void glutDisplayFunc(void (*display)());
    void glutIdleFunc(void (*idle)());
    void glutReshapeFunc(void (*reshape)(int width, int height));
    void glutKeyboardFunc(void (*keyboard)(unsigned char key, int x, int y));
    void glutReshapeWindow(int width, int height);
    void glutMainLoop();
    void glutSwapBuffers();
}
