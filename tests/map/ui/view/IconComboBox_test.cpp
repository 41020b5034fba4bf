/*
 * Checks which items an icon combo box accepts, how an item is found again by name, and how a box
 * is filled from a list of names. One box is built up step by step in the first test, so each
 * expected index depends on the adds accepted before it.
 */
#include "map/ui/view/IconComboBox.h"

#include <gtest/gtest.h>

#include "ViewFixture.h"

namespace corvane {
namespace {

class IconComboBoxTest : public ::testing::Test {
 protected:
  test::ViewFixture f;
};

TEST_F(IconComboBoxTest, ItemRules) {
  CLargeIconComboBox box;
  EXPECT_EQ(box.height(), 34);
  EXPECT_EQ(CSmallIconComboBox().height(), 18);
  const std::string icon = f.folder + "icon/默认.ico";
  EXPECT_EQ(box.SelectedResourceId(), 0);
  EXPECT_EQ(box.AddItem(0, "默认", icon), 0);
  EXPECT_EQ(box.AddItem(0, "路由器", icon), 1);
  // A refused item returns -1 and takes up no index: the next accepted add gets 2, and the count
  // ends at 3.
  EXPECT_EQ(box.AddItem(0, "missing", f.folder + "icon/none.ico"), -1);
  EXPECT_EQ(box.AddItem(171, "resource", ""), -1);  // no built-in icons
  // 21 Chinese characters are 42 GBK bytes; 32 are 64 bytes: refused.
  EXPECT_EQ(box.AddItem(0, QString(21, QChar(0x8DEF)), icon), 2);
  EXPECT_EQ(box.AddItem(0, QString(32, QChar(0x8DEF)), icon), -1);
  EXPECT_TRUE(f.Shown("Max string len must < 64"));
  EXPECT_EQ(box.count(), 3);
  EXPECT_EQ(box.ItemIcon(1).size(), QSize(32, 32));

  // The loader is set outside the box and would outlive it, so it is taken out right after the one
  // add that needs it.
  SetIconResourceLoader([](int id) {
    QImage i(16, 16, QImage::Format_ARGB32);
    i.fill(Qt::red);
    return id == 171 ? i : QImage();
  });
  EXPECT_EQ(box.AddItem(171, "resource", ""), 3);
  SetIconResourceLoader(nullptr);
  EXPECT_EQ(box.SelectByName("resource"), 3);
  EXPECT_EQ(box.SelectedResourceId(), 171);
  EXPECT_EQ(box.SelectByName("路由"), -1);  // exact names only
  EXPECT_EQ(box.SelectByName("路由器"), 1);
  EXPECT_EQ(box.SelectedResourceId(), 0);
}

TEST_F(IconComboBoxTest, FilledFromTheIconListUpToIconNum) {
  CLargeIconComboBox box;
  FillIconComboBox(box, {"默认", "a", "默认"}, 2, f.folder, "默认");
  EXPECT_EQ(box.count(), 1);  // "a" has no file: not added
  EXPECT_EQ(box.currentIndex(), 0);
}

}  // namespace
}  // namespace corvane
