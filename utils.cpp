// utils.cpp: the window and its GL context, and the shader program loader.
#include "utils.h"
