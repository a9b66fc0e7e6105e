/* tests/movie/fake_avformat.c — a library that stands where libavformat
   should and lacks the functions the player needs. */
int fake_avformat_version(void) { return 0; }
