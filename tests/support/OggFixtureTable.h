/* The Ogg Vorbis fixtures that tests/support/ogg_fixture_gen writes into the
   build tree, and that AudioFiles.h loads and compares with the same signal.
   Plain C: the generator is a C program linked only with the encoder. */
#ifndef KOVRA_OGG_FIXTURE_TABLE_H
#define KOVRA_OGG_FIXTURE_TABLE_H

struct OggFixture {
  const char* name;
  double hz; /* sine tone */
  double amplitude; /* of full scale */
  int rate;
  int channels;
  int frames;
};

static const struct OggFixture kOggFixtures[] = {
    {"tone440_mono_22050", 440.0, 0.5, 22050, 1, 22050},
    {"tone1000_stereo_44100", 1000.0, 0.4, 44100, 2, 22050},
    {"tone300_mono_44100_long", 300.0, 0.5, 44100, 1, 88200},
    {"short_mono_22050", 440.0, 0.5, 22050, 1, 1102},
};

static const int kOggFixtureCount = (int)(sizeof kOggFixtures / sizeof kOggFixtures[0]);

#endif
