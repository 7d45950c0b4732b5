// m6809_translate: assembles the main-CPU listings and writes their C++ and code image.
//   m6809_translate [--cpp DIR] [--image FILE] LISTING...
// Every listing of the program is given at once (code reaches across files).
// Any failed assertion is reported as "file:line: error: ..." and the exit code is 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "emit.h"
#include "listing.h"

int main(int argc, char** argv) {
  std::string cpp_dir, image_path;
  std::vector<std::string> listings;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--cpp") && i + 1 < argc) cpp_dir = argv[++i];
    else if (!std::strcmp(argv[i], "--image") && i + 1 < argc) image_path = argv[++i];
    else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: m6809_translate [--cpp DIR] [--image FILE] LISTING...\n");
      return 2;
    } else listings.push_back(argv[i]);
  }
  if (listings.empty()) {
    std::fprintf(stderr, "m6809_translate: no listing given\n");
    return 2;
  }
  Program program;
  std::string messages;
  const int errors = listing_assemble(listings, &program, &messages);
  if (errors) {
    std::fputs(messages.c_str(), stderr);
    std::fprintf(stderr, "m6809_translate: %d error%s\n", errors, errors == 1 ? "" : "s");
    return 1;
  }
  std::string error;
  if ((!cpp_dir.empty() && emit_cpp(program, cpp_dir, &error)) ||
      (!image_path.empty() && emit_image(program, image_path, &error))) {
    std::fprintf(stderr, "m6809_translate: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
