/*
 * Moves a held lock between objects, so that one handle is released by one owner.
 */
#include "platform/drive/drive_lock.h"

#include <utility>

namespace kal::platform {

DriveLock::DriveLock(DriveLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), identity_(other.identity_) {}

DriveLock& DriveLock::operator=(DriveLock&& other) noexcept {
  // The old lock passes to `other` and stays held until that object goes.
  std::swap(handle_, other.handle_);
  std::swap(identity_, other.identity_);
  return *this;
}

}  // namespace kal::platform
