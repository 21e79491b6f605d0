#version 330 core
// A fragment stage whose fifth line names nothing: on an ES context the
// compiler must still blame line 5 of this file.
out vec4 colour;
void main() { colour = no_such_name; }
