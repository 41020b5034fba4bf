/*
 * Takes alarms from any thread, hands window and sound work to a presenter and leaves the log, SMS
 * and mail to one worker thread. Post calls the presenter and fills the queue under mutex_. Run
 * takes requests off in order and passes them to Handle with the lock released, so a slow disk or
 * library does not hold up Post. Create finishes its settings before it sets running_ and starts
 * the worker. Close refuses new posts, lets the worker empty the queue, then destroys the
 * presenter and unloads Kestrel.
 */
#include "tocsin/TocsinModule.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/GbkCodec.h"
#include "foundation/Log.h"
#include "tocsin/AlarmKind.h"
#include "foundation/PrivateFiles.h"
#include "foundation/ProfileFile.h"

namespace corvane::tocsin {

namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string CurrentFolder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string("./") : WithSlash(cwd.string());
}

// [Log] LogPath made absolute: backslashes read as '/', "Log/" when empty.
std::string LogFolderOf(const ProfileFile& profile, const std::string& folder) {
  // The result ends with '/', so a file name can be added directly. With the folder "/opt/app/",
  // "Data\Log" becomes "/opt/app/Data/Log/"; a path that starts with '/' does not get the folder
  // in front.
  std::string path = profile.GetString("Log", "LogPath", "");
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) path = "Log/";
  path = WithSlash(path);
  return path.front() == '/' ? path : folder + path;
}

bool AppendFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take only part of the bytes, so the rest is offered again from done.
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  close(fd);
  return done == bytes.size();
}

}  // namespace

AlarmModule::~AlarmModule() {
  // At process exit without AlarmClose the presenter's widgets may outlive
  // the application object: leave them to the exit rather than delete them.
  {
    // With presenter_ released, the Close below still joins the worker and unloads Kestrel but
    // finds no presenter to destroy.
    std::lock_guard lock(mutex_);
    (void)presenter_.release();
  }
  Close();
}

void AlarmModule::Create(const std::string& kestrelName, const std::string& folder,
                         const PresenterFactory& makePresenter) {
  // A repeated Create first shuts down the earlier run; when nothing runs, Close returns at once.
  Close();
  folder_ = folder.empty() ? CurrentFolder() : WithSlash(folder);
  const ProfileFile profile = ProfileFile::Load(folder_ + "Config.ini");
  logFolder_ = LogFolderOf(profile, folder_);
  std::error_code ec;
  std::filesystem::create_directories(logFolder_, ec);

  LogConfig log;
  log.debug = profile.GetInt("Log", "Debug", 0);
  log.logLevel = profile.GetInt("Log", "LogLevel", 3);
  log.logFileMaxSize = profile.GetInt("Log", "LogFileMaxSize", 10240000);
  log.logFolder = logFolder_;
  log.prefix = "tcs";
  SetLogConfig(log);

  kestrel_.Load(kestrelName, folder_);
  std::unique_ptr<AlarmPresenter> presenter = makePresenter ? makePresenter(folder_) : nullptr;
  {
    std::lock_guard lock(mutex_);
    presenter_ = std::move(presenter);
    running_ = true;
  }
  // running_ must be true before the thread starts, because Run returns as soon as it finds the
  // queue empty and running_ false.
  worker_ = std::thread([this] { Run(); });
}

void AlarmModule::Close() {
  std::unique_ptr<AlarmPresenter> presenter;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    // Taken out under the lock, so no later Post can reach the presenter, but destroyed only after
    // the lock is released.
    presenter = std::move(presenter_);
  }
  wake_.notify_all();
  // Joined without holding mutex_, which the worker needs to empty the queue. Kestrel is unloaded
  // afterwards because the worker may call Send until it ends.
  if (worker_.joinable()) worker_.join();
  presenter.reset();
  kestrel_.Unload();
}

bool AlarmModule::IsCreated() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void AlarmModule::Post(AlarmRequest request) {
  std::lock_guard lock(mutex_);
  if (!running_) return;  // before AlarmCreate or after AlarmClose
  if (!request.acknowledgedAt.empty()) request.channels = kChannelLog;  // its log line only
  // An acknowledged request still carries its sound file, so without the acknowledgedAt test its
  // sound would be played again.
  if (presenter_ && request.acknowledgedAt.empty() && ((request.channels & kChannelWindow) != 0 || !request.soundFile.empty())) {
    presenter_->Present(request);
  }
  if ((request.channels & (kChannelLog | kChannelSms | kChannelMail)) != 0) {
    // With 4096 waiting, three more alarms give one warning and leave dropped_ at 3; the next one
    // that finds room logs that total and resets it.
    if (queue_.size() >= kMaxQueued) {
      // An alarm storm faster than the channels: drop rather than grow
      // without bound; said once per storm.
      if (dropped_++ == 0) MB_WARNING(false, "Tocsin: 告警队列已满 (%zu), 丢弃新的告警", kMaxQueued);
      return;
    }
    if (dropped_ != 0) {
      MB_WARNING(false, "Tocsin: 共丢弃 %zu 条告警", dropped_);
      dropped_ = 0;
    }
    queue_.push_back(std::move(request));
    wake_.notify_one();
  }
}

void AlarmModule::ShowWindow() {
  std::lock_guard lock(mutex_);
  if (running_ && presenter_) presenter_->ShowWindow();
}

int AlarmModule::UnseenCount() const {
  std::lock_guard lock(mutex_);
  return running_ && presenter_ ? presenter_->UnseenCount() : 0;
}

void AlarmModule::Options() {
  if (kestrel_.HasOptions()) {
    kestrel_.Options();
  } else {
    MB_INFO(false, "Tocsin: 通知接口库未加载, 没有接口设置");
  }
}

int AlarmModule::IsNotify() const {
  // Before the first Create folder_ is empty, so the current directory stands in for it.
  const std::string folder = folder_.empty() ? CurrentFolder() : folder_;
  return ReadProfileInt(folder + "Config.ini", "Meshboard", "IsNotifyInterface", 1);
}

void AlarmModule::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !queue_.empty() || !running_; });
    if (queue_.empty()) return;  // stopped and drained
    AlarmRequest request = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Handle(request);
    lock.lock();
  }
}

void AlarmModule::Handle(const AlarmRequest& request) {
  if ((request.channels & kChannelLog) != 0) {
    const std::string path = AlarmLogPath();
    const std::string line = request.acknowledgedAt.empty()
                                 ? AlarmLogLine(request)
                                 : AcknowledgedLogLine(request, request.acknowledgedAt);
    // A failed append is logged and does not hold back the Kestrel messages below.
    if (!AppendFile(path, Utf8ToGbk(line))) {
      MB_SYSTEM(false, "Tocsin: 写告警日志失败: %s", path.c_str());
    }
  }
  for (const auto& [text, type] : KestrelMessages(request)) {
    if (!kestrel_.IsLoaded()) break;
    kestrel_.Send(Utf8ToGbk(text), type);
  }
}

AlarmModule& Module() {
  static AlarmModule module;
  return module;
}

}  // namespace corvane::tocsin
