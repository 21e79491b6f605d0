#version 410 core
// Line ends are CR LF; GL must get them as they are.
in vec4 vPosition;

void main()
{
    gl_Position = vPosition;
}
