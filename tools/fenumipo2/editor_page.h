// The editor's page (HTML, CSS and JavaScript modules from page/), built into the program.
#pragma once

#include <cstddef>
#include <vector>

struct editor_page_file {
  const char* name;  // "index.html", "editor.js", ...
  const char* content_type;
  const unsigned char* data;
  std::size_t size;
};

const std::vector<editor_page_file>& editor_page_files();
