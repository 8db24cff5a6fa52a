// Measuring and drawing text on any device context: the text is laid out in device space with
// the realized font (its advances, the character extra, or the caller's spacing), placed by the
// text alignment, and handed to the back end as one text call with its background and its
// underline and strike-out bars.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/text_fonts.h"

namespace pallux::gdi {
namespace {

template <typename T>
T fail(DWORD code, T value) {
  SetLastError(code);
  return value;
}

// A string laid out along its baseline in device pixels.
struct Layout {
  std::vector<HGLYPH> glyphs;
  std::vector<int> units;  // UTF-16 units (or glyph indexes) of each glyph
  // Device pixels along the baseline for each unit (a pair's whole advance on its first unit);
  // empty when the font's own advances place the glyphs.
  std::vector<LONG> dx;
  double total = 0;  // the whole advance, device pixels
};

// `dx` (logical units, one per unit) when given; otherwise the font's advances and the state's
// character extra.
Layout layOut(const RealizedFont& font, const DcState& state, std::u16string_view text,
              const std::vector<HGLYPH>* glyphIndexes, const INT* dx) {
  Layout out;
  if (glyphIndexes != nullptr) {
    out.glyphs = *glyphIndexes;
    out.units.assign(out.glyphs.size(), 1);
  } else {
    for (const TextUnit& u : textUnits(text)) {
      out.glyphs.push_back(font.glyph(u.character));
      out.units.push_back(u.units);
    }
  }
  std::size_t unitCount = 0;
  for (int u : out.units) unitCount += static_cast<std::size_t>(u);
  if (dx != nullptr) {
    // Positions rounded from the running sum, so the rounding does not add up.
    double sum = 0;
    LONG last = 0;
    for (std::size_t i = 0; i < unitCount; ++i) {
      sum += dx[i];
      const LONG at = static_cast<LONG>(std::lround(sum * font.scaleX));
      out.dx.push_back(at - last);
      last = at;
    }
    out.total = last;
    return out;
  }
  const double extra = state.charExtra * font.scaleX;
  double sum = 0;
  LONG last = 0;
  for (std::size_t i = 0; i < out.glyphs.size(); ++i) {
    sum += font.advance(out.glyphs[i]) / 16.0 + extra;
    if (state.charExtra != 0) {
      const LONG at = static_cast<LONG>(std::lround(sum));
      out.dx.push_back(at - last);
      for (int k = 1; k < out.units[i]; ++k) out.dx.push_back(0);
      last = at;
    }
  }
  out.total = sum;
  return out;
}

// The extent of each prefix of the text in logical units, one per UTF-16 unit.
std::vector<LONG> prefixExtents(const RealizedFont& font, const DcState& state,
                                std::u16string_view text) {
  const double extra = state.charExtra * font.scaleX;
  std::vector<LONG> out;
  double sum = 0;
  for (const TextUnit& u : textUnits(text)) {
    sum += font.advance(font.glyph(u.character)) / 16.0 + extra;
    const LONG logical = static_cast<LONG>(std::lround(sum / font.scaleX));
    for (int k = 0; k < u.units; ++k) out.push_back(logical);
  }
  return out;
}

LONG lineHeight(const RealizedFont& font) {
  return static_cast<LONG>(std::lround((font.ascent + font.descent) / font.scaleY));
}

RECTL rectOf(const QRect& r) {
  return RECTL{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// A band along the baseline from `from` to `to` pixels below it (negative: above), from the
// start of the text to its end: a rectangle for upright text, else a filled figure.
struct Band {
  QPointF corners[4];
};
Band band(const RealizedFont& font, QPointF start, double length, double from, double to) {
  const QPointF end = start + font.along * length;
  return Band{{start + font.down * from, end + font.down * from, end + font.down * to,
               start + font.down * to}};
}

RECTL bandRect(const Band& b) {
  const double left = std::min(b.corners[0].x(), b.corners[1].x());
  const double right = std::max(b.corners[0].x(), b.corners[1].x());
  const double top = std::min(b.corners[0].y(), b.corners[2].y());
  const double bottom = std::max(b.corners[0].y(), b.corners[2].y());
  return RECTL{static_cast<LONG>(std::lround(left)), static_cast<LONG>(std::lround(top)),
               static_cast<LONG>(std::lround(right)), static_cast<LONG>(std::lround(bottom))};
}

BOOL fillBand(DeviceContext& dc, const Band& b, COLORREF color,
              const std::optional<QRegion>& clip) {
  engine::DrawCall call;
  call.op = engine::DrawOp::Fill;
  for (int i = 0; i < 4; ++i) {
    call.path.points.push_back(POINTFIX{static_cast<FIX>(std::lround(b.corners[i].x() * 16)),
                                        static_cast<FIX>(std::lround(b.corners[i].y() * 16))});
    call.path.types.push_back(i == 0 ? engine::kPtMoveTo : engine::kPtLineTo);
  }
  call.path.types.back() |= engine::kPtCloseFigure;
  call.clip = clip;
  call.pen.null = true;
  call.brush.color = color;
  return dc.backend.draw(call);
}

// ExtTextOut on a locked device context.
BOOL textOut(DeviceContext& dc, int x, int y, UINT options, const RECT* rect,
             std::u16string_view text, const std::vector<HGLYPH>* glyphIndexes, const INT* dx) {
  DcState& s = dc.state;
  auto font = realizeFont(s, dc.backend.deviceInfo());
  if (!font) return FALSE;
  const QTransform toDevice = worldToDevice(s);
  const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
  const QPointF reference =
      toDevice.map(updateCp ? QPointF(s.position.x, s.position.y) : QPointF(x, y));
  const Layout layout = layOut(*font, s, text, glyphIndexes, dx);

  // From the reference point to the start of the baseline.
  QPointF start = reference;
  switch (s.textAlign & TA_BASELINE) {
    case TA_BOTTOM:
      start -= font->down * double(font->descent);
      break;
    case TA_BASELINE:
      break;
    default:
      start += font->down * double(font->ascent);
      break;
  }
  const UINT horizontal = s.textAlign & TA_CENTER;
  if (horizontal == TA_RIGHT) start -= font->along * layout.total;
  if (horizontal == TA_CENTER) start -= font->along * (layout.total / 2);
  if (updateCp && horizontal != TA_CENTER) {
    QTransform back;
    if (deviceToWorld(s, back)) {
      const QPointF moved =
          back.map(horizontal == TA_RIGHT ? start : start + font->along * layout.total);
      s.position = POINT{roundToLong(moved.x()), roundToLong(moved.y())};
    }
  }

  engine::TextCall call;
  call.font = font->spec;
  if (glyphIndexes != nullptr)
    call.glyphs = layout.glyphs;
  else
    call.text = std::u16string(text);
  call.origin = POINTL{roundToLong(start.x()), roundToLong(start.y())};
  call.dx = layout.dx;
  call.foreground = s.textColor;
  call.background = s.bkColor;
  call.clip = s.clip;
  std::optional<QRegion> given;
  if (rect != nullptr && (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0)
    given = logicalToDevice(s, normalRect(rect->left, rect->top, rect->right, rect->bottom));
  if (given && (options & ETO_CLIPPED) != 0) call.clip = call.clip ? *call.clip & *given : *given;
  if (given && (options & ETO_OPAQUE) != 0 && !given->isEmpty())
    call.opaque = rectOf(given->boundingRect());

  // The background of the characters' cells in opaque mode.
  const Band cell = band(*font, start, layout.total, -font->ascent, font->descent);
  if (!call.opaque && s.bkMode == OPAQUE && layout.total > 0) {
    if (font->upright)
      call.opaque = bandRect(cell);
    else if (!fillBand(dc, cell, s.bkColor, call.clip))
      return FALSE;
  }
  // Underline and strike-out as bars in the text colour.
  std::vector<Band> bars;
  if (font->log.lfUnderline != 0)
    bars.push_back(band(*font, start, layout.total, font->underlineOffset,
                        font->underlineOffset + font->underlineSize));
  if (font->log.lfStrikeOut != 0)
    bars.push_back(band(*font, start, layout.total, -font->strikeOffset,
                        -font->strikeOffset + font->strikeSize));
  if (font->upright)
    for (const Band& b : bars) call.extra.push_back(bandRect(b));
  if (call.text.empty() && call.glyphs.empty() && !call.opaque) return TRUE;
  if (!dc.backend.text(call)) return FALSE;
  if (!font->upright)
    for (const Band& b : bars)
      if (!fillBand(dc, b, s.textColor, call.clip)) return FALSE;
  return TRUE;
}

std::u16string wideOf(LPCSTR text, int count) {
  return base::ansiToWide(std::string_view(text, static_cast<std::size_t>(count)));
}

// Per-byte values of an ANSI string as per-unit values of its wide form: a double-byte
// character's two values add up.
std::vector<INT> wideSpacing(LPCSTR text, int count, const INT* dx) {
  std::vector<INT> out;
  for (int i = 0; i < count; ++i) {
    INT value = dx[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < count) value += dx[++i];
    out.push_back(value);
  }
  return out;
}

// ---- DrawText ----

struct Line {
  std::u16string text;
  LONG width = 0;
};

// The text without its prefix characters: "&&" is one "&", a lone "&" goes.
std::u16string withoutPrefixes(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && ++i == text.size()) break;
    out += text[i];
  }
  return out;
}

class TextFormatter {
 public:
  TextFormatter(const RealizedFont& font, const DcState& state) : font_(font), state_(state) {}

  LONG width(std::u16string_view text) const {
    if (text.empty()) return 0;
    return prefixExtents(font_, state_, text).back();
  }

  // Tabs expanded to stops every eight average characters.
  std::u16string expandTabs(std::u16string_view text) const {
    const LONG stop =
        std::max<LONG>(1, static_cast<LONG>(std::lround(8 * font_.aveCharWidth / font_.scaleX)));
    std::u16string out;
    for (char16_t c : text) {
      if (c != u'\t') {
        out += c;
        continue;
      }
      const LONG at = width(out);
      const LONG next = (at / stop + 1) * stop;
      const LONG space = std::max<LONG>(1, width(u" "));
      do out += u' ';
      while (width(out) < next && width(out) + space <= next);
    }
    return out;
  }

  // The lines of the text: broken at line ends (unless single line) and, with word breaks, at
  // spaces before the width is passed.
  std::vector<Line> lines(std::u16string_view text, UINT format, LONG maxWidth) const {
    std::vector<std::u16string> paragraphs;
    if ((format & DT_SINGLELINE) != 0) {
      std::u16string one;
      for (char16_t c : text)
        if (c != u'\r' && c != u'\n') one += c;
      paragraphs.push_back(one);
    } else {
      std::u16string current;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
          if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
          paragraphs.push_back(current);
          current.clear();
        } else {
          current += text[i];
        }
      }
      paragraphs.push_back(current);
    }
    std::vector<Line> out;
    const bool wrap = (format & DT_WORDBREAK) != 0 && (format & DT_SINGLELINE) == 0;
    for (const std::u16string& p : paragraphs) {
      if (!wrap) {
        out.push_back({p, width(p)});
        continue;
      }
      std::u16string line;
      std::size_t i = 0;
      while (i < p.size()) {
        std::size_t end = p.find(u' ', i);
        if (end == std::u16string::npos) end = p.size();
        const std::u16string word = p.substr(i, end - i);
        const std::u16string joined = line.empty() ? word : line + u" " + word;
        if (!line.empty() && width(joined) > maxWidth) {
          out.push_back({line, width(line)});
          line = word;
        } else {
          line = joined;
        }
        i = end + 1;
      }
      out.push_back({line, width(line)});
    }
    return out;
  }

  // The line cut so that it and "..." fit in the width.
  Line ellipsis(const Line& line, LONG maxWidth) const {
    if (line.width <= maxWidth) return line;
    std::u16string text = line.text;
    while (!text.empty() && width(text + u"...") > maxWidth) text.pop_back();
    text += u"...";
    return {text, width(text)};
  }

 private:
  const RealizedFont& font_;
  const DcState& state_;
};

int drawText(HDC handle, std::u16string_view raw, RECT* rect, UINT format) {
  if (rect == nullptr) return fail(ERROR_INVALID_PARAMETER, 0);
  return withDc(handle, 0, [&](DeviceContext& dc) -> int {
    auto font = realizeFont(dc.state, dc.backend.deviceInfo());
    if (!font) return 0;
    TextFormatter formatter(*font, dc.state);
    std::u16string text = (format & DT_NOPREFIX) != 0 ? std::u16string(raw) : withoutPrefixes(raw);
    if ((format & DT_EXPANDTABS) != 0) text = formatter.expandTabs(text);
    // Lines run the way the page runs down: logical y grows downwards unless the mapping flips it.
    const int down = worldToDevice(dc.state).m22() < 0 ? -1 : 1;
    const LONG boxWidth = rect->right - rect->left;
    const LONG boxHeight = (rect->bottom - rect->top) * down;
    std::vector<Line> lines = formatter.lines(text, format, boxWidth);
    if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0)
      for (Line& l : lines) l = formatter.ellipsis(l, boxWidth);
    LONG step = lineHeight(*font);
    if ((format & DT_EXTERNALLEADING) != 0)
      step += static_cast<LONG>(std::lround(font->externalLeading / font->scaleY));
    const LONG height = step * static_cast<LONG>(lines.size());
    LONG widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);

    if ((format & DT_CALCRECT) != 0) {
      rect->right = rect->left + widest;
      rect->bottom = rect->top + down * height;
      return height;
    }
    // Single lines centre or sit on the bottom; every other layout starts at the top.
    LONG top = 0;
    if ((format & DT_SINGLELINE) != 0 && (format & DT_VCENTER) != 0)
      top = (boxHeight - step) / 2;
    else if ((format & DT_SINGLELINE) != 0 && (format & DT_BOTTOM) != 0)
      top = boxHeight - step;
    const UINT savedAlign = dc.state.textAlign;
    dc.state.textAlign = TA_LEFT | TA_TOP;
    const UINT options = (format & DT_NOCLIP) != 0 ? 0 : ETO_CLIPPED;
    BOOL ok = TRUE;
    for (std::size_t i = 0; i < lines.size() && ok; ++i) {
      const Line& l = lines[i];
      LONG x = rect->left;
      if ((format & DT_CENTER) != 0)
        x += (boxWidth - l.width) / 2;
      else if ((format & DT_RIGHT) != 0)
        x = rect->right - l.width;
      const LONG y = rect->top + down * (top + step * static_cast<LONG>(i));
      ok = textOut(dc, x, y, options, rect, l.text, nullptr, nullptr);
    }
    dc.state.textAlign = savedAlign;
    if (!ok) return 0;
    return (format & (DT_VCENTER | DT_BOTTOM)) != 0 && (format & DT_SINGLELINE) != 0 ? top + height
                                                                                     : height;
  });
}

std::u16string_view counted(LPCWSTR text, int count) {
  return count < 0 ? std::u16string_view(text)
                   : std::u16string_view(text, static_cast<std::size_t>(count));
}

}  // namespace
}  // namespace pallux::gdi

using namespace pallux::gdi;

BOOL WINAPI GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentExPointW(handle, text, count, 0, nullptr, nullptr, size);
}

BOOL WINAPI GetTextExtentPoint32A(HDC handle, LPCSTR text, int count, SIZE* size) {
  return GetTextExtentExPointA(handle, text, count, 0, nullptr, nullptr, size);
}

BOOL WINAPI GetTextExtentExPointW(HDC handle, LPCWSTR text, int count, int maxExtent, LPINT fit,
                                  LPINT dx, SIZE* size) {
  if (size == nullptr || count < 0 || (count > 0 && text == nullptr))
    return fail(ERROR_INVALID_PARAMETER, FALSE);
  return withDc(handle, FALSE, [&](DeviceContext& dc) -> BOOL {
    auto font = realizeFont(dc.state, dc.backend.deviceInfo());
    if (!font) return FALSE;
    const auto extents =
        prefixExtents(*font, dc.state, std::u16string_view(text, static_cast<std::size_t>(count)));
    size->cx = extents.empty() ? 0 : extents.back();
    size->cy = lineHeight(*font);
    int fits = 0;
    while (fits < count && extents[static_cast<std::size_t>(fits)] <= maxExtent) ++fits;
    if (fit != nullptr) *fit = fits;
    if (dx != nullptr)
      for (int i = 0; i < (fit != nullptr ? fits : count); ++i)
        dx[i] = static_cast<INT>(extents[static_cast<std::size_t>(i)]);
    return TRUE;
  });
}

BOOL WINAPI GetTextExtentExPointA(HDC handle, LPCSTR text, int count, int maxExtent, LPINT fit,
                                  LPINT dx, SIZE* size) {
  if (size == nullptr || count < 0 || (count > 0 && text == nullptr))
    return fail(ERROR_INVALID_PARAMETER, FALSE);
  const std::u16string wide = wideOf(text, count);
  std::vector<INT> wideDx(wide.size() + 1);
  int wideFit = 0;
  if (!GetTextExtentExPointW(handle, wide.c_str(), static_cast<int>(wide.size()), maxExtent,
                             fit != nullptr ? &wideFit : nullptr,
                             dx != nullptr ? wideDx.data() : nullptr, size))
    return FALSE;
  // Back to bytes: both bytes of a double-byte character take its values.
  int byte = 0, fitBytes = 0;
  for (std::size_t unit = 0; unit < wide.size() && byte < count; ++unit) {
    const int bytes = IsDBCSLeadByte(static_cast<BYTE>(text[byte])) && byte + 1 < count ? 2 : 1;
    const bool fitted = fit == nullptr || static_cast<int>(unit) < wideFit;
    for (int k = 0; k < bytes; ++k, ++byte)
      if (dx != nullptr && fitted) dx[byte] = wideDx[unit];
    if (fitted) fitBytes = byte;
  }
  if (fit != nullptr) *fit = fitBytes;
  return TRUE;
}

BOOL WINAPI ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                        UINT count, const INT* dx) {
  if (count > 0 && text == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
  if (count > 0x7FFFFFFF) return fail(ERROR_INVALID_PARAMETER, FALSE);
  return withDc(handle, FALSE, [&](DeviceContext& dc) {
    const std::u16string_view chars(text != nullptr ? text : u"", count);
    if ((options & ETO_GLYPH_INDEX) != 0) {
      const std::vector<HGLYPH> glyphs(chars.begin(), chars.end());
      return textOut(dc, x, y, options, rect, {}, &glyphs, dx);
    }
    return textOut(dc, x, y, options, rect, chars, nullptr, dx);
  });
}

BOOL WINAPI ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text,
                        UINT count, const INT* dx) {
  if (count > 0 && text == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
  if (count > 0x7FFFFFFF) return fail(ERROR_INVALID_PARAMETER, FALSE);
  // Glyph indexes are 16-bit values whatever the form of the call.
  if ((options & ETO_GLYPH_INDEX) != 0)
    return ExtTextOutW(handle, x, y, options, rect, reinterpret_cast<LPCWSTR>(text), count, dx);
  const std::u16string wide = wideOf(text, static_cast<int>(count));
  std::vector<INT> spacing;
  if (dx != nullptr) spacing = wideSpacing(text, static_cast<int>(count), dx);
  return ExtTextOutW(handle, x, y, options, rect, wide.c_str(), static_cast<UINT>(wide.size()),
                     dx != nullptr ? spacing.data() : nullptr);
}

BOOL WINAPI TextOutW(HDC handle, int x, int y, LPCWSTR text, int count) {
  if (count < 0) return fail(ERROR_INVALID_PARAMETER, FALSE);
  return ExtTextOutW(handle, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL WINAPI TextOutA(HDC handle, int x, int y, LPCSTR text, int count) {
  if (count < 0) return fail(ERROR_INVALID_PARAMETER, FALSE);
  return ExtTextOutA(handle, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int WINAPI DrawTextW(HDC handle, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (text == nullptr && count != 0) return fail(ERROR_INVALID_PARAMETER, 0);
  return drawText(handle, text == nullptr ? u"" : counted(text, count), rect, format);
}

int WINAPI DrawTextA(HDC handle, LPCSTR text, int count, RECT* rect, UINT format) {
  if (text == nullptr && count != 0) return fail(ERROR_INVALID_PARAMETER, 0);
  const int length = text == nullptr ? 0 : count < 0 ? static_cast<int>(std::strlen(text)) : count;
  const std::u16string wide = length == 0 ? std::u16string() : wideOf(text, length);
  return drawText(handle, wide, rect, format);
}
