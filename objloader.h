// objloader.h: the Wavefront OBJ reader.
#ifndef OBJLOADER_H
#define OBJLOADER_H
#endif
