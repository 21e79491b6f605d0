// SPDX-License-Identifier: MIT
// lab/scene.h: the scene state of Glowfield.cpp that the lighting lab reads
// and changes: the records and their buffers, the switches, the camera, the
// program and its interface. Glowfield.cpp defines every one of them.
#ifndef LAB_SCENE_H
#define LAB_SCENE_H

#include <string>
#include <vector>

#include <GL/glew.h>

#include "lighting.h"
#include "vmath.h"

// Lights and materials: the records, in buffer order, and their buffers.
extern std::vector<LightProperties> Lights;
extern std::vector<MaterialProperties> Materials;
extern GLuint numLights;
extern GLint lightOn[kMaxLights];
extern GLuint LightBuffers[];
extern GLuint MaterialBuffers[];

// The shader program and the names looked up in it.
extern GLuint program;
extern const char* vertex_shader;
extern const char* frag_shader;
GLuint build_program(std::vector<std::string>& problems);
void look_up_names();

// The camera, the matrices of the frame, and the framebuffer size.
extern vmath::vec3 eye, center, up;
extern vmath::mat4 proj_matrix, camera_matrix;
extern GLint ww, hh;

// The animations: their switches and rates.
extern GLboolean cube_slide, sphere_bounce, pyr_spin;
extern GLfloat cube_slps, sphere_bps, pyr_dps;

#endif
