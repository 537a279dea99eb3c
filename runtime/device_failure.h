#pragma once
// Hardware-level failures of file requests: the host conditions that stand for
// the old platform's critical errors, and the error numbers they end in.

#include <cstdint>
#include <optional>

#include "platform/drive/drive.h"

namespace kal {

/// The error number of a device failure, or of a sharing or lock violation,
/// whatever file request met it; nothing for the other conditions, whose
/// number depends on the request. An unreadable medium is none of the kinds
/// with a number of their own, so it is an input/output error (57). No host
/// condition is a write fault (25): the host does not tell one from its
/// other input/output errors.
std::optional<uint16_t> DeviceFailureError(platform::HostCondition condition);

/// The error number of a write refused with `condition` on a stream that is
/// no channel (standard output): a device failure by its own number, a full
/// disk 61, any other refusal 75, as for a channel's write.
uint16_t StreamWriteError(platform::HostCondition condition);

}  // namespace kal
