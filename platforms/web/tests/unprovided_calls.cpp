// SPDX-License-Identifier: MIT
// A program that makes a GL call and a GLUT call the page's own libraries do not provide: its
// link must fail, naming both (page.test.mjs builds it, as the web build links the program).
#include <GL/glut.h>

int main()
{
    glLineWidth(2.0f);
    glutPostRedisplay();
    return 0;
}
