# Writes OUTPUT, a C++ file that holds the files FILES of SOURCE_DIR as byte arrays and lists
# them for editor_page_files(). Run as: cmake -DSOURCE_DIR=... -DOUTPUT=... -DFILES=a;b -P embed_page.cmake
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  else()
    set(type "application/octet-stream")
  endif()
  string(APPEND arrays "const unsigned char FILE_${index}[] = {${bytes}0};\n")
  string(APPEND entries "      {\"${name}\", \"${type}\", FILE_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from the files of page/ by embed_page.cmake.
#include \"tools/fenumipo2/editor_page.h\"

namespace {
${arrays}}  // namespace

const std::vector<editor_page_file>& editor_page_files() {
  static const std::vector<editor_page_file> files = {
${entries}  };
  return files;
}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
