/* Writes the Ogg Vorbis fixtures of OggFixtureTable.h into the folder given
   as the only argument. Built and run at build time; linked only with the
   encoder, which no test program may link. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vorbis/vorbisenc.h>

#include "OggFixtureTable.h"

/* Writes out the pages os can give now and returns 0 on a short write. With flush 0, libogg holds
   back a page until enough data has gathered; nonzero forces out a partly filled one. */
static int WritePages(ogg_stream_state* os, FILE* out, int flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(os, &page) : ogg_stream_pageout(os, &page)) {
    if (fwrite(page.header, 1, (size_t)page.header_len, out) != (size_t)page.header_len) return 0;
    if (fwrite(page.body, 1, (size_t)page.body_len, out) != (size_t)page.body_len) return 0;
  }
  return 1;
}

static int Encode(const struct OggFixture* f, const char* folder) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s.ogg", folder, f->name);
  FILE* out = fopen(path, "wb");
  if (out == NULL) return 0;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  ogg_stream_state os;
  ogg_packet header, comments, codebooks, packet;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, f->channels, f->rate, 0.6f) != 0) {
    fclose(out);
    vorbis_info_clear(&vi);
    return 0;
  }
  vorbis_comment_init(&vc);
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_init(&os, 1);
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  /* Flushed so that the first audio packet starts on a fresh page, as Vorbis in Ogg requires. */
  int ok = WritePages(&os, out, 1);
  const int block = 1024;
  /* For example, 2500 frames go in as 1024, 1024 and 452; a fourth pass with n = 0 then signals
     the end, and the encoder's last packets are drained before the break. */
  for (int at = 0; ok;) {
    const int n = f->frames - at < block ? f->frames - at : block;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i) {
        /* The phase comes from the absolute frame at + i, so the sine runs on unbroken across
           blocks. */
        const double x = f->amplitude * sin(2.0 * M_PI * f->hz * (double)(at + i) / f->rate);
        for (int c = 0; c < f->channels; ++c) buffer[c][i] = (float)x;
      }
    }
    vorbis_analysis_wrote(&vd, n > 0 ? n : 0); /* 0 marks the end */
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, NULL);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        /* After a failed write, ok stays 0 and nothing more is written, but the packets are still
           drained. */
        ok = ok && WritePages(&os, out, 0);
      }
    }
    if (n <= 0) break;
    at += n;
  }
  ok = ok && WritePages(&os, out, 1);
  ogg_stream_clear(&os);
  /* The block and the DSP state go before vi, which the DSP state points to. */
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  /* fclose comes first so that the file is closed even when ok is 0, and an error writing the last
     buffered bytes counts as failure. */
  return fclose(out) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ogg_fixture_gen <folder>\n");
    return 2;
  }
  for (int i = 0; i < kOggFixtureCount; ++i) {
    if (!Encode(&kOggFixtures[i], argv[1])) {
      fprintf(stderr, "ogg_fixture_gen: %s failed\n", kOggFixtures[i].name);
      return 1;
    }
  }
  return 0;
}
