/*
 * Turns numeric event commands into reference counting on the event itself or into calls on its
 * agent, which does the type-specific work and passes results back through the untyped argument.
 */
#include "monitor/src/event.h"

#include "monitor/src/event_agents.h"

namespace pallux::monitor {

// The argument is cast unchecked, so it must point to the type the enum lists for that code; only
// the add-reference, release, log and notify commands ignore it.
int SWG_CEvent::Command(int code, void* argument) {
  switch (code) {
    case kEvtAddRef:
      ++references_;
      return 1;
    case kEvtRelease:
      // A new event starts at 1, so one AddRef needs two releases; after the delete no member may
      // be touched, hence the constant result.
      if (--references_ == 0) delete this;
      return 1;
    // Gives the agent's code, which can differ from code(), the one stored with the event.
    case kEvtGetCode:
      *static_cast<std::int32_t*>(argument) = agent->eventCode;
      return 1;
    case kEvtTakeReport:
      agent->TakeReport(*this, *static_cast<const PxcTrapReport*>(argument));
      return 1;
    case kEvtGetTitle:
      *static_cast<CString*>(argument) = agent->GetTitle();
      return 1;
    case kEvtGetDescriptionLines:
      agent->GetDescriptionLines(*this, *static_cast<std::vector<CString>*>(argument));
      return 1;
    case kEvtGetDescription:
      agent->GetDescription(*this, *static_cast<CString*>(argument));
      return 1;
    case kEvtLog:
      agent->LogEvent(*this);
      return 1;
    case kEvtNotify:
      agent->Notify(*this);
      return 1;
    case kEvtLoadData:
      agent->LoadEventData(*this, *static_cast<const SWG_StoredEvent*>(argument));
      return 1;
    case kEvtSaveData:
      agent->SaveEventData(*this, *static_cast<SWG_StoredEvent*>(argument));
      return 1;
    case kEvtGetCategoryIcon:
      *static_cast<std::uint32_t*>(argument) = agent->GetCategoryIcon();
      return 1;
    case kEvtGetCategoryId:
      *static_cast<std::uint32_t*>(argument) = agent->GetCategoryId();
      return 1;
    case kEvtCheckExpiry:
      agent->CheckExpiry(*this, *static_cast<SWG_ExpiryCheck*>(argument));
      return 1;
    // An unknown code, such as 14, leaves the argument untouched.
    default:
      return 0;
  }
}

}  // namespace pallux::monitor
