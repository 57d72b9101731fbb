// SPDX-License-Identifier: MIT
// The GL 1.x calls the program makes, over WebGL 1: one shader pair (a position turned by the
// current matrix, a colour interpolated across the face) and one buffer that each glEnd fills.
// Nothing else of GL is here, so a call the program might start making that this layer does not
// provide is an undefined symbol when the page is linked. Its state (the matrix stack, the
// current colour, the viewport) is the program's and outlives the WebGL context: when a lost
// context comes back, rebuild() makes the shader pair and buffer again and drawing goes on.
mergeInto(LibraryManager.library, {
  $spinGL: {
    gl: null,
    buffer: null,
    matrixAt: null,
    // Column-major, as GL's: the current modelview matrix and those pushed under it.
    matrix: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
    stack: [],
    colour: [1, 1, 1],
    mode: -1,
    vertices: [],
    viewport: null,

    // The shader pair, the buffer and the viewport, on a context new or given back.
    rebuild: function(gl) {
      spinGL.gl = gl;
      function shader(type, text) {
        var made = gl.createShader(type);
        gl.shaderSource(made, text);
        gl.compileShader(made);
        gl.attachShader(program, made);
      }
      var program = gl.createProgram();
      // p: the position, c: its colour, m: the current matrix, v: the colour interpolated.
      shader(gl.VERTEX_SHADER, 'attribute vec2 p;attribute vec3 c;uniform mat4 m;varying vec3 v;' +
                               'void main(){v=c;gl_Position=m*vec4(p,0.,1.);}');
      shader(gl.FRAGMENT_SHADER,
             'precision mediump float;varying vec3 v;void main(){gl_FragColor=vec4(v,1.);}');
      gl.bindAttribLocation(program, 0, 'p');
      gl.bindAttribLocation(program, 1, 'c');
      gl.linkProgram(program);
      gl.useProgram(program);
      spinGL.matrixAt = gl.getUniformLocation(program, 'm');
      spinGL.buffer = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, spinGL.buffer);
      gl.enableVertexAttribArray(0);
      gl.enableVertexAttribArray(1);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 20, 0);
      gl.vertexAttribPointer(1, 3, gl.FLOAT, false, 20, 8);
      var v = spinGL.viewport;
      if (v) gl.viewport(v[0], v[1], v[2], v[3]);
    },
  },

  glClear__deps: ['$spinGL'],
  glClear: function(mask) {
    spinGL.gl.clear(mask);
  },

  glViewport__deps: ['$spinGL'],
  glViewport: function(x, y, width, height) {
    spinGL.viewport = [x, y, width, height];
    spinGL.gl.viewport(x, y, width, height);
  },

  glPushMatrix__deps: ['$spinGL'],
  glPushMatrix: function() {
    spinGL.stack.push(spinGL.matrix.slice());
  },

  glPopMatrix__deps: ['$spinGL'],
  glPopMatrix: function() {
    if (spinGL.stack.length) spinGL.matrix = spinGL.stack.pop();
  },

  // The current matrix times a rotation of this many degrees about the axis (x, y, z), as GL
  // makes it, in single precision.
  glRotatef__deps: ['$spinGL'],
  glRotatef: function(angle, x, y, z) {
    var length = Math.hypot(x, y, z);
    if (length === 0) return;
    x = Math.fround(x / length);
    y = Math.fround(y / length);
    z = Math.fround(z / length);
    var radians = Math.fround(angle * Math.PI / 180);
    var c = Math.fround(Math.cos(radians)), s = Math.fround(Math.sin(radians)), k = 1 - c;
    var r = [x * x * k + c, y * x * k + z * s, x * z * k - y * s, 0,
             x * y * k - z * s, y * y * k + c, y * z * k + x * s, 0,
             x * z * k + y * s, y * z * k - x * s, z * z * k + c, 0,
             0, 0, 0, 1];
    var m = spinGL.matrix, product = [];
    for (var column = 0; column < 4; column++)
      for (var row = 0; row < 4; row++) {
        var sum = 0;
        for (var i = 0; i < 4; i++) sum += m[i * 4 + row] * Math.fround(r[column * 4 + i]);
        product[column * 4 + row] = Math.fround(sum);
      }
    spinGL.matrix = product;
  },

  glColor3f__deps: ['$spinGL'],
  glColor3f: function(red, green, blue) {
    spinGL.colour = [red, green, blue];
  },

  glBegin__deps: ['$spinGL'],
  glBegin: function(mode) {
    spinGL.mode = mode;
    spinGL.vertices = [];
  },

  glVertex2f__deps: ['$spinGL'],
  glVertex2f: function(x, y) {
    var c = spinGL.colour;
    spinGL.vertices.push(x, y, c[0], c[1], c[2]);
  },

  // The primitive drawn: WebGL's own modes as they are (points to triangle fans), quads as two
  // triangles each, split from their first corner; nothing for the others (quad strips and
  // polygons), which the program does not draw.
  glEnd__deps: ['$spinGL'],
  glEnd: function() {
    var gl = spinGL.gl, v = spinGL.vertices, mode = spinGL.mode, count = v.length / 5;
    spinGL.mode = -1;
    if (mode === 7 /* GL_QUADS */) {
      var triangles = [];
      for (var q = 0; q + 4 <= count; q += 4)
        [0, 1, 2, 0, 2, 3].forEach(function(corner) {
          for (var i = 0; i < 5; i++) triangles.push(v[(q + corner) * 5 + i]);
        });
      v = triangles;
      mode = gl.TRIANGLES;
      count = v.length / 5;
    } else if (mode < 0 || mode > 6) {
      return;
    }
    if (!count || gl.isContextLost()) return;
    gl.uniformMatrix4fv(spinGL.matrixAt, false, spinGL.matrix);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(v), gl.STREAM_DRAW);
    gl.drawArrays(mode, 0, count);
  },
});
