/*
 * Fills and draws the two owner-drawn lists of events and jobs. A refill empties the list, wraps
 * each object of the data manager in a new row and selects the first one. When a row has to be
 * painted, its Draw lets the base class paint first and then asks its event or job for the icon
 * and the text. Job names are wrapped by measuring them in the font already selected into the
 * device context, so the font must be chosen before the wrapping.
 */
#include "monitor/dialogs/status_lists.h"

#include <memory>
#include <vector>

#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/dialog_support.h"
#include "monitor/src/strings.h"
#include "platform/gdi/wingdi.h"
#include "platform/loader/module.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/resources/winimage.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::monitor {
namespace {

// The width in pixels that the first line of a job name is measured against.
constexpr int kJobNameWidth = 130;

void text(HDC dc, int x, int y, const CString& s) {
  TextOutA(dc, x, y, s, static_cast<int>(std::string(s).size()));
}

// The shortest prefix of the text wider than the width, in characters; the whole text when it
// fits.
std::size_t prefixPassing(const std::string& s, int width,
                          const std::function<int(const std::string&)>& measure) {
  // Adds one character at a time, so the result passes the width by its last character. With 10
  // pixels a character and a width of 35 it is 4. Text that is not empty gives at least 1, so a
  // cut always moves forward.
  for (std::size_t n = 1; n <= s.size(); ++n)
    if (measure(s.substr(0, n)) > width) return n;
  return s.size();
}

}  // namespace

void SWG_CEventsListBoxItem::Draw(HDC dc, int left, int top, int right, int bottom, UINT state,
                                  bool focus) {
  PX_COwnerDrawListBoxItem::Draw(dc, left, top, right, bottom, state, focus);
  // Stays 0 if the event does not fill it in; a null icon handle is then simply not drawn.
  std::uint32_t icon = 0;
  event_->Command(kEvtGetCategoryIcon, &icon);
  if (HICON h = ProgramIcon(icon)) DrawIcon(dc, 0, top, h);
  std::vector<CString> lines;
  event_->Command(kEvtGetDescriptionLines, &lines);
  // Transparent, so that the text does not paint its own background over what the base class drew.
  int mode = SetBkMode(dc, TRANSPARENT);
  // Lines start 18 pixels apart, at offsets 0 and 18 for two lines, within the 40 pixels of the
  // row.
  for (std::size_t i = 0; i < lines.size(); ++i)
    text(dc, 32, top + 18 * static_cast<int>(i), lines[i]);
  SetBkMode(dc, mode);
}

SWG_JobStatus JobStatusOf(const SWG_CJob& job) {
  // The states and the texts are shifted against each other: kJobStarted shows the printing text,
  // while kJobPrinting shows the line with a number in it, taken from progressValue.
  switch (job.state) {
    case kJobAnnounced:
      return {SWG_LoadString(IDS_JOB_SENT), IDI_JOB_SENT};
    case kJobStarted:
      return {SWG_LoadString(IDS_JOB_PRINTING), IDI_JOB_PRINTING};
    case kJobParsed:
      return {SWG_LoadString(IDS_JOB_PARSED), IDI_JOB_PARSED};
    case kJobPrinting: {
      CString line;
      line.Format(SWG_LoadString(IDS_JOB_PAGES_FORMAT), static_cast<int>(job.progressValue));
      return {line, IDI_JOB_PAGES};
    }
    default:
      return {};
  }
}

std::string WrapJobName(const std::string& name, int width,
                        const std::function<int(const std::string&)>& measure) {
  // With 10 pixels a character and a width of 100, n is 11. "Annual report 2024.doc" has its space
  // at 6, past 11 / 2 = 5, and becomes "Annual", then " report 202": the space moves down and the
  // end is dropped. "Quarterlyreport.doc" has no space and becomes "Quarterlyre-", then
  // "port.doc".
  if (measure(name) <= width) return name;
  std::size_t n = prefixPassing(name, width, measure);
  std::size_t space = name.substr(0, n).find_last_of(' ');
  // A space past the middle starts the second line; else the cut is marked with a hyphen.
  bool atSpace = space != std::string::npos && space > n / 2;
  std::size_t cut = atSpace ? space : n;
  std::string rest = name.substr(cut);
  std::string wrapped = name.substr(0, cut);
  if (!atSpace) wrapped.push_back('-');
  wrapped.push_back('\n');
  wrapped.append(rest, 0, prefixPassing(rest, width, measure));
  return wrapped;
}

void SWG_CJobsListBoxItem::Draw(HDC dc, int left, int top, int right, int bottom, UINT state,
                                bool focus) {
  PX_COwnerDrawListBoxItem::Draw(dc, left, top, right, bottom, state, focus);
  PX_CSmallFont small;
  small.Create();
  // Selected before the name is measured below, because the extents depend on the current font.
  HGDIOBJ previous = SelectObject(dc, small);
  int mode = SetBkMode(dc, TRANSPARENT);
  std::string name =
      WrapJobName(std::string(job_->name), kJobNameWidth, [dc](const std::string& s) {
        SIZE size{};
        GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
      });
  CString label = SWG_LoadString(IDS_JOB_LABEL);
  // The name starts after the label, whose width is estimated at 6 pixels a character: a label of
  // 5 characters puts the left edge at 62.
  RECT box{6 * static_cast<int>(std::string(label).size()) + 32, top + 1, 260, top + 25};
  // DrawTextA breaks the line at the newline that WrapJobName put in, and DT_NOPREFIX keeps an
  // ampersand in a job name from turning into an underline.
  DrawTextA(dc, name.c_str(), static_cast<int>(name.size()), &box, DT_LEFT | DT_NOPREFIX);
  text(dc, 34, top + 1, label);
  SWG_JobStatus status = JobStatusOf(*job_);
  if (!status.line.IsEmpty()) text(dc, 34, top + 21, status.line);
  if (HICON h = ProgramIcon(status.icon)) DrawIcon(dc, 0, top, h);
  SetBkMode(dc, mode);
  // The old font goes back before small is destroyed, as a font must not be deleted while it is
  // selected.
  SelectObject(dc, previous);
}

void EmptyList(PX_COwnerDrawListBox& list) {
  // Runs from the last row down, so that a deletion does not shift the rows still to be deleted.
  for (int i = list.GetCount() - 1; i >= 0; --i) list.DeleteItem(i);
  list.ResetContent();
}

namespace {
template <class Row, class Fill>
void refill(PX_COwnerDrawListBox& list, Fill fill) {
  // Painting is off while the rows change, which avoids flicker; Invalidate then asks for the one
  // repaint that was held back.
  list.SendMessage(WM_SETREDRAW, FALSE);
  EmptyList(list);
  fill([&list](auto* object) { list.AddItem(new Row(object), true); });
  list.SendMessage(WM_SETREDRAW, TRUE);
  list.Invalidate();
  // The user's earlier selection is lost here. On an empty list this selects nothing.
  list.SetCurSel(0);
}
}  // namespace

void RefillEvents(PX_COwnerDrawListBox& list, const SWG_CDataManager& data) {
  refill<SWG_CEventsListBoxItem>(list, [&data](auto add) {
    for (const SWG_EventRef& e : data.Events()) add(e.get());
  });
}

void RefillJobs(PX_COwnerDrawListBox& list, const SWG_CDataManager& data) {
  refill<SWG_CJobsListBoxItem>(list, [&data](auto add) {
    for (std::size_t i = 0; i < data.GetJobCount(); ++i) add(data.GetJob(i));
  });
}

}  // namespace pallux::monitor
