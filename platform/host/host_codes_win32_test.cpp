// The Windows error codes as the program takes them: the codes real calls
// give under this host, every code a file, directory or stream call can give
// by its number (the list of tests/fault_matrix_test.cpp), a write into a
// pipe whose reader has gone, and host names that keep a lone surrogate.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/host_console.h"
#include "platform/host/host_win32.h"

namespace kal::platform {
namespace {

namespace fs = std::filesystem;

// Every code by its number, as a user of the old platform would be told.
TEST(HostCodesWin32Test, EveryCodeMeetsTheConditionOfItsKind) {
  struct Case {
    DWORD code;
    HostCondition last;    ///< on the last component
    HostCondition before;  ///< on a directory of the path
  };
  using C = HostCondition;
  std::vector<Case> cases = {
      {2, C::kMissingFile, C::kMissingPath},   {123, C::kMissingFile, C::kMissingPath},
      {161, C::kMissingFile, C::kMissingPath}, {206, C::kMissingFile, C::kMissingPath},
      {111, C::kMissingFile, C::kMissingPath},
  };
  const std::vector<std::pair<C, std::vector<DWORD>>> alike = {
      {C::kMissingPath, {3, 267, 15, 53, 67, 51}},
      {C::kAccessRefused,
       {5, 12, 16, 80, 82, 145, 183, 303, 65, 740, 1314, 1920, 1921, 4390, 4392, 6000, 6002, 225,
        226}},
      {C::kSharingViolation, {32, 33, 54, 108, 1224}},
      {C::kDiskFull, {39, 112, 223, 1295}},
      {C::kNoMemory, {8, 14, 1450, 1451, 1452, 1453, 1455, 1816}},
      {C::kNoFreeHandle, {4, 36}},
      {C::kWriteProtected, {19}},
      {C::kUnknownUnit, {20, 55}},
      {C::kNotReady, {21, 34, 1110, 1112, 1167}},
      {C::kUnknownMedium, {26, 1785}},
      {C::kUnreadableMedium, {23, 25, 27, 30, 31, 59, 64, 58, 1006, 1117, 1392, 1393}},
      {C::kWriteFault, {29, 28}},
      // The request's own rule: a closed pipe (told by its code where it
      // matters), a bad handle or parameter, a call the device lacks.
      {C::kOtherFailure, {109, 232, 233, 1, 6, 50, 87, 17, 995}},
  };
  for (const auto& [condition, codes] : alike) {
    for (const DWORD code : codes) cases.push_back({code, condition, condition});
  }
  cases.push_back({0, C::kOk, C::kOk});
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionOfWindowsError(c.code, true), c.last) << c.code;
    EXPECT_EQ(ConditionOfWindowsError(c.code, false), c.before) << c.code;
  }
}

class HostCodesOfCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    root_ = fs::path(temp) / ("kalmiron-codes-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The condition of the code that opening `path` (a full path) gives.
  static HostCondition OpenCondition(const std::wstring& path, DWORD access = GENERIC_READ) {
    const HANDLE file = CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return HostCondition::kOk;
    }
    return ConditionOfWindowsError(GetLastError(), true);
  }

  fs::path root_;
};

// The codes of real calls: a name no file can have is a missing file, as
// on the other host, not the request's other rule.
TEST_F(HostCodesOfCalls, RealFailuresMeetTheirConditions) {
  const std::wstring root = L"\\\\?\\" + root_.wstring();
  EXPECT_EQ(OpenCondition(root + L"\\a<b.txt"), HostCondition::kMissingFile);
  EXPECT_EQ(OpenCondition(root + L"\\none.txt"), HostCondition::kMissingFile);
  EXPECT_EQ(ConditionOfWindowsError(
                CreateFileW((root + L"\\none\\x.txt").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE
                    ? GetLastError()
                    : 0,
                true),
            HostCondition::kMissingPath);
  const HANDLE held = CreateFileW((root + L"\\held.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenCondition(root + L"\\held.txt"), HostCondition::kSharingViolation);
  CloseHandle(held);
  EXPECT_EQ(CreateDirectoryW((root + L"\\held.txt").c_str(), nullptr), FALSE);
  EXPECT_EQ(ConditionOfWindowsError(GetLastError(), true), HostCondition::kAccessRefused);
}

// A write into a pipe whose reading end is closed is the closed pipe, told
// by the failure's code: as the standard streams meet it.
TEST(HostCodesWin32Test, AWriteIntoAPipeWithoutReaderIsTheClosedPipe) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 0));
  CloseHandle(reading);
  DWORD written = 0;
  ASSERT_FALSE(WriteFile(writing, "x", 1, &written, nullptr));
  const DWORD error = GetLastError();
  CloseHandle(writing);
  EXPECT_TRUE(IsClosedPipe({ConditionOfWindowsError(error, true), static_cast<int>(error)}))
      << error;
  EXPECT_FALSE(IsClosedPipe({HostCondition::kDiskFull, ERROR_DISK_FULL}));
  EXPECT_FALSE(IsClosedPipe({HostCondition::kDiskFull, 0}));  // a short write
}

// A name the file system holds with a lone surrogate reaches the same
// entry again through UTF-8; well-formed names are plain UTF-8.
TEST(HostCodesWin32Test, HostNamesKeepALoneSurrogate) {
  const std::vector<std::wstring> names = {
      L"plain.txt",
      L"Gr\u00fc\u00dfe.txt",
      L"\u20ac.txt",
      L"\U0001F600.txt",
      std::wstring{L'a', static_cast<wchar_t>(0xD800), L'.', L't'},
      std::wstring{static_cast<wchar_t>(0xDC01), L'b'},
      std::wstring{L'c', static_cast<wchar_t>(0xDBFF)}};
  for (const std::wstring& name : names) EXPECT_EQ(WideOf(Utf8Of(name)), name);
  EXPECT_EQ(Utf8Of(L"Gr\u00fc\u00dfe"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(Utf8Of(L"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8Of(std::wstring{L'a', static_cast<wchar_t>(0xD800)}), "a\xED\xA0\x80");
  // Bytes that are no UTF-8 stay visible as U+FFFD, one each.
  EXPECT_EQ(WideOf("a\xFF\xC3"), (std::wstring{L'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(WideOf("\xC0\xAF"), (std::wstring{0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace kal::platform
