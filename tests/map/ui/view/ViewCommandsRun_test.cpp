/*
 * Sends commands to a map view and checks what they change in the map, in the view and in the
 * messages to the user. A test first sets the rights mask and the answers that the fixture gives
 * to questions and file dialogs, then sends the command, then reads the map, the shown messages or
 * the echo log. Node commands act on the node picked by the last right click, so that click has to
 * come first. View commands need no click, but they depend on the modes that earlier commands
 * switched on.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QScrollBar>

#include "ViewFixture.h"

namespace corvane {
namespace {

using test::Centre;

class ViewCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { local = f.Start(); }
  // Picks the context node without choosing anything: the menu runner returns no action, so no
  // menu waits for input and the test sends the command itself through OnNodeCommand.
  void RightClick(QPoint p) {
    f.view->SetMenuRunner([](QMenu&, QPoint) { return nullptr; });
    f.Press(p, {}, Qt::RightButton);
    f.Release(p, {}, Qt::RightButton);
  }
  test::ViewFixture f;
  NodePtr local;
};

TEST_F(ViewCommandsTest, DeleteNodeAsksAndKeepsRightsLocksAndTheLocalNode) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  NodePtr b = f.Node("192.0.2.2", 300, 200);
  f.map().AddLink(a, b);
  RightClick(Centre(a));
  // Declining keeps all 3 nodes: the local one, a and b. The second delete comes without a new
  // right click, so a declined question must also leave the context node picked. Deleting a then
  // takes its link to b along.
  f.answerYes = false;
  f.view->OnNodeCommand(ID_NODE_DELETE);
  EXPECT_TRUE(f.Shown("?真的要删除该节点么？"));
  EXPECT_EQ(f.map().NodeCount(), 3u);
  f.answerYes = true;
  f.view->OnNodeCommand(ID_NODE_DELETE);
  EXPECT_EQ(f.map().NodeCount(), 2u);
  EXPECT_TRUE(f.map().Links().empty());

  test::EchoRecorder log;
  // A locked node is refused with the same log line as no node at all.
  b->bLocked = 1;
  RightClick(Centre(b));
  f.view->OnNodeCommand(ID_NODE_DELETE);
  EXPECT_EQ(f.map().NodeCount(), 2u);
  EXPECT_TRUE(log.Has("请先选择节点"));

  // Bits in the mask take rights away, and 0 denies nothing. The lock is lifted so that the
  // missing right is the only obstacle left, and the old messages are cleared so that the text
  // found below is new.
  f.settings->rightsMask = kDenyDeleteNode;
  b->bLocked = 0;
  f.shown.clear();
  RightClick(Centre(b));
  f.view->OnNodeCommand(ID_NODE_DELETE);
  EXPECT_TRUE(f.Shown("您没有删除节点的权限!"));
  EXPECT_EQ(f.map().NodeCount(), 2u);
}

TEST_F(ViewCommandsTest, PingNodeRefusesTheLocalNodeAndChecksAnother) {
  test::EchoRecorder log;
  RightClick(QPoint(600, 500));
  f.view->OnNodeCommand(ID_NODE_PING);
  EXPECT_TRUE(log.Has("请先选择节点"));
  NodePtr a = f.Node("127.0.0.2", 200, 200, "a");
  RightClick(Centre(a));
  f.view->OnNodeCommand(ID_NODE_PING);
  // The result comes in after the command has returned, so it is waited for. The busy flag is
  // waited for separately, so that the check has ended before the fixture is torn down.
  ASSERT_TRUE(f.WaitFor([&] { return log.HasPrefix("Ping a(127.0.0.2) RTT: 5ms"); }));
  ASSERT_TRUE(f.WaitFor([&] { return f.engine().runFlags.checkBusy == 0; }));
}

TEST_F(ViewCommandsTest, DeleteLinksOfTheContextNode) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  NodePtr b = f.Node("192.0.2.2", 300, 200);
  // Node a is the first end of one link and the second end of the other, so links must be found
  // from both ends.
  f.map().AddLink(a, b);
  f.map().AddLink(local, a);
  RightClick(Centre(a));
  f.view->OnNodeCommand(ID_NODE_DELETE_LINKS);
  EXPECT_TRUE(f.map().Links().empty());
}

TEST_F(ViewCommandsTest, TopologyAndPathCommands) {
  EXPECT_TRUE(f.map().ShowTopology());
  EXPECT_FALSE(f.view->IsCommandEnabled(ID_SHOW_TOPOLOGY));
  f.view->OnCommand(ID_HIDE_TOPOLOGY);
  EXPECT_FALSE(f.map().ShowTopology());
  f.view->OnCommand(ID_HIDE_TOPOLOGY);  // disabled now: nothing happens
  f.view->OnCommand(ID_SHOW_TOPOLOGY);
  EXPECT_TRUE(f.map().ShowTopology());

  f.settings->rightsMask = kDenyDrawTopology;
  f.view->OnCommand(ID_DRAW_TOPOLOGY);
  EXPECT_FALSE(f.map().TopologyMode());
  EXPECT_FALSE(f.view->HasModeCursor());
  f.settings->rightsMask = 0;

  f.view->OnCommand(ID_HISTORY_PATH);
  EXPECT_TRUE(f.map().ShowHistory());
  EXPECT_FALSE(f.view->IsCommandEnabled(ID_PRESET_DONE));
  // Starting a preset path switches the history display off. While the preset mode lasts, drawing
  // a topology is disabled and the end-mode button is enabled; that button then leaves the mode.
  f.view->OnCommand(ID_PRESET_PATH);
  EXPECT_FALSE(f.map().ShowHistory());
  EXPECT_FALSE(f.view->IsCommandEnabled(ID_DRAW_TOPOLOGY));
  EXPECT_TRUE(f.view->IsCommandEnabled(ID_TB_END_MODE));
  f.view->OnCommand(ID_TB_END_MODE);
  EXPECT_FALSE(f.view->PresetMode());
}

TEST_F(ViewCommandsTest, BackgroundCommands) {
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::yellow);
  const QString outside = f.dir.path() + "/elsewhere.jpg";
  ASSERT_TRUE(picture.save(outside, "jpeg"));

  f.settings->rightsMask = kDenyModifyNode;
  // The dialog would deliver a valid picture, so only the missing right can keep the background
  // empty.
  f.openAnswer = outside.toStdString();
  f.view->OnCommand(ID_LOAD_BACKGROUND);
  EXPECT_TRUE(f.Shown("您没有修改节点的权限，所作的修改将不会生效!"));
  EXPECT_TRUE(f.map().Background().empty());
  f.settings->rightsMask = 0;

  test::EchoRecorder log;
  f.view->OnCommand(ID_TB_LOAD_BACKGROUND);
  // The map must refer to the file under bg/ in its own folder, not to the place the user picked
  // it from.
  const std::string target = f.folder + "bg/elsewhere.jpg";
  EXPECT_EQ(f.map().Background(), target);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(target)));
  EXPECT_EQ(f.view->Background().size(), QSize(300, 200));
  EXPECT_TRUE(log.Has("加载背景图片成功: " + target));

  // A file already in bg/ is used where it lies.
  f.openAnswer = target;
  f.view->OnCommand(ID_LOAD_BACKGROUND);
  EXPECT_EQ(f.map().Background(), target);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(target)));
  EXPECT_FALSE(f.view->Background().isNull());

  // Blanking loads the (now empty) background as every background command does.
  f.view->OnCommand(ID_BLANK_BACKGROUND);
  ASSERT_FALSE(log.Texts().empty());
  EXPECT_EQ(log.Texts().back(), "背景文件为空");
  EXPECT_TRUE(f.map().Background().empty());
  EXPECT_TRUE(f.view->Background().isNull());
  EXPECT_FALSE(f.view->LoadBackground());
  EXPECT_TRUE(log.Has("背景文件为空"));

  // A background that is not a picture: logged, the map goes on without one.
  QFile text(QString::fromStdString(f.folder + "bg/notes.jpg"));
  // The file exists and has a picture's extension, so the load can fail only on its content.
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no picture");
  text.close();
  f.map().SetBackground(f.folder + "bg/notes.jpg");
  EXPECT_FALSE(f.view->LoadBackground());
  EXPECT_TRUE(log.Has("加载背景图片失败: " + f.folder + "bg/notes.jpg"));
  EXPECT_TRUE(f.view->Background().isNull());
}

TEST_F(ViewCommandsTest, SaveAsPictureAppendsBmpAndTellsTheOutcome) {
  f.Node("192.0.2.1", 200, 200);
  f.saveAnswer = f.folder + "map";
  f.view->OnCommand(ID_SAVE_PICTURE);
  EXPECT_TRUE(f.Shown("图片保存到: " + f.folder + "map.bmp"));
  EXPECT_FALSE(QImage(QString::fromStdString(f.folder + "map.bmp")).isNull());
  // The folder does not exist, so the file cannot be written, and the user must be told so.
  f.saveAnswer = f.folder + "no/such/folder/map.BMP";
  f.view->OnCommand(ID_SAVE_PICTURE);
  EXPECT_TRUE(f.Shown("!保存图片失败."));
}

TEST_F(ViewCommandsTest, ThePictureDoesNotDependOnTheScrollPosition) {
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::yellow);
  ASSERT_TRUE(picture.save(QString::fromStdString(f.folder + "bg.bmp"), "bmp"));
  f.map().SetBackground(f.folder + "bg.bmp");
  ASSERT_TRUE(f.view->LoadBackground());
  f.Node("192.0.2.1", 200, 150);
  f.Node("192.0.2.2", 900, 700);
  ASSERT_TRUE(f.view->SaveMapPictureTo(f.folder + "a.bmp"));
  // A scroll bar clamps a value to its range, so these calls move the view only if the map reaches
  // beyond the viewport. The two files must then match byte for byte.
  f.view->horizontalScrollBar()->setValue(60);
  f.view->verticalScrollBar()->setValue(30);
  ASSERT_TRUE(f.view->SaveMapPictureTo(f.folder + "b.bmp"));
  QFile a(QString::fromStdString(f.folder + "a.bmp")), b(QString::fromStdString(f.folder + "b.bmp"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
}

}  // namespace
}  // namespace corvane
