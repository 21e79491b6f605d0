#version 410 core
// Does not compile: the statement lacks its semicolon.
out vec4 FragColor;

void main()
{
    FragColor = vec4(1.0)
}
