/*
 * Builds the options dialog from tables of controls and carries values between its widgets and the
 * settings. The constructor makes the pages first, which registers each box under its key, and
 * then loads one form into them. Form gathers the widgets back into the same structure, and both
 * the ticks on the alarm page and OK work on that copy. OK passes it to OptionsOk, shows the
 * notices, and then either leads the user to the refused box or saves and closes.
 */
#include "dialogs/ui/OptionsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/ui/FolderChooser.h"
#include "dialogs/ui/QtText.h"
#include "map/ui/view/ViewPrompts.h"

namespace corvane {
namespace {

// The result serves as a tab index because the constructor adds the tabs in the order of
// kOptionsTabs; a page that is not in the table gives the first tab.
int TabIndex(OptionsPage page) {
  for (int i = 0; i < 6; ++i)
    if (kOptionsTabs[i] == page) return i;
  return 0;
}

}  // namespace

COptionsDlg::COptionsDlg(AppSettings& settings, AlarmModule* alarms, QWidget* parent)
    : QDialog(parent), settings_(settings), alarms_(alarms) {
  setObjectName("OptionsDlg");
  setWindowTitle(QString::fromUtf8(kOptionsTitle));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tabs");
  // This loop must finish before the form is loaded: MakePage fills edits_ and checks_, and only
  // the system and alarm pages set the radio buttons and alertBoxes_, which are null until then.
  for (OptionsPage page : kOptionsTabs)
    tabs_->addTab(MakePage(page), QString::fromUtf8(OptionsTabText(page)));
  tabs_->setCurrentIndex(0);

  const OptionsForm form = OpenOptions(settings_);
  // at() throws for a missing key, so OpenOptions has to supply a value for every key the pages
  // registered.
  for (auto& [key, edit] : edits_) edit->setText(Q(form.texts.at(key)));
  for (auto& [key, box] : checks_) box->setChecked(form.checks.at(key));
  icon32_->setChecked(form.iconRadio == 1);
  icon48_->setChecked(form.iconRadio == 2);
  for (int i = 0; i < 4; ++i) alertBoxes_[i]->setChecked(form.alertBoxes[i]);
  // With a null key no tick rule runs; the call brings the enabled state of the alarm boxes in
  // line with the loaded ticks.
  UpdateAlarmBoxes(nullptr);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("确   定"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("取    消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  resize(580, 560);
}

QWidget* COptionsDlg::MakePage(OptionsPage page) {
  auto* widget = new QWidget(tabs_);
  auto* group = new QGroupBox(QString::fromUtf8(OptionsGroupText(page)), widget);
  auto* grid = new QGridLayout(group);
  int row = 0;
  int soundRow = 0;
  for (const OptionsControl& c : OptionsControls(page)) {
    const std::string key = c.key;
    if (c.kind == ControlKind::kCheck) {
      auto* box = new QCheckBox(QString::fromUtf8(c.label), group);
      box->setObjectName(c.key);
      checks_[key] = box;
      // setChecked does not emit clicked, so UpdateAlarmBoxes can change ticks without calling
      // itself again. The lambda keeps the bare key pointer, whose text must therefore outlive the
      // dialog.
      if (page == OptionsPage::kAlarm)
        connect(box, &QCheckBox::clicked, this, [this, k = c.key] { UpdateAlarmBoxes(k); });
      grid->addWidget(box, row++, 0, 1, 4);
      continue;
    }
    auto* edit = new QLineEdit(group);
    edit->setObjectName(c.key);
    edits_[key] = edit;
    grid->addWidget(new QLabel(QString::fromUtf8(c.label), group), row, 0);
    grid->addWidget(edit, row, 1);
    if (c.kind == ControlKind::kNumber) {
      edit->setMaximumWidth(90);
      grid->addWidget(new QLabel(QString::fromUtf8(c.unit), group), row, 2);
    } else if (c.kind == ControlKind::kText) {
      auto* browse = new QPushButton(QStringLiteral("浏览"), group);
      connect(browse, &QPushButton::clicked, this, [this, edit] {
        // Browsing starts from the log folder in the settings, not from the text in the box; an
        // empty result leaves the box as it was.
        const QString chosen = ChooseFolder(this, Q(settings_.LogFolder()));
        if (!chosen.isEmpty()) edit->setText(chosen);
      });
      grid->addWidget(browse, row, 2);
    } else {
      auto* browse = new QPushButton(QStringLiteral("浏览"), group);
      connect(browse, &QPushButton::clicked, this, [this, edit] {
        const QString chosen = Prompts().openFile(this, QtFilter(kSoundFileFilter), edit->text());
        if (!chosen.isEmpty()) edit->setText(chosen);
      });
      auto* play = new QPushButton(QStringLiteral("播放"), group);
      play->setObjectName(QStringLiteral("play%1").arg(soundRow));
      // The row number is captured by value, since soundRow moves on for the next sound box. The
      // text is read at the click, so a file can be tried before it is saved.
      connect(play, &QPushButton::clicked, this, [this, edit, r = soundRow] {
        if (alarms_ != nullptr) alarms_->Alarm(SoundTestCall(r, U(edit->text())));
      });
      ++soundRow;
      grid->addWidget(browse, row, 2);
      grid->addWidget(play, row, 3);
    }
    ++row;
  }
  if (page == OptionsPage::kSystem) {
    icon32_ = new QRadioButton(QStringLiteral("使用32×32图标"), group);
    icon32_->setObjectName("icon32");
    icon48_ = new QRadioButton(QStringLiteral("使用48×48图标"), group);
    icon48_->setObjectName("icon48");
    // Neither may be selected (an icon size other than 32 and 48).
    connect(icon32_, &QRadioButton::clicked, icon48_, [this] { icon48_->setChecked(false); });
    connect(icon48_, &QRadioButton::clicked, icon32_, [this] { icon32_->setChecked(false); });
    // Qt refuses to uncheck the selected button of an auto-exclusive set, so exclusiveness is
    // turned off and the two handlers above keep at most one button ticked.
    icon32_->setAutoExclusive(false);
    icon48_->setAutoExclusive(false);
    grid->addWidget(icon32_, row, 0);
    grid->addWidget(icon48_, row++, 1);
  }
  if (page == OptionsPage::kAlarm) {
    auto* types = new QGroupBox(QStringLiteral("告警类型"), group);
    auto* typeRow = new QHBoxLayout(types);
    for (int i = 0; i < 4; ++i) {
      alertBoxes_[i] = new QCheckBox(QString::fromUtf8(kAlertTypeTexts[i]), types);
      alertBoxes_[i]->setObjectName(QStringLiteral("alertType%1").arg(kAlertTypeBits[i]));
      typeRow->addWidget(alertBoxes_[i]);
    }
    grid->addWidget(types, row++, 0, 1, 4);
  }
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(widget);
  layout->addWidget(group);
  layout->addStretch();
  return widget;
}

OptionsForm COptionsDlg::Form() const {
  OptionsForm form;
  for (const auto& [key, edit] : edits_) form.texts[key] = U(edit->text());
  for (const auto& [key, box] : checks_) form.checks[key] = box->isChecked();
  // Same coding as in the constructor: 1 for the 32 button, 2 for the 48 button, 0 when neither is
  // ticked.
  form.iconRadio = icon32_->isChecked() ? 1 : icon48_->isChecked() ? 2 : 0;
  for (int i = 0; i < 4; ++i) form.alertBoxes[i] = alertBoxes_[i]->isChecked();
  return form;
}

// The clicked box already shows its new state when Form reads it, so the rule sees the ticks as
// the user left them. Its outcome is then written back to the check boxes of the alarm page only.
void COptionsDlg::UpdateAlarmBoxes(const char* clicked) {
  OptionsForm form = Form();
  if (clicked != nullptr) ApplyAlarmTickRule(form, clicked);
  for (const OptionsControl& c : OptionsControls(OptionsPage::kAlarm)) {
    if (c.kind != ControlKind::kCheck) continue;
    QCheckBox* box = checks_.at(c.key);
    box->setChecked(form.checks[c.key]);
    box->setEnabled(IsAlarmBoxEnabled(form, c.key));
  }
}

void COptionsDlg::accept() {
  const OptionsOutcome out = OptionsOk(Form(), settings_);
  // Notices appear even when the form is refused, ahead of the refusal message.
  for (const std::string& notice : out.notices) Prompts().information(this, Q(notice));
  if (!out.ok) {
    tabs_->setCurrentIndex(TabIndex(out.page));
    Prompts().warning(this, Q(out.message));
    // A refusal may name a key without a line edit, and then only the page is shown. The focus is
    // set after the message box has closed, so that the box cannot take it away.
    if (QLineEdit* edit = edits_.count(out.focusKey) ? edits_.at(out.focusKey) : nullptr) {
      edit->selectAll();
      edit->setFocus();
    }
    return;
  }
  // A failed save only warns; the dialog still closes as accepted.
  if (!settings_.SaveSettings())
    Prompts().warning(this, QStringLiteral("保存配置文件失败: ") + Q(settings_.ConfigPath()));
  QDialog::accept();
}

}  // namespace corvane
