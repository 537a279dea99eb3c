#include "main/convert_filter.h"

#include "conversion/convert_file.h"
#include "conversion/work_files.h"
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

/// The host path of an input; empty for standard input.
std::string HostPathOf(const std::string& file) { return file == kStandardInput ? "" : file; }

}  // namespace

int RunConvertFilter(const std::vector<std::string>& files, ConversionMode mode) {
  StartFilterRunTime();
  SetStopRunning(false);
  const std::vector<std::string> inputs =
      files.empty() ? std::vector<std::string>{std::string(kStandardInput)} : files;
  int status = 0;
  // The file being converted: empty while only standard output is at work.
  std::string current;
  const auto failed = [&](const RunTimeError& error) {
    ReportFileError(current, error.code);
    status = ExitStatusFor(error.code);
  };
  try {
    OpenHostChannel({}, kWriteChannel, ChannelMode::Output, EndMark::Honoured,
                    "open standard output");
    for (const std::string& file : inputs) {
      current = file;
      // The host has no file of the empty name either.
      if (file.empty()) RaiseError(kFileNotFound, "empty name");
      ConvertHostFile(HostPathOf(file), mode);
      NoteTextFindings(file, NameSpelling::kHost, ConvertedFileFindings());
    }
    current.clear();
    CloseChannels({kWriteChannel}, "close standard output");
  } catch (const RunTimeError& error) {
    failed(error);
  } catch (const SignalStop& stop) {
    status = 128 + stop.signal;
  }
  // What standard output still buffers is written, as the stop writes a
  // converted file's; a failure there is that of standard output.
  SetStopRunning(true);
  current.clear();
  for (bool closed = false; !closed;) {
    try {
      CloseChannelsForStop();
      closed = true;
    } catch (const RunTimeError& error) {
      if (status == 0) failed(error);
    } catch (const SignalStop& stop) {
      if (status == 0) status = 128 + stop.signal;
    }
  }
  WriteTextWarnings();
  return status;
}

}  // namespace kal
