// console/wide_frame_standin.cpp — until True16:9 exists: the picture keeps its
// width.
#include "console/wide_frame.h"

void wide_frame_setup() {}
void wide_camera_init() {}
void wide_side_snapshot() {}
