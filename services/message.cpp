#include "services/message.h"

#include <SDL.h>

#include <cstdio>

char message_text[MESSAGE_SIZE];
uint64_t message_until = 0;

void frame_show_message(const char* text) { frame_show_message_because(text, nullptr); }

void frame_show_message_because(const char* text, const char* why) {
  std::snprintf(message_text, sizeof message_text, "%s", text);
  message_until = SDL_GetPerformanceCounter() + MESSAGE_SECONDS * SDL_GetPerformanceFrequency();
  if (why && why[0])
    std::fprintf(stderr, "vostrelan: %s: %s\n", text, why);
  else
    std::fprintf(stderr, "vostrelan: %s\n", text);
}
