#version 330 core
// phong.vert: carries each vertex into world space for per-fragment lighting
// in phong.frag, and on through the camera and the projection to the screen.

uniform mat4 proj_matrix;
uniform mat4 cam_matrix;
uniform mat4 model_matrix;
uniform mat4 norm_matrix;   // transpose of the inverse of model_matrix

in vec4 vPosition;
in vec3 vNormal;

out vec3 Position;          // world space
out vec3 Normal;            // world space, left unnormalised: phong.frag
                            // normalises after interpolation anyway

void main()
{
    // Mesh positions are points (w = 1) and model matrices are affine, so
    // the world position needs no division.
    vec4 world = model_matrix * vPosition;
    Position = world.xyz;
    Normal = (norm_matrix * vec4(vNormal, 0.0)).xyz;
    gl_Position = proj_matrix * (cam_matrix * world);
}
