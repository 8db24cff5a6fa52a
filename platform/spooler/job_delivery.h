// Delivery of a finished job file to its port: "FILE:"-kind ports write it to their target
// file, raw TCP ports send it to "host:port", the broadcast port keeps it for its own monitor.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace pallux::spooler::detail {

struct DeliveryResult {
  DWORD error = ERROR_SUCCESS;
  std::string message;   // what failed, for the job's status text
  std::string keptFile;  // the job file's path when the port keeps it, else empty
  bool printed = false;  // the bytes reached the port's target
};

// The job file is consumed on success (deleted, or moved for the broadcast port); on failure
// it stays where it is. outputFile, when not empty, replaces the port's target.
DeliveryResult deliverJob(const std::string& jobFile, const std::string& portName,
                          const std::string& outputFile);

// Sends a file's bytes to "host:port" over TCP.
DeliveryResult sendToTcp(const std::string& jobFile, const std::string& target);

}  // namespace pallux::spooler::detail
