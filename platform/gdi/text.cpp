// Measuring and drawing text on any device context: the text is laid out in device space with
// the realized font (its advances, the character extra, or the caller's spacing), placed by the
// text alignment, and handed to the back end as one text call with its background and its
// underline and strike-out bars.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/text_fonts.h"

namespace pallux::gdi {
namespace {

template <typename T>
T fail(DWORD code, T value) {
  SetLastError(code);
  return value;
}

// Lays the text out into `out` (its buffers kept): `dx` (logical units, one per unit) when
// given; otherwise the font's advances and the state's character extra. The whole advance of
// the font's own advances is added up only when `measured` asks for it: the engine places the
// glyphs itself.
void layOut(const RealizedFont& font, const DcState& state, std::u16string_view text,
            const std::vector<HGLYPH>* glyphIndexes, const INT* dx, bool measured,
            TextLayout& out) {
  out.units.clear();
  out.dx.clear();
  out.total = 0;
  if (glyphIndexes != nullptr) {
    out.glyphs = *glyphIndexes;
  } else if (!base::anyHighSurrogate(text)) {
    out.glyphs.resize(text.size());
    font.textGlyphs(text, out.glyphs.data());
  } else {
    out.glyphs.clear();
    out.glyphs.reserve(text.size());
    out.units.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
      int units = 1;
      out.glyphs.push_back(font.glyph(base::nextCharacter(text, at, units)));
      out.units.push_back(units);
    }
  }
  if (dx != nullptr) {
    // Positions rounded from the running sum, so the rounding does not add up.
    const std::size_t unitCount = out.unitCount();
    out.dx.reserve(unitCount);
    double sum = 0;
    LONG last = 0;
    for (std::size_t i = 0; i < unitCount; ++i) {
      sum += dx[i];
      const LONG at = static_cast<LONG>(std::lround(sum * font.scaleX));
      out.dx.push_back(at - last);
      last = at;
    }
    out.total = last;
    return;
  }
  if (state.charExtra == 0 && !measured) return;
  const double extra = state.charExtra * font.scaleX;
  double sum = 0;
  LONG last = 0;
  for (std::size_t i = 0; i < out.glyphs.size(); ++i) {
    sum += font.advance(out.glyphs[i]) / 16.0 + extra;
    if (state.charExtra != 0) {
      const LONG at = static_cast<LONG>(std::lround(sum));
      out.dx.push_back(at - last);
      for (int k = 1; k < out.unitsOf(i); ++k) out.dx.push_back(0);
      last = at;
    }
  }
  out.total = sum;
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

// Text in a device font: one glyph handle per UTF-16 unit (the driver reads the text unit by
// unit), each unit's advance in whole device pixels, the font's own advances when the layout
// has none of its own.
void deviceText(const RealizedFont& font, const TextLayout& layout, std::u16string_view text,
                bool glyphIndexes, engine::TextCall& call) {
  call.device = font.device;
  call.fontAdvances = layout.dx.empty();
  if (!glyphIndexes) call.text.assign(text);
  call.deviceGlyphs.reserve(layout.glyphs.size());
  if (layout.dx.empty()) call.dx.reserve(layout.glyphs.size());
  for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
    for (int k = 0; k < layout.unitsOf(i); ++k) {
      call.deviceGlyphs.push_back(layout.glyphs[i]);
      if (layout.dx.empty())
        call.dx.push_back(k == 0 ? (font.advance(layout.glyphs[i]) + 8) / 16 : 0);
    }
  }
  if (!layout.dx.empty()) call.dx = layout.dx;
}

// A text call as a new one is, keeping the buffers of its text, glyphs, spacing and font file:
// the context's text calls reuse one, text coming call after call.
void renew(engine::TextCall& call) {
  std::u16string text = std::move(call.text);
  std::vector<HGLYPH> textGlyphs = std::move(call.textGlyphs);
  std::vector<HGLYPH> deviceGlyphs = std::move(call.deviceGlyphs);
  std::vector<LONG> dx = std::move(call.dx);
  std::string file = std::move(call.font.file);
  call = engine::TextCall{};
  text.clear();
  textGlyphs.clear();
  deviceGlyphs.clear();
  dx.clear();
  file.clear();
  call.text = std::move(text);
  call.textGlyphs = std::move(textGlyphs);
  call.deviceGlyphs = std::move(deviceGlyphs);
  call.dx = std::move(dx);
  call.font.file = std::move(file);
}

// ExtTextOut on a locked device context.
// `mark`, when given, underlines a stretch of the text (logical units from its start along the
// baseline): DrawText's mnemonic.
BOOL textOut(DeviceContext& dc, int x, int y, UINT options, const RECT* rect,
             std::u16string_view text, const std::vector<HGLYPH>* glyphIndexes, const INT* dx,
             const std::pair<LONG, LONG>* mark = nullptr) {
  DcState& s = dc.state;
  const QTransform toDevice = worldToDevice(s);
  auto font = realizeFont(dc, s, toDevice);
  if (!font) return FALSE;
  const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
  const QPointF reference =
      toDevice.map(updateCp ? QPointF(s.position.x, s.position.y) : QPointF(x, y));
  const UINT horizontal = s.textAlign & TA_CENTER;
  // What needs the text's whole length: placing it from its right end or centre, moving the
  // current position past it, its background cells, its underline and strike-out.
  const bool measured = horizontal != TA_LEFT || updateCp || s.bkMode == OPAQUE ||
                        font->log.lfUnderline != 0 || font->log.lfStrikeOut != 0;
  TextLayout& layout = dc.scratch.layout;
  layOut(*font, s, text, glyphIndexes, dx, measured, layout);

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

  engine::TextCall& call = dc.scratch.textCall;
  renew(call);
  call.font = font->spec;
  if (font->device) {
    deviceText(*font, layout, text, glyphIndexes != nullptr, call);
  } else {
    if (glyphIndexes != nullptr) {
      call.glyphs = layout.glyphs;
    } else {
      call.text.assign(text);
      call.textGlyphs.swap(layout.glyphs);  // the face's glyphs: the engine's font's too
    }
    call.dx.swap(layout.dx);
  }
  call.origin = POINTL{roundToLong(start.x()), roundToLong(start.y())};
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
  if (mark != nullptr && mark->second > mark->first && font->log.lfUnderline == 0)
    bars.push_back(band(*font, start + font->along * (mark->first * font->scaleX),
                        (mark->second - mark->first) * font->scaleX, font->underlineOffset,
                        font->underlineOffset + font->underlineSize));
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

constexpr std::size_t kNoMark = std::u16string::npos;

// The text with its prefix characters taken out: "&&" is one "&", a lone "&" goes and marks the
// character after it as the mnemonic (the last one marked is underlined).
struct Prefixed {
  std::u16string text;
  std::size_t mark = kNoMark;
};
Prefixed withoutPrefixes(std::u16string_view text) {
  Prefixed out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (++i == text.size()) break;
      if (text[i] != u'&') out.mark = out.text.size();
    }
    out.text += text[i];
  }
  return out;
}

// The shown text back in the caller's form: "&" doubled, the mnemonic prefixed.
std::u16string withPrefixes(std::u16string_view text, std::size_t mark) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' || i == mark) out += u'&';
    out += text[i];
  }
  return out;
}

// ---- Reading order ----

enum class Direction { Left, Right, Neutral };

Direction directionOf(char16_t c) {
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE))
    return Direction::Right;
  if (c < 0x80)
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
               ? Direction::Left
               : Direction::Neutral;
  if (c == 0xA0 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F))
    return Direction::Neutral;
  return Direction::Left;
}

// A bracket's mirror image (read right to left); other characters as they are.
char16_t mirrored(char16_t c) {
  constexpr std::u16string_view kPairs = u"()[]{}<>";
  const std::size_t at = kPairs.find(c);
  return at == std::u16string_view::npos ? c : kPairs[at ^ 1];
}

// A line in the order it is shown, left to right: runs of right-to-left characters (Hebrew,
// Arabic) read backwards with their brackets mirrored; in a right-to-left paragraph the runs
// themselves follow each other from the right. Neutral characters between two runs of one
// direction take it, others the paragraph's. `mark` follows its character.
std::u16string displayOrder(std::u16string_view text, bool rightToLeft, std::size_t& mark) {
  std::vector<Direction> dirs(text.size());
  bool anyRight = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    dirs[i] = directionOf(text[i]);
    anyRight = anyRight || dirs[i] == Direction::Right;
  }
  if (!anyRight && !rightToLeft) return std::u16string(text);
  const Direction base = rightToLeft ? Direction::Right : Direction::Left;
  for (std::size_t i = 0; i < text.size();) {
    if (dirs[i] != Direction::Neutral) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && dirs[end] == Direction::Neutral) ++end;
    const Direction before = i == 0 ? base : dirs[i - 1];
    const Direction after = end == text.size() ? base : dirs[end];
    for (std::size_t k = i; k < end; ++k) dirs[k] = before == after ? before : base;
    i = end;
  }
  // Embedding levels: 0 left in a left-to-right paragraph, 1 right, 2 left inside a right one.
  std::vector<int> levels(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    levels[i] = dirs[i] == Direction::Right ? 1 : rightToLeft ? 2 : 0;
  std::vector<std::size_t> order(text.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (int level = rightToLeft ? 2 : 1; level >= 1; --level) {
    for (std::size_t i = 0; i < order.size();) {
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < order.size() && levels[order[end]] >= level) ++end;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
  }
  std::u16string out;
  std::size_t shownMark = kNoMark;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t from = order[i];
    out += levels[from] % 2 == 1 ? mirrored(text[from]) : text[from];
    if (from == mark) shownMark = i;
  }
  mark = shownMark;
  return out;
}

struct Line {
  std::u16string text;
  LONG width = 0;
  std::size_t mark = kNoMark;  // the mnemonic's index in the text
};

class TextFormatter {
 public:
  TextFormatter(const RealizedFont& font, const DcState& state, LONG tabStop)
      : font_(font), state_(state), tabStop_(tabStop) {}

  // The width of a text in logical units, tabs moving to the next stop.
  LONG width(std::u16string_view text) const {
    LONG x = 0;
    std::size_t at = 0;
    while (true) {
      const std::size_t tab = tabStop_ > 0 ? text.find(u'\t', at) : std::u16string_view::npos;
      const std::u16string_view piece = text.substr(at, tab - at);
      if (!piece.empty()) x += prefixExtents(font_, state_, piece).back();
      if (tab == std::u16string_view::npos) return x;
      x = (x / tabStop_ + 1) * tabStop_;
      at = tab + 1;
    }
  }

  // The text's pieces between tabs and where each starts, in logical units from the line's start.
  std::vector<std::pair<std::size_t, LONG>> pieces(std::u16string_view text) const {
    std::vector<std::pair<std::size_t, LONG>> out{{0, 0}};
    if (tabStop_ <= 0) return out;
    for (std::size_t tab = text.find(u'\t'); tab != std::u16string_view::npos;
         tab = text.find(u'\t', tab + 1)) {
      const LONG x = width(text.substr(0, tab));
      out.push_back({tab + 1, (x / tabStop_ + 1) * tabStop_});
    }
    return out;
  }

  // The lines of the text: broken at line ends (unless single line) and, with word breaks, at
  // spaces before the width is passed; in the manner of an edit control a word wider than the
  // box is broken between characters. Each line keeps the mnemonic when it holds it.
  std::vector<Line> lines(std::u16string_view text, std::size_t mark, UINT format,
                          LONG maxWidth) const {
    struct Paragraph {
      std::u16string text;
      std::size_t start;  // in the whole text
      std::size_t mark;
    };
    std::vector<Paragraph> paragraphs;
    if ((format & DT_SINGLELINE) != 0) {
      Paragraph one{{}, 0, kNoMark};
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') continue;
        if (i == mark) one.mark = one.text.size();
        one.text += text[i];
      }
      paragraphs.push_back(one);
    } else {
      std::size_t start = 0;
      for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
        const bool holds = mark >= start && mark < i;
        paragraphs.push_back(
            {std::u16string(text.substr(start, i - start)), start, holds ? mark - start : kNoMark});
        if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
    std::vector<Line> out;
    const bool wrap = (format & DT_WORDBREAK) != 0 && (format & DT_SINGLELINE) == 0;
    const bool breakWords = wrap && (format & DT_EDITCONTROL) != 0;
    auto addLine = [&](const Paragraph& p, std::size_t from, std::size_t to) {
      Line line{p.text.substr(from, to - from), 0, kNoMark};
      line.width = width(line.text);
      if (p.mark != kNoMark && p.mark >= from && p.mark < to) line.mark = p.mark - from;
      out.push_back(std::move(line));
    };
    for (const Paragraph& p : paragraphs) {
      if (!wrap) {
        addLine(p, 0, p.text.size());
        continue;
      }
      // A line is always a stretch of the paragraph: words joined again by their one space.
      std::size_t lineStart = 0, lineEnd = 0;
      bool empty = true;
      std::size_t i = 0;
      while (i <= p.text.size()) {
        std::size_t end = p.text.find(u' ', i);
        if (end == std::u16string::npos) end = p.text.size();
        if (!empty &&
            width(std::u16string_view(p.text).substr(lineStart, end - lineStart)) > maxWidth) {
          addLine(p, lineStart, lineEnd);
          empty = true;
        }
        if (empty) {
          lineStart = i;
          empty = false;
        }
        // A word too wide on its own line: cut between characters.
        while (breakWords && end - lineStart > 1 &&
               width(std::u16string_view(p.text).substr(lineStart, end - lineStart)) > maxWidth) {
          std::size_t fit = lineStart + 1;
          while (fit < end && width(std::u16string_view(p.text).substr(
                                  lineStart, fit + 1 - lineStart)) <= maxWidth)
            ++fit;
          addLine(p, lineStart, fit);
          lineStart = fit;
        }
        lineEnd = end;
        i = end + 1;
      }
      addLine(p, lineStart, lineEnd);
    }
    return out;
  }

  // The line cut so that it and "..." fit in the width.
  Line endEllipsis(const Line& line, LONG maxWidth) const {
    if (line.width <= maxWidth) return line;
    std::u16string text = line.text;
    while (!text.empty() && width(text + u"...") > maxWidth) text.pop_back();
    return shortened(line, text.size(), text + u"...");
  }

  // The line cut after its last whole word that fits with "..."; a first word too wide is cut
  // between characters.
  Line wordEllipsis(const Line& line, LONG maxWidth) const {
    if (line.width <= maxWidth) return line;
    std::u16string text = line.text;
    while (!text.empty()) {
      const std::size_t space = text.find_last_of(u' ');
      text.resize(space == std::u16string::npos ? 0 : space);
      while (!text.empty() && text.back() == u' ') text.pop_back();
      if (!text.empty() && width(text + u"...") <= maxWidth) break;
    }
    if (text.empty()) return endEllipsis(line, maxWidth);
    return shortened(line, text.size(), text + u"...");
  }

  // A path kept whole at its end (from the last "\" or "/"): its beginning is cut and "..." put
  // in the middle; when even the end does not fit, that is cut at its end as well.
  Line pathEllipsis(const Line& line, LONG maxWidth) const {
    if (line.width <= maxWidth) return line;
    const std::size_t slash = line.text.find_last_of(u"\\/");
    if (slash == std::u16string::npos || slash == 0) return endEllipsis(line, maxWidth);
    const std::u16string tail = line.text.substr(slash);
    std::u16string head = line.text.substr(0, slash);
    while (!head.empty() && width(head + u"..." + tail) > maxWidth) head.pop_back();
    Line out{head + u"..." + tail, 0, kNoMark};
    out.width = width(out.text);
    if (line.mark < head.size())
      out.mark = line.mark;
    else if (line.mark != kNoMark && line.mark >= slash)
      out.mark = line.mark - slash + head.size() + 3;
    return out.width <= maxWidth ? out : endEllipsis(out, maxWidth);
  }

 private:
  Line shortened(const Line& line, std::size_t kept, std::u16string text) const {
    Line out{std::move(text), 0, line.mark < kept ? line.mark : kNoMark};
    out.width = width(out.text);
    return out;
  }

  const RealizedFont& font_;
  const DcState& state_;
  LONG tabStop_;
};

// One line at (x, y) in logical units: each piece between tabs at its stop, the mnemonic
// underlined.
BOOL drawLine(DeviceContext& dc, const TextFormatter& formatter, const Line& line, LONG x, LONG y,
              UINT options, const RECT* rect) {
  const auto pieces = formatter.pieces(line.text);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::size_t from = pieces[i].first;
    const std::size_t to = i + 1 < pieces.size() ? pieces[i + 1].first - 1 : line.text.size();
    const std::u16string_view piece = std::u16string_view(line.text).substr(from, to - from);
    std::pair<LONG, LONG> mark;
    const bool marked = line.mark != kNoMark && line.mark >= from && line.mark < to;
    if (marked)
      mark = {formatter.width(piece.substr(0, line.mark - from)),
              formatter.width(piece.substr(0, line.mark - from + 1))};
    if (!piece.empty() && !textOut(dc, x + pieces[i].second, y, options, rect, piece, nullptr,
                                   nullptr, marked ? &mark : nullptr))
      return FALSE;
  }
  return TRUE;
}

// With DT_TABSTOP the format's second byte is the tab length in average characters (flags that
// byte would hold do not apply).
UINT tabLengthOf(UINT& format) {
  if ((format & DT_TABSTOP) == 0) return 8;
  const UINT length = (format >> 8) & 0xFF;
  format &= ~0xFF00u;
  return length != 0 ? length : 8;
}

// `modified`, when given, receives the text to write back (DT_MODIFYSTRING), if any.
int drawText(HDC handle, std::u16string_view raw, RECT* rect, UINT format,
             std::optional<std::u16string>* modified) {
  if (rect == nullptr) return fail(ERROR_INVALID_PARAMETER, 0);
  const UINT tabLength = tabLengthOf(format);
  return withDc(handle, 0, [&](DeviceContext& dc) -> int {
    auto font = realizeFont(dc, dc.state);
    if (!font) return 0;
    // DT_INTERNAL measures with the system font; the text is drawn in the selected one.
    std::shared_ptr<const RealizedFont> measure = font;
    if ((format & DT_INTERNAL) != 0) {
      DcState system = dc.state;
      system.font = findObject(stockObject(SYSTEM_FONT))->font;
      measure = realizeFont(dc, system);
      if (!measure) return 0;
    }
    const LONG tabStop =
        (format & DT_EXPANDTABS) != 0
            ? std::max<LONG>(
                  1, static_cast<LONG>(tabLength) *
                         static_cast<LONG>(std::lround(measure->aveCharWidth / measure->scaleX)))
            : 0;
    TextFormatter formatter(*measure, dc.state, tabStop);
    Prefixed text{std::u16string(raw), kNoMark};
    const bool prefixes = (format & DT_NOPREFIX) == 0;
    if (prefixes) text = withoutPrefixes(raw);
    if ((format & DT_HIDEPREFIX) != 0) text.mark = kNoMark;
    // Lines run the way the page runs down: logical y grows downwards unless the mapping flips it.
    const int down = worldToDevice(dc.state).m22() < 0 ? -1 : 1;
    const LONG boxWidth = rect->right - rect->left;
    const LONG boxHeight = (rect->bottom - rect->top) * down;
    std::vector<Line> lines = formatter.lines(text.text, text.mark, format, boxWidth);
    const Line* cut = nullptr;  // the last line an ellipsis shortened
    for (Line& l : lines) {
      const std::u16string before = l.text;
      if ((format & DT_PATH_ELLIPSIS) != 0)
        l = formatter.pathEllipsis(l, boxWidth);
      else if ((format & DT_END_ELLIPSIS) != 0)
        l = formatter.endEllipsis(l, boxWidth);
      else if ((format & DT_WORD_ELLIPSIS) != 0)
        l = formatter.wordEllipsis(l, boxWidth);
      if (l.text != before) cut = &l;
    }
    // The shown text of a single line; of several lines, the last one cut, with its ellipsis.
    const Line* shown = lines.size() == 1 ? &lines[0] : cut;
    if (modified != nullptr && shown != nullptr)
      *modified = prefixes ? withPrefixes(shown->text, shown->mark) : shown->text;
    LONG step = lineHeight(*measure);
    if ((format & DT_EXTERNALLEADING) != 0)
      step += static_cast<LONG>(std::lround(measure->externalLeading / measure->scaleY));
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
      const LONG lineTop = top + step * static_cast<LONG>(i);
      // An edit control shows no line cut by the bottom of the box (but always the first).
      if ((format & DT_EDITCONTROL) != 0 && i > 0 && lineTop + step > boxHeight) break;
      Line l = lines[i];
      l.text = displayOrder(l.text, (format & DT_RTLREADING) != 0, l.mark);
      LONG x = rect->left;
      if ((format & DT_CENTER) != 0)
        x += (boxWidth - l.width) / 2;
      else if ((format & DT_RIGHT) != 0)
        x = rect->right - l.width;
      ok = drawLine(dc, formatter, l, x, rect->top + down * lineTop, options, rect);
    }
    dc.state.textAlign = savedAlign;
    if (!ok) return 0;
    return (format & (DT_VCENTER | DT_BOTTOM)) != 0 && (format & DT_SINGLELINE) != 0 ? top + height
                                                                                     : height;
  });
}

// DT_MODIFYSTRING with an ellipsis writes the shown text back into the caller's buffer, which
// has room for the text and four more characters.
bool modifiesString(UINT format) {
  return (format & DT_MODIFYSTRING) != 0 && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0 &&
         (format & DT_CALCRECT) == 0;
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
    auto font = realizeFont(dc, dc.state);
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
  const std::u16string_view given = text == nullptr ? u"" : counted(text, count);
  std::optional<std::u16string> shown;
  const bool modify = text != nullptr && modifiesString(format);
  const int result = drawText(handle, given, rect, format, modify ? &shown : nullptr);
  if (result != 0 && shown && *shown != given) {
    const std::size_t n = std::min(shown->size(), given.size() + 3);
    auto* buffer = const_cast<char16_t*>(text);
    std::copy_n(shown->data(), n, buffer);
    buffer[n] = 0;
  }
  return result;
}

int WINAPI DrawTextA(HDC handle, LPCSTR text, int count, RECT* rect, UINT format) {
  if (text == nullptr && count != 0) return fail(ERROR_INVALID_PARAMETER, 0);
  const int length = text == nullptr ? 0 : count < 0 ? static_cast<int>(std::strlen(text)) : count;
  const std::u16string wide = length == 0 ? std::u16string() : wideOf(text, length);
  std::optional<std::u16string> shown;
  const bool modify = text != nullptr && modifiesString(format);
  const int result = drawText(handle, wide, rect, format, modify ? &shown : nullptr);
  if (result != 0 && shown && *shown != wide) {
    const std::string bytes = pallux::base::wideToAnsi(*shown);
    const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(length) + 3);
    auto* buffer = const_cast<char*>(text);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = 0;
  }
  return result;
}
