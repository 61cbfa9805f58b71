// Names for parameterised tests: readable, the same from build to build, and
// valid GoogleTest names (letters, digits and underscores only).  ctest shows
// them in place of the bytes of the parameter.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace testnames {

// `text` with every character but a letter or a digit turned into '_' ("empty" for "").
inline std::string identifier(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name(text);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// A case's position and its text, for cases whose texts may look alike once
// their punctuation is gone.
inline std::string indexed(size_t index, std::string_view text) {
  return std::to_string(index) + "_" + identifier(text);
}

// Name generator for cases with a `name` field.
struct ByName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return identifier(info.param.name);
  }
};

}  // namespace testnames
