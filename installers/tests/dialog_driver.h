// Drives the installers' modal dialogs as a user would: each step waits until a dialog with its
// caption is the active window, then acts on it (clicks, typing, list selections). Steps run on
// fresh timers, so a step whose click opens a nested dialog lets the next step act on it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/strings.h"
#include "platform/ui/core/qt_app.h"
#include "platform/ui/core/winuser.h"

namespace pallux::installers::testing {

// UTF-8 text in the Windows code page, as the installers' texts are.
inline std::string ansi(const std::string& utf8) {
  return pallux::base::wideToAnsi(pallux::base::utf8ToUtf16(utf8));
}

class DialogUser {
 public:
  using Action = std::function<void(HWND)>;

  // A step for the dialog whose caption is given (UTF-8).
  DialogUser& on(const std::string& caption, Action action) {
    steps_.push_back({ansi(caption), std::move(action)});
    return *this;
  }

  // Runs body (which opens the first dialog); fails the test when steps are left over.
  void run(const std::function<void()>& body) {
    pallux::ui::ensureQtApplication();
    polls_ = 0;
    schedule();
    body();
    EXPECT_TRUE(steps_.empty()) << "dialog never shown: "
                                << (steps_.empty() ? "" : steps_[0].caption);
    steps_.clear();
  }

  static QWidget* item(HWND dialog, int id) { return pallux::ui::widgetOf(GetDlgItem(dialog, id)); }
  static void click(HWND dialog, int id) {
    QWidget* w = item(dialog, id);
    ASSERT_NE(w, nullptr) << "control " << id;
    ASSERT_TRUE(w->isEnabled()) << "control " << id << " is disabled";
    QTest::mouseClick(w, Qt::LeftButton);
  }
  static void type(HWND dialog, int id, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(item(dialog, id));
    ASSERT_NE(edit, nullptr) << "edit " << id;
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, QString::fromUtf8(text.c_str()));
  }
  // Clicks the list's first item whose text starts with the prefix.
  static void pick(HWND dialog, int id, const std::string& prefix) {
    auto* list = qobject_cast<QListWidget*>(item(dialog, id));
    ASSERT_NE(list, nullptr) << "list " << id;
    const QString wanted = QString::fromUtf8(prefix.c_str());
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->text().startsWith(wanted)) {
        // What a click on the item does: it becomes the current, selected one.
        list->setCurrentRow(i);
        return;
      }
    }
    FAIL() << "no item starting with " << prefix << " in list " << id;
  }
  // Double-clicks the list's item with that text (a folder of the open dialog's folder list).
  static void open(HWND dialog, int id, const std::string& text) {
    auto* list = qobject_cast<QListWidget*>(item(dialog, id));
    ASSERT_NE(list, nullptr) << "list " << id;
    const auto found = list->findItems(QString::fromUtf8(text.c_str()), Qt::MatchFixedString);
    ASSERT_FALSE(found.isEmpty()) << "no " << text << " in list " << id;
    list->setCurrentItem(found[0]);
    emit list->itemDoubleClicked(found[0]);
  }
  static std::vector<std::string> texts(HWND dialog, int id) {
    std::vector<std::string> out;
    auto* list = qobject_cast<QListWidget*>(item(dialog, id));
    if (list == nullptr) return out;
    for (int i = 0; i < list->count(); ++i)
      out.push_back(pallux::base::wideToAnsi(list->item(i)->text().toStdU16String()));
    return out;
  }
  static std::string text(HWND dialog, int id) {
    char buffer[1024] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
  }

 private:
  struct Step {
    std::string caption;
    Action action;
  };

  static HWND activeDialog() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) w = QApplication::activeWindow();
    HWND h = w != nullptr ? pallux::ui::windowOfWidget(w) : nullptr;
    return h != nullptr ? h : GetActiveWindow();
  }

  void schedule() {
    QTimer::singleShot(10, &context_, [this] { poll(); });
  }

  void poll() {
    if (steps_.empty()) return;
    if (++polls_ > 1000) {
      ADD_FAILURE() << "timed out waiting for " << steps_.front().caption;
      steps_.clear();
      // Close whatever is open so the test can end.
      if (HWND h = activeDialog()) PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    HWND dialog = activeDialog();
    char caption[256] = {};
    if (dialog != nullptr) GetWindowTextA(dialog, caption, sizeof caption);
    if (dialog == nullptr || steps_.front().caption != caption || !IsWindowVisible(dialog)) {
      schedule();
      return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    polls_ = 0;
    schedule();
    step.action(dialog);
  }

  std::deque<Step> steps_;
  int polls_ = 0;
  QObject context_;  // ends the pending polls with the user
};

}  // namespace pallux::installers::testing
