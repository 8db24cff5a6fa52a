// Event agents and their categories. An agent recognises the event codes of one printer
// condition or job step, makes the events for them and carries the settings the user can change
// (enabled, how long its events stay listed, how the user is told). Agents are grouped in the
// categories Critical, Serious and Jobs; which agents exist, and which codes they answer,
// depend on the printer's model and its fitted options.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "monitor/src/event.h"
#include "monitor/src/printer_facts.h"
#include "monitor/src/state_file.h"
#include "platform/framework/cstring.h"
#include "platform/framework/datetime.h"
#include "snmp/snmpstat.h"

namespace pallux::monitor {

class SWG_CEventCategoryManager;
class SWG_CEventCategoryManagerArray;

// Category ids and icons.
constexpr std::uint32_t kCategoryCritical = 0;
constexpr std::uint32_t kCategorySerious = 1;
constexpr std::uint32_t kCategoryJobs = 2;

// Notification methods.
constexpr std::uint16_t kNotifyBeep = 0x1;
constexpr std::uint16_t kNotifyPopUp = 0x2;
constexpr std::uint16_t kNotifyRestore = 0x4;
constexpr std::uint16_t kNotifySound = 0x10;

// Where notifications show themselves: the main dialog's pop-up and window.
class SWG_NotificationTarget {
 public:
  virtual ~SWG_NotificationTarget() = default;
  virtual void ShowEventPopup(const CString& text) = 0;
  // Shows the main dialog normally and brings it to the front.
  virtual void RestoreMainWindow() = 0;
};

// What the agents and categories need of the program around them.
struct SWG_MonitorContext {
  SWG_PrinterFacts printer{nullptr, CString()};
  SWG_NotificationTarget* notifications = nullptr;
};

class SWG_CEventNotification {
 public:
  explicit SWG_CEventNotification(SWG_CEventAgent* agent, std::uint16_t flags)
      : agent(agent), flags(flags) {}
  virtual ~SWG_CEventNotification() = default;
  virtual int Notify(SWG_CEvent& event) = 0;
  virtual void Load(const SWG_StoredAgent& stored) { flags = stored.notificationFlags; }
  virtual void Save(SWG_StoredAgent& stored) const { stored.notificationFlags = flags; }

  SWG_CEventAgent* agent;
  std::uint16_t flags;
};

// Plays the methods whose bits are set, in the order beep, pop-up, restore, sound.
class SWG_CEventNotificationWIN311 : public SWG_CEventNotification {
 public:
  using SWG_CEventNotification::SWG_CEventNotification;
  int Notify(SWG_CEvent& event) override;
  void Load(const SWG_StoredAgent& stored) override;
  void Save(SWG_StoredAgent& stored) const override;

  CString soundFile;
};

// Which codes an agent answers, by printer model; null: its own code only.
using SWG_CodeMatcher = bool (*)(std::int32_t model, std::int32_t code);
// Whether the agent is made for this printer; null: always.
struct SWG_PrinterOptions {
  std::int32_t model = 0;
  bool option2 = false;
  bool option14 = false;
  bool option15 = false;
};
using SWG_AgentCondition = bool (*)(const SWG_PrinterOptions&);

// One row of the agent tables.
struct SWG_AgentSpec {
  const char* name;
  std::int32_t code;
  unsigned title;
  unsigned description;
  SWG_AgentCondition madeWhen;
  SWG_CodeMatcher matches;
};

class SWG_CEventAgent {
 public:
  SWG_CEventAgent(SWG_CEventCategoryManager* category, const SWG_AgentSpec& spec,
                  std::uint16_t notificationFlags);
  virtual ~SWG_CEventAgent() = default;
  SWG_CEventAgent(const SWG_CEventAgent&) = delete;
  SWG_CEventAgent& operator=(const SWG_CEventAgent&) = delete;

  // A new event for the code, with one reference (the caller's).
  virtual SWG_CEvent* CreateEvent(std::int32_t code);
  virtual void SetEnabled(bool on) { enabled = on ? 1 : 0; }
  virtual bool IsEnabled(bool withCategory) const;
  virtual SWG_CEventNotificationWIN311* GetNotification() { return notification.get(); }
  virtual void SetConfigurable(bool on) { configurable = on ? 1 : 0; }
  virtual bool IsConfigurable() const { return configurable != 0; }
  virtual bool Matches(std::int32_t code) const;
  virtual CString GetTitle() const;
  virtual std::uint32_t GetCategoryIcon() const;
  virtual std::uint32_t GetCategoryId() const;
  // The title, then the event's shown time.
  virtual void GetDescriptionLines(const SWG_CEvent& event, std::vector<CString>& lines) const;
  virtual int GetDescription(const SWG_CEvent& event, CString& text) const;
  virtual void TakeReport(SWG_CEvent& event, const PxcTrapReport& report);
  virtual int Notify(SWG_CEvent& event);
  // Writes the event to its category's log; 0 when the category does not log.
  virtual int LogEvent(const SWG_CEvent& event);
  virtual void GetShortDescriptionLines(const SWG_CEvent& event, std::vector<CString>& lines) const;
  virtual void LoadEventData(SWG_CEvent& event, const SWG_StoredEvent& stored);
  virtual void SaveEventData(const SWG_CEvent& event, SWG_StoredEvent& stored) const;

  void CheckExpiry(const SWG_CEvent& event, SWG_ExpiryCheck& check) const;
  // The agent's stored settings; with the restore flag set, saving enables the agent first.
  void LoadSettings(const SWG_StoredAgent& stored);
  void SaveSettings(SWG_StoredAgent& stored, bool restoring);

  const char* name() const { return spec_.name; }
  const SWG_MonitorContext& context() const;

  std::int32_t eventCode;
  SWG_CEventCategoryManager* category;
  unsigned descriptionId;
  CTimeSpan lifetime = 60;
  CTimeSpan repeatInterval = 0;
  std::uint32_t repeat = 0;
  std::uint32_t enabled = 1;
  unsigned titleId;
  std::uint32_t configurable = 1;
  std::unique_ptr<SWG_CEventNotificationWIN311> notification;

 private:
  const SWG_AgentSpec& spec_;
};

// The job agents fill the job event data from the report and describe the event by its job.
class SWG_CJobsEventAgent : public SWG_CEventAgent {
 public:
  using SWG_CEventAgent::SWG_CEventAgent;
  void TakeReport(SWG_CEvent& event, const PxcTrapReport& report) override;
  int GetDescription(const SWG_CEvent& event, CString& text) const override;
};

class SWG_CEventCategoryManager {
 public:
  SWG_CEventCategoryManager(SWG_CEventCategoryManagerArray* owner, std::uint32_t id,
                            std::uint32_t iconId, unsigned nameId);

  std::size_t GetAgentCount() const { return m_EventAgentsArray.size(); }
  SWG_CEventAgent* GetAgent(std::size_t i) const {
    return i < m_EventAgentsArray.size() ? m_EventAgentsArray[i].get() : nullptr;
  }
  void SetLogPath(const CString& path, bool on) {
    logPath = path;
    logOn = on ? 1 : 0;
  }
  const CString& GetLogPath() const { return logPath; }
  const SWG_MonitorContext& context() const;

  std::uint32_t id;
  std::vector<std::unique_ptr<SWG_CEventAgent>> m_EventAgentsArray;
  std::uint32_t enabled = 0;
  CString logPath;
  std::uint32_t logOn = 0;
  std::uint32_t iconId;
  CString name;

 private:
  SWG_CEventCategoryManagerArray* owner_;
};

class SWG_CEventCategoryManagerArray {
 public:
  // Makes the three categories and their agents for the printer of the context.
  explicit SWG_CEventCategoryManagerArray(SWG_MonitorContext context);

  std::size_t GetCount() const { return categories_.size(); }
  SWG_CEventCategoryManager* Get(std::size_t i) const {
    return i < categories_.size() ? categories_[i].get() : nullptr;
  }
  // The category with the id, or null when it could not be made.
  SWG_CEventCategoryManager* ById(std::uint32_t id) const;
  // The event made by the first agent, category by category and agent by agent, whose
  // `Matches` accepts the code; null when none does.
  SWG_CEvent* CreateEventForCode(std::int32_t code);
  // A stored event's agent: the first that matches the stored code, else the first whose own
  // code it is (state files that stored the agents' own codes). Null when none.
  SWG_CEvent* CreateEventForStoredCode(std::int32_t code);

  // The categories' settings in their stored form and back (agents paired by position).
  void SaveSettings(std::array<SWG_StoredCategory, 3>& stored, bool restoring) const;
  void LoadSettings(const std::array<SWG_StoredCategory, 3>& stored);

  const SWG_MonitorContext& context() const { return context_; }

 private:
  SWG_MonitorContext context_;
  std::vector<std::unique_ptr<SWG_CEventCategoryManager>> categories_;
};

// The agent tables, for tests and the configuration dialogs: every agent that can exist.
const std::vector<const SWG_AgentSpec*>& SWG_AllAgentSpecs();

}  // namespace pallux::monitor
