// From a decoded trap to a stored event: the queued copy of the report, the event code computed
// from it, the event that the first matching agent makes, the chain of handlers that may take
// the report over or record it themselves, and the hand-over to the data manager.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "monitor/src/data_manager.h"
#include "monitor/src/event.h"
#include "monitor/src/event_agents.h"
#include "snmp/snmpstat.h"

namespace pallux::monitor {

class SWG_CEngine;

// One received trap, queued until the event dispatcher takes it.
struct SWG_CTrapReport {
  std::uint32_t error = 0;
  PxcTrapReport report{};
  std::int32_t eventCode = 0;
  std::uint32_t notStored = 0;  // a handler recorded the report itself
  std::uint32_t taken = 0;      // a handler took the report over: nothing more runs or is stored
  std::uint32_t changed = 0;    // a handler changed the data without storing an event
};

class SWG_CEventHandlerBase {
 public:
  virtual ~SWG_CEventHandlerBase() = default;
  virtual void HandleEvent(SWG_CEvent& event, SWG_CTrapReport& report) = 0;
  std::uint32_t enabled = 0;
};

// Drops every report whose sender is not the watched printer.
class SWG_CEventHandler_General : public SWG_CEventHandlerBase {
 public:
  explicit SWG_CEventHandler_General(SWG_CEngine& engine) : engine_(engine) {}
  void HandleEvent(SWG_CEvent& event, SWG_CTrapReport& report) override;

 private:
  SWG_CEngine& engine_;
};

// Keeps the job list in step with the printer's job traps.
class SWG_CEventHandler_Jobs : public SWG_CEventHandlerBase {
 public:
  explicit SWG_CEventHandler_Jobs(SWG_CEngine& engine) : engine_(engine) {}
  void HandleEvent(SWG_CEvent& event, SWG_CTrapReport& report) override;
  void ProcessJobStart(SWG_CTrapReport& report, SWG_CEvent& event);
  void ProcessJobEnd(SWG_CTrapReport& report, SWG_CEvent& event);
  void ProcessJobParsed(SWG_CTrapReport& report, SWG_CEvent& event);
  void ProcessJobProgress(SWG_CTrapReport& report, SWG_CEvent& event);

 private:
  SWG_CEngine& engine_;
};

// While the main window is minimised: remembers the last problem for it to show.
class SWG_CEventHandler_IconizedApp : public SWG_CEventHandlerBase {
 public:
  void HandleEvent(SWG_CEvent& event, SWG_CTrapReport& report) override;
};

// The last problem (Critical or Serious event) seen while the main window was minimised.
struct SWG_LastProblem {
  std::uint32_t iconId = 0;
  CString text;
};
SWG_LastProblem& LastProblem();

// Handler slots.
constexpr std::size_t kHandlerGeneral = 0;
constexpr std::size_t kHandlerJobs = 1;
constexpr std::size_t kHandlerIconizedApp = 2;

class SWG_CEventHandlersTable {
 public:
  explicit SWG_CEventHandlersTable(std::size_t slots) : handlers_(slots) {}
  virtual ~SWG_CEventHandlersTable() = default;
  virtual void Init(SWG_CEngine& engine) = 0;

  void EnableHandler(std::size_t slot) { setEnabled(slot, 1); }
  void DisableHandler(std::size_t slot) { setEnabled(slot, 0); }
  bool IsHandlerEnabled(std::size_t slot) const {
    return slot < handlers_.size() && handlers_[slot] && handlers_[slot]->enabled != 0;
  }
  // The enabled handlers in slot order until one takes the report.
  void RunHandlers(SWG_CEvent& event, SWG_CTrapReport& report);
  std::size_t GetHandlerCount() const { return handlers_.size(); }

 protected:
  std::vector<std::unique_ptr<SWG_CEventHandlerBase>> handlers_;

 private:
  void setEnabled(std::size_t slot, std::uint32_t on) {
    if (slot < handlers_.size() && handlers_[slot]) handlers_[slot]->enabled = on;
  }
};

class SWG_CEventHandlersTable_KVL24 : public SWG_CEventHandlersTable {
 public:
  SWG_CEventHandlersTable_KVL24() : SWG_CEventHandlersTable(3) {}
  void Init(SWG_CEngine& engine) override;
};

class SWG_CEventDispatcher {
 public:
  SWG_CEventDispatcher(SWG_CEngine& engine, SWG_CEventCategoryManagerArray& categories,
                       SWG_CDataManager& data, std::unique_ptr<SWG_CEventHandlersTable> table);

  void ProcessReport(SWG_CTrapReport& report);
  void ComputeEventCode(SWG_CTrapReport& report);
  SWG_CEventHandlersTable& handlers() { return *table_; }

 private:
  SWG_CEventCategoryManagerArray& categories_;
  SWG_CDataManager& data_;
  std::unique_ptr<SWG_CEventHandlersTable> table_;
};

// prtAlertLocation x 10000 + prtAlertCode, or 0 when that is not a 32-bit number (no agent
// takes 0).
std::int32_t AlertEventCode(std::int32_t location, std::int32_t code);

// True when the two address texts name the same host: IPv4 addresses (a port after a colon is
// not part of the host) compare as addresses, host names resolved; other texts (IPX) compare
// without regard to case.
bool SameHostAddress(const std::string& printer, const std::string& source);

}  // namespace pallux::monitor
