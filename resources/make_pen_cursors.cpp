// Writes the ten pen cursors as pen_cursor_<id>.cur into the folder given as the argument.
// Built and run on the build machine, also when the plug-in is cross-compiled.
#include <cstdio>
#include <string>
#include <vector>

#include "resources/cursor_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pen_cursors <output folder>\n");
    return 2;
  }
  for (int pen_size = 1; pen_size <= 5; ++pen_size)
    for (int scale = 1; scale <= PEN_CURSOR_SCALES; ++scale) {
      const pen_cursor_picture picture = make_pen_cursor_picture(pen_size, scale);
      const std::vector<unsigned char> bytes = encode_cur_file(picture);
      const std::string path =
          std::string(argv[1]) + "/pen_cursor_" + std::to_string(picture.resource_id) + ".cur";
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr) {
        std::fprintf(stderr, "make_pen_cursors: cannot write %s\n", path.c_str());
        return 1;
      }
      const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
      if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_pen_cursors: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  return 0;
}
