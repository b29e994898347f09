// The DOS build's switches on the command tail: /P, which paces the frames,
// and the one seam for testing the DOS build, the switches that the DOSBox
// check uses (see test_switches.cpp and HACKING.md). A run without them is the
// program as it always was: as fast as the machine allows.
#ifndef LAGOON_DOS_TEST_SWITCHES_H
#define LAGOON_DOS_TEST_SWITCHES_H

#include <stdint.h>

#include "platform.h"

// Reads the command tail (a length byte, then the text). Returns -1 to play
// the scene, or the exit status to end with at once: 1 after a message for a
// switch it does not know, 0 when a switch did its whole job (/S).
int test_switches_begin(const uint8_t* tail);

// Called by the standard input status with its result in out->h.al, after a
// Ctrl+C or Ctrl+Break has been counted as a key.
void test_switches_key_test(REGS* out);

// After the run: what the switches report (/T's frame rate).
void test_switches_end();

#endif
