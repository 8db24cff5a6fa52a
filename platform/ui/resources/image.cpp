// Icons, cursors and bitmaps: group directories of the resources and of .ico / .cur files, the
// image nearest the size asked for, and the system's own pictures.
#include <QPainter>
#include <QPainterPath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/gdi/bitmap.h"
#include "platform/loader/resource.h"
#include "platform/ui/resources/winimage.h"

namespace pallux::ui {
namespace {

// One entry of the handle table behind HICON and HCURSOR alike. Lookups hand out a shared_ptr, so
// a picture being read stays alive even if its handle is removed meanwhile.
struct IconObject {
  IconPicture picture;
  // Set for handles that are also recorded in sharedHandles(). destroy() leaves such an entry in
  // the table, because later loads with the same key return the same handle.
  bool shared = false;
};

// Icons and cursors live in this one table, which is why the two destroy calls can share their
// code. The local static is built on first use, so no order of static initialisation matters.
base::HandleTable<IconObject>& icons() {
  static base::HandleTable<IconObject> table(0x60000000u);
  return table;
}

// A handle is a 32-bit table value carried in a pointer type, never an address to follow. Going
// through uintptr_t widens it with zeros, and valueOf() gets the same value back.
HICON toIcon(std::uint32_t value) {
  return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(value));
}
std::uint32_t valueOf(const void* handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The size is tested first, so data shorter than the signature is refused without being read.
// Serves both for whole files and for single images inside a group.
bool isPng(std::span<const std::uint8_t> data) {
  return data.size() >= 8 && std::equal(kPng, kPng + 8, data.data());
}

// One image of a group: its size and depth as the directory gives them, its bytes, its hot spot.
struct Candidate {
  int width = 0;
  int height = 0;
  // Breaks ties in choose(). Stays 0 for cursors read from a file, whose directory has the hot
  // spot in that place.
  int bits = 0;
  // Borrowed, not owned: it points into the file's bytes or the module's resource, which must
  // outlive the candidate until makePicture() has decoded it.
  std::span<const std::uint8_t> data;
  // Set for cursors alone, in pixels of the stored image. makePicture() converts it when the
  // picture is scaled.
  int hotX = 0;
  int hotY = 0;
};

// The image nearest the size (0: the first); at equal distance the deeper one.
const Candidate* choose(const std::vector<Candidate>& candidates, int cx, int cy) {
  if (candidates.empty()) return nullptr;
  // Both sizes must be 0 for the first image to win, whatever its size or depth.
  if (cx == 0 && cy == 0) return &candidates.front();
  const Candidate* best = nullptr;
  int bestDistance = 0;
  for (const auto& c : candidates) {
    // The distance is the sum of both differences. For 32x32 asked, a 16x16 and a 48x48 image are
    // both 32 away, so the one with more bits wins; with equal bits the earlier one stays.
    int distance = std::abs(c.width - cx) + std::abs(c.height - cy);
    if (best == nullptr || distance < bestDistance ||
        (distance == bestDistance && c.bits > best->bits)) {
      best = &c;
      bestDistance = distance;
    }
  }
  return best;
}

// An image in a group is either a complete PNG or a DIB without file header, told apart by the
// signature. The flag true marks an icon's DIB; loadBitmap() and bitmapFromFile() pass false for
// plain bitmaps.
std::optional<QImage> decodeIconImage(std::span<const std::uint8_t> data) {
  if (isPng(data)) {
    QImage image;
    if (!image.loadFromData(data.data(), static_cast<int>(data.size()), "PNG")) return std::nullopt;
    // PNG data may decode to other pixel formats, so the result is brought to ARGB32, the format
    // the drawn system pictures have too.
    return image.convertToFormat(QImage::Format_ARGB32);
  }
  return gdi::decodeDib(data, true);
}

// The picture of the chosen image, at the size asked for (0: its own).
std::optional<IconPicture> makePicture(const Candidate& c, bool cursor, int cx, int cy) {
  // Data that does not decode gives nullopt without an error code; loadIconOrCursor() turns that
  // into ERROR_BAD_FORMAT.
  auto image = decodeIconImage(c.data);
  if (!image) return std::nullopt;
  IconPicture picture;
  picture.cursor = cursor;
  picture.hotX = c.hotX;
  picture.hotY = c.hotY;
  // The sizes come from the decoded image, not from the directory, and each side is settled by
  // itself: 0 keeps that side as it is.
  int w = cx != 0 ? cx : image->width();
  int h = cy != 0 ? cy : image->height();
  if (w != image->width() || h != image->height()) {
    // The hot spot moves with the picture, and has to be computed before the image is replaced, as
    // it divides by the old size. Multiplying first keeps the precision: 15 in a 32 wide image
    // scaled to 48 becomes 15 * 48 / 32 = 22.
    picture.hotX = picture.hotX * w / image->width();
    picture.hotY = picture.hotY * h / image->height();
    *image = image->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  picture.image = std::move(*image);
  return picture;
}

// The images of a group resource (RT_GROUP_ICON / RT_GROUP_CURSOR) in the module.
std::optional<std::vector<Candidate>> groupFromResources(HMODULE module, LPCSTR name, bool cursor) {
  auto group = loader::findResourceBytes(module, name, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON);
  // No error is set here, so the caller sees whatever findResourceBytes() left as last error.
  if (!group) return std::nullopt;
  std::vector<Candidate> out;
  // The header is three words: the second is the type, 1 for icons and 2 for cursors, the third
  // the count. The size test comes first so that neither is read from a shorter resource.
  if (group.size < 6 || base::loadLe16(group.data + 2) != (cursor ? 2u : 1u)) {
    SetLastError(ERROR_BAD_FORMAT);
    return std::nullopt;
  }
  std::size_t count = base::loadLe16(group.data + 4);
  // Entries are 14 bytes here, against 16 in a file. With a 16-bit count the product stays below
  // one million, so it cannot overflow.
  if (group.size < 6 + count * 14) {
    SetLastError(ERROR_BAD_FORMAT);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = group.data + 6 + i * 14;
    Candidate c;
    if (cursor) {
      // Cursor entries hold width and height as words, icon entries as single bytes, hence the two
      // ways of reading the first four bytes.
      c.width = static_cast<int>(base::loadLe16(e));
      c.height = static_cast<int>(base::loadLe16(e + 2));
      c.bits = static_cast<int>(base::loadLe16(e + 6));
    } else {
      // A byte cannot hold 256, so the format writes that size as 0.
      c.width = e[0] == 0 ? 256 : e[0];
      c.height = e[1] == 0 ? 256 : e[1];
      c.bits = static_cast<int>(base::loadLe16(e + 6));
    }
    // A group holds no pixels. The last word of each entry is the id of a separate resource with
    // the image, and one that cannot be found fails the whole group.
    auto image = loader::findResourceBytes(module, MAKEINTRESOURCEA(base::loadLe16(e + 12)),
                                           cursor ? RT_CURSOR : RT_ICON);
    if (!image) return std::nullopt;
    c.data = {image.data, image.size};
    if (cursor) {
      // A cursor's resource starts with its hot spot, two words, ahead of the image. They are cut
      // off before the PNG test below, which must see the image's first byte.
      if (image.size < 4) {
        SetLastError(ERROR_BAD_FORMAT);
        return std::nullopt;
      }
      c.hotX = static_cast<int>(base::loadLe16(image.data));
      c.hotY = static_cast<int>(base::loadLe16(image.data + 2));
      c.data = c.data.subspan(4);
      // The directory gives the bitmap's height, twice the cursor's with its mask.
      if (!isPng(c.data)) c.height /= 2;
    }
    out.push_back(c);
  }
  return out;
}

// The images of an .ico / .cur file read whole into bytes.
std::optional<std::vector<Candidate>> groupFromFile(const std::vector<std::uint8_t>& file,
                                                    bool cursor) {
  std::vector<Candidate> out;
  // The first word must be 0 and the second must match the kind asked for, so an .ico is refused
  // as a cursor and the other way round. Failures set no error here; the caller does.
  if (file.size() < 6 || base::loadLe16(file.data()) != 0 ||
      base::loadLe16(file.data() + 2) != (cursor ? 2u : 1u))
    return std::nullopt;
  std::size_t count = base::loadLe16(file.data() + 4);
  // An empty directory is refused at once. With at least one entry and the size checked, the loop
  // can read each 16-byte entry without further tests.
  if (count == 0 || file.size() < 6 + count * 16) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = file.data() + 6 + i * 16;
    std::uint32_t size = base::loadLe32(e + 8);
    std::uint32_t offset = base::loadLe32(e + 12);
    // The offset is checked first, so the subtraction cannot wrap. In a file of 1000 bytes, offset
    // 900 with size 200 fails, since just 100 bytes are left.
    if (offset > file.size() || size > file.size() - offset) return std::nullopt;
    Candidate c;
    c.width = e[0] == 0 ? 256 : e[0];
    c.height = e[1] == 0 ? 256 : e[1];
    // The words at 4 and 6 are the hot spot in a cursor's entry, so no depth can be read there.
    // All cursors get 0, and at equal distance the first in the file is taken.
    c.bits = cursor ? 0 : static_cast<int>(base::loadLe16(e + 6));
    if (cursor) {
      c.hotX = static_cast<int>(base::loadLe16(e + 4));
      c.hotY = static_cast<int>(base::loadLe16(e + 6));
    }
    // The span points into the file's buffer, so the vector passed in must stay alive and
    // unchanged while the candidates are in use.
    c.data = std::span<const std::uint8_t>(file.data() + offset, size);
    out.push_back(c);
  }
  return out;
}

// --- the system's pictures -------------------------------------------------------------------

QImage canvas() {
  QImage image(kSystemIconSize, kSystemIconSize, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; without this fill the area around the drawing would show
  // garbage instead of being transparent.
  image.fill(Qt::transparent);
  return image;
}

// A round or triangular sign with a mark: the message-box icons.
QImage systemIcon(int id) {
  QImage image = canvas();
  QPainter p(&image);
  // The coordinates below are fixed pixels reaching to about 31 and do not follow kSystemIconSize;
  // a change of that constant needs new drawings.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  QColor white(255, 255, 255);
  switch (id) {
    case 32513: {  // hand: a red disc with a white cross
      p.setBrush(QColor(200, 30, 30));
      p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
      p.setPen(QPen(white, 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10, 10), QPointF(22, 22));
      p.drawLine(QPointF(22, 10), QPointF(10, 22));
      break;
    }
    case 32514: {  // question: a blue disc with a question mark
      p.setBrush(QColor(40, 90, 200));
      p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
      p.setPen(QPen(white, 3.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Qt counts angles in sixteenths of a degree, and a negative span runs clockwise. The arc
      // goes from the left over the top and right to the bottom of its box, at (16, 16), where the
      // stem begins.
      p.drawArc(QRectF(11, 7, 10, 9), 180 * 16, -270 * 16);
      p.drawLine(QPointF(16, 16), QPointF(16, 19));
      // Without a pen the dot keeps its exact size; the wide round pen of the arc would swell it.
      p.setPen(Qt::NoPen);
      p.setBrush(white);
      p.drawEllipse(QRectF(14, 22, 4, 4));
      break;
    }
    case 32515: {  // exclamation: a yellow triangle with "!"
      QPainterPath triangle;
      triangle.moveTo(16, 2);
      triangle.lineTo(30.5, 29.5);
      triangle.lineTo(1.5, 29.5);
      triangle.closeSubpath();
      p.setBrush(QColor(250, 200, 30));
      p.drawPath(triangle);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawRect(QRectF(14.5, 10, 3, 11));
      p.drawEllipse(QRectF(14, 23, 4, 4));
      break;
    }
    case 32516: {  // asterisk: a blue disc with "i"
      p.setBrush(QColor(40, 90, 200));
      p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
      p.setPen(Qt::NoPen);
      p.setBrush(white);
      p.drawEllipse(QRectF(14, 6, 4, 4));
      p.drawRect(QRectF(14.5, 12, 3, 14));
      break;
    }
    // Reached for 32512 and 32517, as systemPicture() lets no other remaining id through.
    default: {  // application and logo: a window
      p.setBrush(white);
      p.drawRect(QRectF(2.5, 4.5, 27, 23));
      p.setBrush(QColor(0, 0, 128));
      p.drawRect(QRectF(2.5, 4.5, 27, 5));
      break;
    }
  }
  return image;
}

// The shape goes out with the picture as cursorShape, while the hot spot also decides in
// systemCursor() what is drawn.
struct SystemCursor {
  int id;
  Qt::CursorShape shape;
  int hotX, hotY;
};
constexpr SystemCursor kCursors[] = {
    {32512, Qt::ArrowCursor, 0, 0},       {32513, Qt::IBeamCursor, 15, 15},
    {32514, Qt::WaitCursor, 15, 15},      {32515, Qt::CrossCursor, 15, 15},
    {32516, Qt::UpArrowCursor, 15, 0},    {32642, Qt::SizeFDiagCursor, 15, 15},
    {32643, Qt::SizeBDiagCursor, 15, 15}, {32644, Qt::SizeHorCursor, 15, 15},
    {32645, Qt::SizeVerCursor, 15, 15},   {32646, Qt::SizeAllCursor, 15, 15},
    {32648, Qt::ForbiddenCursor, 15, 15}, {32649, Qt::PointingHandCursor, 5, 0},
    {32650, Qt::BusyCursor, 0, 0},        {32651, Qt::WhatsThisCursor, 0, 0},
};

// Arrow cursors are an arrow; the others a plain cross of lines in the cursor's idea.
QImage systemCursor(const SystemCursor& c) {
  QImage image = canvas();
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  // The hot spot selects the drawing, so the busy and what's-this cursors, also at (0, 0), get the
  // arrow too.
  if (c.hotX == 0 && c.hotY == 0) {
    const QPointF arrow[] = {{0.5, 0.5},   {0.5, 17.5}, {4.5, 13.5}, {7.5, 20.5},
                             {10.5, 19.5}, {7.5, 12.5}, {12.5, 12.5}};
    p.drawPolygon(arrow, 7);
  } else if (c.shape == Qt::WaitCursor) {
    // The corners run top left, top right, bottom left, bottom right, so the outline crosses
    // itself and makes the two triangles of an hourglass.
    const QPointF glass[] = {{8.5, 4.5}, {23.5, 4.5}, {8.5, 27.5}, {23.5, 27.5}};
    p.drawPolygon(glass, 4);
  } else {
    p.setPen(QPen(Qt::black, 2));
    // Both lines pass through the hot spot. At (15, 15) they meet near the middle; for the up
    // arrow at (15, 0) the horizontal one lies on the top edge.
    p.drawLine(QPointF(c.hotX, 4), QPointF(c.hotX, 27));
    p.drawLine(QPointF(4, c.hotY), QPointF(27, c.hotY));
  }
  return image;
}

// Icon and cursor ids overlap: 32513 is the hand as an icon and the I-beam as a cursor, so the
// flag decides which set is meant. Unknown ids give nullopt, with no error set here.
std::optional<IconPicture> systemPicture(std::uint16_t id, bool cursor) {
  IconPicture picture;
  picture.cursor = cursor;
  if (!cursor) {
    if (id < 32512 || id > 32517) return std::nullopt;
    picture.image = systemIcon(id);
    return picture;
  }
  for (const auto& c : kCursors) {
    if (c.id != id) continue;
    picture.image = systemCursor(c);
    picture.hotX = c.hotX;
    picture.hotY = c.hotY;
    picture.cursorShape = static_cast<int>(c.shape);
    return picture;
  }
  return std::nullopt;
}

// --- shared handles ----------------------------------------------------------------------------

using SharedKey = std::tuple<std::uint32_t, std::string, bool, int, int>;

// Guards sharedHandles() and is held through a whole loadIconOrCursor(). It is not recursive, so
// nothing called from there may load another icon or take it again.
std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}
// Maps what was asked for to the handle first given out for it. Entries are not removed, which
// fits destroy() keeping shared icons in the table.
std::map<SharedKey, std::uint32_t>& sharedHandles() {
  static std::map<SharedKey, std::uint32_t> handles;
  return handles;
}

// Makes one spelling per resource for the shared key: id 5 becomes "#5", and ASCII letters are
// raised, as resource names ignore case, so "MyIcon" and "MYICON" get one handle.
std::string keyText(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(valueOf(name));
  std::string text(name);
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return text;
}

// Gives nullopt when the file cannot be opened. An empty file gives an empty vector, which the
// decoders then refuse as a bad format.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An icon or cursor from the module's resources, the system (null instance) or a file.
HICON loadIconOrCursor(HINSTANCE instance, LPCSTR name, const std::filesystem::path* file,
                       bool cursor, int cx, int cy, bool shared) {
  if (name == nullptr && file == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The requested size is part of the key, so one icon loaded as shared at 16 and at 32 pixels
  // yields two handles. Icon and cursor are kept apart by the flag.
  SharedKey key{valueOf(instance), file != nullptr ? file->string() : keyText(name), cursor, cx,
                cy};
  // Held from the lookup to the entry in the map. Otherwise two threads could both miss, load the
  // same shared icon twice and give out different handles.
  std::lock_guard lock(sharedMutex());
  if (shared) {
    auto it = sharedHandles().find(key);
    if (it != sharedHandles().end()) return toIcon(it->second);
  }
  std::optional<IconPicture> picture;
  if (file != nullptr) {
    auto bytes = readFile(*file);
    if (!bytes) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // A bare PNG is accepted as an icon but not as a cursor, which needs a hot spot. There is
    // nothing to choose from, so the candidate's size stays unset.
    if (!cursor && isPng(*bytes)) {
      Candidate single;
      single.data = *bytes;
      picture = makePicture(single, false, cx, cy);
    } else {
      auto group = groupFromFile(*bytes, cursor);
      const Candidate* chosen = group ? choose(*group, cx, cy) : nullptr;
      if (chosen != nullptr) picture = makePicture(*chosen, cursor, cx, cy);
    }
    if (!picture) {
      SetLastError(ERROR_BAD_FORMAT);
      return nullptr;
    }
  } else if (instance == nullptr) {
    // System pictures go by number, never by name. The assignment inside the condition stores the
    // picture when the id is known.
    if (!IS_INTRESOURCE(name) ||
        !(picture = systemPicture(static_cast<std::uint16_t>(valueOf(name)), cursor))) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    if (cx != 0 || cy != 0) {
      picture->image =
          picture->image.scaled(cx != 0 ? cx : kSystemIconSize, cy != 0 ? cy : kSystemIconSize);
    }
  } else {
    auto group = groupFromResources(instance, name, cursor);
    // The last error set on the way is kept, rather than overwritten with a general one.
    if (!group) return nullptr;
    const Candidate* chosen = choose(*group, cx, cy);
    if (chosen != nullptr) picture = makePicture(*chosen, cursor, cx, cy);
    if (!picture) {
      SetLastError(ERROR_BAD_FORMAT);
      return nullptr;
    }
  }
  auto object = std::make_shared<IconObject>();
  object->picture = std::move(*picture);
  // The flag is set before the object enters the table, so destroy() never finds a shared icon
  // that still looks owned.
  object->shared = shared;
  std::uint32_t handle = icons().add(std::move(object));
  if (shared) sharedHandles()[key] = handle;
  return toIcon(handle);
}

std::optional<QImage> bitmapFromFile(const std::vector<std::uint8_t>& bytes) {
  // A BMP file is a 14-byte file header followed by the same DIB that a bitmap resource holds, so
  // the header is skipped. Other data is left to Qt to recognise by content.
  if (bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M')
    return gdi::decodeDib(std::span<const std::uint8_t>(bytes).subspan(14), false);
  QImage image;
  if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return std::nullopt;
  return image;
}

// Nothing is cached: each call adds a new bitmap, and a sharing flag given to loadImage() does not
// get this far.
HBITMAP loadBitmap(HINSTANCE instance, LPCSTR name, const std::filesystem::path* file, int cx,
                   int cy) {
  std::optional<QImage> image;
  if (file != nullptr) {
    auto bytes = readFile(*file);
    if (!bytes) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    image = bitmapFromFile(*bytes);
  } else {
    auto found = loader::findResourceBytes(instance, name, RT_BITMAP);
    if (!found) return nullptr;
    image = gdi::decodeDib({found.data, found.size}, false);
  }
  if (!image) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  // Each side is settled by itself and proportions are not kept: a 64x48 bitmap with cx 32 and cy
  // 0 becomes 32x48.
  if ((cx != 0 || cy != 0) && (cx != image->width() || cy != image->height()))
    *image = image->scaled(cx != 0 ? cx : image->width(), cy != 0 ? cy : image->height());
  return gdi::addBitmap(*image);
}

HANDLE loadImage(HINSTANCE instance, LPCSTR name, const std::filesystem::path* file, UINT type,
                 int cx, int cy, UINT flags) {
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type == IMAGE_BITMAP) return loadBitmap(instance, name, file, cx, cy);
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The default size fills in just the sides left at 0. Without the flag, 0 reaches choose() and
  // makePicture(), where it means the first image in its own size.
  if ((flags & LR_DEFAULTSIZE) != 0) {
    if (cx == 0) cx = kSystemIconSize;
    if (cy == 0) cy = kSystemIconSize;
  }
  return loadIconOrCursor(instance, name, file, type == IMAGE_CURSOR, cx, cy,
                          (flags & LR_SHARED) != 0);
}

BOOL destroy(HICON icon) {
  auto object = icons().get(valueOf(icon));
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  // A shared icon stays, yet the call reports success. Removing it would leave its dead handle in
  // sharedHandles() for the next load to return.
  if (!object->shared) icons().remove(valueOf(icon));
  return TRUE;
}

// Keeps C++ exceptions from leaving through the Windows API calls. Whatever was thrown is reported
// as lack of memory, and f must return a pointer type, since failure is nullptr.
template <typename F>
auto guarded(F f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// LoadImageA / LoadImageW: a file path, or a resource name in the module.
template <typename Char>
HANDLE loadImageAny(HINSTANCE instance, const Char* name, UINT type, int cx, int cy, UINT flags) {
  return guarded([&]() -> HANDLE {
    if ((flags & LR_LOADFROMFILE) != 0) {
      // A small integer in place of a pointer names a resource and cannot be read as a path.
      if (name == nullptr || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      std::filesystem::path file;
      if constexpr (std::is_same_v<Char, char>)
        file = fs::toNative(name);
      else
        file = fs::toNativeW(name);
      return loadImage(nullptr, nullptr, &file, type, cx, cy, flags);
    }
    // Declared outside the branch because the narrowed name may point into it and must last until
    // loadImage() returns.
    std::string storage;
    LPCSTR narrow = nullptr;
    if constexpr (std::is_same_v<Char, char>)
      narrow = name;
    else
      narrow = loader::narrowResourceName(name, &storage);
    return loadImage(instance, narrow, nullptr, type, cx, cy, flags);
  });
}

// The picture of an icon or bitmap static of a dialog template: the icon as LoadIcon gives it, a
// new bitmap.
HANDLE templateImage(HINSTANCE instance, WORD id, UINT type) {
  // With both sizes 0, the default-size flag gives the size LoadIconA asks for, and sharing is on
  // in both. The keys match, so a dialog gets the very handle LoadIconA returns.
  return LoadImageA(instance, MAKEINTRESOURCEA(id), type, 0, 0,
                    type == IMAGE_BITMAP ? 0 : LR_DEFAULTSIZE | LR_SHARED);
}

// Windows draw icons and bitmaps through this table's pictures, and dialog templates load theirs
// here.
[[maybe_unused]] const bool kSeamsSet =
    (setImageResolver(&pictureOf), setResourceImageLoader(&templateImage), true);

}  // namespace

bool iconPicture(HICON icon, IconPicture* picture) {
  auto object = icons().get(valueOf(icon));
  if (object == nullptr) return false;
  // Hands out a copy, so the caller may keep it after the icon is destroyed. With a null picture
  // the call just tests the handle.
  if (picture != nullptr) *picture = object->picture;
  return true;
}

// Any type other than a bitmap is looked up in the icon table, where cursors are found as well;
// the hot spot is not passed on.
bool pictureOf(HANDLE image, UINT type, QImage* picture) {
  if (type == IMAGE_BITMAP) {
    auto bitmap = gdi::findBitmap(static_cast<HBITMAP>(image));
    if (bitmap == nullptr) return false;
    if (picture != nullptr) *picture = gdi::bitmapImage(*bitmap);
    return true;
  }
  auto object = icons().get(valueOf(image));
  if (object == nullptr) return false;
  if (picture != nullptr) *picture = object->picture.image;
  return true;
}

// Each shared handle stands once in both tables, so the difference is what callers still have to
// destroy: 5 icons with 2 shared give 3.
std::size_t ownedIconCount() {
  std::lock_guard lock(sharedMutex());
  return icons().size() - sharedHandles().size();
}

}  // namespace pallux::ui

using pallux::ui::guarded;

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  return guarded([&] {
    return pallux::ui::loadIconOrCursor(instance, name, nullptr, false, kSystemIconSize,
                                        kSystemIconSize, true);
  });
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
  std::string storage;
  return LoadIconA(instance, pallux::loader::narrowResourceName(name, &storage));
}

// Size 0 takes the first image of the group unscaled, where LoadIconA asks for the system size.
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  return guarded(
      [&] { return pallux::ui::loadIconOrCursor(instance, name, nullptr, true, 0, 0, true); });
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  std::string storage;
  return LoadCursorA(instance, pallux::loader::narrowResourceName(name, &storage));
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  return guarded([&] { return pallux::ui::loadBitmap(instance, name, nullptr, 0, 0); });
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  std::string storage;
  return LoadBitmapA(instance, pallux::loader::narrowResourceName(name, &storage));
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  return pallux::ui::loadImageAny(instance, name, type, cx, cy, flags);
}

HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  return pallux::ui::loadImageAny(instance, name, type, cx, cy, flags);
}

BOOL WINAPI DestroyIcon(HICON icon) {
  return pallux::ui::destroy(icon);
}

BOOL WINAPI DestroyCursor(HCURSOR cursor) {
  return pallux::ui::destroy(cursor);
}
