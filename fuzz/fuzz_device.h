// What the fuzz targets of the driver's output side write to: an output device that keeps
// nothing, with a fresh output state.
#pragma once

#include <cstring>
#include <memory>

#include "graphics/output/output_state.h"
#include "graphics/output/writer.h"

namespace pallux::fuzz {

class NullDevice : public render::OutputDevice {
 public:
  NullDevice() : state_(std::make_unique<render::OutputState>()) {
    // Clearing comes before SpoolAllocBuffer, since clearing afterwards would wipe what that call
    // had set up in the state.
    std::memset(state_.get(), 0, sizeof(render::OutputState));
    render::SpoolAllocBuffer(*state_);
  }
  // The body runs before state_ is destroyed, so the state still exists while its buffer is freed.
  ~NullDevice() override { render::SpoolFreeBuffer(*state_); }

  render::OutputState& Output() override { return *state_; }
  std::intptr_t ContextAddress() override { return reinterpret_cast<std::intptr_t>(this); }
  // Reports the full size as written, so a caller comparing counts sees no short write. The count
  // is stored unchecked, so written must not be null.
  BOOL WriteToPrinter(const void*, DWORD size, DWORD* written) override {
    *written = size;
    return TRUE;
  }
  bool ReadTempDir(std::string&) override { return false; }
  LONG SheetPage() override { return 0; }
  DWORD Copies() override { return 1; }
  bool CopySplit() override { return false; }
  // No second printer handle is given and the raw calls below report failure, so WriteToPrinter is
  // the one write that succeeds.
  HANDLE OpenPrinterAgain() override { return nullptr; }
  bool StartRawDocument(HANDLE) override { return false; }
  BOOL WriteRaw(HANDLE, const void*, DWORD, DWORD*) override { return FALSE; }
  void EndRawDocument(HANDLE) override {}
  void ClosePrinterAgain(HANDLE) override {}
  render::JobAttrFields JobAttributes() override { return {}; }

 private:
  std::unique_ptr<render::OutputState> state_;
};

}  // namespace pallux::fuzz
