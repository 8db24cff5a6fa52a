// The look of disabled controls: gray text engraved over a white copy, as the classic desktop
// draws it, whatever Qt's own style would do with it.
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {
namespace {

class ClassicLook final : public QProxyStyle {
 public:
  explicit ClassicLook(QStyle* base) : QProxyStyle(base) {}

  void polish(QPalette& palette) override {
    QProxyStyle::polish(palette);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(QPalette::Disabled, role, sysColor(COLOR_GRAYTEXT));
    palette.setColor(QPalette::Disabled, QPalette::Light, sysColor(COLOR_3DHILIGHT));
  }
  using QProxyStyle::polish;

  // Disabled text is engraved: a light copy one pixel down and right, the gray text over it.
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                    bool enabled, const QString& text,
                    QPalette::ColorRole textRole) const override {
    if (!enabled && textRole != QPalette::NoRole) {
      QPalette light = palette;
      light.setColor(QPalette::Disabled, textRole,
                     palette.color(QPalette::Disabled, QPalette::Light));
      QProxyStyle::drawItemText(painter, rect.translated(1, 1), flags, light, false, text,
                                textRole);
    }
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
  }
};

}  // namespace

void ensureClassicLook() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || dynamic_cast<ClassicLook*>(QApplication::style()) != nullptr) return;
  // The application's own style underneath; the application takes the new one over.
  QApplication::setStyle(new ClassicLook(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace pallux::ui::detail
