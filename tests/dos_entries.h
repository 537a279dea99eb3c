#pragma once
// Directory entries as the drive gives them, for tests of what is made of
// them (listings), with local time fixed to UTC.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "platform/drive/drive.h"
#include "tests/test_support.h"

namespace kal::testing {

using platform::DosEntry;

inline std::time_t Utc(int year, int month, int day, int hour, int minute) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  return timegm(&when);
}

inline DosEntry File(std::string name, uint64_t size,
                     std::time_t modified = Utc(2024, 12, 23, 11, 27)) {
  DosEntry entry;
  entry.dosName = std::move(name);
  entry.size = size;
  entry.modified = modified;
  return entry;
}

inline DosEntry Directory(std::string name, std::time_t modified = Utc(2024, 12, 23, 11, 27)) {
  DosEntry entry = File(std::move(name), 0, modified);
  entry.directory = true;
  return entry;
}

// Dates and times are shown in local time; the tests fix it to UTC.
class LocalTimeUtc : public ::testing::Test {
 protected:
  void SetUp() override { tzset(); }
  void TearDown() override {
    zone_.reset();
    tzset();
  }
  std::optional<EnvironmentEntry> zone_{std::in_place, "TZ", "UTC"};
};

}  // namespace kal::testing
