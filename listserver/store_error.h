// The one error every game store throws: a broken file, a lost database connection.
#pragma once

#include <stdexcept>

namespace voidrun::listserver {

class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace voidrun::listserver
