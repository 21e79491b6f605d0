#version 410 core
// Compiles, but no stage defines offset(), so the program does not link.
in vec4 vPosition;

vec4 offset();

void main()
{
    gl_Position = vPosition + offset();
}
