// Test support for the PCL XL writers: an output device that keeps what it is given, golden
// bytes written as annotated hex, a byte comparison that shows where two streams part, a
// reader of the PCL XL stream, and a builder of small TrueType fonts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/core/pdev.h"
#include "graphics/output/output_state.h"
#include "graphics/output/writer.h"

namespace pallux::render::testing {

using Bytes = std::vector<std::uint8_t>;

// Printer writes kept in memory; Take() flushes the buffer first.
class CaptureDevice : public OutputDevice {
 public:
  CaptureDevice() : state_(std::make_unique<OutputState>()) {
    std::memset(state_.get(), 0, sizeof(OutputState));
    SpoolAllocBuffer(*state_);
  }
  ~CaptureDevice() override { SpoolFreeBuffer(*state_); }

  Bytes Take() {
    SpoolFlush(*this);
    Bytes out;
    out.swap(printer_);
    return out;
  }

  OutputState& Output() override { return *state_; }
  std::intptr_t ContextAddress() override { return reinterpret_cast<std::intptr_t>(this); }
  BOOL WriteToPrinter(const void* data, DWORD size, DWORD* written) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    printer_.insert(printer_.end(), p, p + size);
    *written = size;
    return TRUE;
  }
  bool ReadTempDir(std::string&) override { return false; }
  LONG SheetPage() override { return 0; }
  DWORD Copies() override { return 1; }
  bool CopySplit() override { return false; }
  HANDLE OpenPrinterAgain() override { return nullptr; }
  bool StartRawDocument(HANDLE) override { return false; }
  BOOL WriteRaw(HANDLE, const void*, DWORD, DWORD*) override { return FALSE; }
  void EndRawDocument(HANDLE) override {}
  void ClosePrinterAgain(HANDLE) override {}
  JobAttrFields JobAttributes() override { return {}; }

 private:
  std::unique_ptr<OutputState> state_;
  Bytes printer_;
};

// A device context made by the test: its output stays in the buffer (below 64 KB).
class TestPdev {
 public:
  TestPdev() : pdev_(std::make_unique<PDEV>()) { SpoolAllocBuffer(pdev_->output); }
  ~TestPdev() { SpoolFreeBuffer(pdev_->output); }
  PDEV* get() { return pdev_.get(); }
  PDEV* operator->() { return pdev_.get(); }
  Bytes Take() {
    const BYTE* p = pdev_->output.buffer + kOutputReserved;
    Bytes out(p, p + pdev_->output.fill);
    pdev_->output.fill = 0;
    return out;
  }

 private:
  std::unique_ptr<PDEV> pdev_;
};

// "C0 01 F8 28 'Plain' ..." : hex bytes, and quoted text as its characters.
Bytes Hex(const std::string& text);
std::string HexDump(const Bytes& bytes, std::size_t from, std::size_t count = 32);
// Empty when equal, else the first differing offset and both streams around it.
std::string Compare(const Bytes& actual, const Bytes& expected);

// One operator of a PCL XL stream with its attributes and embedded data.
struct XlValue {
  std::uint8_t tag = 0;
  Bytes raw;                              // the value's bytes after the tag (array: the elements)
  long Int(std::size_t index = 0) const;  // element of a scalar, pair, box or array
};
struct XlOperator {
  std::uint8_t op = 0;
  std::map<std::uint8_t, XlValue> attrs;
  Bytes embedded;
  bool hasEmbedded = false;
};
// Reads the binary stream (little-endian) from offset `start`; fails the test on malformed input
// and on any downloaded character a printer would refuse.
std::vector<XlOperator> ParseXl(const Bytes& stream, std::size_t start = 0);

// A small TrueType font: tables in the given order, records in the same order.
struct TtTable {
  std::string tag;
  Bytes data;
};
Bytes BuildSfnt(const std::vector<TtTable>& tables, std::size_t baseOffset = 0);
// A collection of fonts, each given as its tables.
Bytes BuildCollection(const std::vector<std::vector<TtTable>>& fonts);
// A "name" table with one full name (3, 1, id 4).
Bytes NameTable(const std::u16string& fullName);
// A "cmap" table with one encoding record pointing at a subtable of the given format.
Bytes CmapTable(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format);
Bytes Filled(std::size_t length, std::uint8_t seed);

}  // namespace pallux::render::testing
