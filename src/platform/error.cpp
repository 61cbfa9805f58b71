// Texts of the error codes.
#include "platform/error.h"

#include <array>
#include <utility>

namespace platform {

namespace {
// Pairs each error code with its message; the codes are distinct, so at most one entry matches any
// code.
constexpr std::array<std::pair<int, const char*>, 25> kTexts{{
    {5, "Illegal function call"}, {6, "Overflow"},
    {7, "Out of memory"},         {11, "Division by zero"},
    {13, "Type mismatch"},        {14, "Out of string space"},
    {24, "Device Timeout"},       {25, "Device Fault"},
    {27, "Out of Paper"},         {52, "Bad file number"},
    {53, "File not found"},       {54, "Bad file mode"},
    {55, "File already open"},    {57, "Device I/O Error"},
    {58, "File already exists"},  {61, "Disk full"},
    {62, "Input past end"},       {63, "Bad record number"},
    {64, "Bad file name"},        {67, "Too many files"},
    {68, "Device Unavailable"},   {69, "Communication buffer overflow"},
    {70, "Disk Write Protect"},   {71, "Disk not Ready"},
    {72, "Disk Media Error"},
}};
}  // namespace

// Scans the table in order, e.g. 53 gives "File not found"; with 25 entries a linear search is
// enough.
const char* errorText(int code) {
  for (const auto& [c, text] : kTexts)
    if (c == code) return text;
  // Any code without an entry, zero and negative codes included, gets this text; every returned
  // pointer is a string literal, so it lives for the whole program and must not be freed.
  return "Unprintable error";
}

}  // namespace platform
