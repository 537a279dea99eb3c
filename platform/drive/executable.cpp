/*
 * Moves an open program file between objects, so that one owner at a time closes its handle.
 */
#include "platform/drive/executable.h"

#include <utility>

namespace kal::platform {

Executable::Executable(Executable&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

Executable& Executable::operator=(Executable&& other) noexcept {
  if (this != &other) {
    // Otherwise the handle held here would be overwritten unclosed.
    Close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Executable::~Executable() { Close(); }

}  // namespace kal::platform
