// Sounds through a player program: one sound at a time, each asynchronous sound on a thread of
// its own that waits for (and, to loop, restarts) the player until it ends or is stopped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/system/sound.h"

// Turns a Windows sound call into a message beep or a run of an external player process. The
// exported functions bring the name to UTF-16 for playSound, which sorts out flags, aliases and
// missing files and hands a SoundRequest to play. From there it goes to the function set by
// setSoundPlayer or, when that is empty, to realPlay. The asynchronous sound lives in current(),
// whose pointer playbackMutex guards, while the Playback's own mutex guards its pid. stopCurrent
// takes these two locks one after the other and holds neither while it joins the thread.
extern char** environ;

namespace pallux::ui {
namespace {

std::mutex& seamMutex() {
  static std::mutex mutex;
  return mutex;
}
SoundPlayer& player() {
  static SoundPlayer p;
  return p;
}

void debugLine(const std::string& text) {
  OutputDebugStringA((text + "\n").c_str());
}

// The first player program on the search path.
std::string findPlayer() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // The name is the outer loop, so an aplay in the last folder still wins over a paplay in the
  // first.
  for (const char* name : {"aplay", "paplay"}) {
    std::size_t start = 0;
    // With "/usr/bin:/bin" (13 characters) start goes 0, 9, 14 and the loop ends; an empty entry
    // gives end == start and is skipped.
    while (start <= folders.size()) {
      std::size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      std::filesystem::path candidate =
          std::filesystem::path(folders.substr(start, end - start)) / name;
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
  }
  return {};
}

pid_t spawnPlayer(const std::string& program, const std::string& file) {
  std::vector<std::string> args = {program};
  if (std::filesystem::path(program).filename() == "aplay") args.push_back("-q");
  // Ends the options, so a file name that begins with a dash is not read as one.
  args.push_back("--");
  args.push_back(file);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number; a nonzero rc means there is no child to wait for.
  return rc == 0 ? pid : -1;
}

// Reaps the player and gives its exit code, or -1 when a signal ended it or the wait failed.
int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sound that plays asynchronously now.
struct Playback {
  // Atomic because the thread's loop reads it without taking the mutex.
  std::atomic<bool> stop{false};
  std::mutex mutex;
  pid_t pid = -1;  // the running player, -1 between runs
  std::thread thread;
};

std::mutex& playbackMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<Playback>& current() {
  static std::shared_ptr<Playback> playback;
  return playback;
}

// Moves the playback out under the lock, so the slot is empty at once and soundPlaying need not
// wait for the join.
void stopCurrent() {
  std::shared_ptr<Playback> playback;
  {
    std::lock_guard lock(playbackMutex());
    playback = std::move(current());
  }
  if (playback == nullptr) return;
  // Set before the signal: runOnce then takes the killed player for a stop, not a failure, and a
  // looping thread does not start another run.
  playback->stop = true;
  {
    std::lock_guard lock(playback->mutex);
    if (playback->pid > 0) ::kill(playback->pid, SIGTERM);
  }
  // Joined with playback->mutex released, because runOnce needs that mutex to clear the pid before
  // the thread can end.
  if (playback->thread.joinable()) playback->thread.join();
}

// One run of the player; false (with a debugger line) when it could not play.
bool runOnce(const std::string& program, const std::string& file, Playback* playback) {
  pid_t pid = spawnPlayer(program, file);
  if (pid < 0) {
    debugLine("sndPlaySound: cannot start " + program);
    return false;
  }
  // A synchronous run passes null: its pid is not published, so soundPlaying does not report it.
  if (playback != nullptr) {
    std::lock_guard lock(playback->mutex);
    playback->pid = pid;
  }
  int code = waitFor(pid);
  if (playback != nullptr) {
    std::lock_guard lock(playback->mutex);
    playback->pid = -1;
    // SIGTERM makes waitFor return -1, which would otherwise be logged as a file that could not
    // play.
    if (playback->stop) return true;
  }
  if (code != 0) {
    debugLine("sndPlaySound: " + program + " could not play \"" + file +
              "\" (no sound device, or not a wave file)");
    return false;
  }
  return true;
}

bool realPlay(const SoundRequest& request) {
  // Comes before every check, so the old sound ends even if the new one cannot start; an empty
  // file name asks for nothing more.
  stopCurrent();
  if (request.file.empty()) return true;
  std::string program = findPlayer();
  if (program.empty()) {
    debugLine("sndPlaySound: no sound player (aplay or paplay) is installed; \"" + request.file +
              "\" is not played");
    return false;
  }
  // aplay plays on the machine's own sound cards: without any, say so plainly.
  std::error_code ec;
  // With the error code overload a missing or unreadable /dev/snd gives the end iterator too, so
  // it counts as empty.
  if (std::filesystem::path(program).filename() == "aplay" &&
      std::filesystem::directory_iterator("/dev/snd", ec) ==
          std::filesystem::directory_iterator()) {
    debugLine("sndPlaySound: no sound device (/dev/snd is empty); \"" + request.file +
              "\" is not played");
    return false;
  }
  if (!request.async) return runOnce(program, request.file, nullptr);
  auto playback = std::make_shared<Playback>();
  // The thread gets a plain pointer, since a shared one could leave it destroying its own
  // std::thread; stopCurrent keeps a reference until the join is done.
  Playback* raw = playback.get();
  bool loop = request.loop;
  std::string file = request.file;
  playback->thread = std::thread([raw, program, file, loop] {
    while (!raw->stop) {
      if (!runOnce(program, file, raw) || !loop) break;
    }
  });
  std::lock_guard lock(playbackMutex());
  current() = std::move(playback);
  // True means only that the thread was started; a player that fails later shows up just as a
  // debugger line.
  return true;
}

bool play(const SoundRequest& request) {
  SoundPlayer seam;
  {
    std::lock_guard lock(seamMutex());
    // Copied so that the call below runs without the lock; a player function may then call
    // setSoundPlayer itself.
    seam = player();
  }
  return seam ? seam(request) : realPlay(request);
}

// The system sounds and the beep each stands for.
struct Alias {
  const char16_t* name;
  UINT beep;
};
constexpr Alias kAliases[] = {
    {u"SystemAsterisk", MB_ICONASTERISK},
    {u"SystemDefault", MB_OK},
    {u"SystemExclamation", MB_ICONEXCLAMATION},
    {u"SystemHand", MB_ICONHAND},
    {u"SystemQuestion", MB_ICONQUESTION},
    {u"SystemStart", MB_OK},
    {u"SystemExit", MB_OK},
    {u".Default", MB_OK},
};

// Folds only a to z, by subtracting 32 (u'a' 97 becomes u'A' 65); other letters must match
// exactly.
bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

const Alias* findAlias(std::u16string_view name) {
  for (const auto& a : kAliases)
    if (equalNoCase(name, a.name)) return &a;
  return nullptr;
}

BOOL playSound(const char16_t* sound, DWORD flags) {
  if (sound == nullptr || (flags & SND_PURGE) != 0) {
    play(SoundRequest{});
    return TRUE;
  }
  // SND_RESOURCE has two bits, one of them SND_MEMORY, so it needs the comparison with the whole
  // value.
  if ((flags & SND_MEMORY) != 0 || (flags & SND_RESOURCE) == SND_RESOURCE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if ((flags & SND_NOSTOP) != 0 && soundPlaying()) return FALSE;
  std::u16string_view name(sound);
  // Without SND_FILENAME an alias wins over a file of the same name. An unknown name goes on to
  // the file lookup unless SND_ALIAS rules that out.
  if ((flags & SND_FILENAME) == 0) {
    if (const Alias* alias = findAlias(name)) return MessageBeep(alias->beep);
    if ((flags & SND_ALIAS) != 0) {
      if ((flags & SND_NODEFAULT) == 0) MessageBeep(MB_OK);
      return FALSE;
    }
  }
  std::filesystem::path file = fs::toNativeW(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    debugLine("sndPlaySound: \"" + base::wideToAnsi(name) + "\" is not there");
    if ((flags & SND_NODEFAULT) == 0) MessageBeep(MB_OK);
    return FALSE;
  }
  SoundRequest request;
  request.file = file.string();
  request.async = (flags & SND_ASYNC) != 0;
  // Looping needs the thread that stopCurrent can end, so SND_LOOP without SND_ASYNC plays once.
  request.loop = request.async && (flags & SND_LOOP) != 0;
  return play(request) ? TRUE : FALSE;
}

}  // namespace

void setSoundPlayer(SoundPlayer p) {
  std::lock_guard lock(seamMutex());
  player() = std::move(p);
}

bool soundPlaying() {
  std::shared_ptr<Playback> playback;
  {
    std::lock_guard lock(playbackMutex());
    playback = current();
  }
  if (playback == nullptr) return false;
  std::lock_guard lock(playback->mutex);
  return playback->pid > 0;
}

}  // namespace pallux::ui

BOOL WINAPI sndPlaySoundW(LPCWSTR sound, UINT flags) {
  try {
    // Both bits are cleared, so playSound tries the name as an alias and then as a file.
    // Exceptions stop here and become a FALSE result with a last error.
    return pallux::ui::playSound(sound, flags & ~(SND_ALIAS | SND_FILENAME));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI sndPlaySoundA(LPCSTR sound, UINT flags) {
  // Null is the request to stop, so it is passed on before the conversion, which needs a real
  // string.
  if (sound == nullptr) return sndPlaySoundW(nullptr, flags);
  try {
    std::u16string wide = pallux::base::ansiToWide(sound);
    return sndPlaySoundW(wide.c_str(), flags);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  try {
    return pallux::ui::playSound(sound, flags);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) {
  if (sound == nullptr) return PlaySoundW(nullptr, module, flags);
  try {
    std::u16string wide = pallux::base::ansiToWide(sound);
    return PlaySoundW(wide.c_str(), module, flags);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
