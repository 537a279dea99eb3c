#include "runtime/command.h"

#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/drive/drive.h"
#include "platform/drive/executable.h"
#include "platform/host/cp437.h"
#include "platform/host/host.h"
#include "platform/host/host_cause.h"
#include "platform/process/child_process.h"
#include "runtime/console_flags.h"
#include "runtime/file_name.h"
#include "runtime/runtime_error.h"
#include "runtime/signal_stop.h"
#include "runtime/text_channel.h"

namespace kal {
namespace {

/// The longest command the interpreter's argument text has room for.
constexpr int kLongestCommand = 124;

/// How long the child's output may pause before what it wrote is drawn
/// regardless of the frame limit (about one frame).
constexpr int kOutputPauseMilliseconds = 20;

/// The interpreter every PC has in the root of its drive.
const std::vector<std::string> kDefaultInterpreter{"COMMAND.COM"};

/// The bundled interpreter that stands in for a missing \COMMAND.COM.
constexpr std::string_view kBundledInterpreter = "kalmiron-command";

/// The bundled interpreter, opened once (OpenBundledInterpreter): the file,
/// the path it was looked for at, and why it could not be opened.
struct Bundled {
  bool tried = false;
  platform::Executable program;
  std::string path{kBundledInterpreter};
  platform::HostFailure failure;
};
Bundled& TheBundled() {
  static Bundled bundled;
  return bundled;
}

/// The bundled interpreter, opened at start; error 5 with its cause when it
/// could not be reached then.
const platform::Executable& BundledInterpreter(CallSite site) {
  OpenBundledInterpreter();
  const Bundled& bundled = TheBundled();
  if (bundled.failure.condition == platform::HostCondition::kOk) return bundled.program;
  platform::NoteHostCause({platform::HostCause::kBundledInterpreter, bundled.path,
                           platform::HostCause::kNoSuchEntry, bundled.failure.code});
  RaiseError(kIllegalFunctionCall, site);
}

/// The interpreter to start, open: COMSPEC (a DOS path, resolved like every
/// other name, in the channels' file system, and opened through the drive
/// root as it is held) or \COMMAND.COM, for which the bundled interpreter
/// stands in when the drive root holds none. It also stands in for the host
/// system's own interpreter, whose listing the scan cannot read. One on the
/// drive is opened into *onDrive. Error 5 when nothing can be started there.
const platform::Executable& ChooseInterpreter(CallSite site, platform::Executable* onDrive) {
  std::string dosPath = "\\COMMAND.COM";
  const std::optional<std::string> comspec = platform::EnvironmentEntry("COMSPEC=");
  if (comspec) {
    // The host environment holds UTF-8; DOS names are code page 437.
    const std::optional<std::string> cp437 = platform::Utf8ToCp437(*comspec);
    if (!cp437) {
      platform::NoteHostCause(
          {platform::HostCause::kInterpreter, *comspec, platform::HostCause::kUnencodable});
      RaiseError(kIllegalFunctionCall, site);
    }
    dosPath = *cp437;
  }
  // The cause names it as the environment gave it (host text, not code page 437).
  const std::string& given = comspec ? *comspec : dosPath;
  const DosPath path = MakeDosPath(dosPath, NameUse::kFile);
  if (path.Refused()) {
    platform::NoteHostCause(
        {platform::HostCause::kInterpreter, given, platform::HostCause::kInvalidName});
    RaiseError(kIllegalFunctionCall, site);
  }
  const std::optional<std::string_view> system = platform::SystemInterpreterName();
  const bool systemInterpreter =
      system && !path.components.empty() && path.components.back() == *system;
  const platform::HostLocation where =
      ChannelFiles().Resolve(path, platform::EntryFacts::kAttributes);
  if (where.entry && !where.entry->directory && !systemInterpreter) {
    const platform::HostFailure failure = onDrive->Open(where.hostPath);
    if (failure.condition == platform::HostCondition::kOk) return *onDrive;
    platform::NoteHostCause({platform::HostCause::kInterpreter, where.hostPath,
                             platform::HostCause::kNoReason, failure.code});
    RaiseError(kIllegalFunctionCall, site);
  }
  if (systemInterpreter || (!where.exists() && path.components == kDefaultInterpreter))
    return BundledInterpreter(site);
  const bool located = where.condition == platform::HostCondition::kOk;
  platform::NoteHostCause(
      {platform::HostCause::kInterpreter,
       located ? where.hostPath : platform::DriveRoot() + " " + given,
       where.exists() ? platform::HostCause::kIsDirectory : platform::HostCause::kNoSuchEntry});
  RaiseError(kIllegalFunctionCall, site);
}

/// Hands a terminal keyboard back to its normal mode while a child that shares
/// it runs, so the child reads lines and a typed Ctrl-C signals it; takes it
/// back afterwards, also when the start fails.
class KeyboardLoan {
 public:
  explicit KeyboardLoan(bool lent) : lent_(lent) {
    if (lent_) platform::CloseKeyboard();
  }
  KeyboardLoan(const KeyboardLoan&) = delete;
  KeyboardLoan& operator=(const KeyboardLoan&) = delete;
  ~KeyboardLoan() {
    if (lent_) platform::OpenKeyboard();
  }

 private:
  bool lent_;
};

}  // namespace

void OpenBundledInterpreter() {
  Bundled& bundled = TheBundled();
  if (bundled.tried) return;
  bundled.tried = true;
  // Where the program itself lies may be unknown, and then what lies beside it.
  bundled.failure = {platform::HostCondition::kMissingFile, 0};
  if (const std::optional<std::string> directory = platform::ExecutableDirectory()) {
    bundled.path = platform::ProgramPath(*directory, kBundledInterpreter);
    bundled.failure = bundled.program.Open(bundled.path);
  }
}

CommandScreen& TheCommandScreen() {
  static CommandScreen screen;
  return screen;
}

void RunCommand(const ByteString& command, CallSite site) {
  if (Length(command) > kLongestCommand) RaiseError(kIllegalFunctionCall, site);
  StopIfSignalled();
  // The interpreter's argument text; the carriage return that closed it on
  // the old platform is not part of a host argument.
  std::string argument = "/C ";
  argument += command.View();
  if (argument.find('\0') != std::string::npos)
    RaiseError(kIllegalFunctionCall, site);  // no host argument holds it
  platform::Executable onDrive;
  const platform::Executable& program = ChooseInterpreter(site, &onDrive);

  const bool console = OutputIsConsole;
  // A child on a console of its own gets the keys from the program; one that
  // shares the console's input reads them there itself, in its normal mode.
  const bool childReadsKeys = !console || platform::ChildReadsConsoleKeys();
  const bool keysForChild = console && InputIsConsole && !childReadsKeys;
  const CommandScreen& screen = TheCommandScreen();
  screen.prepare();
  platform::ChildEvents end;
  {
    // The child is ended before the keyboard is taken back.
    KeyboardLoan loan(childReadsKeys && InputIsConsole);
    platform::ChildProcess child;
    int failureCode = 0;
    const platform::StartResult started =
        child.Start({.program = program.Path(),
                     .argument = argument,
                     .workingDirectory = platform::ChildDriveRoot(),
                     .pseudoTerminal = console,
                     .programHandle = program.Handle()},
                    &failureCode);
    if (started != platform::StartResult::kStarted) {
      platform::NoteHostCause({&program == &TheBundled().program
                                   ? platform::HostCause::kBundledInterpreter
                                   : platform::HostCause::kInterpreter,
                               program.Path(), platform::HostCause::kNoReason, failureCode});
      screen.finish();
      RaiseError(
          started == platform::StartResult::kOutOfMemory ? kOutOfMemory : kIllegalFunctionCall,
          site);
    }
    // On the console the child's output goes into the screen model as teletype
    // output and what the user types goes to the child; off the console the
    // child uses the program's own streams and this only waits. A draw that
    // the frame limit held back is made once the output pauses.
    bool drawHeld = false;
    for (;;) {
      if (keysForChild) child.WriteInput(platform::ReadKeyboardBytes(0));
      end = child.Await(keysForChild, drawHeld ? kOutputPauseMilliseconds : -1);
      if (!end.output.empty()) {
        screen.show(end.output);
        drawHeld = true;
      } else if (drawHeld) {
        screen.draw();
        drawHeld = false;
      }
      if (end.ended) break;
    }
    if (end.screen) screen.take(*end.screen);
    // Keys the child left unread wait for the program's next key poll, as on
    // a PC's keyboard buffer.
    platform::GiveBackKeyboardBytes(end.unreadKeys);
  }

  screen.finish();
  StopIfSignalled();
  // A listing cut short by a signal, or one the interpreter could not write
  // whole, must not pass for the whole one.
  if (end.endSignal != 0) throw SignalStop{end.endSignal};
  if (end.exitStatus == kDiskFull || end.exitStatus == kPathFileAccessError) {
    RaiseError(static_cast<uint16_t>(end.exitStatus), site);
  }
}

}  // namespace kal
