#pragma once
// Printout file names: a document title becomes a safe file-name stem, and a
// stem a free ".pdf" path in a job folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tavrel {

// The stem for a document title: never empty, at most 120 characters, free of
// characters Windows forbids, of runs of white space and of leading or
// trailing '.' and ' ', and never a device name. Cannot fail.
std::string printout_file_name(std::string_view title);

// Candidate `number` in `folder`: 1 gives "<stem>.pdf", n >= 2 "<stem> (n).pdf".
std::string pdf_candidate(const std::string& folder, const std::string& stem, uint32_t number);

// The first candidate number from `from` up (1 is the plain name, then 2, 3,
// ...) whose path nothing occupies.
uint32_t free_pdf_number(Files& files, const std::string& folder, const std::string& stem,
                         uint32_t from = 1);

// The full path of the first free name: "<stem>.pdf", else "<stem> (n).pdf"
// with n from 2 up.
std::string unique_pdf_path(Files& files, const std::string& folder, const std::string& stem);

}  // namespace tavrel
