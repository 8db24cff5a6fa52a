// A device context stand-in for the output tests: printer writes collected in memory, the
// settings and job fields set by the test, further recipients' printers as numbered documents.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/output/output_state.h"
#include "graphics/output/writer.h"

namespace pallux::render::testing {

// Answers the device calls from public fields, so a test arranges a case by setting fields and
// checks it by reading them back. The output state is a separate heap block that the device owns
// for its whole life.
class FakeDevice : public OutputDevice {
 public:
  FakeDevice() : state_(std::make_unique<OutputState>()) {
    // Zeroed before the buffer is allocated; clearing afterwards would wipe whatever the
    // allocation stored in the state.
    std::memset(state_.get(), 0, sizeof(OutputState));
    SpoolAllocBuffer(*state_);
  }
  // Runs while state_ still exists, as members are destroyed only after the destructor body.
  ~FakeDevice() override { SpoolFreeBuffer(*state_); }

  OutputState& Output() override { return *state_; }
  std::intptr_t ContextAddress() override {
    // Left at 0, each live device has its own address; a set value lets devices in two processes
    // share one.
    return address != 0 ? address : reinterpret_cast<std::intptr_t>(this);
  }
  BOOL WriteToPrinter(const void* data, DWORD size, DWORD* written) override {
    // A failed write reports no bytes and collects nothing.
    if (failPrinter) {
      *written = 0;
      return FALSE;
    }
    printer.append(static_cast<const char*>(data), size);
    *written = size;
    return TRUE;
  }
  bool ReadTempDir(std::string& folder) override {
    // An empty tempDir stands for a missing setting and leaves folder untouched.
    if (tempDir.empty()) return false;
    folder = tempDir;
    return true;
  }
  LONG SheetPage() override { return sheetPage; }
  DWORD Copies() override { return copies; }
  bool CopySplit() override { return copySplit; }
  HANDLE OpenPrinterAgain() override {
    if (openFailures > 0) {
      --openFailures;
      return nullptr;
    }
    documents.emplace_back();
    // The handle is the document's number counted from 1, so the first one is not null; a failed
    // open adds no document.
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(documents.size()));
  }
  bool StartRawDocument(HANDLE) override { return true; }
  BOOL WriteRaw(HANDLE printerHandle, const void* data, DWORD size, DWORD* written) override {
    // Handle 1 is document 0; at() throws for a number that was never given out.
    const auto index = reinterpret_cast<std::intptr_t>(printerHandle) - 1;
    documents.at(static_cast<std::size_t>(index)).append(static_cast<const char*>(data), size);
    *written = size;
    return TRUE;
  }
  void EndRawDocument(HANDLE) override { ++ended; }
  void ClosePrinterAgain(HANDLE) override { ++closed; }
  JobAttrFields JobAttributes() override { return attrs; }
  std::string ModelName() override { return modelName; }
  DWORD OverlayMacroNumber() override { return macroNumber; }
  bool ReadSettingString(DWORD store, const std::string& section, const std::string& key,
                         std::string& value) override {
    // Store 6, section S and key K are looked up as "6|S|K".
    const auto found = settings.find(std::to_string(store) + "|" + section + "|" + key);
    if (found == settings.end()) return false;
    value = found->second;
    return true;
  }

  std::intptr_t address = 0;
  std::string printer;
  bool failPrinter = false;
  std::string tempDir;
  LONG sheetPage = 0;
  DWORD copies = 1;
  bool copySplit = false;
  int openFailures = 0;
  std::vector<std::string> documents;
  int ended = 0;
  int closed = 0;
  JobAttrFields attrs;
  std::string modelName;
  DWORD macroNumber = 0;
  std::map<std::string, std::string> settings;  // "store|section|key" -> text

 private:
  std::unique_ptr<OutputState> state_;
};

}  // namespace pallux::render::testing
