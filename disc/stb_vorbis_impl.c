/* The one translation unit that holds the Ogg Vorbis decoder's code. */
#include <stb/stb_vorbis.h>
