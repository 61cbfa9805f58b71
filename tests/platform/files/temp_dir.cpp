// mkdtemp for the tests' temporary directories.
#include "temp_dir.h"

#include <stdlib.h>

#include <stdexcept>

namespace files_test {

std::string TempDir::mkdtempString(std::string tmpl) {
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

}  // namespace files_test
