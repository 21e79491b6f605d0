// lighting.h: the light and material records shared with the shaders.
#ifndef LIGHTING_H
#define LIGHTING_H
#endif
