// console/wide_frame.h — True16:9 per-frame set-up and the side-sample capture.
#pragma once

void wide_frame_setup();      // per-frame choice of widths and hooks
void wide_camera_init();
void wide_side_snapshot();    // word RAM returned to the main CPU in 2M mode
