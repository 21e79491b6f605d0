// utils.h: the window and its GL context, and the shader program loader.
#ifndef UTILS_H
#define UTILS_H
#endif
