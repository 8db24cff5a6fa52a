#include "tabsheet/src/tab_text.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/wingdi.h"

namespace pallux::tabsheet {

LOGFONTA TabLogFont(CTabItem& tab, LONG height, std::optional<BYTE> listedCharset) {
  if (!listedCharset) {
    tab.face = kDefaultTabFace;
    listedCharset = SHIFTJIS_CHARSET;
  }
  LOGFONTA lf{};
  lf.lfHeight = height;
  // The escapement turns the text on the device, whatever the mapping: direction 1 runs down the
  // sheet and direction 2 up it, on the preview (y down) as on paper (y up), where the positions
  // centre them in the tab.
  lf.lfEscapement = tab.direction == kDirectionQuarterTurn        ? 2700
                    : tab.direction == kDirectionThreeQuarterTurn ? 900
                                                                  : 0;
  lf.lfWeight = tab.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = static_cast<BYTE>(tab.italic);
  lf.lfUnderline = static_cast<BYTE>(tab.underline);
  lf.lfCharSet = *listedCharset;
  std::strncpy(lf.lfFaceName, tab.face.c_str(), LF_FACESIZE - 1);
  return lf;
}

LONG PreviewFontHeight(const CTabItem& tab, int paper) {
  return static_cast<LONG>(std::atoi(tab.size.c_str()) * (paper == 0 ? 0.6 : 0.7));
}

LONG PrintFontHeight(const CTabItem& tab, int pixelsPerInch, int pageHeight, int pageHeightMm) {
  double heightMm = pageHeightMm;
  if (heightMm <= 0 && pixelsPerInch > 0) heightMm = pageHeight * 25.4 / pixelsPerInch;
  return static_cast<LONG>(-100.0 * MulDiv(std::atoi(tab.size.c_str()), pixelsPerInch, 72) / 25.4 /
                           pageHeight * heightMm);
}

std::vector<std::string> splitCharacters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t width = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
    out.push_back(text.substr(i, width));
    i += width;
  }
  return out;
}

void moveRect(RECT& r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

}  // namespace pallux::tabsheet
