#include "platform/console/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console/crash_restore_posix.h"
#include "platform/console/screen_fit.h"
#include "platform/host/cp437.h"
#include "platform/host/host_console.h"
#include "platform/host/host_wait.h"

namespace kal::platform {
namespace {

// The shortest time between two draws that are not forced (about 60 a second).
constexpr long kFrameNanoseconds = 16'000'000;

// The terminal colours of the PC colours 0-7 (the orders differ: PC 1 is blue,
// the terminal's 1 is red).
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Set by SIGWINCH; the next draw takes the new size.
volatile std::sig_atomic_t ResizePending = 0;

// The SIGWINCH handler.
void NoteResize(int) { ResizePending = 1; }

// How colours reach the terminal.
enum class ColourMode { kNone, kEightWithBold, kSixteen };

// Everything that exists while the terminal is open.
struct OpenState {
  SCREEN* screen = nullptr;
  FILE* input = nullptr;  // ncurses' input: /dev/null, the keyboard is read elsewhere
  termios savedModes{};
  bool modesSaved = false;
  // The signals ncurses may take over, and what they did before it started.
  static constexpr int kSignals[] = {SIGWINCH, SIGTSTP, SIGINT, SIGTERM};
  std::array<struct sigaction, std::size(kSignals)> savedActions{};
  std::string savedLocale;
  ColourMode colours = ColourMode::kNone;
  std::array<std::array<short, 8>, 16> pairs{};  // colour pair of each terminal fg/bg, 0: none yet
  int nextPair = 1;
  DrawnImage drawn;
  bool wasTooSmall = false;
  int cursorVisibility = -1;  // as last set through curs_set
  long lastDraw = 0;          // coarse monotonic nanoseconds
};

OpenState* State = nullptr;

// The characters shown for the codes 0-255 in this terminal's character set:
// the glyphs in a UTF-8 locale (where they take one column), else the ASCII
// stand-ins. Decided once from the locale of the environment.
const std::array<wchar_t, 256>& ShownCharacters() {
  static const std::array<wchar_t, 256> table = [] {
    std::array<wchar_t, 256> shown{};
    const locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    const bool utf8 =
        environment != nullptr && std::strcmp(nl_langinfo_l(CODESET, environment), "UTF-8") == 0;
    const locale_t previous = utf8 ? uselocale(environment) : nullptr;
    for (std::size_t code = 0; code < shown.size(); ++code) {
      const auto glyph = static_cast<wchar_t>(GlyphOf(static_cast<uint8_t>(code)));
      shown[code] = utf8 && wcwidth(glyph) == 1
                        ? glyph
                        : static_cast<wchar_t>(AsciiStandInOf(static_cast<uint8_t>(code)));
    }
    if (utf8) uselocale(previous);
    if (environment != nullptr) freelocale(environment);
    return shown;
  }();
  return table;
}

// A monotonic clock read cheaply (its few milliseconds of grain are enough
// for the frame limit).
long CoarseNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// True when standard input is the same terminal as standard output.
bool InputIsSameTerminal() {
  struct stat in {
  }, out{};
  return isatty(STDIN_FILENO) == 1 && fstat(STDIN_FILENO, &in) == 0 &&
         fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
}

// Starting ncurses switches the terminal to its own input modes. When the
// keyboard reads this terminal, its modes are put back (ncurses would turn
// Ctrl-C into a signal again); the output modes stay as ncurses set them.
void KeepKeyboardModes(const termios& before) {
  if (!InputIsSameTerminal()) return;
  termios modes{};
  if (tcgetattr(STDOUT_FILENO, &modes) != 0) return;
  modes.c_iflag = before.c_iflag;
  modes.c_lflag = before.c_lflag;
  std::memcpy(modes.c_cc, before.c_cc, sizeof modes.c_cc);
  if (tcsetattr(STDOUT_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
}

// Shows (1) or hides (0) the cursor, calling ncurses only on a change.
void SetCursorVisibility(int visibility) {
  if (State->cursorVisibility == visibility) return;
  curs_set(visibility);
  State->cursorVisibility = visibility;
}

// The colour pair for terminal colours fg on bg, made when first needed.
short PairFor(short foreground, short background) {
  // ncurses numbers its colours as shorts; these are 0 to 15, never negative.
  short& pair =
      State->pairs[static_cast<std::size_t>(foreground)][static_cast<std::size_t>(background)];
  if (pair == 0 && State->nextPair < COLOR_PAIRS && State->nextPair <= SHRT_MAX) {
    pair = static_cast<short>(State->nextPair++);
    init_pair(pair, foreground, background);
  }
  return pair;
}

// Puts one cell at 0-based row and column of the terminal.
void PutCell(int row, int column, Cell cell) {
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  attr_t attributes = (cell.attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (State->colours) {
    case ColourMode::kSixteen:
      pair =
          PairFor(static_cast<short>(kTerminalColour[foreground & 7] + (foreground >= 8 ? 8 : 0)),
                  kTerminalColour[background]);
      break;
    case ColourMode::kEightWithBold:
      if (foreground >= 8) attributes |= A_BOLD;
      pair = PairFor(kTerminalColour[foreground & 7], kTerminalColour[background]);
      break;
    case ColourMode::kNone:  // light on dark as it is, anything on a background reversed
      if (foreground >= 8) attributes |= A_BOLD;
      if (background != 0) attributes |= A_REVERSE;
      break;
  }
  const wchar_t text[2] = {ShownCharacters()[cell.code], L'\0'};
  cchar_t shown{};
  setcchar(&shown, text, attributes, pair, nullptr);
  mvwadd_wch(stdscr, row, column,
             &shown);  // ERR in the bottom-right cell, which is drawn all the same
}

// Takes the terminal's new size after SIGWINCH.
void TakeNewSize() {
  ResizePending = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  State->drawn.valid = false;
  clearok(curscr, TRUE);
}

// Draws the cells of `image` that differ from the last drawn ones (all of
// them after a resize) and places the cursor.
void Paint(const ScreenImage& image) {
  const int lines = getmaxy(stdscr);
  const int columns = getmaxx(stdscr);
  const ScreenFit fit = FitScreen(lines, columns);
  const bool tooSmall = fit.tooSmall;
  if (tooSmall != State->wasTooSmall) {
    State->drawn.valid = false;
    State->wasTooSmall = tooSmall;
  }
  const bool full = !State->drawn.valid;
  const CellGrid& cells = *image.cells;
  if (State->drawn.Shows(image)) return;  // nothing changed since the last draw
  if (full) werase(stdscr);
  const int shownRows = fit.shownRows;
  const int shownColumns = fit.shownColumns;
  for (int row = 0; row < shownRows; ++row) {
    for (int column = 0; column < shownColumns; ++column) {
      const std::size_t index = CellIndex(row + 1, column + 1);
      if (full || cells[index] != State->drawn.cells[index]) PutCell(row, column, cells[index]);
    }
  }
  if (tooSmall && full && lines > 0) {
    for (int column = 0; column < columns; ++column) {
      PutCell(lines - 1, column, NoticeCell(column));
    }
  }
  State->drawn.Remember(image);

  const ShownCursor cursor = CursorIn(image, fit);
  const int cursorRow = cursor.row;
  const int cursorColumn = cursor.column;
  const bool cursorVisible = cursor.visible;
  if (cursorVisible) wmove(stdscr, cursorRow, cursorColumn);
  SetCursorVisibility(cursorVisible ? 1 : 0);
  wnoutrefresh(stdscr);
  doupdate();
}

// Undoes what OpenTerminal did before ncurses started.
void ReleaseHostState(OpenState& state) {
  if (state.input != nullptr) std::fclose(state.input);
  if (state.modesSaved && tcsetattr(STDOUT_FILENO, TCSADRAIN, &state.savedModes) != 0) {
    tcsetattr(STDOUT_FILENO, TCSANOW, &state.savedModes);  // draining was interrupted
  }
  for (std::size_t i = 0; i < std::size(OpenState::kSignals); ++i) {
    sigaction(OpenState::kSignals[i], &state.savedActions[i], nullptr);
  }
  std::setlocale(LC_CTYPE, state.savedLocale.c_str());
}

// False when NO_COLOR is set and not empty: the user asks for no colours, and
// gets the rendering of a terminal without them.
bool ColoursWanted() {
  const char* const noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || *noColour == '\0';
}

// Whether the terminal has a screen of its own for the program (rmcup takes
// it away again); one without keeps what the program drew on it.
bool HasProgramScreen() {
  const char* const leave = tigetstr("rmcup");
  return leave != nullptr && leave != reinterpret_cast<char*>(-1) && *leave != '\0';
}

// A terminal without a screen of its own for the program is left blank in
// its default rendition, so no cell keeps a colour or an attribute of the
// program's.
void BlankScreenLeftBehind() {
  if (HasProgramScreen()) return;
  wattrset(stdscr, A_NORMAL);
  wbkgdset(stdscr, ' ');
  werase(stdscr);
  clearok(curscr, TRUE);  // cleared whatever ncurses thinks the terminal shows
  wnoutrefresh(stdscr);
  doupdate();
}

// What endwin() would send to leave the screen as it was: keypad mode off,
// colours and attributes reset, cursor shown, main screen back; on a
// terminal without a screen of its own for the program, that screen blanked
// as BlankScreenLeftBehind does. Without the padding delays ("$<2>"), which
// only ncurses' own output turns into waits.
std::string ScreenReset() {
  std::string bytes;
  for (const std::string_view capability : {"rmkx", "sgr0", "clear", "cnorm", "rmcup"}) {
    if (capability == "clear" && HasProgramScreen()) continue;
    const char* const text = tigetstr(capability.data());
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) continue;
    for (const char* c = text; *c != '\0'; ++c) {
      if (c[0] == '$' && c[1] == '<' && std::strchr(c, '>') != nullptr) {
        c = std::strchr(c, '>');
      } else {
        bytes += *c;
      }
    }
  }
  return bytes;
}

// The wait's redraw (SetWaitRedraw): the terminal in full at its new size,
// from what it drew last, when it was resized since; so no caller has to draw.
void RedrawTerminalIfResized() {
  if (State == nullptr || !ResizePending) return;
  State->lastDraw = CoarseNanoseconds();
  TakeNewSize();
  Paint(State->drawn.Image());
}

}  // namespace

bool OpenTerminal() {
  if (State != nullptr) return true;
  if (isatty(STDOUT_FILENO) != 1) return false;
  auto state = std::make_unique<OpenState>();
  state->savedLocale = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "");  // ncurses writes wide characters in the locale's encoding
  state->modesSaved = tcgetattr(STDOUT_FILENO, &state->savedModes) == 0;
  state->input = std::fopen("/dev/null", "re");
  for (std::size_t i = 0; i < std::size(OpenState::kSignals); ++i) {
    sigaction(OpenState::kSignals[i], nullptr, &state->savedActions[i]);
  }
  // Our own SIGWINCH handler, installed first, keeps ncurses from installing its.
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
  use_env(FALSE);  // the size comes from the terminal, not from LINES and COLUMNS
  use_tioctl(TRUE);
  if (state->input != nullptr) state->screen = newterm(nullptr, stdout, state->input);
  if (state->screen == nullptr) {
    ReleaseHostState(*state);
    return false;
  }
  const char* const moveCursor = tigetstr("cup");
  if (moveCursor == nullptr || moveCursor == reinterpret_cast<char*>(-1)) {  // no way to draw cells
    endwin();
    delscreen(state->screen);
    ReleaseHostState(*state);
    return false;
  }
  if (state->modesSaved) KeepKeyboardModes(state->savedModes);
  typeahead(-1);  // never stop drawing to look at input
  // Application keypad mode: the keypad's Enter then arrives as ESC O M, told
  // apart from Ctrl-J (LF), which tmux would otherwise send for it.
  keypad(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  if (ColoursWanted() && has_colors() && start_color() == OK) {
    state->colours = COLORS >= 16 ? ColourMode::kSixteen : ColourMode::kEightWithBold;
  }
  ResizePending = 0;
  if (state->modesSaved) KeepModesForCrash(STDOUT_FILENO, state->savedModes);
  KeepScreenResetForCrash(ScreenReset());
  State = state.release();
  SetWaitRedraw(RedrawTerminalIfResized);
  SetCursorVisibility(0);
  static const bool registered = std::atexit(CloseTerminal) == 0;
  (void)registered;
  return true;
}

void DrawTerminal(const ScreenImage& image, bool now) {
  if (State == nullptr || image.cells == nullptr) return;
  const long time = CoarseNanoseconds();
  if (!now && State->drawn.valid && time - State->lastDraw < kFrameNanoseconds) return;
  State->lastDraw = time;
  if (ResizePending) TakeNewSize();
  Paint(image);
}

void BeepTerminal() {
  if (State != nullptr) beep();
}

void CloseTerminal() {
  if (State == nullptr) return;
  std::unique_ptr<OpenState> state(State);
  State = nullptr;
  SetWaitRedraw(nullptr);
  KeepScreenResetForCrash({});
  ForgetModesForCrash(STDOUT_FILENO);
  BlankScreenLeftBehind();
  endwin();  // main screen back, cursor visible, colours and attributes reset
  delscreen(state->screen);
  ReleaseHostState(*state);
}

void WriteOnRestoredTerminal(std::string_view cp437) {
  std::string text;
  text.reserve(cp437.size());
  for (const char byte : cp437) {
    const auto code = static_cast<uint8_t>(byte);
    // The teletype's control codes act; every other code shows its glyph.
    if (code == 7 || code == 8 || code == 9 || code == 10 || code == 13) {
      text += byte;
    } else {
      AppendUtf8(static_cast<char32_t>(ShownCharacters()[code]), text);
    }
  }
  WriteStandardOutput(text);
}

}  // namespace kal::platform
