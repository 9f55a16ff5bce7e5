// The filter's twelve track bars and eight check boxes under readable English names, the
// checks of values given on the command line, and the settings listing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "plugin/host_abi.h"

struct control_name {
  const char* name;  // the option is --name
  bool is_check;
  int index;         // position in the host's track or check array
  const char* what;  // what the value does, for people
};

constexpr int TRACK_CONTROLS = 12;
constexpr int CHECK_CONTROLS = 8;

extern const control_name CONTROL_NAMES[TRACK_CONTROLS + CHECK_CONTROLS];

// By name ("mask-colour-1"; the spelling "color" is accepted too); null when unknown.
const control_name* find_control(const std::string& name);
const control_name& track_control(int index);
const control_name& check_control(int index);

// One value for one control, as the command line gave it.
struct control_setting {
  bool is_check = false;
  int index = 0;
  int value = 0;
  std::string given;  // the option as typed, for messages
};

// "on", "off", "1", "0", "yes", "no", "true", "false"; false when text is none of these.
bool parse_switch(const std::string& text, int& value);
bool parse_int(const std::string& text, int& value);

// Throws a usage error naming the option when an index or value is outside what the
// filter's registration table allows.
void check_control_ranges(const std::vector<control_setting>& settings, const FILTER_DLL* table);

// The table of every control: option name, the filter's own label in UTF-8, range, default.
void print_settings(const FILTER_DLL* table, std::FILE* out);

// Columns on a terminal that UTF-8 text takes (East Asian wide characters count two).
int display_width(const std::string& utf8);
