#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/crash_restore_win32.h"
#include "platform/console/screen_fit.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_resize.h"
#include "platform/host/cp437.h"
#include "platform/host/host_console_win32.h"
#include "platform/host/host_wait.h"
#include "platform/host/host_win32.h"

namespace kal::platform {
namespace {

// The shortest time between two draws that are not forced (about 60 a second).
constexpr std::chrono::milliseconds kFrameTime(16);

// Everything that exists while the terminal is open.
struct OpenState {
  KeptOutput original;  // the buffer that was active, as it was
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  HANDLE buffer = INVALID_HANDLE_VALUE;  // the program's own
  DWORD cursorSize = 25;                 // the cursor's shape at start
  DrawnImage drawn;
  SMALL_RECT window{};        // the window over the buffer at the last draw
  int cursorVisibility = -1;  // as last set
  unsigned sharedWrites = 0;  // SharedScreenWrites at the last draw
  std::chrono::steady_clock::time_point lastDraw{};
};

OpenState* State = nullptr;

// The console's active buffer (which standard output may not be).
HANDLE OpenActiveBuffer() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The window of the program's buffer now; an empty one when it cannot be told.
SMALL_RECT WindowNow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(State->buffer, &info)) return SMALL_RECT{0, 0, -1, -1};
  return info.srWindow;
}

bool SameWindow(const SMALL_RECT& a, const SMALL_RECT& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

int WidthOf(const SMALL_RECT& window) { return window.Right - window.Left + 1; }
int HeightOf(const SMALL_RECT& window) { return window.Bottom - window.Top + 1; }

CHAR_INFO CharInfoOf(Cell cell) {
  CHAR_INFO info{};
  // Every glyph of the code page lies in the Basic Multilingual Plane.
  info.Char.UnicodeChar = static_cast<WCHAR>(GlyphOf(cell.code));
  // The console's colour bits are the PC attribute's (bit 7: bright background).
  info.Attributes = cell.attribute;
  return info;
}

// Writes `cells` to the 0-based window row `row` from window column `column`.
void WriteRow(const SMALL_RECT& window, int row, int column, const std::vector<CHAR_INFO>& cells) {
  if (cells.empty()) return;
  SMALL_RECT target{static_cast<SHORT>(window.Left + column), static_cast<SHORT>(window.Top + row),
                    static_cast<SHORT>(window.Left + column + static_cast<int>(cells.size()) - 1),
                    static_cast<SHORT>(window.Top + row)};
  WriteConsoleOutputW(State->buffer, cells.data(), COORD{static_cast<SHORT>(cells.size()), 1},
                      COORD{0, 0}, &target);
}

void SetCursorVisibility(int visibility) {
  if (State->cursorVisibility == visibility) return;
  const CONSOLE_CURSOR_INFO info{State->cursorSize, visibility != 0 ? TRUE : FALSE};
  SetConsoleCursorInfo(State->buffer, &info);
  State->cursorVisibility = visibility;
}

// Draws the cells of `image` that differ from the last drawn ones (all of
// them after a change of the window) and places the cursor. Only the
// window's cells are written: a console narrower than the buffer would
// otherwise scroll sideways.
void Paint(const ScreenImage& image) {
  const SMALL_RECT window = WindowNow();
  const int lines = HeightOf(window);
  const int columns = WidthOf(window);
  if (!SameWindow(window, State->window)) {
    State->drawn.valid = false;
    State->window = window;
  }
  if (SharedScreenWrites() != State->sharedWrites) {
    // A child wrote into the buffer: nothing drawn is known to be there.
    State->sharedWrites = SharedScreenWrites();
    State->drawn.valid = false;
    State->cursorVisibility = -1;
  }
  if (lines <= 0 || columns <= 0) return;
  const ScreenFit fit = FitScreen(lines, columns);
  const bool tooSmall = fit.tooSmall;
  const bool full = !State->drawn.valid;
  const CellGrid& cells = *image.cells;
  if (State->drawn.Shows(image)) return;  // nothing changed since the last draw
  const int shownRows = fit.shownRows;
  const int shownColumns = fit.shownColumns;
  std::vector<CHAR_INFO> run;
  for (int row = 0; row < shownRows; ++row) {
    // One write per row, from its first changed cell to its last.
    int first = 0;
    int last = shownColumns - 1;
    if (!full) {
      while (first <= last && cells[CellIndex(row + 1, first + 1)] ==
                                  State->drawn.cells[CellIndex(row + 1, first + 1)]) {
        ++first;
      }
      while (last >= first && cells[CellIndex(row + 1, last + 1)] ==
                                  State->drawn.cells[CellIndex(row + 1, last + 1)]) {
        --last;
      }
    }
    run.clear();
    for (int column = first; column <= last; ++column) {
      run.push_back(CharInfoOf(cells[CellIndex(row + 1, column + 1)]));
    }
    WriteRow(window, row, first, run);
  }
  if (tooSmall && full) {
    run.clear();
    for (int column = 0; column < columns; ++column) {
      run.push_back(CharInfoOf(NoticeCell(column)));
    }
    WriteRow(window, lines - 1, 0, run);
  }
  State->drawn.Remember(image);

  const ShownCursor cursor = CursorIn(image, fit);
  const int cursorRow = cursor.row;
  const int cursorColumn = cursor.column;
  const bool cursorVisible = cursor.visible;
  if (cursorVisible) {
    SetConsoleCursorPosition(State->buffer, COORD{static_cast<SHORT>(window.Left + cursorColumn),
                                                  static_cast<SHORT>(window.Top + cursorRow)});
  }
  SetCursorVisibility(cursorVisible ? 1 : 0);
}

// Makes the window and then the buffer 80 x 25 (the console refuses the
// other order). A window that cannot take that size keeps its own; the draw
// then shows what fits.
void SizeBuffer(HANDLE buffer) {
  const SMALL_RECT window{0, 0, kColumns - 1, kRows - 1};
  SetConsoleWindowInfo(buffer, TRUE, &window);
  SetConsoleScreenBufferSize(buffer, COORD{kColumns, kRows});
}

// Puts back what OpenTerminal changed on the original buffer and the console.
void Restore(const OpenState& state) {
  SetConsoleActiveScreenBuffer(state.original.buffer);
  SetConsoleMode(state.original.buffer, state.original.mode);
  // Set explicitly: not every console brings the old buffer's cursor back with it.
  SetConsoleCursorInfo(state.original.buffer, &state.original.cursor);
  SetConsoleCursorPosition(state.original.buffer, state.original.cursorPosition);
  if (state.inputCodePage != 0) SetConsoleCP(state.inputCodePage);
  if (state.outputCodePage != 0) SetConsoleOutputCP(state.outputCodePage);
}

}  // namespace

bool OpenTerminal() {
  if (State != nullptr) return true;
  DWORD mode = 0;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || output == nullptr || !GetConsoleMode(output, &mode)) {
    return false;  // standard output is no console
  }
  auto state = std::make_unique<OpenState>();
  state->original.buffer = OpenActiveBuffer();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (state->original.buffer == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(state->original.buffer, &state->original.mode) ||
      !GetConsoleCursorInfo(state->original.buffer, &state->original.cursor) ||
      !GetConsoleScreenBufferInfo(state->original.buffer, &info)) {
    if (state->original.buffer != INVALID_HANDLE_VALUE) CloseHandle(state->original.buffer);
    return false;
  }
  state->original.cursorPosition = info.dwCursorPosition;
  state->inputCodePage = GetConsoleCP();
  state->outputCodePage = GetConsoleOutputCP();
  state->cursorSize = state->original.cursor.dwSize;
  // Inheritable, so that a child can be given it as its standard output.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  state->buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (state->buffer == INVALID_HANDLE_VALUE) {
    CloseHandle(state->original.buffer);
    return false;
  }
  SizeBuffer(state->buffer);
  if (!SetConsoleActiveScreenBuffer(state->buffer)) {
    CloseHandle(state->buffer);
    CloseHandle(state->original.buffer);
    return false;
  }
  KeepOutputForCrash(state->original);
  State = state.release();
  State->window = WindowNow();
  SetCursorVisibility(0);
  SetWaitRedraw(RedrawTerminalIfResized);
  SetSharedScreenBuffer(State->buffer);
  State->sharedWrites = SharedScreenWrites();
  static const bool registered = std::atexit(CloseTerminal) == 0;
  (void)registered;
  return true;
}

void DrawTerminal(const ScreenImage& image, bool now) {
  if (State == nullptr || image.cells == nullptr) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && State->drawn.valid && time - State->lastDraw < kFrameTime) return;
  State->lastDraw = time;
  Paint(image);
}

void RedrawTerminalIfResized() {
  if (State == nullptr) return;
  const SMALL_RECT window = WindowNow();
  if (SameWindow(window, State->window)) return;
  State->lastDraw = std::chrono::steady_clock::now();
  Paint(State->drawn.Image());
}

void BeepTerminal() {
  if (State == nullptr) return;
  DWORD written = 0;
  WriteConsoleW(State->buffer, L"\a", 1, &written, nullptr);
}

void CloseTerminal() {
  if (State == nullptr) return;
  std::unique_ptr<OpenState> state(State);
  State = nullptr;
  SetWaitRedraw(nullptr);
  SetSharedScreenBuffer(INVALID_HANDLE_VALUE);
  Restore(*state);
  ForgetOutputForCrash();
  CloseHandle(state->buffer);
  CloseHandle(state->original.buffer);
}

void WriteOnRestoredTerminal(std::string_view cp437) {
  std::wstring text;
  text.reserve(cp437.size());
  for (const char byte : cp437) {
    const auto code = static_cast<uint8_t>(byte);
    // The teletype's control codes act; every other code shows its glyph.
    const bool control = code == 7 || code == 8 || code == 9 || code == 10 || code == 13;
    text += control ? static_cast<wchar_t>(code) : static_cast<wchar_t>(GlyphOf(code));
  }
  const HANDLE active = OpenActiveBuffer();
  if (active == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteConsoleW(active, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(active);
  NoteConsoleWrittenOutsideScreen();
}

}  // namespace kal::platform
