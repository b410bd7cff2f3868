// artgen <artwork name> <output dir>: draws one gauge's bitmaps.
#include "artwork/art.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  // Exit status 2 marks a wrong argument count; 1 marks an unknown artwork name or a drawing that
  // threw.
  if (argc != 3) {
    std::fprintf(stderr, "usage: artgen <artwork name> <output dir>\n");
    return 2;
  }
  const art::ArtworkFunction draw = art::find_artwork(argv[1]);
  if (!draw) {
    std::string known;
    for (const auto& name : art::artwork_names()) known += " " + name;
    std::fprintf(stderr, "artgen: unknown artwork '%s' (known:%s)\n", argv[1], known.c_str());
    return 1;
  }
  try {
    // The output directory is created before drawing, and an exception from creating it or from
    // the artwork, such as a failed write, is reported under the artwork's name.
    std::filesystem::create_directories(argv[2]);
    draw(art::Output(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "artgen: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
