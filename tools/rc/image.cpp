// ICON, CURSOR and BITMAP from image files.
//
// An icon file (.ico) or cursor file (.cur) becomes one resource per image (RT_ICON 3 /
// RT_CURSOR 1, numbered after the ones already in the module) and a group directory (RT_GROUP_ICON
// 14 / RT_GROUP_CURSOR 12) under the statement's name: reserved 0, type (1 icon, 2 cursor),
// count (16 bits each); then per image 14 bytes: icons width, height, colour count, reserved
// (8 bits each), planes, bit count (16), size (32), id (16); cursors width, height (the
// bitmap's, twice the cursor's with its mask), planes, bit count (16), size (32), id (16). A
// cursor image starts with its hot spot (x, y, 16 bits each). A PNG file given to ICON becomes
// an icon group of that one image, kept as PNG.
//
// A bitmap is kept as its device-independent form (header, colours, bits): a .bmp file without
// its file header, or a PNG file converted to a 24-bit (32-bit with transparency) bottom-up
// bitmap.
#include <QBuffer>
#include <QImage>

#include "platform/base/bytes.h"
#include "tools/rc/script.h"
#include "tools/rc/text.h"

namespace pallux::rc {
namespace {

constexpr std::uint16_t kTypeCursor = 1;
constexpr std::uint16_t kTypeBitmap = 2;
constexpr std::uint16_t kTypeIcon = 3;
constexpr std::uint16_t kTypeGroupCursor = 12;
constexpr std::uint16_t kTypeGroupIcon = 14;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool isPng(const std::uint8_t* data, std::size_t size) {
  return size >= 8 && std::equal(kPngSignature, kPngSignature + 8, data);
}

// Width and height from a PNG's IHDR chunk (big-endian), 0 when it is not one.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::uint8_t* data, std::size_t size) {
  if (!isPng(data, size) || size < 24) return {0, 0};
  return {base::loadBe32(data + 16), base::loadBe32(data + 20)};
}

std::uint16_t nextId(ReadContext& ctx, std::uint16_t type, const Location& at) {
  std::uint32_t id = ctx.set.lastId(Key::ofId(type)) + 1u;
  if (id > 0xFFFF) throw CompileError(at, "too many images in the module");
  return static_cast<std::uint16_t>(id);
}

}  // namespace

void readIconGroup(ReadContext& ctx, const Key& name, const Location& at, bool cursor) {
  Script& s = ctx.script;
  s.skipMemoryOptions();
  Token file = s.expect(TokenKind::kString, cursor ? "a cursor file name" : "an icon file name");
  std::string fileName = toUtf8(file.string);
  std::vector<std::uint8_t> data = s.readDataFile(file);
  std::uint16_t imageType = cursor ? kTypeCursor : kTypeIcon;
  std::vector<std::uint8_t> group;
  putU16(&group, 0);
  putU16(&group, cursor ? 2 : 1);

  if (!cursor && isPng(data.data(), data.size())) {
    auto [w, h] = pngSize(data.data(), data.size());
    if (w == 0 || h == 0 || w > 256 || h > 256)
      throw CompileError(file.at, "\"" + fileName + "\" is not a PNG image of at most 256 x 256");
    std::uint16_t id = nextId(ctx, imageType, file.at);
    putU16(&group, 1);
    group.push_back(static_cast<std::uint8_t>(w & 0xFF));  // 256 is written as 0
    group.push_back(static_cast<std::uint8_t>(h & 0xFF));
    group.push_back(0);
    group.push_back(0);
    putU16(&group, 1);
    putU16(&group, 32);
    putU32(&group, static_cast<std::uint32_t>(data.size()));
    putU16(&group, id);
    ctx.set.add(Key::ofId(imageType), Key::ofId(id), std::move(data), at, ctx.language);
    ctx.set.add(Key::ofId(kTypeGroupIcon), name, std::move(group), at, ctx.language);
    return;
  }

  auto bad = [&](const std::string& why) {
    return CompileError(file.at, "\"" + fileName + "\" is not " +
                                     (cursor ? "a cursor file" : "an icon file") + ": " + why);
  };
  if (data.size() < 6 || base::loadLe16(data.data()) != 0 ||
      base::loadLe16(data.data() + 2) != (cursor ? 2 : 1))
    throw bad("bad header");
  std::uint16_t count = base::loadLe16(data.data() + 4);
  if (count == 0) throw bad("no images");
  if (data.size() < 6 + std::size_t{count} * 16) throw bad("directory runs past the end");
  putU16(&group, count);
  for (std::uint16_t i = 0; i < count; ++i) {
    std::size_t e = 6 + std::size_t{i} * 16;
    std::uint32_t size = base::loadLe32(data.data() + e + 8);
    std::uint32_t offset = base::loadLe32(data.data() + e + 12);
    if (size < 12 || offset > data.size() || size > data.size() - offset)
      throw bad("image " + std::to_string(i + 1) + " runs past the end");
    const std::uint8_t* image = data.data() + offset;
    bool png = isPng(image, size);
    // Planes and bit count from the image itself (icon files often leave them 0).
    std::uint16_t planes = 1;
    std::uint16_t bits = 32;
    std::uint32_t dibHeight = 0;
    if (!png) {
      // The size first: the header is read only from an image that can hold one.
      if (size < 40 || base::loadLe32(image) < 40)
        throw bad("image " + std::to_string(i + 1) + " has no bitmap header");
      dibHeight = base::loadLe32(image + 8);
      bits = base::loadLe16(image + 14);
    }
    std::uint16_t id = nextId(ctx, imageType, file.at);
    std::vector<std::uint8_t> res;
    if (cursor) {
      putU16(&res, base::loadLe16(data.data() + e + 4));  // hot spot x
      putU16(&res, base::loadLe16(data.data() + e + 6));  // hot spot y
      std::uint16_t width = data[e] == 0 ? 256 : data[e];
      std::uint16_t height = data[e + 1] == 0 ? 256 : data[e + 1];
      putU16(&group, width);
      putU16(&group, png ? height : static_cast<std::uint16_t>(dibHeight ? dibHeight : height * 2));
      putU16(&group, planes);
      putU16(&group, bits);
      putU32(&group, size + 4);
    } else {
      group.insert(group.end(), data.begin() + static_cast<std::ptrdiff_t>(e),
                   data.begin() + static_cast<std::ptrdiff_t>(e + 4));
      putU16(&group, planes);
      putU16(&group, bits);
      putU32(&group, size);
    }
    putU16(&group, id);
    res.insert(res.end(), image, image + size);
    ctx.set.add(Key::ofId(imageType), Key::ofId(id), std::move(res), at, ctx.language);
  }
  ctx.set.add(Key::ofId(cursor ? kTypeGroupCursor : kTypeGroupIcon), name, std::move(group), at,
              ctx.language);
}

void readBitmap(ReadContext& ctx, const Key& name, const Location& at) {
  Script& s = ctx.script;
  s.skipMemoryOptions();
  Token file = s.expect(TokenKind::kString, "a bitmap file name");
  std::string fileName = toUtf8(file.string);
  auto data = s.readDataFile(file);
  if (isPng(data.data(), data.size())) {
    QImage image;
    if (!image.loadFromData(data.data(), static_cast<int>(data.size()), "PNG"))
      throw CompileError(file.at, "\"" + fileName + "\" is not a readable PNG image");
    bool alpha = image.hasAlphaChannel();
    image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t bytesPerPixel = alpha ? 4 : 3;
    std::uint32_t stride = (static_cast<std::uint32_t>(image.width()) * bytesPerPixel + 3) & ~3u;
    std::vector<std::uint8_t> dib;
    putU32(&dib, 40);
    putU32(&dib, static_cast<std::uint32_t>(image.width()));
    putU32(&dib, static_cast<std::uint32_t>(image.height()));  // bottom-up
    putU16(&dib, 1);
    putU16(&dib, bytesPerPixel * 8);
    putU32(&dib, 0);  // BI_RGB
    putU32(&dib, stride * static_cast<std::uint32_t>(image.height()));
    for (int i = 0; i < 4; ++i) putU32(&dib, 0);
    for (int y = image.height() - 1; y >= 0; --y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      std::size_t start = dib.size();
      for (int x = 0; x < image.width(); ++x) {
        dib.push_back(static_cast<std::uint8_t>(qBlue(row[x])));
        dib.push_back(static_cast<std::uint8_t>(qGreen(row[x])));
        dib.push_back(static_cast<std::uint8_t>(qRed(row[x])));
        if (alpha) dib.push_back(static_cast<std::uint8_t>(qAlpha(row[x])));
      }
      dib.resize(start + stride, 0);
    }
    ctx.set.add(Key::ofId(kTypeBitmap), name, std::move(dib), at, ctx.language);
    return;
  }
  if (data.size() < 14 + 12 || data[0] != 'B' || data[1] != 'M')
    throw CompileError(file.at, "\"" + fileName + "\" is not a bitmap file (BMP or PNG)");
  data.erase(data.begin(), data.begin() + 14);
  ctx.set.add(Key::ofId(kTypeBitmap), name, std::move(data), at, ctx.language);
}

}  // namespace pallux::rc
