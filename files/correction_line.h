// One line of the correction CSV file: five unsigned decimal numbers, everything else
// (blanks, commas, signs, points, letters) a separator.
#pragma once

#include <cstddef>
#include <cstdio>

#include "correction/correction_records.h"

// The text of one line as the loader reads it (a line longer than a read is parsed piece by
// piece). Returns false, leaving record alone, when the text yields fewer than five numbers;
// otherwise the record from the first five, with vanish_frame VANISH_NEVER.
bool parse_correction_line(const char* text, std::size_t length, correction_record& record);

// The saved form of a record, with its CR LF; returns the number of characters (no more
// than CORRECTION_LINE_MAX) written into line.
constexpr int CORRECTION_LINE_MAX = 64;
int format_correction_line(const correction_record& record, char (&line)[CORRECTION_LINE_MAX]);

// Reads every line of the stream (opened without text translation) into log, up to capacity
// records; lines beyond it are left unread. Returns the number of records read.
int read_correction_lines(std::FILE* stream, correction_record* log, int capacity);

// Writes every record as its saved line; false when a write failed.
bool write_correction_lines(std::FILE* stream, const correction_record* log, int count);
