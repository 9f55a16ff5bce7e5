// File names and file identities: frame-number patterns, temporary names beside a final
// name, and the test that an output never lands on an input.
#pragma once

#include <string>
#include <vector>

// A name with one printf-style frame number: "%d" or "%0Nd", "%%" for a percent sign.
struct frame_pattern {
  std::string prefix;  // directory part included
  std::string suffix;
  int width = 0;       // digits padded with zeros up to this many
};

// True when text holds exactly one frame-number conversion, in the file name part.
bool parse_frame_pattern(const std::string& text, frame_pattern& pattern, std::string& error);
bool looks_like_pattern(const std::string& text);
std::string frame_file_name(const frame_pattern& pattern, int frame);
// The pattern written back in the printf form ffmpeg reads.
std::string pattern_text(const frame_pattern& pattern);
// True when frame_file_name(pattern, n) names the same file as path for some n >= 0.
bool pattern_produces(const frame_pattern& pattern, const std::string& path);

struct file_identity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
};
bool identity_of(const std::string& path, file_identity& id);
bool same_file(const std::string& a, const std::string& b);
bool same_identity(const file_identity& a, const file_identity& b);

bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);
// Empty when the file opens for reading, else the reason ("No such file or directory").
std::string open_problem(const std::string& path);

std::string directory_of(const std::string& path);  // "." when path has no directory part
std::string file_name_of(const std::string& path);
std::string lower_extension(const std::string& path);  // ".mkv", or "" without one
std::string join_path(const std::string& dir, const std::string& name);
// Creates the directory and its missing parents; false with the reason in error.
bool make_directories(const std::string& path, std::string& error);

// The PNG files of a folder in natural order (frame2 before frame10).
std::vector<std::string> png_files_in(const std::string& dir);
bool natural_less(const std::string& a, const std::string& b);

// A name in the same folder as path that no other run uses, keeping path's extension.
std::string temporary_name_beside(const std::string& path);
// Where an interrupted output is kept: "clip.partial.mkv" for "clip.mkv".
std::string partial_name_of(const std::string& path);

bool write_file_atomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);
