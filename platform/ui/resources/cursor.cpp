// The application's cursor: SetCursor puts the cursor over every window of the program (Qt's
// override cursor) until it is set back to none or to the arrow.
#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include "platform/ui/core/ui_internal.h"
#include "platform/ui/resources/winimage.h"

namespace {

thread_local HCURSOR current = nullptr;
thread_local bool overriding = false;

bool isArrow(HCURSOR cursor) {
  pallux::ui::IconPicture picture;
  return pallux::ui::iconPicture(cursor, &picture) && picture.cursorShape == Qt::ArrowCursor;
}

}  // namespace

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = current;
  current = cursor;
  if (!pallux::ui::detail::widgetsAvailable()) return previous;
  pallux::ui::IconPicture picture;
  if (cursor == nullptr || isArrow(cursor) || !pallux::ui::iconPicture(cursor, &picture)) {
    if (overriding) QApplication::restoreOverrideCursor();
    overriding = false;
    return previous;
  }
  QCursor shape = picture.cursorShape >= 0
                      ? QCursor(static_cast<Qt::CursorShape>(picture.cursorShape))
                      : QCursor(QPixmap::fromImage(picture.image), picture.hotX, picture.hotY);
  if (overriding)
    QApplication::changeOverrideCursor(shape);
  else
    QApplication::setOverrideCursor(shape);
  overriding = true;
  return previous;
}

HCURSOR WINAPI GetCursor() {
  return current;
}
