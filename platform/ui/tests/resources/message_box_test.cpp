// Message boxes answered through their seam and shown for real; beeps; sounds through the player
// seam and through the real player.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/base/lasterror.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/system/sound.h"
#include "platform/ui/tests/resources/qt_support.h"
#include "tests/support/temp_root.h"

namespace {

using pallux::ui::MessageBoxRequest;

// The answerer, the beep listener and the code page are process-wide and outlive a test. The
// lambdas installed here hold references to test locals, so they must be removed before the next
// test runs, and code page 932 from one test must not leak into another.
class MessageBoxTest : public ::testing::Test {
 protected:
  void TearDown() override {
    pallux::ui::setMessageBoxAnswerer(nullptr);
    pallux::ui::setBeepListener(nullptr);
    pallux::base::setAnsiCodePage(1252);
  }
};

TEST_F(MessageBoxTest, TheSeamSeesEveryBoxAndAnswersIt) {
  std::vector<MessageBoxRequest> seen;
  // Masking with MB_TYPEMASK drops the icon and default-button bits, so MB_YESNOCANCEL |
  // MB_ICONQUESTION | MB_DEFBUTTON2 still counts as a Yes/No/Cancel box and gets IDNO.
  pallux::ui::setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
    seen.push_back(r);
    return (r.type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDNO : IDOK;
  });
  // No window stands behind this handle; the seam hands it through and the test only compares it.
  HWND owner = reinterpret_cast<HWND>(0x1234);
  // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
  // and the "e" of "er" is one.
  EXPECT_EQ(MessageBoxA(owner,
                        "Impossible de cr\xE9"
                        "er le fichier - C:\\X",
                        "Statwatch", MB_OK | MB_ICONEXCLAMATION),
            IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"現在の内容を保存しますか？", u"キンデロ",
                        MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDNO);
  // Under code page 932 the four bytes below are two double-byte characters, 印刷. The box also has
  // a null caption, which reaches the seam as "Erreur".
  pallux::base::setAnsiCodePage(932);
  EXPECT_EQ(MessageBoxA(nullptr, "\x88\xF3\x8D\xFC", nullptr, MB_OK | MB_ICONHAND), IDOK);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].owner, owner);
  EXPECT_EQ(seen[0].text, u"Impossible de créer le fichier - C:\\X");
  EXPECT_EQ(seen[0].caption, u"Statwatch");
  EXPECT_EQ(seen[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(seen[1].text, u"現在の内容を保存しますか？");
  EXPECT_EQ(seen[1].type, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(seen[2].text, u"印刷");
  EXPECT_EQ(seen[2].caption, u"Erreur");

  // A button set that does not exist never reaches the seam.
  SetLastError(0);
  // The button sets run from 0 to 6 (MB_CANCELTRYCONTINUE), so 7 is the first value past them. The
  // last error was zeroed just before, so the code read afterwards comes from this call.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 7), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(seen.size(), 3u);
}

// The real box, offscreen: its icon, its buttons in order, the default one, and the key a user
// presses to close it.
TEST_F(MessageBoxTest, RealBoxesClosedByTheKeyboard) {
  struct Case {
    const char* what;
    UINT type;
    QMessageBox::Icon icon;
    // Listed in the order that defaultIndex counts in; the label check itself ignores order.
    std::vector<QString> buttons;
    int defaultIndex;
    int key;
    int result;
  };
  // Two rows need care. MB_YESNO has no cancel button, so Escape leaves the box open and IDYES
  // comes from the fallback click in the callback. MB_DEFBUTTON4 asks for index 3 of three
  // buttons, so the default returns to index 0 and Enter gives IDCANCEL.
  const Case cases[] = {
      {"OK, Enter",
       MB_OK | MB_ICONASTERISK,
       QMessageBox::Information,
       {"OK"},
       0,
       Qt::Key_Return,
       IDOK},
      {"OK, Escape", MB_OK, QMessageBox::NoIcon, {"OK"}, 0, Qt::Key_Escape, IDOK},
      {"OK Cancel, Escape",
       MB_OKCANCEL | MB_ICONHAND,
       QMessageBox::Critical,
       {"OK", "Cancel"},
       0,
       Qt::Key_Escape,
       IDCANCEL},
      {"Yes No Cancel, second by default",
       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
       QMessageBox::Question,
       {"&Yes", "&No", "Cancel"},
       1,
       Qt::Key_Return,
       IDNO},
      {"Yes No, Escape does nothing, then Enter",
       MB_YESNO | MB_ICONEXCLAMATION,
       QMessageBox::Warning,
       {"&Yes", "&No"},
       0,
       Qt::Key_Escape,
       IDYES},
      {"Abort Retry Ignore, third",
       MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_SYSTEMMODAL,
       QMessageBox::NoIcon,
       {"Abort", "Retry", "Ignore"},
       2,
       Qt::Key_Return,
       IDIGNORE},
      {"Retry Cancel",
       MB_RETRYCANCEL | MB_TOPMOST | MB_SETFOREGROUND,
       QMessageBox::NoIcon,
       {"Retry", "Cancel"},
       0,
       Qt::Key_Return,
       IDRETRY},
      {"Cancel Try Continue, fourth falls back to the first",
       MB_CANCELTRYCONTINUE | MB_DEFBUTTON4,
       QMessageBox::NoIcon,
       {"Cancel", "&Try Again", "&Continue"},
       0,
       Qt::Key_Return,
       IDCANCEL},
  };
  for (const auto& c : cases) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<QString> buttons;
    // Stays -1, which no case expects, if the box has no default button or its label is not in the
    // list.
    int defaultIndex = -1;
    // This must be set up before MessageBoxW, which blocks in its own event loop until the box
    // closes. The callback runs inside that loop, so the locals it captures by reference are still
    // alive.
    pallux::testing::whenShown([] { return QApplication::activeModalWidget(); },
                               [&](QWidget* widget) {
                                 auto* box = qobject_cast<QMessageBox*>(widget);
                                 ASSERT_NE(box, nullptr);
                                 icon = box->icon();
                                 for (QAbstractButton* b : box->buttons())
                                   buttons.push_back(b->text());
                                 // Qt returns the buttons in an order that depends on its layout,
                                 // so both lists are sorted and only the set of labels is
                                 // compared.
                                 std::sort(buttons.begin(), buttons.end());
                                 for (std::size_t i = 0; i < c.buttons.size(); ++i) {
                                   // Turns the default button into its position in the case's
                                   // list: with "&Yes", "&No", "Cancel" and "&No" as default, the
                                   // result is 1.
                                   for (QAbstractButton* b : box->buttons())
                                     if (b == box->defaultButton() && b->text() == c.buttons[i])
                                       defaultIndex = static_cast<int>(i);
                                 }
                                 // The key goes to the focused child, as a real key press would,
                                 // or to the box itself if nothing has focus.
                                 pallux::testing::pressKey(
                                     box->focusWidget() ? box->focusWidget() : box, c.key);
                                 // The callback acts only once, so a box left open here would keep
                                 // MessageBoxW waiting forever.
                                 if (box->isVisible())
                                   box->defaultButton()->click();  // Escape did not close it
                               });
    int result = MessageBoxW(nullptr, u"Texte", u"Titre", c.type);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(icon, c.icon) << c.what;
    std::vector<QString> expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected) << c.what;
    EXPECT_EQ(defaultIndex, c.defaultIndex) << c.what;
  }
}

TEST_F(MessageBoxTest, ABoxBelongsToItsOwnersWindow) {
  std::vector<pallux::testing::RecordedMessage> log;
  HWND owner = pallux::testing::makeRecordingWindow(&log);
  QWidget* parent = nullptr;
  pallux::testing::whenShown([] { return QApplication::activeModalWidget(); },
                             [&](QWidget* box) {
                               // The parent is read while the box still exists; after MessageBoxA
                               // returns, only the pointer is compared.
                               parent = box->parentWidget();
                               pallux::testing::pressKey(box, Qt::Key_Escape);
                             });
  // The "c" of "spécifié" is written \x63 because a plain c is a hex digit and would be taken into
  // the \xE9 before it.
  EXPECT_EQ(MessageBoxA(owner, "Une imprimante porte d\xE9j\xE0 le nom sp\xE9\x63ifi\xE9.", nullptr,
                        MB_OK | MB_ICONEXCLAMATION),
            IDOK);
  EXPECT_EQ(parent, pallux::ui::widgetOf(owner));
  DestroyWindow(owner);
  // Runs the pending deleteLater calls now, since no event loop follows in this test to do it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MessageBoxTest, BeepsGoToTheListener) {
  std::vector<UINT> beeps;
  pallux::ui::setBeepListener([&](UINT type) { beeps.push_back(type); });
  // 0xFFFFFFFF must reach the listener unchanged, not mapped to another beep type.
  EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
  EXPECT_TRUE(MessageBeep(MB_ICONQUESTION));
  EXPECT_EQ(beeps, (std::vector<UINT>{0xFFFFFFFF, MB_ICONQUESTION}));
  pallux::ui::setBeepListener(nullptr);
  EXPECT_TRUE(MessageBeep(MB_OK)) << "the desktop's bell through Qt";
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pallux::ui::setBeepListener([this](UINT type) { beeps_.push_back(type); });
    pallux::fs::setDebugSink([this](std::string_view text) { debug_ += text; });
  }
  void TearDown() override {
    // The player seam goes first, so that the stop request on the next line reaches the real
    // player and ends any sound a failed test left running. The test's own player lambda refers to
    // locals that are already gone by now.
    pallux::ui::setSoundPlayer(nullptr);
    sndPlaySoundA(nullptr, 0);
    pallux::ui::setBeepListener(nullptr);
    pallux::fs::setDebugSink(nullptr);
  }

  std::string wave(const char* name) {
    std::filesystem::path path = root_.path() / name;
    writeWave(path);
    return path.string();
  }

  // A short mono 8 kHz tone.
  static void writeWave(const std::filesystem::path& path) {
    // 800 samples at 8000 a second last a tenth of a second, which keeps synchronous playback
    // short.
    std::vector<std::uint8_t> samples(800);
    // A square wave around 128, the silent level of 8-bit samples: eight samples at 96, then eight
    // at 160. A period of 16 samples gives 500 Hz.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 8) % 2 ? 160 : 96;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, so 800 samples give 836.
    u32(36 + static_cast<std::uint32_t>(samples.size()));
    out << "WAVEfmt ";
    // In order: chunk size 16, PCM, one channel, 8000 samples a second, 8000 bytes a second, 1
    // byte per frame, 8 bits per sample.
    u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    out << "data";
    u32(static_cast<std::uint32_t>(samples.size()));
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size()));
  }

  pallux::testing::TempRoot root_;
  std::vector<UINT> beeps_;
  std::string debug_;
};

TEST_F(SoundTest, RequestsReachThePlayerSeam) {
  std::vector<pallux::ui::SoundRequest> played;
  pallux::ui::setSoundPlayer([&](const pallux::ui::SoundRequest& r) {
    played.push_back(r);
    return true;
  });
  std::string file = wave("with spaces in name.wav");
  std::string missing = (root_.path() / "none.wav").string();
  struct Case {
    const char* what;
    // Deferred as a function so that the loop can clear both records before the call happens.
    std::function<BOOL()> call;
    BOOL result;
    std::vector<std::string> files;  // "" stands for a stop
    std::vector<UINT> beeps;
  };
  // An alias sounds through the beep listener and never reaches the player, and its name matches
  // in any case, as "systemhand" shows. A missing file returns FALSE even when the default beep
  // sounds in its place; SND_NODEFAULT silences that beep.
  const Case cases[] = {
      {"asynchronous, whole path with spaces",
       [&] { return sndPlaySoundA(file.c_str(), SND_ASYNC); },
       TRUE,
       {file},
       {}},
      {"synchronous", [&] { return sndPlaySoundA(file.c_str(), SND_SYNC); }, TRUE, {file}, {}},
      {"looping",
       [&] { return PlaySoundA(file.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_LOOP); },
       TRUE,
       {file},
       {}},
      {"stop", [&] { return sndPlaySoundA(nullptr, 0); }, TRUE, {""}, {}},
      {"missing file plays the default",
       [&] { return sndPlaySoundA(missing.c_str(), SND_ASYNC); },
       FALSE,
       {},
       {MB_OK}},
      {"missing file, no default",
       [&] { return sndPlaySoundA(missing.c_str(), SND_ASYNC | SND_NODEFAULT); },
       FALSE,
       {},
       {}},
      {"system alias",
       [&] { return PlaySoundW(u"SystemQuestion", nullptr, SND_ALIAS); },
       TRUE,
       {},
       {MB_ICONQUESTION}},
      {"alias without the flag",
       [&] { return sndPlaySoundW(u"systemhand", SND_ASYNC); },
       TRUE,
       {},
       {MB_ICONHAND}},
      {"memory images are not supported",
       [&] { return sndPlaySoundA("RIFF", SND_MEMORY | SND_NODEFAULT); },
       FALSE,
       {},
       {}},
  };
  for (const auto& c : cases) {
    played.clear();
    beeps_.clear();
    EXPECT_EQ(c.call(), c.result) << c.what;
    std::vector<std::string> files;
    for (const auto& r : played) files.push_back(r.file);
    EXPECT_EQ(files, c.files) << c.what;
    EXPECT_EQ(beeps_, c.beeps) << c.what;
  }
  played.clear();
  sndPlaySoundA(file.c_str(), SND_ASYNC | SND_LOOP);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(played[0].async);
  EXPECT_TRUE(played[0].loop);
  // The record is not cleared after the previous call, so this request lands at index 1.
  sndPlaySoundA(file.c_str(), SND_LOOP);
  EXPECT_FALSE(played[1].loop) << "a loop needs SND_ASYNC";
}

// The player is started with an argument vector: a path with blanks, quotes and shell signs
// reaches it as one argument. A stand-in player on the search path records what it gets.
TEST_F(SoundTest, PlayerGetsAnArgumentVector) {
  std::filesystem::path bin = root_.path() / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::path record = root_.path() / "args.txt";
  {
    // The inner block closes the script before it is run. The script appends one bracketed line
    // per argument, and calls sleep by its full path because PATH will hold only the bin
    // directory.
    std::ofstream script(bin / "paplay");
    script << "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> \"" << record.string()
           << "\"\n/bin/sleep 0.05\n";
  }
  std::filesystem::permissions(bin / "paplay", std::filesystem::perms::owner_all);
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", bin.c_str(), 1);
  std::string file = wave("a b 'c' $(touch pwned) ; x.wav");
  // SND_SYNC waits for the player to end, so the record is complete when it is read below.
  EXPECT_TRUE(sndPlaySoundA(file.c_str(), SND_SYNC));
  std::ifstream in(record);
  std::stringstream got;
  got << in.rdbuf();
  // Two arguments are expected: "--", which ends the options, and then the whole path unsplit.
  EXPECT_EQ(got.str(), "[--]\n[" + file + "]\n");
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "pwned"));

  // A loop restarts the player until it is stopped.
  EXPECT_TRUE(sndPlaySoundA(file.c_str(), SND_ASYNC | SND_LOOP));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The synchronous call already left one entry of got's size, so three times that size means the
  // loop ran the player at least twice. The deadline keeps a loop that never restarts from hanging
  // the test.
  while (std::filesystem::file_size(record) < 3 * got.str().size() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(std::filesystem::file_size(record), 3 * got.str().size());
  EXPECT_TRUE(sndPlaySoundA(nullptr, 0));
  EXPECT_FALSE(pallux::ui::soundPlaying());
  setenv("PATH", oldPath.c_str(), 1);
}

// The real player on a generated wave file: played where the machine has a sound device, else
// a clear line on the debugger output.
TEST_F(SoundTest, RealPlayer) {
  std::string file = wave("tone.wav");
  // This first call also probes the machine: if it fails, the reason must be on the debug output
  // and the rest is skipped.
  BOOL played = sndPlaySoundA(file.c_str(), SND_SYNC | SND_NODEFAULT);
  if (!played) {
    EXPECT_NE(debug_.find("sndPlaySound: "), std::string::npos);
    EXPECT_TRUE(debug_.find("no sound device") != std::string::npos ||
                debug_.find("no sound player") != std::string::npos)
        << debug_;
    GTEST_SKIP() << "no sound device or player here: " << debug_;
  }
  EXPECT_TRUE(sndPlaySoundA(file.c_str(), SND_ASYNC | SND_LOOP));
  // SND_NOSTOP makes the request fail instead of replacing the sound that is playing.
  EXPECT_FALSE(sndPlaySoundA(file.c_str(), SND_ASYNC | SND_NOSTOP)) << "a loop is playing";
  EXPECT_TRUE(sndPlaySoundA(nullptr, 0));
  EXPECT_FALSE(pallux::ui::soundPlaying());
}

}  // namespace
