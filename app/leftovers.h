// app/leftovers.h — the temporary files a killed write leaves beside the
// program's own files (a state, the backup RAM, the settings, the preview
// cache, a screenshot, a disc copy), removed at the next start.
#pragma once

// Removes from the working folder every regular file whose name is one of
// the program's own files followed by the safe writer's ".tmp-" and six
// letters or digits; no other name is touched. with_disc_copies: also those
// in "disc/" (the picker's copies, in the data folder only), except a file
// the kept disc reads. Call with the folder's lock held, before anything
// writes there. Returns the number removed.
int leftovers_remove(bool with_disc_copies);
