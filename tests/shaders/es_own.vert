#version 300 es
// A stage written for OpenGL ES already: the loader leaves it as it is.
in vec4 vPosition;
void main() { gl_Position = vPosition; }
