#include "main/convert_filter.h"

#include <cstdint>
#include <initializer_list>

#include "conversion/convert_file.h"
#include "conversion/work_files.h"
#include "runtime/command_line.h"
#include "runtime/copy_folder.h"
#include "runtime/runtime_error.h"
#include "runtime/signal_stop.h"
#include "runtime/start_up.h"
#include "runtime/stop_sequence.h"
#include "runtime/text_channel.h"
#include "runtime/text_warnings.h"

namespace kal {
namespace {

/// Standard input, as the inputs name it.
constexpr std::string_view kStandardInput = "-";

/// The exit status when characters of a file could not be written as their
/// own single bytes.
constexpr int kCharactersChanged = 3;

/// The host path of an input; empty for standard input.
std::string HostPathOf(const std::string& file) { return file == kStandardInput ? "" : file; }

/// The exit status of a run over files: the first failure's, else 3 when
/// characters changed, else 0.
class RunStatus {
 public:
  void Failed(int status) {
    if (failure_ == 0) failure_ = status;
  }
  /// A file converted to its end, with what its text lost.
  void Converted(const std::string& file, const TextFindings& findings) {
    NoteTextFindings(file, NameSpelling::kHost, findings);
    changed_ = changed_ || findings.AnyCharacterChanged();
  }
  bool AnyFailure() const { return failure_ != 0; }
  int Value() const { return failure_ != 0 ? failure_ : changed_ ? kCharactersChanged : 0; }

 private:
  int failure_ = 0;
  bool changed_ = false;
};

/// Reports the run-time error that `name` (a host path, "-", or empty for
/// standard output) failed with, in one line.
void ReportFailure(const std::string& name, const RunTimeError& error, RunStatus& status) {
  const bool refused = error.code == kPathFileAccessError || error.code == kPermissionDenied;
  ReportFileError(name, error.code,
                  refused && !HostPathOf(name).empty() && IsHostDirectoryPath(name));
  status.Failed(ExitStatusFor(error.code));
}

/// Notes the line of `file` too long for the line limit, when one ended its
/// conversion, for the lines at the end.
void NoteTooLongLine(const std::string& file) {
  const TextFindings findings = ConvertedFileFindings();
  if (findings.tooLongLine != 0) NoteTextFindings(file, NameSpelling::kHost, findings);
}

/// Closes the channels of a file whose conversion failed, so that the next
/// file has them; that file's failure is reported already.
void DropChannels(std::initializer_list<int> channels) {
  try {
    CloseChannels(channels, "drop channels");
  } catch (const RunTimeError&) {
  }
}

/// Ends a run: what an output still buffers is written, as the stop writes
/// a converted file's, a failure there being `output`'s; then the lines about
/// the files' text. Returns the exit status.
int EndRun(RunStatus& status, const std::string& output) {
  SetStopRunning(true);
  for (bool closed = false; !closed;) {
    try {
      CloseChannelsForStop();
      closed = true;
    } catch (const RunTimeError& error) {
      if (!status.AnyFailure()) ReportFailure(output, error, status);
    } catch (const SignalStop& stop) {
      status.Failed(128 + stop.signal);
    }
  }
  WriteTextWarnings();
  return status.Value();
}

/// Another running program holds the folder a copy goes into.
struct FolderInUse {
  std::string problem;
};

}  // namespace

int RunConvertFilter(const std::vector<std::string>& files, ConversionMode mode) {
  StartFilterRunTime();
  SetStopRunning(false);
  const std::vector<std::string> inputs =
      files.empty() ? std::vector<std::string>{std::string(kStandardInput)} : files;
  RunStatus status;
  try {
    OpenHostChannel({}, kWriteChannel, ChannelMode::Output, EndMark::Honoured,
                    "open standard output");
    for (const std::string& file : inputs) {
      const uint64_t failedWrites = FailedWrites();
      try {
        // The host has no file of the empty name either.
        if (file.empty()) RaiseError(kFileNotFound, "empty name");
        ConvertHostFile(HostPathOf(file), mode);
        status.Converted(file, ConvertedFileFindings());
      } catch (const RunTimeError& error) {
        // Standard output's own failure leaves a gap that no later byte may follow.
        if (FailedWrites() != failedWrites) throw;
        ReportFailure(file, error, status);
        NoteTooLongLine(file);
        DropChannels({kReadChannel});
      }
    }
    CloseChannels({kWriteChannel}, "close standard output");
  } catch (const RunTimeError& error) {
    ReportFailure({}, error, status);
  } catch (const SignalStop& stop) {
    status.Failed(128 + stop.signal);
  }
  return EndRun(status, {});
}

int RunNamedFiles(const std::vector<std::string>& files, ConversionMode mode) {
  StartFilterRunTime();
  SetStopRunning(false);
  RunStatus status;
  uint64_t converted = 0;
  std::string copy;
  try {
    for (const std::string& file : files) {
      const uint64_t failedWrites = FailedWrites();
      // Whose failure it is: the input's, until the copy's folder is at work.
      std::string owner = file;
      copy.clear();
      try {
        ConvertHostFile(file, mode, [&] {
          owner = CopyFolderOf(file);
          const CopyTarget target = PrepareCopyFolder(file, "open copy folder");
          if (target.path.empty()) throw FolderInUse{target.problem};
          owner = copy = target.path;
          OpenHostChannel(copy, kWriteChannel, ChannelMode::Output, EndMark::Honoured, "open copy");
          owner = file;
        });
        CloseChannels({kReadChannel, kWriteChannel}, "close copy");
        status.Converted(file, ConvertedFileFindings());
        ++converted;
      } catch (const RunTimeError& error) {
        ReportFailure(FailedWrites() != failedWrites ? copy : owner, error, status);
        NoteTooLongLine(file);
        DropChannels({kReadChannel, kWriteChannel});
      } catch (const FolderInUse& inUse) {
        ComplainAtStart(inUse.problem);
        status.Failed(1);
        DropChannels({kReadChannel});
      }
    }
  } catch (const SignalStop& stop) {
    status.Failed(128 + stop.signal);
  }
  const int exitStatus = EndRun(status, copy);
  TellConverted(converted);
  return exitStatus;
}

}  // namespace kal
