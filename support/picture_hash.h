// A digest of a frame's picture, for runs that compare their pictures frame by
// frame (the fast paths against the plain ones) without keeping them.
#pragma once
#include <cstdint>

#include "board/video.h"

// Eight bytes a step, each step a bijection of the digest, so that one word
// that differs always gives another digest; the upper half folded into the
// lower after each multiply, so that a difference in a word's upper bits
// spreads into all of them. Some ten times the speed of a digest taken a
// byte at a time, which was a large part of the comparing runs' time.
uint64_t picture_hash(const FramePicture& picture);
