// Image lists: pictures of one size added from bitmaps (a wide bitmap gives several), with a
// mask bitmap or a mask colour, or from icons; drawn through a screen device context's painter.
#include <QImage>
#include <QPainter>

#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/ui/common_controls/commctrl.h"
#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {
namespace {

// Keeps image lists as vectors of QImage in one handle table and serves the ImageList_* functions
// from it. Each call turns its handle into a shared pointer with find and gives its failure value
// when that is empty. Bitmaps go through addStrip, which cuts them up and makes masked pixels
// transparent, so masks live on only as alpha. Icons are scaled to the list's size instead. Every
// stored picture is therefore cx by cy in ARGB32, which drawing and imageListPicture rely on.
struct ImageList {
  int cx;
  int cy;
  UINT flags;
  COLORREF background = CLR_NONE;
  std::vector<QImage> images;
};

// The table is built on first use, so it is ready whatever the order of static initialisation.
base::HandleTable<ImageList>& lists() {
  static base::HandleTable<ImageList> table(0x00A10001);
  return table;
}

// The handle is a 32-bit table value widened to a pointer, never an address to follow. The shared
// pointer keeps the list alive for the caller even if it is destroyed meanwhile.
std::shared_ptr<ImageList> find(HIMAGELIST list) {
  return lists().get(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list)));
}

// Cuts a strip into images of the list's size, in ARGB with `transparent` applied per pixel.
int addStrip(ImageList& list, QImage strip, const std::function<bool(int, int)>& transparent) {
  if (strip.isNull() || strip.width() < list.cx) return -1;
  // The format needs an alpha channel, because masking writes pixel value 0, fully transparent.
  strip = strip.convertToFormat(QImage::Format_ARGB32);
  int first = static_cast<int>(list.images.size());
  // Only whole images are cut: a strip 70 wide with cx 32 gives images at 0 and 32, and the last 6
  // columns are dropped.
  for (int x0 = 0; x0 + list.cx <= strip.width(); x0 += list.cx) {
    // QImage::copy fills the area outside the strip with transparent pixels, so a low strip still
    // gives full-height images.
    QImage image = strip.copy(x0, 0, list.cx, list.cy);
    if (list.flags & ILC_MASK) {
      // The predicate takes strip coordinates, hence x0 + x, while the pixel is written in the cut
      // image's own.
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (transparent(x0 + x, y)) image.setPixel(x, y, 0);
    }
    list.images.push_back(image);
  }
  return first;
}

}  // namespace
}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

namespace pallux::ui {
bool imageListPicture(HIMAGELIST handle, int index, QImage* picture) {
  auto list = find(handle);
  if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return false;
  *picture = list->images[static_cast<std::size_t>(index)];
  return true;
}
}  // namespace pallux::ui

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto value = lists().add(std::make_shared<ImageList>(ImageList{cx, cy, flags, CLR_NONE, {}}));
  return reinterpret_cast<HIMAGELIST>(static_cast<std::uintptr_t>(value));
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST list) {
  // Drops the table's reference; a call that already holds the list finishes with it.
  return lists().remove(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list))) ? TRUE
                                                                                            : FALSE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST handle) {
  auto list = find(handle);
  return list ? static_cast<int>(list->images.size()) : 0;
}

int WINAPI ImageList_Add(HIMAGELIST handle, HBITMAP image, HBITMAP mask) {
  auto list = find(handle);
  QImage strip, maskImage;
  if (!list || !pallux::ui::imageOf(image, IMAGE_BITMAP, &strip)) return -1;
  // A mask that can't be read counts as no mask, and the images are still added.
  bool hasMask = mask != nullptr && pallux::ui::imageOf(mask, IMAGE_BITMAP, &maskImage);
  // Set (white) mask bits are transparent.
  return addStrip(*list, strip, [&](int x, int y) {
    // The bounds are checked before the pixel is read, since the mask may be smaller than the
    // strip; pixels beyond it are left as they are.
    return hasMask && x < maskImage.width() && y < maskImage.height() &&
           qGray(maskImage.pixel(x, y)) > 127;
  });
}

int WINAPI ImageList_AddMasked(HIMAGELIST handle, HBITMAP image, COLORREF maskColor) {
  auto list = find(handle);
  QImage strip;
  if (!list || !pallux::ui::imageOf(image, IMAGE_BITMAP, &strip)) return -1;
  // COLORREF holds red in the low byte and QRgb holds blue there, so the key is rebuilt by
  // channel: 0x000000FF becomes 0xFFFF0000.
  QRgb key = qRgb(GetRValue(maskColor), GetGValue(maskColor), GetBValue(maskColor));
  // Compares without alpha, so a pixel matches by colour alone.
  QImage rgb = strip.convertToFormat(QImage::Format_RGB32);
  return addStrip(*list, strip,
                  [&](int x, int y) { return (rgb.pixel(x, y) | 0xFF000000u) == key; });
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
  auto list = find(handle);
  QImage picture;
  if (!list || !pallux::ui::imageOf(icon, IMAGE_ICON, &picture)) return -1;
  // The aspect ratio is given up so that the icon has exactly the list's size.
  picture = picture.convertToFormat(QImage::Format_ARGB32)
                .scaled(list->cx, list->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Must come before the range check, which would refuse -1.
  if (index == -1) {
    list->images.push_back(picture);
    return static_cast<int>(list->images.size()) - 1;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return -1;
  list->images[static_cast<std::size_t>(index)] = picture;
  return index;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST handle, int index) {
  auto list = find(handle);
  if (!list) return FALSE;
  if (index == -1) {
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

BOOL WINAPI ImageList_Draw(HIMAGELIST handle, int index, HDC dc, int x, int y, UINT style) {
  auto list = find(handle);
  if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const QImage& image = list->images[static_cast<std::size_t>(index)];
  QImage out;
  // The mask form ignores the background and the highlight styles.
  if (style & ILD_MASK) {
    // The mask: black where the image is, white where it is transparent.
    out = QImage(image.size(), QImage::Format_RGB32);
    for (int yy = 0; yy < image.height(); ++yy)
      for (int xx = 0; xx < image.width(); ++xx)
        out.setPixel(xx, yy, qAlpha(image.pixel(xx, yy)) > 0 ? 0xFF000000u : 0xFFFFFFFFu);
  } else {
    out = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
    // The background shows through only where the image is transparent, and not at all with
    // ILD_TRANSPARENT.
    if (!(style & ILD_TRANSPARENT) && list->background != CLR_NONE)
      out.fill(QColor(GetRValue(list->background), GetGValue(list->background),
                      GetBValue(list->background)));
    else
      out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    if (style & (ILD_SELECTED | ILD_FOCUS)) {
      // Selected images are blended half, focused a quarter, with the highlight colour.
      QImage tint = image;
      QPainter p(&tint);
      // SourceAtop keeps the image's own alpha, so the highlight colours the picture and not its
      // transparent surroundings.
      p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      QColor highlight = sysColor(COLOR_HIGHLIGHT);
      // ILD_SELECTED wins when both styles are given.
      highlight.setAlphaF((style & ILD_SELECTED) ? 0.5 : 0.25);
      p.fillRect(tint.rect(), highlight);
      // Painting on the tint must end before it is drawn as a source.
      p.end();
      painter.drawImage(0, 0, tint);
    }
  }
  return pallux::ui::drawImageOnDc(dc, x, y, list->cx, list->cy, out) ? TRUE : FALSE;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
  auto list = find(handle);
  if (!list) return FALSE;
  if (cx != nullptr) *cx = list->cx;
  if (cy != nullptr) *cy = list->cy;
  return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST handle, COLORREF color) {
  auto list = find(handle);
  // The same value means no background, so the result alone does not tell a bad handle from a new
  // list.
  if (!list) return CLR_NONE;
  COLORREF old = list->background;
  list->background = color;
  return old;
}

void WINAPI InitCommonControls() {}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
