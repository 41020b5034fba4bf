// The rules of the options dialog (COptionsDlg), without the dialog: its six
// pages as tables of controls bound to AppSettings keys, what each page
// shows when it opens, the enable and tick rules of the alarm page, the
// read-back in its order with the page that refuses, the restart notices,
// the sound tests and the log folder's path rule. Number ranges are those
// AppSettings clamps to at load (IntKeyRanges), so a value the dialog
// accepts is the value the next start reads. Texts are UTF-8.
// UI thread (the settings are the program's).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AlarmModule.h"
#include "foundation/AppSettings.h"

namespace corvane {

inline constexpr const char* kOptionsTitle = "选项设置";
inline constexpr const char* kIconSizeRestart = "您必须重启 Corvane 才能使配置生效!";
inline constexpr const char* kSmsRestart = "选择了短信告警，需要重新起动 Corvane 才能生效!";

// Tabs in order; read back in kReadBackOrder.
enum class OptionsPage { kRoute, kPing, kSnmp, kAlarm, kRecord, kSystem };
inline constexpr OptionsPage kOptionsTabs[] = {OptionsPage::kRoute, OptionsPage::kPing,   OptionsPage::kSnmp,
                                               OptionsPage::kAlarm, OptionsPage::kRecord, OptionsPage::kSystem};
inline constexpr OptionsPage kReadBackOrder[] = {OptionsPage::kPing,   OptionsPage::kRoute,  OptionsPage::kSnmp,
                                                 OptionsPage::kSystem, OptionsPage::kRecord, OptionsPage::kAlarm};
const char* OptionsTabText(OptionsPage page);
const char* OptionsGroupText(OptionsPage page);  // the page's group box

enum class ControlKind { kNumber, kCheck, kText, kSoundFile };
struct OptionsControl {
  ControlKind kind;
  const char* key;     // the Config.ini key it edits
  const char* label;   // before the box, or the check box's text
  const char* unit;    // after the box ("" none)
};
// The page's controls in their order. The system page's icon-size radios
// and the alarm page's AlertType boxes are extra (IconRadio, AlertTypeBoxes).
const std::vector<OptionsControl>& OptionsControls(OptionsPage page);

// The range a number box keeps (the load's range of its key).
struct KeyRange {
  int low;
  int high;
};
KeyRange RangeOfKey(std::string_view key);

// The boxes of all pages: number and text boxes by key, check boxes by key.
struct OptionsForm {
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> checks;
  int iconRadio = 0;     // 0 neither, 1 32x32, 2 48x48
  bool alertBoxes[4]{};  // 提示框, 日志, 短信, 邮件
};
inline constexpr const char* kAlertTypeTexts[4] = {"提示框", "日志", "短信", "邮件"};
inline constexpr int kAlertTypeBits[4] = {8, 4, 1, 2};

OptionsForm OpenOptions(const AppSettings& settings);

// "发生告警事件时告警" enables these four; "网络恢复时告警" stays enabled.
bool IsAlarmBoxEnabled(const OptionsForm& form, std::string_view key);
// A click on an alarm-page check box, after its new tick is in `form`:
// ticking slow or lost ticks net-out; unticking net-out unticks both.
void ApplyAlarmTickRule(OptionsForm& form, std::string_view key);

struct OptionsOutcome {
  bool ok = false;
  OptionsPage page = OptionsPage::kRoute;  // the refusing page
  std::string focusKey;                    // its box
  std::string message;                     // the framework's message
  std::vector<std::string> notices;        // restart notices, in order (caption "提示")
};
// OK: the pages write into `settings` in read-back order; a refusing page
// stores nothing and ends it (the pages before it have written). The
// caller saves the settings and closes only when ok.
OptionsOutcome OptionsOk(const OptionsForm& form, AppSettings& settings);

// "播放" of a sound row (0..4, table order) with the box's text.
AlarmCall SoundTestCall(int row, const std::string& soundPath);
inline constexpr const char* kSoundFileFilter =
    "Mid Files(*.mid)|*.mid|Wav Files(*.wav)|*.wav|Wma Files(*.wma)|*.wma|Mp3 Files(*.mp3)|*.mp3|all Files(*.*)|*.*|";

// The folder chooser's rule: an absolute path of at most 259 characters
// with no empty component and no NUL.
enum class FolderCheck { kInvalid, kMissing, kExists };
FolderCheck CheckFolderPath(std::string_view path);
std::string FolderInvalidMessage(std::string_view path);
std::string FolderMissingQuestion(std::string_view path);
std::string FolderNotCreatedMessage(std::string_view path);
// Creates every missing folder of `path`; false when one cannot be made.
bool CreateFolderPath(const std::string& path);

}  // namespace corvane
