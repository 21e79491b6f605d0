// objloader.cpp: the Wavefront OBJ reader.
#include "objloader.h"
