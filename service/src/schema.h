// The database's shape, as an ordered list of numbered migrations. The
// database records how many it has taken (PRAGMA user_version); opening it
// applies the rest, each in its own transaction with its number.
#pragma once

#include "store.h"

#include <string>
#include <vector>

namespace kavio::service {

struct Migration {
  int version;
  const char* name;
  // Applies the step. Folders written before the steps were numbered may
  // have taken some steps already, so every step tolerates finding its
  // change in place.
  void (*apply)(Store& store);
};

const std::vector<Migration>& migrations();
int schema_version(Store& store);
int latest_schema_version();

// Brings the database up to the latest version. Throws std::runtime_error
// (the failing step named) and leaves the database at the last step that
// completed.
void migrate(Store& store);

}  // namespace kavio::service
