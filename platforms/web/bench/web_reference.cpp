// SPDX-License-Identifier: MIT
// Writes the web benchmark's reference: a hand-written page that draws the program's frames
// with plain WebGL 1 (one buffer, one small shader pair, no toolkit, no emulation), paced as the
// page's GLUT layer paces the program: on the first animation frame the display pass and the
// first idle pass, then an idle pass every 4 ms from a timer. Its square, colours, step and
// window come from the oracle.
//   web-reference-page FILE
#include "oracle.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::FILE* page = std::fopen(argv[1], "w");
    if (page == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(page,
                 "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<title>%s</title>\n<link rel=\"icon\" href=\"data:,\">\n"
                 "<style>html,body{margin:0;height:100%%;background:#1e1e1e}"
                 "body{display:flex;align-items:center;justify-content:center}"
                 "canvas{display:block}</style>\n</head>\n<body>\n"
                 "<canvas id=\"canvas\" width=\"%d\" height=\"%d\"></canvas>\n<script>\n",
                 oracle::windowTitle, oracle::windowWidth, oracle::windowHeight);
    // Each corner as x, y, red, green, blue, in drawing order.
    std::fprintf(page, "var corners = new Float32Array([");
    for (const oracle::Corner& corner : oracle::corners)
        std::fprintf(page, "%g,%g,%g,%g,%g,", double(corner.x), double(corner.y),
                     double(corner.red), double(corner.green), double(corner.blue));
    std::fprintf(page, "]);\nvar step = %g;\n", double(oracle::spinStep));
    std::fputs(R"(var gl = document.getElementById('canvas').getContext('webgl');
function shader(type, text) {
  var s = gl.createShader(type);
  gl.shaderSource(s, text);
  gl.compileShader(s);
  return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
  'attribute vec2 p; attribute vec3 c; uniform vec2 r; varying vec3 v;' +
  'void main() { v = c; gl_Position = vec4(r.x * p.x - r.y * p.y, r.y * p.x + r.x * p.y, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
  'precision mediump float; varying vec3 v; void main() { gl_FragColor = vec4(v, 1.0); }'));
gl.linkProgram(program);
gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, corners, gl.STATIC_DRAW);
var p = gl.getAttribLocation(program, 'p'), c = gl.getAttribLocation(program, 'c');
gl.enableVertexAttribArray(p);
gl.enableVertexAttribArray(c);
gl.vertexAttribPointer(p, 2, gl.FLOAT, false, 20, 0);
gl.vertexAttribPointer(c, 3, gl.FLOAT, false, 20, 8);
var turn = gl.getUniformLocation(program, 'r');
var angle = 0;
function frame() {
  gl.clear(gl.COLOR_BUFFER_BIT);
  var a = angle * Math.PI / 180;
  gl.uniform2f(turn, Math.cos(a), Math.sin(a));
  gl.drawArrays(gl.TRIANGLE_FAN, 0, 4);
  angle += step;
  if (angle >= 360) angle -= 360;
}
function idle() {
  frame();
  setTimeout(idle, 4);
}
requestAnimationFrame(function() {
  frame();
  idle();
});
</script>
</body>
</html>
)",
               page);
    return std::fclose(page) == 0 ? 0 : 1;
}
